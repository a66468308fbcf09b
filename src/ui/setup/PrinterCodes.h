#pragma once
// TfPrinterCodes "Setup Printer Codes": the rows of the printer code table PRNTCODE, each the
// byte lists one kind of printer needs for the print markup. The list picks a row, the
// boxes edit it; a code is checked when it is typed, and the row is written when the page
// moves to another row, posts, or closes.
#include <QString>
#include <map>
#include <string>

#include "ui/setup/Setup.h"
#include "ui/setup/TablePages.h"
#include "ui/setup/ZelChild.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class TDMTable;

class TfPrinterCodes : public TfZelChild {
    Q_OBJECT
public:
    TfPrinterCodes(QWidget* Host, TSetupLinksUi Links);
    ~TfPrinterCodes() override;

    void OpenPage() override;
    void ClosePage() override;

    QTableWidget* DBGrid1;
    // The box of a field ("NAME", "C", "B1" .. "INIT", "BLANK"); null for none.
    QLineEdit* Edit(const std::string& Field) const;
    QPushButton* NavButton(const QString& Name) const;   // "First" .. "Cancel"
    TSetupLinksUi Links;

    // Writes the boxes into the current row when they differ from it; false (and told)
    // when a code is not a list of bytes, and then nothing is written.
    bool PostRow();
    void Navigate(const QString& Button);
    void GoToRow(int Row);

private:
    bool eventFilter(QObject* o, QEvent* e) override;
    TDMTable* Table() const;
    void Show();       // the list and the current row's boxes
    void ShowRow();    // the current row's boxes
    void Seat();
    // The entry check of one box: a bad code is told and the box gets the stored value back.
    void CheckEntry(const std::string& Field);
    bool Touch() const;
    std::map<std::string, QLineEdit*> FEdits;
    TRecordGrid FRows;
};
