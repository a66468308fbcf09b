#pragma once
// TfDepartment: the names of the store's departments ("D") or item groups ("G"), rows of
// the running totals. It adds rows and edits names and GL codes; it never touches totals.
#include <QWidget>
#include <vector>

#include "ui/setup/Setup.h"
#include "ui/setup/TablePages.h"
#include "ui/setup/ZelChild.h"

class QLabel;
class QPushButton;
class QTableWidget;
class TDMTable;

class TfDepartment : public TfZelChild {
    Q_OBJECT
public:
    // Kind: 'D' departments, 'G' groups; fixed for the page's life.
    static TfDepartment* CreateFor(QWidget* Host, char Kind, const TSetupLinksUi& Links);
    ~TfDepartment() override;

    void OpenPage() override;
    void ClosePage() override;

    QLabel* lCaption;
    QTableWidget* DBGrid1;   // "Number", "Description", "GL Code"
    QPushButton* btnDone;
    QPushButton* NavButton(const QString& Name) const;   // "Insert" .. "Cancel"
    char Kind() const { return FKind; }

    void Insert();                    // the navigator's Insert: number, then name
    void EditCell(int Row, int Col);  // the click on a cell

private:
    TfDepartment(QWidget* Host, char Kind, TSetupLinksUi Links);
    TDMTable& View() const;
    const char* Categ() const { return FKind == 'G' ? "8" : "1"; }
    void Navigate(const QString& Button);
    void Show();
    TSetupLinksUi Links;
    char FKind;
    TRecordGrid FRows;
};
