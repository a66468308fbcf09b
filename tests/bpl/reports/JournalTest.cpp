// The journal's transaction time text, as the header loader and the paid-out report read it.
#include <gtest/gtest.h>

#include "bpl/reports/ZelJournal.h"

namespace {

TEST(JournalTime, ReadsTheTextOrItsUndottedFormElseMidnight) {
    struct TCase { const char* text; const char* shown; };
    for (const TCase& c : {TCase{"10:15:00", "10:15"}, TCase{"9:05", "09:05"}, TCase{"23:59:59", "23:59"},
                           TCase{"10:15.", "10:15"}, TCase{"10.15", "00:00"}, TCase{"", "00:00"},
                           TCase{"junk", "00:00"}, TCase{"25:00", "00:00"}})
        EXPECT_EQ(TfJournal::FormatTrnTime(c.text), c.shown) << c.text;
}

}  // namespace
