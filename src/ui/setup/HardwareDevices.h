#pragma once
// The device tabs of the hardware page: the slip printer and suspend options on the
// receipt tab, the scanner with its price-embedded barcode plans, the rear display, the
// EFTPOS terminal, the weighing and printing scales, the security camera, the customer
// panel and the wristband reader. Their rows join the page's binder; their ports are
// claimed through the page while it shows and let go when it saves.
//
// Opening the page writes nothing: a port another device holds shows "None" (or clears
// the device's tick) on the page only, and is stored when the page is saved.
#include <QObject>
#include <QString>
#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TfHardware;

class THardwareDevices : public QObject {
    Q_OBJECT
public:
    explicit THardwareDevices(TfHardware& Page);

    // The result texts of the weighing test for a negative reading.
    static std::string ScaleErrorText(int Code);

    // --- receipt printer tab, device part
    QComboBox* ID_PrPort2;
    QComboBox* ID_ValidBaud;
    QComboBox* ID_Output2;
    QComboBox* ID_Output3;
    QComboBox* ID_Itemise;
    QLineEdit* ID_SuspendCopies;
    QComboBox* ID_StubSize;
    QCheckBox* ID_StubTrans;
    QCheckBox* ID_StubItem;
    QCheckBox* ID_StubHeader;
    // --- scanner
    QWidget* tsScanner;
    QCheckBox* ID_ScanEnabled;
    QComboBox* ID_ScanPort;
    QComboBox* ID_ScanBaud;
    QLineEdit* ID_PEPrefix;
    QSpinBox *ID_PluStart, *ID_PluLength, *ID_PriceStart, *ID_PriceLength;
    QLineEdit* ID_PEPrefix2;
    QSpinBox *ID_PluStart2, *ID_PluLength2, *ID_PriceStart2, *ID_PriceLength2;
    // --- rear display
    QWidget* tsRearDisplay;
    QCheckBox* ID_RearD;
    QComboBox* ID_RearType;
    QComboBox* ID_RearDispPort;
    QComboBox* ID_RearBaud;
    QLineEdit* ID_RearEndSale;
    QLineEdit* ID_RearClosed;
    QCheckBox* ID_RearShowQty;
    QPushButton* CM_TestRear;
    // --- EFTPOS
    QWidget* tsEftpos;
    QComboBox* cbEftposType;
    QStackedWidget* EftPages;
    QCheckBox* ID_EftOneWay;
    QCheckBox* ID_EftAskTwoWay;
    QComboBox* ID_EftPort;
    QLineEdit* ID_Merchant;
    QSpinBox* ID_EftTimeout;
    QCheckBox* ID_EftPrint;
    QCheckBox* ID_EftLog;
    QCheckBox* ID_Ingenico[5];   // tips, cash-out, combined receipt, duplicate, settlement prompt
    // --- scales
    QWidget* tsScales;
    QComboBox* ID_ScalePort;
    QComboBox* ID_ScaleBaud;
    QComboBox* ID_ScaleMode;
    QComboBox* ID_ScaleCommsMode;
    QPushButton* CM_Weigh;
    QLabel* lWeight;
    QComboBox* cbScaleType;
    QStackedWidget* ScalePages;
    QLineEdit* ID_WccpDir;
    QComboBox* cbScaleBarcodeFmt;
    QLineEdit* ID_PluCodeLength;
    QComboBox* cbFlagCode;
    // --- security camera
    QWidget* tsCamera;
    QComboBox* ID_CameraPort;
    QComboBox* ID_CameraBaud;
    // --- customer panel
    QWidget* tsCustomerPanel;
    QCheckBox* ID_PanelEnabled;
    QLineEdit *ID_PanelImage, *ID_PanelImageBk, *ID_PanelCustom, *ID_PanelFolder, *ID_PanelSwf;
    QRadioButton *rbSlides, *rbSwf;
    QSpinBox* ID_PanelDelay;
    QSpinBox* ID_PanelIdle;
    QCheckBox* ID_PanelFullscreen;
    QCheckBox* ID_PanelShowQty;
    QCheckBox* ID_PanelPicture;
    // --- clerk logon
    QWidget* tsClerkLogon;
    QComboBox* ID_WristbandPort;
    QComboBox* ID_WristbandBaud;
    QPushButton* CM_TestWristband;
    QLabel* lWristband;

    // The handlers, as the controls call them.
    void cbEftposTypeChange();
    void cbScaleTypeChange();
    // The user's choice of format: the PLU length and wccp.inf follow it.
    void cbScaleBarcodeFmtChange();
    void CM_WeighClick();
    void TestRearClick();
    void TestWristbandClick();
    void ID_PrintSuspendClick();

private:
    void BuildReceiptPart();
    void BuildScanner();
    void BuildRearDisplay();
    void BuildEftpos();
    void BuildScales();
    void BuildCamera();
    void BuildCustomerPanel();
    void BuildClerkLogon();
    void AddRows();
    void Load();
    void Values(std::map<std::string, std::string>& V);
    void ShowFormat(int Index);
    void SaveScaleSettings();
    void SaveRearDisplaySettings();
    // A port box filled with the free ports, showing Stored, claimed for Owner when another
    // owner does not hold it; refused, the box shows "None" or Tick is cleared.
    void LoadPort(QComboBox* Box, const std::string& Stored, const std::string& Owner, QCheckBox* Tick = nullptr);
    // A device whose tick says whether it is used: the claim follows the tick and the box.
    void TickedPortChange(QComboBox* Box, QCheckBox* Tick, const std::string& Owner);
    std::string Stored(const std::string& Control) const;
    void Browse(QLineEdit* Edit, const QString& Filter, bool Folder);

    TfHardware& P;
};
