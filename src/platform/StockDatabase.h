#pragma once
// The central stock database (Firebird) that holds every store's stock on hand. An empty
// host opens the database file through the embedded engine; a host reaches
// "host:database" through the client's remote provider.
#include <string>
#include <utility>
#include <vector>

#include "common/Errors.h"

class EStockDatabase : public EPosError {
public:
    using EPosError::EPosError;
};

struct TStockDbLogin {
    std::string Host, Database, User, Password;
};

class TStockDatabase {
public:
    TStockDatabase() = default;
    ~TStockDatabase();
    TStockDatabase(const TStockDatabase&) = delete;
    TStockDatabase& operator=(const TStockDatabase&) = delete;

    // Raises EStockDatabase with the server's message when the database cannot be opened.
    // A login without a password is refused before anything connects.
    void Connect(const TStockDbLogin& Login);
    void Disconnect();
    bool Connected() const { return FDb != 0; }

    // (store, TOTALSTOCK) of every row of stock_ for the stock code; the code is a bound
    // parameter of the query. Numbers come as plain decimal text ("12.5").
    std::vector<std::pair<std::string, std::string>> StoreStock(const std::string& StockCode);

    // "host:database", or the database alone for the embedded engine.
    static std::string ConnectionString(const std::string& Host, const std::string& Database);

private:
    unsigned int FDb = 0;
};
