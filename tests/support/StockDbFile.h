#pragma once
// The central stock database of the tests: stock.fdb made with isql-fb in a folder of its
// own, the embedded engine's lock and temporary files there too, no server process. One
// per test program (the engine reads its folders once).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace postest {

struct TStockDbFile {
    TTempDir dir;
    std::string path = dir.file("stock.fdb");
    TStockDbFile() {
        setenv("FIREBIRD_LOCK", dir.path().c_str(), 1);
        setenv("FIREBIRD_TMP", dir.path().c_str(), 1);
        const std::string sql = "create database '" + path + "' user 'sysdba';\n"
                                "create table stock_ (store varchar(10), stokcode varchar(20), TOTALSTOCK numeric(15,4));\n"
                                "insert into stock_ values ('205', 'S1', 12.5);\n"
                                "insert into stock_ values ('310', 'S1', 3);\n"
                                "insert into stock_ values ('310', 'O''NEIL', 7.25);\n"
                                "insert into stock_ values ('205', 'S1'' or ''1''=''1', 99);\n"
                                "commit;\n";
        auto r = RunProgram({"/usr/bin/isql-fb", "-q"}, sql);
        if (r.exitCode != 0 || !std::filesystem::exists(path)) ADD_FAILURE() << "isql-fb: " << r.out;
    }
};

inline TStockDbFile& StockDb() {
    static TStockDbFile db;
    return db;
}

} // namespace postest
