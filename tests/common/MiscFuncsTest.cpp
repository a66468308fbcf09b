/*
 * Checks the shared helpers: rounding to cash steps, money text, padding and splitting of strings,
 * date parsing, file copies and times, temporary files, version text and thread names. Several of
 * them depend on state of the whole process, namely the cash-rounding mode, the clock and TMPDIR,
 * so the tests that change it put it back.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "common/TextCodec.h"
#include "TestValues.h"

namespace {

// Cash rounding reads its mode from a global. Resetting it after each test keeps one test's mode,
// which may even be an invalid one, from reaching the next.
class MiscFuncs : public ::testing::Test {
protected:
    void TearDown() override { CashRoundingMode = 0; }
};

// One table for every rounding routine: the worked examples, ties both ways, negatives,
// the amounts a double gets wrong, and every cash-rounding mode.
TEST_F(MiscFuncs, RoundingTable) {
    // Cash0 to Cash3 must stay together and in this order, because the mode is worked out by
    // subtracting Cash0.
    enum TWhat { Cash0, Cash1, Cash2, Cash3, Places0, Places1, Places2, Places4, TensPlace, Whole, To05, To50 };
    struct TCase { TWhat what; const char* value; const char* expected; };
    // The cash modes 0 to 3 round to steps of 0.05, 0.10, 0.50 and 1.00, with ties away from zero:
    // 1.025 in mode 0 becomes 1.05, 1.25 in mode 2 becomes 1.50. TensPlace rounds to tens, so 125
    // becomes 130.
    const TCase cases[] = {
        {Cash0, "1.02", "1.00"},     {Cash0, "1.025", "1.05"},   {Cash0, "1.03", "1.05"},   {Cash0, "-1.025", "-1.05"},
        {Cash0, "0.025", "0.05"},    {Cash0, "-0.025", "-0.05"}, {Cash0, "1.0249", "1.00"}, {Cash0, "17.52", "17.50"},
        {Cash1, "1.04", "1.00"},     {Cash1, "1.05", "1.10"},    {Cash1, "-1.05", "-1.10"}, {Cash1, "-1.0499", "-1.00"},
        {Cash2, "1.24", "1.00"},     {Cash2, "1.25", "1.50"},    {Cash2, "-1.25", "-1.50"}, {Cash2, "1.75", "2.00"},
        {Cash3, "2.49", "2.00"},     {Cash3, "2.50", "3.00"},    {Cash3, "-2.50", "-3.00"}, {Cash3, "0.4999", "0.00"},
        {Places2, "2.675", "2.68"},  {Places2, "-2.675", "-2.68"}, {Places2, "1.005", "1.01"}, {Places2, "-1.005", "-1.01"},
        {Places2, "1.035", "1.04"},  {Places2, "1.0449", "1.04"}, {Places0, "0.5", "1"},      {Places0, "-0.5", "-1"},
        {Places1, "1.05", "1.10"},   {Places4, "12.3456", "12.3456"}, {TensPlace, "125", "130"}, {TensPlace, "-125", "-130"},
        {Whole, "2.5", "3"},         {Whole, "-2.5", "-3"},      {Whole, "2.4999", "2"},    {Whole, "-2.4999", "-2"},
        {To05, "1.025", "1.05"},     {To05, "-1.0249", "-1.00"}, {To50, "1.25", "1.50"},    {To50, "-0.2499", "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " kind " + std::to_string(c.what));
        Currency v = C(c.value), got;
        switch (c.what) {
        case Cash0: case Cash1: case Cash2: case Cash3:
            CashRoundingMode = c.what - Cash0;
            got = CashRound(v);
            break;
        case Places0: got = RoundCurrency(v, 0); break;
        case Places1: got = RoundCurrency(v, 1); break;
        case Places2: got = RoundCurrency(v, 2); break;
        case Places4: got = RoundCurrency(v, 4); break;
        // Negative places count to the left of the point.
        case TensPlace: got = RoundCurrency(v, -1); break;
        case Whole: got = RoundToWhole(v); break;
        case To05: got = RoundTo05(v); break;
        case To50: got = RoundTo50(v); break;
        }
        // Amounts are compared, not texts, so an expected 1 and 1.00 mean the same.
        EXPECT_EQ(got, C(c.expected));
    }
}

TEST_F(MiscFuncs, CashRoundRefusesAnUnknownMode) {
    // The valid modes are 0 to 3; these are the nearest values on either side.
    for (int mode : {4, -1}) {
        CashRoundingMode = mode;
        // Written as try and catch, since the message is checked as well as the type. ADD_FAILURE
        // is reached when nothing was thrown.
        try {
            CashRound(C("1.02"));
            ADD_FAILURE() << "mode " << mode << " rounded";
        } catch (const EZelGeneralError& e) {
            EXPECT_STREQ(e.what(), "CashRound error");
        }
    }
}

TEST_F(MiscFuncs, MoneyAndPercentText) {
    EXPECT_EQ(MoneyToStr(true, C("-0.0001")), "-$0.00");   // the sign comes from the value
    // Unlike the %m pattern of Format, this text has no thousands separators.
    EXPECT_EQ(MoneyToStr(true, C("1234.5")), "$1234.50");
    EXPECT_EQ(MoneyToStr(false, C("-12.345")), "-12.35");
    EXPECT_EQ(MoneyToStr(false, Currency()), "0.00");
    EXPECT_EQ(MoneyToStr(true, C("0.005")), "$0.01");
    EXPECT_EQ(PercentToStr(true, C("12.25")), "12.3%");
    EXPECT_EQ(PercentToStr(false, C("-0.05")), "-0.1");
    // The amounts are added with all their decimals: 1.10 + 2.205 - 0.305 is exactly 3, whereas
    // rounding each one to cents first could shift the total.
    EXPECT_EQ(SumCurrency({C("1.10"), C("2.205"), C("-0.305")}), C("3"));
    const Currency list[] = {C("0.0001"), C("0.0002")};
    EXPECT_EQ(SumCurrency(list), C("0.0003"));
    EXPECT_THROW(SumCurrency({Currency::FromRaw(INT64_MAX), C("0.0001")}), EOverflow);
}

TEST_F(MiscFuncs, TextHelpers) {
    EXPECT_TRUE(IsBlank(""));
    // Control characters count as blank along with spaces and tabs, but the byte 0xA0 does not.
    EXPECT_TRUE(IsBlank(" \t\r\n\x01"));
    EXPECT_FALSE(IsBlank(" a"));
    EXPECT_FALSE(IsBlank("\xA0"));
    // Padding never shortens: a text already longer than the width comes back whole.
    EXPECT_EQ(PadLeft("abcde", 3, '*'), "abcde");
    EXPECT_EQ(PadLeft("7", 3, '0'), "007");
    EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
    EXPECT_EQ(PadRight("abcde", 3, '.'), "abcde");
    // The split is at the first separator. If there is none, both halves are empty, so neither
    // returns the whole text.
    EXPECT_EQ(TextBefore("key=val=x", "="), "key");
    EXPECT_EQ(TextAfter("key=val=x", "="), "val=x");
    EXPECT_EQ(TextBefore("key", "="), "");
    EXPECT_EQ(TextAfter("key", "="), "");
    EXPECT_EQ(TextAfter("Key", "k"), "");   // case-sensitive
    const std::vector<std::string> names = {"alpha", "Beta"};
    EXPECT_EQ(IndexOfText("BETA", names), 1);
    EXPECT_EQ(IndexOfText("gamma", names), -1);
    EXPECT_EQ(IndexOfText("fcashup", {"ID_Count", "fCashup"}), 1);
    int a = 1, b = 2;
    int* objs[] = {&a, &b};
    EXPECT_EQ(IndexOfObject<int>(&b, objs), 1);
    // Holds the same number as b but is another object, which shows that the search goes by
    // address.
    int other = 2;
    EXPECT_EQ(IndexOfObject<int>(&other, objs), -1);
    EXPECT_EQ(ConcatStrings({"a", "", "bc"}), "abc");
    std::string x = "x", y = "y";
    ClearStrings({&x, &y});
    EXPECT_TRUE(x.empty() && y.empty());
}

TEST_F(MiscFuncs, FetchWalksTheFieldsOfALine) {
    EXPECT_EQ(FetchSeparator, '\xA6');
    // The literal is split before B because a hex escape would otherwise take B as a further
    // digit.
    std::string line = "A\xA6\xA6" "B", token;
    // Each call moves the first field into token and removes it from line together with its
    // separator. The double separator gives an empty field, and so does an exhausted line, so an
    // empty token does not by itself mean the end.
    Fetch(line, token);
    EXPECT_EQ(token, "A");
    Fetch(line, token);
    EXPECT_EQ(token, "");
    Fetch(line, token);
    EXPECT_EQ(token, "B");
    EXPECT_EQ(line, "");
    Fetch(line, token);
    EXPECT_EQ(token, "");

    line = "plain";
    Fetch(line, token);
    EXPECT_EQ(token, "plain");
    EXPECT_EQ(line, "");

    line = " ab\t\xA6rest\xA6more";
    // The field is trimmed and put in capitals, while the rest of the line stays as it was.
    FetchUpper(line, token);
    EXPECT_EQ(token, "AB");
    EXPECT_EQ(line, "rest\xA6more");
}

TEST_F(MiscFuncs, StrToDateTimeSafe) {
    // A date and time, a date alone or a time alone are all accepted. Anything else gives the zero
    // date and no exception.
    EXPECT_EQ(StrToDateTimeSafe("25/12/2026 10:30"), EncodeDateTime(2026, 12, 25, 10, 30));
    EXPECT_EQ(StrToDateTimeSafe("25/12/2026"), EncodeDate(2026, 12, 25));
    EXPECT_EQ(StrToDateTimeSafe("10:30:15"), EncodeTime(10, 30, 15));
    EXPECT_EQ(StrToDateTimeSafe("garbage"), TDateTime());
    EXPECT_EQ(StrToDateTimeSafe(""), TDateTime());
}

TEST_F(MiscFuncs, FileCopyAndTimes) {
    postest::TTempDir dir;
    const std::string src = dir.file("src.txt"), dst = dir.file("dst.txt");
    postest::WriteFile(src, "new contents");
    postest::WriteFile(dst, "old");
    EXPECT_TRUE(FileCopy(src, dst));
    EXPECT_EQ(postest::ReadFile(dst), "new contents");
    // When the source cannot be read, the destination must keep its contents.
    EXPECT_FALSE(FileCopy(dir.file("missing"), dst));
    EXPECT_EQ(postest::ReadFile(dst), "new contents");
    EXPECT_FALSE(FileCopy(src, dir.file("no/such/folder/x")));
    // Src and dst are the two entries expected; a partial or temporary file left by a failed copy
    // would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);   // no copy left behind

    // A known local time written as the file's time reads back as that date and time.
    struct tm lt {};
    // Years count from 1900 and months from 0, so 2 is March. With -1 for tm_isdst, mktime works
    // out for itself whether daylight saving applies.
    lt.tm_year = 2026 - 1900; lt.tm_mon = 2; lt.tm_mday = 4; lt.tm_hour = 5; lt.tm_min = 6; lt.tm_sec = 7; lt.tm_isdst = -1;
    timespec times[2] = {{mktime(&lt), 0}, {mktime(&lt), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
    EXPECT_EQ(FileModifiedTime(src), EncodeDateTime(2026, 3, 4, 5, 6, 7));

    // A missing file reports the current time, which can be compared exactly once the clock is
    // fixed.
    TClock::SetFixed(EncodeDateTime(2030, 1, 2, 3, 4, 5));
    EXPECT_EQ(FileModifiedTime(dir.file("missing")), EncodeDateTime(2030, 1, 2, 3, 4, 5));
    TClock::UseRealClock();

    // src is from 2026, dst was just written.
    EXPECT_FALSE(SourceIsNewer(src, dst));
    EXPECT_TRUE(SourceIsNewer(dst, src));
    EXPECT_FALSE(SourceIsNewer(src, src));
    EXPECT_FALSE(SourceIsNewer(dir.file("missing"), dst));
    // A missing destination gives true even if the source is missing too, whereas a missing source
    // against an existing file gives false.
    EXPECT_TRUE(SourceIsNewer(dir.file("missing"), dir.file("missing too")));
}

TEST_F(MiscFuncs, MakeTempFileName) {
    postest::TTempDir dir;
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv can invalidate the pointer. A null is remembered in old, so that an
    // unset variable is unset again at the end and not left as an empty one.
    std::string saved = old ? old : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    std::string a = MakeTempFileName(), b = MakeTempFileName();
    EXPECT_NE(a, b);
    std::filesystem::path pa(a);
    EXPECT_EQ(pa.parent_path(), std::filesystem::path(dir.path()));
    EXPECT_EQ(pa.filename().string().rfind("zel", 0), 0u);
    EXPECT_EQ(pa.extension(), ".tmp");
    // The file must already exist, because file_size throws otherwise. The call therefore creates
    // the file and does not just think up a name.
    EXPECT_EQ(std::filesystem::file_size(pa), 0u);
    setenv("TMPDIR", dir.file("no-such-folder").c_str(), 1);
    EXPECT_THROW(MakeTempFileName(), EPosError);
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST_F(MiscFuncs, VersionAndThreadName) {
    EXPECT_EQ(FormatAppVersion(16, 14, 8, 567, true), "16.14.08 0567");
    EXPECT_EQ(FormatAppVersion(16, 14, 8, 567, false), "16.14.08");
    // Eight characters are three two-digit numbers and two points; the long form adds a space and
    // the build number.
    EXPECT_EQ(GetAppVersion(false).size(), 8u);
    EXPECT_EQ(GetAppVersion(true).rfind(GetAppVersion(false) + " ", 0), 0u);

    std::string seen;
    // Runs in a thread of its own so that the name of the thread running the tests does not
    // change.
    std::thread t([&] {
        SetThreadName("Printer spooler thread 1");
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        seen = buf;
    });
    t.join();
    // Linux allows 15 characters and a terminating zero for a thread name, so the longer name has
    // to be cut to fit, not refused.
    EXPECT_EQ(seen, "Printer spooler");
}

} // namespace
