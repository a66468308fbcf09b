/*
 * Shows two lines of sale text in a small window and, when a port is configured, sends the same
 * text to a serial display. OpenDisplay takes the type, width and port from the store's settings.
 * ShowLines, ShowPairs and ShowItem each build two lines of exactly the display's width and pass
 * them to SendLines, which drops repeats, updates the window and writes to the port.
 */
#include "ui/print/RearDisplay.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "bpl/print/ZelCommDrv.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "ui/services/AnsiText.h"

TfRearDisplay* fRearDisplay = nullptr;

namespace {

// ClearLength is stored because a clear sequence may hold a zero byte, at which a string length
// would stop: the last entry has 5 bytes and ends in one. Its literal is split because 'C' is a
// hex digit and would be read as part of the escape before it.
struct TDisplayType {
    int Width;
    const char* Clear;
    int ClearLength;
};
// Generic, Citizen C220x-PD, DSP800, PosiFlex FD302.
const TDisplayType kTypes[] = {{16, "", 0}, {20, "\x1BI", 2}, {16, "\x1B\x40", 2}, {20, "\x1B\x40\x1F" "C\0", 5}};

// Cuts or pads to exactly Width: "Closed" at 16 gets ten spaces. SendLines relies on this, as it
// joins both lines without a separator.
std::string Fit(const std::string& Text, int Width) {
    std::string s = Text.substr(0, static_cast<size_t>(std::max(Width, 0)));
    s.resize(static_cast<size_t>(std::max(Width, 0)), ' ');
    return s;
}

// Puts the value at the right edge and gives the label what is left. At width 20 "$12.50" leaves
// 14 places for the label. A value wider than the display pushes the label out and is itself cut
// at the end.
std::string Pair(const std::string& Label, const std::string& Value, int Width) {
    const int room = Width - static_cast<int>(Value.size());
    std::string label = Label.substr(0, static_cast<size_t>(std::max(room, 0)));
    label.resize(static_cast<size_t>(std::max(room, 0)), ' ');
    return (label + Value).substr(0, static_cast<size_t>(Width));
}

}  // namespace

TfRearDisplay::TfRearDisplay(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("fRearDisplay");
    setWindowTitle(QStringLiteral("Rear Display"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(2);
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setBold(true);
    f.setPixelSize(22);
    for (QLineEdit** e : {&ID_Top, &ID_Bot}) {
        *e = new QLineEdit(this);
        (*e)->setReadOnly(true);
        (*e)->setFocusPolicy(Qt::NoFocus);
        (*e)->setFont(f);
        (*e)->setStyleSheet(QStringLiteral("QLineEdit { color: lime; background: black; border: 1px solid #333; }"));
        l->addWidget(*e);
    }
    ID_Top->setObjectName("ID_Top");
    ID_Bot->setObjectName("ID_Bot");
    setStyleSheet(QStringLiteral("background: black;"));
    setFixedWidth(20 * QFontMetrics(f).horizontalAdvance('W') + 24);
    fRearDisplay = this;
}

TfRearDisplay::~TfRearDisplay() {
    // An exception that left a destructor would end the program, so a failing port is only logged.
    try {
        ShowLines(Store ? Store->GetRearClosed() : std::string("Closed"), "");
        CloseDisplay();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Rear display: ") + e.what());
    }
    // Cleared only if it still points here, so a newer display stays registered.
    if (fRearDisplay == this) fRearDisplay = nullptr;
}

bool TfRearDisplay::IsOpen() const { return FDriver && FDriver->IsOpen(); }

void TfRearDisplay::OpenDisplay() {
    if (!Store) return;
    FEnabled = Store->GetRearD();
    // Read before the port check, because the window shows items even when no device is attached.
    FShowQuantity = LIni && LIni->ReadBoolSetting(41);
    const std::string port = Store->GetRearPort();
    if (!FEnabled || port.empty() || port == "None") return;
    FType = Store->GetRearType();
    // The type indexes kTypes, so a value outside 0 to 3 falls back to the generic entry.
    if (FType < 0 || FType > 3) FType = 0;
    FWidth = kTypes[FType].Width;
    // The previous driver goes first, since the new one may be for the same port.
    FDriver.reset();
    TPortUsage::CanUse(port, "Rear Display", true);
    FDriver = std::make_unique<TZELCommDriver>(port, true, "Rear Display");
    FDriver->SetBaudRate(Store->GetRearBaud());
    FDriver->SetDataBits(3);
    FDriver->SetParity(0);
    FDriver->SetStopBits(0);
    FDriver->Open();
}

void TfRearDisplay::CloseDisplay() {
    if (!FDriver) return;
    // The last lines finish first.
    std::this_thread::sleep_for(std::chrono::milliseconds(99));
    FDriver->Close();
    FDriver.reset();
}

void TfRearDisplay::ShowLines(const std::string& Top, const std::string& Bottom) {
    SendLines(Fit(Top, FWidth), Fit(Bottom, FWidth));
}

void TfRearDisplay::ShowPairs(const std::string& TopLabel, const std::string& TopValue, const std::string& BottomLabel,
                              const std::string& BottomValue) {
    SendLines(Pair(TopLabel, TopValue, FWidth), Pair(BottomLabel, BottomValue, FWidth));
}

// Line numbers start at 1; without a sale or with a number out of range the last text stays.
void TfRearDisplay::ShowItem(int LineNumber) {
    if (!CurrentSale || LineNumber < 1 || LineNumber > CurrentSale->ItemCount()) return;
    TSellItem& line = CurrentSale->Line(LineNumber);
    const std::string total = FormatMoney(line.LINETOT, true);
    std::string quantity, price;
    if (FShowQuantity) {
        quantity = line.QTY.ToString(3) + "kg" + (line.WeighItem && line.WeightKeyed ? "#" : "");
        price = FormatMoneyDec(line.UnitPrice(), false) + "/kg";
    }
    // Space for the description after the quantity and one blank: at width 20 a 7-character
    // quantity leaves 12, and no quantity leaves 19.
    const int room = std::max(FWidth - static_cast<int>(quantity.size()) - 1, 0);
    ShowLines(line.DisplayDescription().substr(0, static_cast<size_t>(room)) + " " + quantity, price + " " + total);
}

void TfRearDisplay::SendLines(const std::string& Top, const std::string& Bottom) {
    // The window's text doubles as the record of what was shown last, so an unchanged pair is not
    // sent again.
    if (QToAnsi(ID_Top->text()) == Top && QToAnsi(ID_Bot->text()) == Bottom) return;   // not stored: a comparison
    ID_Top->setText(AnsiToQ(Top));
    ID_Bot->setText(AnsiToQ(Bottom));
    if (!FEnabled || !FDriver || !FDriver->IsOpen()) return;
    // Type 0 has no clear sequence and gets spaces for both lines instead, 32 at width 16.
    std::string bytes = FType == 0 ? std::string(static_cast<size_t>(2 * FWidth), ' ')
                                   : std::string(kTypes[FType].Clear, static_cast<size_t>(kTypes[FType].ClearLength));
    bytes += '\x0B';
    bytes += Top + Bottom;
    FDriver->WriteString(bytes);
}
