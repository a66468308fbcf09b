/*
 * Asks for a seat or a table and returns it as text. SelectTableOrSeat either takes a typed name
 * from the on-screen keyboard or opens a TfSeat, whose mode and grid size it sets before exec
 * because the buttons are built when the dialog is shown. A grid button, the keypad and Cancel
 * each leave their answer in Chosen, which is read after the picker closes.
 */
#include "ui/tender/SeatForm.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/KeyBoard.h"

using zeldata::TrimText;

namespace {

// Without an ini the default stands, so the picker still opens with its 10 by 3 grid.
int StoreInt(const char* Key, int Default) { return Ini ? Ini->ReadInteger("Options", Key, Default) : Default; }
std::string FlagNaming() { return Ini ? Ini->ReadString("UI", "FlagNaming", "Flag") : std::string("Flag"); }

} // namespace

// 1234 becomes "123" and -5 becomes "0".
std::string SeatFromNumber(long long Number) { return std::to_string(Number < 0 ? 0 : Number).substr(0, 3); }

TfSeat::TfSeat(QWidget* parent) : QDialog(parent) {
    setObjectName("fSeat");
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    lCaption = new QLabel(this);
    lCaption->setObjectName("lCaption");
    lCaption->setGeometry(15, 8, 500, 30);
    lCaption->setStyleSheet("font-size: 14pt;");
    SB_Keypad = new QPushButton(QStringLiteral("&Keypad"), this);
    SB_Keypad->setObjectName("SB_Keypad");
    SB_None = new QPushButton(QStringLiteral("Cancel"), this);
    SB_None->setObjectName("SB_None");
    SB_None->setDefault(true);
    connect(SB_Keypad, &QPushButton::clicked, this, &TfSeat::KeypadClick);
    connect(SB_None, &QPushButton::clicked, this, &TfSeat::reject);
}

// Escape and closing the window come through here as well as the Cancel button, so they leave the
// same mark.
void TfSeat::reject() {
    Chosen = "-";
    QDialog::reject();
}

void TfSeat::BuildSeats() {
    // A second showing builds the grid anew, so the buttons of the first must go or both sets
    // would lie on top of each other.
    for (QPushButton* b : Seats) delete b;
    Seats.clear();
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            // Numbers run along the rows from 1: with 10 columns, r = 1 and c = 2 give 13.
            auto* b = new QPushButton(QString::number(r * Columns + c + 1), this);
            b->setObjectName(QStringLiteral("SB_Seat%1").arg(r * Columns + c + 1));
            b->setGeometry(15 + 51 * c, 47 + 55 * r, 40, 40);
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this, [this, b] {
                Chosen = QToAnsi(b->text());   // not typed: the button's own caption
                accept();
            });
            // Qt has already shown the dialog's children when showEvent runs, so a button added
            // there stays hidden without this.
            b->show();
            Seats.push_back(b);
        }
    // For 10 by 3 this is 539 by 293: the last seat row ends at 197 and the bottom buttons start
    // at 233.
    setFixedSize(539 + 51 * (Columns - 10), 128 + 55 * Rows);
    SB_Keypad->setGeometry(15, height() - 60, 110, 48);
    SB_None->setGeometry(width() - 125, height() - 60, 110, 48);
}

void TfSeat::showEvent(QShowEvent* e) {
    BuildSeats();
    QDialog::showEvent(e);
}

void TfSeat::KeypadClick() {
    if (!fKeyBoard) return;
    try {
        const std::string title = SeatMode == 0 ? "Enter Seat Number" : "Enter table " + FlagNaming();
        // If the prompt throws, the assignment isn't reached and Chosen keeps its value.
        Chosen = SeatFromNumber(fKeyBoard->EnterInteger(0, title));
        accept();
    } catch (const EPosError&) {
        // Exit in the prompt: the picker stays open.
    }
}

std::string SelectTableOrSeat(int Mode) {
    // Table names are typed in this mode. Leaving the prompt gives an empty string, whereas the
    // picker's Cancel gives "-".
    if (Mode == 1 && Store && Store->GetTableFlagsMode() == 3 && fKeyBoard) {
        fKeyBoard->RequireText = true;
        struct TClear {
            // A destructor lowers the flag on every way out, an exception included; otherwise it
            // would stay set on the shared keyboard.
            ~TClear() {
                if (fKeyBoard) fKeyBoard->RequireText = false;
            }
        } clear;
        // the sale's id in the journal (SALE_ID) and on the table requests: held to that field,
        // a refusal said and asked again at what was typed
        const TFieldRule rule = TextRuleOf(DM ? &DM->tPosHead : nullptr, "SALE_ID", 10);
        // left: no table
        return AskTextUntilTaken(
                   "Table " + FlagNaming(), rule, "",
                   [&rule](const std::string& s) {
                       return fKeyBoard->AskText(s, rule.Def.Width, "Enter table " + FlagNaming(), true);
                   },
                   [](const std::string& why) {
                       if (PosGlobals) PosGlobals->MessageOk(why, "Sorry");
                   })
            .value_or(std::string());
    }
    TfSeat picker(QApplication::activeWindow());
    picker.SeatMode = Mode;
    if (Mode == 1) {
        picker.Columns = StoreInt("FlagsX", 10);
        picker.Rows = StoreInt("FlagsY", 3);
        picker.lCaption->setText(AnsiToQ("Select table " + FlagNaming()));
    } else {
        picker.Columns = StoreInt("SeatsX", 10);
        picker.Rows = StoreInt("SeatsY", 3);
        picker.lCaption->setText(QStringLiteral("Select seat at table"));
    }
    picker.setWindowTitle(picker.lCaption->text());
    picker.exec();
    return TrimText(picker.Chosen);
}

std::string SelectSeat() { return SelectTableOrSeat(0); }

void SelectTable(std::string& Flag) { Flag = SelectTableOrSeat(1); }
