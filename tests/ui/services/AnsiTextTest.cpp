#include <gtest/gtest.h>

#include <QLabel>
#include <optional>
#include <string>
#include <vector>

#include "ui/services/AnsiText.h"

namespace {

TEST(AnsiText, ConvertsAtTheScreenEdge) {
    QLabel label(AnsiToQ("Caf\xE9 \x80" "5"));
    EXPECT_EQ(label.text(), QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC" "5"));
    EXPECT_EQ(QToAnsi(label.text()), "Caf\xE9 \x80" "5");
}

} // namespace

#include "ui/services/PlainDialogsQt.h"

namespace {

// The program's input box (offers' group names, the server prompts): a character the
// tables' code page cannot hold is refused by the prompt's words and asked again at what
// was typed; it is never kept as "?".
TEST(AnsiText, TheInputBoxRefusesWhatItCannotHoldAndAsksAgainAtIt) {
    struct Case {
        std::vector<QString> answers;   // typed at each showing; an empty optional: left
        bool leftAtEnd;
        std::string value;
        std::vector<QString> starts;
        size_t told;
    };
    const QString omega = QString::fromUtf8("Caf\xC3\xA9 \xCE\xA9");
    const std::vector<Case> cases = {
        {{QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC")}, false, "Caf\xE9 \x80", {"Old"}, 0},
        {{omega, QStringLiteral("Cafe")}, false, "Cafe", {"Old", omega}, 1},
        {{omega}, true, "Old", {"Old", omega}, 1},
    };
    for (const Case& c : cases) {
        std::string value = "Old";
        std::vector<QString> starts;
        std::vector<std::string> told;
        size_t shown = 0;
        const bool taken = AskTypedUntilHeld(
            "Group name:",
            [&](const QString& start) -> std::optional<QString> {
                starts.push_back(start);
                if (shown == c.answers.size()) return std::nullopt;
                return c.answers[shown++];
            },
            [&](const std::string& complaint) { told.push_back(complaint); }, value);
        EXPECT_EQ(taken, !c.leftAtEnd);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(starts, c.starts);
        ASSERT_EQ(told.size(), c.told);
        for (const std::string& t : told) EXPECT_EQ(t.rfind("Group name cannot hold", 0), 0u) << t;
    }
}

} // namespace
