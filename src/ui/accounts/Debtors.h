#pragma once
// TfDebtors: the debtors page. Docked in the setup navigator it browses DEBTORS; shown
// free-standing by PickDebtor it is the chooser of the sale's debtor (SelectDebtor).
#include <string>
#include <vector>

#include "ui/setup/ZelChild.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

class TfDebtors : public TfZelChild {
    Q_OBJECT
public:
    explicit TfDebtors(QWidget* Owner = nullptr);
    TfDebtors(InPanel, QWidget* Host);

    // The modal chooser: the chosen debtor becomes current (Debtors); leaving with a debtor
    // current asks whether to clear it.
    static void PickDebtor(bool CloseAfter);

    void OpenPage() override;

    // Sort orders: 1 short name, 2 trade name.
    void SortBy(int Order);
    // The quick search: the nearest row of the active order; red when none starts so.
    void QuickSearch(const QString& Text);
    // The ACCOUNTNUM of the current row ("" for none).
    std::string CurrentAccount() const;

    QTableWidget* Grid;
    QLineEdit* leQuickSearch;
    QPushButton *btnSortShortName, *btnTnameSort, *CM_Select, *CM_Done;
    QWidget* ClosePanel;

signals:
    void Finished(bool Selected);

private:
    struct TRow {
        std::string Account, Short, Trade, Contact;
    };
    void Build();
    void Load();
    void Fill();
    std::vector<TRow> FRows;
    int FOrder = 1;
};
