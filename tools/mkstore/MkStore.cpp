/*
 * Builds a point-of-sale data folder from nothing: DBF tables, demo rows, NTX indexes, alias
 * entries and file permissions. BuildTables holds the one design of the tables, named as store 100
 * has them, and NameForStore turns those names into another store's. MakeStore creates the tables,
 * lets FillStore write rows through TRowWriter, then indexes them, points the aliases at the
 * folder and restricts access. That order matters, because indexes are built from records already
 * present and permissions are changed on files already made. MakeFsServerFolder reuses the same
 * pieces for a shopper and debtor server's folder.
 */
#include "MkStore.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Format.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "dbf/DbfAliases.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "bpl/settings/ZelIni.h"

namespace mkstore {

namespace {

// The logical fields of REPORTS.DBF, in table order.
const char* const kReportFlags[] = {
    "DPTSALES", "DPT_0",   "DPT_R",    "SALES_SUM", "SALES_0", "SALES_R", "TRANS_SUM", "TRANS_0", "TRANS_R", "TIMESALES",
    "TIME_0",   "TIME_R",  "CLERKSALES", "CLERK_0", "CLERK_R", "DEBTSALES", "DEBT_0",  "DEBT_R",  "PLUSALES", "PLU_0",
    "PLU_R",    "DPT_C",   "SALES_C",  "TRANS_C",   "TIME_C",  "CLERK_C", "DEBT_C",    "PLU_C",   "PLU_N",   "GROUPS",
    "GROUP_0",  "GROUP_C", "GROUP_R",  "OFFERS",    "OFFER_0", "OFFER_C", "OFFER_R"};

// Shorthand for the dBASE field types. D, L and M take no width because the format fixes it: 8 for
// a yyyymmdd date, 1 for a logical and 10 for a memo reference.
TDbfFieldDef C(const char* name, int width) { return {name, 'C', width, 0, 0}; }
TDbfFieldDef N(const char* name, int width, int decimals = 0) { return {name, 'N', width, decimals, 0}; }
TDbfFieldDef D(const char* name) { return {name, 'D', 8, 0, 0}; }
TDbfFieldDef L(const char* name) { return {name, 'L', 1, 0, 0}; }
TDbfFieldDef M(const char* name) { return {name, 'M', 10, 0, 0}; }

// Appends at the end, so the order of these calls in BuildTables is the order of the fields in the
// record.
void Add(std::vector<TDbfFieldDef>& f, std::initializer_list<TDbfFieldDef> more) { f.insert(f.end(), more); }

// NAME1..NAMEn (or with a suffix list) of one kind.
void Numbered(std::vector<TDbfFieldDef>& f, const std::string& prefix, int from, int to, char type, int width,
              int decimals = 0, const std::string& suffix = {}) {
    // Both ends are included: prefix "KP" from 1 to 8 with suffix "_SYMP" gives KP1_SYMP to
    // KP8_SYMP.
    for (int i = from; i <= to; ++i) f.push_back({prefix + std::to_string(i) + suffix, type, width, decimals, 0});
}
void Periods(std::vector<TDbfFieldDef>& f, const std::string& prefix, int width, int decimals) {
    // Adds four fields for one prefix: "QSALEP_" gives QSALEP_YES, QSALEP_WTD, QSALEP_MTD and
    // QSALEP_YTD, alike in width and decimals.
    for (const char* p : {"YES", "WTD", "MTD", "YTD"}) f.push_back({prefix + p, 'N', width, decimals, 0});
}

// One block for each table, adding an entry and then filling in its fields and indexes. Field
// order fixes the record layout, while file and index names are written for store 100. The pass at
// the end puts the field names in upper case.
std::vector<TTableDef> BuildTables() {
    std::vector<TTableDef> t;
    // The reference points into the vector and may dangle after the next push_back, so each block
    // has to finish with its table before the next one calls this.
    auto table = [&](const char* file, TFolder folder, TStoreCode code) -> TTableDef& {
        t.push_back({file, folder, code, {}, {}});
        return t.back();
    };
    const auto Data = TFolder::Data;
    // The code says which part of the name follows the store: nothing, the three digits before the
    // dot, or the first two digits and an underscore.
    const auto None = TStoreCode::None, Store = TStoreCode::Store, Stock = TStoreCode::Stock;

    {   // items of the store
        auto& x = table("PLU__100.DBF", Data, Store);
        auto& f = x.Fields;
        Add(f, {C("LASTCHANGE", 13), C("PSTATUS", 4), C("PLU_NUM", 16), C("STOKCODE", 16), C("CAPTION", 50),
                N("GROUP", 4), N("DEPT", 4), L("CONDIMENT"), L("PREPITEM"), L("COUNTDOWN"), L("ZEROPRICE"),
                L("NEGITEM")});
        Numbered(f, "PRICE", 1, 6, 'N', 12, 2);
        Add(f, {L("DISC"), N("SPECIAL1", 12, 2), D("STARTDATE"), D("ENDDATE"), M("NOTES"), L("VALD"), N("TAX", 1),
                N("STUBS", 3), L("CALCQTY"), L("ASKDESC"), L("ASKAMT"), L("DBLQTY"), L("ASKPRICE"), L("WEIGHITEM"),
                L("DESC"), L("REDPRINT"), N("PRIORITY", 3)});
        Numbered(f, "KP", 1, 8, 'L', 1);
        f.push_back(C("KPCAPTION", 20));
        Numbered(f, "KP", 1, 8, 'L', 1, 0, "_SYMP");
        Add(f, {L("NOSURCH"), C("MIXMATCH", 2)});
        Numbered(f, "MENU", 1, 4, 'C', 16);
        f.push_back(N("COST", 12, 4));
        Numbered(f, "PB", 1, 5, 'N', 12, 2);
        Add(f, {N("PQTYONHAND", 12, 3), N("QTYPERSALE", 10, 3), N("PKG_WEIGHT", 10, 3)});
        Numbered(f, "PRICENAME", 1, 6, 'C', 8);
        Add(f, {C("TIMESALE", 16), C("LINK_PLU", 16), L("ASKPLEVEL"), C("STORE", 4), C("PICTURE", 32), L("ISMSG"),
                L("CHECK_ID"), L("ASKSN"), C("UPDATEFLAG", 1)});
        Periods(f, "QSALEP_", 12, 3);
        Periods(f, "DSALEP_", 12, 2);
        Periods(f, "DCOSTP_", 12, 2);
        Numbered(f, "DSALEP_WK", 1, 5, 'N', 12, 2);
        Add(f, {N("PRNSCALE", 1), N("CONTENT", 5), C("CSYM", 2), N("TAREWEIGHT", 3), N("BESTBEFORE", 3),
                C("SUPPLIER", 20), N("REORDER", 12, 3), N("MAXSTOCK", 12, 3), L("WEBITEM"), C("WEBSHORT", 40)});
        // Index names end in 100 like the table's, so IndexTable can rename both the same way:
        // store 205 gets CAPTN205.NTX. In RNDID100, STR(DEPT,4) pads the number on the left, so
        // department 2 sorts ahead of 10 although the key is text.
        x.Indexes = {{"CAPTN100.NTX", "UPPER(CAPTION)"}, {"PSTCD100.NTX", "STOKCODE"},
                     {"UPDFL100.NTX", "UPDATEFLAG"},     {"PLNUM100.NTX", "PLU_NUM"},
                     {"PLNML100.NTX", "PLU_NUM+PSTATUS"}, {"PLNUL100.NTX", "PLU_NUM"},
                     {"RNDID100.NTX", "STR(DEPT,4)+PLU_NUM"}, {"PLCHG100.NTX", "LASTCHANGE"}};
    }
    {   // stock items: STOCK + the first two digits of the store + "_"
        auto& x = table("STOCK10_.DBF", Data, Stock);
        auto& f = x.Fields;
        Add(f, {C("STOKCODE", 16), C("STKDESCR", 40), N("GROUP", 4), C("UPC", 16), N("UNITSRATIO", 8, 2),
                N("TOTALSTOCK", 12, 3), C("SALESUNITS", 10), N("QTYONORDER", 12, 3), D("ORDERDATE"),
                C("SUP_CODE", 10), C("SUP_NAME", 30), C("LOCATION", 10), C("STOKUNITS", 10), N("AVGCOST", 12, 4),
                N("LASTCOST", 12, 4)});
        Periods(f, "QSALES_", 12, 3);
        Periods(f, "DSALES_", 12, 2);
        Periods(f, "DCOSTS_", 12, 2);
        Add(f, {C("STKSTATUS", 4), D("LASTSOLD")});
        // Gives twelve fields, NSOLDJANT to NSOLDDECT. N copies the name into the definition, so
        // the temporary string behind c_str() lives long enough.
        for (const char* m : {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"})
            f.push_back(N((std::string("NSOLD") + m + "T").c_str(), 12, 3));
        x.Indexes = {{"SDESC10_.NTX", "UPPER(STKDESCR)"}, {"SGRUP10_.NTX", "STR(GROUP,4)"},
                     {"SSCDE10_.NTX", "SUP_CODE"},        {"SSUPC10_.NTX", "UPC"},
                     {"STCOD10_.NTX", "STOKCODE"},        {"SGRDE10_.NTX", "STR(GROUP,4)+UPPER(STKDESCR)"},
                     {"SSNAM10_.NTX", "UPPER(SUP_NAME)"}};
    }
    {   // sales headers
        // NUMBER is nine characters wide, as are TRSNUM in POSLINE and the transaction numbers
        // that PostSales generates. Change these widths together.
        auto& x = table("POSHEAD.DBF", Data, None);
        auto& f = x.Fields;
        Add(f, {C("NUMBER", 9), C("SALE_ID", 10), C("TR_TYPE", 4), C("TERMINAL", 3), C("STORNUM", 3),
                C("ORDERNO", 12), D("INVDATE"), C("CLERK", 5), C("USERDEF1", 30), C("CARRIER", 30),
                C("CARDOCKET", 30), C("ING_TXN", 16), C("COMMENT", 60), C("CUSTOMER", 16), C("DEBTOR_ACC", 16),
                N("CASHOUT", 12, 2), N("CHANGE_AMT", 12, 2), N("CASH_AMT", 12, 2), N("FS_AMT", 12, 2),
                N("VOUCH_AMT", 12, 2), N("SURCH_AMT", 12, 2), N("TIP_AMT", 12, 2), N("DOL_DISC", 12, 2),
                N("CHQ_AMT", 12, 2), C("CHQ_NUM", 12), C("VOUCH_NUM", 16), N("giveaw_amt", 12, 2)});
        Numbered(f, "CCARD", 1, 6, 'N', 12, 2, "_AMT");
        Numbered(f, "CCARD", 1, 6, 'C', 4, 0, "_NUM");
        Add(f, {C("TRN_TIME", 8), N("INVTOTAL", 12, 2)});
        // The tenth field of this run is custmA_AMT, added by hand: custm10_AMT would have 11
        // characters, one more than a DBF field name can hold.
        Numbered(f, "custm", 1, 9, 'N', 12, 2, "_AMT");
        Add(f, {N("custmA_AMT", 12, 2), C("LAYBY_ACC", 9), D("PICKDATE"), C("PICKTIME", 8), N("VOUCHSOLD", 12, 2),
                C("NAME", 30), C("PHONE", 20), C("DRAWER", 20)});
        // DTOS turns a date into yyyymmdd text, so the text order of the key is also date order.
        x.Indexes = {{"POSDATE1.NTX", "DTOS(INVDATE)"}, {"POSNUMHD.NTX", "NUMBER"}, {"LAYBYACC.NTX", "LAYBY_ACC"}};
    }
    {   // sales lines
        auto& x = table("POSLINE.DBF", Data, None);
        Add(x.Fields, {C("CODE", 16), C("TRSNUM", 9), C("DESC", 40), N("QTY", 12, 4), N("PRICE", 12, 2),
                       N("DISCOUNT", 8, 4), C("STORENUM", 3), C("TERMINAL", 3), N("STAX", 1), C("CLERK", 5),
                       C("TIME", 4), N("DISCRATE", 2), C("DISCNAME", 20), N("DEPT", 4), N("GROUP", 4),
                       L("PRTPRICE"), L("LCOND"), L("LPREP"), L("LRED"), N("LEVEL", 1), C("PSTATUS", 4),
                       N("LINETOT", 12, 2), L("LDISC"), N("STAT", 5), C("SN", 20)});
        x.Indexes = {{"POSNUMLN.NTX", "TRSNUM"}, {"POSACNUM.NTX", "CODE"}};
    }
    {   // running totals, departments, groups, clerks and set-up rows
        // Rows of different sorts share this table, told apart by CATEG: FillStore writes
        // departments as 1, clerks as 5 and groups as 8. The keys therefore begin with CATEG,
        // which keeps each sort together.
        auto& x = table("TRSUM100.DBF", Data, Store);
        auto& f = x.Fields;
        Add(f, {C("CATEG", 1), C("NUMBR", 5), C("DESCRIP", 30)});
        Periods(f, "Q", 14, 4);
        Periods(f, "D", 14, 2);
        Periods(f, "GST", 14, 2);
        Periods(f, "DISCD", 14, 2);
        Periods(f, "SALEQ", 14, 4);
        Periods(f, "TIP", 14, 2);
        Numbered(f, "WEEK", 1, 5, 'N', 14, 2);
        Add(f, {C("GLACCTC", 10), C("GLACCT1", 10), C("GLACCT2", 10), N("QLY", 10, 2)});
        // The numbered run stops at 7 because P8 is a logical field; P9 and P10 are character
        // fields again and follow by hand.
        Numbered(f, "P", 1, 7, 'C', 16);
        Add(f, {L("P8"), C("P9", 16), C("P10", 16), L("ACTIVE"), C("STORE", 3)});
        x.Indexes = {{"TRNUM100.NTX", "CATEG+NUMBR"}, {"TRNAM100.NTX", "CATEG+UPPER(DESCRIP)"}};
    }
    {
        auto& x = table("STORLIST.DBF", Data, None);
        Add(x.Fields, {C("STORENUM", 3), C("STORE_ID", 16), C("INI1", 150)});
        Numbered(x.Fields, "DIAL", 2, 6, 'C', 40);
    }
    {
        auto& x = table("POSSETUP.DBF", Data, None);
        Add(x.Fields, {C("ROOMCHTYPE", 12), C("ROOMCHGPTH", 80)});
        Numbered(x.Fields, "LBYCOFSAL", 1, 8, 'C', 60);
    }
    {
        auto& x = table("K7SETUP.DBF", Data, None);
        auto& f = x.Fields;
        f.push_back(N("NEXTINV", 9));
        // This run starts at 0 and gives TAX0 to TAX5. FillStore sets TAX0 to 0 and TAX1 to 10,
        // and the demo items carry tax code 1.
        Numbered(f, "TAX", 0, 5, 'N', 8, 4);
        Numbered(f, "NAMEPRICE", 1, 6, 'C', 10);
        Add(f, {C("WARRANTY1", 60), C("WARRANTY2", 60), C("ACN", 20), C("AR_INVMESS", 60), C("OWNERNAME", 40),
                C("ADDR1", 40), C("ADDR2", 40), C("ADDR3", 40), C("PCODE", 8), C("PHONE", 20), C("FAX", 20),
                C("EMAILADDR", 60)});
    }
    {   // touch menus
        auto& x = table("TOVNMENU.DBF", Data, None);
        Add(x.Fields, {C("MENU_NO", 5), C("ITEM_NO", 3), C("TITLE", 30), L("L_PLU"), C("PLU_NUM", 16),
                       C("IMAGE", 40), C("SHAPE", 40), C("STYLE", 1), N("FG_COLOUR", 2), N("BG_COLOUR", 2),
                       C("CAPTION", 30), N("MIN", 3), N("MAX", 3), N("PIZZA", 2), N("FLAGS", 4)});
        // Both parts have a fixed width, so the key sorts by menu and then by position. Item
        // number 000 is the menu's own row and so comes ahead of its buttons.
        x.Indexes = {{"TOVNMENU.NTX", "MENU_NO+ITEM_NO"}};
    }
    {   // the store's suspended sales; SUSPEND.DBF beside the program copies its structure.
        // VOUCHNUM as wide as the voucher prompt and the store server's description of it.
        auto& x = table("SUSP_100.DBF", Data, Store);
        auto& f = x.Fields;
        Add(f, {C("NAME", 10), N("ID", 4), C("TAKEAWAY", 10), C("CLERK", 5), C("TIME", 4), C("DATE", 8),
                C("MENU", 5), C("CODE", 16), C("DESCR", 40), N("QTY", 12, 4), N("Price", 12, 2), L("LDISC"),
                L("LDESC"), L("LCALC"), L("LCOND"), L("LPREP"), L("LRED"), L("LVALD"), N("DISCOUNT", 8, 4),
                N("DISCRATE", 2), C("DISCNAME", 20), N("KPQTY", 12, 4), C("ACCOUNT", 16), C("DEBTOR", 16)});
        Numbered(f, "PRICE", 1, 6, 'N', 12, 2);
        f.push_back(N("LEVEL", 1));
        Numbered(f, "KP", 1, 8, 'L', 1);
        // Lower case here makes no difference, as the pass at the end of BuildTables gives
        // KP1_SYMP to KP8_SYMP, the same names as in the item table.
        Numbered(f, "KP", 1, 8, 'L', 1, 0, "_symp");
        Add(f, {N("DEPT", 4), N("GROUP", 4), N("TAX", 1), N("KPORDER", 3), C("PSTATUS", 4), N("STATUS", 6),
                C("MIX", 2), N("NOTELEN", 5), N("LINETOT", 12, 2), N("ITEMNUM", 4), D("STARTDATE"), D("ENDDATE"),
                N("SPECIAL1", 12, 2), C("SEAT", 3), C("W_USER1", 30), C("W_USER2", 30), C("W_PERIOD", 10),
                C("KPCAPTION", 20), C("STOKCODE", 16), C("VOUCHNUM", 20), C("TIMESALE", 16),
                N("TIME_END", 16, 8), N("TIMEUNUSED", 16, 8), C("pizzaprice", 120)});
    }
    {   // report definitions: six records, record n is report n
        auto& x = table("REPORTS.DBF", Data, None);
        auto& f = x.Fields;
        Add(f, {C("RNAME", 16), C("RTYPE", 1), C("XORZ", 1)});
        // FillStore walks the same list when it writes the report rows, so a flag added to
        // kReportFlags gets both its column and its value.
        for (const char* n : kReportFlags) f.push_back(L(n));
        Add(f, {N("ORDERBY", 2), C("PRN", 1), C("EMAIL", 1)});
    }
    {
        auto& x = table("RPCONSEC.DBF", Data, None);
        Numbered(x.Fields, "CONSEC", 1, 5, 'N', 6);
    }
    {
        auto& x = table("PRNTPORT.DBF", Data, None);
        Add(x.Fields, {C("PORTID", 6), C("FILENAME", 20), C("PORT", 40), C("PRINTER", 40), C("TYPE", 10),
                       N("CASH", 12, 2), N("MAXCASH", 12, 2), C("REDIR", 20), C("PORTTYPE", 1), C("PORTNAME", 40),
                       C("PORTDESC", 40), C("PORTPATH", 80), C("PORTSTATUS", 1), C("PORTPAR1", 40),
                       C("PORTPAR2", 10), C("PORTPAR3", 10)});
    }
    {
        auto& x = table("PRNTCODE.DBF", Data, None);
        Add(x.Fields, {C("NAME", 20), C("C", 40), C("B1", 20), C("B0", 20), C("R1", 20), C("R0", 20), C("I1", 20),
                       C("I0", 20), C("D1", 20), C("D0", 20), C("T1", 20), C("T0", 20), C("O", 20), C("L", 20),
                       N("BLANK", 4), C("INIT", 24)});
    }
    {   // promotional offers
        // File names keep the case they are written in, so this one is created as offers.dbf. The
        // upper-case pass at the end touches field names only, and FindTable ignores case.
        auto& x = table("offers.dbf", Data, None);
        auto& f = x.Fields;
        Add(f, {N("TYPE", 2), C("OFFERNAME", 25), C("OFFERID", 4), C("MIX1", 2), C("MIX2", 2), N("DISC", 8, 2),
                N("DOLLARS", 12, 2), N("AFTER", 4), N("UNTIL", 4), N("MAXQTY", 4), L("CHEAPEST"), L("NOPROMPT"),
                L("SUN"), L("MON"), L("TUE"), L("WED"), L("THU"), L("FRI"), L("SAT"), L("VIP")});
        Numbered(f, "qty", 2, 5, 'N', 4);
        Numbered(f, "dol", 2, 5, 'N', 12, 2);
        f.push_back(C("STORE", 3));
    }
    {
        auto& x = table("OFF_NAME.DBF", Data, None);
        Add(x.Fields, {C("STORE", 3), C("MIXID", 2), C("OFFERNAME", 25)});
    }
    {
        auto& x = table("CLUB.DBF", Data, None);
        // club codes of up to 10 characters
        Add(x.Fields, {C("CLUB", 10), C("CLUBDESC", 30), C("OFFER", 10), N("DISC", 8, 2), N("PRICELEVEL", 1),
                       N("CLUBPTS", 6), N("CLUBREWRD", 6), N("CLUBDOLL", 10, 2)});
        Numbered(x.Fields, "MESSAGE", 1, 5, 'C', 60);
        Add(x.Fields, {L("DISPNAME"), N("MEMCOST", 10, 2), D("STARTDATE"), N("FREEDAYS", 4)});
        x.Indexes = {{"CLUB.NTX", "CLUB"}};
    }
    {   // frequent shoppers
        auto& x = table("TRACKER.DBF", Data, None);
        Add(x.Fields, {C("ACCOUNTNUM", 16), C("SURNAME", 30), C("FIRSTNAME", 30), C("TITLE", 10), C("ADDR1", 40),
                       C("ADDR2", 40), C("CITY", 30), C("PCODE", 8), C("PHONE", 20), C("MOBILE", 20), C("EMAIL", 60),
                       C("DELIVERY", 60), C("MESSAGE", 60), D("BIRTHDAY"), D("EXP_DATE"), D("SINCE"), C("CLUB", 10),
                       C("DEBTOR", 20), N("DOLLAVAIL", 12, 2), N("TTL_PU_AMT", 12, 4), N("LST_PU_NUM", 8),
                       N("LST_PU_AMT", 12, 2), D("LST_PU_DTE"), N("OFFRITEM", 4)});
        x.Indexes = {{"TRAKNAME.NTX", "UPPER(SURNAME)"}, {"TRAKNUM.NTX", "ACCOUNTNUM"},
                     {"TRAKPHON.NTX", "PHONE"},          {"TRAKFNAM.NTX", "UPPER(FIRSTNAME)"},
                     {"TRAKADR1.NTX", "UPPER(ADDR1)"},   {"TRAKADR2.NTX", "UPPER(ADDR2)"}};
    }
    {
        auto& x = table("TRACKLOG.DBF", Data, None);
        Add(x.Fields, {C("ACCOUNTNUM", 16), C("PRODCODE", 16), N("GROUP", 4), D("SALEDATE"), N("AMOUNT", 12, 2),
                       // remote rows carry the store id and a 9-character transaction number
                       C("DOCKET", 25), C("DESCRIPTIO", 40), N("QTY", 10, 3)});
        // The second key puts a member's rows together and, within them, in date order, so a
        // purchase history can be read straight through.
        x.Indexes = {{"TRACKLOG.NTX", "ACCOUNTNUM"}, {"TRAKHIST.NTX", "ACCOUNTNUM+DTOS(SALEDATE)"}};
    }
    {
        auto& x = table("SURCHRG.DBF", Data, None);
        Add(x.Fields, {C("STORE", 3), D("DATE"), N("PERC", 8, 2), N("P_LEV", 1)});
        x.Indexes = {{"SUR_DATE.NTX", "DTOS(DATE)"}};
    }
    {
        auto& x = table("AUTOTEXT.DBF", Data, None);
        Add(x.Fields, {N("CODE", 4), C("REASON", 60)});
    }
    {
        auto& x = table("LAYBYHED.DBF", Data, None);
        Add(x.Fields, {C("CUSTOMER", 16), D("INVDATE"), C("NUMBER", 9), N("INVTOTAL", 12, 2), N("OWING", 12, 2),
                       N("GSTAMOUNT", 12, 2), C("CLERK", 5), N("SALENUMBER", 4)});
        x.Indexes = {{"LYBDATE1.NTX", "DTOS(INVDATE)"}, {"LYBNUMHD.NTX", "NUMBER"}};
    }
    {   // item sales history
        auto& x = table("Plusa100.dbf", Data, Store);
        Add(x.Fields, {C("PLU_NUM", 16), C("CAPTION", 50), N("QTYPERSALE", 10, 3), N("PRICE1", 12, 2), N("GROUP", 4),
                       N("DEPT", 4), C("STOKCODE", 16), N("DSALEP_YES", 12, 2), N("QSALEP_YES", 12, 3),
                       N("DCOSTP_YES", 12, 2), N("LASTCOST", 12, 4), D("TR_DATE"), C("TR_TIME", 4), C("STORE", 3),
                       C("TERMINAL", 3), L("ONSPECIAL"), N("SALEGST", 12, 2), N("COSTGST", 12, 2),
                       N("ONHAND", 12, 3)});
        // The date leads, so a span of days is one continuous stretch of the index, with the items
        // in order inside each day.
        x.Indexes = {{"PLUSA100.NTX", "DTOS(TR_DATE)+PLU_NUM"}};
    }
    {   // stock log
        // Named by the stock code, so store 205 gets Stlog20_.dbf and any other store whose number
        // begins with 20 would have the same name.
        auto& x = table("Stlog10_.dbf", Data, Stock);
        Add(x.Fields, {C("STKCODE", 16), D("TRDATE"), C("TRTYPE", 3), N("QUANTITY", 12, 3), N("ONHAND", 12, 3),
                       C("COMMENT", 20), N("COST", 12, 4), N("COSTGST", 12, 2), N("SELL", 12, 2),
                       N("SELLGST", 12, 2)});
        // One key follows an item through time, the other goes through the days by type of entry.
        x.Indexes = {{"STLOG10_.NTX", "STKCODE+DTOS(TRDATE)"}, {"STTRN10_.NTX", "DTOS(TRDATE)+TRTYPE"}};
    }
    {   // running-total history
        auto& x = table("Trssa100.dbf", Data, Store);
        Add(x.Fields, {C("CATEG", 1), C("NUMBR", 5), C("DESCRIP", 30), N("QYES", 14, 4), N("DYES", 14, 2),
                       D("TR_DATE"), C("TR_TIME", 4), C("STORE", 3), C("TERMINAL", 3)});
        x.Indexes = {{"TRSSA100.NTX", "DTOS(TR_DATE)+CATEG+NUMBR"}};
    }
    {   // the date-to-date report's work tables, copied into the terminal folder by each run
        auto& x = table("RepTrSum.dbf", Data, None);
        Add(x.Fields, {C("CATEG", 1), C("NUMBR", 5), C("DESCRIP", 30), N("QTY", 14, 4), N("DOLL", 14, 2),
                       N("SALEQ", 14, 4), N("GST", 14, 2), N("DISCD", 14, 2), N("TIP", 14, 2)});
    }
    {
        auto& x = table("RepPLU.dbf", Data, None);
        Add(x.Fields, {C("PLU_NUM", 16), C("CAPTION", 50), N("DEPT", 4), N("GROUP", 4), N("QSALEP", 14, 3),
                       N("DSALEP", 14, 2)});
    }
    {
        auto& x = table("BUYLIST.DBF", Data, None);
        Add(x.Fields, {C("CODE", 16), C("DESCRIP", 40), N("QTY", 10, 2), C("SUPPLIER", 30), C("ITEM", 60)});
    }
    {
        auto& x = table("HAP_HOUR.DBF", Data, None);
        Add(x.Fields, {C("STORENUM", 3), C("CATEGORY", 20), L("ACTIVE"), C("DAYS", 7), C("START", 4), C("END", 4),
                       N("PRICE", 1), C("MAINMENU", 5), N("DISC_NO", 2), N("DISC_DOL", 12, 2), L("CONTINUE")});
    }
    {   // clerk attendance
        auto& x = table("CLERK100.DBF", Data, Store);
        Add(x.Fields, {C("CLKID", 32), D("ON_DATE"), C("ON_TIME", 4), D("OFF_DATE"), C("OFF_TIME", 4)});
        x.Indexes = {{"CLERK100.NTX", "CLKID"}};
    }
    {
        // One file serves any number of stores, with STORE telling the rows apart, unlike
        // CLERK100, which is named per store. FillStore fills OPTIONS, REPORTS and DISCOUNTS to
        // their full widths of 30, 19 and 10 with one character per right, so those strings must
        // change if the widths do.
        auto& x = table("CLERKGRP.DBF", Data, None);
        Add(x.Fields, {C("STORE", 3), N("NUMBER", 3), C("NAME", 20), C("OPTIONS", 30), C("REPORTS", 19),
                       C("DISCOUNTS", 10), N("MAXDISC", 6, 2)});
    }
    {
        auto& x = table("SERIALS.DBF", Data, None);
        Add(x.Fields, {C("INV_NUM", 9), D("SER_DATE"), C("USERDEF1", 30), C("USERDEF2", 30), C("PRODCODE", 16),
                       C("PRODDESC", 40), N("AMOUNT", 12, 2), C("PERIOD", 10)});
        x.Indexes = {{"SERDATE.NTX", "DTOS(SER_DATE)"}, {"SERDESC.NTX", "UPPER(PRODDESC)"},
                     {"SERINNUM.NTX", "INV_NUM"},       {"SERPROD.NTX", "PRODCODE"}};
    }
    {
        auto& x = table("ARPAYLOG.DBF", Data, None);
        Add(x.Fields, {D("PAYDATE"), C("CUSTOMER", 16), C("INVNUMBER", 10), N("AMOUNT", 12, 2), N("TOTALPAY", 12, 2),
                       C("PAYNUMBER", 10)});
        x.Indexes = {{"ARPAYLOG.NTX", "CUSTOMER+DTOS(PAYDATE)"}};
    }
    {
        auto& x = table("Banking.dbf", Data, None);
        Add(x.Fields, {C("CHQNUM", 10), C("BANK", 10), C("BRANCH", 10), C("PAYMETH", 4), N("AMOUNT", 12, 2),
                       C("DRAWER", 25), C("CUSTOMER", 6), C("TIME", 8), C("STOR", 3)});
    }
    {
        auto& x = table("INGENICO.DBF", Data, None);
        Add(x.Fields, {C("TXNREF", 16), C("RRN", 12), C("AUTHCODE", 6), C("TRACK2", 40), C("DATEEXPIRY", 4),
                       C("PAN", 20), C("ACCNTTYPE", 10), C("PANSOURCE", 1), N("AMTPURCHS", 12, 2), L("TIPPED")});
    }
    {   // size and colour sub-records of the items
        auto& x = table("PluSub100.DBF", Data, Store);
        Add(x.Fields, {C("PLUNUM", 16), N("ID", 6), C("VAL1", 10), C("VAL2", 10), C("VAL3", 10), N("ONHAND", 12, 3)});
    }
    {
        auto& x = table("NEXTRANS.DBF", Data, None);
        Add(x.Fields, {N("PIZZA", 6), N("TRANS", 10)});
    }
    {
        auto& x = table("TIMESALE.DBF", Data, None);
        x.Fields.push_back(C("NAME", 16));
        Numbered(x.Fields, "QTY", 1, 12, 'N', 6);
        Numbered(x.Fields, "PRICE", 1, 12, 'N', 10, 2);
    }
    // The three tables below go to the debtors folder, which MakeStore sets to the data folder
    // when no other is given.
    const auto Debtors = TFolder::Debtors;
    {
        auto& x = table("INVHEAD.DBF", Debtors, None);
        Add(x.Fields, {C("STORE", 3), C("CLERK", 5), C("ORDERNO", 12), C("NUMBER", 9), C("CUSTOMER", 16),
                       N("INVTOTAL", 12, 2), N("OWING", 12, 2), D("INVDATE"), D("ENTRYDATE"), C("DATASRCE", 1),
                       C("DELADDR1", 40), C("DELADDR2", 40), C("DELADDR3", 40), C("DELADDR4", 40), N("ACCBAL", 12, 2),
                       L("PRINTED"), C("USERDEF1", 30), C("CARRIER", 30), C("CARDOCKET", 30), C("CUSTNAME", 20),
                       L("SYNC"), C("TR_TYPE", 3), C("AGENT", 20), C("TRNUM", 9)});
        // INVOICES and ALLOWING both lead with CUSTOMER, so one account's invoices can be read by
        // number or by date.
        x.Indexes = {{"INVNUMHD.NTX", "NUMBER"},
                     {"INVDATE1.NTX", "DTOS(INVDATE)"},
                     {"INVOICES.NTX", "CUSTOMER+NUMBER"},
                     {"ALLOWING.NTX", "CUSTOMER+DTOS(INVDATE)"}};
    }
    {
        auto& x = table("INVLINE.DBF", Debtors, None);
        Add(x.Fields, {C("INVNUM", 9), N("QTY", 10, 3), C("ITEMCODE", 16), C("DESC", 40), N("PRICE", 12, 2),
                       N("DISCOUNT", 8, 2), N("PTAX", 8, 2), N("RRP", 12, 2), C("PER", 4),
                       N("TAXPRICE", 12, 2), C("SN", 20)});
        x.Indexes = {{"INVNUMLN.NTX", "INVNUM"}};
    }
    {
        // FillStore right-aligns ACCOUNTNUM in its 16 characters, so a search on the ACCTNUM key
        // has to use the same padding.
        auto& x = table("DEBTORS.DBF", Debtors, None);
        Add(x.Fields, {C("ACCOUNTNUM", 16), C("SHRTNAME", 20), C("TNAME", 40), C("CNAME", 40), C("CONTACT", 30),
                       C("ADDR1", 40), C("ADDR2", 40), C("CITY", 30), C("PCODE", 8), C("PADDR1", 40), C("PADDR2", 40),
                       C("PCITY", 30), C("PPCODE", 8), C("PHONE", 20), C("FAX", 20), C("COMMENT", 60),
                       C("INVCOMMENT", 60), C("INVNAME", 40), C("TERMS", 20), C("EmlInvoice", 60), C("PRICELVL", 1),
                       N("DISC", 8, 2), N("LIMIT", 12, 2), L("STOPCREDIT"), N("CURRENTBAL", 12, 2),
                       N("DLOCBAL", 12, 2), L("UPD"), N("LST_PU_AMT", 12, 2), D("LST_PU_DTE"), N("LST_PY_AMT", 12, 2),
                       D("LST_PY_DTE"), D("SINCE")});
        x.Indexes = {{"ACCTNUM.NTX", "ACCOUNTNUM"}, {"SHRTNME.NTX", "UPPER(SHRTNAME)"}, {"LONGNAME.NTX", "UPPER(TNAME)"}};
    }
    // Lets the definitions above mix cases: giveaw_amt becomes GIVEAW_AMT. The cast to unsigned
    // char is needed because toupper is undefined for negative values. Index expressions are not
    // changed, so they are already written in upper case.
    for (auto& def : t)
        for (auto& fd : def.Fields)
            for (auto& ch : fd.Name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return t;
}

// Accepts "100" and refuses "1000", "10a" or an empty string. The exact length matters because the
// digits replace three characters in file names and fill STORE fields of width 3.
bool IsStoreNumber(const std::string& s) {
    return s.size() == 3 && std::isdigit(static_cast<unsigned char>(s[0])) &&
           std::isdigit(static_cast<unsigned char>(s[1])) && std::isdigit(static_cast<unsigned char>(s[2]));
}

} // namespace

// Built on the first call and kept until the program ends, so references to it and pointers from
// FindTable stay valid.
const std::vector<TTableDef>& StoreTables() {
    static const std::vector<TTableDef> tables = BuildTables();
    return tables;
}

// Searches by the design name, such as "PLU__100.DBF", and not by the name the store's file really
// has. Callers below dereference the result at once, so the names they pass have to stay in
// BuildTables.
const TTableDef* FindTable(const std::string& designFile) {
    for (const auto& t : StoreTables())
        if (strcasecmp(t.File.c_str(), designFile.c_str()) == 0) return &t;
    return nullptr;
}

std::string NameForStore(const std::string& designName, TStoreCode code, const std::string& store) {
    if (code == TStoreCode::None) return designName;
    std::string c = code == TStoreCode::Store ? store.substr(0, 3) : store.substr(0, 2) + "_";
    size_t dot = designName.find('.');
    // A name without a dot has its last three characters replaced; one with fewer than three
    // characters before the dot is returned unchanged.
    if (dot == std::string::npos) dot = designName.size();
    if (dot < 3) return designName;
    std::string out = designName;
    out.replace(dot - 3, 3, c);
    return out;
}

namespace {

// Right-aligns with spaces: PadL("1", 5) gives four spaces and the 1. A longer text is returned
// whole, not cut.
std::string PadL(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Appends rows of name=value pairs and closes the table.
class TRowWriter {
public:
    // Opens a table that must already exist, splitting the path into folder and file name. The
    // open is exclusive, so two writers on one table must not overlap; that is why callers below
    // use short blocks or temporaries.
    explicit TRowWriter(const std::string& path) {
        FTable.SetDatabaseName(std::filesystem::path(path).parent_path().string());
        FTable.SetTableName(std::filesystem::path(path).filename().string());
        FTable.SetTranslateASCII(true);
        FTable.SetExclusive(true);
        FTable.Open();
    }
    // Closing here frees the table at the end of the block. An exception leaving a destructor
    // would end the program, so one from Close is swallowed.
    ~TRowWriter() {
        try {
            FTable.Close();
        } catch (...) {
        }
    }
    // Appends one record, sets the fields named and posts it. Fields not named stay as Append left
    // them. Values are passed as text for any field type, so numbers, dates and logicals are
    // written as strings.
    void Row(std::initializer_list<std::pair<const char*, std::string>> values) {
        FTable.Append();
        for (const auto& [name, value] : values) FTable.FieldByName(name).SetAsString(value);
        FTable.Post();
    }
    // The same for a row put together at run time, as the report definitions are.
    void Row(const std::vector<std::pair<std::string, std::string>>& values) {
        FTable.Append();
        for (const auto& [name, value] : values) FTable.FieldByName(name).SetAsString(value);
        FTable.Post();
    }

private:
    TDbfTable FTable;
};

struct TSampleItem {
    const char* Caption;
    const char* Price;
    int Dept;
};
// An item's code is its position here, counted from 1. FillStore relies on the grouping: 1 to 5
// are coffees and get the choice menus, 6 to 8 fill the Bar menu and 9 to 12 the Bakery menu.
// Reordering or inserting samples changes what those menus sell.
const TSampleItem kSamples[] = {
    {"Flat White", "4.50", 1}, {"Cappuccino", "4.50", 1}, {"Latte", "4.80", 1},  {"Long Black", "4.00", 1},
    {"Hot Chocolate", "5.00", 1}, {"Orange Juice", "6.00", 2}, {"Lemonade", "4.00", 2}, {"Sparkling Water", "3.50", 2},
    {"Toast", "6.50", 3},      {"Muffin", "5.50", 3},     {"Croissant", "5.00", 3}, {"Banana Bread", "6.00", 3},
};

// The condiments, the multi-part item and its parts of the choice menus.
struct TChoiceItem {
    int Code;
    const char* Caption;
    const char* Price;
    bool Condiment;
    const char* Notes;
};
// The codes are used again by FillStore: 101 to 104 are the Milk menu and 111 to 114 the Extras,
// while 120 is the item made of parts, with its halves, toppings and sauces from 121 up. Codes
// below 120 go to department 1, the rest to department 3.
const TChoiceItem kChoiceItems[] = {
    {101, "Full Cream", "0.00", true, ""},     {102, "Skim Milk", "0.00", true, ""},
    {103, "Soy Milk", "0.60", true, ""},       {104, "Almond Milk", "0.80", true, "Made with almonds"},
    {111, "Extra Shot", "0.50", true, ""},     {112, "Vanilla Syrup", "0.70", true, ""},
    {113, "Caramel Syrup", "0.70", true, ""},  {114, "Decaf", "0.00", true, ""},
    {120, "Build a Pizza", "0.00", false, ""},
    {121, "Margherita Half", "10.00", false, ""}, {122, "Supreme Half", "12.00", false, ""},
    {131, "Olives", "2.00", true, ""},         {132, "Mushrooms", "1.50", true, ""},
    {133, "Extra Cheese", "2.00", true, ""},   {141, "BBQ Sauce", "0.00", true, ""},
    {142, "Garlic Sauce", "0.50", true, ""},
};

// The demo member and its club, in a store's folder and the shopper server's alike.
void WriteShoppers(const std::string& dir, const std::string& today, int memberCount = 1, int historyRows = 0) {
    // The writer is a temporary, so the table is closed again at the end of the statement. The
    // same holds for TRACKER.DBF below, which the extra members need to open a second time.
    TRowWriter(JoinPath(dir, "CLUB.DBF"))
        .Row({{"CLUB", "VIP"}, {"CLUBDESC", "Very Important"}, {"DISC", "0"}, {"PRICELEVEL", "1"}, {"CLUBPTS", "10"},
              {"CLUBREWRD", "100"}, {"CLUBDOLL", "10"}, {"MESSAGE1", "Thank you for shopping with us"},
              {"DISPNAME", "T"}, {"MEMCOST", "0"}, {"STARTDATE", today}, {"FREEDAYS", "0"}});
    TRowWriter(JoinPath(dir, "TRACKER.DBF"))
        .Row({{"ACCOUNTNUM", "1001"}, {"SURNAME", "Lee"}, {"FIRSTNAME", "Kim"}, {"TITLE", "Ms"},
              {"ADDR1", "3 High St"}, {"CITY", "Sale"}, {"PCODE", "3850"}, {"PHONE", "0400 111 222"},
              {"SINCE", today}, {"CLUB", "VIP"}, {"DOLLAVAIL", "0"}, {"TTL_PU_AMT", "0"}, {"LST_PU_NUM", "0"},
              {"LST_PU_AMT", "0"}, {"OFFRITEM", "0"}});
    // The count includes the demo member 1001, so a count of 3 adds accounts 1002 and 1003.
    if (memberCount > 1) {
        TRowWriter members(JoinPath(dir, "TRACKER.DBF"));
        for (int i = 1; i < memberCount; ++i)
            members.Row({{"ACCOUNTNUM", std::to_string(1001 + i)}, {"SURNAME", "Member"}, {"FIRSTNAME", "No " + std::to_string(i)},
                         {"SINCE", today}, {"CLUB", "VIP"}, {"DOLLAVAIL", "0"}, {"TTL_PU_AMT", "0"}, {"LST_PU_NUM", "0"},
                         {"LST_PU_AMT", "0"}, {"OFFRITEM", "0"}});
    }
    if (historyRows > 0) {
        TRowWriter rows(JoinPath(dir, "TRACKLOG.DBF"));
        // History is dealt out in turn: with 3 members, rows 0 to 3 go to 1001, 1002, 1003 and
        // 1001 again. The remainder needs a member count of at least 1 whenever there are history
        // rows.
        for (int i = 0; i < historyRows; ++i)
            rows.Row({{"ACCOUNTNUM", std::to_string(1001 + i % memberCount)}, {"PRODCODE", "1"}, {"GROUP", "1"},
                      {"SALEDATE", today}, {"AMOUNT", "4.5"}, {"DOCKET", "001" + std::to_string(i)},
                      {"DESCRIPTIO", "Flat White"}, {"QTY", "1"}});
    }
}

// Writes the demo rows into tables that MakeStore has just created and not yet indexed. Rows in
// different tables refer to each other by value: items to stock codes, menus and departments,
// clerks to groups, ports to a printer code set. A changed code has to be changed at both ends.
void FillStore(const std::string& dataDir, const std::string& debtorsDir, const TOptions& o) {
    const std::string& store = o.Store;
    // Maps a design name to the store's real path; the last argument selects the debtors folder.
    auto path = [&](const char* design, TStoreCode code, bool debtors = false) {
        return JoinPath(debtors ? debtorsDir : dataDir, NameForStore(design, code, store));
    };
    const std::string today = DateToDbf(TDateTime(46000));   // a fixed day keeps stores identical
    {
        TRowWriter w(path("PLU__100.DBF", TStoreCode::Store));
        for (int i = 1; i <= o.Items; ++i) {
            // The samples repeat after twelve: item 13 is the first one again, and the number
            // added to its caption, "Flat White 13", keeps the two apart.
            const TSampleItem& s = kSamples[static_cast<size_t>(i - 1) % std::size(kSamples)];
            std::string caption = s.Caption;
            if (i > static_cast<int>(std::size(kSamples))) caption += " " + std::to_string(i);
            // STOKCODE "S1" and so on match the rows written to the stock table below. MENU1 and
            // MENU2 name the Milk and Extras menus by number, and are set only when those menus
            // are written too.
            w.Row({{"LASTCHANGE", "2025123100000"}, {"PLU_NUM", PadL(std::to_string(i), 16)},
                   {"STOKCODE", "S" + std::to_string(i)}, {"CAPTION", caption}, {"GROUP", "1"},
                   {"DEPT", std::to_string(s.Dept)}, {"PRICE1", s.Price}, {"PRICE2", s.Price}, {"DISC", "T"},
                   {"TAX", "1"}, {"DESC", "T"}, {"STORE", store}, {"UPDATEFLAG", " "}, {"QTYPERSALE", "1"},
                   {"KP1", s.Dept == 3 ? "T" : "F"},   // food is made at kitchen slot 1
                   {"MENU1", o.ChoiceMenus && i <= 5 ? "00010" : ""}, {"MENU2", o.ChoiceMenus && i <= 5 ? "00011" : ""}});
        }
    }
    if (o.ChoiceMenus) {
        TRowWriter w(path("PLU__100.DBF", TStoreCode::Store));
        // These rows are added to the item table after the first writer has closed it. Item 120
        // alone gets menus, 00020 to 00022, which supply the parts it is built from.
        for (const auto& c : kChoiceItems) {
            w.Row({{"LASTCHANGE", "2025123100000"}, {"PLU_NUM", PadL(std::to_string(c.Code), 16)},
                   {"STOKCODE", "S" + std::to_string(c.Code)}, {"CAPTION", c.Caption}, {"GROUP", "1"},
                   {"DEPT", c.Code < 120 ? "1" : "3"}, {"PRICE1", c.Price}, {"PRICE2", c.Price}, {"DISC", "T"},
                   {"TAX", "1"}, {"DESC", "T"}, {"STORE", store}, {"UPDATEFLAG", " "}, {"QTYPERSALE", "1"},
                   {"CONDIMENT", c.Condiment ? "T" : "F"}, {"ZEROPRICE", "T"}, {"NOTES", c.Notes},
                   {"MENU1", c.Code == 120 ? "00020" : ""}, {"MENU2", c.Code == 120 ? "00021" : ""},
                   {"MENU3", c.Code == 120 ? "00022" : ""}, {"KP1", c.Code >= 120 ? "T" : "F"}});
        }
    }
    {
        TRowWriter w(path("STOCK10_.DBF", TStoreCode::Stock));
        for (int i = 1; i <= o.Items; ++i)
            w.Row({{"STOKCODE", "S" + std::to_string(i)}, {"STKDESCR", "Stock " + std::to_string(i)},
                   {"GROUP", "1"}, {"UNITSRATIO", "1"}, {"TOTALSTOCK", "100"}, {"AVGCOST", "1.5"}});
    }
    // The department and group views of the data module always read TRSUM100, so a
    // store with another number gets that table too.
    std::vector<std::string> totals = {path("TRSUM100.DBF", TStoreCode::Store)};
    if (store != "100") {
        // The loop in MakeStore made this table only under the store's own number, so the one with
        // 100 in its name is created here from the same definition. Both then receive the same
        // rows.
        const TTableDef* def = FindTable("TRSUM100.DBF");
        TDbfTable::CreateTable(JoinPath(dataDir, "TRSUM100.DBF"), def->Fields);
        totals.push_back(JoinPath(dataDir, "TRSUM100.DBF"));
    }
    for (const auto& totalsPath : totals) {
        TRowWriter w(totalsPath);
        // Department and group rows are numbered as posting numbers them: two digits.
        const char* depts[] = {"Coffee", "Drinks", "Food"};
        // The number is put together as "01" and then right-aligned to the five characters of
        // NUMBR, so department 1 is stored as three spaces and 01. Clerk numbers below are padded
        // as a single digit.
        for (int i = 1; i <= 3; ++i)
            w.Row({{"CATEG", "1"}, {"NUMBR", PadL("0" + std::to_string(i), 5)}, {"DESCRIP", depts[i - 1]}});
        w.Row({{"CATEG", "8"}, {"NUMBR", PadL("01", 5)}, {"DESCRIP", "Cafe"}});
        w.Row({{"CATEG", "8"}, {"NUMBR", PadL("02", 5)}, {"DESCRIP", "Kitchen"}});
        // Clerks: sign-on code in P9 (and P5 beyond 16 characters), group in P1.
        w.Row({{"CATEG", "5"}, {"NUMBR", PadL("1", 5)}, {"DESCRIP", "Manager"}, {"P1", "1"}, {"P9", "1"},
               {"ACTIVE", "T"}, {"STORE", store}});
        w.Row({{"CATEG", "5"}, {"NUMBR", PadL("2", 5)}, {"DESCRIP", "Sam"}, {"P1", "2"}, {"P9", "2"},
               {"ACTIVE", "T"}, {"STORE", store}});
    }
    {
        // A day clocked by both clerks; Sam is still on the next morning.
        TRowWriter w(path("CLERK100.DBF", TStoreCode::Store));
        const std::string next = DateToDbf(TDateTime(46001));
        w.Row({{"CLKID", "1"}, {"ON_DATE", today}, {"ON_TIME", "0900"}, {"OFF_DATE", today}, {"OFF_TIME", "1705"}});
        w.Row({{"CLKID", "2"}, {"ON_DATE", today}, {"ON_TIME", "0830"}, {"OFF_DATE", today}, {"OFF_TIME", "1200"}});
        w.Row({{"CLKID", "2"}, {"ON_DATE", today}, {"ON_TIME", "1230"}, {"OFF_DATE", today}, {"OFF_TIME", "1645"}});
        w.Row({{"CLKID", "2"}, {"ON_DATE", next}, {"ON_TIME", "0800"}});
    }
    {
        // option right 1 is training mode: a manager group keeps it off
        TRowWriter w(path("CLERKGRP.DBF", TStoreCode::None));
        // NUMBER is what a clerk's P1 refers to: clerk 1 is in group 1 and clerk 2 in group 2. The
        // strings fill their fields exactly, the leading 0 and 29 ones making up the 30 of
        // OPTIONS.
        w.Row({{"STORE", store}, {"NUMBER", "1"}, {"NAME", "Managers"}, {"OPTIONS", "0" + std::string(29, '1')},
               {"REPORTS", std::string(19, '1')}, {"DISCOUNTS", std::string(10, '1')}, {"MAXDISC", "100"}});
        w.Row({{"STORE", store}, {"NUMBER", "2"}, {"NAME", "Staff"}, {"OPTIONS", std::string(30, '0')},
               {"REPORTS", std::string(19, '0')}, {"DISCOUNTS", std::string(10, '0')}, {"MAXDISC", "10"}});
    }
    {
        // Two main menus, a sub-menu, a popup of two sides (choose 1 or 2) and an item
        // button that opens the multi-part builder.
        TRowWriter w(path("TOVNMENU.DBF", TStoreCode::None));
        // At most the twelve samples get buttons. With fewer items only those that exist are
        // shown, so no button sells a missing code.
        const int shown = std::min(o.Items, 12);
        // Choice items are looked up by code first; any other code counts as a position in the
        // samples, which holds for the codes 1 to 12 used here.
        auto caption = [](int code) {
            for (const auto& c : kChoiceItems)
                if (c.Code == code) return std::string(c.Caption);
            return std::string(kSamples[static_cast<size_t>(code - 1) % std::size(kSamples)].Caption);
        };
        // A button either opens a menu, when Target is set, or sells Code. The menu writer below
        // tests Target first, so Code is ignored on a menu button.
        struct TButton {
            int Code;             // the item sold, or 0
            std::string Target;   // the menu opened, with its name
            std::string Name;
            int Pizza = 0;        // opens the multi-part builder
        };
        // Writes a menu as one heading row numbered 000, holding its title and choice limits,
        // followed by a row for each button in list order. The number has to match what buttons
        // and item rows use to refer to this menu.
        auto menu = [&](const char* number, const char* title, const char* flags, const char* min, const char* max,
                        const std::vector<TButton>& buttons) {
            w.Row({{"MENU_NO", number}, {"ITEM_NO", "000"}, {"TITLE", title}, {"FG_COLOUR", "0"}, {"BG_COLOUR", "7"},
                   {"MIN", min}, {"MAX", max}, {"FLAGS", flags}});
            int n = 0;
            for (const auto& [code, target, name, pizza] : buttons) {
                char pos[16];
                // Three digits with leading zeros fill ITEM_NO and keep text order equal to button
                // order: 010 comes after 009.
                std::snprintf(pos, sizeof pos, "%03d", ++n);
                if (!target.empty()) {
                    // For a button that opens a menu, PLU_NUM carries the menu's number instead of
                    // an item code, and L_PLU is F to tell the two apart.
                    w.Row({{"MENU_NO", number}, {"ITEM_NO", pos}, {"TITLE", name}, {"L_PLU", "F"}, {"PLU_NUM", target},
                           {"FG_COLOUR", "15"}, {"BG_COLOUR", "4"}});
                    continue;
                }
                // The remainder keeps the colour between 0 and 39, which fits the two digits of
                // BG_COLOUR: item 101 gets 21.
                w.Row({{"MENU_NO", number}, {"ITEM_NO", pos}, {"TITLE", "."}, {"CAPTION", caption(code)}, {"L_PLU", "T"},
                       {"PLU_NUM", std::to_string(code)}, {"FG_COLOUR", "0"}, {"BG_COLOUR", std::to_string(code % 40)},
                       {"PIZZA", std::to_string(pizza)}});
            }
        };
        std::vector<TButton> main, bar, bakery, sides;
        for (int i = 1; i <= shown; ++i) main.push_back({i, "", "", 0});
        // The extra menus use items 6 to 12, so they exist only when all twelve are shown.
        if (shown >= 12) {
            main.push_back({0, "00003", "Bakery", 0});
            main.push_back({0, "00004", "Sides", 0});
            for (int i = 6; i <= 8; ++i) bar.push_back({i, "", "", 0});
            for (int i = 9; i <= 12; ++i) bakery.push_back({i, "", "", i == 9 ? 1 : 0});
            sides = {{9, "", "", 0}, {10, "", "", 0}};
        }
        if (o.ChoiceMenus) main.push_back({120, "", "", 2});
        menu("00001", "Main", "64", "0", "1", main);
        if (o.ChoiceMenus) {
            // Milk asks for exactly one choice and Extras allows none to three, from the minimum
            // and maximum given. These numbers are the ones written to the MENU fields of the
            // coffees and of item 120.
            menu("00010", "Milk", "0", "1", "1", {{101, "", "", 0}, {102, "", "", 0}, {103, "", "", 0}, {104, "", "", 0}});
            menu("00011", "Extras", "0", "0", "3", {{111, "", "", 0}, {112, "", "", 0}, {113, "", "", 0}, {114, "", "", 0}});
            menu("00020", "Halves", "0", "1", "2", {{121, "", "", 0}, {122, "", "", 0}});
            menu("00021", "Toppings", "0", "0", "4", {{131, "", "", 0}, {132, "", "", 0}, {133, "", "", 0}});
            menu("00022", "Sauces", "0", "0", "1", {{141, "", "", 0}, {142, "", "", 0}});
        }
        // The same test as for the buttons above, so the Bakery and Sides buttons on the main menu
        // cannot lead to menus that were not written.
        if (shown >= 12) {
            menu("00002", "Bar", "64", "0", "1", bar);
            menu("00003", "Bakery", "0", "0", "1", bakery);
            menu("00004", "Sides", "0", "1", "2", sides);
        }
    }
    {
        TRowWriter w(path("STORLIST.DBF", TStoreCode::None));
        w.Row({{"STORENUM", store}, {"STORE_ID", "Demo Store " + store}});
    }
    TRowWriter(path("POSSETUP.DBF", TStoreCode::None)).Row({{"ROOMCHTYPE", ""}});
    TRowWriter(path("K7SETUP.DBF", TStoreCode::None))
        .Row({{"NEXTINV", "1"}, {"TAX0", "0"}, {"TAX1", "10"}, {"NAMEPRICE1", "Normal"}, {"OWNERNAME", "Demo Pty Ltd"}});
    {
        // Every section printed with the ratio column; zero rows left out. Report 2 is the
        // X report shown on the screen, items by department.
        TRowWriter w(path("REPORTS.DBF", TStoreCode::None));
        // The order is fixed by the record number: END OF DAY has to stay first, because the daily
        // Z that closes a day of generated sales runs report 1.
        const struct {
            const char *Name, *Type, *XorZ, *Prn;
        } reports[] = {{"END OF DAY", "D", "Z", ""},   {"DURING DAY X", "D", "X", "S"}, {"END OF WEEK", "W", "Z", ""},
                       {"END OF MONTH", "M", "Z", ""}, {"END OF YEAR", "Y", "Z", ""},   {"DATE TO DATE", "D", "X", ""}};
        for (const auto& r : reports) {
            std::vector<std::pair<std::string, std::string>> row = {
                {"RNAME", r.Name}, {"RTYPE", r.Type}, {"XORZ", r.XorZ}, {"ORDERBY", "1"}, {"PRN", r.Prn}, {"EMAIL", "-"}};
            for (const std::string flag : kReportFlags) {
                // Flags ending in _C, and PLU_N, are written as F and the rest as T: DPT_C is off,
                // DPT_0 and DPT_R are on. The length test keeps size() - 2 from wrapping below
                // zero on a short name.
                const bool clear = flag.size() > 2 && flag.compare(flag.size() - 2, 2, "_C") == 0;
                row.push_back({flag, clear || flag == "PLU_N" ? "F" : "T"});
            }
            w.Row(row);
        }
    }
    TRowWriter(path("RPCONSEC.DBF", TStoreCode::None))
        .Row({{"CONSEC1", "0"}, {"CONSEC2", "0"}, {"CONSEC3", "0"}, {"CONSEC4", "0"}, {"CONSEC5", "0"}});
    TRowWriter(path("NEXTRANS.DBF", TStoreCode::None)).Row({{"PIZZA", "0"}, {"TRANS", "0"}});
    // The ESC/POS code set (ESC @ and ESC t 16 so Windows-1252 text prints as typed, GS V 1
    // cut, ESC ! print modes, ESC p drawer pulse) and the
    // demo's network receipt and kitchen printers, driven by terminal 001.
    TRowWriter(path("PRNTCODE.DBF", TStoreCode::None))
        .Row({{"NAME", "ESC/POS"}, {"C", "29,86,1"}, {"B1", "27,33,48"}, {"B0", "27,33,0"}, {"T1", "27,33,16"},
              {"T0", "27,33,0"}, {"D1", "27,33,32"}, {"D0", "27,33,0"}, {"O", "27,112,0,25,250"}, {"BLANK", "4"},
              {"INIT", "27,64,27,116,16"}});
    // This writer stays open until the function returns, as does the one for the order list below.
    // Nothing later in the function opens those tables, and both are closed before MakeStore
    // builds the indexes.
    TRowWriter ports(path("PRNTPORT.DBF", TStoreCode::None));
    // PORTID is the store number and the terminal id together, "100001" for store 100, which fills
    // its six characters. PORTPATH holds the NAME of the code set row written above.
    ports.Row({{"PORTID", store + "001"}, {"FILENAME", "NRECEIPT"}, {"PORTTYPE", "N"}, {"PORTNAME", "NRECEIPT"},
              {"PORTDESC", "Receipt printer"}, {"PORTPATH", "ESC/POS"}, {"PORTSTATUS", "I"},
              {"PORTPAR1", "127.0.0.1"}, {"CASH", "0"}, {"MAXCASH", "0"}});
    ports.Row({{"PORTID", store + "001"}, {"FILENAME", "NKITCHEN"}, {"PORTTYPE", "N"}, {"PORTNAME", "NKITCHEN"},
              {"PORTDESC", "Kitchen printer"}, {"PORTPATH", "ESC/POS"}, {"PORTSTATUS", "I"},
              {"PORTPAR1", "127.0.0.1"}, {"CASH", "0"}, {"MAXCASH", "0"}});
    WriteShoppers(dataDir, today);
    TRowWriter(path("AUTOTEXT.DBF", TStoreCode::None)).Row({{"CODE", "1"}, {"REASON", "Customer changed mind"}});
    // The account that generated charge sales are posted to. It is right-aligned here, while the
    // member 1001 in TRACKER is stored without padding, so the two tables hold the same number
    // differently.
    TRowWriter(path("DEBTORS.DBF", TStoreCode::None, true))
        .Row({{"ACCOUNTNUM", PadL("1001", 16)}, {"SHRTNAME", "ACME"}, {"TNAME", "Acme Pty Ltd"},
              {"LIMIT", "1000"}, {"CURRENTBAL", "0"}, {"DLOCBAL", "0"}, {"UPD", "F"}, {"SINCE", today}});
    // the supplies order list, nothing ordered yet
    TRowWriter buy(path("BUYLIST.DBF", TStoreCode::None));
    buy.Row({{"CODE", "R57"}, {"QTY", "0"}, {"ITEM", "Thermal receipt rolls 57 x 40 mm (box of 50)"}});
    buy.Row({{"CODE", "R80"}, {"QTY", "0"}, {"ITEM", "Thermal receipt rolls 80 x 80 mm (box of 24)"}});
    buy.Row({{"CODE", "K76"}, {"QTY", "0"}, {"ITEM", "Kitchen docket rolls 76 x 76 mm (box of 50)"}});
    buy.Row({{"CODE", "RIB"}, {"QTY", "0"}, {"ITEM", "Ink ribbons, black/red (pack of 5)"}});
}

// The NTX files of every table, built from its records.
void IndexTable(const std::string& dir, const TTableDef& t, const std::string& store) {
    // Renames the table and its index files by the same code, so for store 205 PLU__205.DBF gets
    // PLNUM205.NTX. It has to run after the rows are written, because each index is built from the
    // records present at that moment.
    TDbfTable table;
    table.SetDatabaseName(dir);
    table.SetTableName(NameForStore(t.File, t.Code, store));
    table.SetTranslateASCII(true);
    table.SetExclusive(true);
    table.Open();
    try {
        for (const auto& ix : t.Indexes)
            NtxCreateIndex(table, NameForStore(ix.File, t.Code, store), {ix.KeyExpr, "", false, false});
    } catch (...) {
        // The table is closed before the error goes on, so a failed index does not leave it open
        // exclusively.
        table.Close();
        throw;
    }
    table.Close();
}

void WriteIndexes(const std::string& dataDir, const std::string& debtorsDir, const TOptions& o) {
    // Tables designed without indexes are skipped and so are not opened at all.
    for (const auto& t : StoreTables())
        if (!t.Indexes.empty()) IndexTable(t.Folder == TFolder::Debtors ? debtorsDir : dataDir, t, o.Store);
    // The extra totals table made by FillStore is not in the list under its own name. Passing
    // "100" leaves the design names as they are, giving TRNUM100.NTX and TRNAM100.NTX.
    if (o.Store != "100") IndexTable(dataDir, *FindTable("TRSUM100.DBF"), "100");
}

} // namespace

// The alias file pointed at the new store, as TOptions::AliasFile says.
static void WriteAliases(const std::string& dataDir, const std::string& debtorsDir, const TOptions& options) {
    namespace fs = std::filesystem;
    // Tell is optional, and calling an empty std::function would throw.
    auto tell = [&](const std::string& text) {
        if (options.Tell) options.Tell(text);
    };
    if (options.AliasFile == "-") return;
    const char* common = std::getenv("POS_COMMON_DATA");
    const std::string file = options.AliasFile.empty() ? TDbfAliases::DefaultFileName() : options.AliasFile;
    // the machine's own alias file is another store's business unless asked for
    if (options.AliasFile.empty() && !(common && *common) && !options.DefaultAlias) {
        tell("the alias file " + file + " is left as it is (POS_COMMON_DATA is not set; --default-alias writes it)");
        return;
    }
    // The alias object is shared by the whole process, so it goes on using this file after the
    // function returns. SetFileName comes first so that the reads and writes below concern this
    // file.
    auto& aliases = TDbfAliases::Instance();
    aliases.SetFileName(file);
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    for (const auto& [name, folder] : {std::pair<std::string, std::string>{"POSPATH", dataDir + "/"},
                                       {"DEBTORSPATH", debtorsDir + "/"}}) {
        // The old value is read before Write replaces it, so that the caller can be told what was
        // lost. Paths are compared in normal form, so "/pos/./data/" and "/pos/data/" count as the
        // same and raise no message.
        const std::string was = aliases.Get(name);
        if (!was.empty() && fs::path(was).lexically_normal() != fs::path(folder).lexically_normal())
            tell("the alias file " + file + ": " + name + " was " + was + ", now " + folder);
        aliases.Write(name, folder);
    }
    tell("the alias file " + file + " points POSPATH at " + dataDir + "/");
}

// The store folder readable and writable by the account the terminals run under only
// (clerk codes are in its tables in the clear): the folders mkstore made 0700, the files in
// them 0600. A folder that was there before keeps its own mode and the command is told.
static void KeepToOwner(const std::string& dir, bool made, const std::function<void(const std::string&)>& tell) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A folder made here gets exactly 0700. For an older one the mode is only looked at, and the
    // message is given when group or others have any right on it and there is someone to tell.
    if (made) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    else if ((fs::status(dir, ec).permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none && tell)
        tell("the folder " + dir + " was there before and others may read it: chmod 700 " + dir);
    // Takes away the rights of group and others and leaves the owner's alone, so 0644 becomes
    // 0600. Links are passed over because changing permissions follows a link to its target, which
    // may lie elsewhere. Subfolders are changed only when the top folder was made by this run.
    // Files created later are not covered, so this comes last.
    for (auto e = fs::recursive_directory_iterator(dir, ec); !ec && e != fs::recursive_directory_iterator(); e.increment(ec))
        if (!e->is_symlink(ec) && (e->is_regular_file(ec) || (made && e->is_directory(ec))))
            fs::permissions(e->path(), fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, ec);
}

void MakeStore(const std::string& folder, const TOptions& options) {
    // The arguments are checked before any folder is made, so a refused call leaves nothing
    // behind.
    if (!IsStoreNumber(options.Store))
        throw EPosError("The store number must be exactly three digits, not \"" + options.Store + "\"");
    if (options.Items < 0) throw EPosError("The number of items cannot be negative");
    namespace fs = std::filesystem;
    std::error_code ec;
    // Absolute, normalised paths go into the alias file, where a relative one would depend on the
    // working folder. They also let the comparison at the end see that two spellings name one
    // folder.
    const std::string dataDir = fs::absolute(folder).lexically_normal().string();
    const std::string debtorsDir =
        options.DebtorsFolder.empty() ? dataDir : fs::absolute(options.DebtorsFolder).lexically_normal().string();
    // Has to be noted before the folders are created, since KeepToOwner treats new and older ones
    // differently.
    const bool madeData = !fs::exists(dataDir), madeDebtors = !fs::exists(debtorsDir);
    for (const auto& d : {dataDir, debtorsDir}) {
        fs::create_directories(d, ec);
        // Success is judged by whether the folder is there, so one that existed before passes too;
        // the error code only supplies the reason for the message.
        if (!fs::is_directory(d)) throw EPosError("Cannot make the folder " + d + ": " + ec.message());
    }
    for (const auto& t : StoreTables()) {
        // Every table of the design is created, including those FillStore puts no rows in, such as
        // POSHEAD and POSLINE, which fill up as sales are posted.
        const std::string dir = t.Folder == TFolder::Debtors ? debtorsDir : dataDir;
        TDbfTable::CreateTable(JoinPath(dir, NameForStore(t.File, t.Code, options.Store)), t.Fields);
    }
    // the store-wide settings table: the program refuses a data folder without it
    if (!fs::exists(ResolveFileName(dataDir, "Tovrin.dbf"))) TDBFIni::CreateSettingsTable(JoinPath(dataDir, "Tovrin.dbf"));
    FillStore(dataDir, debtorsDir, options);
    if (options.WriteIndexes) WriteIndexes(dataDir, debtorsDir, options);
    WriteAliases(dataDir, debtorsDir, options);
    KeepToOwner(dataDir, madeData, options.Tell);
    // When both are the same folder it has been handled already, and a second pass could repeat
    // the message.
    if (debtorsDir != dataDir) KeepToOwner(debtorsDir, madeDebtors, options.Tell);
}

// Copies the report layouts from the folder fixed at build time into a terminal folder, which must
// exist. Files of the same name are replaced. A template that cannot be copied throws, and those
// before it in the list stay copied.
void CopyReportTemplates(const std::string& terminal) {
    for (const char* t : {"receipt.rpt", "layby.rpt", "suspend.rpt", "EODReport.rpt", "POS-b-w.rpt", "TbSReport.rpt",
                          "debt_amt.rpt", "PosReorder.rpt", "POSStkValue.rpt"})
        std::filesystem::copy_file(JoinPath(POS_REPORTS_DIR, t), JoinPath(terminal, t),
                                   std::filesystem::copy_options::overwrite_existing);
}

// Makes the folder for a server shared by stores: debtors, members, vouchers and stock by store,
// with as many debtors, members and history rows as asked for. The debtor and member counts both
// include the demo account 1001; a member count below 1 is raised to 1, while a debtor count below
// 1 is refused.
void MakeFsServerFolder(const std::string& folder, int debtorCount, int memberCount, int historyRows) {
    if (debtorCount < 1) throw EPosError("The server needs at least the demo debtor");
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string dir = fs::absolute(folder).lexically_normal().string();
    const bool made = !fs::exists(dir);
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir)) throw EPosError("Cannot make the folder " + dir + ": " + ec.message());
    std::vector<TTableDef> tables;
    for (const char* name : {"DEBTORS.DBF", "INVHEAD.DBF", "INVLINE.DBF", "TRACKER.DBF", "CLUB.DBF", "TRACKLOG.DBF"})
        tables.push_back(*FindTable(name));
    // These two tables belong to the server alone and are not in StoreTables, so FindTable would
    // not find them. They also miss the upper-case pass there, so their field names are written in
    // capitals here.
    tables.push_back({"VOUCHER.DBF", TFolder::Data, TStoreCode::None,
                      {C("NUMBER", 16), D("SOLDDATE"), N("AMOUNT", 12, 2), N("BALANCE", 12, 2)},
                      {{"VOUCHNUM.NTX", "NUMBER"}}});
    tables.push_back({"STOCK.DBF", TFolder::Data, TStoreCode::None,
                      {C("STORE_ID", 3), C("STORENAME", 30), C("STOKCODE", 16), N("QTY", 12, 3)},
                      {{"STOCKCDE.NTX", "STOKCODE"}}});
    // The design names are used directly, which is right because none of these tables carries a
    // store code.
    for (const auto& t : tables) TDbfTable::CreateTable(JoinPath(dir, t.File), t.Fields);
    // Taken from the clock, unlike the fixed day in FillStore, so folders made on different days
    // differ in their dates.
    const std::string today = FormatDateTime("yyyymmdd", TClock::Now());
    {
        TRowWriter debtors(JoinPath(dir, "DEBTORS.DBF"));
        debtors.Row({{"ACCOUNTNUM", PadL("1001", 16)}, {"SHRTNAME", "ACME"}, {"TNAME", "Acme Pty Ltd"},
                     {"LIMIT", "1000"}, {"CURRENTBAL", "0"}, {"DLOCBAL", "0"}, {"UPD", "F"}, {"SINCE", today}});
        // Starts at 1 because the demo debtor is already written: a count of 3 adds 1002 and 1003.
        for (int i = 1; i < debtorCount; ++i) {
            const std::string n = std::to_string(1001 + i);
            debtors.Row({{"ACCOUNTNUM", PadL(n, 16)}, {"SHRTNAME", "D" + n}, {"TNAME", "Debtor " + n},
                         {"LIMIT", "500"}, {"CURRENTBAL", "0"}, {"DLOCBAL", "0"}, {"UPD", "F"}, {"SINCE", today}});
        }
    }
    {
        TRowWriter vouchers(JoinPath(dir, "VOUCHER.DBF"));
        // One voucher with its full value left and one with nothing left, so both cases can be
        // tried.
        vouchers.Row({{"NUMBER", "V100"}, {"SOLDDATE", today}, {"AMOUNT", "50"}, {"BALANCE", "50"}});
        vouchers.Row({{"NUMBER", "V200"}, {"SOLDDATE", today}, {"AMOUNT", "20"}, {"BALANCE", "0"}});
    }
    WriteShoppers(dir, today, std::max(memberCount, 1), historyRows);
    {
        TRowWriter stock(JoinPath(dir, "STOCK.DBF"));
        const char* stores[][2] = {{"100", "Main Street"}, {"200", "Harbour"}, {"300", "Hills"}};
        // The quantity rises by 5 with each row, 12 and 17 for the first store up to 32 and 37 for
        // the third, so every store and item has a figure that can be recognised.
        int qty = 12;
        for (const auto& s : stores)
            for (const char* code : {"S11", "S12"}) {
                stock.Row({{"STORE_ID", s[0]}, {"STORENAME", s[1]}, {"STOKCODE", code}, {"QTY", std::to_string(qty)}});
                qty += 5;
            }
    }
    // The writers above are closed by now, which the exclusive open needs. The store number has no
    // effect here, as names without a store code are not changed.
    for (const auto& t : tables) IndexTable(dir, t, "100");
    // An empty callback, so nothing is reported if the folder existed before and others can read
    // it.
    KeepToOwner(dir, made, nullptr);
}

} // namespace mkstore
