// The check a form runs before it writes a value into a table field: width, decimals,
// sign, the table's code page and a required value, each refusal naming the box and its
// limit; and the rule read from a real table's header.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "bpl/data/ZelFieldCheck.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"

namespace {

TFieldRule Rule(char Type, int Width, int Decimals, bool Oem = true, bool Unsigned = false, bool Required = false) {
    TFieldRule r;
    r.Def.Name = "F";
    r.Def.Type = Type;
    r.Def.Width = Width;
    r.Def.Decimals = Decimals;
    r.Oem = Oem;
    r.Unsigned = Unsigned;
    r.Required = Required;
    return r;
}

} // namespace

TEST(FieldCheck, EachValueAgainstItsField) {
    struct TCase {
        TFieldRule rule;
        std::string value;
        std::string complaint;
    };
    const TFieldRule limit = Rule('N', 11, 2, true, true);   // a debtor's LIMIT
    const TFieldRule disc = Rule('N', 8, 2);                 // a signed DISC
    const TFieldRule count = Rule('N', 3, 0, true, true);
    const TFieldRule name = Rule('C', 10, 0);
    const TCase cases[] = {
        {limit, "99999999.99", ""},
        {limit, "00099999999.99", ""},                                   // leading zeros take no room
        {limit, "100000000", "Limit must be at most 99999999.99"},       // one digit too wide
        {limit, "999999999999", "Limit must be at most 99999999.99"},
        {limit, "-1", "Limit cannot be negative"},
        {limit, "-0.00", ""},
        {limit, "1.005", "Limit takes at most 2 decimals"},
        {limit, "1.500", ""},                                             // trailing zeros are no decimals
        {limit, "abc", "Limit must be a number"},
        {limit, "1e5", "Limit must be a number"},
        {limit, ".", "Limit must be a number"},
        {limit, "  ", ""},
        {disc, "-9999.99", ""},
        {disc, "-10000", "Limit must be at least -9999.99"},
        {disc, "99999.99", ""},
        {disc, "100000", "Limit must be at most 99999.99"},
        {count, "999", ""},
        {count, "1000", "Limit must be at most 999"},
        {count, "1.5", "Limit must be a whole number"},
        {count, "-3", "Limit cannot be negative"},
        {name, "ABCDEFGHIJ", ""},
        {name, "ABCDEFGHIJK", "Limit must be at most 10 characters"},
        {name, std::string(300, 'x'), "Limit must be at most 10 characters"},
        {name, "A\xA6" "B", "Limit cannot hold the character '\xA6'"},    // 437 would make it '|'
        {name, "\x80" "5", "Limit cannot hold the character '\x80'"},     // the euro sign
        {name, "caf\xE9", ""},                                             // é is in 437
        {name, "A\r\nB", "Limit cannot hold a line break"},
        {Rule('C', 10, 0, false), "A\xA6" "B", "Limit cannot hold the character '\xA6'"},   // the lines' separator
        {Rule('C', 10, 0, false), "\x80", ""},
        {Rule('C', 10, 0, true, false, true), " ", "Limit must be filled in"},
        {Rule('M', 10, 0), std::string(40, 'x') + "\r\n", ""},              // memos have no width
        {Rule('D', 8, 0), "31/02/2026", "Limit must be a date (dd/mm/yyyy)"},
        {Rule('D', 8, 0), "28/02/2026", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FieldComplaint("Limit", c.rule, c.value), c.complaint);
    }
}

TEST(FieldCheck, TheRuleComesFromTheTableHeader) {
    postest::TTempDir dir;
    const std::string path = JoinPath(dir.path(), "T.DBF");
    TDbfTable::CreateTable(path, {{"NAME", 'C', 12, 0}, {"DISC", 'N', 8, 2}});
    TDbfTable t;
    t.SetTableName(path);
    t.SetTranslateASCII(true);
    t.Open();
    const TFieldRule r = FieldRuleOf(t, "DISC");
    EXPECT_EQ(r.Def.Type, 'N');
    EXPECT_EQ(r.Def.Width, 8);
    EXPECT_EQ(r.Def.Decimals, 2);
    EXPECT_TRUE(r.Oem);
    EXPECT_EQ(FieldComplaint("Discount", r, "123456"), "Discount must be at most 99999.99");
    EXPECT_EQ(FieldComplaint("Name", FieldRuleOf(t, "NAME"), "\x80"), "Name cannot hold the character '\x80'");
    EXPECT_ANY_THROW(FieldRuleOf(t, "NOPE"));
    // What the check lets through the engine stores without complaint.
    t.Append();
    t.FieldByName("DISC").SetAsString("99999.99");
    t.FieldByName("NAME").SetAsString("caf\xE9");
    t.Post();
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "caf\xE9");
    t.Close();
}

TEST(FieldCheck, SettingsValuesAreCodePage437Text) {
    const TFieldRule r = SettingRule(254);
    EXPECT_EQ(FieldComplaint("Due Button Name", r, std::string(255, 'x')), "Due Button Name must be at most 254 characters");
    EXPECT_EQ(FieldComplaint("Receipt line 1", r, "Thank you \x80"), "Receipt line 1 cannot hold the character '\x80'");
    EXPECT_EQ(FieldComplaint("Receipt line 1", r, "Thank you"), "");
    // The lists kept in one setting (room charge categories) hold a line each.
    EXPECT_EQ(FieldComplaint("Categories", r, "Breakfast\r\nDrinks\r\n"), "");
    EXPECT_EQ(FirstCharOutsideOem("a\xA6\x80"), "'\xA6'");
    EXPECT_EQ(FirstCharOutsideOem("plain"), "");
}

// A screen's record write: every refused box named at once, nothing in the record while
// one stands; what fits is stored as typed, read back from the file.
TEST(FieldCheck, TheCheckedWriteNamesEveryRefusalAndWritesNothing) {
    postest::TTempDir dir;
    const std::string path = JoinPath(dir.path(), "T.DBF");
    TDbfTable::CreateTable(path, {{"NAME", 'C', 12, 0}, {"DISC", 'N', 8, 2}, {"QTY", 'N', 3, 0}});
    TDbfTable t;
    t.SetTableName(path);
    t.SetTranslateASCII(true);
    t.Open();
    t.Append();
    TCheckedWrite(t).Set("NAME", "Name", "Old").Set("DISC", "Discount", "1.5").Store();
    t.Post();
    t.Edit();
    TCheckedWrite bad(t);
    bad.Set("NAME", "Name", "Dr\x80nks\xA6").Set("DISC", "Discount", "abc").Set("QTY", "Count", "-1", TCheckedWrite::kUnsigned);
    EXPECT_EQ(bad.Complaints(), (std::vector<std::string>{"Name cannot hold the character '\x80'", "Discount must be a number",
                                                           "Count cannot be negative"}));
    EXPECT_EQ(bad.Message(), "Name cannot hold the character '\x80'\r\nDiscount must be a number\r\nCount cannot be negative");
    EXPECT_THROW(bad.Store(), EFieldValue);
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "Old");
    EXPECT_EQ(CheckedSet(t, "NAME", "Name", ""), "");
    EXPECT_EQ(CheckedSet(t, "NAME", "Name", " ", TCheckedWrite::kRequired), "Name must be filled in");
    EXPECT_EQ(CheckedSet(t, "DISC", "Discount", "999999"), "Discount must be at most 99999.99");
    EXPECT_EQ(CheckedSet(t, "NAME", "Name", "caf\xE9 cr\xE8me"), "");
    EXPECT_EQ(CheckedSet(t, "DISC", "Discount", " -12.5 "), "");
    t.Post();
    t.Close();
    t.Open();
    t.First();
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "caf\xE9 cr\xE8me");
    EXPECT_EQ(t.FieldByName("DISC").AsCurrency().ToString(2), "-12.50");
    EXPECT_EQ(FieldPromptWidth(t, "NAME"), 12);
    t.Close();
}

// A text prompt left after a refusal (it reopened at the refused text) answers nothing at
// once: it is not refused again, nor asked again. Exit still goes to the caller as EAbort.
// Only a prompt that tells it was left can be held to a field.
TEST(FieldCheck, APromptLeftAfterARefusalAnswersNothingAtOnce) {
    const TFieldRule rule = Rule('C', 6, 0);
    struct TCase {
        const char* name;
        std::vector<std::optional<std::string>> answers;   // what the prompt gives, opening by opening
        std::optional<std::string> result;
        std::vector<std::string> starts, said;
    } cases[] = {
        {"taken", {"Flat"}, "Flat", {"old"}, {}},
        {"mended", {"Fl\xA6t", "Flat"}, "Flat", {"old", "Fl\xA6t"}, {"Name cannot hold the character '\xA6'"}},
        {"left at once", {std::nullopt}, std::nullopt, {"old"}, {}},
        {"left after a refusal", {"Flat White", std::nullopt}, std::nullopt, {"old", "Flat White"},
         {"Name must be at most 6 characters"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> starts, said;
        size_t next = 0;
        const std::optional<std::string> got = AskTextUntilTaken(
            "Name", rule, "old",
            [&](const std::string& s) {
                starts.push_back(s);
                return next < c.answers.size() ? c.answers[next++] : std::optional<std::string>("trap");
            },
            [&](const std::string& why) { said.push_back(why); });
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(said, c.said);
    }
    int asked = 0;
    EXPECT_THROW((void)AskTextUntilTaken(
                     "Name", rule, "",
                     [&](const std::string&) -> std::optional<std::string> {
                         if (++asked == 2) throw EAbort();
                         return "Flat White";
                     },
                     [](const std::string&) {}),
                 EAbort);
    EXPECT_EQ(asked, 2);
    // a prompt answering plain text hands back its start when left: it cannot be held
    const auto plain = [](const std::string& s) { return s; };
    const auto tells = [](const std::string& s) { return std::optional<std::string>(s); };
    static_assert(!TTellsLeft<decltype(plain)>);
    static_assert(TTellsLeft<decltype(tells)>);
}
