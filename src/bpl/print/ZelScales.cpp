/*
 * Asks a scale for one weight over a serial port and answers it as a number, or as a code of 0 or
 * less. Reading picks the exchange by protocol number, and each exchange sends its requests and
 * collects replies through one TReading, whose buffer is emptied before every new wait. Bad or
 * missing replies are asked for again within a limit, and nothing is kept from one reading to the
 * next. ResultText words the codes afterwards.
 */
#include "bpl/print/ZelScales.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "bpl/print/ZelCommDrv.h"
#include "common/Currency.h"

namespace scales {
namespace {

constexpr char STX = 0x02, ETX = 0x03, ENQ = 0x05, ACK = 0x06, LF = 0x0A, CR = 0x0D, DC1 = 0x11, NAK = 0x15,
               CAN = 0x18;
constexpr int kMaxTries = 10;

// The working storage of one reading: a 32-byte receive buffer.
class TReading {
public:
    TReading(TZELCommDriver& Port, const TPause& Pause) : FPort(Port), FPause(Pause) {}

    void Pause(int Ms) {
        if (FPause) FPause(Ms);
        else std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
    }
    void Send(const std::string& Bytes) { FPort.Write(Bytes.data(), static_cast<int>(Bytes.size())); }
    void Clear() { FBuffer.clear(); }
    // What waits now, as far as the buffer has room.
    void ReadWaiting() {
        char chunk[TZELCommDriver::kReadSize];
        // With 20 bytes held at most 12 more are taken; a full buffer reads nothing until it is
        // cleared.
        const int room = TZELCommDriver::kReadSize - static_cast<int>(FBuffer.size());
        if (room <= 0) return;
        const int n = FPort.Read(chunk, room);
        if (n > 0) FBuffer.append(chunk, static_cast<size_t>(n));
    }
    // Waits for at least Count bytes within Ms: Ms / 50 + 1 rounds of a pause and a read.
    int WaitFor(int Count, int Ms) {
        // Bytes from an earlier wait are dropped first. The answer can be below Count on a timeout
        // or above it when more arrived together, so callers check the length. For 300 ms there
        // are 7 rounds, about 350 ms at most.
        Clear();
        for (int round = 0; round < Ms / 50 + 1 && static_cast<int>(FBuffer.size()) < Count; ++round) {
            Pause(50);
            ReadWaiting();
        }
        return static_cast<int>(FBuffer.size());
    }
    // Drops what the scale still sends: waits for Count bytes within Ms until none come.
    void Empty(int Count, int Ms) {
        // Ends only after one whole wait without a byte, and so leaves the buffer empty.
        while (WaitFor(Count, Ms) > 0) {
        }
    }
    const std::string& Got() const { return FBuffer; }
    bool Ready() const { return FPort.IsReady(); }

private:
    TZELCommDriver& FPort;
    // A reference to the caller's function, which must outlive this object; Reading keeps both
    // within one call.
    const TPause& FPause;
    std::string FBuffer;
};

// A decimal weight text; false when it is not one.
bool ReadNumber(const std::string& Text, double& Value) {
    Currency c;
    if (Text.empty() || !Currency::TryParse(Text, c)) return false;
    Value = c.ToDouble();
    return true;
}

double WProtocol(TReading& r) {
    // The starting text doubles as a marker: if it is unchanged after ten polls, nothing came and
    // -1 is returned without asking again. Otherwise up to five requests are made. The text lives
    // outside the polls, so a reply split over several reads is still joined: STX, "01.2", then
    // "50" and CR give 1.25.
    std::string text = "No Comms";
    for (int request = 1;; ++request) {
        r.Send("W");
        for (int i = 0; i < 10; ++i) {
            r.Clear();
            r.Pause(50);
            r.ReadWaiting();
            for (char c : r.Got()) {
                if (c == STX) {
                    text.clear();
                } else if (c == CR) {
                    if (text.find('?') != std::string::npos) continue;   // not steady yet
                    double weight = 0;
                    if (ReadNumber(text, weight)) return weight;
                    text.clear();   // a garbled reply is no weight
                } else {
                    text += c;
                }
            }
        }
        if (text == "No Comms" || request >= 5) return -1;
    }
}

double Ds640(TReading& r) {
    if (!r.Ready()) return -3;
    // Enquiries and requests share this count, so the eleventh of them together ends the reading
    // with -6.
    int tries = 0;
    enum { Enquiry, Request, Acknowledge } step = Enquiry;
    std::string frame;
    double weight = 0;
    for (;;) {
        switch (step) {
        case Enquiry: {
            if (++tries > kMaxTries) return -6;
            r.Empty(2, 100);
            r.Send(std::string(1, ENQ));
            if (r.WaitFor(1, 300) >= 1 && r.Got()[0] == ACK) {
                step = Request;
            } else if (!r.Got().empty() && r.Got()[0] == CAN) {
                return -2;
            } else {
                r.Pause(100);
            }
            break;
        }
        case Request: {
            if (++tries > kMaxTries) return -6;
            r.Send(std::string(1, DC1));
            const int n = r.WaitFor(9, 300);
            const std::string& got = r.Got();
            // The length is tested first, which keeps the indexing within the reply; a longer
            // reply is refused as well.
            bool good = n == 9 && got[0] == STX && got[8] == ETX;
            if (good) {
                unsigned char check = 0;
                // Bytes 1 to 7 (status, five digits, check byte) must XOR to 0x7F. Status 0x69
                // with digits "01250" gives 0x5F, so the check byte has to be 0x20.
                for (int i = 1; i <= 7; ++i) check ^= static_cast<unsigned char>(got[static_cast<size_t>(i)]);
                good = check == 0x7F;
            }
            if (!good) {
                r.Pause(n == 9 ? 50 : 100);
                break;
            }
            frame = got.substr(0, 9);
            r.Pause(50);
            const auto status = static_cast<unsigned char>(frame[1]);
            // Tested before the other bits because a status such as 0x79 would pass them. After
            // it, 0x69 and 0x6B are accepted.
            if (status & 0x10) return -7;
            if ((status & 0x68) != 0x68 || ((status & 7) != 1 && (status & 7) != 3)) return -5;
            int digits = 0;
            // The low four bits of each character are its digit: "01250" becomes 1250, then 1.25.
            for (int i = 2; i <= 6; ++i) digits = digits * 10 + (static_cast<unsigned char>(frame[static_cast<size_t>(i)]) & 0x0F);
            weight = digits / 1000.0;
            step = Acknowledge;
            break;
        }
        case Acknowledge: {
            // The frame is sent back, and the weight counts only once the scale answers CR.
            // Silence or an unexpected byte starts over from the enquiry, and the weight is read
            // afresh.
            r.Send(frame);
            if (r.WaitFor(1, 300) >= 1 && r.Got()[0] == CR) return weight;
            if (!r.Got().empty() && r.Got()[0] == NAK) {
                r.Pause(100);
                break;   // the frame goes again
            }
            step = Enquiry;
            break;
        }
        }
    }
}

// The status characters after an "S": the code they give, or the weight when neither.
double Status(char First, char Second, double Weight) {
    // The first character wins over the second: '1' and '1' give -10, not -9.
    if (First == '1') return -10;
    if (First == '2') return 0;
    if (Second == '1') return -9;
    if (Second == '2') return -8;
    return Weight;
}

int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

double Ds770(TReading& r) {
    for (int tries = 1; tries <= kMaxTries; ++tries) {
        // Leftovers are drained first, so that the reply read below belongs to this request.
        r.Empty(20, 50);
        r.Send("W\r");
        // Only silence is skipped here, which also makes the first and last byte below exist.
        // Shorter replies go on to the tests after the full wait.
        if (r.WaitFor(16, 500) == 0) continue;
        const std::string reply = r.Got();
        const size_t n = reply.size();
        if (reply[0] != LF || reply[n - 1] != ETX) continue;
        if (n > 1 && reply[1] == 'S') return Status(n > 2 ? reply[2] : ' ', n > 3 ? reply[3] : ' ', 0);
        // LF, dd.ddd, KG, CR: bytes 1 to 10.
        if (n <= 9 || reply[9] != CR || (reply[7] != 'K' && reply[7] != 'k') || (reply[8] != 'G' && reply[8] != 'g') ||
            reply[3] != '.')
            continue;
        const int d[5] = {Digit(reply[1]), Digit(reply[2]), Digit(reply[4]), Digit(reply[5]), Digit(reply[6])};
        bool digits = true;
        for (int v : d) digits = digits && v >= 0;
        if (!digits) continue;
        // Byte 3 is the point and is left out of the digits: "12.345" gives 10 + 2 + 0.3 + 0.04 +
        // 0.005.
        const double weight = d[0] * 10 + d[1] + d[2] / 10.0 + d[3] / 100.0 + d[4] / 1000.0;
        // The weight frame alone, ETX after its CR, is 11 bytes.
        if (n <= 11) return weight;
        // A status block behind the weight can override it. A reply that fits neither form uses up
        // a try.
        if (n > 15 && reply[10] == LF && reply[11] == 'S') return Status(reply[12], reply[13], weight);
    }
    return -6;
}

}  // namespace

double Reading(TZELCommDriver& Port, int Protocol, const TPause& Pause) {
    TReading r(Port, Pause);
    try {
        switch (Protocol) {
        case 1: return Ds640(r);
        case 2:
        case 3: return Ds770(r);
        // Protocol 0 and any number not listed use the "W" exchange.
        default: return WProtocol(r);
        }
    } catch (const std::exception&) {
        return -4;   // the port failed under the reading
    }
}

std::string ResultText(int Code) {
    // The position is the negated code, so -6 picks the seventh text; the order must follow the
    // codes returned above.
    static const char* const kTexts[] = {"Unknown error (nothing on the scale?)",
                                         "Scale not connected",
                                         "Weight didn't change",
                                         "No DTR signal",
                                         "Comms port is not connected",
                                         "Couldn't process the units value",
                                         "Too many retries - is scale connected?",
                                         "Over / under weight",
                                         "Over Weight",
                                         "Under Weight",
                                         "Scale in motion"};
    if (Code <= 0 && Code >= -10) return kTexts[-Code];
    return "Scale error #" + std::to_string(std::abs(Code));
}

}  // namespace scales
