// Fuel-pump tickets: which codes are tickets, their "@" part, and the pending lines.
#include <gtest/gtest.h>

#include "bpl/sale/ZelPumpTicket.h"

namespace {

// A run of blanks shrinks to one but is not trimmed away, so text starting with two blanks still
// starts with one.
TEST(PumpTicket, CollapseSpacesKeepsTheFirstBlankOfEachRun) {
    EXPECT_EQ(CollapseSpaces("a   b c  d"), "a b c d");
    EXPECT_EQ(CollapseSpaces("  a"), " a");
    EXPECT_EQ(CollapseSpaces(""), "");
}

// The two functions answer separately: the Q01 row is no ticket yet reads as a sale, and three P01
// rows are tickets that do not read. TotalDiffers lets one cent pass: 10.00 at 1.500 is 15.00, so
// 15.01 is accepted and 15.02 differs.
TEST(PumpTicket, TicketsAndTheirSales) {
    struct TCase {
        std::string Ticket;
        bool IsTicket, Reads, Differs;
        std::string Pending;   // for item 1
    } cases[] = {
        {"P01 UNLEADED 91 @$1.459/L 20.00L $29.18", true, true, false, "1;1.459;20.00;29.18"},
        {"P02 DIESEL X  @$1.500/L   10.00L  $15.01", true, true, false, "1;1.500;10.00;15.01"},   // off by 0.01
        {"P02 DIESEL X @$1.500/L 10.00L $15.02", true, true, true, "1;1.500;10.00;15.02"},         // off by 0.02
        {"P01 UNLEADED 91 @$1.4x9/L 20.00L $29.18", true, false, false, ""},
        {"P01 UNLEADED 91 @$1/ 20.00L $29.18", true, false, false, ""},   // price field too short
        {"P01 UNLEADED 91 $29.18 no-at", true, false, false, ""},
        {"P01 UNLEADED @$1.459/L", false, false, false, ""},                // four fields
        {"Q01 UNLEADED 91 @$1.459/L 20.00L $29.18", false, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ticket);
        EXPECT_EQ(IsPumpTicket(c.Ticket), c.IsTicket);
        TPumpSale sale;
        EXPECT_EQ(ReadPumpSale(c.Ticket, sale), c.Reads);
        // After a failed read the row's Differs and Pending are fillers, so the sale is not looked
        // at.
        if (!c.Reads) continue;
        EXPECT_EQ(sale.TotalDiffers(), c.Differs);
        if (!c.Pending.empty()) EXPECT_EQ(sale.PendingLine("1"), c.Pending);
    }
}

TEST(PumpTicket, PumpMapAndPendingLines) {
    const std::vector<std::string> pumps = {"00=1234", "01=1", "02=2"};
    EXPECT_EQ(PumpId("P01 X"), "01");
    EXPECT_EQ(PumpItem(pumps, "02"), "2");
    EXPECT_EQ(PumpItem(pumps, "07"), "");
    TPendingFuel fuel;
    // ASSERT, because the next checks need a filled record. The text is the line PendingLine gives
    // for the first ticket above.
    ASSERT_TRUE(ReadPendingFuel("1;1.459;20.00;29.18", fuel));
    EXPECT_EQ(fuel.Code, "1");
    EXPECT_EQ(fuel.QtyText, "20.00");
    EXPECT_EQ(fuel.UnitPrice, Currency::Parse("1.459"));
    EXPECT_FALSE(ReadPendingFuel("1;x;20.00;29.18", fuel));
    EXPECT_FALSE(ReadPendingFuel("1;1.459", fuel));
}

}  // namespace
