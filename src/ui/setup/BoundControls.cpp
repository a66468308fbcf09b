/*
 * Moves settings between the widgets of setup pages and their text form, and checks what was typed
 * on the way. BoundValue and SetBoundValue translate a widget to and from text. CheckEditsOnLeave
 * ties boxes to binder rows by object name, so a bad entry is told when its box is left, and
 * RefuseUntypable gathers complaints into one exception. TellSaveFailure marks a failure as told,
 * which WasTold lets an outer handler find out. The rest builds controls and tab strips, runs
 * touch prompts, and reads or writes POSSETUP through WithPosSetup.
 */
#include "ui/setup/BoundControls.h"

#include "common/Cents.h"
#include <QPlainTextEdit>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "bpl/data/ZelData.h"
#include "ui/services/FailureText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/TypedText.h"
#include "ui/shell/KeyEntryModel.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/setup/ZelSettingsBinder.h"
#include "dbf/DbfTable.h"
#include "common/Errors.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "ui/setup/Setup.h"
#include "ui/services/AnsiText.h"

namespace {
// Only direct children count, so radio buttons of a nested group do not shift the indexes. The
// order is that of creation, and a button's place in it is the value stored for the group.
QList<QRadioButton*> Radios(const QWidget* Group) {
    return Group->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

// Drops blanks only, not tabs or line breaks; a text of nothing but blanks becomes empty.
std::string TrimText(std::string_view Text) {
    const size_t b = Text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(Text.substr(b, Text.find_last_not_of(' ') - b + 1));
}

// Row 1 holds the values, row 0 the column titles. A missing item counts as an empty cell so that
// later cells keep their place: "a", none, "c" joined by "," give "a,,c". The result is empty when
// a cell has a character Windows-1252 cannot hold, so UntypableComplaint is the way to learn of
// that.
std::string GridRowText(const QTableWidget* Grid, const QString& Join) {
    QStringList cells;
    for (int c = 0; c < Grid->columnCount(); ++c) {
        const QTableWidgetItem* it = Grid->item(1, c);
        cells << (it ? it->text() : QString());
    }
    return TypedText(cells.join(Join), "").Text;
}

// Gives the complaint of the first text that fails, or an empty string. A widget that takes no
// typed text, such as a check box or a combo box that is not editable, adds no texts and so never
// complains.
std::string UntypableComplaint(const QWidget* Box, const std::string& Label) {
    QStringList texts;
    if (auto* e = qobject_cast<const QLineEdit*>(Box)) texts << e->text();
    else if (auto* m = qobject_cast<const QPlainTextEdit*>(Box)) texts << m->toPlainText();
    else if (auto* c = qobject_cast<const QComboBox*>(Box); c && c->isEditable()) texts << c->currentText();
    else if (auto* g = qobject_cast<const QTableWidget*>(Box))
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 0; c < g->columnCount(); ++c)
                if (const QTableWidgetItem* it = g->item(r, c)) texts << it->text();
    for (const QString& t : texts)
        if (TTypedText typed = TypedText(t, Label); !typed.Ok()) return typed.Complaint;
    return {};
}

// Boxes lists widgets by object name with the label to use; the binder's rows follow with their
// Field as label. A row's Control may name several widgets separated by commas. Names not found on
// the page are passed over, and the exception is thrown only after every box was looked at, so
// that it carries all the complaints.
void RefuseUntypable(const QWidget* Page, const TSettingsBinder& Binder,
                     const std::vector<std::pair<QString, std::string>>& Boxes) {
    std::vector<std::string> refused;
    for (const auto& [name, label] : Boxes)
        if (const QWidget* w = Page->findChild<QWidget*>(name))
            if (std::string c = UntypableComplaint(w, label); !c.empty()) refused.push_back(c);
    for (const TBindRow& r : Binder.Rows())
        for (const QString& name : QString::fromStdString(r.Control).split(','))
            if (const QWidget* w = Page->findChild<QWidget*>(name))
                if (std::string c = UntypableComplaint(w, r.Field); !c.empty()) refused.push_back(c);
    if (!refused.empty()) throw ESetupValue(RefusalText(refused));
}

namespace {
class TRowCellDelegate final : public QStyledItemDelegate {
public:
    // The grid is the parent and so frees the delegate. Ends tells that the joining text also
    // stands at one end of the stored row, which costs one more Join of the Width.
    TRowCellDelegate(QTableWidget* Grid, QString Label, QString Join, bool Ends, int Width)
        : QStyledItemDelegate(Grid), FGrid(Grid), FLabel(std::move(Label)), FJoin(std::move(Join)), FEnds(Ends),
          FWidth(Width) {}
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& At) const override {
        QWidget* w = QStyledItemDelegate::createEditor(Parent, Option, At);
        auto* e = qobject_cast<QLineEdit*>(w);
        if (!e) return w;
        const int n = FGrid->columnCount();
        // Width is for the whole joined row, so a cell gets what the others leave. With three
        // columns, a one-character Join, no Ends, Width 20 and 9 characters in the other cells,
        // used is 2 + 9 = 11 and this cell may hold 9.
        qsizetype used = (FEnds ? n : n - 1) * FJoin.size();
        for (int c = 0; c < n; ++c)
            if (const QTableWidgetItem* it = FGrid->item(1, c); it && c != At.column()) used += it->text().size();
        // At least 1, even when the other cells already fill the row, since a negative length
        // makes no sense for the editor.
        e->setMaxLength(int(std::max<qsizetype>(1, FWidth - used)));
        const QTableWidgetItem* title = FGrid->item(0, At.column());
        SetBoxLabel(e, FLabel + (title ? " " + title->text() : QString()));
        SetTextRule(e, FJoin + "\r\n", true);
        return e;
    }

private:
    QTableWidget* FGrid;
    QString FLabel, FJoin;
    bool FEnds;
    int FWidth;
};

// The last of A's side between A and B, where Takes turns (halving).
int LastLike(int A, int B, const std::function<bool(int)>& Takes) {
    // Takes(A) must differ from Takes(B), with a single turn between them. For A = 0, B = 8 and a
    // Takes true up to 5, the steps try 4, 6 and 5 and return 5.
    const bool a = Takes(A);
    while (B - A > 1) {
        const int m = A + (B - A) / 2;
        (Takes(m) == a ? A : B) = m;
    }
    return A;
}

// Spin's range narrowed to what Control's row takes (the row taking one run of whole numbers).
void FitSpinToRow(QSpinBox* Spin, const TSettingsBinder& Binder, const std::string& Control) {
    auto takes = [&](int n) { return Binder.Complaint(Control, std::to_string(n)).empty(); };
    int lo = Spin->minimum(), hi = Spin->maximum();
    // LastLike gives the last number refused, so the first one taken is one higher. The upper end
    // is tested afterwards against the new lo. A search needs one end taken and the other refused;
    // otherwise that end stays as it was.
    if (!takes(lo) && takes(hi)) lo = LastLike(lo, hi, takes) + 1;
    if (takes(lo) && !takes(hi)) hi = LastLike(lo, hi, takes);
    Spin->setRange(lo, hi);
}
} // namespace

void CheckRowGridCells(QTableWidget* Grid, const QString& Label, const QString& Join, bool Ends, int Width) {
    // A view does not take ownership of a row delegate; it lives as long as the grid because the
    // grid is its parent.
    if (Grid) Grid->setItemDelegateForRow(1, new TRowCellDelegate(Grid, Label, Join, Ends, Width));
}

// The reverse of GridRowText: parts go to row 1 by column. Columns without a part are blanked, so
// no value of an earlier text stays behind, and parts beyond the last column are not shown.
void SetGridRowText(QTableWidget* Grid, const std::string& Text, const QString& Split) {
    const QStringList parts = AnsiToQ(Text).split(Split);
    for (int c = 0; c < Grid->columnCount(); ++c) {
        const QString v = c < parts.size() ? parts[c] : QString();
        if (auto* it = Grid->item(1, c)) it->setText(v);
        else Grid->setItem(1, c, new QTableWidgetItem(v));
    }
}

// A check box gives its BoolText, a combo box its index, a group box the index of its checked
// radio button. "-1" means that nothing is chosen; a widget of another kind gives an empty text.
std::string BoundValue(const QWidget* w) {
    if (auto* c = qobject_cast<const QCheckBox*>(w)) return BoolText(c->isChecked());
    if (auto* c = qobject_cast<const QComboBox*>(w)) return std::to_string(c->currentIndex());
    // A text Windows-1252 cannot hold comes out empty here, without a complaint; RefuseUntypable
    // is what reports it.
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return TypedText(e->text(), "").Text;
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        const auto radios = Radios(g);
        for (int i = 0; i < radios.size(); ++i)
            if (radios[i]->isChecked()) return std::to_string(i);
        return "-1";
    }
    return {};
}

void SetBoundValue(QWidget* w, const std::string& Value) {
    // Only "1" ticks a check box. A combo index is held within its items: "9" with three items
    // selects index 2, and -1 selects nothing.
    if (auto* c = qobject_cast<QCheckBox*>(w)) c->setChecked(Value == "1");
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(std::clamp(NumberOr(Value, -1), -1, c->count() - 1));
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(AnsiToQ(Value));
    else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        const auto radios = Radios(g);
        const int n = NumberOr(Value, -1);
        for (int i = 0; i < radios.size(); ++i) {
            // Qt does not let the checked button of an exclusive group be unchecked by itself.
            // With exclusivity off for the moment, a value matching no button leaves them all
            // unchecked.
            radios[i]->setAutoExclusive(false);
            radios[i]->setChecked(i == n);
            radios[i]->setAutoExclusive(true);
        }
    }
}

QTabWidget* SetupPageTabs(QWidget* Page, const char* PageName, const char* TabsName) {
    Page->setObjectName(PageName);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    Page->setFont(f);
    Page->resize(662, 613);
    auto* outer = new QVBoxLayout(Page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabWidget(Page);
    tabs->setObjectName(TabsName);
    outer->addWidget(tabs);
    return tabs;
}

// The sheet is made without a parent; addTab hands it to the tab widget, which then owns it.
QWidget* AddSheet(QTabWidget* Tabs, const char* Name, const char* Caption) {
    auto* w = new QWidget;
    w->setObjectName(Name);
    Tabs->addTab(w, QString::fromLatin1(Caption));
    return w;
}

// Replaces the tab bar by a strip of push buttons in the given number of rows, put into Layout at
// position At. The tabs must be added beforehand, as the buttons are made here once, one for each
// tab.
QWidget* TabRowsFor(QTabWidget* Tabs, QBoxLayout* Layout, int At, int Rows) {
    Tabs->tabBar()->hide();
    auto* strip = new QWidget(Tabs->parentWidget());
    strip->setObjectName("TabRows");
    // Kept on the strip so that SyncTabRows can lay out the rows again without being told their
    // number.
    strip->setProperty("rows", Rows);
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    auto* group = new QButtonGroup(strip);
    for (int i = 0; i < Tabs->count(); ++i) {
        auto* b = new QPushButton(Tabs->tabText(i), strip);
        b->setObjectName(QString("TabRow%1").arg(i));
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
        // The button's id is its tab index, which is what idClicked passes on to setCurrentIndex.
        group->addButton(b, i);
    }
    group->setExclusive(true);
    QObject::connect(group, &QButtonGroup::idClicked, Tabs, &QTabWidget::setCurrentIndex);
    // The strip is the context object, so the connection ends with it. This also moves the checked
    // button when the tab is changed by code instead of a click.
    QObject::connect(Tabs, &QTabWidget::currentChanged, strip, [strip, Tabs] { SyncTabRows(strip, Tabs); });
    Layout->insertWidget(At, strip);
    SyncTabRows(strip, Tabs);
    return strip;
}

// Strip must come from TabRowsFor, whose grid layout and button names it relies on. Call it after
// hiding or showing a tab too: currentChanged is not emitted when the current tab stays the same.
void SyncTabRows(QWidget* Strip, QTabWidget* Tabs) {
    auto* grid = static_cast<QGridLayout*>(Strip->layout());
    std::vector<QPushButton*> shown;
    for (int i = 0; i < Tabs->count(); ++i)
        if (auto* b = Strip->findChild<QPushButton*>(QString("TabRow%1").arg(i))) {
            // Each button leaves the grid before the visible ones are placed anew, so that a
            // hidden tab leaves no gap.
            grid->removeWidget(b);
            b->setVisible(Tabs->isTabVisible(i));
            b->setChecked(i == Tabs->currentIndex());
            if (Tabs->isTabVisible(i)) shown.push_back(b);
        }
    const int rows = std::max(1, Strip->property("rows").toInt());
    // Rounded up so that the buttons fit in the rows: 7 shown in 2 rows give (7 + 1) / 2 = 4, thus
    // 4 and 3.
    const int perRow = std::max(1, (int(shown.size()) + rows - 1) / rows);
    for (int i = 0; i < int(shown.size()); ++i) grid->addWidget(shown[size_t(i)], i / perRow, i % perRow);
}

// The page is disabled while Save runs, so nothing on it can be edited meanwhile, and is enabled
// again before a failure is told.
void SaveDisabled(QWidget* Page, const std::function<void()>& Save) {
    Page->setEnabled(false);
    try {
        Save();
    } catch (const std::exception& e) {
        Page->setEnabled(true);
        TellSaveFailure(Page, e, "The changes on this page");
        // Passes on the same exception object. WasTold compares its address, so throwing a copy
        // instead would make the failure look untold.
        throw;
    }
    Page->setEnabled(true);
}

// Binder is captured by reference and must outlive the page's connections. Widgets without an
// object name or without a row are left alone.
void CheckEditsOnLeave(QWidget* Page, TSettingsBinder& Binder) {
    // A second call would connect every edit twice; the property makes it do nothing.
    if (Page->property("checksOnLeave").toBool()) return;
    Page->setProperty("checksOnLeave", true);
    // One box tells at a time: the message box taking the focus is no second leave.
    auto telling = std::make_shared<bool>(false);
    for (QLineEdit* e : Page->findChildren<QLineEdit*>()) {
        const std::string name = e->objectName().toStdString();
        TBindRow* row = name.empty() ? nullptr : Binder.Find(name);
        if (!row) continue;
        row->OneLine = true;
        SetBoxLabel(e, AnsiToQ(row->Field));   // a refused paste names it as its row does
        QObject::connect(e, &QLineEdit::editingFinished, Page, [Page, e, name, &Binder, telling] {
            // An edit that is disabled, as on a page SaveDisabled is saving, is not checked.
            if (*telling || !e->isEnabled()) return;
            // The row is looked up again by name at each leave, so no pointer to it is kept in the
            // connection.
            const TTypedText typed = TypedText(e->text(), Binder.Find(name)->Field);
            const std::string complaint = typed.Ok() ? Binder.Complaint(name, typed.Text) : typed.Complaint;
            // Noted before the early return, so an accepted entry clears the previous note with an
            // empty one.
            NoteBoxRefusal(Page, complaint);
            if (complaint.empty() || !PosGlobals) return;
            *telling = true;
            PosGlobals->MessageOk(complaint, "Sorry");
            *telling = false;
        });
    }
    for (QSpinBox* s : Page->findChildren<QSpinBox*>()) {
        const std::string name = s->objectName().toStdString();
        const TBindRow* row = name.empty() ? nullptr : Binder.Find(name);
        if (!row) continue;
        SetBoxLabel(s, AnsiToQ(row->Field));
        FitSpinToRow(s, Binder, name);
    }
    for (QPlainTextEdit* m : Page->findChildren<QPlainTextEdit*>()) {
        const std::string name = m->objectName().toStdString();
        const TBindRow* row = name.empty() ? nullptr : Binder.Find(name);
        if (!row || m->isReadOnly()) continue;
        SetBoxLabel(m, AnsiToQ(row->Field));
        // a configuration property: Windows-1252 text of any length
        if (row->Rule) SetTextRule(m, {}, row->Rule->Oem, true, row->Rule->Def.Width);
        else SetTextRule(m, {}, false, true);
    }
}

namespace {
// Only compared, never dereferenced: the exception may be gone by the time WasTold asks.
const void* gTold = nullptr;
std::string gToldText;
} // namespace

void MarkTold(const std::exception& E) {
    gTold = &E;
    gToldText = E.what();   // not shown: which failure was told
}

// Asked once: a later failure made at the same address is not taken for this one.
bool WasTold(const std::exception& E) {
    // The text is compared as well because a new exception may be built at the address of an old
    // one.
    const bool told = gTold == &E && gToldText == E.what();   // not shown: the same failure
    gTold = nullptr;
    gToldText.clear();
    return told;
}

namespace {
bool Touch(const TSetupLinksUi& Links) {
    return PosGlobals && (Links.TouchScreen ? Links.TouchScreen() : (Store && Store->GetTouchScreen()));
}
// 32767 is the length a QLineEdit has when none was set; 0 then stands for no limit.
int MaxLength(const QLineEdit* Edit) { return Edit->maxLength() >= 32767 ? 0 : Edit->maxLength(); }
} // namespace

// False means there is no touch entry and the edit is left as it was. True means the touch was
// dealt with, even when the box's text was refused and no prompt opened.
bool TouchTextEntry(const TSetupLinksUi& Links, QLineEdit* Edit) {
    if (!Touch(Links)) return false;
    std::string start;
    if (!TouchPromptStart(Edit->text(), start)) return true;
    Edit->setText(AnsiToQ(PosGlobals->KeyBoardText(start, MaxLength(Edit), "Enter String", true)));
    return true;
}

void ShowChosenFolder(QLineEdit* Edit, const std::string& Folder) { ShowWhole(Edit, AnsiToQ(Folder)); }

bool TouchNumberEntry(const TSetupLinksUi& Links, QLineEdit* Edit) {
    if (!Touch(Links)) return false;
    const int len = MaxLength(Edit);
    Currency now;
    // Text that is no amount starts the pad at zero.
    if (!Currency::TryParse(TrimText(QToAnsi(Edit->text())), now)) now = Currency();   // not stored: the pad's start
    // The edit would cut a longer number: it is asked again at what was typed.
    const Currency v = *AskUntilTaken(
        now, [](Currency s) { return std::optional<Currency>(PosGlobals->KeyBoardFloat(s, false, "Enter Number")); },
        [len](Currency a) {
            return len == 0 || int(FloatFieldText(a).size()) <= len ? std::string()
                                                                   : std::string("Number entered is too large, try again.");
        },
        [](const std::string& why) { PosGlobals->MessageOk(why, "Invalid Number"); });
    ShowWhole(Edit, AnsiToQ(FloatFieldText(v)));
    return true;
}

// POSSETUP's first record, opened for one read or write and closed again whatever happens.
void WithPosSetup(const std::function<void(TDbfTable&)>& Use) {
    // A table that was already open stays open, but is left on its first record, so a caller must
    // not count on its former position.
    if (!DM) throw EPosError("The data module is not open");
    TDbfTable& t = DM->tPosSetup;
    const bool opened = !t.Active();
    if (opened) t.Open();
    try {
        t.First();
        // Thrown inside the try, so a table opened here is closed in this case too.
        if (t.Eof()) throw EPosError("POSSETUP has no record");
        Use(t);
    } catch (...) {
        if (opened) t.Close();
        throw;
    }
    if (opened) t.Close();
}

std::string PosSetupField(const char* Field) {
    std::string v;
    WithPosSetup([&](TDbfTable& t) { v = TrimText(t.FieldByName(Field).AsString()); });
    return v;
}

void SetPosSetupField(const char* Field, const std::string& Label, const std::string& Value) {
    WithPosSetup([&](TDbfTable& t) {
        TCheckedWrite w(t);
        w.Set(Field, Label, Value);
        // Checked before PostRecord, so a refused value never starts a write to the record.
        if (!w.Ok()) throw EFieldValue(w.Message());
        PostRecord(t, false, [&] { w.Store(); });
    });
}

std::function<std::string(const std::string&)> PosSetupCheck(const char* Field, const std::string& Label) {
    const std::string field = Field;
    return [field, Label](const std::string& v) {
        TFieldRule rule;
        // The rule is read from the table at each check, not when the check is made, so the check
        // can be built before the data module exists.
        WithPosSetup([&](TDbfTable& t) { rule = FieldRuleOf(t, field); });
        return FieldComplaint(Label, rule, v);
    };
}

TBindRow PosSetupRow(std::string Control, std::string Label, const char* Field) {
    // Copied because the row's functions run later, when the caller's pointer may no longer be
    // valid.
    const std::string field = Field;
    TBindRow r = CustomRow(
        std::move(Control), Label, [field] { return PosSetupField(field.c_str()); },
        [field, Label](const std::string& v) { SetPosSetupField(field.c_str(), Label, v); }, false);
    r.Check = PosSetupCheck(Field, Label);
    return r;
}

std::function<std::string(const std::string&)> MoneyCheck(const std::string& Label) {
    TFieldRule r;
    r.Def.Type = 'N';
    // The width counts the decimal point: 99999.99 takes all 8 places.
    r.Def.Width = 8;
    r.Def.Decimals = 2;
    r.Unsigned = true;
    return [Label, r](const std::string& v) { return TypedMoneyComplaint(Label, v, r); };
}

std::optional<TFieldRule> TrSumRule(const char* Field) {
    // Without a data module there is no rule to give, which the caller must tell apart from a
    // rule.
    if (!DM) return std::nullopt;
    return FieldRuleOfClosed(DM->tTrSum, Field);
}

QCheckBox* TControlBuild::Check(const QString& name, const QString& label) {
    return Named(new QCheckBox(label, Page), name);
}

QComboBox* TControlBuild::Combo(const QString& name, const QStringList& items) {
    auto* c = Named(new QComboBox(Page), name);
    c->addItems(items);
    return c;
}

// A len or width of 0 or less leaves Qt's own limit or size in place.
QLineEdit* TControlBuild::Edit(const QString& name, int len, int width) {
    auto* e = Named(new QLineEdit(Page), name);
    if (len > 0) e->setMaxLength(len);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

QSpinBox* TControlBuild::Spin(const QString& name, int lo, int hi) {
    auto* s = Named(new QSpinBox(Page), name);
    s->setRange(lo, hi);
    return s;
}

// The buttons are direct children of the box and are made in the order of items, so item 0 is the
// value "0" in BoundValue and SetBoundValue.
QGroupBox* TControlBuild::Radios(const QString& name, const QString& title, const QStringList& items) {
    auto* g = Named(new QGroupBox(title, Page), name);
    auto* l = new QVBoxLayout(g);
    for (const auto& i : items) l->addWidget(new QRadioButton(i, g));
    return g;
}

QLabel* TControlBuild::Wrapped(const QString& text) {
    auto* l = new QLabel(text, Page);
    l->setWordWrap(true);
    return l;
}

void NoteBoxRefusal(QWidget* Page, const std::string& Told) {
    // Kept as bytes, since the text is Windows-1252 and must compare equal byte for byte later.
    Page->setProperty("boxRefusalTold", QByteArray::fromStdString(Told));
}

bool BoxRefusalTold(QWidget* Page, const std::string& Text) {
    return !Text.empty() && Page->property("boxRefusalTold").toByteArray().toStdString() == Text;
}

// A complaint already told when its box was left is not told again if the save fails with exactly
// that text. The failure is marked as told either way.
void TellSaveFailure(QWidget* Page, const std::exception& E, const std::string& What) {
    const std::string text = FailureText(E, What, "saved");
    if (PosGlobals && !BoxRefusalTold(Page, text)) PosGlobals->MessageOk(text, "Sorry");
    MarkTold(E);
}
