#pragma once
// TfMsgEditor "Reason Editor": the ready-made reason texts of AUTOTEXT.DBF, one tab per
// kind (CODE 1-6). A click on a reason edits it with the on-screen text prompt; the Delete
// key removes it at once.
#include <QWidget>
#include <vector>

#include "ui/setup/Setup.h"
#include "ui/setup/TablePages.h"
#include "ui/setup/ZelChild.h"

class QTabBar;
class QTableWidget;
class QPushButton;

class TfMsgEditor : public TfZelChild {
    Q_OBJECT
public:
    TfMsgEditor(QWidget* Host, TSetupLinksUi Links);
    ~TfMsgEditor() override;

    void OpenPage() override;
    void ClosePage() override;

    QTabBar* TabControl1;
    QTableWidget* DBGrid1;
    QPushButton* NavButton(const QString& Name) const;   // "First" .. "Cancel"
    TSetupLinksUi Links;

    void ChooseTab(int Index);
    void EditReason(int Row);   // the click on a reason cell
    void DeleteCurrent();       // the Delete key
    void Show();                // re-reads the rows of the tab into the grid

private:
    bool eventFilter(QObject* o, QEvent* e) override;
    void Navigate(const QString& Button);
    void GoToRow(int Row);
    void Shut();
    TRecordGrid FRows;
};
