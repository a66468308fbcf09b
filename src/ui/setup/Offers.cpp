/*
 * Edits the shop's offers on one tab and, on the other, the groups of items they apply to. A
 * changed box goes through WriteField, which either notes a refusal in FRefused or puts the value
 * into the tOffers edit by way of FOwed; PostOffer stores it, and ShowRecord refills the boxes.
 * ShowRecord also keeps the stored row in FShown, and later writes are checked against it to
 * notice changes made at another terminal. Items join a group by carrying its id in MIXMATCH,
 * written by AddItems for CurrentGroup. FOpen and FShowing keep signals raised by filling the
 * controls from being taken for user input. OpenPage must run first, and ClosePage posts, puts the
 * item table back and announces the changed items.
 */
#include "ui/setup/Offers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <random>

#include "bpl/sale/ZelOffers.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfErrors.h"
#include "dbf/DbfLocked.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"
#include "ui/shell/KeyEntryModel.h"

namespace {

// The 36 characters a group id is built from. NextGroupId counts in steps of 36, so the length of
// this string and the 36s there must stay equal.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789_";
// The digits a quantity box takes (its field is wider): held to them however entered.
constexpr int kQuantityDigits = 2;
// The position in this list is the number stored in TYPE and also the page index in Book1, so
// entries cannot be reordered without changing the meaning of stored offers.
const char* const kTypes[] = {"Day of Week Discount",
                              "Buy One/Many Get One Free",
                              "Buy One/Many Get One Reduced",
                              "Bait Advertising",
                              "Combo Deal - 2nd Item for $x.xx",
                              "Combo Deal - Combo for $x.xx",
                              "Combo Deal - 2nd Item for -x%",
                              "Combo Deal - Combo for -x%",
                              "Buy X Items/The Total is $x.xx",
                              "Buy X Items at Discount"};
// Field names in grid order: day d sits in column 2 + d, so SUN is column 2 and SAT column 8. The
// grid's header and ToggleFlag rely on the same order.
const char* const kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// Cuts spaces and control characters from both ends. The cast to unsigned matters for ANSI text:
// an accented letter above 127 would be negative as a signed char and would be cut as well.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Raises just the letters a to z; accented ANSI letters keep their case, so comparisons made with
// it still tell those apart.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Fixed-width table fields come padded with blanks, so ids and names are compared in this trimmed
// form.
std::string Text(TDbfTable& t, const char* f) { return Trim(t.FieldByName(f).AsString()); }

bool Tell(const std::string& Text, const std::string& Caption) {
    return PosGlobals && PosGlobals->MessageOk(Text, Caption);
}
// Without PosGlobals the answer counts as No, so nothing is deleted when the question could not be
// put.
bool Ask(const std::string& Text, const std::string& Caption) {
    return PosGlobals && PosGlobals->MessageYesNo(Text, Caption);
}

std::string JoinList(const std::vector<std::string>& Items) {
    std::string s;
    for (const auto& i : Items) s += (s.empty() ? "" : ", ") + i;
    return s;
}

// The id part of a group list entry "id=name".
std::string EntryId(const QString& e) { return QToAnsi(e.section('=', 0, 0)); }
// The id ends at the first '=', and readers take everything after it as the name. "AB=Tea=Large"
// is therefore group AB with the name "Tea=Large"; an id must not contain '='.
QString Entry(const std::string& Id, const std::string& Name) { return AnsiToQ(Id + "=" + Name); }

// Types 4 to 7 pair two items, so just these use the second group, MIX2. For other types a
// leftover MIX2 is ignored.
bool Combo(int Type) { return Type >= 4 && Type <= 7; }

// The edits each type page has, by field.
struct TPageEdit {
    int Page;
    const char* Field;
};
// Must agree with the boxes made in Build: EnableTypeControls finds each one by the name
// field_page, such as "AFTER_1", and a box missing here would keep its enabled state whatever the
// type.
const TPageEdit kPageEdits[] = {{0, "DISC"},    {1, "AFTER"},   {1, "MAXQTY"},  {2, "AFTER"},  {2, "DOLLARS"},
                                {2, "MAXQTY"},  {3, "UNTIL"},   {3, "DOLLARS"}, {4, "DOLLARS"}, {5, "DOLLARS"},
                                {6, "DISC"},    {7, "DISC"},    {8, "AFTER"},   {8, "DOLLARS"}, {8, "qty2"},
                                {8, "dol2"},    {8, "qty3"},    {8, "dol3"},    {8, "qty4"},   {8, "dol4"},
                                {8, "qty5"},    {8, "dol5"},    {9, "AFTER"},   {9, "DOLLARS"}, {9, "qty2"},
                                {9, "dol2"},    {9, "qty3"},    {9, "dol3"},    {9, "qty4"},   {9, "dol4"},
                                {9, "qty5"},    {9, "dol5"}};

// Tells whole-number fields from money and percent fields. It decides the box's length, how a
// value is shown and how the number pad's answer is formatted. The comparison is case-sensitive,
// which suits the lower-case qty2 to qty5.
bool QuantityField(const std::string& f) {
    return f == "AFTER" || f == "MAXQTY" || f == "UNTIL" || f.rfind("qty", 0) == 0;
}

constexpr int kPercentBreaks = 9;   // "Buy X Items at Discount": its price boxes hold percents

// A box as a refusal names it, on the page of offer type Type.
std::string FieldLabel(const std::string& f, int Type) {
    // The percent page is tested first because it stores its percents in the price fields: dol3 is
    // "Discount % 3" on page 9 but "Price 3" on page 8.
    if (Type == kPercentBreaks && f == "DOLLARS") return "Discount %";
    if (Type == kPercentBreaks && f.rfind("dol", 0) == 0) return "Discount % " + f.substr(3);
    if (f == "DISC") return "Discount %";
    if (f == "AFTER") return "Buy quantity";
    if (f == "MAXQTY") return "Allowed items";
    if (f == "UNTIL") return "The first quantity";
    if (f == "DOLLARS") return "Price";
    if (f == "OFFERNAME") return "Offer name";
    if (f.rfind("qty", 0) == 0) return "Buy quantity " + f.substr(3);
    if (f.rfind("dol", 0) == 0) return "Price " + f.substr(3);
    return f;
}

} // namespace

TfOffers::TfOffers(QWidget* Owner, TSetupLinksUi Links) : TfZelChild(QStringLiteral("Offers Editor"), Owner), FLinks(std::move(Links)) {
    Build();
}

TfOffers::TfOffers(InPanel, QWidget* Host, TSetupLinksUi Links)
    : TfZelChild(InPanel{}, QStringLiteral("Offers Editor"), Host), FLinks(std::move(Links)) {
    Build();
}

// Creates the controls and connects them; no table is read here. Handlers that touch the tables
// test FOpen themselves or reach code that does, since signals can arrive before OpenPage.
void TfOffers::Build() {
    resize(640, 690);   // fits the navigator's host panel beside the sub-column on a 1024 x 768 screen
    auto* top = new QVBoxLayout(this);
    Page = new QTabWidget(this);
    Page->setStyleSheet("QTabBar::tab { width: 250px; height: 50px; }");
    top->addWidget(Page);

    // ---- "Rules for Offers"
    tsOffers = new QWidget;
    tsOffers->setObjectName("tsOffers");
    auto* rules = new QVBoxLayout(tsOffers);
    auto* typeRow = new QHBoxLayout;
    cbOfferType = new QComboBox;
    cbOfferType->setObjectName("cbOfferType");
    for (const char* t : kTypes) cbOfferType->addItem(t);
    typeRow->addWidget(new QLabel("Offer Type"));
    typeRow->addWidget(cbOfferType, 1);
    rules->addLayout(typeRow);

    Book1 = new QStackedWidget;
    Book1->setObjectName("Book1");
    // Makes one box bound to a table field. The field name travels in the "field" property, which
    // ShowRecord, TouchNumber and eventFilter use to tell these boxes from the selector's search
    // boxes.
    auto edit = [this](int page, const char* field) {
        auto* e = new QLineEdit;
        e->setObjectName(QString("%1_%2").arg(field).arg(page));
        e->setProperty("field", field);
        SetBoxLabel(e, AnsiToQ(FieldLabel(field, page)));   // a refused paste names it as its check does
        e->setMaximumWidth(90);
        if (QuantityField(field)) e->setMaxLength(kQuantityDigits);
        // any change, typed or set: a refusal lasts only while the box holds what was refused
        connect(e, &QLineEdit::textChanged, this, [this, e, page] {
            const QByteArray field = e->property("field").toByteArray();
            const TTypedText typed = TypedText(e->text(), FieldLabel(field.constData(), page));
            WriteField(field.constData(), typed.Text, typed.Complaint);
        });
        // Says the refusal once the user leaves the box, not at each keystroke. The message takes
        // the focus and can make the box report the end of editing again, so FTelling stops a
        // second message on top of the first.
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            const auto it = FRefused.find(e->property("field").toByteArray().toStdString());
            if (FTelling || it == FRefused.end()) return;
            FTelling = true;
            Tell(it->second, "Sorry");
            FTelling = false;
        });
        e->installEventFilter(this);
        return e;
    };
    // Listens to clicked, which setChecked does not emit, so ShowRecord can set the tick without
    // writing it back to the offer.
    auto cheapest = [this](int page, const QString& text) {
        auto* c = new QCheckBox(text);
        c->setObjectName(QString("CHEAPEST_%1").arg(page));
        connect(c, &QCheckBox::clicked, this, [this](bool on) { WriteField("CHEAPEST", on ? "T" : "F"); });
        return c;
    };
    auto row = [](QGridLayout* g, int r, std::initializer_list<QWidget*> ws) {
        int c = 0;
        for (QWidget* w : ws) g->addWidget(w, r, c++);
        g->setColumnStretch(c, 1);
    };
    auto L = [](const char* t) { return new QLabel(t); };
    // One page for each offer type, added in order so that the page index equals TYPE.
    for (int p = 0; p < 10; ++p) {
        auto* w = new QWidget;
        auto* g = new QGridLayout(w);
        switch (p) {
        case 0: row(g, 0, {L("For Items in the group,"), edit(0, "DISC"), L("%  Off on the Selected Days of the Week.")}); break;
        case 1:
            row(g, 0, {L("Buy"), edit(1, "AFTER"), L("Items then Get One Free.")});
            row(g, 1, {L("Allow"), edit(1, "MAXQTY"), L("Free Items on this Offer.")});
            g->addWidget(cheapest(1, "Cheapest Item for Free."), 2, 0, 1, 3);
            break;
        case 2:
            row(g, 0, {L("Buy"), edit(2, "AFTER"), L("Items then Get One for  $"), edit(2, "DOLLARS")});
            row(g, 1, {L("Allow"), edit(2, "MAXQTY"), L("Reduced Items on this Offer.")});
            g->addWidget(cheapest(2, "Cheapest Item Reduced."), 2, 0, 1, 3);
            break;
        case 3:
            row(g, 0, {L("The first "), edit(3, "UNTIL"), L("for  $"), edit(3, "DOLLARS"),
                       L("then Normal Pricing for all Items Purchased Thereafter.")});
            g->addWidget(L("The PLU items are grouped for the purposes of this offer."), 1, 0, 1, 5);
            break;
        case 4: row(g, 0, {L("THEN sell the second item for $"), edit(4, "DOLLARS")}); break;
        case 5: row(g, 0, {L("THEN sell the combo for $"), edit(5, "DOLLARS")}); break;
        case 6: row(g, 0, {L("THEN sell the second item for"), edit(6, "DISC"), L("%  Off.")}); break;
        case 7: row(g, 0, {L("THEN sell the combo for"), edit(7, "DISC"), L("%  Off.")}); break;
        // Pages 8 and 9 share five rows of quantity and value on the same fields. Page 8 reads the
        // values as totals in dollars, page 9 as percents.
        default: {
            const char* q[] = {"AFTER", "qty2", "qty3", "qty4", "qty5"};
            const char* d[] = {"DOLLARS", "dol2", "dol3", "dol4", "dol5"};
            for (int r = 0; r < 5; ++r)
                row(g, r, {L("Buy"), edit(p, q[r]), L(p == 8 ? "Pay  $" : "at"), edit(p, d[r]), L(p == 8 ? "" : "%")});
            if (p == 8) g->addWidget(cheapest(8, "Not continue Reduced Price"), 5, 0, 1, 4);
        }
        }
        Book1->addWidget(w);
    }
    rules->addWidget(Book1);

    auto* groupRow = new QGridLayout;
    FirstPLUID = new QComboBox;
    FirstPLUID->setObjectName("FirstPLUID");
    SecondPLUID = new QComboBox;
    SecondPLUID->setObjectName("SecondPLUID");
    auto* firstSelect = new QPushButton("Select");
    SecondSelect = new QPushButton("Select");
    groupRow->addWidget(new QLabel("IF First Item is in / For Items in"), 0, 0);
    groupRow->addWidget(FirstPLUID, 0, 1);
    groupRow->addWidget(firstSelect, 0, 2);
    groupRow->addWidget(new QLabel("AND Second Item is in"), 1, 0);
    groupRow->addWidget(SecondPLUID, 1, 1);
    groupRow->addWidget(SecondSelect, 1, 2);
    cbNoPrompt = new QCheckBox("No one off prompt");
    cbNoPrompt->setObjectName("cbNoPrompt");
    groupRow->addWidget(cbNoPrompt, 2, 0);
    groupRow->setColumnStretch(1, 1);
    rules->addLayout(groupRow);

    DBGrid1 = new QTableWidget(0, 10);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({"Offer Name", "VIP only", "SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT", "F/S"});
    DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 10; ++c) DBGrid1->setColumnWidth(c, c == 1 ? 62 : 42);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rules->addWidget(DBGrid1, 1);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* text, auto fn) {
        auto* b = new QPushButton(text);
        b->setObjectName(text);
        connect(b, &QPushButton::clicked, this, fn);
        buttons->addWidget(b);
        return b;
    };
    button("Add a New Offer", [this] { CM_AddOfferClick(); });
    button("Delete This Offer", [this] { CM_DeleteOfferClick(); });
    buttons->addStretch();
    rules->addLayout(buttons);
    // The button helper holds this variable by reference, so pointing it at a new layout sends the
    // buttons that follow to a second row.
    buttons = new QHBoxLayout;
    button("First", [this] { MoveTo(-2); });
    button("Prior", [this] { MoveTo(-1); });
    button("Next", [this] { MoveTo(1); });
    button("Last", [this] { MoveTo(2); });
    button("Post", [this] {
        try {
            PostOffer();
        } catch (const EAbort&) {
            // PostOffer has already told the user why, and the grid is left alone so the typed
            // values stay in view.
            return;
        }
        FillOfferGrid();
    });
    button("Cancel", [this] {
        if (Editing()) DM->tOffers.Cancel();
        // ShowRecord also drops noted refusals and writes still waiting, so Cancel discards values
        // that never reached the row too.
        ShowRecord();
    });
    rules->addLayout(buttons);
    Page->addTab(tsOffers, "Rules for Offers");

    // ---- "PLU Item Groups for Offers"
    tsItems = new QWidget;
    tsItems->setObjectName("tsItems");
    auto* items = new QGridLayout(tsItems);
    PLUIDs = new QListWidget;
    PLUIDs->setObjectName("PLUIDs");
    items->addWidget(new QLabel("PLU Offer Group"), 0, 0);
    items->addWidget(PLUIDs, 1, 0, 8, 1);
    int r = 1;
    for (auto [text, fn] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"Add New Group", [this] { CM_NewPLUGroupClick(); }},
             {"Rename Group", [this] { CM_RenameGroupClick(); }},
             {"Select All", [this] { SelectAll(); }},
             {"Remove Selected PLU Items", [this] { CM_SelClearClick(); }},
             {"Sort by PLU Number", [this] { SortBy(0); }},
             {"Sort by Caption", [this] { SortBy(1); }},
             {"Add Items", [this] { SlideSelector(true); }}}) {
        auto* b = new QPushButton(text);
        b->setObjectName(text);
        connect(b, &QPushButton::clicked, this, fn);
        items->addWidget(b, r++, 1);
    }
    PLUGrid = new QTableWidget(0, 2);
    PLUGrid->setObjectName("PLUGrid");
    PLUGrid->horizontalHeader()->hide();
    PLUGrid->verticalHeader()->hide();
    PLUGrid->verticalHeader()->setDefaultSectionSize(29);
    PLUGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PLUGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    PLUGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    items->addWidget(PLUGrid, 0, 2, 9, 1);
    items->setColumnStretch(2, 1);
    items->setColumnMinimumWidth(0, 220);
    Page->addTab(tsItems, "PLU Item Groups for Offers");

    // The selector slides over the items tab from the right.
    PLUSelector = new QWidget(tsItems);
    PLUSelector->setObjectName("PLU Selector");
    PLUSelector->setAutoFillBackground(true);
    PLUSelector->resize(560, 560);
    auto* sel = new QGridLayout(PLUSelector);
    sel->addWidget(new QLabel("<b>PLU Selector</b>"), 0, 0, 1, 3);
    cbDepartment = new QComboBox;
    cbGroup = new QComboBox;
    cbCaptionMode = new QComboBox;
    cbPluMode = new QComboBox;
    // The chosen index is cast straight to TCriterion::TMode, so these entries must stay in the
    // order of that enum.
    for (QComboBox* c : {cbCaptionMode, cbPluMode}) c->addItems({"Starts With", "Contains", "Ends With"});
    edCaption = new QLineEdit;
    edCaption->setObjectName("edCaption");
    edPluNum = new QLineEdit;
    edPluNum->setObjectName("edPluNum");
    for (QLineEdit* e : {edCaption, edPluNum}) e->installEventFilter(this);
    auto addButton = [this](const char* name, std::function<TCriterion()> make) {
        auto* b = new QPushButton("Add Items");
        b->setObjectName(name);
        // The criterion is made at the moment of the click, so it takes what the selector's boxes
        // hold then. cbAutoHide is created further down, which is fine because this body runs
        // later.
        connect(b, &QPushButton::clicked, this, [this, make] {
            if (cbAutoHide->isChecked()) SlideSelector(false);
            AddItems(make(), false);
        });
        return b;
    };
    sel->addWidget(new QLabel("Add PLU items belonging to the selected Department"), 1, 0, 1, 3);
    sel->addWidget(cbDepartment, 2, 0, 1, 2);
    // The combo shows names, while the numbers stand in a parallel list filled by the same
    // AddDepartments call; the index links the two.
    sel->addWidget(addButton("AddDepartment", [this] {
                       const int i = cbDepartment->currentIndex();
                       return TCriterion{TCriterion::Department, TCriterion::Contains,
                                         i >= 0 && i < int(DepartmentNumbers.size()) ? DepartmentNumbers[i] : ""};
                   }),
                   2, 2);
    sel->addWidget(new QLabel("Add PLU items belonging to the selected Group"), 3, 0, 1, 3);
    sel->addWidget(cbGroup, 4, 0, 1, 2);
    sel->addWidget(addButton("AddGroup", [this] {
                       const int i = cbGroup->currentIndex();
                       return TCriterion{TCriterion::Group, TCriterion::Contains,
                                         i >= 0 && i < int(GroupNumbers.size()) ? GroupNumbers[i] : ""};
                   }),
                   4, 2);
    sel->addWidget(new QLabel("Add PLU items where the Description"), 5, 0, 1, 3);
    sel->addWidget(cbCaptionMode, 6, 0);
    sel->addWidget(edCaption, 6, 1);
    sel->addWidget(addButton("AddCaption", [this] {
                       return TCriterion{TCriterion::Caption, TCriterion::TMode(cbCaptionMode->currentIndex()), QToAnsi(edCaption->text())};   // not stored: a selection's criterion
                   }),
                   6, 2);
    sel->addWidget(new QLabel("Add PLU items where the PLU Number"), 7, 0, 1, 3);
    sel->addWidget(cbPluMode, 8, 0);
    sel->addWidget(edPluNum, 8, 1);
    sel->addWidget(addButton("AddPluNumber", [this] {
                       return TCriterion{TCriterion::PluNumber, TCriterion::TMode(cbPluMode->currentIndex()), QToAnsi(edPluNum->text())};   // not stored: a selection's criterion
                   }),
                   8, 2);
    cbSkipOther = new QCheckBox("Skip PLU items belonging to another PLU offer Group");
    cbSkipOther->setChecked(true);
    cbAutoHide = new QCheckBox("Auto Hide After Selecting Items");
    cbAutoHide->setChecked(true);
    sel->addWidget(cbSkipOther, 9, 0, 1, 3);
    sel->addWidget(cbAutoHide, 10, 0, 1, 3);
    auto* done = new QPushButton("Done with Adding");
    connect(done, &QPushButton::clicked, this, [this] { SlideSelector(false); });
    sel->addWidget(done, 11, 2);
    sel->setRowStretch(12, 1);
    // out of sight it is hidden, not only beyond the tab's edge
    PLUSelector->move(width(), 4);
    PLUSelector->hide();

    pProcessing = new QLabel("Processing . . .", this);
    pProcessing->setObjectName("pProcessing");
    pProcessing->setAutoFillBackground(true);
    pProcessing->hide();

    // Moves the selector 50 pixels every 50 ms. Going in, it stops at x = 4. Going out from 4 it
    // passes 54, 104 and so on to 604, the first value above 603, so after 12 ticks it is parked
    // at the page's width and hidden.
    PLUSelTimer = new QTimer(this);
    PLUSelTimer->setInterval(50);
    connect(PLUSelTimer, &QTimer::timeout, this, [this] {
        int x = PLUSelector->x() + SlideStep;
        if (SlideStep < 0 && x <= 4) {
            x = 4;
            PLUSelTimer->stop();
        } else if (SlideStep > 0 && x > 603) {
            x = width();
            PLUSelTimer->stop();
            PLUSelector->hide();
        }
        PLUSelector->move(x, 4);
    });

    // ---- reactions
    connect(cbOfferType, &QComboBox::activated, this, [this](int t) { cbOfferTypeChange(t); });
    // The activated signal comes from the user's choice and not from setCurrentIndex. The entry's
    // data holds "id=name", and the id part alone is stored in MIX1 or MIX2.
    auto groupChosen = [this](QComboBox* box, const char* field) {
        connect(box, &QComboBox::activated, this, [this, box, field] {
            if (!FOpen || FShowing) return;
            WriteField(field, box->currentIndex() >= 0 ? EntryId(box->currentData().toString()) : "");
        });
    };
    groupChosen(FirstPLUID, "MIX1");
    groupChosen(SecondPLUID, "MIX2");
    // Switching the tab runs its change handler, which may load the group used before. Choosing
    // the box's group afterwards makes that one win.
    auto select = [this](QComboBox* box) {
        Page->setCurrentWidget(tsItems);
        if (box->currentIndex() >= 0) ChooseGroup(EntryId(box->currentData().toString()));
    };
    connect(firstSelect, &QPushButton::clicked, this, [select, this] { select(FirstPLUID); });
    connect(SecondSelect, &QPushButton::clicked, this, [select, this] { select(SecondPLUID); });
    connect(cbNoPrompt, &QCheckBox::clicked, this, [this](bool on) { WriteField("NOPROMPT", on ? "T" : "F"); });
    // Column 0 carries the record number of its offer. A click on another offer posts the current
    // one before moving, and a failed post leaves the cursor where it was.
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int row, int col) {
        if (FShowing || !FOpen) return;
        const uint32_t rec = DBGrid1->item(row, 0)->data(Qt::UserRole).toUInt();
        if (rec != DM->tOffers.RecNo()) {
            try {
                PostOffer();
                DM->tOffers.GoTo(rec);
            } catch (const EAbort&) {
                FillOfferGrid();   // told: the offer shown keeps what was typed
                return;
            } catch (const std::exception& e) {
                Tell(FailureText(e, "The offer", "shown"), "POS");   // a pack elsewhere cut the table short
                FillOfferGrid();
                return;
            }
            ShowRecord();
        }
        // Columns 1 to 8 are stored flags. Column 9 is worked out from the clubs and cannot be
        // toggled. The record test makes sure the flag goes to the clicked offer even if showing
        // it moved the cursor.
        if (col >= 1 && col <= 8 && DM->tOffers.RecNo() == rec) ToggleFlag(row, col);
    });
    connect(PLUIDs, &QListWidget::currentRowChanged, this, [this](int row) {
        if (FShowing || !FOpen || row < 0) return;
        ChooseGroup(EntryId(PLUIDs->item(row)->data(Qt::UserRole).toString()));
    });
    connect(Page, &QTabWidget::currentChanged, this, [this] {
        if (!FOpen) return;
        if (Page->currentWidget() == tsOffers) {
            // The groups may have changed on the other tab, and ShowRecord can select MIX1 and
            // MIX2 only among entries that are already in the boxes.
            FillGroupSelectors();
            ShowRecord();
            return;
        }
        PLUGrid->setColumnWidth(0, 200);
        PLUGrid->setColumnWidth(1, std::max(100, PLUGrid->width() - 240));
        if (PLUIDs->count() == 0) return;
        // The group last worked on comes first, then the one in the first box, then the first in
        // the list.
        std::string id = FirstPLUID->currentIndex() >= 0 ? EntryId(FirstPLUID->currentData().toString()) : "";
        if (PLUIDs->currentRow() >= 0 && !CurrentGroup.empty()) id = CurrentGroup;
        if (id.empty()) id = EntryId(PLUIDs->item(0)->data(Qt::UserRole).toString());
        ChooseGroup(id);
    });
}

std::string TfOffers::StoreNumber() const {
    if (Store) return Store->GetStoreNumber();
    return DM ? DM->StoreNo() : std::string();
}

// True for a changed row as well as for a new one not yet posted.
bool TfOffers::Editing() const {
    return DM && DM->tOffers.Active() && DM->tOffers.State() != TDataSetState::Browse;
}

// ------------------------------------------------------------------ open and close

void TfOffers::OpenPage() {
    ChangedItems.clear();
    // DM must exist by now; it is used without a test from here on.
    TDM& dm = *DM;
    if (!dm.tOffers.Active()) dm.tOffers.Open();
    if (!dm.tOfferNames.Active()) dm.tOfferNames.Open();
    dm.tOffers.First();
    FOpen = true;
    FShowing = true;
    Page->setCurrentWidget(tsOffers);
    Departments.clear();
    DepartmentNumbers.clear();
    Groups.clear();
    GroupNumbers.clear();
    dm.AddDepartments(Departments, &DepartmentNumbers);
    dm.AddGroups(Groups, &GroupNumbers);
    cbDepartment->clear();
    for (const auto& d : Departments) cbDepartment->addItem(AnsiToQ(d));
    cbGroup->clear();
    for (const auto& g : Groups) cbGroup->addItem(AnsiToQ(g));
    PLUIDs->clear();
    // The list item shows the name, while "id=name" is kept in its data. From here on PLUIDs is
    // the in-memory list of groups that the boxes and GroupName read.
    for (dm.tOfferNames.First(); !dm.tOfferNames.Eof(); dm.tOfferNames.Next()) {
        const QString e = Entry(Text(dm.tOfferNames, "MIXID"), Text(dm.tOfferNames, "OFFERNAME"));
        auto* it = new QListWidgetItem(e.section('=', 1));
        it->setData(Qt::UserRole, e);
        PLUIDs->addItem(it);
    }
    cbPluMode->setCurrentIndex(0);
    cbCaptionMode->setCurrentIndex(1);
    FShowing = false;
    // The order matters: ShowRecord looks up the offer's groups in the boxes filled here.
    FillGroupSelectors();
    ShowRecord();
    SlideSelector(false);
    // Run at opening and again at closing, so sharing that was created during the visit is
    // reported too.
    CheckSharedGroups();
    TfZelChild::OpenPage();
}

TfOffers::~TfOffers() {
    // Left without saving (a refused box): the edit is dropped and the tables let go.
    if (!FOpen || !DM) return;
    // A destructor must not let an exception out, so a failure to close is just logged.
    try {
        if (Editing()) DM->tOffers.Cancel();
        DM->tOffers.Close();
        DM->tOfferNames.Close();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("The offers were not closed: ") + e.what());
    }
}

void TfOffers::ClosePage() {
    // Comes before anything is torn down: when it throws, FOpen is still true and the tables are
    // still open, so the user can correct the box.
    if (FOpen) PostOffer();   // a refused box keeps the page (told, EAbort)
    TfZelChild::ClosePage();
    if (!FOpen) return;
    FOpen = false;
    if (!DM) return;   // the program is ending: the tables went with the data module
    TDM& dm = *DM;
    if (FItemOpened) {
        // The item table goes back to the view the item screens use.
        FItemOpened = false;
        // FItemOpened means ItemTableReady opened the table here; a table that was open before is
        // left as it is. Filter and index go back after closing, ready for the next screen that
        // opens it.
        dm.tEditPLU.Close();
        dm.tEditPLU.SetFilterText(FItemFilter);
        dm.tEditPLU.SetFiltered(FItemFiltered);
        dm.tEditPLU.IndexName = FItemIndex;
    }
    if (Editing()) dm.tOffers.Post();
    // A failed reload is logged and closing goes on, so the item message is still sent and the
    // tables are closed.
    try {
        if (Offers) Offers->Load();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("The offers were not reloaded: ") + e.what());
    }
    CheckSharedGroups();
    // One message carries the numbers of the items whose group changed during the visit, listed
    // between the two DATA marks.
    if (!ChangedItems.empty() && PosGlobals) {
        TRxTx rx;
        rx.AddTxFields({"STORE", StoreNumber(), "PLU", "MANY"});
        rx.AddTx("DATA");
        for (const auto& p : ChangedItems) rx.AddTx(p);
        // The literal is split because a hex escape takes as many hex digits as follow it, and the
        // D and A of DATA are hex digits.
        rx.AddTx("\xA6" "DATA");
        PosGlobals->SendQuery(rx, 3);
    }
    dm.tOffers.Close();
    dm.tOfferNames.Close();
    ChangedItems.clear();
}

int TfOffers::ShowModal() {
    TDM::BugTrack("TfOffers.ShowModal was called; the offers editor is never modal");
    return 2;   // mrCancel
}

// ------------------------------------------------------------------ rules for offers

void TfOffers::FillGroupSelectors() {
    // Both boxes are rebuilt from PLUIDs and lose their selection, so a caller showing an offer
    // follows with ShowRecord.
    FShowing = true;
    for (QComboBox* box : {FirstPLUID, SecondPLUID}) {
        box->clear();
        for (int i = 0; i < PLUIDs->count(); ++i) {
            const QString e = PLUIDs->item(i)->data(Qt::UserRole).toString();
            box->addItem(e.section('=', 1), e);
        }
    }
    FShowing = false;
}

// Falls back to the id itself, so messages still name a group that is no longer listed.
std::string TfOffers::GroupName(const std::string& Id) const {
    for (int i = 0; i < PLUIDs->count(); ++i) {
        const QString e = PLUIDs->item(i)->data(Qt::UserRole).toString();
        if (EntryId(e) == Id) return QToAnsi(e.section('=', 1));
    }
    return Id;
}

void TfOffers::FillOfferGrid() {
    // A reader of its own: moving the page's cursor would post an edit or run the
    // data module's scroll rule.
    TDbfTable t;
    t.SetDatabaseName(DM->tOffers.DatabaseName());
    t.SetTableName(DM->tOffers.TableName());
    t.SetReadOnly(true);
    FShowing = true;
    // The clubs' offers, read once for the whole grid.
    std::set<std::string> clubOffers;
    // A failure here is passed over: the offers are still listed, with the F/S ticks that could be
    // gathered. The club table is closed again only if it was opened here.
    try {
        const bool was = DM->tClub.Active();
        if (!was) DM->tClub.Open();
        for (DM->tClub.First(); !DM->tClub.Eof(); DM->tClub.Next()) clubOffers.insert(Text(DM->tClub, "OFFER"));
        if (!was) DM->tClub.Close();
    } catch (const std::exception&) {
    }
    const uint32_t at = DM->tOffers.RecNo();
    DBGrid1->setRowCount(0);
    int current = -1;
    try {
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            // The stored row lacks changes not yet posted, so the offer being edited is read from
            // the page's own table and the grid agrees with the boxes.
            TDbfTable& shown = t.RecNo() == at && Editing() ? static_cast<TDbfTable&>(DM->tOffers) : t;
            const int row = DBGrid1->rowCount();
            DBGrid1->insertRow(row);
            auto* name = new QTableWidgetItem(AnsiToQ(Text(shown, "OFFERNAME")));
            name->setData(Qt::UserRole, t.RecNo());
            DBGrid1->setItem(row, 0, name);
            auto flag = [&](int col, bool on) {
                auto* it = new QTableWidgetItem;
                it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
                // The user-checkable flag is left out, so Qt does not flip the tick by itself; it
                // changes when ToggleFlag has tried the write and the grid is rebuilt.
                it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                DBGrid1->setItem(row, col, it);
            };
            flag(1, shown.FieldByName("VIP").AsBoolean());
            for (int d = 0; d < 7; ++d) flag(2 + d, shown.FieldByName(kDays[d]).AsBoolean());
            const std::string id = Text(shown, "OFFERID");
            // A new offer may have no id yet. Without the empty test it would match a club whose
            // OFFER is blank.
            flag(9, !id.empty() && clubOffers.count(id));
            if (t.RecNo() == at) current = row;
        }
        t.Close();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("The offers list could not be read: ") + e.what());
    }
    if (current >= 0) DBGrid1->selectRow(current);
    FShowing = false;
}

// Refills boxes, type page and grid from the current offer. Call it after the cursor moves or an
// edit is dropped; refusals and waiting writes are thrown away, so it must not run while typed
// values should survive.
void TfOffers::ShowRecord() {
    TDbfTable& t = DM->tOffers;
    FRefused.clear();   // the boxes show the stored offer again
    FOwed.Clear();
    FShowing = true;
    const bool any = t.OnRecord();
    // The row as stored, kept for comparison by ShownOffer. With no record it is empty, and
    // OfferGone tests for that.
    FShown = any ? records::StoredRowAt(t, t.RecNo()) : records::StoredRow{};
    const int type = any ? static_cast<int>(t.FieldByName("TYPE").AsInteger()) : 0;
    // A TYPE outside 0 to 9 is shown as the nearest valid page; the stored number is not changed
    // by this.
    cbOfferType->setCurrentIndex(std::clamp(type, 0, 9));
    Book1->setCurrentIndex(std::clamp(type, 0, 9));
    cbNoPrompt->setVisible(type == 1 || type == 2);
    if (any) {
        // The boxes of every page are filled, not just the visible one, so changing the page shows
        // current values. FShowing stops the resulting textChanged signals from writing them back.
        for (auto* e : findChildren<QLineEdit*>()) {
            const QByteArray f = e->property("field").toByteArray();
            if (f.isEmpty()) continue;
            TDbfField& fld = t.FieldByName(f.constData());
            if (QuantityField(f.toStdString())) e->setMaxLength(kQuantityDigits);   // let out by a pad's answer
            e->setText(QuantityField(f.toStdString()) ? QString::number(fld.AsInteger())
                                                      : AnsiToQ(fld.AsCurrency().ToString(2)));
        }
        for (int p : {1, 2, 8}) findChild<QCheckBox*>(QString("CHEAPEST_%1").arg(p))->setChecked(t.FieldByName("CHEAPEST").AsBoolean());
        cbNoPrompt->setChecked(t.FieldByName("NOPROMPT").AsBoolean());
        for (auto [box, field] : {std::pair{FirstPLUID, "MIX1"}, std::pair{SecondPLUID, "MIX2"}}) {
            const std::string id = Text(t, field);
            // Stays -1 when the offer has no group or names one that is not listed, which leaves
            // the box blank.
            int found = -1;
            for (int i = 0; i < box->count(); ++i)
                if (EntryId(box->itemData(i).toString()) == id) found = i;
            box->setCurrentIndex(found);
        }
    } else {
        for (auto* e : findChildren<QLineEdit*>())
            if (!e->property("field").isNull()) e->clear();   // nothing shown that no offer holds
    }
    FShowing = false;
    EnableTypeControls();
    FillOfferGrid();
}

void TfOffers::EnableTypeControls() {
    const int page = Book1->currentIndex();
    // with no offer shown there is nothing to write what is typed into
    TDbfTable& t = DM->tOffers;
    const bool any = FOpen && t.OnRecord();   // Eof stays set on the last offer after Last
    // Boxes on pages 0 to 7 are enabled on their own page alone. Those on pages 8 and 9 stay
    // enabled whenever an offer is shown.
    for (const auto& pe : kPageEdits) {
        auto* e = findChild<QLineEdit*>(QString("%1_%2").arg(pe.Field).arg(pe.Page));
        if (e) e->setEnabled(any && (pe.Page >= 8 || pe.Page == page));
    }
    for (int p : {1, 2, 8}) findChild<QCheckBox*>(QString("CHEAPEST_%1").arg(p))->setEnabled(any && (p == page || p == 8));
    for (QWidget* w : std::initializer_list<QWidget*>{cbOfferType, cbNoPrompt, FirstPLUID, SecondPLUID}) w->setEnabled(any);
    SecondPLUID->setVisible(Combo(page));
    SecondSelect->setVisible(Combo(page));
}

// Where a control's change enters the offer. Refused carries a complaint found before the call; if
// it is empty, the value is checked against the field's rule here. Nothing is posted: the value
// waits in the row's edit, or in FOwed, until PostOffer.
void TfOffers::WriteField(const char* Field, const std::string& Value, const std::string& Refused) {
    if (!FOpen || FShowing) return;
    TDbfTable& t = DM->tOffers;
    if (!t.OnRecord()) return;
    const std::string field = Field;
    auto say = [](const std::string& Said) { Tell(Said, "POS"); };
    try {
        // Type L is the DBF logical field. It has no text to check, so it skips the rule and
        // cannot leave a refusal behind.
        if (t.FieldByName(Field).DataType() == 'L') {
            FOwed.Run("The offer", field, [this, &t, field, Value] {
                EditShownRow(t, ShownOffer());
                t.FieldByName(field).SetAsBoolean(Value == "T");   // a tick, not typed
            }, say);
            return;
        }
        TFieldRule rule = FieldRuleOf(t, Field);
        rule.Unsigned = true;
        // The narrower limit wins: a quantity field four wide is held to 2 digits, so 99 is the
        // highest, while a field one wide keeps its 1.
        if (QuantityField(Field)) rule.Def.Width = std::min(rule.Def.Width, kQuantityDigits);
        const std::string label = FieldLabel(Field, Book1->currentIndex());
        if (const std::string c = Refused.empty() ? FieldComplaint(label, rule, Value) : Refused; !c.empty()) {
            // Kept under the field's name, so a later refusal replaces it and a good value removes
            // it. While one remains, PostOffer will not store the offer.
            FRefused[Field] = c;
            return;
        }
        FRefused.erase(Field);
        // The values are captured by copy, because the write may be run later from PostOffer, when
        // this call's arguments are gone.
        FOwed.Run("The offer", field, [this, &t, field, label, Value] {
            EditShownRow(t, ShownOffer());
            TCheckedWrite(t).Set(field, label, Value).Store();
        }, say);
    } catch (const EDbfRecordGone&) {
        OfferGone();
    } catch (const std::exception& e) {
        Tell(WriteFailure("The offer", e), "POS");
    }
}

TShownRowCheck TfOffers::ShownOffer() const {
    // The check reads FShown when it runs, not when it is made, so it compares with the latest row
    // kept by ShowRecord or PostShownOffer.
    return [this](TDbfTable& t, uint32_t) { records::EnsureRecordHoldsRow(t, FShown); };
}

// A new offer has no stored row to compare with, so it is posted directly, and in browse state
// nothing happens. A changed one is checked against FShown again just before Post.
void TfOffers::PostShownOffer() {
    TDbfTable& t = DM->tOffers;
    if (t.State() != TDataSetState::Edit) {
        if (Editing()) t.Post();
        return;
    }
    EditShownRow(t, ShownOffer());
    t.Post();
    // The stored row now holds the new values. Without a fresh copy the next edit would take this
    // terminal's own change for someone else's.
    FShown = records::StoredRowAt(t, t.RecNo());
}

void TfOffers::OfferGone() {
    TDbfTable& t = DM->tOffers;
    std::string name;
    // The name comes from the kept copy, because the record at that position may be gone or may
    // hold another offer by now.
    if (!FShown.Image.empty())
        name = Trim(TDbfRecord(t, FShown.Rec, FShown.Image).AsString(t.FieldByName("OFFERNAME").Index()));
    if (t.State() != TDataSetState::Browse) t.Cancel();
    Tell("Offer " + name + " was removed or moved at another terminal while it was shown here. What was typed was not "
         "saved, and no other offer was changed.",
         "Sorry");
    t.GoNowhere();
    t.First();
    ShowRecord();
}

// Stores the offer or throws EAbort after telling the user why, so callers need no message of
// their own. The order is refusals first, then writes that still wait for the row, then the post.
// It is called before moving, adding, deleting or closing.
void TfOffers::PostOffer() {
    if (!FRefused.empty()) {
        std::string all;
        // Complaints are joined, one per line, so two refused boxes give a single message.
        for (const auto& [f, c] : FRefused) all += (all.empty() ? "" : "\r\n") + c;
        Tell(all, "Sorry");
        throw EAbort();
    }
    try {
        FOwed.Settle("The offer", [](const std::string& Said) { Tell(Said, "POS"); });
        PostShownOffer();
    } catch (const EAbort&) {
        throw;
    } catch (const EDbfRecordGone&) {
        OfferGone();
        throw EAbort();
    } catch (const std::exception& e) {
        Tell(WriteFailure("The offer", e), "POS");
        throw EAbort();
    }
}

// On success ChangeType has refreshed the page and this returns at once. After a told failure the
// code falls through to the end, which puts the type box and page back to the type the row still
// has.
void TfOffers::cbOfferTypeChange(int Type) {
    TDbfTable& t = DM->tOffers;
    if (!t.OnRecord()) return;
    // Remembers whether an edit was open already: on failure just an edit begun here is cancelled,
    // so earlier unsaved values are kept.
    const bool editing = t.State() != TDataSetState::Browse;
    try {
        if (!FOwed.Empty()) PostOffer();   // what waits for the row goes first
        ChangeType(Type);
        return;
    } catch (const EAbort&) {
        // told: the boxes stay as they were typed
    } catch (const EDbfRecordGone&) {
        OfferGone();
        return;
    } catch (const std::exception& e) {
        if (!editing && t.State() != TDataSetState::Browse) t.Cancel();
        Tell(WriteFailure("The offer", e), "POS");
    }
    // the type the row keeps, not the one that could not be written
    const int kept = std::clamp(static_cast<int>(t.FieldByName("TYPE").AsInteger()), 0, 9);
    FShowing = true;
    cbOfferType->setCurrentIndex(kept);
    Book1->setCurrentIndex(kept);
    cbNoPrompt->setVisible(kept == 1 || kept == 2);
    FShowing = false;
    EnableTypeControls();
}

// Switches the offer to another type. Types 0 to 3 are posted at once with unused fields cleared;
// from type 4 on, the new TYPE stays in the open edit until the next post.
void TfOffers::ChangeType(int Type) {
    TDbfTable& t = DM->tOffers;
    Book1->setCurrentIndex(Type);
    cbNoPrompt->setVisible(Type == 1 || Type == 2);
    if (t.FieldByName("TYPE").AsInteger() != Type) {
        EditShownRow(t, ShownOffer());
        t.FieldByName("TYPE").SetAsInteger(Type);
    }
    EnableTypeControls();
    // Indexed by type. Type 3, for example, works with UNTIL and DOLLARS, so AFTER, DISC, CHEAPEST
    // and MAXQTY are reset. The clearing also runs when the same type is picked again.
    static const std::vector<std::vector<const char*>> kCleared = {
        {"AFTER", "DOLLARS", "CHEAPEST", "UNTIL", "MAXQTY"}, {"DOLLARS", "UNTIL"}, {"DISC", "UNTIL"},
        {"AFTER", "DISC", "CHEAPEST", "MAXQTY"}};
    if (Type >= 0 && Type < 4) {
        EditShownRow(t, ShownOffer());
        for (const char* f : kCleared[Type]) {
            if (std::string(f) == "CHEAPEST") t.FieldByName(f).SetAsBoolean(false);
            else t.FieldByName(f).SetAsInteger(0);
        }
        PostShownOffer();
    }
    ShowRecord();
}

// Step is a code, not a distance: -2 first, -1 prior, 1 next, 2 last. The result is false when the
// current offer could not be stored and the cursor was not moved.
bool TfOffers::MoveTo(int Step) {
    TDbfTable& t = DM->tOffers;
    try {
        PostOffer();
        switch (Step) {
        case -2: t.First(); break;
        case -1: t.Prior(); break;
        case 1:
            t.Next();
            // Next on the last offer runs past the end, so Last brings the cursor back onto a
            // record.
            if (t.Eof()) t.Last();
            break;
        default: t.Last();
        }
    } catch (const EAbort&) {
        if (FRefused.empty() && FOwed.Empty()) ShowRecord();   // a refused or unwritten box keeps what was typed
        return false;
    }
    ShowRecord();
    return true;
}

void TfOffers::ToggleFlag(int Row, int Column) {
    TDbfTable& t = DM->tOffers;
    // Column 1 is VIP and column 2 is SUN, so Column - 2 indexes kDays. The caller must keep
    // Column within 1 to 8.
    const char* field = Column == 1 ? "VIP" : kDays[Column - 2];
    (void)Row;
    const bool editing = t.State() != TDataSetState::Browse;
    try {
        // Waiting box values are stored before the flag, since the grid shows one offer and both
        // belong to the same row.
        if (!FOwed.Empty()) PostOffer();   // what waits for the row goes first
        EditShownRow(t, ShownOffer());
        t.FieldByName(field).SetAsBoolean(!t.FieldByName(field).AsBoolean());
        // A flag is stored at once, together with other values already in the open edit.
        PostShownOffer();
    } catch (const EAbort&) {
        // told: the boxes keep what was typed
    } catch (const EDbfRecordGone&) {
        OfferGone();
        return;
    } catch (const std::exception& e) {
        if (!editing && t.State() != TDataSetState::Browse) t.Cancel();
        Tell(WriteFailure("The offer", e), "POS");
    }
    // Reached after a told failure too, so the tick shows what the row really holds.
    FillOfferGrid();
}

bool TfOffers::TouchScreen() const {
    // The link decides when it is set; otherwise the store's setting does, and with neither the
    // page behaves as on a keyboard terminal.
    return FLinks.TouchScreen ? FLinks.TouchScreen() : (Store && Store->GetTouchScreen());
}

void TfOffers::TouchNumber(QLineEdit* Edit) {
    const std::string field = Edit->property("field").toByteArray().toStdString();
    TDbfTable& t = DM->tOffers;
    if (!FOpen || !PosGlobals || !t.OnRecord()) return;
    Currency now;
    // Text that is no number, such as an empty box, starts the pad at zero.
    if (!Currency::TryParse(Trim(QToAnsi(Edit->text())), now)) now = Currency();   // not stored: the pad's start
    try {
        // The edit is opened before the pad, so an offer removed elsewhere is reported before the
        // user types a value.
        EditShownRow(t, ShownOffer());
        const Currency v = PosGlobals->KeyBoardFloat(now, false, "Enter value");
        const bool quantity = QuantityField(field);
        // Quantities are formatted without decimals, other values with two: an answer of 3 becomes
        // "3" in a quantity box and "3.00" in a price box.
        const std::string text = PadAnswerText(v, quantity ? 0 : 2, quantity ? std::to_string(v.Trunc()) : v.ToString(2));
        ShowWhole(Edit, AnsiToQ(text));   // its change writes it, or keeps its refusal
        // A box given the text it already holds emits no change signal, so the answer is also
        // written directly.
        WriteField(field.c_str(), text);
        if (const auto it = FRefused.find(field); it != FRefused.end()) Tell(it->second, "Sorry");
    } catch (const EAbort&) {
        // the prompt's Exit: the field keeps its value
    } catch (const EDbfRecordGone&) {
        OfferGone();
    } catch (const std::exception& e) {
        Tell(WriteFailure("The offer", e), "POS");
        ShowRecord();
    }
}

void TfOffers::TouchText(QLineEdit* Edit) {
    if (!PosGlobals) return;
    try {
        // 32767 is the QLineEdit default and means no limit was set; it is passed to the prompt as
        // 0.
        const int len = Edit->maxLength() < 32767 ? Edit->maxLength() : 0;
        if (std::string start; TouchPromptStart(Edit->text(), start))
            Edit->setText(AnsiToQ(PosGlobals->KeyBoardText(start, len, "Enter String", true)));
    } catch (const EAbort&) {
        // the prompt's Exit: the text stays
    }
}

bool TfOffers::eventFilter(QObject* o, QEvent* e) {
    auto* edit = qobject_cast<QLineEdit*>(o);
    // On a touch screen a press opens the matching prompt: the number pad for offer fields, the
    // keyboard for the selector's search boxes. Returning true uses up the press, so the box
    // itself does not react to it.
    if (edit && e->type() == QEvent::MouseButtonPress && edit->isEnabled() && TouchScreen()) {
        if (!edit->property("field").isNull()) TouchNumber(edit);
        else if (edit == edCaption || edit == edPluNum) TouchText(edit);
        else return TfZelChild::eventFilter(o, e);
        return true;
    }
    return TfZelChild::eventFilter(o, e);
}

// The touch prompt starts from Start, the plain dialog from Default. An empty result means the
// dialog was left or the name was refused and told, so callers simply stop.
std::string TfOffers::AskText(const std::string& Title, const std::string& Start, const std::string& Default, TDbfTable& Table) {
    std::string value = Default;
    if (TouchScreen() && PosGlobals) {
        // At most 25 characters, or fewer if the name field is narrower.
        value = PosGlobals->KeyBoardText(Start, std::min(25, FieldPromptWidth(Table, "OFFERNAME")), Title, true);
    } else {
        auto& d = PlainDialogs();
        if (!d.InputQuery || !d.InputQuery("POS", Title, false, value)) return {};
    }
    if (const std::string c = FieldComplaint("Name", FieldRuleOf(Table, "OFFERNAME"), value); !c.empty()) {
        Tell(c, "Sorry");
        return {};
    }
    return value;
}

void TfOffers::CM_AddOfferClick() {
    const std::string name = AskText("What is the name of the offer?", "Offer Name", "New offer", DM->tOffers);
    if (name.empty()) return;
    TDbfTable& t = DM->tOffers;
    try {
        // Append moves to a new row, so the offer shown must be stored first; if that fails, no
        // offer is added.
        PostOffer();
    } catch (const EAbort&) {
        return;
    }
    t.Append();
    // The two lists run in parallel, name by value, and must be changed together. A new offer
    // holds on all seven days and has no groups yet.
    TDM::SaveData(t,
                  {"OFFERNAME", "SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT", "AFTER", "DOLLARS", "CHEAPEST", "UNTIL",
                   "MAXQTY", "DISC", "OFFERID", "MIX1", "MIX2", "STORE"},
                  {name, true, true, true, true, true, true, true, 0, Currency(), true, 0, 0, Currency(), "", "", "",
                   StoreNumber()});
    // Blank reads as 0 and false, but the other readers of the file get them written.
    t.FieldByName("TYPE").SetAsInteger(0);
    t.FieldByName("VIP").SetAsBoolean(false);
    t.Post();
    ShowRecord();
}

void TfOffers::CM_DeleteOfferClick() {
    TDbfTable& t = DM->tOffers;
    if (!t.OnRecord()) return;
    if (!Ask("Are you sure you want to delete this offer?", "Delete Offer?")) return;
    try {
        PostOffer();
    } catch (const EAbort&) {
        return;
    }
    // Read before the delete, while the row still exists, and after PostOffer, so they are the
    // stored groups.
    const std::string mix1 = Text(t, "MIX1");
    const std::string mix2 = Combo(static_cast<int>(t.FieldByName("TYPE").AsInteger())) ? Text(t, "MIX2") : "";
    try {
        DeleteShownRow(t, ShownOffer());
    } catch (const EAbort&) {
        ShowRecord();
        return;
    } catch (const EDbfRecordGone&) {
        OfferGone();
        return;
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The offer", "deleted"), "POS");
        ShowRecord();
        return;
    }
    DropUnusedGroup(mix1);
    DropUnusedGroup(mix2);
    ShowRecord();
}

// Offers to delete a group that no remaining offer uses. On Yes the items are released first, then
// the group's name row and its entries on screen go. A blank id means the offer had no group.
void TfOffers::DropUnusedGroup(const std::string& Id) {
    if (Trim(Id).empty()) return;
    TDbfTable& t = DM->tOffers;
    const uint32_t at = t.RecNo();
    bool used = false;
    for (t.First(); !t.Eof() && !used; t.Next())
        used = Text(t, "MIX1") == Id || (Combo(static_cast<int>(t.FieldByName("TYPE").AsInteger())) && Text(t, "MIX2") == Id);
    // The search moved the page's cursor. It goes back before the question, so the same offer is
    // current whatever the answer.
    if (at) t.GoTo(at);
    if (used) return;
    if (!Ask("The items in PLU Group \"" + GroupName(Id) + "\" are no longer used. Do you want to delete this PLU group?",
             "Delete PLU Offer Group?"))
        return;
    if (ItemTableReady()) {
        TDbfTable& p = DM->tEditPLU;
        std::vector<std::string> locked;
        for (p.First(); !p.Eof(); p.Next()) {
            if (Text(p, "MIXMATCH") != Id) continue;
            const uint32_t rec = p.RecNo();
            // An item held by another terminal is left in the group and listed afterwards, so one
            // busy item does not stop the rest.
            if (!DM->RLock(p)) {
                locked.push_back(Text(p, "PLU_NUM"));
                continue;
            }
            try {
                // The row is checked to hold this id at the moment of writing, so an item that was
                // put in another group meanwhile keeps the new one.
                PostShownRow(p, [&] { p.FieldByName("MIXMATCH").SetAsString(""); },
                             [&](TDbfTable& i, uint32_t Rec) { records::EnsureRecordHolds(i, Rec, "MIXMATCH", Id); });
                NoteChanged(Text(p, "PLU_NUM"));
            } catch (const EDbfRecordGone&) {
                // put in another group, or removed, at another terminal meanwhile
            }
            p.RUnlock(rec);
        }
        if (!locked.empty())
            Tell("These items are in use on another terminal and stay in the group: " + JoinList(locked), "POS");
    }
    TDbfTable& n = DM->tOfferNames;
    for (n.First(); !n.Eof(); n.Next())
        if (Text(n, "MIXID") == Id) {
            try {
                DeleteShownRow(n, [&](TDbfTable& g, uint32_t Rec) { records::EnsureRecordHolds(g, Rec, "MIXID", Id); });
            } catch (const EDbfRecordGone&) {
                // deleted at another terminal meanwhile
            }
            break;
        }
    for (int i = 0; i < PLUIDs->count(); ++i)
        if (EntryId(PLUIDs->item(i)->data(Qt::UserRole).toString()) == Id) delete PLUIDs->takeItem(i);
    if (CurrentGroup == Id) {
        // AddItems writes CurrentGroup into items, so it must not keep naming a deleted group.
        CurrentGroup.clear();
        PLUGrid->setRowCount(0);
    }
    FillGroupSelectors();
}

void TfOffers::CheckSharedGroups() {
    TDbfTable& t = DM->tOffers;
    if (!t.Active()) return;
    const uint32_t at = t.RecNo();
    std::set<std::string> seen;
    std::vector<std::pair<std::string, std::string>> warnings;
    for (t.First(); !t.Eof(); t.Next()) {
        const std::string mix = t.FieldByName("MIX1").AsString();
        // insert reports false for an id seen before: with three offers on group AB, the second
        // and the third give a warning each and the first none.
        if (!seen.insert(mix).second) warnings.emplace_back(Text(t, "OFFERNAME"), Trim(mix));
    }
    if (at) t.GoTo(at);
    // Told after the scan, when the cursor is back on its offer, so no message stands while
    // another record is current.
    for (const auto& [name, mix] : warnings)
        Tell("Offer " + name + " uses the group " + mix + " that is used by another offer", "POS");
}

// ------------------------------------------------------------------ item groups

std::string TfOffers::NextGroupId(int& p, int& q) {
    // p and q are the places of the two characters counted from 1, and p = 0 means a one-character
    // id. Starting from 0 and 0, the first id is "A".
    if (p + q == 0) {
        q = 1;
    } else {
        // q runs from 1 to 36 and carries into p. After p = 0, q = 36 comes p = 1, q = 1, which is
        // "AA"; after p = 35, q = 36 the count returns to "A".
        q = (q % 36) + 1;
        if (q == 1) p = (p + 1) % 36;
    }
    std::string id;
    if (p >= 1) id += kAlphabet[p - 1];
    id += kAlphabet[q - 1];
    return id;
}

// Walks on from the given start until an id is not in Used. With "AB" taken and p = 1, q = 1, the
// first try is "AB" and the result is "AC".
std::string TfOffers::FreeGroupId(const std::set<std::string>& Used, int p, int q) {
    // p, q run over 36 x 36 pairs; 1,296 distinct ids come before any repeats.
    for (int n = 0; n < 36 * 36 + 1; ++n) {
        const std::string id = NextGroupId(p, q);
        if (id.size() == 2 && id[0] == '_') continue;
        if (!Used.count(id)) return id;
    }
    throw EPosError("No free group id left");
}

void TfOffers::CM_NewPLUGroupClick() {
    if (!FOpen) return;
    TDbfTable& t = DM->tOffers;
    const std::string start = t.OnRecord() ? Text(t, "OFFERNAME") : std::string();
    const std::string name = AskText("Enter a name for this PLU offer group", start, "New group", DM->tOfferNames);
    if (name.empty()) return;
    std::set<std::string> used;
    TDbfTable& n = DM->tOfferNames;
    for (n.First(); !n.Eof(); n.Next()) used.insert(Text(n, "MIXID"));
    // The random start scatters the ids, so two terminals adding a group at the same moment will
    // seldom arrive at the same one.
    static std::mt19937 gen(std::random_device{}());
    std::uniform_int_distribution<int> d(0, 35);
    std::string id;
    try {
        id = FreeGroupId(used, d(gen), d(gen));
    } catch (const EPosError& e) {
        Tell(FailureText(e, "A new group", "made"), "POS");
        return;
    }
    DM->AppendRecord(DM->tOfferNames, {"STORE", "MIXID", "OFFERNAME"}, {StoreNumber(), id, name});   // checked above
    if (!n.Active()) n.Open();
    const QString e = Entry(id, name);
    auto* it = new QListWidgetItem(e.section('=', 1));
    it->setData(Qt::UserRole, e);
    PLUIDs->addItem(it);
    FillGroupSelectors();
    // Makes the new group current, which empties the item grid ready for adding.
    ChooseGroup(id);
}

void TfOffers::CM_RenameGroupClick() {
    QListWidgetItem* it = PLUIDs->currentItem();
    if (!it) return;
    const QString e = it->data(Qt::UserRole).toString();
    const std::string id = EntryId(e), current = QToAnsi(e.section('=', 1));
    TDbfTable& n = DM->tOfferNames;
    bool first = true;
    try {
        AskUntilWritten(
            "The offer group", current,
            [&](const std::string& Start) {
                // asked again (the row was held): from what was typed
                const std::string typed = AskText("Enter new name for PLU offer group", Start, first ? "New name" : Start, n);
                first = false;
                if (typed.empty()) throw EAbort();   // left, or refused and told
                return typed;
            },
            [&](const std::string& Typed) {
                const std::string name = Trim(Typed);
                // A blank or unchanged name leaves without a write.
                if (name.empty() || name == current) return;
                bool found = false;
                for (n.First(); !n.Eof() && !found; n.Next())
                    if ((found = Text(n, "MIXID") == id))
                        PostShownRow(n, [&] { TCheckedWrite(n).Set("OFFERNAME", "Name", name).Store(); },
                                     [&](TDbfTable& g, uint32_t Rec) { records::EnsureRecordHolds(g, Rec, "MIXID", id); });
                // Not finding the row counts as removed elsewhere and ends in GroupGone, which
                // takes the group off the screen.
                if (!found) throw EDbfRecordGone(n.TableName(), "group " + id + " is not there");
                // The list entry follows after the row is stored, so a failed write does not leave
                // a name on screen that the table lacks.
                it->setData(Qt::UserRole, Entry(id, name));
                it->setText(AnsiToQ(name));
            },
            [](const std::string& Said) { Tell(Said, "POS"); });
    } catch (const EAbort&) {
        return;
    } catch (const EDbfRecordGone&) {
        GroupGone(id, "What was typed was not saved, and no other group was changed.");
        return;
    } catch (const std::exception& e) {
        Tell(WriteFailure("The offer group", e), "POS");
    }
    FillGroupSelectors();
}

void TfOffers::GroupGone(const std::string& Id, const std::string& Said) {
    // The name is looked up before the list entry is deleted; afterwards only the id would be
    // left.
    Tell("The offer group " + GroupName(Id) + " was removed at another terminal while it was shown here. " + Said, "Sorry");
    for (int i = PLUIDs->count() - 1; i >= 0; --i)
        if (EntryId(PLUIDs->item(i)->data(Qt::UserRole).toString()) == Id) {
            FShowing = true;   // not a choice of another group
            delete PLUIDs->takeItem(i);
            FShowing = false;
        }
    if (CurrentGroup == Id) {
        CurrentGroup.clear();
        PLUGrid->setRowCount(0);
    }
    FillGroupSelectors();
}

// Locks the group's name row and returns its record number, which the caller must hand to RUnlock.
// It throws EDbfLocked when another user holds the row and EDbfRecordGone when the group is
// missing.
uint32_t TfOffers::LockGroup(const std::string& Id) {
    TDbfTable& n = DM->tOfferNames;
    for (n.First(); !n.Eof(); n.Next()) {
        if (Text(n, "MIXID") != Id) continue;
        const uint32_t rec = n.RecNo();
        if (!n.RLock(rec)) throw EDbfLocked(n.TableName(), "record " + std::to_string(rec) + " is locked by another user");
        try {
            // Checked again under the lock, since another terminal could change the row between
            // finding and locking it. On failure the lock is given back before the error goes on.
            records::EnsureRecordHolds(n, rec, "MIXID", Id);
        } catch (...) {
            n.RUnlock(rec);
            throw;
        }
        return rec;
    }
    throw EDbfRecordGone(n.TableName(), "group " + Id + " is not there");
}

// Makes a group current and lists its items. An open offer edit is posted first, because group
// work reloads the offers.
void TfOffers::ChooseGroup(const std::string& Id) {
    TDbfTable& t = DM->tOffers;
    if (Editing()) {
        const uint32_t at = t.RecNo();
        try {
            PostShownOffer();
        } catch (const EDbfRecordGone&) {
            OfferGone();
        }
        try {
            if (Offers) Offers->Load();
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("The offers were not reloaded: ") + e.what());
        }
        // After OfferGone another offer is shown and the numbers usually differ. If they match,
        // the cursor goes back to the posted offer, and the fresh copy keeps the reload's own
        // change from looking like another terminal's.
        if (at == FShown.Rec) {
            t.GoTo(at);
            FShown = records::StoredRowAt(t, at);   // the reload may have given it its id
        } else {
            t.First();
        }
    }
    // Selecting the row emits currentRowChanged, whose handler would call this method again.
    FShowing = true;
    for (int i = 0; i < PLUIDs->count(); ++i)
        if (EntryId(PLUIDs->item(i)->data(Qt::UserRole).toString()) == Id) PLUIDs->setCurrentRow(i);
    FShowing = false;
    // The items are already listed. Code that wants them read again must clear CurrentGroup first.
    if (Id == CurrentGroup) return;
    // Set before AddItems, which compares each item's group with it: here they match, so the items
    // are listed and none is written.
    CurrentGroup = Id;
    AddItems(TCriterion{TCriterion::Mix, TCriterion::Contains, Id}, true);
}

// Opens the item table at first need, unfiltered and in the store's PLNML index. An item table
// that is already open is used as it stands. The old filter and index names are kept for
// ClosePage.
bool TfOffers::ItemTableReady() {
    TDMTable& p = DM->tEditPLU;
    if (p.Active()) return true;
    FItemOpened = true;
    FItemFilter = p.FilterText();
    FItemFiltered = p.WantFiltered();
    FItemIndex = p.IndexName;
    p.SetFiltered(false);
    p.IndexName = "PLNML" + StoreNumber();
    p.Open();
    return p.Active();
}

void TfOffers::NoteChanged(const std::string& PluNum) {
    // Keeps one entry per item in the order of change, however often it is moved, so the closing
    // message names it once.
    if (std::find(ChangedItems.begin(), ChangedItems.end(), PluNum) == ChangedItems.end()) ChangedItems.push_back(PluNum);
}

namespace {
bool Matches(const std::string& Value, TfOffers::TCriterion::TMode Mode, const std::string& Wanted) {
    // Case is ignored for a to z. The field is trimmed but Wanted is not, so a typed blank counts.
    // "Diet Cola" ends with "cola"; an empty Wanted matches every value in all three modes.
    const std::string v = Upper(Trim(Value)), w = Upper(Wanted);
    switch (Mode) {
    case TfOffers::TCriterion::StartsWith: return v.rfind(w, 0) == 0;
    case TfOffers::TCriterion::EndsWith: return v.size() >= w.size() && v.compare(v.size() - w.size(), w.size(), w) == 0;
    default: return v.find(w) != std::string::npos;
    }
}
} // namespace

// Scans the whole item table. With a Mix criterion it lists a group's items; with the others it
// also puts the matching items into CurrentGroup. Clear empties the grid first, otherwise rows are
// added to those present.
void TfOffers::AddItems(const TCriterion& Criterion, bool Clear) {
    pProcessing->show();
    if (Clear) PLUGrid->setRowCount(0);
    // The numbers already in the grid, trimmed of their padding, so an item that meets several
    // criteria appears once.
    std::set<std::string> listed;
    for (int r = 0; r < PLUGrid->rowCount(); ++r)
        if (PLUGrid->item(r, 0)) listed.insert(Trim(QToAnsi(PLUGrid->item(r, 0)->text())));   // not typed: the grid's own rows
    std::vector<std::string> locked;
    bool notifyOff = false;
    uint32_t group = 0;   // its record, locked while items are put in it
    // The group's row stays locked while items are put in it. If it cannot be locked, the method
    // stops before an item is touched.
    if (Criterion.Kind != TCriterion::Mix && !CurrentGroup.empty()) {
        try {
            group = LockGroup(CurrentGroup);
        } catch (const EDbfRecordGone&) {
            pProcessing->hide();
            GroupGone(CurrentGroup, "No items were added to it.");
            return;
        } catch (const std::exception& e) {
            pProcessing->hide();
            Tell(FailureText(e, "The items", "added"), "POS");
            return;
        }
    }
    PLUGrid->setUpdatesEnabled(false);
    try {
        ItemTableReady();
        TDbfTable& p = DM->tEditPLU;
        for (p.First(); !p.Eof(); p.Next()) {
            const std::string mix = Text(p, "MIXMATCH");
            bool meets = false;
            switch (Criterion.Kind) {
            case TCriterion::Mix: meets = mix == Criterion.Text; break;
            case TCriterion::Department: meets = Text(p, "DEPT") == Trim(Criterion.Text); break;
            case TCriterion::Group: meets = Text(p, "GROUP") == Trim(Criterion.Text); break;
            case TCriterion::Caption: meets = Matches(p.FieldByName("CAPTION").AsString(), Criterion.Mode, Criterion.Text); break;
            case TCriterion::PluNumber: meets = Matches(p.FieldByName("PLU_NUM").AsString(), Criterion.Mode, Criterion.Text); break;
            }
            if (!meets) continue;
            const std::string status = Text(p, "PSTATUS");
            if (status == "#" || status == "N") continue;
            // An item of another group is passed over while the skip box is ticked; with the box
            // off it is moved out of that group.
            if (!mix.empty() && mix != CurrentGroup && cbSkipOther->isChecked()) continue;
            const std::string plu = Text(p, "PLU_NUM");
            if (mix != CurrentGroup) {
                // With no group chosen there is nowhere to put the item, so it is neither changed
                // nor listed.
                if (CurrentGroup.empty()) continue;
                const uint32_t rec = p.RecNo();
                // Another terminal may be saving this item: it keeps its group.
                if (!DM->RLock(p)) {
                    locked.push_back(plu);
                    continue;
                }
                // Switched off once, at the first item written, and back on after the loop, also
                // when an error ended it.
                if (!notifyOff) DM->SetPluNotify(false);
                notifyOff = true;
                try {
                    p.Edit();
                    p.FieldByName("MIXMATCH").SetAsString(CurrentGroup);
                    p.Post();
                } catch (...) {
                    // Drops the half-made edit and frees the item before the error reaches the
                    // outer handler, which tells it and lets the clean-up below run.
                    if (p.State() != TDataSetState::Browse) p.Cancel();
                    p.RUnlock(rec);
                    throw;
                }
                p.RUnlock(rec);
                NoteChanged(plu);
            }
            if (listed.insert(plu).second) {
                const int row = PLUGrid->rowCount();
                PLUGrid->insertRow(row);
                // Padding to 16 makes a text comparison follow the numbers: "9" sorts before "10"
                // once both are right-aligned.
                PLUGrid->setItem(row, 0, new QTableWidgetItem(AnsiToQ(PadLeft(plu, 16))));
                PLUGrid->setItem(row, 1, new QTableWidgetItem(AnsiToQ(Text(p, "CAPTION"))));
            }
            // Lets painting and timers run during a long scan, such as the selector sliding away.
            // User input is held back, so no click can move the table's cursor in mid-scan.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The items", "added"), "POS");
    }
    // Reached after success and after a told error, so the lock taken above does not outlive the
    // call; 0 means none was taken.
    if (group) DM->tOfferNames.RUnlock(group);
    PLUGrid->setUpdatesEnabled(true);
    if (notifyOff) DM->SetPluNotify(true);
    PLUGrid->clearSelection();
    pProcessing->hide();
    if (!locked.empty()) Tell("These items are in use on another terminal and were left as they are: " + JoinList(locked), "POS");
}

void TfOffers::CM_SelClearClick() {
    std::vector<int> rows;
    for (const auto& r : PLUGrid->selectionModel()->selectedRows()) rows.push_back(r.row());
    // Ascending order is what lets the rows be removed from the end further down.
    std::sort(rows.begin(), rows.end());
    if (rows.empty()) return;
    // A single item is removed without a question.
    if (rows.size() > 1 &&
        !Ask("Are you sure you want to delete all the selected items from this PLU offer group?", "Are you sure?"))
        return;
    pProcessing->show();
    std::vector<std::string> locked;
    std::vector<int> removed;
    bool notifyOff = false;
    try {
        ItemTableReady();
        TDbfTable& p = DM->tEditPLU;
        for (int row : rows) {
            const std::string plu = Trim(QToAnsi(PLUGrid->item(row, 0)->text()));   // not typed: the grid's own rows
            bool kept = false;
            // The scan does not stop at the first hit, so several records with the same number are
            // all released.
            for (p.First(); !p.Eof(); p.Next()) {
                if (Upper(Text(p, "PLU_NUM")) != Upper(plu) || Text(p, "MIXMATCH").empty()) continue;
                const uint32_t rec = p.RecNo();
                if (!DM->RLock(p)) {
                    // One locked record is enough to keep the item's row in the grid and name it
                    // in the message.
                    kept = true;
                    continue;
                }
                if (!notifyOff) DM->SetPluNotify(false);
                notifyOff = true;
                p.Edit();
                p.FieldByName("MIXMATCH").SetAsString("");
                p.Post();
                p.RUnlock(rec);
            }
            if (kept) {
                locked.push_back(plu);
            } else {
                NoteChanged(plu);
                removed.push_back(row);
            }
        }
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The items", "removed"), "POS");
    }
    if (notifyOff) DM->SetPluNotify(true);
    // From the bottom up, so row numbers still to come stay valid: of rows 2 and 5, removing 2
    // first would turn 5 into 4.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) PLUGrid->removeRow(*it);
    pProcessing->hide();
    if (!locked.empty()) Tell("These items are in use on another terminal and were left as they are: " + JoinList(locked), "POS");
    if (PLUGrid->rowCount() == 0 &&
        Ask("The PLU group is now Empty! Do you want to delete the PLU group as well?", "Delete PLU Group?")) {
        const std::string id = CurrentGroup;
        TDbfTable& n = DM->tOfferNames;
        for (n.First(); !n.Eof(); n.Next())
            if (Text(n, "MIXID") == id) {
                n.Delete();
                break;
            }
        for (int i = 0; i < PLUIDs->count(); ++i)
            if (EntryId(PLUIDs->item(i)->data(Qt::UserRole).toString()) == id) delete PLUIDs->takeItem(i);
        // Without this ChooseGroup could take the group for the one already listed and return
        // without reading its items.
        CurrentGroup.clear();
        FillGroupSelectors();
        if (PLUIDs->count() > 0) ChooseGroup(EntryId(PLUIDs->item(0)->data(Qt::UserRole).toString()));
    }
}

void TfOffers::SelectAll() { PLUGrid->selectAll(); }

void TfOffers::SortBy(int Column) {
    std::vector<std::pair<QString, QString>> rows;
    for (int r = 0; r < PLUGrid->rowCount(); ++r)
        rows.emplace_back(PLUGrid->item(r, 0)->text(), PLUGrid->item(r, 1) ? PLUGrid->item(r, 1)->text() : QString());
    // Stable, so sorting by number and then by caption leaves items with the same caption in
    // number order.
    std::stable_sort(rows.begin(), rows.end(), [Column](const auto& a, const auto& b) {
        return Column == 0 ? a.first < b.first : a.second < b.second;
    });
    // The texts are written back into the existing cells, so a selection stays on its row
    // positions and not on its items.
    for (int r = 0; r < int(rows.size()); ++r) {
        PLUGrid->item(r, 0)->setText(rows[r].first);
        PLUGrid->item(r, 1)->setText(rows[r].second);
    }
}

// Sets the direction and starts the timer that does the moving. Calling it in mid-slide just turns
// the selector round from where it is.
void TfOffers::SlideSelector(bool In) {
    SlideStep = In ? -50 : 50;
    PLUSelector->raise();
    // While the page is not visible there is nothing to animate, so the selector is put away at
    // once.
    if (!In && !isVisible()) {
        PLUSelector->move(width(), 4);
        PLUSelector->hide();
        return;
    }
    // Shown before it starts to move; on the way out the timer hides it at the end.
    if (In) PLUSelector->show();
    PLUSelTimer->start();
}
