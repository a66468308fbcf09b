/*
 * Finds, picks, adds and edits the frequent shoppers kept on the shopper server. A search copies
 * the matching members into a local table, ReadMember loads them into FRows, and the grid, the
 * Edit page and the selection work from those rows. Changes go back as field lines through
 * MemberRequest, with a key where sending twice would otherwise count twice. As a chooser,
 * RunSelectShopper waits in an event loop until Finish sets FResult; as a navigator page, OpenPage
 * hides the closing buttons. FCopyOpen, FEditing and FAppend, set before a tab is turned, decide
 * what the Edit page allows.
 */
#include "ui/accounts/FreqRemote.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>
#include <filesystem>

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelFreqShop.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataRemote.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/link/ZelChat.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Cents.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "dbf/DbfQuote.h"
#include "ui/accounts/FSHistory.h"
#include "ui/accounts/TouchText.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/shell/Prompts.h"
#include "ui/tender/PayMisc.h"

// The first form made with the window constructor, which SelectShopper uses again for as long as
// it lives. A form embedded in a panel does not register here.
TfFreqRemote* fFreqRemote = nullptr;

namespace {

constexpr int kAutoGenNumber = 80;   // FreqShop:AutoGenNumber
constexpr int kRightAdd = 25, kRightEdit = 26, kRightPoints = 27, kRightDollars = 30;
const std::string kSep = "\xA6";

std::string Trim(std::string_view s) { return zeldata::TrimText(s); }

std::string Upper(std::string s) {
    // Text here may hold ANSI bytes above 127, which are negative in a signed char; toupper needs
    // them as unsigned values.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// With no clerk present every right is refused.
bool Right(int N) { return Clerk && Clerk->HasRight(N); }

void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// The member fields the forms let the clerk change: what a save sends (dates, the
// dollars and the points are sent only when set or adjusted).
const char* const kEditable[] = {"TITLE", "SURNAME", "FIRSTNAME", "ADDR1",   "ADDR2",    "CITY",    "PCODE",
                                 "PHONE", "MOBILE",  "EMAIL",     "MESSAGE", "DELIVERY", "CLUB",    "BIRTHDAY"};

bool IsEditable(const std::string& Name) {
    for (const char* e : kEditable)
        if (Name == e) return true;
    return false;
}

// Field labels of the Edit page, in its order.
struct TEditField {
    const char* Name;
    const char* Label;
};
const TEditField kEditFields[] = {
    {"ACCOUNTNUM", "A/C Number"}, {"TITLE", "Title"},         {"FIRSTNAME", "First Name"}, {"SURNAME", "Surname"},
    {"ADDR1", "Address 1"},       {"ADDR2", "Address 2"},     {"CITY", "City"},            {"PCODE", "P/Code"},
    {"PHONE", "Phone"},           {"MOBILE", "Mobile"},       {"EMAIL", "Email"},          {"MESSAGE", "Message"},
    {"DELIVERY", "Del Instruct"}, {"CLUB", "Club"},           {"BIRTHDAY", "Birthday"},
};

// Turns the stored form into the shown one: "20240305" becomes "05/03/2024". Text that is not
// eight characters long or not a date is shown trimmed, as it was stored.
std::string ShowDate(const std::string& Stored) {
    TDateTime d;
    if (Trim(Stored).size() == 8 && TryDbfToDate(Trim(Stored), d)) return FormatDateTime("dd/mm/yyyy", d);
    return Trim(Stored);
}

// A card is good through its last day: with EXP_DATE 20240630 it passes on 30 June and is expired
// on 1 July. A blank or unreadable date does not expire, and without a store, or with the store's
// expiry setting off, the date is not looked at.
bool Expired(const TMemberRow& Row) {
    if (!Store || !Store->GetFSExpiry()) return false;
    TDateTime d;
    const std::string exp = Trim(Row.Get("EXP_DATE"));
    return exp.size() == 8 && TryDbfToDate(exp, d) && d < TClock::Today();
}

// Null when no handler supplies the link, so callers test for null before they ask whether it is
// connected.
TPosChat* ShopperLink() { return PosGlobals && PosGlobals->OnGetPosShopper ? PosGlobals->GetPosShopper() : nullptr; }

}   // namespace

// ---- the member row and the requests

std::string TMemberRow::Get(const std::string& Name) const {
    // Names are compared exactly, and a field that is missing reads the same as one that is blank.
    // Use Find where the difference matters.
    for (const auto& f : Fields)
        if (f.Name == Name) return f.Value;
    return {};
}

// The pointer leads into Fields, so a later Set that adds a field may leave it dangling.
TMemberRow::TField* TMemberRow::Find(const std::string& Name) {
    for (auto& f : Fields)
        if (f.Name == Name) return &f;
    return nullptr;
}

// A field not yet in the row is added as text with width 0. Width 0 means unknown: FillEdit then
// sets no length limit, and MemberTypedComplaint lets the text's own size stand as the width.
void TMemberRow::Set(const std::string& Name, const std::string& Value) {
    if (TField* f = Find(Name)) f->Value = Value;
    else Fields.push_back({Name, Value, 'C', 0});
}

std::string RemoteMemberFilter(const std::string& Account) {
    // Both sides are trimmed and upper-cased, so " ab12 " finds a stored AB12 whatever its
    // padding. The text is quoted by DbfQuote because it becomes part of an expression.
    return "UPPER(ALLTRIM(ACCOUNTNUM))==" + DbfQuote(Upper(Trim(Account)));
}

namespace {

// The layout of the member copy with no values, and its rows.
std::vector<TMemberRow> ReadCopy(TMemberRow* Layout) {
    // When the data module or the copy's file is absent, the result is empty and Layout is left
    // untouched. btnEditClick relies on that to know that it must build a layout itself.
    std::vector<TMemberRow> rows;
    if (!DMR) return rows;
    TDMTable& t = DMR->tTrackerO;
    if (!std::filesystem::exists(t.FullPath())) return rows;
    // A table that was open already is left open, though its cursor ends past the last row.
    const bool opened = !t.Active();
    if (opened) t.Open();
    // The layout is taken before the rows are walked, so that a copy with no rows still yields its
    // field names, types and widths. The values are wiped because the cursor may stand on a
    // record.
    TMemberRow empty = ReadMemberRecord(t);
    for (auto& f : empty.Fields) f.Value.clear();
    for (t.First(); !t.Eof(); t.Next()) rows.push_back(ReadMemberRecord(t));
    if (opened) t.Close();
    if (Layout) *Layout = empty;
    return rows;
}

}   // namespace

// Keeps each field's type and width beside its value, since the typed text is checked against them
// later. Off a record, or for a null field, the value is empty. Dates become yyyymmdd, the eight
// characters that ShowDate, Expired and AskBirthday test for.
TMemberRow ReadMemberRecord(TDbfTable& t) {
    TMemberRow r;
    for (int i = 0; i < t.FieldCount(); ++i) {
        const auto& d = t.FieldDefs()[static_cast<size_t>(i)];
        TDbfField& f = t.Fields(i);
        std::string v;
        if (t.OnRecord() && !f.IsNull()) v = d.Type == 'D' ? FormatDateTime("yyyymmdd", f.AsDateTime()) : Trim(f.AsString());
        r.Fields.push_back({d.Name, v, d.Type, d.Width});
    }
    return r;
}

std::vector<TMemberRow> ReadMemberCopy() { return ReadCopy(nullptr); }

std::string MemberTypedComplaint(const TMemberRow& Row, const std::string& Field, const std::string& Label,
                                 const QString& Typed, std::string& Text) {
    // Two checks follow one another: first whether the typed text can be taken at all, then
    // whether it suits the field. Text is filled after the first, so it may be set even when the
    // second returns a complaint. A field that is absent from the row or is not of type C skips
    // the second check.
    TTypedText typed = TypedText(Typed, Label);
    if (!typed.Ok()) return typed.Complaint;
    Text = std::move(typed.Text);
    for (const auto& f : Row.Fields) {
        if (f.Name != Field || f.Type != 'C') continue;
        TFieldRule rule;
        rule.Def.Name = f.Name;
        // a layout made without the copy knows no width: the server's check stands then
        rule.Def.Width = f.Width > 0 ? f.Width : static_cast<int>(Text.size());
        rule.Oem = true;
        return FieldComplaint(Label, rule, Text);
    }
    return {};
}

bool AskBirthday(const std::string& Stored, TDateTime& When) {
    // When is both the prompt's starting date and its result. A readable stored birthday is loaded
    // into it by the test itself; otherwise a default is made.
    const std::string stored = Trim(Stored);
    if (!(stored.size() == 8 && TryDbfToDate(stored, When))) {
        const TDateParts d = DecodeDate(TClock::Today());   // twenty years ago
        // The day is held within the target month so that a leap day stays a real date: 29
        // February 2120 less twenty years becomes 28 February 2100.
        When = EncodeDate(d.Year - 20, d.Month, std::min(d.Day, DaysInMonth(d.Year - 20, d.Month)));
    }
    return EditDateTime(When, "", false);
}

namespace {

// One member request, sent once more when its reply was lost and Repeatable (the server
// applies it once); the server's refusal in Error.
bool MemberRequest(const std::vector<std::string>& Lines, bool Repeatable, TRxTx& rx, std::string& Error) {
    // Two attempts at most. The link is looked up and tested again for the second, because the
    // lost reply may have come from a lost connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TPosChat* link = ShopperLink();
        if (!link || !link->Connected()) {
            Error = "The Frequent Shopper server is not connected.";
            return false;
        }
        // A fresh request for each attempt keeps the first attempt's lines and reply out of the
        // second.
        rx = TRxTx();
        for (const auto& l : Lines) rx.AddTx(l);
        if (link->SendQuery(rx, 5)) return true;
        // A refusal is a known outcome and is not sent again. Neither is a request that could be
        // applied twice, such as an append without a key.
        if (!Repeatable || !rx.OutcomeUnknown()) break;
    }
    Error = rx.GetStat().empty() ? LastServerStatus() : rx.GetStat();
    // A status such as "ERROR", kSep, "Not found" is cut to "Not found": five letters and the
    // one-byte separator make the six characters removed.
    if (Error.rfind("ERROR" + kSep, 0) == 0) Error = Error.substr(6);
    return false;
}

}   // namespace

// Joins store, terminal, sequence and time with dots, for example "12.3.46.20240305141530" when
// the stored sequence was 45. The new sequence is written back at once, so a number is used up
// even if the request then fails. Without LIni the sequence stays 0 and the time alone tells two
// keys of one terminal apart.
std::string NewMemberChangeKey() {
    int seq = 0;
    if (LIni) {
        seq = LIni->ReadInteger("Shopper", "AdjustSeq", 0) + 1;
        LIni->WriteInteger("Shopper", "AdjustSeq", seq);
    }
    return Trim(Store ? Store->GetStoreID() : std::string()) + "." + Trim(PosGlobals ? PosGlobals->TerminalID : std::string()) +
           "." + std::to_string(seq) + "." + FormatDateTime("yyyymmddhhnnss", TClock::Now());
}

// Sends the row as NAME=value lines. On success Account holds the number from the reply, or the
// row's own number if the reply has none. On failure Account is left as it was and Error says why.
bool SaveMemberRemote(const TMemberRow& Row, bool Append, std::string& Account, std::string& Error,
                      const std::string& Key) {
    std::vector<std::string> lines = {RequestLine({"SHOPPER", Append ? "APPEND" : "EDIT"})};
    for (const auto& f : Row.Fields) {
        // The account number is not among the editable fields but must go along, because it names
        // the member that the other lines belong to.
        if (f.Name != "ACCOUNTNUM" && !IsEditable(f.Name)) continue;
        // a cleared text is sent empty; an empty date or number is not sent at all
        if (f.Type != 'C' && Trim(f.Value).empty()) continue;
        // The value goes into the request line as it stands, so a separator or line break inside
        // it has to be caught before anything is sent.
        if (!IsSafeRequestField(f.Value)) {
            Error = f.Name + " may not contain the characters \xA6, CR or LF.";
            return false;
        }
        lines.push_back(f.Name + "=" + f.Value);
    }
    // a new member with its key is added once, however often it is sent
    if (Append && !Key.empty()) {
        if (!IsSafeRequestField(Key)) {
            Error = "The key may not contain the characters \xA6, CR or LF.";
            return false;
        }
        lines.push_back("KEY=" + Key);
    }
    TRxTx rx;
    // An edit carries whole values, so applying it twice gives the same record and it may be
    // repeated. An append may be repeated only with a key, by which the server knows it has seen
    // it.
    if (!MemberRequest(lines, !Append || !Key.empty(), rx, Error)) return false;
    Account = Trim(rx.GetValue("ACCOUNTNUM"));
    if (Account.empty()) Account = Trim(Row.Get("ACCOUNTNUM"));
    return true;
}

// Sends the difference, not the new total, with four decimals; Dollars chooses ADD_DOLLAR or
// ADD_POINT. Both totals are taken from the reply whichever was changed, and they are set only on
// success.
bool AdjustMemberRemote(const std::string& Account, bool Dollars, Currency Change, Currency& NewDollars,
                        Currency& NewPoints, std::string& Error) {
    // the key of this change: sent again after a lost reply, the server applies it once
    const std::string key = NewMemberChangeKey();
    if (!IsSafeRequestField(Account) || !IsSafeRequestField(key)) {
        Error = "The number may not contain the characters \xA6, CR or LF.";
        return false;
    }
    TRxTx rx;
    if (!MemberRequest({RequestLine({"SHOPPER", "EDIT"}), "ACCOUNTNUM=" + Trim(Account),
                        std::string(Dollars ? "ADD_DOLLAR=" : "ADD_POINT=") + Change.ToString(4), "KEY=" + key},
                       true, rx, Error))
        return false;
    NewDollars = Currency::Parse(Trim(rx.GetValue("DOLLAVAIL")));
    NewPoints = Currency::Parse(Trim(rx.GetValue("TTL_PU_AMT")));
    return true;
}

// ---- the form

TfFreqRemote::TfFreqRemote(QWidget* Owner) : TfZelChild(QStringLiteral("Frequent Shoppers"), Owner) {
    Build();
    // A second window does not displace the first; the destructor likewise clears the pointer only
    // when it is its own.
    if (!fFreqRemote) fFreqRemote = this;
}

TfFreqRemote::TfFreqRemote(InPanel, QWidget* Host) : TfZelChild(InPanel{}, QStringLiteral("Frequent Shoppers"), Host) {
    // Not registered in fFreqRemote, so SelectShopper does not pick up an embedded page and run it
    // as a modal window.
    Build();
}

TfFreqRemote::~TfFreqRemote() {
    if (fFreqRemote == this) fFreqRemote = nullptr;
}

void TfFreqRemote::Build() {
    setObjectName("fFreqRemote");
    resize(800, 600);
    // Kept because ShowBasic shrinks the form, and ShowAdvanced needs the full size to go back to.
    FDesignSize = size();
    Book = new QStackedWidget(this);
    Book->setObjectName("Book");
    BuildAdvanced();
    BuildBasic();
    Book->addWidget(pAdvanced);
    Book->addWidget(pBasic);
    Book->setGeometry(0, 0, 800, 600);
    auto* touch = new TTouchTextEntry(this);
    // This has to follow addWidget: both pages are made without a parent, and findChildren reaches
    // their edits only once Book has taken them into this form. Qt runs the filter installed last
    // first, so on the birthday edit the touch filter comes before the form's own.
    for (QLineEdit* e : findChildren<QLineEdit*>()) e->installEventFilter(touch);
}

void TfFreqRemote::BuildAdvanced() {
    pAdvanced = new QWidget;
    pAdvanced->setObjectName("pAdvanced");
    auto button = [](QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(name);
        b->setGeometry(x, y, w, 40);
        return b;
    };
    PC = new QTabWidget(pAdvanced);
    PC->setObjectName("PC");
    PC->setGeometry(8, 8, 784, 514);

    tsSearch = new QWidget;
    tsSearch->setObjectName("tsSearch");
    auto criterion = [this](const char* name, const QString& label, int y) {
        auto* l = new QLabel(label, tsSearch);
        l->setGeometry(40, y, 140, 32);
        auto* e = new QLineEdit(tsSearch);
        e->setObjectName(name);
        e->setGeometry(190, y, 320, 32);
        e->setMaxLength(30);
        l->setBuddy(e);
        connect(e, &QLineEdit::returnPressed, this, [this] { CM_FindClick(); });
        return e;
    };
    ID_FAcc = criterion("ID_FAcc", "A/C Number", 40);
    ID_FSurname = criterion("ID_FSurname", "Surname", 90);
    ID_FFirst = criterion("ID_FFirst", "First Name", 140);
    ID_FPhone = criterion("ID_FPhone", "Phone", 190);
    CM_Find = button(tsSearch, "CM_Find", "&Find Now", 190, 250, 150);
    CM_Clear = button(tsSearch, "CM_Clear", "&Clear Fields", 360, 250, 150);
    connect(CM_Find, &QPushButton::clicked, this, [this] { CM_FindClick(); });
    connect(CM_Clear, &QPushButton::clicked, this, [this] { CM_ClearClick(); });
    PC->addTab(tsSearch, "Search");

    tsFilter = new QWidget;
    tsFilter->setObjectName("tsFilter");
    Grid = new QTableWidget(0, 6, tsFilter);
    Grid->setObjectName("Grid");
    Grid->setHorizontalHeaderLabels({"A/C Number", "Name", "Surname", "Street", "Suburb", "P/Code"});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Grid->setGeometry(8, 8, 762, 410);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] {
        // The Edit button is shown only to a clerk with the right, so its visibility also decides
        // whether a double click edits.
        if (btnEdit->isVisible()) btnEditClick(false);
    });
    btnEdit = button(tsFilter, "btnEdit", "Edit", 8, 428, 150);
    btnAdd = button(tsFilter, "btnAdd", "Add", 170, 428, 150);
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(false); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnEditClick(true); });
    PC->addTab(tsFilter, "Filter");

    tsEdit = new QWidget;
    tsEdit->setObjectName("tsEdit");
    auto* grid = new QGridLayout;
    // The grid is filled downwards, nine rows to a pair of label and edit columns. ACCOUNTNUM to
    // PHONE take rows 0 to 8; MOBILE then starts at row 0, column 2. The club list takes a row of
    // its own under CLUB, so BIRTHDAY lands on row 6 and the read-only figures start at row 7.
    int row = 0, col = 0;
    for (const auto& f : kEditFields) {
        auto* l = new QLabel(QString::fromLatin1(f.Label), tsEdit);
        auto* e = new QLineEdit(tsEdit);
        e->setObjectName(QStringLiteral("ed") + QString::fromLatin1(f.Name));
        l->setBuddy(e);
        grid->addWidget(l, row, col);
        grid->addWidget(e, row, col + 1);
        Edits.emplace_back(f.Name, e);
        if (std::string(f.Name) == "CLUB") {
            cbClub = new QComboBox(tsEdit);
            cbClub->setObjectName("cbClub");
            grid->addWidget(cbClub, ++row, col + 1);
            // The activated signal comes from the clerk's choice and not from setCurrentIndex, so
            // filling the list in FillEdit cannot overwrite the CLUB text. The list shows
            // descriptions, while the edit receives the code.
            connect(cbClub, &QComboBox::activated, this, [this](int i) {
                if (i >= 0 && static_cast<size_t>(i) < FClubs.size())
                    EditFor("CLUB")->setText(AnsiToQ(FClubs[static_cast<size_t>(i)].first));
            });
        }
        if (++row > 8) {
            row = 0;
            col += 2;
        }
    }
    EditFor("ACCOUNTNUM")->setReadOnly(true);
    EditFor("BIRTHDAY")->setReadOnly(true);
    // The edit takes no typing; a mouse press on it is caught by eventFilter, which opens the date
    // prompt.
    EditFor("BIRTHDAY")->installEventFilter(this);
    // Works on the same row and col as the loop above, so these labels carry on below the last
    // field. It does not wrap to a new column: the five take rows 7 to 11.
    auto shown = [&](const char* name, const QString& label) {
        auto* l = new QLabel(label, tsEdit);
        auto* v = new QLabel(tsEdit);
        v->setObjectName(name);
        grid->addWidget(l, row, col);
        grid->addWidget(v, row, col + 1);
        ++row;
        return v;
    };
    lPoints = shown("lPoints", "Current Points");
    lDollars = shown("lDollars", "Available $");
    lSince = shown("lSince", "Customer Since");
    lLastPurchase = shown("lLastPurchase", "Last Purchase");
    lExpiry = shown("lExpiry", "Expiry Date");
    auto* fields = new QWidget(tsEdit);
    fields->setLayout(grid);
    fields->setGeometry(8, 8, 762, 400);
    btnSave = button(tsEdit, "btnSave", "Save", 8, 428, 140);
    btnAddDollars = button(tsEdit, "btnAddDollars", "Add dollars", 160, 428, 140);
    btnAddPoints = button(tsEdit, "btnAddPoints", "Add points", 312, 428, 140);
    btnEditNumber = button(tsEdit, "btnEditNumber", "Edit Number", 464, 428, 140);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnAddDollars, &QPushButton::clicked, this, [this] { btnAddDollarsClick(); });
    connect(btnAddPoints, &QPushButton::clicked, this, [this] { btnAddPointsClick(); });
    connect(btnEditNumber, &QPushButton::clicked, this, [this] { btnEditNumberClick(); });
    PC->addTab(tsEdit, "Edit");
    FLastTab = tsSearch;
    // Connected once the tabs are in and FLastTab is set, because adding the first tab already
    // changes the current page, and OnTabChanged touches widgets of more than one page.
    connect(PC, &QTabWidget::currentChanged, this, &TfFreqRemote::OnTabChanged);

    ClosePanel = new QWidget(pAdvanced);
    ClosePanel->setObjectName("ClosePanel");
    ClosePanel->setGeometry(0, 530, 800, 70);
    CM_History = button(ClosePanel, "CM_History", "History", 8, 10, 160);
    CM_Select = button(ClosePanel, "CM_Select", "Select", 450, 10, 160);
    CM_Done = button(ClosePanel, "CM_Done", "Cancel", 630, 10, 160);
    CM_Select->setDefault(true);
    connect(CM_History, &QPushButton::clicked, this, [this] { CM_HistoryClick(); });
    connect(CM_Select, &QPushButton::clicked, this, [this] { CM_SelectClick(); });
    connect(CM_Done, &QPushButton::clicked, this, [this] { CM_DoneClick(); });
}

void TfFreqRemote::BuildBasic() {
    pBasic = new QWidget;
    pBasic->setObjectName("pBasic");
    auto* l = new QLabel("Account Number", pBasic);
    l->setGeometry(20, 20, 160, 32);
    ID_ScanAccount = new QLineEdit(pBasic);
    ID_ScanAccount->setObjectName("ID_ScanAccount");
    ID_ScanAccount->setGeometry(180, 20, 230, 32);
    ID_ScanAccount->setMaxLength(40);
    l->setBuddy(ID_ScanAccount);
    connect(ID_ScanAccount, &QLineEdit::returnPressed, this, [this] { CM_ScanSelectClick(); });
    lNotFound = new QLabel("Account Not Found", pBasic);
    lNotFound->setObjectName("lNotFound");
    lNotFound->setStyleSheet("color: red; font-weight: bold;");
    lNotFound->setGeometry(180, 58, 230, 24);
    lNotFound->hide();
    lCurrent = new QLabel(pBasic);
    lCurrent->setObjectName("lCurrent");
    lCurrent->setGeometry(20, 86, 390, 24);
    lCurrent->hide();
    auto button = [this](const char* name, const QString& text, int x, int y) {
        auto* b = new QPushButton(text, pBasic);
        b->setObjectName(name);
        b->setGeometry(x, y, 190, 44);
        return b;
    };
    btnScanSelect = button("btnScanSelect", "Select", 20, 120);
    btnScanCancel = button("btnScanCancel", "Cancel", 220, 120);
    btnAdvanced = button("btnAdvanced", "&Advanced", 20, 172);
    RzBitBtn1 = button("RzBitBtn1", "Receive Dollars", 220, 172);
    connect(btnScanSelect, &QPushButton::clicked, this, [this] { CM_ScanSelectClick(); });
    connect(btnScanCancel, &QPushButton::clicked, this, [this] { Finish(kAbort); });
    connect(btnAdvanced, &QPushButton::clicked, this, [this] { CM_AdvancedClick(); });
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { RzBitBtn1Click(); });
}

// Returns null for a name with no edit. Callers that use the result directly pass names that stand
// in kEditFields.
QLineEdit* TfFreqRemote::EditFor(const std::string& Field) const {
    for (const auto& [name, e] : Edits)
        if (name == Field) return e;
    return nullptr;
}

bool TfFreqRemote::eventFilter(QObject* o, QEvent* e) {
    if (o == EditFor("BIRTHDAY") && e->type() == QEvent::MouseButtonPress) {
        DBEdit11Click();
        // The press is swallowed, since the date prompt has already dealt with it.
        return true;
    }
    return TfZelChild::eventFilter(o, e);
}

// RunSelectShopper waits for Finished, so a window closed while choosing must raise it or the wait
// would not end. A result that was set already is kept.
void TfFreqRemote::closeEvent(QCloseEvent* e) {
    // the window closed while choosing: as Cancel
    if (FModal && FResult == kNone) Finish(kAbort);
    TfZelChild::closeEvent(e);
}

void TfFreqRemote::Finish(int Result) {
    // The result is stored before the signal goes out, so whoever wakes on Finished can read it.
    FResult = Result;
    emit Finished(Result);
}

// What is put straight in front of the status, so it ends with a space. When the status is empty
// and the link is down, the missing connection is given as the reason.
void TfFreqRemote::Failed(const std::string& What) {
    std::string status = LastServerStatus();
    TPosChat* link = ShopperLink();
    if (status.empty() && (!link || !link->Connected())) status = "The Frequent Shopper server is not connected.";
    Tell(What + status, "POS");
}

// ---- pages

void TfFreqRemote::ShowBasic() {
    Book->setCurrentWidget(pBasic);
    resize(430, 236);
    Book->setGeometry(0, 0, 430, 236);
    // Only a window of its own is centred; an embedded page leaves its place to its host.
    if (!Embedded() && isWindow())
        if (QScreen* s = QGuiApplication::primaryScreen())
            move((s->geometry().width() - width()) / 2, (s->geometry().height() - height()) / 2);
    RzBitBtn1->setVisible(Right(kRightDollars));
    ID_ScanAccount->setFocus();
}

void TfFreqRemote::ShowAdvanced() {
    Book->setCurrentWidget(pAdvanced);
    resize(FDesignSize);
    Book->setGeometry(0, 0, FDesignSize.width(), FDesignSize.height());
    if (!Embedded() && isWindow())
        if (QScreen* s = QGuiApplication::primaryScreen())
            move((s->geometry().width() - width()) / 2, (s->geometry().height() - height()) / 2);
    // the list starts empty: the first search fills it
    FRows.clear();
    // With FRows emptied this clears the grid, and -1 selects nothing.
    FillGrid(-1);
    RefreshClubs();
}

void TfFreqRemote::CM_AdvancedClick() {
    ShowAdvanced();
    ShowTab(tsSearch);
    ID_FAcc->setFocus();
}

// Returns whether the page was really reached: OnTabChanged runs inside setCurrentWidget and may
// turn back to the page that was left.
bool TfFreqRemote::ShowTab(QWidget* Tab) {
    PC->setCurrentWidget(Tab);
    return PC->currentWidget() == Tab;
}

// Sets up the page being entered and tidies the one being left, with FLastTab as its memory of the
// latter. FEditing, FAppend and FEditRow must be set before the Edit page is entered; without
// FEditing the page comes up as a read-only view of the current row.
void TfFreqRemote::OnTabChanged(int) {
    QWidget* now = PC->currentWidget();
    if (now == FLastTab) return;
    if (now == tsEdit && !FCopyOpen) {
        Tell("Select a shopper first", "POS");
        // With the signal held back, the return to the former page does not run this method a
        // second time.
        const QSignalBlocker block(PC);
        PC->setCurrentWidget(FLastTab);
        return;
    }
    if (FLastTab == tsEdit) {
        // leaving the page drops an edit not saved
        FEditing = FAppend = false;
        CM_Select->setEnabled(true);
    }
    FLastTab = now;
    if (now == tsFilter) {
        btnAdd->setVisible(Right(kRightAdd));
        btnEdit->setVisible(Right(kRightEdit));
    } else if (now == tsEdit) {
        if (!FEditing) {
            // the page shows the row under the cursor; only the Edit and Add buttons change it
            const int r = CurrentRow();
            FEditRow = r >= 0 ? FRows[static_cast<size_t>(r)] : TMemberRow{};
            FEditIndex = r;
        }
        // Adding and editing each need their own right, and merely viewing gives neither, so may
        // is false when the tab itself was clicked.
        const bool may = FAppend ? Right(kRightAdd) : (FEditing && Right(kRightEdit));
        btnSave->setVisible(may);
        btnAddDollars->setVisible(may && !FAppend && Right(kRightDollars));
        btnAddPoints->setVisible(may && !FAppend && Right(kRightPoints));
        btnEditNumber->setVisible(may && !FAppend);
        // These two keep rules of their own: the number opens only for a new member, and the
        // birthday is set through its prompt.
        for (const auto& [name, e] : Edits)
            if (name != "ACCOUNTNUM" && name != "BIRTHDAY") e->setReadOnly(!may);
        QLineEdit* number = EditFor("ACCOUNTNUM");
        number->setReadOnly(!FAppend);
        // When numbers are generated the box shows "AUTO" and is disabled, so that the clerk
        // cannot replace it.
        number->setEnabled(!(FAppend && MainSettings::Bool(kAutoGenNumber)));
        number->setStyleSheet(FAppend ? "background: yellow;" : QString());
        cbClub->setEnabled(may);
        // Select works on the list, so it is off while the Edit page shows; leaving the page turns
        // it on again.
        CM_Select->setEnabled(false);
        FillEdit();
    }
}

// Returns an index into FRows. When there are rows but the grid has no usable current row, the
// first one counts as current; -1 means that there are no rows at all.
int TfFreqRemote::CurrentRow() const {
    if (FRows.empty()) return -1;
    const int r = Grid->currentRow();
    return r >= 0 && r < static_cast<int>(FRows.size()) ? r : 0;
}

// Grid row i shows FRows[i], and CurrentRow depends on that, so sorting the grid alone would make
// the wrong member be picked. The grid takes ownership of the items. A Current outside the rows
// selects nothing.
void TfFreqRemote::FillGrid(int Current) {
    Grid->setRowCount(static_cast<int>(FRows.size()));
    for (size_t i = 0; i < FRows.size(); ++i) {
        const TMemberRow& r = FRows[i];
        const std::string cells[] = {r.Get("ACCOUNTNUM"), r.Get("FIRSTNAME"), r.Get("SURNAME"),
                                     r.Get("ADDR1"),      r.Get("CITY"),      r.Get("PCODE")};
        for (int c = 0; c < 6; ++c) Grid->setItem(static_cast<int>(i), c, new QTableWidgetItem(AnsiToQ(cells[c])));
    }
    if (Current >= 0 && Current < static_cast<int>(FRows.size())) Grid->selectRow(Current);
}

void TfFreqRemote::FillEdit() {
    for (const auto& [name, e] : Edits) {
        const std::string v = FEditRow.Get(name);
        e->setText(AnsiToQ(name == "BIRTHDAY" ? ShowDate(v) : v));
        // A width of 0 is unknown, and the edit then keeps the limit it has.
        if (const TMemberRow::TField* f = FEditRow.Find(name); f && f->Type == 'C' && f->Width > 0)
            e->setMaxLength(f->Width);
    }
    lPoints->setText(AnsiToQ(FEditRow.Get("TTL_PU_AMT")));
    lDollars->setText(AnsiToQ(FEditRow.Get("DOLLAVAIL")));
    lSince->setText(AnsiToQ(ShowDate(FEditRow.Get("SINCE"))));
    lLastPurchase->setText(AnsiToQ(ShowDate(FEditRow.Get("LST_PU_DTE"))));
    lExpiry->setText(AnsiToQ(ShowDate(FEditRow.Get("EXP_DATE"))));
    cbClub->clear();
    // Stays -1 when the member's club is not in the list; the list is then blank while the CLUB
    // edit still shows the stored code.
    int at = -1;
    for (size_t i = 0; i < FClubs.size(); ++i) {
        cbClub->addItem(AnsiToQ(FClubs[i].second));
        if (Upper(FClubs[i].first) == Upper(FEditRow.Get("CLUB"))) at = static_cast<int>(i);
    }
    cbClub->setCurrentIndex(at);
}

// Copies the page into FEditRow. Refused fields are gathered so that one message can name them
// together, and they keep their former value in the row; fields that passed are already stored
// even if others were refused. An empty result means that the page was taken.
std::string TfFreqRemote::ReadEdit() {
    std::vector<std::string> refused;
    for (const auto& [name, e] : Edits) {
        if (name == "BIRTHDAY") continue;   // set through the date prompt only
        if (name == "ACCOUNTNUM" && !FAppend) continue;
        std::string label = name, v;
        for (const auto& f : kEditFields)
            if (name == f.Name) label = f.Label;
        if (std::string c = MemberTypedComplaint(FEditRow, name, label, e->text(), v); !c.empty()) {
            refused.push_back(std::move(c));
            continue;
        }
        if (name == "ACCOUNTNUM") v = Upper(Trim(v));
        FEditRow.Set(name, v);
    }
    return RefusalText(refused);
}

// ---- the server's copies

bool TfFreqRemote::ReadMember(const std::string& Filter) {
    // Cleared before the request, so a failed read keeps the Edit page shut although FRows still
    // holds the earlier rows. CM_FindClick passes an empty filter when nothing was typed.
    FCopyOpen = false;
    if (!DMR || !DMR->ReadCopy(DMR->tTrackerO, {RequestLine({"DBF", "READ", "TRACKER"}), "filter=" + Filter}, 5))
        return false;
    FRows = ReadMemberCopy();
    FCopyOpen = true;
    return true;
}

bool TfFreqRemote::RefreshClubs() {
    if (!DMR || !DMR->ReadCopy(DMR->tClubO, {RequestLine({"DBF", "READ", "CLUB"}), "filter="}, 5)) {
        Failed("Clubs update failed. ");
        return false;
    }
    // Emptied only after the new copy has arrived, so a failed refresh leaves the earlier clubs in
    // use. Each pair is the code and then its description.
    FClubs.clear();
    TDMTable& t = DMR->tClubO;
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        FClubs.emplace_back(Trim(t.FieldByName("CLUB").AsString()), Trim(t.FieldByName("CLUBDESC").AsString()));
    t.Close();
    return true;
}

void TfFreqRemote::CM_FindClick() {
    // Each filled box adds one term, joined by .AND. With "smi" as surname and "555" as phone the
    // filter asks for SMI contained in the upper-cased surname and 555 contained in the phone; $
    // is the dBASE operator for "is contained in".
    std::string filter;
    auto add = [&](QLineEdit* e, const std::string& tail, bool exact) {
        // The text is trimmed only to see whether it is blank; spaces typed around a name stay
        // part of what is looked for.
        const std::string v = Upper(QToAnsi(e->text()));   // not stored: a search
        if (Trim(v).empty()) return;
        if (!filter.empty()) filter += " .AND. ";
        // the account is matched whole (a padded field never equals the typed text)
        filter += exact ? "(" + RemoteMemberFilter(v) + ")" : "(" + DbfQuote(v) + tail + ")";
    };
    add(ID_FAcc, "", true);
    add(ID_FSurname, "$UPPER(SURNAME)", false);
    add(ID_FFirst, "$UPPER(FIRSTNAME)", false);
    add(ID_FPhone, "$UPPER(PHONE)", false);
    // On failure the clerk stays on the search page with the criteria still typed in.
    if (!ReadMember(filter)) {
        Failed("Find failed. ");
        return;
    }
    RefreshClubs();
    FillGrid(0);
    ShowTab(tsFilter);
}

void TfFreqRemote::CM_ClearClick() {
    for (QLineEdit* e : {ID_FAcc, ID_FSurname, ID_FFirst, ID_FPhone, ID_ScanAccount}) e->clear();
    lNotFound->hide();
}

// ---- choosing

bool TfFreqRemote::SelectShopper(QWidget* owner) {
    // A living form is used again with its loaded state; otherwise one is made on the stack and is
    // gone when the choice is made.
    if (fFreqRemote) return fFreqRemote->RunSelectShopper();
    TfFreqRemote form(owner);
    return form.RunSelectShopper();
}

// Runs the form as a modal chooser and then applies the result to Shopper. False comes only from
// kCancel, which the scan page gives when the server is away; true covers a choice, a kept shopper
// and a cleared one, so the caller must look at Shopper to tell them apart.
bool TfFreqRemote::RunSelectShopper() {
    // A form that is used again may still hold the choice of its last run.
    FChosen.clear();
    CM_ClearClick();
    lCurrent->hide();
    ClosePanel->show();
    ShowTab(tsSearch);
    if (Shopper && !Trim(Shopper->SelectedAccount).empty()) {
        (void)ReadMember(RemoteMemberFilter(Shopper->AccountNum));
        // The current shopper is the starting choice, so Select on an empty scan box ends with the
        // account unchanged.
        FChosen = Upper(Trim(Shopper->AccountNum));
        FCopyOpen = true;
        lCurrent->setText(AnsiToQ("Current Shopper: " + Shopper->DisplayName));
        lCurrent->show();
    }
    ShowBasic();
    FResult = kNone;
    FModal = true;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    const auto done = connect(this, &TfFreqRemote::Finished, &loop, [&loop] { loop.quit(); });
    show();
    raise();   // over the form that asked, however long this one has lived
    activateWindow();
    ID_ScanAccount->setFocus();
    // Events handled while the form is being shown may have finished it already; the loop would
    // then wait for a signal that has gone by.
    if (FResult == kNone) loop.exec();
    // The loop is local, so the connection is dropped before it goes out of scope.
    disconnect(done);
    hide();
    FModal = false;
    FCopyOpen = false;
    // kCancel leaves the shopper alone, while kAbort, which both Cancel buttons give, clears it. A
    // choice is applied only if it differs from the account now selected, because
    // CM_ScanSelectClick and RzBitBtn1Click have already put theirs in place.
    switch (FResult) {
    case kCancel:
        return false;
    case kAbort:
        if (Shopper) Shopper->SelectAccount("");
        return true;
    default:
        if (Shopper && FChosen != Upper(Trim(Shopper->AccountNum))) Shopper->SelectAccount(FChosen);
        return true;
    }
}

// Cuts the account number out of the scanned text and looks it up. The start counts from 1: with
// start 2 and length 5, "A12345Z" gives "12345". An unknown or expired card clears the box, and
// the form stays open for the next scan.
void TfFreqRemote::CM_ScanSelectClick() {
    lCurrent->hide();
    const std::string text = QToAnsi(ID_ScanAccount->text());   // not stored: a look-up
    // A start below 1 is raised to 1, or start - 1 would wrap round to a huge offset; a negative
    // length becomes 0 for the same reason.
    const size_t start = static_cast<size_t>(std::max(1, Ini ? Ini->FSStart.GetValue() : 2));
    const size_t length = static_cast<size_t>(std::max(0, Ini ? Ini->FSLength.GetValue() : 5));
    // This test also protects substr below, which throws when its offset lies beyond the end of
    // the text. With start 2, "7" passes, but gives an empty account.
    if (text.size() < start) {
        if (Trim(text).empty()) {
            Finish(kOk);   // the chosen account stays: a current shopper is kept
            return;
        }
        lNotFound->show();
        ID_ScanAccount->clear();
        return;
    }
    const std::string account = Upper(Trim(text.substr(start - 1, length)));
    if (!ReadMember("(" + RemoteMemberFilter(account) + ")")) {
        TPosChat* link = ShopperLink();
        // Only a lost link ends the choosing; if the link is up the form stays and the clerk can
        // try again.
        if (!link || !link->Connected()) Finish(kCancel);
        return;
    }
    if (FRows.empty()) {
        lNotFound->show();
        ID_ScanAccount->clear();
        return;
    }
    if (Expired(FRows.front())) {
        Tell("Frequent Shopper Card Expired", "Please Note");
        ID_ScanAccount->clear();
        return;
    }
    lNotFound->hide();
    FChosen = Upper(Trim(FRows.front().Get("ACCOUNTNUM")));
    if (Shopper) {
        // Selected here, before the form finishes, because the label needs the new shopper's
        // DisplayName.
        Shopper->SelectAccount(FChosen);
        lCurrent->setText(AnsiToQ("Current Shopper: " + Shopper->DisplayName));
        lCurrent->show();
    }
    Finish(kOk);
}

void TfFreqRemote::CM_SelectClick() {
    if (!FCopyOpen) {
        // No copy has been read, so there is no row to take and FChosen stands as it is.
        Finish(kOk);
        return;
    }
    const int r = CurrentRow();
    if (r < 0) return;
    const TMemberRow& row = FRows[static_cast<size_t>(r)];
    if (Trim(row.Get("ACCOUNTNUM")).empty()) {
        // the dialog stays: ending it here would read as the server being away
        Tell("No Frequent Shopper was selected.", "Information");
        return;
    }
    if (Expired(row)) {
        Tell("Frequent Shopper Card Expired", "Please Note");
        return;
    }
    FChosen = Upper(Trim(row.Get("ACCOUNTNUM")));
    Finish(kOk);
}

void TfFreqRemote::CM_DoneClick() { Finish(kAbort); }

// ---- editing

void TfFreqRemote::btnEditClick(bool Add) {
    // Asked again here and not left to the buttons' visibility, since this method can be called
    // without them.
    if (!Right(Add ? kRightAdd : kRightEdit)) return;
    const int r = CurrentRow();
    if (!Add && r < 0) {
        Tell("No record to edit", "POS");
        return;
    }
    if (Add) {
        TMemberRow layout;
        (void)ReadCopy(&layout);
        // No copy to take the layout from: the page's own fields serve, with width 0 so that the
        // server judges the lengths.
        if (layout.Fields.empty())
            for (const auto& f : kEditFields) layout.Fields.push_back({f.Name, "", f.Name == std::string("BIRTHDAY") ? 'D' : 'C', 0});
        FEditRow = layout;
        FEditRow.Set("SINCE", FormatDateTime("yyyymmdd", TClock::Now()));
        // Fills the compulsory number so that Complete accepts the row; Save replaces it with the
        // number in the server's reply.
        if (MainSettings::Bool(kAutoGenNumber)) FEditRow.Set("ACCOUNTNUM", "AUTO");
        // No row in the list belongs to this member yet; Save adds one.
        FEditIndex = -1;
    } else {
        FEditRow = FRows[static_cast<size_t>(r)];
        FEditIndex = r;
    }
    FEditing = true;
    FAppend = Add;
    // one key for the new member until it is saved: a save sent again adds it once
    FAppendKey = Add ? NewMemberChangeKey() : std::string();
    if (PC->currentWidget() == tsEdit) {
        // With the tab already showing, no change signal would come, so the handler is called
        // directly. Naming another page as the last one gets it past its early return and past the
        // branch that would drop FEditing.
        FLastTab = tsFilter;   // the page is set up again for this edit
        OnTabChanged(PC->currentIndex());
    } else {
        ShowTab(tsEdit);
    }
}

// Reads the page into FEditRow and then looks for blanks, so a refused text is told before a
// missing one. The club is compulsory along with the number and the names.
bool TfFreqRemote::Complete() {
    if (const std::string refused = ReadEdit(); !refused.empty()) {
        Tell(refused, "Sorry");
        return false;
    }
    for (const char* f : {"ACCOUNTNUM", "FIRSTNAME", "SURNAME", "CLUB"})
        if (Trim(FEditRow.Get(f)).empty()) {
            Tell("Please enter all compulsory fields", "POS");
            return false;
        }
    return true;
}

bool TfFreqRemote::Save() {
    if (!Complete()) return false;
    std::string account, error;
    // On failure the page, FEditing and FAppendKey stay as they are, so pressing Save again sends
    // the same key and the member is not added twice.
    if (!SaveMemberRemote(FEditRow, FAppend, account, error, FAppend ? FAppendKey : std::string())) {
        Tell("Failed to save. " + error, "POS");
        return false;
    }
    Tell("Saved successfully", "POS");
    FEditRow.Set("ACCOUNTNUM", account);
    // a member numbered by the server shows the number it was given, not "AUTO"
    if (QLineEdit* number = EditFor("ACCOUNTNUM")) number->setText(AnsiToQ(account));
    // The row just saved takes its old place in the list. A new member, or one whose place is not
    // known, goes to the end and becomes the current row.
    if (FAppend || FEditIndex < 0 || FEditIndex >= static_cast<int>(FRows.size())) {
        FRows.push_back(FEditRow);
        FEditIndex = static_cast<int>(FRows.size()) - 1;
    } else {
        FRows[static_cast<size_t>(FEditIndex)] = FEditRow;
    }
    // Cleared after FAppend has been used above and before the tab is turned.
    FEditing = FAppend = false;
    FillGrid(FEditIndex);
    ShowTab(tsFilter);
    return true;
}

void TfFreqRemote::btnSaveClick() {
    if (FEditing) Save();
}

void TfFreqRemote::btnAddDollarsClick() {
    // A new member has no balance on the server to adjust yet, so it must be saved first.
    if (!FEditing || FAppend || !Right(kRightDollars) || !PosGlobals) return;
    Adjust(true, PosGlobals->KeyBoardMoney(Currency(), "Enter Money"));
}

void TfFreqRemote::btnAddPointsClick() {
    if (!FEditing || FAppend || !Right(kRightPoints) || !PosGlobals) return;
    Adjust(false, PosGlobals->KeyBoardFloat(Currency(), true, "Enter Number"));
}

// The change is sent, not a new total: what other terminals add meanwhile is kept. The
// member's other edits are then saved as Save saves them.
void TfFreqRemote::Adjust(bool Dollars, Currency Change) {
    // The page is checked before the change is sent, because the save at the end needs it
    // complete; a blank surname is thus found before any dollars have moved. A zero amount ends
    // here without a message.
    if (Change == Currency() || !Complete()) return;
    // dollars are whole cents: a fraction the server would refuse is refused here first
    if (const std::string why = Dollars ? CentsComplaint("Add dollars", Change) : std::string(); !why.empty()) {
        Tell(why, "POS");
        return;
    }
    // refused before anything is sent; the server refuses it too should the member have
    // spent meanwhile
    Currency held;
    // Only a deduction is tested: holding 10.00, taking off 12.00 would leave -2.00 and is
    // refused, while taking off 10.00 leaves zero and passes. A balance that cannot be read is
    // left to the server.
    if (Change < Currency() && Currency::TryParse(Trim(FEditRow.Get(Dollars ? "DOLLAVAIL" : "TTL_PU_AMT")), held) &&
        held + Change < Currency()) {
        Tell("Member " + Trim(FEditRow.Get("ACCOUNTNUM")) + " has " +
                 (Dollars ? FormatMoney(held, true) : held.ToString(2) + " points") + ": " +
                 (Dollars ? FormatMoney(-Change, true) : (-Change).ToString(2)) + " cannot be taken off",
             "POS");
        return;
    }
    Currency dollars, points;
    std::string error;
    if (!AdjustMemberRemote(FEditRow.Get("ACCOUNTNUM"), Dollars, Change, dollars, points, error)) {
        Tell("Failed to save. " + error, "POS");
        return;
    }
    // The server's totals go into the row before Save, which copies the row into the list. Save
    // does not send them back, as neither field is in kEditable.
    FEditRow.Set("DOLLAVAIL", dollars.ToString(2));
    FEditRow.Set("TTL_PU_AMT", points.ToString(4));
    lDollars->setText(AnsiToQ(FEditRow.Get("DOLLAVAIL")));
    lPoints->setText(AnsiToQ(FEditRow.Get("TTL_PU_AMT")));
    // The adjustment has been applied by now, so a refusal here concerns the other fields only and
    // leaves the page open with the new totals.
    Save();
}

void TfFreqRemote::btnEditNumberClick() {
    if (!FEditing || FAppend || !Right(kRightEdit) || !PosGlobals || !Shopper) return;
    const std::string old = Trim(FEditRow.Get("ACCOUNTNUM"));
    const TMemberRow::TField* f = FEditRow.Find("ACCOUNTNUM");
    // Sixteen characters stand in when the layout gives no width.
    const int width = f && f->Width > 0 ? f->Width : 16;
    // the number goes into the server's requests: a refusal is said by the box and the
    // prompt opens again at what was typed
    const std::optional<std::string> typed = AskTextUntilTaken(
        "A/C Number", TextRuleOf(nullptr, "ACCOUNTNUM", width), old,
        [width](const std::string& s) { return PosGlobals->AskText(s, width, "Enter String", true); },
        [](const std::string& why) { PosGlobals->MessageOk(why, "Sorry"); });
    if (!typed) return;
    const std::string now = Upper(Trim(*typed));
    // A number that differs only in case counts as the same: "ab12" typed as "AB12" changes
    // nothing.
    if (now.empty() || now == Upper(old)) return;
    // Any reason to wait is told before the server or this store has been changed.
    if (const std::string why = freqshop::RenumberWaitsFor(old); !why.empty()) {
        Tell(why, "Sorry");
        return;
    }
    PosGlobals->ShowProgress("Changing number and updating history");
    // Takes the progress message down on every way out of the method, including the early return
    // and an exception.
    struct THide {
        ~THide() {
            if (PosGlobals) PosGlobals->HideProgress();
        }
    } hide;
    if (!Shopper->ChangeCardNumber(old, now)) return;
    // this store's sales and laybys follow the card, as they do a renumber kept here
    if (DM) {
        // The card already has its new number at this point, so a failure here is told and the
        // method goes on to read the member again.
        try {
            freqshop::RepointMember(*DM, 0, old, now);
        } catch (const std::exception& e) {
            const std::string lead = "The card is renumbered; this store's sales and laybys follow at the next posting or start";
            Tell(lead + ": " + FailureReason(e, lead), "POS");
        }
    }
    FCopyOpen = false;
    // The rows still carry the old number, so the member is read by the new one. The list then
    // holds just that member, and the Edit page is filled from it.
    if (ReadMember(RemoteMemberFilter(now)) && !FRows.empty()) {
        FEditRow = FRows.front();
        FEditIndex = 0;
        FillGrid(0);
        FillEdit();
    }
    RefreshClubs();
}

void TfFreqRemote::DBEdit11Click() {
    // isHidden asks whether the button was itself hidden, which is how OnTabChanged marks a page
    // that may not be changed.
    if (!FEditing || btnSave->isHidden()) return;
    TDateTime when;
    if (!AskBirthday(FEditRow.Get("BIRTHDAY"), when)) return;
    // The row keeps the stored form and the edit shows the readable one. ReadEdit skips this
    // field, so the value set here is the one that gets saved.
    FEditRow.Set("BIRTHDAY", FormatDateTime("yyyymmdd", when));
    EditFor("BIRTHDAY")->setText(AnsiToQ(FormatDateTime("dd/mm/yyyy", when)));
}

// ---- history and dollars

void TfFreqRemote::CM_HistoryClick() {
    const int r = CurrentRow();
    if (!FCopyOpen || r < 0) {
        Tell("No Frequent Shopper Selected / Available.", "Information");
        return;
    }
    const std::string account = Trim(FRows[static_cast<size_t>(r)].Get("ACCOUNTNUM"));
    // The history form works on the global Shopper, so the row's member is selected first. That
    // choice remains after the history is closed.
    if (Shopper && Upper(account) != Upper(Trim(Shopper->AccountNum))) Shopper->SelectAccount(account);
    TfFSHistory::ShowModalFor(this);
}

void TfFreqRemote::RzBitBtn1Click() {
    if (!Shopper || Trim(Shopper->SelectedAccount).empty()) {
        Tell("Please select shopper first", "Attention");
        return;
    }
    if (!PosGlobals) return;
    // Receiving dollars runs as a transaction of its own, so the number and type of the sale in
    // progress are kept here and put back afterwards.
    const std::string transNum = PosGlobals->TransNum(), saleType = PosGlobals->SaleType();
    {
        // The inner block ends this form before the sale's number and type are restored.
        TfPayMisc misc(this);
        misc.CM_ShopperDollarsClick();
    }
    PosGlobals->SetTransNum(transNum);
    PosGlobals->SetSaleType(saleType);
    // The deposit is cleared before the totals are worked out again, so that they no longer
    // include it.
    if (SaleMoney) SaleMoney->SetDeposit(Currency());
    if (MainController) MainController->RecalcTotals();
    // the member by its number, read again with its new dollars
    const std::string account = Upper(Trim(Shopper->AccountNum));
    Shopper->Reload();
    // Matches the account already selected, so RunSelectShopper does not select it a second time.
    FChosen = account;
    lCurrent->setText(AnsiToQ("Current Shopper: " + Shopper->DisplayName));
    lCurrent->show();
    Finish(kOk);
}

// ---- the navigator's page

void TfFreqRemote::OpenPage() {
    ShowAdvanced();
    CM_ClearClick();
    ShowTab(tsSearch);
    // No chooser is waiting for a result here, so the History, Select and Cancel buttons are put
    // away; ClosePage brings them back.
    ClosePanel->hide();
    TfZelChild::OpenPage();
}

void TfFreqRemote::ClosePage() {
    TfZelChild::ClosePage();
    ClosePanel->show();
    // The copy counts as closed from now on, so the Edit page asks for a new search first.
    FCopyOpen = false;
}
