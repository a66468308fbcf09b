/*
 * Runs the plain EFTPOS form against a simulated terminal held in a global seam, with the clerk's
 * messages caught by a hook in the globals. Amounts the configuration does not allow are turned
 * down with a message before a request goes out. After that come a decline, an approval, an
 * offline terminal and no terminal at all.
 */
#include <gtest/gtest.h>

#include "bpl/shell/ZelGlobals.h"
#include "bpl/tender/ZelEftSeam.h"

TEST(EftPosPlain, RefusalsComeBeforeTheTerminalAndApprovalsKeepTheReference) {
    auto sim = std::make_shared<TEftSimulator>();
    SetEftTerminal(sim);
    TPosGlobals g;
    PosGlobals = &g;
    std::vector<std::string> said;
    g.OnMessageOk = [&](const std::string& t, const std::string& c) {
        said.push_back(c + "|" + t);
        return true;
    };
    TEftPosPlain form;
    form.CurrentCard = 3;
    struct TCase {
        Currency amount, cashOut, tip;
        bool approved;
        const char* said;
    };
    const TCase cases[] = {
        {Currency(10), Currency(), Currency(2), false, "Sorry|Tips are not allowed in current configuration"},
        {Currency(), Currency(), Currency(), false, "Sorry|Zero EFTPOS transaction: aborted"},
        {Currency(10), Currency(20), Currency(), false, "Sorry|Cashout is not allowed in current configuration"},
    };
    for (const auto& c : cases) {
        said.clear();
        EXPECT_EQ(form.Purchase(c.amount, c.cashOut, c.tip), c.approved);
        EXPECT_EQ(said, std::vector<std::string>{c.said});
    }
    EXPECT_TRUE(sim->Requests().empty());

    // One queued answer serves one request: the first purchase is declined and leaves no
    // reference, the second finds the queue empty and is approved. That makes two requests.
    sim->Queue(TEftSimulator::TAnswer::Decline);
    EXPECT_FALSE(form.Purchase(Currency(10), Currency(), Currency()));
    EXPECT_TRUE(g.EftTxnRef.empty());
    EXPECT_TRUE(form.Purchase(Currency(10), Currency(), Currency()));
    EXPECT_EQ(g.EftTxnRef, form.LastResult.TxnRef);
    ASSERT_EQ(sim->Requests().size(), 2u);
    EXPECT_EQ(sim->Requests()[1].Card, 3);

    // An offline or absent terminal throws, while a decline only returns false.
    sim->Queue(TEftSimulator::TAnswer::Offline);
    EXPECT_THROW(form.Purchase(Currency(10), Currency(), Currency()), EZelGeneralError);
    SetEftTerminal(nullptr);
    EXPECT_THROW(form.Purchase(Currency(10), Currency(), Currency()), EZelGeneralError);
}
