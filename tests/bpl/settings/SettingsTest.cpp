/*
 * Checks the settings that are addressed by number and the caching of the store and terminal
 * tables behind them. Each id has a definition with a type, a default text and the table it is
 * kept in, and the tests follow that definition from an empty table through typed writes to the
 * stored text. The store is read from a copy that changes on Reload, while the terminal table is
 * read in place, so several tests compare the two after another object has written. Reading a
 * default must leave both tables empty unless a batch is ended.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"

namespace {

using postest::TTempDir;

TEST(SettingDefs, DefaultTextsConvertLeniently) {
    // Each row gives a default text and what it becomes as a Boolean, an integer and a currency
    // amount in ten-thousandths, so "1.5" is 15000. Text that does not fit the wanted type gives
    // false or zero and no error: "1.5" is 0 as an integer, and "True" counts only as a Boolean.
    struct { const char* text; bool b; int32_t i; int64_t raw; } cases[] = {
        {"0", false, 0, 0},      {"1", true, 1, 10000},  {"3", true, 3, 30000},  {"", false, 0, 0},
        {"True", true, 0, 0},    {"false", false, 0, 0}, {"Due", false, 0, 0},   {"10000", true, 10000, 100000000},
        {"16:00", false, 0, 0},  {"1.5", false, 0, 15000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingDefaultToBool(c.text), c.b) << c.text;
        EXPECT_EQ(SettingDefaultToInt(c.text), c.i) << c.text;
        EXPECT_EQ(SettingDefaultToCurrency(c.text).Raw(), c.raw) << c.text;
    }
    // Valid ids run from 0 to 212, so 213 is the first one refused.
    EXPECT_THROW(SettingDef(213), ERangeError);
    EXPECT_THROW(SettingDef(-1), ERangeError);
    EXPECT_TRUE(SettingDef(56).Secret && SettingDef(63).Secret);
}

// Both settings tables start empty, one in the test's data folder and one in the terminal folder,
// each with an object bound to it.
class SettingIds : public ::testing::Test {
protected:
    void SetUp() override {
        TDBFIni::CreateSettingsTable(data.file("Tovrin.dbf"));
        TDBFIni::CreateSettingsTable(JoinPath(TerminalDir(), "TovrinL.dbf"));
        store.SetFileName(data.file("Tovrin.INI"));
        terminal.SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
    }
    static uint32_t Records(const std::string& path) {
        TDbfTable t;
        t.SetDatabaseName(path.substr(0, path.rfind('/')));
        t.SetTableName(path.substr(path.rfind('/') + 1));
        t.Open();
        return t.RecordCount();
    }
    TTempDir data;
    TIni store;
    TLIni terminal;
};

TEST_F(SettingIds, EveryIdReadsItsDefaultFromAnEmptyTableAndWritesNothing) {
    for (TSettingId id = 0; id < kSettingIdCount; ++id) {
        const auto& d = SettingDef(id);
        // A setting has to be read through the object of the table it is kept in, so the
        // definition chooses which one.
        TDBFIni& ini = d.KeptIn == TSettingStore::Terminal ? static_cast<TDBFIni&>(terminal) : store;
        // Names the id in a failure message, since all of them share the same few checks.
        SCOPED_TRACE("id " + std::to_string(id));
        switch (d.Type) {
        case TSettingType::Bool:
            EXPECT_EQ(ini.ReadBoolSetting(id), SettingDefaultToBool(d.Default));
            break;
        case TSettingType::Int:
            EXPECT_EQ(ini.ReadIntSetting(id), SettingDefaultToInt(d.Default));
            break;
        case TSettingType::Text:
            EXPECT_EQ(ini.ReadStringSetting(id), d.Default);
            break;
        case TSettingType::Colour:
            // The default is a text such as a colour name, so the value read is turned back into
            // text for the comparison.
            EXPECT_EQ(ColorToString(ini.ReadColorSetting(id)), d.Default);
            break;
        case TSettingType::Currency:
            EXPECT_EQ(ini.ReadCurrencySetting(id), SettingDefaultToCurrency(d.Default));
            break;
        case TSettingType::IndexedText:
            EXPECT_EQ(ini.ReadIndexedStringSetting(1, id), d.Default);
            break;
        case TSettingType::IndexedBool:
            EXPECT_EQ(ini.ReadIndexedBoolSetting(1, id), SettingDefaultToBool(d.Default));
            break;
        case TSettingType::None:   // read by nothing, still readable
            EXPECT_EQ(ini.ReadStringSetting(id), d.Default);
            break;
        }
    }
    EXPECT_EQ(store.ReadStringSetting(27), "Main\r\nBistro\r\nBar\r\nOutside\r\nRestaurant");
    EXPECT_EQ(store.ReadStringSetting(191), "Breakfast\r\nLunch\r\nDinner\r\nRoom Service\r\nDrinks");
    EXPECT_TRUE(store.ReadBoolSetting(169));   // default "3"
    EXPECT_EQ(store.ReadIntSetting(135), 10000);
    EXPECT_EQ(terminal.ReadStringSetting(200), "1000,2000,3000,4000,5000,6000,7000");
    EXPECT_EQ(terminal.ReadColorSetting(53), 0x808000);
    EXPECT_EQ(store.ReadCurrencySetting(9), Currency(5));
    // All the reads above found no record, and none of them may have written its default.
    EXPECT_EQ(Records(data.file("Tovrin.dbf")), 0u);
    EXPECT_EQ(Records(JoinPath(TerminalDir(), "TovrinL.dbf")), 0u);
    EXPECT_THROW(store.ReadBoolSetting(213), ERangeError);
}

TEST_F(SettingIds, WritesByIdUseTheTypedTexts) {
    store.WriteColorSetting(29, 0x123456);
    // A colour without a name is stored as a dollar sign and eight hex digits. 0x00FFFF is full
    // green and full red with no blue, which has the name clYellow.
    EXPECT_EQ(store.ReadStringSetting(29), "$00123456");
    store.WriteColorSetting(29, 0x00FFFF);
    EXPECT_EQ(store.ReadStringSetting(29), "clYellow");
    store.WriteCurrencySetting(96, Currency::Parse("12.5"));
    // Reading by section and name shows where id 96 is kept and that the amount is stored without
    // trailing zeros.
    EXPECT_EQ(store.ReadString("Payment", "ChangeLimit", ""), "12.5");
    store.WriteBoolSetting(169, false);
    EXPECT_FALSE(store.ReadBoolSetting(169));
    EXPECT_EQ(store.ReadString("Options", "OnHandBelowZero", ""), "0");
    // The index is added to the key's name, so index 3 of id 192 is stored as Name3.
    store.WriteIndexedStringSetting(3, 192, "Happy");
    EXPECT_EQ(store.ReadIndexedStringSetting(3, 192), "Happy");
    EXPECT_EQ(store.ReadString("PriceLevel", "Name3", ""), "Happy");
    store.WriteIntSetting(39, 4);   // read by nothing, still kept
    EXPECT_EQ(store.ReadIntSetting(39), 4);
}

TEST_F(SettingIds, StoredTextsThatAreNoNumbersRaise) {
    // Stored texts are read strictly, unlike the declared defaults: "soon" raises an error and
    // does not turn into 0. Ids 17 and 9 are the two keys written here.
    store.WriteString("Options", "EftposTimeout", "soon");
    EXPECT_THROW(store.ReadIntSetting(17), EConvertError);
    store.WriteString("Options", "LogonTimeout", "x");
    EXPECT_THROW(store.ReadCurrencySetting(9), EConvertError);
}

TEST_F(SettingIds, CacheObjectsReadOncePerReload) {
    // The array counts from 0 and the keys from 1, so NumRcpt[2] stands for the key NumRcpt3.
    EXPECT_EQ(store.NumRcpt[2]->GetValue(), 1);
    EXPECT_EQ(store.DepositLimit.GetValue(), Currency(1000));
    EXPECT_EQ(store.RefNoName.GetValue(), "Reference No.");
    store.DepositLimit.SetValue(Currency::Parse("250.75"));
    EXPECT_EQ(store.ReadString("Shopper", "Deposit Limit", ""), "250.75");
    // The cache object has already read its value and does not notice this write until Reload
    // makes it read again.
    store.WriteInteger("Print", "NumRcpt3", 4);   // behind the cache object's back
    EXPECT_EQ(store.NumRcpt[2]->GetValue(), 1);
    store.Reload();
    EXPECT_EQ(store.NumRcpt[2]->GetValue(), 4);
    EXPECT_EQ(store.DepositLimit.GetValue(), Currency::Parse("250.75"));
}

// A key that is not there (empty default, so nothing to cache) is read again and again, on
// every code entered; another station writing it is still seen at the next read where the
// table is read in place, and after the reload where it is read from a copy.
TEST_F(SettingIds, AKeyNotThereIsSeenOnceAnotherStationWritesIt) {
    TLIni other;
    other.SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
    TIni otherStore;
    otherStore.SetFileName(data.file("Tovrin.INI"));
    // Repeated reads make sure that a remembered miss does not hide the key once another station
    // has written it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(terminal.ReadString("FreqShop", "Prefix", ""), "");
        EXPECT_EQ(store.ReadString("FreqShop", "Prefix", ""), "");
    }
    other.WriteString("FreqShop", "Prefix", "99");
    otherStore.WriteString("FreqShop", "Prefix", "98");
    EXPECT_EQ(terminal.ReadString("FreqShop", "Prefix", ""), "99");
    EXPECT_EQ(store.ReadString("FreqShop", "Prefix", ""), "");   // its copy until the reload
    store.Reload();
    EXPECT_EQ(store.ReadString("FreqShop", "Prefix", ""), "98");
    // Written and emptied here: the table's record is read again.
    EXPECT_EQ(terminal.ReadString("FreqShop", "Other", ""), "");
    terminal.WriteString("FreqShop", "Other", "x");
    EXPECT_EQ(terminal.ReadString("FreqShop", "Other", ""), "x");
    terminal.WriteString("FreqShop", "Other", "");
    // An emptied key still has its record, so it reads as empty and the default "d" is not used.
    // Only a missing record brings in the default.
    EXPECT_EQ(terminal.ReadString("FreqShop", "Other", "d"), "");
}

// Two readers of a key that stands in neither table, with defaults of their own: each gets
// its own, in either order and again after the other; once the key is written (or a batch
// has put the first reader's default in the table, as a batch puts every default read)
// both read what is stored.
TEST_F(SettingIds, AnAbsentKeyReadsAsEachReadersOwnDefault) {
    // The second round repeats the reads after all the defaults have been used once, so a default
    // remembered from one reader would show up in another.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(store.ReadString("Store", "ID", "001"), "001");
        EXPECT_EQ(store.ReadString("Store", "ID", ""), "");
        EXPECT_EQ(store.ReadString("Store", "ID", "7"), "7");
        EXPECT_EQ(store.ReadInteger("Print", "NumRcpt9", 2), 2);
        EXPECT_EQ(store.ReadInteger("Print", "NumRcpt9", 1), 1);
        EXPECT_TRUE(store.ReadBool("Options", "Absent", true));
        EXPECT_FALSE(store.ReadBool("Options", "Absent", false));
        EXPECT_EQ(store.ReadCurrency("Payment", "Absent", Currency(5)), Currency(5));
        EXPECT_EQ(store.ReadCurrency("Payment", "Absent", Currency()), Currency());
    }
    EXPECT_EQ(Records(data.file("Tovrin.dbf")), 0u);
    store.WriteString("Store", "ID", "042");
    EXPECT_EQ(store.ReadString("Store", "ID", "001"), "042");
    EXPECT_EQ(store.ReadString("Store", "ID", ""), "042");
    // Ending the batch stores the first default read for each absent key. NumRcpt9 was first read
    // with 2, so it now gives 2 even to a reader whose default is 1, and "Absent" under Options
    // gives true.
    store.SetBatchMode(true);
    store.SetBatchMode(false);
    EXPECT_EQ(store.ReadInteger("Print", "NumRcpt9", 1), 2);
    // After the reload the same values must come from the table and no longer from the cache.
    store.Reload();
    EXPECT_EQ(store.ReadInteger("Print", "NumRcpt9", 1), 2);
    EXPECT_TRUE(store.ReadBool("Options", "Absent", false));
}

TEST_F(SettingIds, FuelPumpsAndPriorityNames) {
    store.WriteInteger("FuelPump", "Count", 2);
    store.WriteString("FuelPump", "Data1", "01=5555");
    store.LoadFuelPumps();
    // Count asks for two pumps but only Data1 is stored, so the second entry is the default text.
    EXPECT_EQ(store.FuelPumps, (std::vector<std::string>{"01=5555", "00=1234"}));
    // A priority without a stored name is shown as its number.
    EXPECT_EQ(store.GetPriorityName(4), "4");
    EXPECT_EQ(terminal.GetBkResumed(), 0xE5E5E5);
    EXPECT_EQ(terminal.GetPrinterOutput(11), "None");
}

TEST(TerminalSettings, ANewTerminalStartsWithAnEmptyTableWhileTheStoreTableMustExist) {
    TTempDir terminalDir, dataDir;
    TLIni local;
    local.SetFileName(terminalDir.file("TovrinL.INI"));
    // The folder holds no table yet, so the terminal object has to create one before it can store
    // the id. The second object proves that the id reached the disk.
    local.SetTermID("004");
    TLIni again;
    again.SetFileName(terminalDir.file("TovrinL.INI"));
    EXPECT_EQ(again.GetTermID(), "004");

    // Copied into a string before the variable is changed, because setenv may invalidate the
    // pointer that getenv returned.
    const std::string mine = getenv("POS_TERMINAL_DIR");
    // The store object can go on with an earlier copy found in the terminal folder. Switching to a
    // folder without one leaves only the missing shared table, and that has to raise an error.
    setenv("POS_TERMINAL_DIR", terminalDir.path().c_str(), 1);
    TIni store;
    EXPECT_ANY_THROW(store.SetFileName(dataDir.file("Tovrin.INI")));
    // The variable belongs to the whole process, so tests that run later need the old folder back.
    setenv("POS_TERMINAL_DIR", mine.c_str(), 1);
}

} // namespace
