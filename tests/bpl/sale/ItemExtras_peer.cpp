// The item extras without their forms: the central stock database on the embedded
// engine, the other stores' tables made by mkstore, the shopper server's stock reply,
// price level and PLU shift choices, the transfer file and the certificate feed table
// read back by an independent reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "StockDbFile.h"
#include "TestSupport.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/sale/ZelItemExtras.h"
#include "bpl/data/ZelData.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "mkstore/MkStore.h"
#include "platform/StockDatabase.h"
#include "TestValues.h"

namespace {

using postest::StockDb;

// An empty host makes the connection string the bare file path, so the engine opens the file
// directly.
TStockDbLogin Local() { return {"", StockDb().path, "sysdba", "masterkey"}; }

// Spliced into the query text, the third code would become a condition that is true for every row
// and would list other quantities as well. Bound as a parameter it matches only the row stored
// under that exact text, with quantity 99. The heading appears only when at least one store has
// the code.
TEST(StockDatabase, StockOfEveryStoreForACodeBoundAsAParameter) {
    struct TCase {
        const char* Code;
        const char* Text;
    } cases[] = {
        {"S1", "Stores qty on hand\r\nStore 205: 12.5\r\nStore 310: 3\r\n"},
        {"O'NEIL", "Stores qty on hand\r\nStore 310: 7.25\r\n"},
        // quotes are part of the code, not of the query
        {"S1' or '1'='1", "Stores qty on hand\r\nStore 205: 99\r\n"},
        {"S9", "Nothing is found for this item"},
    };
    for (const auto& c : cases) EXPECT_EQ(OtherStoresStockText(Local(), c.Code), c.Text) << c.Code;
}

TEST(StockDatabase, ConnectionFailuresAreErrorsAndLeaveNothingOpen) {
    const int port = postest::FreeLoopbackPort();
    const TStockDbLogin bad[] = {
        {"127.0.0.1/" + std::to_string(port), StockDb().path, "sysdba", "masterkey"},   // nobody listens
        {"", StockDb().dir.file("missing.fdb"), "sysdba", "masterkey"},
        {"", StockDb().path, "sysdba", ""},   // no password (or one that could not be opened)
    };
    // Each login is tried twice, once on a bare TStockDatabase and once through
    // OtherStoresStockText, so the error must also pass through the helper and not turn into a
    // "Nothing is found" text.
    for (const auto& login : bad) {
        TStockDatabase db;
        EXPECT_THROW(db.Connect(login), EStockDatabase) << login.Host << " " << login.Database;
        EXPECT_FALSE(db.Connected());
        EXPECT_THROW(OtherStoresStockText(login, "S1"), EStockDatabase);
    }
    // The file is still free for the next connection.
    EXPECT_EQ(OtherStoresStockText(Local(), "S9"), "Nothing is found for this item");
    EXPECT_EQ(TStockDatabase::ConnectionString("", "/d/stock.fdb"), "/d/stock.fdb");
    EXPECT_EQ(TStockDatabase::ConnectionString("hq", "/d/stock.fdb"), "hq:/d/stock.fdb");
}

// Rows count only between the line "DATA" and the line that is the separator S followed by "DATA",
// so progress lines before and "OK" after are ignored. The row of the store passed in, 001, is
// dropped. Only the first two separators split a row: in the 310 row the quantity keeps everything
// after the second one, including S and "x".
TEST(StockReply, RowsAfterDataWithoutThisStore) {
    struct TCase {
        std::vector<std::string> Reply;
        std::vector<std::string> Rows;   // store|name|qty
    } cases[] = {
        {{"DATA", "001" + S + "Here" + S + "5", "205" + S + "North" + S + "12.5", "310" + S + "South" + S + "3" + S + "x",
          S + "DATA", "OK"},
         {"205|North|12.5", "310|South|3" + S + "x"}},
        {{"OK"}, {}},
        {{"PROGRESS" + S + "x", "DATA", S + "DATA"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& r : ParseStockReply(c.Reply, "001")) got.push_back(r.Store + "|" + r.Name + "|" + r.Qty);
        EXPECT_EQ(got, c.Rows);
    }
}

// Two other stores' item and stock tables beside this store's, STORLIST naming them.
struct OtherStores : ::testing::Test {
    postest::TTempDir dir;
    std::string data = dir.file("data");
    // Each other store is generated in a scratch folder of its own, and then only the tables that
    // belong to it are copied beside this store's. The quantities per sale are set last, because
    // they are written into the copied tables.
    void SetUp() override {
        mkstore::MakeStore(data);
        for (const char* store : {"205", "310"}) {
            const std::string scratch = dir.file(std::string("s") + store);
            mkstore::TOptions o;
            o.Store = store;
            o.Items = 3;
            mkstore::MakeStore(scratch, o);
            for (const auto& e : std::filesystem::directory_iterator(scratch)) {
                const std::string name = e.path().filename().string();
                // A file belongs to the store when its name holds the full number or its first two
                // digits and an underscore, so for 205 either "205" or "20_". The rest of the
                // scratch folder is left behind, keeping this store's own tables in place.
                if (name.find(store) != std::string::npos || name.find(std::string(store).substr(0, 2) + "_") != std::string::npos)
                    std::filesystem::copy_file(e.path(), JoinPath(data, name), std::filesystem::copy_options::overwrite_existing);
            }
        }
        TDbfTable list;
        list.SetTableName(JoinPath(data, "STORLIST.DBF"));
        list.Open();
        // "1A" is listed on purpose: it is not a number, so the reader has to pass over it and
        // still return the two good stores.
        for (const auto& [num, name] : {std::pair{"205", "North"}, {"310", "South"}, {"1A", "Bad"}}) {
            list.Append();
            list.FieldByName("STORENUM").SetAsString(num);
            list.FieldByName("STORE_ID").SetAsString(name);
            list.Post();
        }
        list.Close();
        // store 310 sells S1 in twos; 205's items keep QTYPERSALE 1 except S2 at 0
        SetQtyPerSale("310", "S1", "2");
        SetQtyPerSale("205", "S2", "0");
    }
    void SetQtyPerSale(const std::string& store, const std::string& code, const std::string& q) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PLU__" + store + ".DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("STOKCODE").AsString().rfind(code, 0) == 0 && t.FieldByName("STOKCODE").AsString().size() == code.size()) {
                t.Edit();
                t.FieldByName("QTYPERSALE").SetAsString(q);
                t.Post();
            }
        t.Close();
    }
};

// Stock is divided by the quantity per sale: 310 holds 100 of S1 and sells it in twos, which gives
// 50.00, while 205 sells it singly and shows 100.00. A code that no store carries gives an empty
// list, not rows of zero.
TEST_F(OtherStores, QuantitiesFromEachOtherStoresTables) {
    std::vector<std::string> logged;
    struct TCase {
        const char* Code;
        std::vector<std::string> Rows;
    } cases[] = {
        {"S1", {"205|North|100.00", "310|South|50.00"}},
        {"S2", {"205|North|100.00", "310|South|100.00"}},   // qtypersale 0 reads the stock as it is
        {"S9", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& r : ReadStoreTables(data, "100", c.Code)) got.push_back(r.Store + "|" + r.Name + "|" + r.Qty);
        EXPECT_EQ(got, c.Rows) << c.Code;
    }
    // the row "1A" names no files: it is skipped and logged
    const std::string log = postest::ReadFile(TDM::StatusFileName());
    EXPECT_NE(log.find("STORLIST: store number \"1A\" skipped"), std::string::npos) << log;
}

TEST(ItemDetails, QtyOnHandAndSpecialPrice) {
    // The result is the first value times the second, divided by the third and rounded to a whole
    // number: 100 * 2 / 12 = 16.67 becomes 17. A half goes up, so 10.5 becomes 11 where rounding
    // to even would give 10.
    EXPECT_EQ(StockQtyOnHand(Currency(100), Currency(1), Currency(0)), Currency(100));   // ratio 0 read as 1
    EXPECT_EQ(StockQtyOnHand(Currency(100), Currency(2), Currency(12)), Currency(17));   // 16.67 rounded
    EXPECT_EQ(StockQtyOnHand(Currency::Parse("10.5"), Currency(1), Currency(1)), Currency(11));
    const TDateTime today = EncodeDate(2026, 12, 14), yesterday = EncodeDate(2026, 12, 13);
    // The arguments are price, first day, last day and today. Both end days are included, so an
    // offer that starts and ends today is shown, while one that ended yesterday or has a zero
    // price is not.
    EXPECT_TRUE(SpecialPriceShown(Currency(5), yesterday, today, today));
    EXPECT_TRUE(SpecialPriceShown(Currency(5), today, today, today));
    EXPECT_FALSE(SpecialPriceShown(Currency(0), yesterday, today, today));
    EXPECT_FALSE(SpecialPriceShown(Currency(5), yesterday, yesterday, today));
    // The key is trimmed, put in upper case and padded on the left to 16 characters, here 12
    // spaces and 4 letters.
    EXPECT_EQ(ItemInfoKey(" ab12 "), std::string(12, ' ') + "AB12");
}

TEST(PriceLevels, OfferedLevelsAndCaptions) {
    const std::array<std::string, 6> none{}, setup{"Normal", "", "Staff", "", "", ""};
    std::array<std::string, 6> line{};
    line[1] = "Large";
    line[4] = "Family";
    // Lists the offered levels numbered from 1, so the caption at index 1 comes out as "2:Large".
    auto offered = [](const TLevelChoice& c) {
        std::string s;
        for (size_t i = 0; i < 6; ++i)
            if (c.Offered[i]) s += std::to_string(i + 1) + ":" + c.Captions[i] + " ";
        return s;
    };
    // With true, the line's own captions decide which levels are offered, and with no captions
    // there is nothing to choose. With false, the last argument decides: if it is all blank every
    // level is offered, otherwise only the captioned ones, and its "Member" wins over "Staff" from
    // the setup.
    EXPECT_EQ(offered(ChoosePriceLevels(true, line, setup, none)), "2:Large 5:Family ");
    EXPECT_EQ(ChoosePriceLevels(true, line, setup, none).Captions[2], "Staff");   // hidden, captioned from K7SETUP
    EXPECT_EQ(ChoosePriceLevels(true, none, setup, none).Count(), 0);
    EXPECT_EQ(ChoosePriceLevels(false, none, setup, none).Count(), 6);
    std::array<std::string, 6> store{};
    store[2] = "Member";
    EXPECT_EQ(offered(ChoosePriceLevels(false, none, setup, store)), "3:Member ");
}

TEST(PriceLevels, PluShiftLooksUpEveryCandidateInOrder) {
    std::vector<std::string> asked;
    // Builds a lookup that records every code it is asked for and finds only those in the list.
    // Copying an initializer_list does not copy its strings, so the returned lambda may be used
    // only within the statement that calls found.
    auto found = [&](std::initializer_list<std::string> have) {
        return [&asked, have](const std::string& c) {
            asked.push_back(c);
            return std::find(have.begin(), have.end(), c) != have.end();
        };
    };
    // Ten codes are tried, from three shifts below the given one to six above: 10001 - 30000 =
    // -19999 up to 10001 + 60000 = 70001. Those found keep that order, negative ones included.
    auto c = PluShiftCandidates("10001", 10000, found({"1", "10001", "20001", "-9999"}));
    EXPECT_EQ(c, (std::vector<long long>{-9999, 1, 10001, 20001}));
    EXPECT_EQ(asked, (std::vector<std::string>{"-19999", "-9999", "1", "10001", "20001", "30001", "40001", "50001",
                                               "60001", "70001"}));
    asked.clear();
    // A code that is not a number is given up before the first lookup, which the empty list of
    // asked codes confirms.
    EXPECT_TRUE(PluShiftCandidates("10A", 10000, found({})).empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(PluShiftCandidates("7", 10000, found({})).empty());
    // no more than the six buttons
    EXPECT_EQ(PluShiftCandidates("5", 1, [](const std::string&) { return true; }).size(), 6u);
}

// WriteTransferFile returns the path of the dated copy. TRANSFERS.ecr is replaced on each call, so
// the empty third transfer leaves it empty. The third call uses the same time as the second, so
// its copy gets the suffix "-1" and the second copy keeps its two lines.
TEST(Transfers, TheFileHoldsTheLastTransferAndEveryOneIsKeptDated) {
    postest::TTempDir dir;
    const TDateTime t1 = EncodeDateTime(2026, 12, 14, 10, 0), t2 = EncodeDateTime(2026, 12, 14, 10, 5);
    const std::string c1 = WriteTransferFile(dir.path(), {"001,205,1,2,14/12/2026"}, t1);
    const std::string c2 = WriteTransferFile(dir.path(), {"001,310,2,1,14/12/2026", "001,310,3,4,14/12/2026"}, t2);
    const std::string c3 = WriteTransferFile(dir.path(), {}, t2);
    EXPECT_EQ(postest::ReadFile(dir.file("TRANSFERS.ecr")), "");
    EXPECT_EQ(postest::ReadFile(c1), "001,205,1,2,14/12/2026\r\n");
    EXPECT_EQ(postest::ReadFile(c2), "001,310,2,1,14/12/2026\r\n001,310,3,4,14/12/2026\r\n");
    EXPECT_EQ(std::filesystem::path(c1).filename(), "TRANSFERS-20261214-100000.ecr");
    EXPECT_EQ(std::filesystem::path(c3).filename(), "TRANSFERS-20261214-100500-1.ecr");
}

TEST(Certificate, OneRecordWithItsMemoReadByAnIndependentReader) {
    postest::TTempDir dir;
    WriteCertificateTable(dir.path(), "Ann Lee", "", "first");
    // The second write replaces the first: the reader prints one line per record and must print
    // just this one, with the line break inside the memo intact.
    WriteCertificateTable(dir.path(), "Ann Lee", "", "Gold ring\r\n18 carat");
    const std::string script = dir.file("cert.py");
    postest::WriteFile(script, "import sys\nfrom dbfread import DBF\nfor r in DBF(sys.argv[1], encoding='cp1252'):\n"
                               "    print(repr((r['OWNER'], r['STK_COMM'], r['PLU_NOTES'], r['NUMBER'])))\n");
    auto r = postest::RunProgram({"/usr/bin/python3", script, dir.file("CERTIFICATE.DBF")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "('Ann Lee', '', 'Gold ring\\r\\n18 carat', '')\n");
    // An owner the field cannot hold is refused by the box's name, never cut or changed.
    for (const auto& [owner, said] : std::vector<std::pair<std::string, std::string>>{
             {"Ann \xA6 Lee", "Owner's Name cannot hold the character '\xA6'"},
             {std::string(41, 'A'), "Owner's Name must be at most 40 characters"}}) {
        try {
            WriteCertificateTable(dir.path(), owner, "", "notes");
            // Reached only if no exception came; without it a value that was accepted would pass
            // the test unnoticed.
            ADD_FAILURE() << "written: " << owner;
        } catch (const EFieldValue& e) {
            EXPECT_EQ(std::string(e.what()), said);
        }
        // Nothing is printed after a refusal, so the "Gold ring" record from the earlier write
        // must be gone too and cannot be taken for this owner's.
        r = postest::RunProgram({"/usr/bin/python3", script, dir.file("CERTIFICATE.DBF")});
        EXPECT_EQ(r.out, "") << "a record was written";
    }
}

// The result tells whether a local template is available, not whether one was copied: it is false
// with neither file present and true with only the local one.
TEST(Certificate, TheTemplateComesFromTheDataFolderWhenNewerOrMissing) {
    postest::TTempDir local, shared;
    EXPECT_FALSE(EnsureCertificateTemplate(local.path(), shared.path()));
    postest::WriteFile(local.file("certificate.rpt"), "old");
    EXPECT_TRUE(EnsureCertificateTemplate(local.path(), shared.path()));
    // The pause gives the shared file a later modification time than the local one, which is what
    // makes it count as newer.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    postest::WriteFile(shared.file("CERTIFICATE.RPT"), "new");
    EXPECT_TRUE(EnsureCertificateTemplate(local.path(), shared.path()));
    EXPECT_EQ(postest::ReadFile(local.file("certificate.rpt")), "new");   // one file, whatever its case
    EXPECT_FALSE(std::filesystem::exists(local.file("CERTIFICATE.RPT")));
    std::filesystem::remove(local.file("certificate.rpt"));
    EXPECT_TRUE(EnsureCertificateTemplate(local.path(), shared.path()));
    // With no local file left to overwrite, the copy takes the name used in the shared folder, in
    // upper case.
    EXPECT_EQ(postest::ReadFile(local.file("CERTIFICATE.RPT")), "new");
}

} // namespace
