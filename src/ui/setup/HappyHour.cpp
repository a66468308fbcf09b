/*
 * Edits the happy hour rows of the current store, shown as a list of names beside the boxes of the
 * row selected. OpenPage filters and opens the table, Fill builds the list with FRecNos beside it,
 * and GoToRow moves the table to a row for ShowRow to put in the boxes. A changed box goes through
 * WriteRow to StoreRow, which compares the boxes with FShown and writes only the fields that
 * differ. FWriting mutes the boxes' signals while code fills them, and ShowRow does nothing while
 * it is set. A write still owed in FOwed and an edit not yet posted are dealt with before the row
 * is left or the page closes.
 */
#include "ui/setup/HappyHour.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QVBoxLayout>

#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"
#include "ui/setup/RecordHolds.h"
#include "ui/setup/TablePages.h"
#include "ui/shell/KeyEntryModel.h"

namespace {
constexpr TSettingId kPointsHappyX = 180;
// The order is the order of the characters in DAYS, Sunday first, so "1000001" is Sunday and
// Saturday. The names also make the check boxes' object names, as "cbSunday".
const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kNoMenu = "No Menu Change";

// Without PosGlobals the message is dropped and the caller goes on.
void Tell(const std::string& Text, const char* Caption = "POS") {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}
void Say(const std::string& Text) { Tell(Text); }
constexpr const char* kWhat = "The happy hour";
const char* const kAmountLabel = "Discount/surcharge Amount";
std::string Field(TDbfTable& t, const char* Name) { return zeldata::TrimText(t.FieldByName(Name).AsString()); }
// Two digits of a stored time as a number: "1130" gives 11 from 0 and 30 from 2. Text too short
// for both digits gives 0, so a blank time shows as 00:00.
int Part(const std::string& Hhmm, size_t From) {
    const std::string two = Hhmm.size() >= From + 2 ? Hhmm.substr(From, 2) : std::string();
    return two.empty() ? 0 : std::atoi(two.c_str());
}
QSpinBox* Spinner(QWidget* Parent, const char* Name, int Low, int High) {
    auto* s = new QSpinBox(Parent);
    s->setObjectName(Name);
    s->setRange(Low, High);
    return s;
}
} // namespace

namespace {
// The list's rows by record number, each item holding its name as the file held it: a pack
// at another terminal may have put another row at a record shown, so the record is checked
// (locked) before it is written or deleted. EDbfRecordGone, nothing written, if it moved.
void EnsureListedRow(TDMTable& t, const std::vector<uint32_t>& Recs, const QListWidget* List) {
    // Recs and the list's items run in step, both filled by Fill, so the index of the record
    // number is also the index of its item.
    for (size_t i = 0; i < Recs.size(); ++i)
        if (Recs[i] == t.RecNo()) {
            if (const QListWidgetItem* it = List->item(int(i)))
                records::EnsureRecordHolds(t, Recs[i], "CATEGORY", it->data(Qt::UserRole).toByteArray().toStdString());
            return;
        }
}
// The row shown put in edit, only while it is live and still at its record.
void EditListedRow(TDMTable& t, const std::vector<uint32_t>& Recs, const QListWidget* List) {
    // In any state but Browse there is nothing to start: after a rename, for example, the row is
    // already in edit and the caller's fields join that edit.
    if (t.State() != TDataSetState::Browse) return;
    EditShownRow(t, [&](TDbfTable&, uint32_t) { EnsureListedRow(t, Recs, List); });
}
} // namespace

// Builds the controls and connects their signals last, so that giving cbPointsX its items does not
// reach WriteRow.
TfHappyHour::TfHappyHour(QWidget* Host, TSetupLinksUi L) : TfZelChild(InPanel{}, "Happy Hour Editor", Host), Links(std::move(L)) {
    setObjectName("fHappyHour");
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    ID_Category = new QListWidget(this);
    ID_Category->setObjectName("ID_Category");
    ID_Category->setFixedWidth(160);
    left->addWidget(ID_Category, 1);
    const auto navigate = [this](const QString& n) {
        // Read at each press. It is -1 when no row is selected, and GoToRow ignores a row outside
        // the list, so Prior on the first row and Next on the last do nothing.
        const int row = ID_Category->currentRow();
        try {
            if (n == "Insert") Insert();
            else if (n == "Prior") GoToRow(row - 1);
            else if (n == "Next") GoToRow(row + 1);
            else if (n == "Delete" && row >= 0) {
                // The edit in progress is posted first, so that the delete starts from a table
                // with nothing pending.
                PostPending();
                TDMTable& t = DM->tHappyHour;
                DeleteShownRow(t, [this, &t](TDbfTable&, uint32_t) { EnsureListedRow(t, FRecNos, ID_Category); });
                // The record numbers and the list have to be built again, or FRecNos would still
                // hold the deleted row.
                Fill();
            }
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            Tell(FailureText(e, "The happy hour", "changed"));
        }
    };
    // two rows under the list
    auto* nav = new QHBoxLayout;
    AddNavigatorButtons(this, nav, {"Insert", "Prior"}, navigate);
    left->addLayout(nav);
    nav = new QHBoxLayout;
    AddNavigatorButtons(this, nav, {"Next", "Delete"}, navigate);
    left->addLayout(nav);
    top->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* days = new QGroupBox("Which Days", this);
    auto* dl = new QGridLayout(days);
    for (int i = 0; i < 7; ++i) {
        Day[i] = new QCheckBox(kDays[i], days);
        Day[i]->setObjectName(QString("cb") + kDays[i]);
        dl->addWidget(Day[i], i / 3, i % 3);
        // "clicked" comes from the user only, not from setChecked, so ShowRow can set the boxes
        // without a write.
        connect(Day[i], &QCheckBox::clicked, this, [this] { WriteRow(); });
    }
    right->addWidget(days);
    auto* when = new QGroupBox("When", this);
    auto* wl = new QGridLayout(when);
    StartHour = Spinner(when, "StartHour", 0, 23);
    StartMin = Spinner(when, "StartMin", 0, 59);
    EndHour = Spinner(when, "EndHour", 0, 23);
    EndMin = Spinner(when, "EndMin", 0, 59);
    wl->addWidget(new QLabel("Start Time", when), 0, 0);
    wl->addWidget(StartHour, 0, 1);
    wl->addWidget(StartMin, 0, 2);
    wl->addWidget(new QLabel("End Time", when), 1, 0);
    wl->addWidget(EndHour, 1, 1);
    wl->addWidget(EndMin, 1, 2);
    right->addWidget(when);
    auto* much = new QGroupBox("How Much", this);
    auto* ml = new QGridLayout(much);
    PriceLevel = Spinner(much, "PriceLevel", 1, 6);
    ml->addWidget(new QLabel("Price Level", much), 0, 0);
    ml->addWidget(PriceLevel, 0, 1);
    cbDiscount = new QComboBox(much);
    cbDiscount->setObjectName("cbDiscount");
    ml->addWidget(new QLabel("Existing Discount", much), 1, 0);
    ml->addWidget(cbDiscount, 1, 1);
    eDiscDol = new QLineEdit(much);
    eDiscDol->setObjectName("eDiscDol");
    // Lets eventFilter see the press that opens the money prompt on a touch screen.
    eDiscDol->installEventFilter(this);
    ml->addWidget(new QLabel(kAmountLabel, much), 2, 0);
    ml->addWidget(eDiscDol, 2, 1);
    cbContinue = new QCheckBox("Continue against a table until the table is finalised", much);
    cbContinue->setObjectName("cbContinue");
    ml->addWidget(cbContinue, 3, 0, 1, 2);
    cbMenu = new QComboBox(much);
    cbMenu->setObjectName("cbMenu");
    ml->addWidget(new QLabel("Main Menu :", much), 4, 0);
    ml->addWidget(cbMenu, 4, 1);
    right->addWidget(much);
    cbActive = new QCheckBox("Active", this);
    cbActive->setObjectName("cbActive");
    right->addWidget(cbActive);
    auto* pts = new QHBoxLayout;
    pts->addWidget(new QLabel("Multiply F/S points by a value", this));
    cbPointsX = new QComboBox(this);
    cbPointsX->setObjectName("cbPointsX");
    // The index is the multiplier and is what the setting stores, so the order must stay: "X 2" is
    // kept as 2.
    cbPointsX->addItems({"X 0", "X 1", "X 2", "X 3"});
    pts->addWidget(cbPointsX);
    right->addLayout(pts);
    btnDone = new QPushButton("&Done", this);
    btnDone->setObjectName("btnDone");
    connect(btnDone, &QPushButton::clicked, this, [this] { close(); });
    right->addWidget(btnDone);
    right->addStretch();
    top->addLayout(right, 1);

    // Unlike "clicked", these signals also fire when code sets a value, which is why ShowRow and
    // OpenPage hold FWriting meanwhile.
    for (QSpinBox* s : {StartHour, StartMin, EndHour, EndMin, PriceLevel})
        connect(s, &QSpinBox::valueChanged, this, [this] { WriteRow(); });
    // cbPointsX is no field of the row: BoxValues leaves it out, and its choice is written in
    // ClosePage.
    for (QComboBox* c : {cbDiscount, cbMenu, cbPointsX})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { WriteRow(); });
    // A refused amount is told by AmountFits and nothing is written.
    connect(eDiscDol, &QLineEdit::editingFinished, this, [this] {
        if (AmountFits()) WriteRow();
    });
    connect(cbContinue, &QCheckBox::clicked, this, [this] { WriteRow(); });
    // ACTIVE has its own write in ActiveClick, since it is neither in BoxValues nor in FShown.
    connect(cbActive, &QCheckBox::clicked, this, [this] { ActiveClick(); });
    // A click on a name both selects the row and asks for a new name; Prior and Next select
    // without asking.
    connect(ID_Category, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { Rename(ID_Category->row(it)); });
    resize(640, 520);
}

// The filter is taken off as well, because the table belongs to the data module and outlives the
// page.
TfHappyHour::~TfHappyHour() {
    if (DM) {
        ReleaseTableQuietly(DM->tHappyHour);
        DM->tHappyHour.SetFilterText({});
    }
}

QPushButton* TfHappyHour::NavButton(const QString& Name) const { return findChild<QPushButton*>("nav" + Name); }

void TfHappyHour::OpenPage() {
    btnDone->setVisible(!Embedded());
    // Clearing and filling the combo boxes changes their index, and WriteRow would take that for a
    // choice of the user.
    FWriting = true;
    cbMenu->clear();
    cbMenu->addItem(kNoMenu, QString("X"));
    // Without the menu model only "No Menu Change" is offered and a stored menu is kept.
    if (auto* menus = dynamic_cast<TZelMenu*>(Menu)) {
        std::vector<std::string> names;
        try {
            menus->LoadMenuNames(names, false, false);
        } catch (const std::exception& e) {
            // Told only: the page still opens.
            Tell(FailureText(e, "The menu names", "read"));
        }
        for (const auto& line : names) {
            // A line is a key and a caption: "5=Lunch" shows "Lunch" and stores "5". The first "="
            // divides them, so a caption may hold another; a line without one is skipped.
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            cbMenu->addItem(AnsiToQ(line.substr(eq + 1)), AnsiToQ(line.substr(0, eq)));
        }
    }
    cbDiscount->clear();
    // Takes index 0, so that the index of each discount after it is its key number, which is what
    // DISC_NO stores.
    cbDiscount->addItem("(none)");
    if (DiscountKeys)
        for (int n = 1; n <= DiscountKeys->Count(); ++n) cbDiscount->addItem(AnsiToQ(DiscountKeys->Items(n).Name()));
    FWriting = false;
    if (DM && Store) {
        TDMTable& t = DM->tHappyHour;
        try {
            // The filter is in place before First, which then lands on a row of this store.
            t.SetFilterText("STORENUM=" + TDM::Quote(Store->GetStoreNumber()));
            t.SetFiltered(true);
            if (!t.Active()) t.Open();
            t.First();
        } catch (const std::exception& e) {
            Tell(FailureText(e, "The happy hours", "read"));
        }
    }
    FWriting = true;
    // A stored 7 shows as "X 3" and a negative value as "X 0"; without Ini the box shows "X 1".
    cbPointsX->setCurrentIndex(Ini ? std::clamp(Ini->ReadIntSetting(kPointsHappyX), 0, 3) : 1);
    // Taken from the box after the clamp, so a stored value out of range is not rewritten unless
    // the user picks another.
    FPointsShown = cbPointsX->currentIndex();
    FWriting = false;
    // Must follow the reset of FWriting, or ShowRow would return at once and leave the boxes
    // unfilled.
    Fill();
    TfZelChild::OpenPage();
}

// Closes in a fixed order: the amount is checked, the owed write settled and the pending edit
// posted, and only then is the table released. EAbort from any of the first three leaves the table
// open with the user's entries.
void TfHappyHour::ClosePage() {
    if (!AmountFits()) throw EAbort();   // told; the holder asks whether to leave it
    try {
        FOwed.Settle(kWhat, Say);
        PostPending();   // a rename not yet posted is kept
    } catch (const EAbort&) {
        throw;   // told; the holder asks whether to leave it
    } catch (const std::exception& e) {
        Tell(WriteFailure("The happy hour", e));
        throw EAbort();   // the holder keeps the page and the edit
    }
    Shut();
    // only a changed choice: another terminal's is not written over by what this one showed
    if (Ini && cbPointsX->currentIndex() != FPointsShown) Ini->WriteIntSetting(kPointsHappyX, cbPointsX->currentIndex());
    TfZelChild::ClosePage();
}

void TfHappyHour::Shut() {
    if (!DM) return;
    ReleaseTable(DM->tHappyHour);
    DM->tHappyHour.SetFilterText({});
}

// The "::" is needed: this method hides the free function of the same name.
void TfHappyHour::PostPending() {
    if (DM) ::PostPending(DM->tHappyHour);   // the data module goes first when the program ends
}

// Rebuilds the list in table order and stays on the record the table stood on. With records 3, 8
// and 12 and the table on 8, row 1 is selected again.
void TfHappyHour::Fill() {
    ID_Category->clear();
    FRecNos.clear();
    if (!DM || !DM->tHappyHour.Active()) {
        ShowRow();
        return;
    }
    TDMTable& t = DM->tHappyHour;
    // 0 stands for no record; DBF record numbers start at 1, so it matches no row.
    const uint32_t current = t.OnRecord() ? t.RecNo() : 0;
    int currentRow = -1;
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.RecNo() == current) currentRow = int(FRecNos.size());
        FRecNos.push_back(t.RecNo());
        ID_Category->addItem(AnsiToQ(Field(t, "CATEGORY")));
        // The name untrimmed, as the file holds it, for EnsureListedRow to compare; the item's
        // text is the trimmed one.
        ID_Category->item(ID_Category->count() - 1)->setData(Qt::UserRole, QByteArray::fromStdString(t.FieldByName("CATEGORY").AsString()));
    }
    // The former record is no longer listed: the first row is taken. With an empty list the row
    // stays -1 and ShowRow turns the boxes off.
    if (currentRow < 0 && !FRecNos.empty()) currentRow = 0;
    if (currentRow >= 0) GoToRow(currentRow);
    else ShowRow();
}

// Moves table, list and boxes together. Whatever belongs to the old row is written before the
// table moves, since the write goes to the record the table stands on.
void TfHappyHour::GoToRow(int Row) {
    if (Row < 0 || Row >= int(FRecNos.size())) return;
    FOwed.Settle(kWhat, Say);   // still held: told, and the row stays with what was typed
    PostPending();
    DM->tHappyHour.GoTo(FRecNos[size_t(Row)]);
    FWriting = true;
    ID_Category->setCurrentRow(Row);
    // Reset before ShowRow, which does nothing while it is set.
    FWriting = false;
    ShowRow();
}

// cbActive is left out, as it must stay within reach to turn an inactive row on again.
void TfHappyHour::EnableDetails(bool On) {
    for (QCheckBox* d : Day) d->setEnabled(On);
    for (QWidget* w : std::initializer_list<QWidget*>{StartHour, StartMin, EndHour, EndMin, PriceLevel, cbDiscount,
                                                      eDiscDol, cbContinue, cbMenu})
        w->setEnabled(On);
}

namespace {
// The row's fields in the form BoxValues gives them.
std::map<std::string, std::string> RowValues(TDbfTable& t) {
    // StoreRow compares these as text with BoxValues, so both must format alike, such as the
    // amount by ToString(4) and the flag as "T" or "F". A different form would count as a change
    // at every write.
    return {{"DAYS", Field(t, "DAYS")},
            {"PRICE", std::to_string(t.FieldByName("PRICE").AsInteger())},
            {"START", Field(t, "START")},
            {"END", Field(t, "END")},
            {"MAINMENU", Field(t, "MAINMENU")},
            {"DISC_NO", std::to_string(t.FieldByName("DISC_NO").AsInteger())},
            {"DISC_DOL", t.FieldByName("DISC_DOL").AsCurrency().ToString(4)},
            {"CONTINUE", t.FieldByName("CONTINUE").AsBoolean() ? "T" : "F"}};
}
} // namespace

void TfHappyHour::ShowRow() {
    if (FWriting) return;
    FOwed.Clear();   // the boxes show the stored row
    FShown.clear();
    // Without a table or a selected row there is nothing to edit, so the boxes and Active are
    // turned off.
    const bool none = !DM || !DM->tHappyHour.Active() || ID_Category->currentRow() < 0;
    if (none) {
        EnableDetails(false);
        cbActive->setEnabled(false);
        return;
    }
    TDMTable& t = DM->tHappyHour;
    FWriting = true;
    EnableDetails(true);
    cbActive->setEnabled(true);
    std::string days = Field(t, "DAYS");
    // Missing days count as on: "011" becomes "0111111", and a blank field means the whole week.
    if (days.size() < 7) days.append(7 - days.size(), '1');
    for (int i = 0; i < 7; ++i) Day[i]->setChecked(days[size_t(i)] == '1');
    const std::string start = Field(t, "START"), end = Field(t, "END");
    StartHour->setValue(Part(start, 0));
    StartMin->setValue(Part(start, 2));
    EndHour->setValue(Part(end, 0));
    EndMin->setValue(Part(end, 2));
    PriceLevel->setValue(int(t.FieldByName("PRICE").AsInteger()));
    cbActive->setChecked(t.FieldByName("ACTIVE").AsBoolean());
    cbDiscount->setCurrentIndex(int(t.FieldByName("DISC_NO").AsInteger()));
    eDiscDol->setText(AnsiToQ(FormatMoney(t.FieldByName("DISC_DOL").AsCurrency(), true)));
    cbContinue->setChecked(t.FieldByName("CONTINUE").AsBoolean());
    const std::string menu = Field(t, "MAINMENU");
    // A blank menu selects "No Menu Change", whose data is "X". A menu not in the list gives index
    // -1, which BoxValues takes as leave it alone.
    cbMenu->setCurrentIndex(cbMenu->findData(AnsiToQ(menu.empty() ? "X" : menu)));
    // An inactive row still shows its values, but they cannot be changed until Active is ticked.
    EnableDetails(cbActive->isChecked());
    // What later writes are compared with: the stored values, not the boxes.
    FShown = RowValues(t);
    FWriting = false;
}

void TfHappyHour::WriteRow() {
    if (FWriting || !DM || !DM->tHappyHour.Active() || ID_Category->currentRow() < 0) return;
    // Set for the whole write, so that a box signal arriving meanwhile, say from a message taking
    // the focus, does not start a second one.
    FWriting = true;
    try {
        // the boxes as they are when written: a write owed takes them as they are then
        FOwed.Run(kWhat, "row", [this] { StoreRow(); }, Say);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Tell(WriteFailure(kWhat, e));
    }
    FWriting = false;
}

TfHappyHour::TRowValues TfHappyHour::BoxValues() const {
    TRowValues v;
    std::string days;
    for (QCheckBox* d : Day) days += d->isChecked() ? '1' : '0';
    v["DAYS"] = days;
    v["PRICE"] = std::to_string(PriceLevel->value());
    char hhmm[16];
    // Two digits each with leading zeros, as Part reads them back: 9 and 5 give "0905".
    std::snprintf(hhmm, sizeof hhmm, "%.2d%.2d", StartHour->value(), StartMin->value());
    v["START"] = hhmm;
    std::snprintf(hhmm, sizeof hhmm, "%.2d%.2d", EndHour->value(), EndMin->value());
    v["END"] = hhmm;
    // A stored menu the list cannot show is left as it is.
    const int m = cbMenu->currentIndex();
    if (m > 0) v["MAINMENU"] = QToAnsi(cbMenu->itemData(m).toString());   // not typed: a listed menu
    else if (m == 0) v["MAINMENU"] = "";
    // A box with no selection has index -1, which is given as 0.
    v["DISC_NO"] = std::to_string(std::max(0, cbDiscount->currentIndex()));
    // A refused amount is kept out (told when its box is left).
    std::string amount;
    // A refused amount leaves DISC_DOL out of the map, so the other fields can still be written;
    // an emptied box gives zero.
    if (AmountComplaint(amount).empty()) v["DISC_DOL"] = amount.empty() ? Currency().ToString(4) : amount;
    v["CONTINUE"] = cbContinue->isChecked() ? "T" : "F";
    return v;
}

// Writes only what differs from FShown, so fields changed at another terminal and untouched here
// are kept. Moving the end from 13:30 to 14:00 writes END = "1400" and nothing else.
void TfHappyHour::StoreRow() {
    TDMTable& t = DM->tHappyHour;
    TRowValues changed;
    for (const auto& [field, value] : BoxValues())
        if (auto at = FShown.find(field); at == FShown.end() || at->second != value) changed[field] = value;
    // The record is not put in edit at all, as when only cbPointsX was changed.
    if (changed.empty()) return;
    try {
        EditListedRow(t, FRecNos, ID_Category);
        for (const auto& [field, value] : changed) {
            if (field == "DISC_DOL") TCheckedWrite(t).Set("DISC_DOL", kAmountLabel, value).Store();
            else if (field == "PRICE" || field == "DISC_NO") t.FieldByName(field).SetAsInteger(std::stoi(value));
            else if (field == "CONTINUE") t.FieldByName(field).SetAsBoolean(value == "T");
            else t.FieldByName(field).SetAsString(value);   // not typed: days, times and a listed menu
        }
        t.Post();
    } catch (...) {
        // Back to Browse, or the next EditListedRow would find an edit open and skip its check of
        // the record.
        if (t.State() != TDataSetState::Browse) t.Cancel();
        throw;
    }
    // Only after Post: a write that failed leaves its fields different from FShown, so the next
    // one takes them again.
    for (const auto& [field, value] : changed) FShown[field] = value;
}

// Returns the complaint, empty when the amount is accepted, and sets Amount to the text to store.
// Amount is empty for an empty box and also for text that is no number, so the complaint has to be
// looked at first.
std::string TfHappyHour::AmountComplaint(std::string& Amount) const {
    // as every money box reads it: a "$" may lead, a comma is no part of a number (the box
    // never shows one, and "1,5" is no 15)
    const TTypedText typed = TypedText(eDiscDol->text(), kAmountLabel);
    if (!typed.Ok()) return typed.Complaint;
    const std::string text = zeldata::TrimText(typed.Text);
    Currency v;
    Amount = text.empty() || !TryStrToMoney(text, v) ? std::string() : v.ToString(4);
    return TypedMoneyComplaint(kAmountLabel, text, FieldRuleOf(DM->tHappyHour, "DISC_DOL"));
}

bool TfHappyHour::AmountFits() {
    // With no row selected or the box turned off there is nothing to refuse. isEnabledTo(this)
    // looks no further up than the page, so the amount is still checked while the page itself is
    // disabled.
    if (!DM || !DM->tHappyHour.Active() || !eDiscDol->isEnabledTo(this) || ID_Category->currentRow() < 0) return true;
    std::string amount;
    const std::string c = AmountComplaint(amount);
    if (c.empty()) return true;
    // The message can take the focus from the box, whose editingFinished then calls this again;
    // that inner call still returns false but shows no second message.
    if (!FTelling) {
        FTelling = true;
        Tell(c, "Sorry");
        FTelling = false;
    }
    return false;
}

// Writes ACTIVE by itself, at once. The detail boxes follow the tick before the write is tried.
void TfHappyHour::ActiveClick() {
    EnableDetails(cbActive->isChecked());
    if (!DM || !DM->tHappyHour.Active() || ID_Category->currentRow() < 0) return;
    try {
        FOwed.Run(kWhat, "ACTIVE", [this] {
            TDMTable& t = DM->tHappyHour;
            try {
                EditListedRow(t, FRecNos, ID_Category);
                // The tick is read when the write runs, so one made later stores the box as it is
                // then.
                t.FieldByName("ACTIVE").SetAsBoolean(cbActive->isChecked());
                t.Post();
            } catch (...) {
                if (t.State() != TDataSetState::Browse) t.Cancel();
                throw;
            }
        }, Say);
    } catch (const std::exception& e) {
        Tell(WriteFailure(kWhat, e));
    }
}

// Asks for a name and adds a row with default values. Exceptions pass to the navigator's handler
// in the constructor, which tells them.
void TfHappyHour::Insert() {
    if (!DM || !DM->tHappyHour.Active() || !PosGlobals) return;
    PostPending();
    TDMTable& t = DM->tHappyHour;
    // At most 20 characters, fewer where the field's prompt width is smaller.
    std::string name = zeldata::TrimText(PosGlobals->KeyBoardText("", std::min(20, FieldPromptWidth(t, "CATEGORY")), "Enter Happy Hour Name", true));
    if (name.empty()) name = "Lunch Hour";
    // Checked before Append, so a refused name leaves no half-made row behind.
    if (const std::string c = FieldComplaint("Name", FieldRuleOf(t, "CATEGORY"), name); !c.empty()) {
        Tell(c, "Sorry");
        return;
    }
    try {
        t.Append();
        // Needed for the row to be listed: the table is filtered by store number.
        t.FieldByName("STORENUM").SetAsString(Store->GetStoreNumber());
        TCheckedWrite(t).Set("CATEGORY", "Name", name).Store();
        t.FieldByName("ACTIVE").SetAsBoolean(true);
        // The defaults are every day from 11:30 to 13:30 at price level 2, with no menu change.
        t.FieldByName("DAYS").SetAsString("1111111");
        t.FieldByName("START").SetAsString("1130");
        t.FieldByName("END").SetAsString("1330");
        t.FieldByName("PRICE").SetAsInteger(2);
        t.FieldByName("MAINMENU").SetAsString("");
        t.Post();
    } catch (...) {
        if (t.State() != TDataSetState::Browse) t.Cancel();
        throw;
    }
    Fill();
}

// Asks for a new name and puts it in the row without posting. The edit stays open until
// PostPending, or the Post of StoreRow or ActiveClick, writes it.
void TfHappyHour::Rename(int Row) {
    if (FWriting || !PosGlobals || Row < 0 || Row >= int(FRecNos.size())) return;
    TDMTable& t = DM->tHappyHour;
    try {
        // The table must stand on the clicked row before its name is read. GoToRow is skipped when
        // it already does, which leaves an open edit as it is.
        if (ID_Category->currentRow() != Row || t.RecNo() != FRecNos[size_t(Row)]) GoToRow(Row);
        const std::string was = Field(t, "CATEGORY");
        AskUntilWritten(
            "The happy hour", was,
            [&](const std::string& Start) {
                return PosGlobals->KeyBoardText(Start, std::min(20, FieldPromptWidth(t, "CATEGORY")), "Enter Category Value", true);
            },
            [&](const std::string& Name) {
                // The same name again does not put the row in edit.
                if (Name == was) return;
                if (const std::string c = FieldComplaint("Name", FieldRuleOf(t, "CATEGORY"), Name); !c.empty()) {
                    Tell(c, "Sorry");
                    return;
                }
                EditListedRow(t, FRecNos, ID_Category);
                TCheckedWrite(t).Set("CATEGORY", "Name", Name).Store();
                ID_Category->item(Row)->setText(AnsiToQ(Name));
                // The name to check against from now on; with the old one, the next edit after the
                // post would take the row for a moved record.
                ID_Category->item(Row)->setData(Qt::UserRole, QByteArray::fromStdString(Name));
            },
            [](const std::string& Said) { Tell(Said); });
    } catch (const EAbort&) {
        // the prompt's Exit: the name stays
    } catch (const std::exception& e) {
        Tell(WriteFailure("The happy hour", e));
    }
}

void TfHappyHour::AmountClick() {
    if (!PosGlobals) return;
    std::string text = QToAnsi(eDiscDol->text());   // not stored: the pad's start
    // The box may show the amount with a "$", which is taken out before StrToMoney: "$2.50" is
    // read as "2.50".
    std::erase(text, '$');
    try {
        // The box losing its focus to the prompt writes nothing: the answer is what counts.
        Currency v;
        {
            // Restores FWriting even when the prompt's Exit throws EAbort; left set, it would stop
            // all later writes and ShowRow.
            const QScopedValueRollback<bool> quiet(FWriting, true);
            v = PosGlobals->KeyBoardMoney(StrToMoney(text), "Enter Money");
        }
        ShowWhole(eDiscDol, AnsiToQ(PadAnswerText(v, 2, FormatMoney(v, true))));
        // Needed here because setting the text from code does not fire editingFinished.
        if (AmountFits()) WriteRow();
    } catch (const EAbort&) {
        // the prompt's Exit: the amount stays
    }
}

bool TfHappyHour::eventFilter(QObject* o, QEvent* e) {
    if (o == eDiscDol && e->type() == QEvent::MouseButtonPress && eDiscDol->isEnabled()) {
        // The link's answer comes first, then the store's setting; with neither, it counts as no
        // touch screen.
        const bool touch = Links.TouchScreen ? Links.TouchScreen() : (Store && Store->GetTouchScreen());
        if (touch) {
            AmountClick();
            // The press is used up, so the box does not also handle it as a click of its own.
            return true;
        }
    }
    return TfZelChild::eventFilter(o, e);
}
