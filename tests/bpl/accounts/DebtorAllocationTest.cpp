// The allocation of a debtor payment over the debtor's open documents: automatic, a click,
// a double click with the operator's amount, and the release of credits drawn on.
#include <gtest/gtest.h>

#include "bpl/accounts/ZelDebtorPayment.h"
#include "TestValues.h"

namespace {

// Rows "TYPE owing allocation" separated by ';'.
std::vector<TDebtorDoc> Rows(const std::string& text) {
    std::vector<TDebtorDoc> rows;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(at, end - at);
        TDebtorDoc d;
        // Only the first two spaces split a row, and the allocation is kept as plain text, so a
        // case can also hold one that is not money, such as "abc".
        const size_t a = row.find(' '), b = row.find(' ', a + 1);
        d.Type = row.substr(0, a);
        d.Owing = C(row.substr(a + 1, b - a - 1).c_str());
        d.Allocation = row.substr(b + 1);
        rows.push_back(d);
        at = end + 1;
    }
    return rows;
}

// Reads each row through Allocated, so the text is interpreted by the code under test and then
// printed with two decimals for comparison.
std::string Allocations(const std::vector<TDebtorDoc>& rows) {
    std::string s;
    for (const auto& r : rows) s += (s.empty() ? "" : " ") + DebtorAllocation::Allocated(r).ToString(2);
    return s;
}

}  // namespace

// Each case builds its rows, applies one action to them and compares both the allocations and what
// is left of the payment. The remainder is the payment less the sum of all allocations, so a
// negative allocation on a PAY row adds to it.
TEST(DebtorAllocation, Rules) {
    using namespace DebtorAllocation;
    struct TCase {
        const char* name;
        const char* payment;
        const char* rows;
        std::function<void(Currency, std::vector<TDebtorDoc>&)> act;
        const char* allocations;
        const char* unallocated;
    };
    auto click = [](size_t i) { return [i](Currency p, std::vector<TDebtorDoc>& r) { Click(p, r, i); }; };
    // The answer stands in for the operator's amount whatever amount is offered, and happens is
    // the expected return value of DoubleClick. The outer lambda captures by copy because it is
    // run after dbl has returned.
    auto dbl = [](size_t i, const char* answer, bool happens = true) {
        return [=](Currency p, std::vector<TDebtorDoc>& r) {
            EXPECT_EQ(DoubleClick(p, r, i, [&](Currency) { return C(answer); }), happens);
        };
    };
    auto autoAlloc = [](Currency p, std::vector<TDebtorDoc>& r) { Auto(p, r); };
    auto release = [](Currency p, std::vector<TDebtorDoc>& r) { ReleaseCredits(p, r); };
    // Clearing a credit is limited by what is unallocated. With payment 50, PAY -20 and INV 65 the
    // remainder is 50 - 45 = 5, so a click moves the credit only to -15. Releasing works from the
    // last row up: with payment 80 and rows -20, 100 and -10 the remainder is 10, which frees the
    // last credit and leaves none for the first. An invoice takes no more than it owes or than is
    // left, so an answer of 95 on 80 owing counts as 80. A PAY row can be drawn on even when
    // nothing is left.
    const TCase cases[] = {
        {"auto over the oldest", "150", "INV 100 0;INV 80 0", autoAlloc, "100.00 50.00", "0.00"},
        {"auto passes over PAY rows and resets", "150", "INV 100 7;PAY 20 -20;INV 80 0;INV 10 0", autoAlloc,
         "100.00 0.00 50.00 0.00", "0.00"},
        {"auto with more than owed", "300", "INV 100 0;INV 80 0", autoAlloc, "100.00 80.00", "120.00"},
        {"click above 0 clears", "150", "INV 100 100;INV 80 50", click(0), "0.00 50.00", "100.00"},
        {"click below 0 with enough unallocated", "50", "PAY 20 -20;INV 80 30", click(0), "0.00 30.00", "20.00"},
        {"click below 0 with too little", "50", "PAY 20 -20;INV 80 65", click(0), "-15.00 65.00", "0.00"},
        {"click on a PAY row draws on it", "0", "PAY 20 0;INV 80 0", click(0), "-20.00 0.00", "20.00"},
        {"click on an invoice takes what is left", "50", "INV 100 0;INV 80 0", click(0), "50.00 0.00", "0.00"},
        {"click on an invoice owing less", "150", "INV 100 0;INV 80 0", click(1), "0.00 80.00", "70.00"},
        {"click on an invoice with nothing left", "50", "INV 100 50;INV 80 0", click(1), "50.00 0.00", "0.00"},
        {"click never goes below 0 on an invoice", "50", "INV 100 60;INV 80 0", click(1), "60.00 0.00", "-10.00"},
        {"double click: nothing left", "50", "INV 100 50;INV 80 0", dbl(1, "10", false), "50.00 0.00", "0.00"},
        {"double click: the answer", "100", "INV 100 0;INV 80 0", dbl(1, "30"), "0.00 30.00", "70.00"},
        {"double click: above OWING counts OWING", "100", "INV 100 0;INV 80 0", dbl(1, "95"), "0.00 80.00", "20.00"},
        {"double click: above what is left", "50", "INV 100 0;INV 80 0", dbl(1, "70"), "0.00 50.00", "0.00"},
        {"double click: negative counts 0", "50", "INV 100 0;INV 80 0", dbl(1, "-5"), "0.00 0.00", "50.00"},
        {"double click on a PAY row", "50", "PAY 20 0;INV 80 0", dbl(0, "15"), "-15.00 0.00", "65.00"},
        {"double click on a PAY row over-allocated", "50", "PAY 20 0;INV 80 60", dbl(0, "15"), "-15.00 60.00",
         "5.00"},
        {"release every credit not needed", "100", "PAY 20 -20;INV 80 80;PAY 30 -30", release, "0.00 80.00 0.00",
         "20.00"},
        {"release from the last row until none is left", "80", "PAY 20 -20;INV 100 100;PAY 10 -10", release,
         "-20.00 100.00 0.00", "0.00"},
        {"release keeps a credit still needed", "50", "PAY 20 -20;INV 80 80", release, "-20.00 80.00", "-10.00"},
        {"a non-money text counts 0", "100", "INV 100 abc;INV 80 20", [](Currency, std::vector<TDebtorDoc>&) {},
         "0.00 20.00", "80.00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TDebtorDoc> rows = Rows(c.rows);
        c.act(C(c.payment), rows);
        EXPECT_EQ(Allocations(rows), c.allocations);
        // Checked apart from the rows because it may be negative: payment 50 against an allocation
        // of 60 must show -10.00, not 0.
        EXPECT_EQ(Unallocated(C(c.payment), rows).ToString(2), c.unallocated);
    }
    // Text that is not money counts as 0, so the "x" does not make the row allocated.
    EXPECT_FALSE(AnyAllocated(Rows("INV 100 0;PAY 20 x")));
    // A negative allocation counts as allocated too, so the test is for anything other than 0, not
    // for above 0.
    EXPECT_TRUE(AnyAllocated(Rows("INV 100 0;PAY 20 -1")));
}
