/*
 * Turns field values into display text, pads or cuts text to a width, adds up report statistics
 * and counts entries to guarded actions, each helper standing apart from the rest.
 */
#include "bpl/shell/ZelMiscFuncs.h"

#include <filesystem>

#include "common/DateTime.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"
#include "common/MainThread.h"

bool TLockSection::IsLocked(const std::string& Name) const {
    (void)Name;
    // One count serves the whole section, so holding it under one name locks it for all names.
    return FCount > 0;
}

void TLockSection::Enter(const std::string& Name) {
    (void)Name;
    while (FCount > 0) MainThread::Pump();
    ++FCount;
}

void TLockSection::Leave(const std::string& Name) {
    (void)Name;
    // An unmatched Leave must not take the count below zero, or the next Enter would leave the
    // section looking free.
    if (FCount > 0) --FCount;
}

void AddStatInfo(TStatInfo& Target, const TStatInfo& Source) {
    Target.Count += Source.Count;
    for (size_t i = 0; i < Target.A.size(); ++i) Target.A[i] += Source.A[i];
    for (size_t i = 0; i < Target.Amounts.size(); ++i) Target.Amounts[i] += Source.Amounts[i];
    for (size_t i = 0; i < Target.Custom.size(); ++i) Target.Custom[i] += Source.Custom[i];
}

std::string FixWidth(std::string_view Text, int Width) {
    // A negative width cast to size_t would become a huge length, so it ends here as empty text.
    if (Width <= 0) return {};
    std::string s(Text);
    s.resize(static_cast<size_t>(Width), ' ');
    return s;
}

std::string FieldToText(const TDbfField& Field) {
    switch (Field.DataType()) {
    case 'D': {
        const TDateTime d = Field.AsDateTime();
        return d.IsEmpty() ? std::string() : FormatShortDate(d);
    }
    case 'T':
    case '@': {
        const TDateTime d = Field.AsDateTime();
        return d.IsEmpty() ? std::string() : FormatShortDate(d) + " " + FormatDateTime("hh:nn:ss", d);
    }
    default:
        return Field.AsString();
    }
}
