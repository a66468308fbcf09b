// Numbers that must be unique across the terminals of a store (transaction, order and
// debtor invoice numbers), the status of the hospitality tables the store server keeps,
// and the clerk-name list.
#include <algorithm>
#include <cctype>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataHeld.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "dbf/NtxDbfIndex.h"

namespace {

using zeldata::Hub;
using zeldata::TrimText;

// This limit goes with every query and update request in this file, so raising it lengthens the
// wait of all of them when the store server is silent.
constexpr int kTimeOut = 3;
constexpr TSettingId kDebtorsRemote = 202;

// The cast to unsigned char matters: toupper is undefined for a negative value, which a plain char
// holds for bytes above 0x7F on platforms where char is signed.
std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Empty text counts as no number, so a blank reply field fails the test. Length is not limited
// here; callers check it before they pad or convert.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Field n (1-based) of a reply line split at 0xA6; empty past the end.
std::string FieldOf(const std::vector<std::string>& fields, size_t n) {
    return n >= 1 && n <= fields.size() ? fields[n - 1] : std::string();
}

// Takes the first text that is not empty: the status of this exchange, then the last status of the
// server, then a fixed sentence, so an error box built from it is never blank.
std::string FailureText(const TRxTx& r) {
    std::string stat = r.GetStat();
    if (stat.empty()) stat = LastServerStatus();
    return stat.empty() ? std::string("no reply from the store server") : stat;
}

constexpr int kInvoiceLockTries = 100;   // 5 seconds

int SuspendTableNo() { return Store ? Store->GetSuspendTableNo() : 0; }

} // namespace

std::string TDM::TableRequestStore() { return CurrentStoreNumber(); }

// Number is written only on success; every failure leaves by an exception. SilentFail chooses
// which one: EAbort, which carries no reason, or EZelGeneralError with the reason as its text.
void TDM::GetNextTransNo(bool SilentFail, std::string& Number) {
    TPosGlobals& hub = Hub();
    FRxTx.Clear();
    FRxTx.AddTx(RequestLine({"GLOBAL", "TRANS"}));
    std::string why;
    if (!hub.SendQuery(FRxTx, kTimeOut)) {
        why = FailureText(FRxTx);
    } else {
        const std::string value = TrimText(FRxTx.GetValue("NUMBER"));
        // The tables keep 9 digits: a longer number would be cut and merge two sales.
        if (AllDigits(value) && value.size() <= 9) {
            // Right-aligned in 9 characters, so that numbers of different length still sort in
            // numeric order as text: "1234" becomes five blanks followed by 1234.
            Number = std::string(9 - value.size(), ' ') + value;
            return;
        }
        // A blank number would post the sale under no number at all.
        why = value.size() > 9 && AllDigits(value)
                  ? "The store server sent a transaction number of more than 9 digits (\"" + value + "\")"
                  : "The store server sent no valid transaction number (\"" + value + "\")";
        // Logged before the throw because a silent caller gets an EAbort without the reason. A
        // failed exchange does not pass here; only a reply with an unusable number does.
        BugTrack("TDM.GetNextTransNo - " + why);
    }
    if (SilentFail) throw EAbort();
    throw EZelGeneralError(why);
}

void TDM::GetNextPizzaNo(std::string& Number) {
    TPosGlobals& hub = Hub();
    FRxTx.Clear();
    FRxTx.AddTx(RequestLine({"GLOBAL", "PIZZA"}));
    if (!hub.SendQuery(FRxTx, kTimeOut)) throw EAbort();
    Number = FRxTx.GetValue("NUMBER");
}

// Picks the next free invoice number into hub.InvoiceNo and returns the value the counter must
// take next. On success tK7Setup stays open with its record locked: the caller has to store the
// returned value and then unlock, or call ReleaseInvoiceNo. On failure inside the try block the
// number is cleared and the lock released before the exception goes on.
int64_t TDM::ReserveInvoiceNo(const std::function<std::set<int64_t>(TDbfTable& Counter)>& Taken) {
    TPosGlobals& hub = Hub();
    // Tested before the try block, so this refusal leaves the table exactly as it was found.
    if (tK7Setup.Exclusive()) throw EDataModule("Unexpected database state in TDM.GetInvoiceNo1");
    if (!tK7Setup.Active()) tK7Setup.Open();
    try {
        // The counter is NEXTINV in the first record, and the lock on that one record is what
        // keeps terminals apart.
        tK7Setup.First();
        // held until the counter is raised: another terminal taking its own number is
        // waited for a few seconds
        if (tK7Setup.Eof() || !tK7Setup.RLock(tK7Setup.RecNo(), kInvoiceLockTries, 50))
            throw ETableHeld("Could not get invoice number - DB is locked by another program. Another terminal "
                              "is posting a charge sale: try again.");
        // Must come after the lock. A value buffered earlier could be one that another terminal
        // has used in the meantime, and both would then start from the same number.
        tK7Setup.Refresh();   // what the previous holder wrote
        int64_t number = tK7Setup.FieldByName("NEXTINV").AsInteger();
        // The optional callback sees the locked, refreshed counter table and returns numbers to
        // skip in addition to those found among the invoices.
        const std::set<int64_t> taken = Taken ? Taken(tK7Setup) : std::set<int64_t>();

        std::string prefix;
        // With this setting on, the store's ID, or its number when the ID is empty, goes in front.
        // Prefix "100" and counter 57 give invoice "10057". The counter itself stays without the
        // prefix.
        if (Ini && Ini->ReadBoolSetting(kDebtorsRemote)) {
            prefix = Store ? Store->GetStoreID() : std::string();
            if (prefix.empty()) prefix = CurrentStoreNumber();
        }

        // tInvHead is shared, so its index name is put back on both the normal and the failing
        // path.
        const std::string savedTag = tInvHead.IndexName;
        tInvHead.IndexName = "INVNUMHD";
        try {
            tInvHead.Open();
            // Moves up until a number is neither in the taken set nor an existing key. With the
            // counter at 57, 57 taken and 58 already invoiced, 59 is used and 60 is returned.
            try {
                while (taken.count(number) || FindKey(tInvHead, prefix + std::to_string(number), true, false)) ++number;
            } catch (...) {
                tInvHead.Close();
                throw;
            }
            tInvHead.Close();
        } catch (...) {
            tInvHead.IndexName = savedTag;
            throw;
        }
        tInvHead.IndexName = savedTag;

        hub.InvoiceNo = prefix + std::to_string(number);
        // 9999999 is still handed out, but the counter then restarts at 1 instead of growing to
        // eight digits. After the restart the search above steps over low numbers that still
        // exist.
        const bool reset = number > 9999998;
        if (reset) hub.MessageOk("Next Invoice number has been reset to 1.", "Invoice Information");
        return reset ? 1 : number + 1;
    } catch (...) {
        // Cleared so that nobody posts a sale under a number that was not secured.
        hub.InvoiceNo.clear();
        ReleaseInvoiceNo();
        throw;
    }
}

// Reserves a number and raises the counter in one go while the record lock is held. If the write
// fails, the number is given up, since the unchanged counter would offer it to the next terminal
// too.
void TDM::GetInvoiceNo1() {
    const int64_t next = ReserveInvoiceNo();
    try {
        tK7Setup.Edit();
        try {
            tK7Setup.FieldByName("NEXTINV").SetAsInteger(next);
            tK7Setup.Post();
        } catch (...) {
            // Leaves edit state before the outer handler unlocks and closes the table.
            tK7Setup.Cancel();
            throw;
        }
        tK7Setup.Unlock();   // the number is taken: other terminals' charge sales go on
    } catch (...) {
        Hub().InvoiceNo.clear();
        ReleaseInvoiceNo();
        throw;
    }
}

// Can be called whether or not the table is open. The exclusive flag is reset last, after the
// close, so the next opening is a shared one.
void TDM::ReleaseInvoiceNo() {
    if (tK7Setup.Active()) {
        tK7Setup.Unlock();
        tK7Setup.Close();
    }
    tK7Setup.SetExclusive(false);
}

// Sets both state characters of a table, after an optional check that the first still is what the
// caller last saw. Expected '?' skips that check. "OTC" succeeds at once without any request.
bool TDM::SetTableStatus(const std::string& Caller, const std::string& TableId, char Expected, char StatusA,
                         char StatusB) {
    const std::string id = TrimText(TableId);
    if (id == "OTC") return true;
    TPosGlobals& hub = Hub();
    const std::string store = TableRequestStore();
    std::string echo;
    if (Expected != '?') {
        FRxTx.Clear();
        FRxTx.AddTxFmt("TABLE\xA6%s\xA6GET\xA6%s\xA6%d", {store, id, int64_t(SuspendTableNo())});
        if (hub.SendQuery(FRxTx, kTimeOut)) {
            const auto fields = ZelProtocol::SplitFields(FRxTx.CurrentLine());
            // Field 5 of the reply is sent back as field 5 of the SET request. The states sit in
            // fields 6 and 7 of both lines.
            echo = FieldOf(fields, 5);
            std::string status = FieldOf(fields, 6);
            // A missing or empty state counts as a blank, so it can match an Expected of ' ' and
            // status[0] is a real character.
            if (status.empty()) status = " ";
            if (status[0] != Expected) {
                BugTrack("SetTableStatus - TableID=" + id + "  Expected=" + std::string(1, Expected) +
                         "  Got=" + status + "  Caller=" + Caller);
                return false;   // another terminal has it now
            }
        }
    }
    const std::string set = FormatRequest("TABLE\xA6%s\xA6SET\xA6%s\xA6%s\xA6%s\xA6%s\xA6\xA6\xA6\xA6\xA6\xA6\xA6\xA6",
                                          {store, id, echo, std::string(1, StatusA), std::string(1, StatusB)});
    if (hub.Tx(set, kTimeOut, true)) return true;
    BugTrack("SetTableStatus - TableID=" + id + " refused: " + LastServerStatus() + "  Caller=" + Caller);
    return false;
}

// Returns the state character, a blank when both states are empty, or '!' when there is no table
// to report on, as for "OTC".
char TDM::GetTableStatus(const std::string& TableId) {
    const std::string id = TrimText(TableId);
    if (id == "OTC") return '!';
    TPosGlobals& hub = Hub();
    const std::string store = TableRequestStore();
    FRxTx.Clear();
    FRxTx.AddTxFmt("TABLE\xA6%s\xA6GET\xA6%s\xA6%d", {store, id, int64_t(SuspendTableNo())});
    if (hub.SendQuery(FRxTx, kTimeOut)) {
        const auto fields = ZelProtocol::SplitFields(FRxTx.CurrentLine());
        // The sale state when it is not blank, else the table state (as the map reads them).
        const std::string a = TrimText(FieldOf(fields, 6)), b = TrimText(FieldOf(fields, 7));
        if (!a.empty()) return a[0];
        if (!b.empty()) return b[0];
        return ' ';
    }
    // Reached when the query failed. Only in the clerk-interrupt industry is the table then
    // created, with blank states, so a successful NEW is reported as ' '.
    const int industry = Store ? Store->GetIndustry() : 0;
    if (industry != TPosGlobals::kIndustryClerkInterrupt) return '!';
    const std::string create = RequestLine({"TABLE", store, "NEW", id, "9999", " ", " ", "", "0", "", "", "", "", "", ""});
    return hub.Tx(create, kTimeOut, true) ? ' ' : '!';
}

// A failed exchange gives a zero amount and leaves Covers untouched, while an answered query with
// an unreadable amount throws.
Currency TDM::GetTableValue(const std::string& TableId, int ParkingNo, int& Covers) {
    TPosGlobals& hub = Hub();
    FRxTx.Clear();
    FRxTx.AddTxFmt("TABLE\xA6%s\xA6VALUE\xA6%s\xA6%d", {TableRequestStore(), TableId, int64_t(ParkingNo)});
    if (!hub.SendQuery(FRxTx, kTimeOut)) return Currency();
    const std::string value = TrimText(FRxTx.GetValue("VALUE"));
    Currency amount;
    if (!Currency::TryParse(value, amount))
        throw EConvertError("'" + value + "' is not a valid amount for table " + TrimText(TableId));
    const std::string covers = TrimText(FRxTx.GetValue("COVERS"));
    Covers = 0;
    // Nine digits at most keep stoi within a 32-bit int; a longer or non-numeric count leaves 0.
    if (AllDigits(covers) && covers.size() < 10) Covers = std::stoi(covers);
    return amount;
}

// Looks the code up in a list of "code=name" lines that is reloaded once it is over a second old,
// so a run of lookups costs one request. An unknown code gives an empty name.
void TDM::GetClerkName(const std::string& Code, std::string& Name) {
    const int64_t now = TClock::TickMs();
    if (!FClerkNamesLoaded || now - FClerkNamesTick > 1000) {
        CheckTrSum("GetClerkName");
        FClerkNames.clear();
        FRxTx.Clear();
        FRxTx.AddTx(RequestLine({"TRSUM", CurrentStoreNumber(), "CLERKS"}));
        if (Hub().SendQuery(FRxTx, kTimeOut)) {
            std::string line = FRxTx.CurrentLine();
            while (!line.empty() && line.rfind("DATA", 0) != 0) line = FRxTx.NextLine();
            if (!line.empty()) {
                // The names lie between a line starting with DATA and one starting with the
                // separator and DATA. An empty line also ends the loop, so a truncated reply
                // cannot keep it running.
                for (line = FRxTx.NextLine(); !line.empty() && line.rfind("\xA6" "DATA", 0) != 0; line = FRxTx.NextLine()) {
                    // Only the first separator becomes '=', which gives server lines the same form
                    // as those built from the local table below.
                    const size_t sep = line.find('\xA6');
                    if (sep != std::string::npos) line[sep] = '=';
                    FClerkNames.push_back(line);
                }
            }
        } else {
            // Without an answer from the server, the names come from the summary table's rows of
            // category 5.
            tTrSum.Open();
            try {
                // Looked up once for the whole scan; a negative index means there is no such
                // column, and no row is taken.
                const int categ = tTrSum.FieldIndex("CATEG");
                for (tTrSum.First(); !tTrSum.Eof(); tTrSum.Next())
                    if (categ >= 0 && TrimText(tTrSum.Fields(categ).AsString()) == "5")
                        FClerkNames.push_back(TrimText(tTrSum.FieldByName("NUMBR").AsString()) + "=" +
                                              tTrSum.FieldByName("DESCRIP").AsString());
            } catch (...) {
                tTrSum.Close();
                throw;
            }
            tTrSum.Close();
        }
        // Set only after a complete load, so a load that throws is tried again on the next call.
        FClerkNamesTick = now;
        FClerkNamesLoaded = true;
    }
    // Both sides are trimmed and upper-cased, so "ab " finds the entry "AB".
    const std::string want = Upper(TrimText(Code));
    Name.clear();
    for (const auto& line : FClerkNames) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && Upper(TrimText(line.substr(0, eq))) == want) {
            Name = line.substr(eq + 1);
            return;
        }
    }
}
