/*
 * Keeps each custom tender on a table row of its own, found by row number. Load and Save both run
 * through Locate, which either fills the fields from the row or writes them back. Setting the name
 * or the copies saves at once, while a new message waits for a later save. Between
 * SetUpdating(true) and SetUpdating(false) Locate does nothing, so several changes go out in one
 * write.
 */
#include "bpl/tender/zelCustomTender.h"

#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelTypes.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

namespace {
std::unique_ptr<TPosCustomTenders> gCustomTenders = std::make_unique<TPosCustomTenders>();

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
} // namespace
TPosCustomTenders* CustomTenders = gCustomTenders.get();

// FNumber holds the row number, not N: tender 1 is row 102 and tender 10 is row 111.
TPosCustomTender::TPosCustomTender(int N) : FNumber(RowNumber(N)) {
    ZelAssert(N > 0 && N <= TPosCustomTenders::kCount, "custom tender out of range", kUnit);
    Load();
}

void TPosCustomTender::Locate(bool Saving) {
    if (FUpdating) return;
    TTrSumRows rows(kUnit);
    rows.FindOrAppendRow("3", std::to_string(FNumber));
    if (!Saving) {
        TDbfTable& t = rows.Table();
        FName = t.FieldByName("DESCRIP").AsString();
        FCopies = SetupStrToInt(t.FieldByName("P1").AsString(), 1);
        // The fields lose their trailing blanks when read; a part that ended in a blank
        // gets it back so the words of the message stay apart.
        const std::string p2 = t.FieldByName("P2").AsString();
        const std::string p3 = t.FieldByName("P3").AsString();
        const std::string p4 = t.FieldByName("P4").AsString();
        // A 5-character message is padded to 32 here, and the trim brings it back to 5.
        FMessage = TrimRight(PadRight(p2, kMessagePart) + PadRight(p3, kMessagePart) + p4);
        return;
    }
    rows.SaveRow([this](TDbfTable& t) {
        auto part = [this](size_t i) {
            // substr throws when it starts past the end; with this test a 20-character message
            // gives 16, 4 and no characters.
            return i * kMessagePart < FMessage.size() ? FMessage.substr(i * kMessagePart, kMessagePart) : std::string();
        };
        t.FieldByName("DESCRIP").SetAsString(FName);
        t.FieldByName("P1").SetAsString(std::to_string(FCopies));
        t.FieldByName("P2").SetAsString(part(0));
        t.FieldByName("P3").SetAsString(part(1));
        t.FieldByName("P4").SetAsString(part(2));
    });
}

void TPosCustomTender::Load() { Locate(false); }
void TPosCustomTender::Save() { Locate(true); }

void TPosCustomTender::SetName(const std::string& Value) { FName = Value; Save(); }
void TPosCustomTender::SetCopies(int Value) { FCopies = Value; Save(); }
void TPosCustomTender::SetMessage(const std::string& Value) { FMessage = Value.substr(0, kMessageLength); }
void TPosCustomTender::SetUpdating(bool Value) {
    FUpdating = Value;
    // The flag must be down before this call, or Locate would return without writing.
    if (!Value) Save();
}

