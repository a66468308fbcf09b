/*
 * Runs the dialogs a room charge needs and hands their answers to ChargeRoomSale through
 * callbacks. ChargeRoom fills the callback set; when guests are to be shown, a new TfRoomCharge
 * lists them, and a click or a typed room number ends in ChooseGuest, which keeps the key and
 * writes name and room to PosGlobals. OK closes the dialog only with a guest and, where the group
 * is shown, a category; the callback then reads GuestKey and CategoryIndex. TfListSelection is the
 * simpler choice: one list, answered with an index or -1.
 */
#include "ui/tender/RoomCharge.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "bpl/shell/ZelGlobals.h"
#include "bpl/tender/ZelRoomCharge.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/KeyBoard.h"

namespace {

// Without PosGlobals the message is dropped, so a caller must refuse by its own return and not
// count on the box having been seen.
void Say(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// A whole number, nothing else around it.
bool WholeNumber(const QString& Text, int& Value) {
    bool ok = false;
    // toInt fails on trailing characters and on values beyond int, so "12a" and "3000000000" both
    // give false. Value is then 0 and means nothing.
    Value = Text.trimmed().toInt(&ok);
    return ok && !Text.trimmed().isEmpty();
}

QString ButtonStyle() {
    return QStringLiteral("QPushButton { background-color: palette(button); color: palette(window-text); "
                          "font-size: 12pt; }");
}

} // namespace

TfRoomCharge::TfRoomCharge(QWidget* parent) : QDialog(parent) {
    setObjectName("fRoomCharge");
    setWindowTitle(QStringLiteral("Room Charge Selections"));
    setFixedSize(620, 560);
    ID_Guest = new QTreeWidget(this);
    ID_Guest->setObjectName("ID_Guest");
    ID_Guest->setGeometry(10, 10, 600, 300);
    // The columns follow the tab-separated order of the guest lines, and ChooseGuest reads them
    // back by number, so a moved column needs a change there too.
    ID_Guest->setColumnCount(3);
    ID_Guest->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Room"), QStringLiteral("Key")});
    ID_Guest->setRootIsDecorated(false);
    ID_Guest->setColumnWidth(0, 240);   // the tab stops at 240 and 300
    ID_Guest->setColumnWidth(1, 60);
    QFont big = ID_Guest->font();
    big.setPointSize(12);
    ID_Guest->setFont(big);
    connect(ID_Guest, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ChooseGuest(item); });

    gbCategory = new QGroupBox(QStringLiteral(" Room Charge Category "), this);
    gbCategory->setObjectName("gbCategory");
    gbCategory->setGeometry(10, 318, 600, 150);

    btnRoomNumber = new QPushButton(QStringLiteral("Enter Room Number"), this);
    btnRoomNumber->setObjectName("btnRoomNumber");
    btnRoomNumber->setGeometry(10, 484, 200, 60);
    connect(btnRoomNumber, &QPushButton::clicked, this, [this] { EnterRoomNumber(); });

    CM_OK = new QPushButton(QStringLiteral("OK"), this);
    CM_OK->setObjectName("CM_OK");
    CM_OK->setGeometry(330, 484, 130, 60);
    connect(CM_OK, &QPushButton::clicked, this, [this] { OkClick(); });
    CM_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    CM_Cancel->setObjectName("CM_Cancel");
    CM_Cancel->setGeometry(480, 484, 130, 60);
    connect(CM_Cancel, &QPushButton::clicked, this, [this] { reject(); });
    for (QPushButton* b : {btnRoomNumber, CM_OK, CM_Cancel}) {
        b->setStyleSheet(ButtonStyle());
        // Push buttons in a QDialog are auto-default, so Enter could otherwise press one of them.
        b->setAutoDefault(false);
    }
}

void TfRoomCharge::FillCategories() {
    const std::vector<std::string> lines = RoomChargeCategories();
    std::vector<int> shown;
    // Blank lines get no button but still count: with "A", "" and "B", shown holds 0 and 2, and
    // B's button reports 2.
    for (size_t i = 0; i < lines.size(); ++i)
        if (!QString::fromStdString(lines[i]).trimmed().isEmpty()) shown.push_back(static_cast<int>(i));
    const int count = static_cast<int>(shown.size());
    // About three to a column: 3 categories give 1 column of 3 rows, 4 give 2 columns of 2, and 7
    // give (7 - 1) / 3 + 1 = 3 columns and (7 + 3 - 1) / 3 = 3 rows.
    const int columns = count < 2 ? 1 : (count - 1) / 3 + 1;
    const int rows = (count + columns - 1) / std::max(columns, 1);
    auto* grid = new QGridLayout(gbCategory);
    for (int n = 0; n < count; ++n) {
        const int line = shown[static_cast<size_t>(n)];
        auto* b = new QRadioButton(AnsiToQ(lines[static_cast<size_t>(line)]), gbCategory);
        b->setProperty("Line", line);
        QFont f = b->font();
        f.setPointSize(12);
        b->setFont(f);
        // Columns fill from top to bottom: with 3 rows, n = 4 lands in row 1, column 1.
        grid->addWidget(b, n % std::max(rows, 1), n / std::max(rows, 1));
        CategoryButtons.push_back(b);
    }
}

int TfRoomCharge::CategoryIndex() const {
    // isHidden tells whether the group itself was switched off. isVisible would also be false once
    // the dialog has closed, and ChargeRoom asks for the category after that.
    if (gbCategory->isHidden()) return -1;
    for (QRadioButton* b : CategoryButtons)
        if (b->isChecked()) return b->property("Line").toInt();
    return -1;
}

bool TfRoomCharge::ChooseGuest(QTreeWidgetItem* Item) {
    if (!Item) return false;
    int key = 0;
    // A key that is no whole number names no guest of the hotel's file.
    if (!WholeNumber(Item->text(2), key)) {
        // A refused row also drops an earlier choice, so OK can't go through with the previous
        // guest's key.
        ID_Guest->clearSelection();
        ID_Guest->setCurrentItem(nullptr);
        FChosen = false;
        return false;
    }
    ID_Guest->setCurrentItem(Item);
    if (PosGlobals) {
        PosGlobals->GuestName = QToAnsi(Item->text(0));
        PosGlobals->RoomNo = QToAnsi(Item->text(1));
    }
    FGuestKey = key;
    FChosen = true;
    return true;
}

void TfRoomCharge::EnterRoomNumber() {
    if (!fKeyBoard) return;
    try {
        // The number is compared as text, so 12 finds "12" but not "12A". The first match in list
        // order wins; with no match the present choice stays.
        const QString room = QString::number(fKeyBoard->EnterInteger(0, "Enter Room ID"));
        for (int i = 0; i < ID_Guest->topLevelItemCount(); ++i)
            if (ID_Guest->topLevelItem(i)->text(1) == room) {
                ChooseGuest(ID_Guest->topLevelItem(i));
                return;
            }
    } catch (const EAbort&) {
        // Exit on the keyboard: nothing chosen.
    }
}

void TfRoomCharge::OkClick() {
    // The category is tested first, so when both are missing the user hears of the category. A
    // hidden group asks for nothing.
    if (!gbCategory->isHidden() && CategoryIndex() < 0) {
        Say("Please select a room charge category.", "Unable to Proceed");
        return;
    }
    if (!FChosen || !ID_Guest->currentItem()) {
        Say("Please select a Customer", "Unable to Proceed");
        return;
    }
    accept();
}

bool TfRoomCharge::ShowGuests(const std::string& System, const std::vector<std::string>& Guests) {
    FSystem = System;
    ID_Guest->clear();
    // A line with fewer than three parts leaves the other columns empty. An empty key is no whole
    // number, so such a guest is listed but can't be chosen. Parts past the third are ignored.
    for (const std::string& g : Guests) {
        const QStringList parts = AnsiToQ(g).split(QLatin1Char('\t'));
        auto* item = new QTreeWidgetItem(ID_Guest);
        for (int c = 0; c < 3 && c < parts.size(); ++c) item->setText(c, parts[c]);
    }
    // The buttons are kept for later showings, since filling again would add a second set to the
    // group.
    if (CategoryButtons.empty()) FillCategories();
    // Under HIRUM no category is asked and CategoryIndex gives -1; under RMS a room can't be
    // typed.
    gbCategory->setVisible(System != "HIRUM");
    btnRoomNumber->setVisible(System != "RMS");
    // clear() has deleted the old rows, so a choice from an earlier showing must not carry over.
    FChosen = false;
    while (exec() == QDialog::Accepted)
        if (FChosen) return true;
    return false;
}

bool TfRoomCharge::ChargeRoom(bool& Done) {
    QWidget* owner = QApplication::activeModalWidget();
    TRoomChargeDialogs d;
    d.ShowGuests = [owner](const std::string& System, const std::vector<std::string>& Guests, int& Key, int& Category) {
        // The dialog lives only for this call, so key and category are copied out before it is
        // destroyed. On Cancel both outputs stay as they were.
        TfRoomCharge dialog(owner);
        if (!dialog.ShowGuests(System, Guests)) return false;
        Key = dialog.GuestKey();
        Category = dialog.CategoryIndex();
        return true;
    };
    d.SelectFromList = [](const std::vector<std::string>& Items) { return TfListSelection::Select(Items); };
    d.EnterText = [](const std::string& Start, const std::string& Title) -> std::optional<std::string> {
        if (!PosGlobals) return std::nullopt;
        return PosGlobals->AskText(Start, 10, Title, true);   // held to DEBTOR_ACC by the charge
    };
    return ChargeRoomSale(Done, d);
}

TfListSelection::TfListSelection(QWidget* parent) : QDialog(parent) {
    setObjectName("fListSelection");
    setWindowTitle(QStringLiteral("List Selection"));
    setFixedSize(400, 420);
    lbItems = new QListWidget(this);
    lbItems->setObjectName("lbItems");
    lbItems->setGeometry(10, 10, 380, 320);
    QFont f = lbItems->font();
    f.setPointSize(12);
    lbItems->setFont(f);
    btnYes = new QPushButton(QStringLiteral("Yes"), this);
    btnYes->setObjectName("btnYes");
    btnYes->setGeometry(110, 344, 130, 60);
    btnNo = new QPushButton(QStringLiteral("No"), this);
    btnNo->setObjectName("btnNo");
    btnNo->setGeometry(260, 344, 130, 60);
    for (QPushButton* b : {btnYes, btnNo}) {
        b->setStyleSheet(ButtonStyle());
        b->setAutoDefault(false);
    }
    connect(btnYes, &QPushButton::clicked, this, [this] {
        // A row can be current without being selected, for instance when the list has only gained
        // the focus, so both are tested.
        if (lbItems->currentRow() < 0 || !lbItems->currentItem()->isSelected()) {
            Say("Please select an option", "POS");
            return;
        }
        FResult = lbItems->currentRow();
        accept();
    });
    connect(btnNo, &QPushButton::clicked, this, [this] {
        FResult = -1;
        reject();
    });
}

int TfListSelection::Select(const std::vector<std::string>& Items) {
    TfListSelection dialog(QApplication::activeModalWidget());
    for (const std::string& i : Items) dialog.lbItems->addItem(AnsiToQ(i));
    // The result of exec isn't needed: FResult starts at -1 and takes a row only on Yes, so Escape
    // reads the same as No.
    dialog.exec();
    return dialog.FResult;
}
