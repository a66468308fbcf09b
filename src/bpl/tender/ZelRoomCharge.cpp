/*
 * Charges a sale to a hotel guest's room in whichever of several outside systems the store uses.
 * ChargeRoomSale drives it: it reads the folder and system from the POS setup, fills a guest list,
 * lets the clerk choose, then posts, either by writing records to files in the shared folder or by
 * talking to a host over TCP. SetRoomChargePath must run before a loader or posting routine,
 * because they find their files through RoomChargePath. What is posted comes from GuestCharge, and
 * LineCharges spreads it over the sale lines where a format wants lines, so the records add up to
 * what the guest owes.
 */
#include "bpl/tender/ZelRoomCharge.h"
#include "bpl/shell/FailureText.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/settings/zelCards.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/FileError.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "common/Format.h"
#include "dbf/DbfTable.h"

// Ends in a slash at all times: SetRoomChargePath adds one when it is missing, and code such as
// the SATIN posting joins file names straight onto it.
std::string RoomChargePath = "./";

namespace {

namespace fs = std::filesystem;
using zeldata::TrimText;

// How the values are read below: kCategories holds one category per line, kRoomMasterServer is
// "host:port" and is read by the TCP posting, kOzwizTenderRooms is a comma list whose positions
// stand for tenders, and kSatinSeqNum is a counter raised by each SATIN posting.
constexpr TSettingId kSatinSeqNum = 175, kCategories = 191, kRoomMasterServer = 197, kOzwizTenderRooms = 200;

void Say(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

bool Refund() { return PosGlobals && PosGlobals->Refund(); }
Currency Signed(Currency v) { return Refund() ? -v : v; }
std::string TerminalId() { return PosGlobals ? PosGlobals->TerminalID : std::string(); }

// Raises when there is no current sale, so the posting code can use the reference without a null
// check of its own.
TSell& Sale() {
    if (!CurrentSale) throw EZelGeneralError("No sale to charge to a room");
    return *CurrentSale;
}
TPosMoney& Money() {
    if (!SaleMoney) throw EZelGeneralError("No sale money to charge to a room");
    return *SaleMoney;
}

std::string Folder() { return RoomChargePath; }
bool FolderExists() {
    std::error_code ec;
    return fs::is_directory(Folder(), ec);
}
// A file of the room-charge folder, its name matched without regard to case.
std::string InFolder(const std::string& Name) { return ResolveFileName(Folder(), Name); }

// The room charge system's files and host are for the log; the person reads these words.
[[noreturn]] void FilesFailed(const std::string& Detail) {
    ThrowTold("The room charge system's files could not be used. The details are in the log.", Detail);
}
[[noreturn]] void HostFailed(const std::string& Detail) {
    ThrowTold("The room charge system could not be reached. The details are in the log.", Detail);
}

// Blank lines are kept, and only one trailing carriage return is cut from each line. The OZWIZ
// code uses a line's position as the guest's key, so dropping a line here would shift every guest
// after it.
std::vector<std::string> ReadLines(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) FilesFailed("Cannot open " + Path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Empty pieces are kept because callers go by position: "a,,b" gives three pieces with an empty
// middle one, and an empty text gives one empty piece.
std::vector<std::string> Split(const std::string& Text, char Separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = Text.find(Separator, start);
        out.push_back(Text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// Text of a "a,b,c" line: before the first comma, and between the first and second
// (empty without a second comma).
void FirstTwo(const std::string& Line, std::string& First, std::string& Second) {
    const size_t c1 = Line.find(',');
    First = Line.substr(0, c1);
    Second.clear();
    if (c1 == std::string::npos) return;
    const size_t c2 = Line.find(',', c1 + 1);
    if (c2 != std::string::npos) Second = Line.substr(c1 + 1, c2 - c1 - 1);
}

// Appends Text to Path (created when missing); raises when it cannot be written whole.
void AppendText(const std::string& Path, const std::string& Text) {
    std::ofstream out(Path, std::ios::binary | std::ios::app);
    if (!out) FilesFailed("Cannot open " + Path);
    out << Text;
    // The stream buffers what it is given, so a full disk may show only at the flush; the check
    // after it would miss that without this line.
    out.flush();
    if (!out) FilesFailed("Cannot write " + Path);
}

// What the guest is charged: the amount due, which the sale records as its room amount
// (discount, part payments and tip in it), and the room surcharge on it; signed for a refund.
struct TGuestCharge {
    Currency Due, Surcharge;
    Currency Total() const { return Due + Surcharge; }
};
// The room amount is set to the total due only while the amount and its surcharge are read, then
// the typed amount goes back. Callers can therefore ask for the charge during a posting without
// altering the sale's tender.
TGuestCharge GuestCharge() {
    TPosMoney& m = Money();
    const Currency typed = m.RoomAmt();
    m.SetRoomAmt(m.GetTotalDue());
    const TGuestCharge c{Signed(m.RoomAmt()), Signed(m.GetRoomSurcharge())};
    m.SetRoomAmt(typed);
    return c;
}

// Amounts brought to add up to Target: each scaled in proportion and rounded to cents, the
// cents left over on the largest. A file of sale lines passes a discount or a part payment
// on this way, in the lines its format has.
std::vector<Currency> SpreadTo(std::vector<Currency> Amounts, Currency Target) {
    // Worked example: 10.00, 10.00 and 10.00 brought to 25.00 scale to 8.33 each, which makes
    // 24.99; the missing 0.01 goes on the first line, giving 8.34, 8.33, 8.33. An empty list comes
    // back empty, whatever the target.
    if (Amounts.empty()) return Amounts;
    Currency sum;
    for (Currency a : Amounts) sum += a;
    // A sum of zero cannot be divided by, so scaling is skipped and the whole difference lands on
    // one line below: 5.00 and -5.00 brought to 3.00 become 8.00 and -5.00.
    if (sum != Target && !sum.IsZero())
        for (Currency& a : Amounts) a = RoundCurrency(a.MulDiv(Target, sum), 2);
    Currency now;
    size_t largest = 0;
    for (size_t i = 0; i < Amounts.size(); ++i) {
        now += Amounts[i];
        // Sizes are compared without sign, so refund lines work too. The strict comparison leaves
        // the cents on the first of equal lines.
        if (Amounts[i].Abs() > Amounts[largest].Abs()) largest = i;
    }
    Amounts[largest] += Target - now;
    return Amounts;
}

// The sale's lines, each charged its share of the guest's total.
std::vector<Currency> LineCharges(TSell& Sale, Currency Target) {
    // Sale lines count from 1 and the result from 0, so callers read the charge of line i at i -
    // 1. The line totals are signed like the target, which keeps the proportion positive on a
    // refund.
    std::vector<Currency> amounts;
    for (int i = 1; i <= Sale.ItemCount(); ++i) amounts.push_back(Signed(Sale.Line(i).LINETOT));
    return SpreadTo(std::move(amounts), Target);
}

std::string DateText() { return FormatShortDate(TClock::Now()); }
std::string TimeText() { return FormatTime(TClock::Now()); }

// An open-file-description lock over the whole file; false while another holds one.
bool TryLockWhole(int Fd, short Type) {
    // The zeroed start and length make the lock cover the file from its first byte to its end,
    // however far it grows. An open-file-description lock also needs the process id field to be
    // zero, which the braces see to.
    struct flock l {};
    l.l_type = Type;
    l.l_whence = SEEK_SET;
    return fcntl(Fd, F_OFD_SETLK, &l) == 0;
}

// Opens Path with Flags, locked, with up to 10 attempts 100 ms apart; -1 when every one failed.
int OpenLocked(const std::string& Path, int Flags, short LockType) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        // The wait comes before each attempt but the first, so a free file opens at once and a
        // busy one costs at most nine waits, about 900 ms. A failed open is tried again just like
        // a refused lock.
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = open(Path.c_str(), Flags | O_CLOEXEC, 0664);
        if (fd < 0) continue;
        // The caller owns the descriptor from here; closing it also releases the lock, so there is
        // no separate unlock step.
        if (TryLockWhole(fd, LockType)) return fd;
        close(fd);
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------- common rules

void SetRoomChargePath(const std::string& Setting) {
    // A blank setting means the current folder. The path is resolved before the slash is added, so
    // the slash is there whatever the resolving returns.
    std::string folder = TrimText(Setting);
    if (folder.empty()) folder = ".";
    folder = ResolveTerminalPath(folder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    RoomChargePath = folder;
}

// A field is quoted only when it holds the separator, a quote, a space or a control character, and
// quotes inside it are doubled. With a comma, the fields Main St and 5" become "Main St","5""". An
// empty field is written as nothing between its separators.
std::string DelimitedText(const std::vector<std::string>& Fields, char Separator) {
    std::string out;
    for (size_t i = 0; i < Fields.size(); ++i) {
        if (i) out += Separator;
        const std::string& f = Fields[i];
        // The cast keeps accented letters out of the test: where char is signed, bytes above 127
        // are negative and would count as below a space.
        const bool quote = std::any_of(f.begin(), f.end(), [Separator](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == Separator || c == '"';
        });
        if (!quote) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

// For the record formats that have no quoting. Each separator or line break becomes one space, so
// a description such as "Tea, iced" cannot open an extra column or start a new record.
std::string RecordText(const std::string& Text, char Separator) {
    std::string out = Text;
    for (char& c : out)
        if (c == Separator || c == '\r' || c == '\n') c = ' ';
    return out;
}

std::string CurrencyText(Currency Value) { return ShortDecimal(Value); }

// The name comes first so that the plain text sort in ChargeRoomSale orders the guests by name.
// The key differs by system: a line position, a record number or a value from the guest file.
std::string GuestEntry(const std::string& Name, const std::string& Room, const std::string& Key) {
    return Name + "\t" + Room + "\t" + Key;
}

std::vector<std::string> RoomChargeCategories() {
    std::string text = Ini ? Ini->ReadStringSetting(kCategories) : std::string();
    std::vector<std::string> out;
    std::string line;
    // Runs one step past the end so that a last line without a line break is still taken. Blank
    // lines in between stay, which keeps category numbers in place, while the empty rest after a
    // final break is dropped: "Food\nBar\n" gives two entries.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (i < text.size() || !line.empty()) out.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    return out;
}

// The setting's name is matched without regard to case or outer spaces. Systems posted by the free
// functions below have no class and give a null pointer, so callers must know which kind they
// hold.
std::unique_ptr<TCustomRoomCharge> TCustomRoomCharge::CreateForSystem(const std::string& SystemName) {
    const std::string name = TrimText(SystemName);
    if (strcasecmp(name.c_str(), "OZWIZ") == 0) return std::make_unique<TOzwiz>();
    if (strcasecmp(name.c_str(), "RoomMaster") == 0) return std::make_unique<TRoomMaster>();
    if (strcasecmp(name.c_str(), "RPS") == 0) return std::make_unique<TRPS>();
    return nullptr;
}

// ---------------------------------------------------------------- OZWIZ

std::string TOzwiz::LocalChargesFile() { return ResolveTerminalPath(".\\CHARGES_loc.DAT"); }

// A missing file leaves the list as it was, and ChargeRoomSale then reports that there are no
// guests. The key is the line's position from 0, which PostCharge uses to find the same line
// again.
void TOzwiz::LoadGuests(std::vector<std::string>& List) {
    std::string path;
    if (!FindFileNoCase(Folder(), "GUEST.DAT", path)) return;
    const std::vector<std::string> lines = ReadLines(path);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string account, name;
        FirstTwo(lines[n], account, name);
        List.push_back(GuestEntry(name, account, std::to_string(n)));
    }
}

bool TOzwiz::PostCharge() {
    if (!FolderExists()) return false;
    std::string guests;
    if (!FindFileNoCase(Folder(), "GUEST.DAT", guests)) FilesFailed("Cannot open " + Folder() + "GUEST.DAT");
    // The guest file is read again at posting time and the account taken from the chosen position,
    // so the index is checked against the file as it is now. Only a missing folder returns false;
    // other failures raise.
    const std::vector<std::string> lines = ReadLines(guests);
    if (GuestIndex < 0 || static_cast<size_t>(GuestIndex) >= lines.size())
        throw EZelGeneralError("Guest " + std::to_string(GuestIndex) + " is not in GUEST.DAT");
    std::string account, name;
    FirstTwo(lines[static_cast<size_t>(GuestIndex)], account, name);
    const std::string date = DateText(), time = TimeText();
    std::string text;
    TSell& sale = Sale();
    const std::vector<Currency> charges = LineCharges(sale, GuestCharge().Total());
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        TSellItem& line = sale.Line(i);
        const Currency charge = charges[static_cast<size_t>(i - 1)];
        // One record per sale line: quantity, the line's share of the guest's total, date, time
        // and the category counted from 1. With no category chosen the index is -1 and 0 is
        // written.
        text += DelimitedText({account, "0", CurrencyText(line.QTY), FormatFixed(charge, 2), date, time, "", "",
                               std::to_string(CategoryIndex + 1)},
                              ',') +
                "\r\n";
    }
    // The records are collected first and appended in one go, so an error while building them
    // leaves the hotel's file untouched.
    AppendText(InFolder("CHARGES.DAT"), text);
    return true;
}

// Reports the other tenders to OZWIZ, each to the account at its place in the setting: the first
// takes cash, the following ones card 1, card 2 and so on. Cash of 50.00 with 5.00 change goes to
// the first account as 45.00. Places beyond the last card keep a zero amount and are skipped.
void TOzwiz::PostTenders() {
    TPosMoney& m = Money();
    const std::vector<std::string> accounts = Split(Ini ? Ini->ReadStringSetting(kOzwizTenderRooms) : std::string(), ',');
    const std::string date = DateText(), time = TimeText();
    const std::string lines = std::to_string(CurrentSale ? CurrentSale->ItemCount() : 0);
    std::string text;
    for (size_t i = 0; i < accounts.size(); ++i) {
        Currency amount;
        if (i == 0)
            amount = m.CashAmt() - m.GetChange();
        else if (i <= static_cast<size_t>(TPosMoney::CardCount))
            amount = m.GetCardAmount(static_cast<int>(i));
        if (amount.IsZero()) continue;
        text += DelimitedText({accounts[i], "0", lines, FormatFixed(amount, 2), date, time, "", "", "12"}, ',') + "\r\n";
    }
    // With nothing to report the routine ends before it looks at the local file, so tenders kept
    // earlier wait for the next posting that has an amount.
    if (text.empty()) return;
    const std::string local = LocalChargesFile();
    if (!FolderExists()) {
        AppendText(local, text);
        if (PosGlobals) PosGlobals->BadBeep();
        Say("Room charge file unavailable, will send data next time.", "POS");
        return;
    }
    const std::string charges = InFolder("CHARGES.DAT");
    // Tenders kept while the folder was away go first; the local file goes only once the
    // hotel's file has them.
    std::error_code ec;
    if (fs::exists(local, ec)) {
        std::ifstream in(local, std::ios::binary);
        std::stringstream kept;
        kept << in.rdbuf();
        std::string keptText = kept.str();
        // A kept file whose last line was cut short gets a line end, otherwise the first new
        // record would run on from it.
        if (!keptText.empty() && keptText.back() != '\n') keptText += "\r\n";
        AppendText(charges, keptText);
        fs::remove(local, ec);
    }
    AppendText(charges, text);
}

// ---------------------------------------------------------------- TCP systems

TCustomTcpRoomCharge::~TCustomTcpRoomCharge() {
    if (Socket >= 0) close(Socket);
}

namespace {

// Connects to Host:Port within TimeoutMs; raises with the reason.
int ConnectTcp(const std::string& Host, int Port, int TimeoutMs) {
    // Also catches the port 0 that PostCharge passes when the server setting has no port or an
    // unreadable one.
    if (Port <= 0 || Port > 65535) HostFailed("Cannot connect to " + Host + ":" + std::to_string(Port));
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(Port);
    if (getaddrinfo(Host.c_str(), service.c_str(), &hints, &res) != 0 || !res)
        HostFailed("Host not found: " + Host);
    // Non-blocking, so that connect returns at once and the poll below sets how long to wait. The
    // socket stays that way afterwards, which is why SendText and ReadLine have to deal with
    // EAGAIN.
    const int fd = socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0 && connect(fd, res->ai_addr, res->ai_addrlen) != 0) {
        err = errno;
        if (err == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int rc;
            do rc = poll(&p, 1, TimeoutMs);
            while (rc < 0 && errno == EINTR);
            // The poll also wakes when the connection was refused, so being writable proves
            // nothing by itself. SO_ERROR puts the real outcome into err, zero when connected.
            socklen_t len = sizeof err;
            if (rc == 0)
                err = ETIMEDOUT;
            else if (rc < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
        }
    }
    // Released before any failure is raised, because HostFailed does not return; the socket is
    // closed ahead of it for the same reason.
    freeaddrinfo(res);
    if (err != 0) {
        if (fd >= 0) close(fd);
        HostFailed("Cannot connect to " + Host + ":" + std::to_string(Port) + ": " + std::strerror(err));
    }
    return fd;
}

} // namespace

void TCustomTcpRoomCharge::SendText(const std::string& Text) {
    size_t done = 0;
    while (done < Text.size()) {
        // A send may take only part of the text, so the loop goes on from what was accepted.
        // MSG_NOSIGNAL makes a connection closed by the host come back as an error; otherwise the
        // signal would by default end the whole program.
        const ssize_t n = send(Socket, Text.data() + done, Text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd p{Socket, POLLOUT, 0};
            poll(&p, 1, 1000);
            continue;
        }
        if (n <= 0) HostFailed(std::string("Send failed: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

// Runs one exchange with the host: connect, build the request, send it, read the answer. Standard
// exceptions from any step are shown to the clerk and become false, so the caller only sees
// whether the charge was accepted.
bool TCustomTcpRoomCharge::PostCharge() {
    bool result = false;
    try {
        const std::string server = Ini ? Ini->ReadStringSetting(kRoomMasterServer) : std::string();
        const size_t colon = server.find(':');
        // Without a colon the whole setting is the host and the port stays 0, which ConnectTcp
        // refuses. "desk:5000" gives the host desk and the port 5000.
        const std::string host = TrimText(server.substr(0, colon));
        int port = 0;
        if (colon != std::string::npos) {
            try {
                port = std::stoi(TrimText(server.substr(colon + 1)));
            } catch (const std::exception&) {
                port = 0;
            }
        }
        Socket = ConnectTcp(host, port, ConnectTimeoutMs);
        std::string request;
        // Called with the connection already open because a system may question the host while
        // building, as TRPS does. An empty request means there is nothing to send, and the result
        // stays false.
        BuildRequest(request);
        if (!request.empty()) {
            SendText(request);
            result = ReadReply();
        }
    } catch (const std::exception& e) {
        Say(FailureText(e, "The room charge", "sent"), "RoomMaster Error");
        result = false;
    }
    if (Socket >= 0) close(Socket);
    // Marks the socket as closed so that the destructor does not close the same number again,
    // which might by then belong to another file.
    Socket = -1;
    return result;
}

// GuestIndex is a record number here, the key LoadDbfGuests gave the guest. The table is open only
// while that record is read, and is closed on the error path too before the exception goes on.
void TRoomMaster::BuildRequest(std::string& Text) {
    if (!Guests) throw EZelGeneralError("No guest table");
    Guests->Open();
    std::string account, name;
    try {
        Guests->GoTo(static_cast<uint32_t>(GuestIndex));
        account = Guests->FieldByName("ACCOUNTNO").AsString();
        name = Guests->FieldByName("NAME").AsString();
    } catch (...) {
        Guests->Close();
        throw;
    }
    Guests->Close();
    // The index may be -1 when no category was picked, so both ends are checked before the list is
    // read. With Food as the first category the request carries 1 and "1 - Food".
    const std::string category =
        CategoryIndex >= 0 && static_cast<size_t>(CategoryIndex) < Categories.size() ? Categories[static_cast<size_t>(CategoryIndex)] : "";
    if (PosGlobals) PosGlobals->SetWhen(TClock::Now());
    const std::string when = FormatDateTime("hh:nn", TClock::Now());
    Text = DelimitedText({TrimText(account), TrimText(name), std::to_string(CategoryIndex + 1),
                          std::to_string(CategoryIndex + 1) + " - " + category, TerminalId(),
                          CurrencyText(GuestCharge().Total()), when},
                         ',');
}

// Pipes and line ends both close a field. "A|O" followed by a carriage return and line feed first
// gives A, O and an empty field, and the empty one is then removed. ReadReply counts on that,
// since it accepts an answer only with exactly two fields.
std::vector<std::string> TRPS::Fields(const std::string& Reply) {
    std::vector<std::string> out;
    std::string f;
    for (char c : Reply) {
        if (c == '|' || c == '\r' || c == '\n') {
            out.push_back(f);
            f.clear();
        } else {
            f += c;
        }
    }
    if (!f.empty()) out.push_back(f);
    // The line end closes the last field; it makes none of its own.
    while (!out.empty() && out.back().empty() && !Reply.empty() && (Reply.back() == '\r' || Reply.back() == '\n'))
        out.pop_back();
    return out;
}

std::string TRPS::Quoted(const std::string& Text) {
    std::string out = "'";
    for (char c : Text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// The time limit covers the whole reply, not each piece: every round waits only for what is left
// of it. On a timeout, an error or a closed connection it returns whatever has arrived, perhaps
// nothing, and the callers judge that text by its fields.
std::string TRPS::ReadLine() {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyTimeoutMs);
    while (got.find('\r') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{Socket, POLLIN, 0};
        const int rc = poll(&p, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) break;
        char buf[512];
        const ssize_t n = recv(Socket, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// Holds a conversation in two steps: an "I" request asks the host who is in the room, the clerk
// picks a guest, and a "P" request carries the charge. Text is cleared first, so each early return
// leaves it empty and PostCharge sends no charge.
void TRPS::BuildRequest(std::string& Text) {
    Text.clear();
    const std::string room = PosGlobals ? PosGlobals->RoomNo : std::string();
    SendText(DelimitedText({"I", TerminalId(), room}, '|') + "\r");
    const std::string reply = ReadLine();
    const std::vector<std::string> f = Fields(reply);
    if (f.size() < 2 || (f[1] != "O" && f[1] != "E")) {
        std::string joined;
        for (size_t i = 0; i < f.size(); ++i) joined += (i ? "|" : "") + f[i];
        Say("Bad response from RPS: " + Quoted(joined), "POS");
        return;
    }
    if (f[1] == "E") {
        Say("RPS Error: " + Quoted(f.size() > 2 ? f[2] : ""), "POS");
        return;
    }
    const std::vector<std::string> guests(f.begin() + 2, f.end());
    // Without a selection dialog the choice counts as cancelled, the same as an index outside the
    // list.
    const int chosen = SelectFromList ? SelectFromList(guests) : -1;
    if (chosen < 0 || static_cast<size_t>(chosen) >= guests.size()) return;
    if (PosGlobals) PosGlobals->GuestName = guests[static_cast<size_t>(chosen)];
    TSell& sale = Sale();
    // The eight group amounts: groups above 8 count in the eighth. With the tip sent beside
    // them they add up to what the guest is charged.
    std::array<Currency, 8> groups{};
    const std::vector<Currency> charges = LineCharges(sale, GuestCharge().Total() - Money().Tip());
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        const TSellItem& line = sale.Line(i);
        // A group below 1 would fall before the start of the array, so the posting stops. Above
        // that, group 1 goes to slot 0, and groups 8, 9 and 12 all go to slot 7.
        if (line.GROUP < 1) throw EZelGeneralError("Item group " + std::to_string(line.GROUP) + " of " + line.CODE +
                                                   " cannot be sent to RPS");
        groups[static_cast<size_t>(std::min(line.GROUP, 8) - 1)] += charges[static_cast<size_t>(i - 1)];
    }
    // A number is drawn only when the sale has none yet, and it is stored back so that the request
    // and the rest of the sale share the same one.
    if (PosGlobals && TrimText(PosGlobals->TransNum()).empty()) {
        if (!DM) throw EZelGeneralError("No transaction number: the data module is not open");
        std::string number;
        DM->GetNextTransNo(false, number);
        PosGlobals->SetTransNum(number);
    }
    std::vector<std::string> fields = {"P", TerminalId(), room, std::to_string(chosen + 1),
                                       PosGlobals ? TrimText(PosGlobals->TransNum()) : std::string(),
                                       CurrencyText(sale.TotalQuantity(false))};
    for (Currency g : groups) fields.push_back(CurrencyText(g));
    fields.push_back(CurrencyText(Money().Tip()));
    Text = DelimitedText(fields, '|') + "\r";
}

// Only a reply of exactly two fields with "O" in the second counts as accepted. An "E" is shown as
// the host's error when a text follows it; anything else is shown as received, without its line
// end.
bool TRPS::ReadReply() {
    const std::string reply = ReadLine();
    const std::vector<std::string> f = Fields(reply);
    if (f.size() == 2 && f[1] == "O") return true;
    if (f.size() > 2 && f[1] == "E") {
        Say("RPS Error: " + Quoted(f[2]), "POS");
        return false;
    }
    std::string shown = reply;
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) shown.pop_back();
    Say("Bad response from RPS: " + Quoted(shown), "POS");
    return false;
}

// ---------------------------------------------------------------- the systems without a class

bool LoadHirumGuests(std::vector<std::string>& List) {
    std::string path;
    if (!FolderExists() || !FindFileNoCase(Folder(), "Guest.dat", path)) {
        Say("Sorry, there is no guest file available!", "Abort");
        return false;
    }
    int number = 0;
    for (const std::string& line : ReadLines(path)) {
        // Lines without a comma are passed over and use up no number, so the keys run 1, 2, 3 over
        // the guests listed, not over the lines of the file.
        if (line.find(',') == std::string::npos) continue;
        std::string room, name;
        FirstTwo(line, room, name);
        List.push_back(GuestEntry(name, TrimText(room), std::to_string(++number)));
    }
    if (List.empty()) {
        Say("Sorry, there are no guests on file!", "Abort");
        return false;
    }
    return true;
}

bool LoadSatinGuests(std::vector<std::string>& List) {
    if (!FolderExists()) {
        Say("Sorry, there is no guest file available!", "Abort");
        return false;
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Folder())) {
        const std::string name = entry.path().filename().string();
        // Accepts names of the form room0001.txt in any case: four letters, four digits and a
        // four-character ending. The length is tested first, which makes the fixed offsets after
        // it valid.
        if (name.size() != 12 || strncasecmp(name.c_str(), "room", 4) != 0 || strcasecmp(name.c_str() + 8, ".txt") != 0)
            continue;
        if (!std::all_of(name.begin() + 4, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; })) continue;
        files.push_back(entry.path().string());
    }
    // A directory is listed in no fixed order; sorting makes the files read in the order of their
    // numbers.
    std::sort(files.begin(), files.end());
    // Each field starts with a two-character tag that is cut off, so RN101 gives 101. A field that
    // is missing or holds only its tag gives an empty text.
    auto field = [](const std::vector<std::string>& f, size_t n) {
        return n < f.size() && f[n].size() > 2 ? f[n].substr(2) : std::string();
    };
    for (const std::string& file : files)
        for (const std::string& line : ReadLines(file)) {
            if (line.empty()) continue;
            const std::vector<std::string> f = Split(line, '|');
            List.push_back(GuestEntry(field(f, 3), field(f, 1), field(f, 2)));
        }
    return true;
}

bool LoadRmsGuests(std::vector<std::string>& List) {
    // The name carries today's date, so a guest file left from another day is not picked up.
    const std::string name = "RMS" + FormatDateTime("ddmmyy", TClock::Now()) + ".csv";
    std::string path;
    if (!FolderExists() || !FindFileNoCase(Folder(), name, path)) {
        Say("Sorry, there is no guest file available!", "Abort");
        return false;
    }
    // A shared lock: other readers may go on, but a program that locks the file for writing keeps
    // this one waiting. The text is read whole and the file closed before parsing, so the lock is
    // held only briefly.
    const int fd = OpenLocked(path, O_RDONLY, F_RDLCK);
    if (fd < 0)
        ThrowTold("The guest file is in use by the room charge system: try again in a moment.", path + " stays locked");
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> f = Split(line, ',');
        auto at = [&f](size_t n) { return n < f.size() ? f[n] : std::string(); };
        // The columns are room, key, surname part and first part: "101,7,Smith,Ann" is listed as
        // Ann Smith in room 101 with key 7. Columns a short line lacks read as empty.
        List.push_back(GuestEntry(at(3) + " " + at(2), at(0), at(1)));
    }
    return true;
}

bool LoadDbfGuests(const std::string& Table, std::vector<std::string>& List) {
    std::string path;
    if (!FindFileNoCase(Folder(), Table, path)) {
        Say("Sorry, can't find the guest file!", "Abort");
        return false;
    }
    TDbfTable t;
    t.SetTableName(path);
    t.SetReadOnly(true);
    t.Open();
    try {
        for (t.First(); !t.Eof(); t.Next())
            List.push_back(GuestEntry(TrimText(t.FieldByName("NAME").AsString()),
                                      TrimText(t.FieldByName("ROOM").AsString()), std::to_string(t.RecNo())));
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
    if (List.empty()) {
        Say("Sorry, there are no guests on file!", "Abort");
        return false;
    }
    return true;
}

// Posts one record per department or group instead of one per sale line. The map adds up the
// amounts, and the separate order list remembers when each key was first met, so the records
// follow the sale and not the key numbers.
void PostHirumCharge() {
    TSell& sale = Sale();
    const int sort = Ini ? Ini->ReadInteger("Hirum", "Sort", 0) : 0;
    const int byDefault = Ini ? Ini->ReadInteger("Hirum", "Default", 0) : 0;
    std::vector<int> order;
    std::map<int, Currency> amounts;
    auto add = [&](int key, Currency amount) {
        if (!amounts.count(key)) order.push_back(key);
        amounts[key] += amount;
    };
    const TGuestCharge guest = GuestCharge();
    const std::vector<Currency> charges = LineCharges(sale, guest.Due);
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        const TSellItem& line = sale.Line(i);
        add(sort != 0 ? line.DEPT : line.GROUP, charges[static_cast<size_t>(i - 1)]);
    }
    // The lines were spread to the amount due alone, so the surcharge is added here under key 0,
    // together with lines that have no group or department of their own.
    if (!guest.Surcharge.IsZero()) add(0, guest.Surcharge);
    // Moves what gathered under key 0 to the store's default key, joining an amount already there.
    // With 10.00 under 2, 4.00 under 0 and a default of 2, one record of 14.00 remains. The amount
    // is copied before its entry is erased.
    if (byDefault != 0 && amounts.count(0)) {
        const Currency moved = amounts[0];
        amounts.erase(0);
        order.erase(std::find(order.begin(), order.end(), 0));
        add(byDefault, moved);
    }
    std::vector<std::string> names, numbers;
    if (DM) {
        if (sort == 1)
            DM->AddDepartments(names, &numbers);
        else
            DM->AddGroups(names, &numbers);
    }
    auto nameOf = [&](int key) {
        for (size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i] == std::to_string(key)) return TrimText(names[i]);
        return std::string();
    };
    const std::string room = PosGlobals ? PosGlobals->RoomNo : std::string();
    const std::string stamp = FormatDateTime("dd/mm/yyyy hh:nn:ss", TClock::Now());
    std::string text;
    for (int key : order)
        text += Format("%s, %s, 1, %.2f, %s, %s",
                       {RecordText(room, ','), RecordText(nameOf(key), ','), amounts[key], TerminalId(), stamp}) +
                "\r\n";
    AppendText(InFolder("Charges.dat"), text);
}

void PostSatinCharge(int GuestKey) {
    TSell& sale = Sale();
    if (PosGlobals && TrimText(PosGlobals->TransNum()).empty()) {
        if (!DM) throw EZelGeneralError("No transaction number: the data module is not open");
        std::string number;
        DM->GetNextTransNo(false, number);
        PosGlobals->SetTransNum(number);
    }
    if (!Ini) throw EZelGeneralError("No store settings for the SATIN posting number");
    // Two terminals may post at once: the numbers are taken under the settings table's lock.
    int seq = Ini->RaiseIntSetting(kSatinSeqNum, sale.ItemCount());
    const std::string room = PosGlobals ? PosGlobals->RoomNo : std::string();
    const std::string term = LIni ? LIni->GetTermID() : TerminalId();
    const std::string trans = PosGlobals ? TrimText(PosGlobals->TransNum()) : std::string();
    const std::vector<Currency> charges = LineCharges(sale, GuestCharge().Total());
    std::string text;
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        const TSellItem& line = sale.Line(i);
        // The format takes whole cents: 8.34 is sent as 834. Rounding comes before the cut to an
        // integer, so a fraction of a cent is not simply dropped.
        const int64_t cents = RoundCurrency(charges[static_cast<size_t>(i - 1)] * Currency(100), 0).Trunc();
        // The number is raised before use: if the setting returned 40, three lines go out as 41,
        // 42 and 43, as many numbers as were asked for.
        text += Format("PS|P#%d|RN%s|G#%s|SO%s|BD%s|CT|TA%d|C#%s",
                       {++seq, RecordText(room, '|'), std::to_string(GuestKey), RecordText(term, '|'),
                        RecordText(line.DESC, '|'), cents, RecordText(trans, '|')}) +
               "\r\n";
    }
    // A new file each posting, never one another terminal wrote.
    for (int n = 1; n < 100000; ++n) {
        const std::string path = Folder() + Format("pos%.5d.txt", {n});
        // O_EXCL makes the test for an existing file and its creation a single step, so two
        // terminals cannot both take pos00001.txt. The one that comes second gets EEXIST and tries
        // the next number; any other error stops the posting.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throw EFileError("Cannot create " + path + ": " + std::strerror(errno));
        const bool ok = WriteAllFd(fd, text);
        close(fd);
        if (!ok) throw EFileError("Cannot write " + path);
        return;
    }
    FilesFailed("No free SATIN posting file in " + Folder());
}

bool PostRmsCharge(int GuestKey) {
    TSell& sale = Sale();
    const std::string room = PosGlobals ? PosGlobals->RoomNo : std::string();
    const std::string date = FormatDateTime("dd/mm/yy", TClock::Now()), time = FormatTime(TClock::Now());
    const std::vector<Currency> charges = LineCharges(sale, GuestCharge().Total());
    std::string text;
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        const TSellItem& line = sale.Line(i);
        // The department number is the account unless its totals row names a ledger account. A
        // blank or "0" there counts as none.
        std::string account = std::to_string(line.DEPT);
        {
            TTrSumRows rows("ZelRoomCharge");
            // The department's row as the posting numbers it: two digits.
            const std::string dept = line.DEPT >= 0 && line.DEPT <= 9 ? "0" + std::to_string(line.DEPT) : std::to_string(line.DEPT);
            if (rows.FindRow("1", PadNumbr(dept))) {
                const std::string gl = TrimText(rows.Table().FieldByName("GLACCTC").AsString());
                if (!gl.empty() && gl != "0") account = gl;
            }
        }
        text += Format("%s,%d,%s,%s,%.2f,%s,%s", {RecordText(room, ','), GuestKey, RecordText(account, ','),
                                                  RecordText(line.DESC, ','), charges[static_cast<size_t>(i - 1)], date, time}) +
                "\r\n";
    }
    const std::string path = InFolder("SYSNET" + FormatDateTime("ddmmyy", TClock::Now()) + ".csv");
    // The exclusive lock keeps records of two terminals from mixing, and append mode puts them at
    // the file's end. The text is ready by now, so the lock lasts only for the write. A file that
    // stays locked gives false, which ChargeRoomSale reports to the clerk.
    const int fd = OpenLocked(path, O_WRONLY | O_APPEND | O_CREAT, F_WRLCK);
    if (fd < 0) return false;
    const bool ok = WriteAllFd(fd, text);
    close(fd);
    return ok;
}

// Sends the whole charge as one record under the guest's folio, looked up by the record number
// that LoadDbfGuests gave as key. The charges file has to exist already: it is searched for and
// not created.
void PostMilleniumCharge(int GuestKey, const std::string& Category) {
    std::string guests;
    if (!FindFileNoCase(Folder(), "MILLGUES.dbf", guests)) FilesFailed("Cannot open " + Folder() + "MILLGUES.dbf");
    TDbfTable t;
    t.SetTableName(guests);
    t.SetReadOnly(true);
    t.Open();
    std::string folio;
    try {
        t.GoTo(static_cast<uint32_t>(GuestKey));
        folio = TrimText(t.FieldByName("FOLIO").AsString());
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
    std::string charges;
    if (!FindFileNoCase(Folder(), "Charges.dat", charges)) FilesFailed("Cannot open " + Folder() + "Charges.dat");
    // Every field is quoted here, whether it needs it or not. Quotes inside are doubled and line
    // breaks become spaces, so the record stays on one line.
    auto quoted = [](const std::string& v) {
        std::string out = "\"";
        for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c == '\r' || c == '\n' ? ' ' : c);
        return out + "\"";
    };
    const std::string line = quoted(folio) + "," + quoted(Category) + "," + quoted("1") + "," +
                             quoted(FormatFixed(GuestCharge().Total(), 2)) + "," + quoted(TerminalId()) + "\r\n";
    AppendText(charges, line);
}

// ---------------------------------------------------------------- the tender routine

bool ChargeRoomSale(bool& Done, const TRoomChargeDialogs& Dialogs) {
    TPosMoney& m = Money();
    // The whole tender has to be the room amount. This is tested before anything is loaded or
    // sent, so a mixed payment leaves no trace at the hotel.
    if (m.GetTenderTotal() != m.RoomAmt()) {
        Say("You cannot mix Room Charge with other payments !", "Invalid method of payment");
        return false;
    }
    try {
        std::string folder, type;
        if (DM) {
            DM->tPosSetup.Open();
            try {
                DM->tPosSetup.First();
                if (!DM->tPosSetup.Eof()) {
                    folder = DM->tPosSetup.FieldByName("ROOMCHGPTH").AsString();
                    type = DM->tPosSetup.FieldByName("ROOMCHTYPE").AsString();
                }
            } catch (...) {
                DM->tPosSetup.Close();
                throw;
            }
            DM->tPosSetup.Close();
        }
        type = TrimText(type);
        SetRoomChargePath(folder);
        const int index = RoomChargeSystemIndex(type);
        if (index < 0) {
            if (PosGlobals) PosGlobals->BugTrack("Unknown RoomCharge Type: " + type);
            Say("An unknown RoomCharge system is in use!", "Sorry");
            return false;
        }
        // The name is taken from the table of systems, not from the setup field, so the exact
        // comparisons below work however the setup spells it.
        const std::string system(kRoomChargeSystems[static_cast<size_t>(index)]);
        const std::vector<std::string> categories = RoomChargeCategories();
        std::vector<std::string> guests;
        int guestKey = 0, category = 0;
        // This system has no guest file. Only the room is asked for here, and the guest is picked
        // from the host's answer while the charge is being posted.
        if (system == "RPS") {
            // the room goes into the host's request line and the sale's DEBTOR_ACC: held to that
            // field, one line; a refusal said and asked again at what was typed
            const TFieldRule rule = TextRuleOf(DM ? &DM->tPosHead : nullptr, "DEBTOR_ACC", 10);
            // left: no room, nothing charged
            const std::string room =
                Dialogs.EnterText ? AskTextUntilTaken(
                                        "Guest Room", rule, "",
                                        [&](const std::string& s) { return Dialogs.EnterText(s, "Enter Guest Room"); },
                                        [](const std::string& why) { Say(why, "Sorry"); })
                                        .value_or(std::string())
                                  : std::string();
            if (TrimText(room).empty()) return false;
            if (PosGlobals) PosGlobals->RoomNo = room;
        } else {
            bool loaded = true;
            if (system == "HIRUM")
                loaded = LoadHirumGuests(guests);
            else if (system == "SATIN")
                loaded = LoadSatinGuests(guests);
            else if (system == "RMS")
                loaded = LoadRmsGuests(guests);
            else if (system == "RoomMaster")
                loaded = LoadDbfGuests("Guest.dbf", guests);
            else if (system == "MILLENIUM")
                loaded = LoadDbfGuests("MILLGUES.dbf", guests);
            else if (auto ozwiz = TCustomRoomCharge::CreateForSystem(system))
                ozwiz->LoadGuests(guests);
            // A loader that returns false has already told the clerk why. The SATIN and RMS
            // loaders return true even with no guests, and the OZWIZ one returns nothing, so the
            // empty list is tested separately.
            if (!loaded) return false;
            if (guests.empty()) {
                Say("Sorry, there are no guests on file!", "Abort");
                return false;
            }
            std::sort(guests.begin(), guests.end());
            // Stands for no category until the dialog sets one; the caption below then stays
            // empty. A missing dialog counts as a cancel.
            category = -1;
            if (!Dialogs.ShowGuests || !Dialogs.ShowGuests(system, guests, guestKey, category)) return false;
        }
        // In training nothing goes to the hotel, but the steps after the posting still run, so the
        // sale finishes as a room charge.
        const bool training = Clerk && Clerk->HasRight(1);
        if (!training) {
            const std::string caption =
                category >= 0 && static_cast<size_t>(category) < categories.size() ? categories[static_cast<size_t>(category)] : "";
            if (system == "HIRUM") {
                PostHirumCharge();
            } else if (system == "SATIN") {
                PostSatinCharge(guestKey);
            } else if (system == "MILLENIUM") {
                PostMilleniumCharge(guestKey, caption);
            } else if (system == "RMS") {
                if (!PostRmsCharge(guestKey)) {
                    if (PosGlobals) PosGlobals->BadBeep();
                    Say("Room charge data is unavailable.", "POS");
                    return false;
                }
            } else {
                std::unique_ptr<TCustomRoomCharge> post = TCustomRoomCharge::CreateForSystem(system);
                TDbfTable table;
                std::string path;
                if (system == "RoomMaster" && FindFileNoCase(Folder(), "Guest.dbf", path)) {
                    table.SetTableName(path);
                    table.SetReadOnly(true);
                    // The posting object only borrows this local table, so it must not be used
                    // once this block ends.
                    post->Guests = &table;
                }
                post->GuestIndex = guestKey;
                post->CategoryIndex = category;
                post->Categories = categories;
                post->SelectFromList = Dialogs.SelectFromList;
                if (!post->PostCharge()) {
                    if (PosGlobals) PosGlobals->BadBeep();
                    Say("Room charge data is unavailable.", "POS");
                    return false;
                }
            }
        }
        // Reached only after a successful posting or in training. From here the sale carries the
        // full amount due as its room amount, and Done tells the caller that the tender is
        // complete.
        m.SetRoomAmt(m.GetTotalDue());
        if (PosGlobals) PosGlobals->SetSaleType("RCH");
        Done = true;
        return true;
    } catch (...) {
        // A failure that raises takes the room amount off the sale before it is passed on, so the
        // sale is not left looking paid by a charge that did not complete.
        m.SetRoomAmt(Currency());
        throw;
    }
}
