#pragma once
// TfStockLookup (fStockLookup): the quantity of the keyed item at the other stores, from
// the shopper server or, with Stock:LocalLookup, from the other stores' tables.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;

class TfStockLookup : public QDialog {
    Q_OBJECT
public:
    explicit TfStockLookup(QWidget* parent = nullptr);
    ~TfStockLookup() override;

    // The sale controller's stock look-up handler: fills the list and shows it modally.
    void ShowStock(const std::string& StockCode);
    bool AskServer(const std::string& StockCode);
    bool ReadStoreTables(const std::string& StockCode);

    QLabel* lName;
    QTreeWidget* ListView1;   // "Store", "Name", "Qty"
    QPushButton* CM_Close;

private:
    void AddRow(const std::string& Store, const std::string& Name, const std::string& Qty);
};

extern TfStockLookup* fStockLookup;
