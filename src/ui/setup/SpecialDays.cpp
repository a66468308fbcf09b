/*
 * Shows the surcharge table as a grid and lets the user edit it cell by cell. A click goes to the
 * row, opens the prompt for that column, checks the answer and puts the row in edit, while the
 * buttons act on the same table through FRows. The check boxes take another path: they are read
 * into FShown on opening and written on closing, where they differ from it. ClosePage has a fixed
 * order: post the pending row, release and pack the table, save the settings, then reload the
 * surcharge.
 */
#include "ui/setup/SpecialDays.h"
#include "dbf/DbfErrors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/setup/TypedWrite.h"
#include "ui/setup/TablePages.h"

namespace {
constexpr TSettingId kSurchTotal = 165, kDaysDisabled = 60, kNoPriceLevel = 150;
// Column positions of the grid. They must follow the header labels in the constructor and the
// order of the texts in Show, or a click opens the wrong prompt.
constexpr int kStore = 0, kDate = 1, kPercent = 2, kLevel = 3;
constexpr int kTopLevel = 6;

void Tell(const std::string& Text) {
    if (PosGlobals) PosGlobals->MessageOk(Text, "POS");
}
} // namespace

TfSpecialDays::TfSpecialDays(QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, "Surcharge & Discount Days", Host), Links(std::move(L)), FRows(nullptr, "DATE") {
    setObjectName("fSpecialDays");
    auto* box = new QVBoxLayout(this);
    DBGrid1 = new QTableWidget(0, 4, this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({"Store", "Date", "%", "Price Level"});
    // 88 pixels each; the date wider, as this font needs it for "dd/mm/yyyy".
    for (int c = 0; c < 4; ++c) DBGrid1->setColumnWidth(c, c == kDate ? 112 : 88);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setFixedWidth(3 * 88 + 112 + 2 * DBGrid1->frameWidth() + 20);
    box->addWidget(new QLabel("+% : Surcharge    -% : Discount", this));
    box->addWidget(DBGrid1, 1);
    // Replaces the FRows of the initialiser list, which had to be made without a grid because
    // DBGrid1 is created in this body.
    FRows = TRecordGrid(DBGrid1, "DATE");
    auto* nav = new QHBoxLayout;
    AddNavigatorButtons(this, nav, {"Insert", "First", "Prior", "Next", "Last", "Delete", "Post", "Cancel"},
                        [this](const QString& b) { Navigate(b); });
    box->addLayout(nav);
    // The object name is also the key of the binder row and of FShown, so OpenPage and ClosePage
    // find a box's value by that one name.
    auto box3 = [&](const char* Name, const char* Caption, TSettingId Id) {
        auto* c = new QCheckBox(Caption, this);
        c->setObjectName(Name);
        box->addWidget(c);
        FBinder.Add(SettingRow(Name, Caption, Id));
        return c;
    };
    cbSurchTotal = box3("cbSurchTotal", "Show total price of each item on receipt", kSurchTotal);
    cbDisabled = box3("cbDisabled", "For this terminal don't do a public holiday surcharge", kDaysDisabled);
    cbNoPriceLevel = box3("cbNoPriceLevel", "Pricelevel button is disabled on a surcharge day", kNoPriceLevel);
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int row, int col) { EditCell(row, col); });
    resize(620, 460);
}

// Releases the table also when ClosePage threw or was not called before the page is freed.
TfSpecialDays::~TfSpecialDays() {
    if (DM) ReleaseTableQuietly(DM->tSurcharge);
}

QPushButton* TfSpecialDays::NavButton(const QString& Name) const { return findChild<QPushButton*>("nav" + Name); }

void TfSpecialDays::OpenPage() {
    try {
        if (DM) {
            if (!DM->tSurcharge.Active()) DM->tSurcharge.Open();
            DM->tSurcharge.First();
        }
        if (Ini) Ini->Reload();
        // Emptied first, so a box whose value could not be read finds an empty text below and is
        // shown unticked.
        FShown.clear();
        FBinder.Load(FShown);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The special days", "read"));
    }
    cbSurchTotal->setChecked(FShown["cbSurchTotal"] == "1");
    cbDisabled->setChecked(FShown["cbDisabled"] == "1");
    cbNoPriceLevel->setChecked(FShown["cbNoPriceLevel"] == "1");
    Show();
    TfZelChild::OpenPage();
}

void TfSpecialDays::ClosePage() {
    if (DM) {
        try {
            FRows.PostShown(DM->tSurcharge);
        } catch (const EDbfRecordGone& e) {
            Tell(FailureText(e, "The special day", "saved"));   // not here any more: the page can be left
        } catch (const std::exception& e) {
            Tell(FailureText(e, "The special day", "saved"));
            throw;   // the holder keeps the page and the edit
        }
        ReleaseTable(DM->tSurcharge);
        DM->SafePack(DM->tSurcharge);   // tells its own failure
    }
    TBindValues values;
    // Only boxes that differ from FShown are handed to the binder. If FShown holds "1" and the box
    // is still ticked, nothing is saved for it.
    for (QCheckBox* c : {cbSurchTotal, cbDisabled, cbNoPriceLevel}) {
        const std::string name = c->objectName().toStdString();
        const std::string v = BoolText(c->isChecked());
        if (FShown[name] != v) values[name] = v;
    }
    // Unlike a refused row above, a failure here is told and not raised, so the page still closes.
    try {
        FBinder.Save(values);
        for (auto& [k, v] : values) FShown[k] = v;
        if (DM) DM->LoadSurcharge();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The special days", "saved"));
    }
    // The flag is the reverse of the box: ticked means that the surcharge is not applied.
    if (PosGlobals && PosGlobals->SurchargeInfo) PosGlobals->SurchargeInfo->Apply = !cbDisabled->isChecked();
    TfZelChild::ClosePage();
}

void TfSpecialDays::Show() {
    if (!DM) return;
    TDMTable& t = DM->tSurcharge;
    FRows.Fill(t, [&t] {
        TDbfField& date = t.FieldByName("DATE");
        return QStringList{AnsiToQ(t.FieldByName("STORE").AsString()),
                           date.IsNull() ? QString() : AnsiToQ(FormatDateTime("dd/mm/yyyy", date.AsDateTime())),
                           AnsiToQ(t.FieldByName("PERC").AsCurrency().ToString(2)),
                           QString::number(t.FieldByName("P_LEV").AsInteger())};
    });
}

void TfSpecialDays::Navigate(const QString& Button) {
    if (!DM || !DM->tSurcharge.Active()) return;
    TDMTable& t = DM->tSurcharge;
    TableAction(t, [&] {
        if (Button == "Insert") {
            // The pending row is posted before the append, so its edit is stored before the table
            // moves to the new row.
            FRows.PostShown(t);
            t.Append();   // the data module makes it "???" for today
            t.Post();
        } else {
            FRows.Navigate(t, Button);
        }
    });
    // First, Prior, Next and Last do not get here, as they change no row that would need drawing
    // again.
    if (Button == "Insert" || Button == "Delete" || Button == "Post" || Button == "Cancel") Show();
}

// Puts the row in edit and does not post it itself. PostShown does that on Insert and in
// ClosePage. The caller must have checked DM and gone to the row.
void TfSpecialDays::Write(const std::function<void()>& Change) {
    TDMTable& t = DM->tSurcharge;
    EditShownRow(t);
    Change();
}

// An unchanged or refused answer returns before Write, so the row is not put in edit for nothing.
// Columns without a branch here have no prompt.
void TfSpecialDays::EditCell(int Row, int Col) {
    if (!DM || !PosGlobals || Row < 0 || Row >= FRows.Count()) return;
    TDMTable& t = DM->tSurcharge;
    try {
        FRows.GoToRow(t, Row);
        if (Col == kStore) {
            const std::string was = t.FieldByName("STORE").AsString();
            const std::string mask = zeldata::TrimText(PosGlobals->KeyBoardText(was, 3, "Enter Store Number Filter", true));
            if (mask == zeldata::TrimText(was)) return;
            if (!TDM::SurchargeMaskValid(mask)) {
                Tell("Store Number must be exactly 3 digits or \"???\"");
                return;
            }
            Write([&] { t.FieldByName("STORE").SetAsString(mask); });   // checked above: three digits or ???
        } else if (Col == kDate) {
            TDbfField& f = t.FieldByName("DATE");
            // A row without a date starts the prompt at today.
            TDateTime day = f.IsNull() ? TClock::Today() : f.AsDateTime();
            if (!Links.Prompts.EditDate || !Links.Prompts.EditDate(day, "Date")) return;
            Write([&] { f.SetAsDateTime(day); });
        } else if (Col == kPercent) {
            if (!PosGlobals->OnKeyBoardPercent) return;
            const Currency was = t.FieldByName("PERC").AsCurrency();
            const Currency v = PosGlobals->OnKeyBoardPercent(was, true, "Discount/Surcharge");
            if (v == was) return;
            if (const std::string c = FieldComplaint("Discount/Surcharge", FieldRuleOf(t, "PERC"), v.ToString(4)); !c.empty()) {
                Tell(c);
                return;
            }
            Write([&] { TCheckedWrite(t).Set("PERC", "Discount/Surcharge", v.ToString(4)).Store(); });
        } else if (Col == kLevel) {
            const int was = int(t.FieldByName("P_LEV").AsInteger());
            const Currency v = PosGlobals->KeyBoardFloat(Currency(was), true, "Price Level");
            // P_LEV holds one digit; the sale engine knows levels up to 6.
            if (Currency(int(v.Trunc())) != v || v < Currency() || v > Currency(kTopLevel)) {
                Tell("The price level must be a whole number from 0 to 6");
                return;
            }
            if (v == Currency(was)) return;
            Write([&] { t.FieldByName("P_LEV").SetAsInteger(v.Trunc()); });   // checked above: 0 to 6
        }
    } catch (const EAbort&) {
        // the prompt's Exit: the cell keeps its value
    } catch (const std::exception& e) {
        Tell(WriteFailure("The special day", e));
    }
    // Reached after a write, a cancelled prompt or a failure, so the grid shows what the row now
    // holds.
    Show();
}
