#pragma once
// TfHardware "Hardware Setup Options": one terminal's printers and ports. The options view
// holds the store's printer list, the port ticks, the receipt, kitchen and drawer choices;
// the printer view creates one printer or edits the one in hand, each change saved at once
// through the spooler form. Device tabs are added to Pages1 and join LoadSettings and
// SaveSettings through DeviceLoad and DeviceSave.
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bpl/print/PrinterPort.h"
#include "bpl/setup/ZelSettingsBinder.h"
#include "ui/setup/Setup.h"
#include "ui/setup/ZelChild.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class TPosPrinter;

class TfHardware : public TfZelChild {
    Q_OBJECT
public:
    TfHardware(QWidget* Host, TSetupLinksUi Links);
    ~TfHardware() override;

    void OpenPage() override;
    void ClosePage() override;
    void LoadSettings();
    // Writes the page's settings with the page disabled; enabled again whatever happens.
    void SaveSettings();
    void ShowPrinter(const std::string& Name);
    // "None", then each ticked serial port that no owner claims and that opens now.
    void FillDevicePorts(QStringList& List);
    // A device's port box: the drop-down lists the free ports and keeps the owner's own;
    // a change claims the chosen port for the owner, or puts the box back to "None" when
    // another owner holds it. The page's claims are let go when it saves.
    void PortBoxDropDown(QComboBox* Box, const std::string& Owner);
    void PortBoxChange(QComboBox* Box, const std::string& Owner);
    // The device tabs' own steps of loading and saving; DeviceValues adds the tabs' values
    // to the save before any row is checked or written.
    std::vector<std::function<void()>> DeviceLoad, DeviceSave;
    std::vector<std::function<void(TBindValues&)>> DeviceValues;
    TSettingsBinder& Binder() { return FBinder; }
    // What the page's controls show, as the binder carries it; a save writes only what
    // differs from what they showed when the page loaded (or last saved), so a value the
    // manager did not change is never written, whatever the control made of the stored one.
    TBindValues ShownValues();
    // A control the load itself changed (a port another owner holds): saved as shown.
    void LoadChanged(const std::string& Control) { FLoadForced.insert(Control); }
    // The named controls checked and written now when the manager changed them (a device
    // test writes its settings first); ESetupValue naming the refused boxes, nothing written.
    void SaveControls(const std::vector<std::string>& Controls);
    // Claims the port for the owner until the page saves; false when another owner holds it.
    bool ClaimPort(const std::string& Port, const std::string& Owner);
    class THardwareDevices* Devices = nullptr;

    // The serial and parallel ports the tick lists offer: COM1..COM6 and LPT1..LPT3, and
    // the device paths of POS_SERIAL_PORTS and POS_PARALLEL_PORTS (":"-separated).
    static QStringList ComPortNames();
    static QStringList LptPortNames();

    // --- options view
    QStackedWidget* Pages;
    QWidget* tsHardware;
    QWidget* tsEditPrinter;
    QTabWidget* Pages1;
    // The tabs in two rows of buttons above the pages (twelve do not fit one row).
    QWidget* TabRows = nullptr;
    QTableWidget* PrinterGrid;
    QPushButton* CM_AllAddNew;
    QPushButton* CM_AllEdit;
    QPushButton* CM_AllDelete;
    QPushButton* CM_Status;
    QCheckBox* ID_AvoidSMB;
    QListWidget* ID_AvComm;
    QListWidget* ID_AvLpt;
    QListWidget* lbClaims;
    QComboBox* ID_Receipt;
    QComboBox* ID_Output1;
    QComboBox* ID_KPPort[8];
    QComboBox* ID_KPOutput[8];
    QSpinBox* ID_LinesBefore;
    QSpinBox* ID_LinesAfter;
    QCheckBox* ID_CutPaper;
    QComboBox* ID_Drawer1;
    QCheckBox* ID_OpenDrawer;
    QPushButton* CM_TestNow;
    QWidget* tsKitchen;

    // --- printer view
    QStackedWidget* PrnPages;
    QWidget *tsNew, *tsCom, *tsLpt, *tsFile, *tsIo, *tsWin, *tsTcp;
    QComboBox* ID_DriverType;
    QComboBox* ID_NewPort;
    QLineEdit* ID_NewName;
    QLabel* lNewName;
    QPushButton* CM_DriverCreate;
    QPushButton* CM_Back;
    QGroupBox* gTest;
    QPushButton* CM_TestDrawer;
    QPushButton* CM_TestMessage;
    // serial
    QLineEdit* eComDesc;
    QComboBox* cbComRedirect;
    QComboBox* cbComPort;
    QComboBox* cbComBaud;
    QLineEdit* eCashLimit;
    QLabel* lCashNow;
    QCheckBox* cbComFlow;
    QCheckBox* cbComDsr;
    QComboBox* cbComCodes;
    // parallel
    QLineEdit* eLptDesc;
    QComboBox* cbLptRedirect;
    QComboBox* cbLptPort;
    QComboBox* cbLptCodes;
    // I/O port
    QLineEdit* eIoDesc;
    QComboBox* cbIoMode;
    // Windows (CUPS queues)
    QLineEdit* eWinDesc;
    QComboBox* cbWinCodes;
    QLabel* lWinQueue;
    // network
    QLabel* lTcpName;
    QLineEdit* eTcpDesc;
    QLineEdit* eTcpAddress;
    QComboBox* cbTcpRedirect;
    QComboBox* cbTcpCodes;

    TSetupLinksUi Links;
    const TPrinterRecord& Printer() const { return FPrinter; }
    char DriverLetter() const { return FDriver; }

    // The handlers, as the page's controls call them.
    void CM_AllAddNewClick();
    void CM_AllEditClick();
    void CM_AllDeleteClick();
    void CM_StatusClick();
    void ID_DriverTypeChange();
    void CM_DriverCreateClick();
    void ID_CommDescChange();
    void ID_AvCommClickCheck();
    void ChoosePrinter(QComboBox* Box);            // a printer box's drop-down
    void PrinterChosen(QComboBox* Box);            // and its change
    void ID_Drawer1DropDown();
    void ID_Drawer1Change();
    void TestNowClick();       // "Test Now": the default drawer
    void TestDrawerClick();    // "Test Drawer": the edited printer's drawer
    void TestMessageClick();   // "Test Message"
    void BackClick();          // "Back to Hardware Options"
    void Pages1Change(int Index);

private:
    bool eventFilter(QObject* o, QEvent* e) override;
    void BuildOptions();
    void BuildTabRows();
    void SyncTabRows();
    void BuildPrinterView();
    void FillPrinterGrid();
    void UpdateEditButton();
    void FillCodeLists();
    // The descriptions for a printer box: "None" then the list's descriptions.
    QStringList Descriptions(bool ForDrawer) const;
    std::string NameOfDescription(const QString& Description) const;
    QString DescriptionOfName(const std::string& Name) const;
    void FillRedirect(QComboBox* Box);
    void FillPortBox(QComboBox* Box, const QStringList& Ticked, const std::string& Current);
    void WritePortTicks();
    void ShowClaims();
    QStringList Ticked(QListWidget* List) const;
    // Writes R as the edited printer; false (told) when the row was not written.
    bool SaveEdited(const TPrinterRecord& R);
    // The printer view's boxes of Page by what they set, as shown.
    std::map<std::string, QString> PrinterBoxes(QWidget* Page) const;
    // The printer view's typed boxes taken before the page goes; EAbort (told) when a box
    // holds what the row cannot or a typed name was never created.
    void KeepTypedPrinter();
    void SendRedirect();
    void DrawerTest(const std::string& Printer);
    TfPrinterPort* Spooler() const;
    TPosPrinter* PosPrinter() const;
    bool Touch() const;

    TSettingsBinder FBinder;
    TBindValues FShown;
    TBindValues FLoadedView;                     // ShownValues when loaded or last saved
    std::set<std::string> FLoadForced;
    std::map<std::string, QString> FPrinterShown;   // PrinterBoxes when the printer was shown or saved
    std::vector<std::vector<std::string>> FGrid;   // the printer list, title row first
    TPrinterRecord FPrinter;
    char FDriver = 'F';
    std::string FRedirect;   // the pending redirect
    bool FLoading = false;
    QStringList FCandidates;
    QString FLastDescription;
    std::set<std::string> FOwners;   // the owners whose claims the page took
    void ReleaseClaims();
};
