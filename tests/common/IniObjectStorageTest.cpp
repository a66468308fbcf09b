/*
 * Covers the chain that keeps settings in INI files: the file itself, the reader and writer that
 * walk an object's described properties, the number parsers, colour names, and sealed secrets. An
 * object names its section and lists its properties once in DescribeProps, and that list serves
 * both reading and writing. Texts that are missing or cannot be used fall back to defaults, except
 * for a character property, which raises. The secret test depends on the terminal folder given in
 * the environment.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>

#include "TestSupport.h"
#include "common/ColorNames.h"
#include "common/IniObjectStorage.h"
#include "common/SecretBox.h"

namespace {

using postest::ReadFile;
using postest::TTempDir;
using postest::WriteFile;

TEST(IniFile, NamesIgnoreCaseValuesAreTrimmedAndOtherLinesSurvive) {
    TTempDir dir;
    const auto path = dir.file("a.ini");
    // Blanks around keys and values, plain LF endings, a comment between keys and an empty line
    // are all here to show what loading keeps and what it tidies.
    WriteFile(path, "; top comment\n[Main]\n  Width =  640 \n;keep me\nName=  two words  \n\n[Other]\nX=1\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("MAIN", "name", "?"), "two words");
    EXPECT_EQ(ini.ReadInteger("main", "WIDTH", 0), 640);
    EXPECT_EQ(ini.ReadString("Main", "Missing", "dflt"), "dflt");
    EXPECT_TRUE(ini.SectionExists("other"));

    ini.WriteString("main", "NAME", "three");   // the key keeps its place and spelling
    ini.WriteString("Main", "Added", "new");    // after the last key, before the blank line
    ini.WriteString("Fresh", "K", "v");         // a new section goes last
    // Line ends become CRLF and the blanks around Width disappear, though that key was never
    // written. Comments, the empty line and the order stay.
    EXPECT_EQ(ini.Text(),
              "; top comment\r\n[Main]\r\nWidth=640\r\n;keep me\r\nName=three\r\nAdded=new\r\n\r\n"
              "[Other]\r\nX=1\r\n[Fresh]\r\nK=v\r\n");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(path), ini.Text());
    // A second object reads from disk, which shows that the value did not just stay in memory.
    EXPECT_EQ(TIniFile(path).ReadString("fresh", "k", ""), "v");
}

TEST(IniFile, NumbersFallBackToTheDefaultAndLineBreaksAreRefused) {
    TTempDir dir;
    TIniFile ini(dir.file("missing.ini"));
    // Hex is accepted with $ or 0x, and eight hex digits are taken as the 32-bit pattern, so
    // $FFFFFFFF is -1. Decimal 2147483648 is one too large and gives the default instead of
    // wrapping.
    struct { const char* text; int32_t expect; } cases[] = {
        {"42", 42}, {"-7", -7}, {"$FF", 255}, {"0x10", 16}, {"$FFFFFFFF", -1},
        {"12abc", 99}, {"", 99}, {"2147483648", 99}, {"-2147483648", INT32_MIN}, {"True", 99},
    };
    for (const auto& c : cases) {
        ini.WriteString("N", "V", c.text);
        EXPECT_EQ(ini.ReadInteger("N", "V", 99), c.expect) << c.text;
    }
    ini.WriteString("N", "B", "2");
    // A number other than zero reads as true. The word yes is no number, so the default comes
    // back.
    EXPECT_TRUE(ini.ReadBool("N", "B", false));
    ini.WriteString("N", "B", "yes");
    EXPECT_FALSE(ini.ReadBool("N", "B", false));
    ini.WriteFloat("N", "F", 12.5);
    EXPECT_EQ(ini.ReadString("N", "F", ""), "12.5");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "F", 0), 12.5);
    // A break inside a value would split it into two lines of the file, and the second could be
    // read as a key of its own.
    EXPECT_THROW(ini.WriteString("N", "V", "two\r\nlines"), EConvertError);
    EXPECT_THROW(ini.WriteString("N", "V", "lf\nonly"), EConvertError);
}

// A section with one property of every kind the walk knows.
struct TAllKinds : TIniObject {
    std::string Name() const override { return "Kinds"; }
    // The starting values differ from the declared defaults, so a property the reader skipped
    // would be noticed.
    int32_t I = 0, NoDef = 0, Col = 0;
    bool B = false, BNoDef = true;
    double D = 0;
    std::string T, Secret;
    int64_t Big = 0;
    int loadedCalls = 0;
    void DescribeProps(TPropList& p) override {
        // The third argument is the default declared for the property. The NoDefault kinds have
        // none and fall back to a fixed value of their own.
        p.Int("I", I, 5).IntNoDefault("NoDef", NoDef).Color("Col", Col, 0x808000)
            .Bool("B", B, true).BoolNoDefault("BNoDef", BNoDef).DateTime("D", D).Text("T", T)
            .SecretText("Secret", Secret).Int64("Big", Big);
    }
    void Loaded() override { ++loadedCalls; }
};

TEST(IniObjectStorage, MissingOrBadKeysGiveTheDeclaredDefaults) {
    TTempDir dir;
    const auto path = dir.file("k.ini");
    WriteFile(path, "[Kinds]\nI=abc\nB=maybe\nBNoDef=nope\nD=x\nCol=clRed\nBig=-5000000000\n");
    TIniFile ini(path);
    TIniObjectReader reader(ini);
    // These entries have the form section.key=value, match without regard to case, and step in
    // when the file has no usable value: T is absent and D is not a number. The break tag is
    // turned into CRLF here as well.
    reader.Defaults = {"Kinds.T=from<br>defaults", "kinds.d=0.5"};
    TAllKinds obj;
    reader.ReadObject(obj);
    EXPECT_EQ(obj.I, 5);
    // With no key and no declared default, an integer gets the lowest 32-bit value.
    EXPECT_EQ(obj.NoDef, INT32_MIN);
    EXPECT_EQ(obj.Col, 0x0000FF);       // read back by its name
    EXPECT_TRUE(obj.B);                 // a text that names no value: the declared default
    EXPECT_FALSE(obj.BNoDef);           // no declared default: false
    EXPECT_DOUBLE_EQ(obj.D, 0.5);
    EXPECT_EQ(obj.T, "from\r\ndefaults");
    EXPECT_EQ(obj.Big, -5000000000LL);
    EXPECT_EQ(obj.loadedCalls, 1);
    // The loading state must have ended by the time ReadObject returns, and Loaded must have run
    // once.
    EXPECT_FALSE(obj.Loading());

    // The same object is read again with both flags reversed, so values left from the first pass
    // cannot satisfy the checks.
    WriteFile(path, "[Kinds]\nB=false\nBNoDef=TRUE\n");
    TIniFile ini2(path);
    TIniObjectReader(ini2).ReadObject(obj);
    EXPECT_FALSE(obj.B);
    EXPECT_TRUE(obj.BNoDef);
}

TEST(IniObjectStorage, NumbersOutsideTheirRangeAreRefused) {
    struct TCase {
        const char* text;
        bool ok;
        int64_t value;
    };
    const TCase ints[] = {
        {"$8000000000000000", true, INT64_MIN},     // the bits of the lowest value
        {"-$8000000000000000", false, 0},           // its negation has no 64-bit value
        {"-$7FFFFFFFFFFFFFFF", true, -INT64_MAX},
        {"-$1", true, -1},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
    };
    for (const auto& c : ints) {
        int64_t v = 0;
        EXPECT_EQ(TryParseIniInt64(c.text, v), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v, c.value) << c.text;
    }
    for (const char* bad : {"inf", "-inf", "nan", "INF", "1e400"}) {
        double d = 0;
        EXPECT_FALSE(TryParseIniFloat(bad, d)) << bad;
    }
    // A date beyond 9999 or before 100 keeps the default, however well it reads as a number.
    TTempDir dir;
    const auto path = dir.file("d.ini");
    // 2958466 is the day after 31 December 9999. 1e308 is a finite double, so it passes as a
    // number and has to be stopped by the date range.
    for (const char* text : {"1e308", "inf", "nan", "-1e9", "2958466"}) {
        WriteFile(path, std::string("[Kinds]\nD=") + text + "\n");
        TIniFile ini(path);
        TIniObjectReader reader(ini);
        // D starts at 0, so finding 0.5 shows that the default was applied and not that the
        // property was left alone.
        reader.Defaults = {"kinds.d=0.5"};
        TAllKinds obj;
        reader.ReadObject(obj);
        EXPECT_DOUBLE_EQ(obj.D, 0.5) << text;
    }
}

TEST(IniObjectStorage, WriterUsesValueNamesColourNamesAndTheBreakTag) {
    TTempDir dir;
    TIniFile ini(dir.file("w.ini"));
    TAllKinds obj;
    obj.I = -3;
    obj.Col = 0x123456;                 // no name: hex as the older files carry it
    obj.B = true;
    obj.D = 46340.25;
    // Both kinds of line break become the same tag, so a lone LF comes back as CRLF after a round
    // trip.
    obj.T = "line one\r\nline two\nthree";
    TIniObjectWriter(ini).WriteObject(obj);
    EXPECT_EQ(ini.ReadString("Kinds", "I", ""), "-3");
    EXPECT_EQ(ini.ReadString("Kinds", "Col", ""), "$00123456");
    EXPECT_EQ(ini.ReadString("Kinds", "B", ""), "True");
    EXPECT_EQ(ini.ReadString("Kinds", "BNoDef", ""), "True");
    EXPECT_EQ(ini.ReadString("Kinds", "D", ""), "46340.25");
    EXPECT_EQ(ini.ReadString("Kinds", "T", ""), "line one<br>line two<br>three");
    EXPECT_EQ(ini.ReadString("Kinds", "Secret", "?"), "");   // nothing to protect

    TAllKinds back;
    TIniObjectReader(ini).ReadObject(back);
    EXPECT_EQ(back.Col, 0x123456);
    EXPECT_EQ(back.T, "line one\r\nline two\r\nthree");
}

TEST(IniObjectStorage, CharacterPropertyNeedsExactlyOneCharacter) {
    // A character property declares no default, and the x it starts with does not count as one: a
    // missing key raises just as two characters do.
    struct TOneChar : TIniObject {
        char C = 'x';
        std::string Name() const override { return "C"; }
        void DescribeProps(TPropList& p) override { p.Char("C", C); }
    };
    TTempDir dir;
    TIniFile ini(dir.file("c.ini"));
    TOneChar obj;
    EXPECT_THROW(TIniObjectReader(ini).ReadObject(obj), EPropertyError);
    ini.WriteString("C", "C", "ab");
    EXPECT_THROW(TIniObjectReader(ini).ReadObject(obj), EPropertyError);
    ini.WriteString("C", "C", "q");
    TIniObjectReader(ini).ReadObject(obj);
    EXPECT_EQ(obj.C, 'q');
}

TEST(ColorNames, NamesNumbersAndScreenColours) {
    EXPECT_EQ(ColorToString(0x808000), "clTeal");
    // Screen colours are negative numbers: -16777201 is 0xFF00000F as 32 bits.
    EXPECT_EQ(ColorToString(-16777201), "clBtnFace");
    EXPECT_EQ(StringToColor("clskyblue"), 0xF0CAA6);
    EXPECT_EQ(StringToColor("15066597"), 0xE5E5E5);
    EXPECT_EQ(StringToColor("$00E5E5E5"), 0xE5E5E5);
    EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
    // Stored colours have red in the lowest byte, while ColorToRGB returns it in the highest of
    // the three, so 0x0000FF turns into 0xFF0000.
    EXPECT_EQ(ColorToRGB(0x0000FF), 0xFF0000u);            // clRed is red on screen
    EXPECT_EQ(ColorToRGB(StringToColor("clWindow")), 0xFFFFFFu);
}

TEST(SecretBox, SealedValuesOpenOnlyWithThisTerminalsKey) {
    const std::string sealed = SealSecret("s3cret pass");
    EXPECT_TRUE(IsSealedSecret(sealed));
    EXPECT_EQ(sealed.find("s3cret"), std::string::npos);
    EXPECT_NE(SealSecret("s3cret pass"), sealed);           // a fresh nonce each time
    EXPECT_EQ(OpenSecret(sealed), "s3cret pass");
    // Text without the sealed prefix is handed back unchanged, so values stored in the clear can
    // still be read.
    EXPECT_EQ(OpenSecret("old clear value"), "old clear value");
    EXPECT_EQ(SealSecret(""), "");

    struct stat st{};
    ASSERT_EQ(::stat(SecretKeyPath().c_str(), &st), 0);
    // The key file may be read and written by its owner and by nobody else; the mask drops the
    // file-type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string damaged = sealed;
    // Picks a character that differs from the one already there, so the text really changes.
    // Opening it must raise, not return altered text.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_THROW(OpenSecret(damaged), ESecretBox);
    EXPECT_THROW(OpenSecret(std::string(kSealedPrefix) + "!!notbase64"), ESecretBox);

    // Another terminal folder has another key.
    TTempDir other;
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    // The variable must be set when this test runs.
    const std::string mine = getenv("POS_TERMINAL_DIR");
    setenv("POS_TERMINAL_DIR", other.path().c_str(), 1);
    EXPECT_THROW(OpenSecret(sealed), ESecretBox);
    // Restored for the tests that follow. The successful open afterwards also shows that the key
    // follows the current folder.
    setenv("POS_TERMINAL_DIR", mine.c_str(), 1);
    EXPECT_EQ(OpenSecret(sealed), "s3cret pass");
}

} // namespace
