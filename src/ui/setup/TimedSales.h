#pragma once
// TfTimedSales "Timed Sales": the price tables of TIMESALE.DBF, a name and twelve periods
// of minutes and price each. Rows are added and edited here, never deleted; a pending
// edit is posted when the row changes or the page closes.
#include <QWidget>

#include "ui/setup/RecordHolds.h"
#include "ui/setup/Setup.h"
#include "ui/setup/TypedWrite.h"
#include "ui/setup/ZelChild.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfTimedSales : public TfZelChild {
    Q_OBJECT
public:
    static constexpr int kPeriods = 12;
    TfTimedSales(QWidget* Host, TSetupLinksUi Links);
    ~TfTimedSales() override;

    void OpenPage() override;
    void ClosePage() override;

    QLineEdit* eName;
    QLineEdit* eQty[kPeriods];     // "QTY1" .. "QTY12": minutes
    QLineEdit* ePrice[kPeriods];   // "PRICE1" .. "PRICE12"
    QPushButton* NavButton(const QString& Name) const;   // "Insert" .. "Cancel"
    TSetupLinksUi Links;

    void NumberClick(QLineEdit* Edit);   // the click on a minutes or price edit

private:
    bool eventFilter(QObject* o, QEvent* e) override;
    void Navigate(const QString& Button);
    void ShowRow();
    // The complaint about Text for Field, "" when it was written into the row's edit (or
    // owed, the row held elsewhere).
    std::string WriteField(const std::string& Field, const std::string& Text);
    // The name as typed, when its field refuses it (told, EAbort): nothing is posted.
    void CheckName();
    // The row shown put in edit, or a pending edit of it posted, only while its record still
    // holds it (another terminal may delete it or pack the table): else EDbfRecordGone and
    // the edit dropped.
    void EditShown();
    void PostShown();
    // The row is known by its whole record: two rows may share a name.
    TShownRowCheck ShownRow() const;
    records::StoredRow FShown;   // the row as the file held it when shown or last posted
    bool FShowing = false;
    bool FTelling = false;
    TOwedWrites FOwed;   // what the boxes show and a held row has not taken yet
};
