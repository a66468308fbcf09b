#pragma once
// TfStoreSelect (fStoreSelect): the destination store of a stock transfer, and the
// transfer itself: the docket, "TRANSFERS.ecr" and the sale discarded.
#include <QDialog>
#include <string>

class QPushButton;
class QTreeWidget;
class TfMain;

class TfStoreSelect : public QDialog {
    Q_OBJECT
public:
    explicit TfStoreSelect(QWidget* parent = nullptr);
    ~TfStoreSelect() override;

    // The store list, every STORLIST row but this store's (made when first shown).
    void LoadStores();
    std::string SelectedStore() const;
    std::string SelectedName() const;
    // Prints the docket, writes the transfer file and discards the sale; false (the sale
    // kept, no file) when the docket could not be printed or a line cannot be sent.
    bool PrintTransfer(TfMain& Main);

    QTreeWidget* ListView1;   // "Store", "Name"
    QPushButton* btnSave;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Save();
    bool FLoaded = false;
};

extern TfStoreSelect* fStoreSelect;
