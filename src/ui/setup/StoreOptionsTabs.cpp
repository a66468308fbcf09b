// The store options tabs for shoppers, tax and discounts, clerks, tables, printing,
// messages and layby: their controls, their binder rows and the handlers that write at
// once (shopper storage, per-area options, discount keys).
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/ColorNames.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/services/PasteGuard.h"
#include "ui/setup/BoundControls.h"
#include "ui/shell/KeyEntryModel.h"
#include "ui/setup/General.h"
#include "ui/shell/Chat.h"

namespace {
// Without PosGlobals the text is dropped, so a caller must not count on the user having seen it.
void Tell(const std::string& Text, const char* Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// The four ordering combos share this list and their rows in AddLaterRows are integers, so a
// position is what gets stored. A new entry belongs at the end, or the stored choices would change
// their meaning.
const QStringList kOrdering = {"None", "Seat", "PLU Number", "Department", "Group"};
// Sunday comes first because StoreDiscKey and LoadDiscKey go by the position in the list: item 0
// is the highest of the seven day bits.
const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Control name, label and setting number. The number is kept as text and goes through std::stoi in
// AddLaterRows, which throws when it does not begin with digits.
const char* const kColours[7][3] = {{"pTableColorA", "Available", "29"},      {"pTableColorB", "Busy", "30"},
                                    {"pTableColorU", "Used", "31"},           {"pTableColorC", "Needs Cleaning", "32"},
                                    {"pTableColorR", "Reserved", "33"},       {"pTableColorP", "Receipt Printed", "34"},
                                    {"pTableColorK", "Bistro", "35"}};
// The per-area options: control, key.
const char* const kAreaChecks[8][2] = {{"chAreaFs", "FS"},           {"chAreaPrepTime", "PrepTime"},
                                       {"chAreaNoKP", "NoKP"},       {"chAreaNoSurch", "NoSurcharge"},
                                       {"ID_OptGetCovers", "GetCovers"}, {"chShowCovers", "ShowCovers"},
                                       {"ID_OptGetSeat", "GetSeat"}, {"chGetSeatEachItem", "GetSeatEach"}};

// An area name becomes a settings key: letters, digits and blanks only.
bool AreaNameOk(const QString& Name) {
    // An empty name passes, as it has no character to refuse. Blank lines in the memo are
    // therefore accepted here, and LoadLaterTabs skips them when it fills the area list. "Bar 2"
    // passes and "Bar.2" does not.
    for (QChar c : Name)
        if (!c.isLetterOrNumber() && c != ' ') return false;
    return true;
}

// Splits at "\r\n", the same separator LoadLaterTabs uses on the stored text. The first bad line
// is reported and an empty result means that the whole memo is accepted.
std::string AreaComplaint(const std::string& Memo) {
    for (const QString& line : AnsiToQ(Memo).split("\r\n"))
        if (!AreaNameOk(line))
            return "Table areas: '" + QToAnsi(line) + "' is not a valid area name (letters, digits and blanks only)";
    return {};
}

// A percent text as stored: "12.5%" or "12.5", with at most the decimals its store keeps.
std::string PercentComplaint(const std::string& Field, const std::string& v, int Decimals) {
    Currency c;
    // The range is 0 to 100 with both ends allowed. This test must come first, since the one below
    // looks only at the digits and decimals of the text.
    if (!TryStrToPercent(v, c) || c < Currency() || c > Currency(100))
        return Field + ": '" + v + "' is not a valid percentage";
    // Takes the part before the percent sign, so "12.5%" is checked as "12.5". Without a sign find
    // gives npos and substr returns the whole text. "12.345" passes the range test above and is
    // refused here when Decimals is 2.
    return UnsignedNumberComplaint(Field, TrimText(v.substr(0, v.find('%'))), Decimals);
}

// An amount as typed ("$12.50" or "12.5"): money keeps cents, never more.
std::string MoneyComplaint(const std::string& Field, const std::string& v) {
    // The rule describes no real table field. It is made up so that the shared field check can be
    // used for amounts: unsigned, two decimals and a width of 20.
    TFieldRule rule;
    rule.Def.Type = 'N';
    rule.Def.Width = 20;
    rule.Def.Decimals = 2;
    rule.Unsigned = true;
    return TypedMoneyComplaint(Field, v, rule);
}

QString CenteredLine(const QString& Text) {
    // Trimmed first, so pressing "Center" twice gives the same line as pressing it once.
    const QString t = Text.trimmed();
    if (t.size() >= 40) return t;
    // Centres on a line of 40 characters. "HELLO" has 5, half of that is 2, so 18 blanks go in
    // front. With 39 characters one blank is added and the line is exactly full; from 40 on the
    // text is returned above, where the count would reach zero or less.
    return QString(20 - t.size() / 2, ' ') + t;
}
} // namespace

// ------------------------------------------------------------------ controls

void ShowColourPanel(QWidget* Panel, const std::string& Value) {
    TColor c = 0;
    // A text that is no colour is shown as white instead of failing the load.
    if (!TryStringToColor(Value, c)) c = 0xFFFFFF;
    // The property carries the panel's value, and the click handler reads it back from there. It
    // is written from the parsed colour, so an unreadable text is replaced by the text for white.
    Panel->setProperty("boundValue", QString::fromStdString(ColorToString(c)));
    const QColor rgb = QColor::fromRgb(ColorToRGB(c));
    // The caption stays readable on a dark colour: lightness runs from 0 to 255, and navy (0, 0,
    // 128) has 64 and gets white text, while white has 255 and gets black.
    Panel->setStyleSheet(QString("background-color: %1; color: %2;")
                             .arg(rgb.name(), rgb.lightness() < 110 ? "white" : "black"));
}


// Creates the controls without loading values. The object names given here tie the parts together:
// AddLaterRows binds by them and the handlers look them up with findChild, so a renamed control
// must be renamed there too. The map must already hold a page under each key used, because
// operator[] would add a null one for a missing key.
void TfGeneral::BuildLaterTabs(std::map<QString, QWidget*>& sheet) {
    // --- Frequent Shopper
    {
        QWidget* p = sheet["tsFs"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* top = new QHBoxLayout;
        auto* scan = new QGroupBox(" Frequent Shopper Scan Code ", p);
        auto* sf = new QFormLayout(scan);
        sf->addRow("Start Position", b.Spin("ID_FSStart", 1, 13));
        sf->addRow("Length", b.Spin("ID_FSLength", 1, 16));
        sf->addRow("F/S code prefix", b.Edit("eFsPrefix", 0));
        sf->addRow(b.Check("chFsPrefixPart", " F/s Prefix is part of the F/s Code"));
        top->addWidget(scan);
        auto* flags = new QVBoxLayout;
        flags->addWidget(b.Check("ID_OptQuickFS", "Use Quick F/S Scan"));
        flags->addWidget(b.Check("ID_OptFSExpiry", "Check F/S Expiry Date"));
        flags->addWidget(b.Check("ID_ShopperLocal", "Frequent Shopper details are stored locally"));
        auto* server = b.Named(new QGroupBox(" Network Address of Frequent Shopper Server ", p), "gbShopperServer");
        auto* srv = new QFormLayout(server);
        srv->addRow("Address", b.Edit("ID_ShopperAddress", 0));
        auto* status = b.Named(new QLabel("NOT Connected", server), "ID_ShopperStatus");
        srv->addRow("Status", status);
        flags->addWidget(server);
        flags->addStretch(1);
        top->addLayout(flags, 1);
        v->addLayout(top);
        auto* g = new QGridLayout;
        int r = 0;
        // Puts a label and its control on the current row and moves r on. Code that adds to the
        // grid directly must advance r itself, or the next row lands on top of it.
        auto row = [&](const QString& label, QWidget* w) {
            g->addWidget(new QLabel(label, p), r, 0);
            g->addWidget(w, r++, 1);
        };
        row("F/S every sale", b.Combo("cbFsAuto", {"Manual", "Start of sale ", "End of sale"}));
        row("Auto display details", b.Combo("cbFsPostEdit", {"Disabled", "After selecting the f/s ", "At end of sale"}));
        g->addWidget(b.Check("chFSAutoGenNumber", "Auto generate the account number when creating a new F/S"), r++, 0, 1, 2);
        // The label has a name of its own because ShopperLink hides it together with the spin box.
        auto* startLabel = b.Named(new QLabel("Start with number", p), "lFsAutoGenNumber");
        g->addWidget(startLabel, r, 0);
        g->addWidget(b.Spin("spFsAutoGenNumber", 0, 999999999), r++, 1);
        row("Limit F/S deposits to", b.Edit("ID_FSLimit", 0));
        g->addWidget(b.Check("chFreqPointsAfterLayby", "Accrue F/S points on a layby (when it is finalised)"), r++, 0, 1, 2);
        row("Terminals that can not accept f/s membership fees", b.Edit("eNoMembershipTerminals", 0));
        row("Provider", b.Combo("cbFsProvider", {"Orvane", "Ravik", "Dunmel"}));
        // The three points boxes sit in one widget so that the provider choice can show or hide
        // them together with their labels.
        auto* points = b.Named(new QWidget(p), "pFsPoints");
        auto* pf = new QFormLayout(points);
        pf->setContentsMargins(0, 0, 0, 0);
        // A second builder makes the boxes children of the points widget. They are still found
        // from the page, since findChild searches through nested children.
        TControlBuild pb{points};
        pf->addRow("Points Created / Dollar for Purchases", pb.Edit("eFsPointsCreated", 0));
        pf->addRow("Points Used / Dollar for Payments", pb.Edit("eFsPointsUsed", 0));
        pf->addRow("Min sale value before points applied", pb.Edit("eFsPointsMinSale", 0));
        g->addWidget(points, r++, 0, 1, 2);
        row("Quick search on", b.Combo("cbSearchOn", {"Phone number ", "Account code", "Surname"}));
        // The left box uses r as it is and the right one moves it on, so the two share a row. The
        // same pattern holds for the pairs below.
        g->addWidget(b.Check("chFsHistoryPL", "The price level to be set by the current settings"), r, 0);
        g->addWidget(b.Check("chDontDisplayClub", "Do not display club name for a shopper"), r++, 1);
        g->addWidget(b.Check("chFsVoucherPoints", "Add points for voucher sales"), r, 0);
        g->addWidget(b.Check("chFsSkipMessage", "Do not display f/s message"), r++, 1);
        g->addWidget(b.Check("chRefundToFs", "Default Refunds to F/S Dollars"), r, 0);
        g->addWidget(b.Check("cbAcruePts", "Accrue points on freq shopper dollars spent"), r++, 1);
        g->addWidget(b.Check("chShowFs", "Show F/S button on the selling screen"), r++, 0);
        v->addLayout(g);
        v->addStretch(1);
    }
    // --- Tax / Discounts
    {
        QWidget* p = sheet["Rates"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* tax = new QGroupBox("Tax Rates (in %)", p);
        auto* tl = new QHBoxLayout(tax);
        for (int i = 1; i <= 5; ++i) {
            tl->addWidget(new QLabel(i == 1 ? QString("GST") : QString::number(i), tax));
            tl->addWidget(b.Edit(QString("ID_TaxRate%1").arg(i), 9));   // "100.0000%": the rate's four decimals
        }
        v->addWidget(tax);
        auto* disc = new QGroupBox("Discount Rates", p);
        auto* dl = new QGridLayout(disc);
        auto* keys = new QHBoxLayout;
        for (int n = 1; n <= 10; ++n) {
            // Keys 1 to 5 are SB_Disc1 to SB_Disc5 and keys 6 to 10 are RzBitBtn1 to RzBitBtn5, so
            // key 7 is RzBitBtn2. LoadDiscKey builds the names by the same rule.
            const QString name = n <= 5 ? QString("SB_Disc%1").arg(n) : QString("RzBitBtn%1").arg(n - 5);
            auto* k = b.Named(new QPushButton(QString::number(n), disc), name);
            k->setCheckable(true);
            k->setProperty("Tag", n);
            k->setFixedWidth(40);
            connect(k, &QPushButton::clicked, this, [this, n] {
                // PressDiscKey stores the key in hand first and throws when its values are
                // refused. The exception is caught here because it must not pass through Qt's
                // signal delivery. FDiscKey has not moved then, and the typed values stay in the
                // boxes.
                try {
                    PressDiscKey(n);
                } catch (const std::exception& e) {
                    Tell(FailureText(e, "The discount key", "changed"), "Sorry");
                }
            });
            keys->addWidget(k);
        }
        keys->addStretch(1);
        dl->addLayout(keys, 0, 0, 1, 3);
        auto* f = new QFormLayout;
        f->addRow("Name", b.Edit("ID_DiscName", 20));
        f->addRow("Rate %", b.Edit("ID_DiscRate", 7));   // "100.00%"
        // Wide enough for the largest limit the key holds ("$99999.99").
        f->addRow("Limit $", b.Edit("eDiscLimit", 10));
        f->addRow("How should discount be applied",
                  b.Combo("ID_DiscApply", {"ONLY to the last item sold", "ALL items up to the current item",
                                           "ALL items so far and for the rest of the sale"}));
        f->addRow(b.Check("chDiscountIgnoreItem", "Ignore if the item is not marked as discountable"));
        f->addRow(b.Check("chDiscPrintTotal", "Print as a total at the bottom"));
        dl->addLayout(f, 1, 0);
        auto* days = new QVBoxLayout;
        days->addWidget(new QLabel("Days Valid", disc));
        auto* list = b.Named(new QListWidget(disc), "ID_DiscDays");
        for (const char* d : kDays) {
            // Each item gets its own tick box. The items must stay in the order of kDays, because
            // the day bits are taken from their positions.
            auto* it = new QListWidgetItem(QString::fromLatin1(d), list);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
        }
        list->setFixedSize(140, 150);
        days->addWidget(list);
        auto* all = b.Check("chAllDays", "Check All");
        // Reacts to clicked, which setChecked does not send, so a change made by the program
        // leaves the days alone. It only sets the ticks; StoreDiscKey writes them with the rest of
        // the key.
        connect(all, &QCheckBox::clicked, this, [list](bool on) {
            for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        });
        days->addWidget(all);
        dl->addLayout(days, 1, 1);
        dl->addWidget(new QLabel("Discounts are only applied if there is no prior discount", disc), 2, 0, 1, 2);
        v->addWidget(disc);
        v->addStretch(1);
    }
    // --- Clerks
    {
        QWidget* p = sheet["tsClerks"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* scan = new QGroupBox(" Clerk Scan Code ", p);
        auto* sf = new QFormLayout(scan);
        sf->addRow("Start Position", b.Spin("ID_ClerkStart", 1, 13));
        sf->addRow("Length", b.Spin("ID_ClerkLength", 1, 32));
        v->addWidget(scan);
        auto* logon = new QGroupBox(" Clerk Log-on Screen ", p);
        auto* lf = new QFormLayout(logon);
        lf->addRow("Number of Columns", b.Spin("spClerkCols", 2, 5));
        lf->addRow("Number of Rows", b.Spin("spClerkRows", 3, 9));
        v->addWidget(logon);
        auto* t = new QHBoxLayout;
        t->addWidget(
            b.Wrapped("If the program is not used for this period (in seconds) the clerk log on screen will pop up."), 1);
        t->addWidget(b.Spin("spLogonTimeout", 0, 999));
        v->addLayout(t);
        v->addWidget(b.Check("chCompulsoryLogon", "Compulsory logon/logoff"));
        v->addWidget(b.Check("chClerkSales", "&Display Clerk Sales on Logon Screen"));
        v->addWidget(b.Radios("rgLogonStyle", " Logon Style ",
                              {"Clerk by Number ", "Clerk by Name ", "Clerk by Fingerprint reader"}));
        v->addWidget(b.Check("ID_OptPopClerk", "Clerk-on &Every Sale (except selected clerk groups)"));
        v->addStretch(1);
    }
    // --- Tables
    {
        QWidget* p = sheet["tsTables"];
        TControlBuild b{p};
        auto* g = new QGridLayout(p);
        auto* left = new QVBoxLayout;
        left->addWidget(b.Check("ID_OptTableClean", "Table to Cleaning After Sale"));
        left->addWidget(b.Check("chNewTableStyle", "Display Table Screen as Full Screen"));
        left->addWidget(b.Wrapped("Multiple selling areas may be defined for the Table Tracking Suspend / Resume mode "
                                  "(under the General tab)"));
        auto* memo = b.Named(new QPlainTextEdit(p), "mTableAreas");
        memo->setFixedHeight(90);
        left->addWidget(memo);
        left->addWidget(b.Check("chTableStateColored", "Show table state by colour (instead of graphic)"));
        auto* colours = new QGridLayout;
        for (int i = 0; i < 7; ++i) {
            auto* panel = b.Named(new QPushButton("Click to change", p), kColours[i][0]);
            // Empty until a value is loaded. A click before that starts the colour dialog at
            // white, as for an unreadable text.
            panel->setProperty("boundValue", QString());
            connect(panel, &QPushButton::clicked, this, [this, panel] {
                TColor c = 0;
                if (!TryStringToColor(panel->property("boundValue").toString().toStdString(), c)) c = 0xFFFFFF;
                // Without a colour dialog, or when it is cancelled, the panel keeps its colour. A
                // chosen colour is only shown here; the panel's binder row is what stores it.
                if (Links.Prompts.PickColour && Links.Prompts.PickColour(this, c)) ShowColourPanel(panel, ColorToString(c));
            });
            colours->addWidget(new QLabel(kColours[i][1], p), i, 0);
            colours->addWidget(panel, i, 1);
        }
        left->addLayout(colours);
        auto* kp = new QHBoxLayout;
        kp->addWidget(b.Wrapped("The kitchen printing is sent after a preset time (min, 0 - disable)"), 1);
        kp->addWidget(b.Spin("seAutoKP", 0, 60));
        left->addLayout(kp);
        left->addStretch(1);
        g->addLayout(left, 0, 0);
        auto* right = new QVBoxLayout;
        auto* area = new QGroupBox(" Additional Parameters for ", p);
        auto* al = new QGridLayout(area);
        // Left empty here and filled by LoadLaterTabs with "OTC" and the stored areas. The
        // selector and the options below it have no binder rows: SelectArea reads the options and
        // WriteAreaOption stores them at once.
        auto* selector = b.Combo("cbArea", {});
        al->addWidget(selector, 0, 0, 1, 2);
        // The first four entries of kAreaChecks in two columns under the selector: i = 0 and 1 go
        // to row 1, i = 2 and 3 to row 2. The other four are added by name below, so the order of
        // that table matters for its first half.
        for (int i = 0; i < 4; ++i) al->addWidget(b.Check(kAreaChecks[i][0], QString(QStringList{"F/S", "Prep time", "No K/Print", "No Surch"}[i])), 1 + i / 2, i % 2);
        al->addWidget(new QLabel("Table flags", area), 3, 0);
        al->addWidget(b.Combo("cbAreaFlags", {"None", "Auto. Numbers", "Ask for Number", "Ask for Name"}), 3, 1);
        al->addWidget(b.Check("ID_OptGetCovers", "Get Covers for Sale"), 4, 0, 1, 2);
        al->addWidget(b.Check("chShowCovers", "Show it on screen"), 5, 0, 1, 2);
        al->addWidget(b.Check("ID_OptGetSeat", "Get Seat # for Sale (Table Tracking)"), 6, 0, 1, 2);
        al->addWidget(b.Check("chGetSeatEachItem", "Get Seat # for Each Sale Item"), 7, 0, 1, 2);
        right->addWidget(area);
        auto* f = new QFormLayout;
        auto* otcLevel = b.Spin("ID_OTCPriceLevel", 1, 6);
        f->addRow("OTC Price Level", otcLevel);
        f->addRow("\"Suspend\" Button Name", b.Edit("eSuspendName", 0));
        f->addRow("OTC Button", b.Edit("ID_OTC", 8));
        f->addRow(b.Check("ID_OptTableDemand", "Use Table on Demand"));
        auto* plan = new QHBoxLayout;
        plan->addWidget(b.Edit("leRestaurantPlan", 0), 1);
        auto* search = b.Named(new QPushButton("...", p), "CM_Search");
        search->setFixedWidth(32);
        // The typed folder is where the dialog starts, and it comes back changed only on a choice.
        // Cancel, or a missing dialog, leaves the box as it is.
        connect(search, &QPushButton::clicked, this, [this] {
            auto* e = findChild<QLineEdit*>("leRestaurantPlan");
            std::string folder = QToAnsi(e->text());   // not stored: the folder dialog's start
            if (Links.Prompts.BrowseFolder && Links.Prompts.BrowseFolder(this, folder)) e->setText(AnsiToQ(folder));
        });
        plan->addWidget(search);
        f->addRow(new QLabel("Plans of the restaurant directory", p));
        f->addRow(plan);
        f->addRow(b.Check("chAskTableFirst", "Ask for table before clerk"));
        right->addLayout(f);
        right->addStretch(1);
        g->addLayout(right, 0, 1);
        // Connected while the list is still empty. Filling it later would call SelectArea on the
        // way, which is why LoadLaterTabs blocks the signals.
        connect(selector, &QComboBox::currentIndexChanged, this, [this](int i) { SelectArea(i); });
        // clicked comes from the user's press and not from setChecked, so showing another area
        // does not write its options back. The key is copied into the handler.
        for (const auto& a : kAreaChecks) {
            const std::string key = a[1];
            connect(findChild<QCheckBox*>(a[0]), &QCheckBox::clicked, this,
                    [this, key](bool on) { WriteAreaOption(key.c_str(), BoolText(on)); });
        }
        // Unlike clicked, this signal also comes when SelectArea sets the index. The FLoading test
        // in WriteAreaOption keeps that from being written.
        connect(findChild<QComboBox*>("cbAreaFlags"), &QComboBox::currentIndexChanged, this,
                [this](int i) { WriteAreaOption("TableFlags", std::to_string(i)); });
    }
    // --- Kitchen Printing
    {
        QWidget* p = sheet["KitchenPrint"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* order = new QGridLayout;
        order->addWidget(new QLabel(" Primary ordering of items on Kitchen Print ", p), 0, 0);
        order->addWidget(b.Combo("ID_OrderKPPri", kOrdering), 0, 1);
        order->addWidget(new QLabel(" Secondary ordering of items on Kitchen Print ", p), 1, 0);
        order->addWidget(b.Combo("ID_OrderKPSec", kOrdering), 1, 1);
        v->addLayout(order);
        auto* g = new QGridLayout;
        g->addWidget(b.Check("ID_OptConKitchen", "Consolidate Kitchen Print"), 0, 0);
        g->addWidget(b.Check("ID_OptKPDelay", "Delay Kitchen Print when Paying"), 1, 0);
        g->addWidget(b.Check("chPrintPriceForKitchen", "Print price on the kitchen print"), 2, 0);
        auto* prio = new QHBoxLayout;
        prio->addWidget(new QLabel("Print priority lines", p));
        prio->addWidget(b.Combo("cbPriorityPrint", {"Normal", "Tall", "Wide"}));
        g->addLayout(prio, 3, 0);
        g->addWidget(b.Check("chKPTall2ndLine", "Tall clerk/datetime line printing"), 4, 0);
        g->addWidget(b.Check("ID_OptAskKPrepTime", "Ask How Long for Preparation"), 5, 0);
        auto* prep = new QHBoxLayout;
        prep->addWidget(new QLabel("Start time", p));
        prep->addWidget(b.Edit("ePrepTimeStart", 8));
        g->addLayout(prep, 6, 0);
        g->addWidget(b.Check("chKpNoDate", "Don't Print Date"), 7, 0);
        g->addWidget(b.Check("chKpNoDots", "Don't print dots for seats && price"), 8, 0);
        g->addWidget(b.Check("chKpSympathetic", "Sympathetic Print on All KP's"), 9, 0);
        g->addWidget(b.Check("chKpSympNoPrep", "Skip condiments/prep items"), 10, 0);
        g->addWidget(b.Check("chSuspendNoKp", "No kp if sale is suspended"), 11, 0);
        g->addWidget(b.Check("chKpBuzzer", "Send the buzzer code at the start of a print"), 12, 0);
        g->addWidget(b.Check("chDontPrintTableMove", "Do not print table move details to the kitchen"), 13, 0);
        auto* inc = new QGroupBox(" Include in Kitchen Print ", p);
        auto* il = new QVBoxLayout(inc);
        TControlBuild ib{inc};
        il->addWidget(ib.Check("ID_OptKPPriorities", "Kitchen Print Priority Names"));
        il->addWidget(ib.Check("ID_OptKPFSName", "Frequent Shopper Name"));
        il->addWidget(ib.Check("ID_OptKPFSAddress", "Frequent Shopper Address"));
        il->addWidget(ib.Check("ID_OptKPFSTelephone", "Frequent Shopper Telephone"));
        il->addWidget(ib.Check("ID_OptKPSeat", "Seat Number"));
        il->addWidget(ib.Check("ID_OptKPCovers", "Number of Covers"));
        il->addWidget(ib.Check("ID_OptPrintNotes", "PLU Notes"));
        il->addWidget(ib.Check("chKpTableName", "Table # at Bottom"));
        g->addWidget(inc, 0, 1, 10, 1, Qt::AlignTop);
        v->addLayout(g);
        v->addWidget(b.Wrapped("Note: Kitchen prints are ALWAYS ordered by the Priority level as set in the PLU Details"));
        v->addStretch(1);
    }
    // --- Receipt Printing
    {
        QWidget* p = sheet["ReceiptPrint"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* order = new QGridLayout;
        order->addWidget(new QLabel(" Primary ordering of items on Receipt Print ", p), 0, 0);
        order->addWidget(b.Combo("ID_OrderRecPri", kOrdering), 0, 1);
        order->addWidget(new QLabel(" Secondary ordering of items on Receipt Print ", p), 1, 0);
        order->addWidget(b.Combo("ID_OrderRecSec", kOrdering), 1, 1);
        v->addLayout(order);
        auto* g = new QGridLayout;
        g->addWidget(b.Wrapped("Subtotal Bill Print by Seat. (ONLY happens if primary ordering is by seat)"), 0, 0);
        // The wrapped label is fetched back from the grid just to give it its object name. The
        // tick box beside it has no caption of its own, as this label is its text.
        g->itemAtPosition(0, 0)->widget()->setObjectName("lBillSubs");
        g->addWidget(b.Check("ID_OptBillSubs", ""), 0, 1);
        // Row 0 is taken by the subtotal line. The six boxes below bring r to 7, and the group at
        // the right then spans those 7 rows.
        int r = 1;
        for (auto [n, t] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"chRollupReceipt", "Rollup sub-items"},
                 {"chReceiptRollupItemize", "Itemise the Roll Up Sub Items"},
                 {"ID_OptConReceipt", "Consolidate Receipt Print"},
                 {"chDetailsOnLeft", "Tax/Specials Info on the Left"},
                 {"chReceiptBarcode", "Print the Sale Number as a Barcode"},
                 {"cbDontPrint", "Dont print receipt for this terminal"}})
            g->addWidget(b.Check(n, t), r++, 0, 1, 2);
        auto* inc = new QGroupBox("Include in Receipt Print", p);
        auto* il = new QVBoxLayout(inc);
        TControlBuild ib{inc};
        for (auto [n, t] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"ID_OptPrtShopper", "Include Frequent Shopper Details"},
                 {"ID_OptPrtFSAddress", "Include F/S Address"},
                 {"ID_OptPrtFSPoints", "Include F/S Points (if $ per point not zero)"},
                 {"ID_OptPrtFSDollars", "Include F/S Dollars"},
                 {"ID_OptPrintStoreNumber", "Print Store Number"},
                 {"ID_OptShowPLU", "PLU Numbers"},
                 {"ID_OptRcptNotes", "PLU Notes"},
                 {"ID_OptInvDept", "Sales by Department"},
                 {"ID_OptInvGroup", "Sales by Group"}})
            il->addWidget(ib.Check(n, t));
        g->addWidget(inc, 0, 2, r, 1, Qt::AlignTop);
        v->addLayout(g);
        v->addStretch(1);
    }
    // --- Receipt Msgs and Bill Msgs: each line with its flags and a "Center" button
    auto line = [this](TControlBuild& b, QGridLayout* l, int row, const QString& edit, const QString& tall, const QString& bill,
                       int tag) {
        l->addWidget(new QLabel(QString::number(row + 1), b.Page), row, 0);
        // 40 characters is also the line width that CenteredLine centres on. If one of them
        // changes, the other must follow.
        auto* e = b.Edit(edit, 40);
        e->setMinimumWidth(330);
        l->addWidget(e, row, 1);
        l->addWidget(b.Check(tall, "Tall"), row, 2);
        // An empty name means that the line has no "Bill" box. Only the five lines of the top
        // receipt message have one, which matches the n <= 5 test in AddLaterRows.
        if (!bill.isEmpty()) l->addWidget(b.Check(bill, "Bill"), row, 3);
        // The tag numbers the lines of both message tabs in one run: 1 to 13 for the receipt and
        // 14 to 23 for the bill. CenterLine turns it back into the name of the edit box.
        auto* c = b.Named(new QPushButton("Center", b.Page), QString("btnCenter%1").arg(tag));
        c->setProperty("Tag", tag);
        connect(c, &QPushButton::clicked, this, [this, tag] { CenterLine(tag); });
        l->addWidget(c, row, 4);
    };
    {
        QWidget* p = sheet["Receipt"];
        auto* v = new QVBoxLayout(p);
        auto* top = new QGroupBox(" Top Receipt Message (Global) ", p);
        auto* tl = new QGridLayout(top);
        TControlBuild tb{top};
        for (int n = 1; n <= 5; ++n)
            line(tb, tl, n - 1, QString("ID_InvMsg%1").arg(n), QString("ID_InvEx%1").arg(n), QString("ID_InvBill%1").arg(n), n);
        v->addWidget(top);
        auto* bottom = new QGroupBox(" Bottom Receipt Message (Global) ", p);
        auto* bl = new QGridLayout(bottom);
        TControlBuild bb{bottom};
        // The bottom message continues the numbering of the top one. The rows, and with them the
        // visible labels, start again at 1, so the line labelled 1 here is ID_InvMsg6.
        for (int n = 6; n <= 13; ++n)
            line(bb, bl, n - 6, QString("ID_InvMsg%1").arg(n), QString("ID_InvEx%1").arg(n), {}, n);
        v->addWidget(bottom);
        v->addStretch(1);
    }
    {
        QWidget* p = sheet["TabSheet1"];
        auto* v = new QVBoxLayout(p);
        auto* g = new QGroupBox(" Bottom Bill Message (Global) ", p);
        auto* gl = new QGridLayout(g);
        TControlBuild gb{g};
        for (int n = 1; n <= 10; ++n)
            line(gb, gl, n - 1, QString("eBillMsg%1").arg(n), QString("chBillTall%1").arg(n), {}, 13 + n);
        v->addWidget(g);
        v->addStretch(1);
    }
    // --- Layby
    {
        QWidget* p = sheet["tsLayby"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* g = new QGridLayout;
        auto* months = b.Edit("ID_LaybyMax", 2);
        auto* deposit = b.Edit("ID_LaybyDeposit", 3);
        months->setFixedWidth(50);
        deposit->setFixedWidth(50);
        g->addWidget(new QLabel("Maximum number of months that an item can be on layby.", p), 0, 0);
        g->addWidget(months, 0, 1);
        g->addWidget(new QLabel("% deposit required for layby.", p), 1, 0);
        g->addWidget(deposit, 1, 1);
        g->addWidget(new QLabel("GST Accounting Method", p), 2, 0);
        g->addWidget(b.Combo("ID_GSTMethod", {"Cash", "Accruals"}), 2, 1);
        v->addLayout(g);
        auto* msg = new QGroupBox("Layby Receipt Message", p);
        auto* ml = new QVBoxLayout(msg);
        TControlBuild mb{msg};
        // The eighth box is spelled ID_LayBy8, with a capital B, unlike the other seven.
        // AddLaterRows makes the same exception, and the two must agree or that line is not bound.
        for (int n = 1; n <= 8; ++n) ml->addWidget(mb.Edit(n == 8 ? QString("ID_LayBy8") : QString("ID_Layby%1").arg(n), 40));
        v->addWidget(msg);
        auto* f = new QFormLayout;
        auto* naming = b.Edit("eLaybyNaming", 12);
        f->addRow("Layby Naming", naming);
        f->addRow("Layby Pickup Naming", b.Edit("eLbyPickupNaming", 0));
        f->addRow(b.Check("chLbyAskForPickupDT", "Ask for a Pickup date and time"));
        f->addRow(b.Check("chLbyBarcode", "Print the Sale Number as a Barcode"));
        f->addRow("Default Pickup / Delivery date in days", b.Spin("spLbyPickupDate", -99999, 99999));
        auto* time = b.Named(new QTimeEdit(p), "dtTime");
        time->setDisplayFormat("HH:mm");
        f->addRow("Default pickup time", time);
        v->addLayout(f);
        v->addStretch(1);
        // The tab takes the typed name at once, before anything is saved. The page is looked up by
        // its widget, so the handler does not depend on the position of the tab.
        connect(naming, &QLineEdit::textChanged, this, [this, p](const QString& t) { Pages->setTabText(Pages->indexOf(p), t); });
    }
    // The shopper storage is written at its click; the link follows the address once it
    // is typed (Enter or leaving the field), never on a half-typed host.
    connect(findChild<QCheckBox*>("ID_ShopperLocal"), &QCheckBox::clicked, this, [this] { ShopperLink(false); });
    connect(findChild<QLineEdit*>("ID_ShopperAddress"), &QLineEdit::editingFinished, this, [this] { ShopperLink(false); });
    connect(findChild<QCheckBox*>("chFSAutoGenNumber"), &QCheckBox::clicked, this, [this] { ShopperLink(false); });
    // The first provider has no points boxes; the others show them. LoadLaterTabs applies the same
    // test once, as this signal does not come when the loaded index equals the current one.
    connect(findChild<QComboBox*>("cbFsProvider"), &QComboBox::currentIndexChanged, this,
            [this](int i) { findChild<QWidget*>("pFsPoints")->setVisible(i > 0); });
    // These two have rows marked AtOnce in AddLaterRows and are written by their own click. A
    // failed write is told here and does not leave the handler.
    for (const char* n : {"chFsVoucherPoints", "chShowFs"})
        connect(findChild<QCheckBox*>(n), &QCheckBox::clicked, this, [this, n](bool on) {
            if (FLoading) return;
            try {
                Binder.WriteNow(n, BoolText(on));
            } catch (const std::exception& e) {
                Tell(FailureText(e, "The setting", "saved"), "POS");
            }
        });
    // The status follows the link while the tab is shown.
    auto* poll = new QTimer(this);
    poll->setObjectName("tmShopperStatus");
    poll->setInterval(250);
    // Asks four times a second, so a connection made or lost in the background shows up without an
    // event from the link. Without fChat the label keeps its text.
    connect(poll, &QTimer::timeout, this, [this] {
        if (fChat)
            findChild<QLabel*>("ID_ShopperStatus")->setText(fChat->PosShopO().Connected() ? "Connected" : "NOT Connected");
    });
    connect(Pages, &QTabWidget::currentChanged, this, [this, poll](int i) {
        QWidget* w = Pages->widget(i);
        // widget(i) is null when no tab is current (index -1), so the pointer is tested before its
        // name is read.
        const bool fs = w && w->objectName() == "tsFs";
        if (fs) poll->start();
        else poll->stop();
        // Any other tab ends here with the timer stopped, so the link is only polled while its
        // status can be seen.
        if (!fs || !Ini) return;
        // The two settings that are written at their click are read afresh whenever the tab comes
        // up. FLoading keeps their handlers from writing the values back meanwhile.
        FLoading = true;
        SetValue("chFsVoucherPoints", Binder.Find("chFsVoucherPoints")->Read());
        SetValue("chShowFs", Binder.Find("chShowFs")->Read());
        FLoading = false;
        // Must come after FLoading is cleared, because ShopperLink returns before it touches the
        // link while a load is running. The argument lets it run even when the page is not visible
        // yet.
        ShopperLink(true);
    });
}

// ------------------------------------------------------------------ rows

void TfGeneral::AddLaterRows() {
    // The lambdas below run long after this method has returned, so they copy what they need, such
    // as setting numbers and line numbers. They reach Store, Ini and LIni when a row is read or
    // written, so these must be set by then. The second text of a row is the name its complaints
    // use.
    auto& b = Binder;
    auto storeBool = [&b](const char* control, const char* field, bool (TStore::*get)(), void (TStore::*set)(bool)) {
        b.Add(CustomRow(
            control, field, [get] { return BoolText((Store->*get)()); },
            [set](const std::string& v) { (Store->*set)(v == "1"); }));
    };
    // A row marked this way needs a handler that calls Binder.WriteNow. The three made here are
    // served by ShopperLink (ID_ShopperLocal) and by the click handler in BuildLaterTabs
    // (chFsVoucherPoints and chShowFs).
    auto atOnce = [&b](TBindRow r) {
        r.When = TBindWhen::AtOnce;
        b.Add(std::move(r));
    };
    // A money setting shown as a plain number, taken as the number pad takes it (never
    // rounded, letters refused by the label); an emptied box saves Fallback.
    auto moneySetting = [&b](const char* control, const char* field, TSettingId id, int fallback) {
        TBindRow r = CustomRow(
            control, field, [id] { return FormatQty(Ini->ReadCurrencySetting(id)); },
            [id, fallback](const std::string& v) {
                std::string refused;
                const std::string typed = TrimText(v);
                // An empty text takes the fallback before NumberResult is asked. The second
                // fallback covers a text that is no number, which the row's Check below complains
                // about.
                Ini->WriteCurrencySetting(id, typed.empty() ? Currency(fallback) : NumberResult(typed, refused).value_or(Currency(fallback)));
            });
        // Gives one of two messages: the reason NumberResult filled in, or a plain "must be a
        // number" when it gave none. The label is copied into the lambda because the Check
        // outlives this call.
        r.Check = [label = std::string(field)](const std::string& v) -> std::string {
            std::string refused;
            if (NumberResult(TrimText(v), refused)) return {};
            return label + (refused.empty() ? " must be a number" : ": " + refused);
        };
        b.Add(std::move(r));
    };
    // Frequent Shopper
    b.Add(StoreKeyInt("ID_FSStart", "Start Position", "Options", "FS Start", 2));
    b.Add(StoreKeyInt("ID_FSLength", "Length", "Options", "FS Length", 5));
    b.Add(SettingRow("eFsPrefix", "F/S code prefix", 136));
    b.Add(SettingRow("chFsPrefixPart", "F/s Prefix is part of the F/s Code", 194));
    storeBool("ID_OptQuickFS", "Use Quick F/S Scan", &TStore::GetQuickFS, &TStore::SetQuickFS);
    storeBool("ID_OptFSExpiry", "Check F/S Expiry Date", &TStore::GetFSExpiry, &TStore::SetFSExpiry);
    b.Add(SettingRow("cbFsAuto", "F/S every sale", 171));
    b.Add(SettingRow("cbFsPostEdit", "Auto display details", 172));
    b.Add(SettingRow("chFSAutoGenNumber", "Auto generate the account number", 80));
    b.Add(SettingRow("spFsAutoGenNumber", "Start with number", 83));
    {
        TBindRow r = CustomRow(
            "ID_FSLimit", "Limit F/S deposits to", [] { return FormatMoney(Ini->DepositLimit.GetValue(), true); },
            [](const std::string& v) { Ini->DepositLimit.SetValue(StrToMoney(v)); });
        // MoneyComplaint refuses a third decimal, so StrToMoney is not left to deal with one.
        r.Check = [](const std::string& v) { return MoneyComplaint("Limit F/S deposits to", v); };
        b.Add(std::move(r));
    }
    b.Add(SettingRow("chFreqPointsAfterLayby", "Accrue F/S points on a layby", 76));
    b.Add(SettingRow("eNoMembershipTerminals", "Terminals that can not accept f/s membership fees", 154));
    atOnce(CustomRow(
        "ID_ShopperLocal", "Frequent Shopper details are stored locally", [] { return BoolText(Ini->GetShopLocal()); },
        [](const std::string& v) { Ini->SetShopLocal(v == "1"); }));
    b.Add(StoreKeyText("ID_ShopperAddress", "Address", "Store", "ShopServer", "localhost"));
    b.Add(SettingRow("cbFsProvider", "Provider", 97));
    moneySetting("eFsPointsCreated", "Points Created / Dollar for Purchases", 98, 1);
    moneySetting("eFsPointsUsed", "Points Used / Dollar for Payments", 99, 1);
    moneySetting("eFsPointsMinSale", "Min sale value before points applied", 179, 0);
    b.Add(SettingRow("chFsHistoryPL", "The price level to be set by the current settings", 167));
    b.Add(SettingRow("chDontDisplayClub", "Do not display club name for a shopper", 59));
    atOnce(SettingRow("chFsVoucherPoints", "Add points for voucher sales", 211));
    b.Add(SettingRow("chFsSkipMessage", "Do not display f/s message", 116));
    b.Add(SettingRow("chRefundToFs", "Default Refunds to F/S Dollars", 155));
    tConfig& c = Config();
    b.Add(ConfigBool("cbAcruePts", "Accrue points on freq shopper dollars spent", c.FreqShopCredAccrue));
    // The range follows the combo: 0 to 2 for its three entries, and -1, the index of a combo
    // without a selection. The value lives in the configuration object and not in a numbered
    // setting, hence the InConfig mark on the row that Add hands back.
    b.Add(NumberRow(
        "cbSearchOn", "Quick search on", [&c] { return std::to_string(c.UI.LastFsSearchField); },
        [&c](int n) { c.UI.LastFsSearchField = n; }, -1, 2, false))
        .InConfig = true;
    atOnce(SettingRow("chShowFs", "Show F/S button on the selling screen", 207));
    // Tax / Discounts
    for (int i = 1; i <= 5; ++i) {
        // The first rate is called GST here as on the tab, so a complaint names the box the user
        // sees.
        const std::string field = i == 1 ? "GST" : "Tax rate " + std::to_string(i);
        TBindRow r = CustomRow(
            "ID_TaxRate" + std::to_string(i), field, [i] { return PercentFieldText(Store->GetTaxRate(i)); },
            [i](const std::string& v) { Store->SetTaxRate(i, PercentToCurr(v)); }, false);
        r.Check = [field](const std::string& v) { return PercentComplaint(field, v, 4); };   // K7SETUP's TAXn N(8,4)
        b.Add(r);
    }
    // Clerks
    b.Add(StoreKeyInt("ID_ClerkStart", "Start Position", "Options", "Clerk Start", 2));
    b.Add(StoreKeyInt("ID_ClerkLength", "Length", "Options", "Clerk Length", 5));
    b.Add(SettingRow("spClerkCols", "Number of Columns", 1));
    b.Add(SettingRow("spClerkRows", "Number of Rows", 2));
    // Kept in minutes, shown in seconds.
    b.Add(NumberRow(
        "spLogonTimeout", "Logon timeout", [] { return (Ini->ReadCurrencySetting(9) * 60).Round(0).ToString(0); },
        [](int n) { Ini->WriteCurrencySetting(9, Currency(n) / 60); }, 0, 999));
    b.Add(SettingRow("chCompulsoryLogon", "Compulsory logon/logoff", 125));
    b.Add(SettingRow("chClerkSales", "Display Clerk Sales on Logon Screen", 11));
    b.Add(SettingRow("rgLogonStyle", "Logon Style", 148));
    b.Add(CustomRow(
        "ID_OptPopClerk", "Clerk-on Every Sale", [] { return BoolText(Store->GetPopClerk()); },
        [](const std::string& v) { Store->SetPopClerk(v == "1"); }, false));
    // Tables
    b.Add(StoreKeyBool("ID_OptTableClean", "Table to Cleaning After Sale", "Options", "TableClean", false));
    b.Add(SettingRow("chNewTableStyle", "Display Table Screen as Full Screen", 25));
    {
        // The names are checked because SelectArea builds a section name from each of them: area
        // "Bar" has its options under "Area.Bar".
        TBindRow r = SettingRow("mTableAreas", "Table areas", 27);
        r.Check = AreaComplaint;
        b.Add(r);
    }
    b.Add(SettingRow("chTableStateColored", "Show table state by colour", 28));
    for (const auto& k : kColours) {
        // The number is taken out of the loop's table entry now, so the lambdas carry a plain
        // number and do not parse the text at each read or write.
        const TSettingId id = std::stoi(k[2]);
        b.Add(CustomRow(
            k[0], k[1], [id] { return ColorToString(Ini->ReadColorSetting(id)); },
            [id](const std::string& v) { Ini->WriteColorSetting(id, StringToColor(v)); }));
    }
    b.Add(SettingRow("seAutoKP", "Kitchen print after a preset time", 38));
    // The same limits as the spin box on the Tables tab; a change of the highest level has to be
    // made in both places.
    b.Add(NumberRow(
        "ID_OTCPriceLevel", "OTC Price Level", [] { return std::to_string(Store->GetOTCPrice()); },
        [](int n) { Store->SetOTCPrice(n); }, 1, 6));
    b.Add(SettingRow("eSuspendName", "Suspend Button Name", 173));
    b.Add(CustomRow(
        "ID_OTC", "OTC Button", [] { return Store->GetOTCName(); }, [](const std::string& v) { Store->SetOTCName(v); },
        false))
        .Rule = SettingRule(TDBFIni::kValueWidth);   // the terminal settings' VALUE
    b.Add(CustomRow(
        "ID_OptTableDemand", "Use Table on Demand", [] { return BoolText(Store->GetTableDemand()); },
        [](const std::string& v) { Store->SetTableDemand(v == "1"); }, false));
    b.Add(SettingRow("leRestaurantPlan", "Plans of the restaurant directory", 26));
    b.Add(ConfigBool("chAskTableFirst", "Ask for table before clerk", c.Tables.AskBeforeClerk));
    // Kitchen Printing
    b.Add(StoreKeyInt("ID_OrderKPPri", "Primary ordering of items on Kitchen Print", "Order", "KP Primary", 0));
    // The 0 stands for the first entry of kOrdering, "None".
    b.Add(StoreKeyInt("ID_OrderKPSec", "Secondary ordering of items on Kitchen Print", "Order", "KP Second", 0));
    b.Add(StoreKeyBool("ID_OptConKitchen", "Consolidate Kitchen Print", "Options", "ConsolidateKitchen", false));
    storeBool("ID_OptKPDelay", "Delay Kitchen Print when Paying", &TStore::GetKPDelay, &TStore::SetKPDelay);
    b.Add(SettingRow("chPrintPriceForKitchen", "Print price on the kitchen print", 4));
    b.Add(SettingRow("cbPriorityPrint", "Print priority lines", 15));
    b.Add(SettingRow("chKPTall2ndLine", "Tall clerk/datetime line printing", 16));
    storeBool("ID_OptKPPriorities", "Kitchen Print Priority Names", &TStore::GetKPPriority, &TStore::SetKPPriority);
    storeBool("ID_OptKPFSName", "Frequent Shopper Name", &TStore::GetKPFSName, &TStore::SetKPFSName);
    storeBool("ID_OptKPFSAddress", "Frequent Shopper Address", &TStore::GetKPFSAddress, &TStore::SetKPFSAddress);
    storeBool("ID_OptKPFSTelephone", "Frequent Shopper Telephone", &TStore::GetKPFSTelephone, &TStore::SetKPFSTelephone);
    b.Add(StoreKeyBool("ID_OptKPSeat", "Seat Number", "Options", "KP Show Seat", false));
    storeBool("ID_OptKPCovers", "Number of Covers", &TStore::GetKPCovers, &TStore::SetKPCovers);
    b.Add(StoreKeyBool("ID_OptPrintNotes", "PLU Notes", "Options", "PrintNotes", false));
    b.Add(SettingRow("chKpTableName", "Table # at Bottom", 205));
    b.Add(SettingRow("ID_OptAskKPrepTime", "Ask How Long for Preparation", 0));
    // minutes, in a box of eight characters
    b.Add(NumberRow(
        "ePrepTimeStart", "Start time", [] { return Ini->ReadStringSetting(115); },
        [](int n) { Ini->WriteIntSetting(115, n); }, 0, 99999999));
    b.Add(SettingRow("chKpNoDate", "Don't Print Date", 18));
    b.Add(SettingRow("chKpNoDots", "Don't print dots for seats & price", 168));
    b.Add(SettingRow("chKpSympathetic", "Sympathetic Print on All KP's", 163));
    b.Add(SettingRow("chKpSympNoPrep", "Skip condiments/prep items", 164));
    b.Add(SettingRow("chSuspendNoKp", "No kp if sale is suspended", 195));
    b.Add(SettingRow("chKpBuzzer", "Send the buzzer code at the start of a print", 74));
    b.Add(SettingRow("chDontPrintTableMove", "Do not print table move details to the kitchen", 69));
    // Receipt Printing
    b.Add(StoreKeyInt("ID_OrderRecPri", "Primary ordering of items on Receipt Print", "Order", "Receipt Primary", 0));
    b.Add(StoreKeyInt("ID_OrderRecSec", "Secondary ordering of items on Receipt Print", "Order", "Receipt Second", 0));
    b.Add(StoreKeyBool("ID_OptBillSubs", "Subtotal Bill Print by Seat", "Options", "Bill Subtotals", false));
    b.Add(SettingRow("chRollupReceipt", "Rollup sub-items", 75));
    b.Add(SettingRow("chReceiptRollupItemize", "Itemise the Roll Up Sub Items", 78));
    b.Add(StoreKeyBool("ID_OptConReceipt", "Consolidate Receipt Print", "Options", "ConsolidateReceipt", false));
    b.Add(SettingRow("chDetailsOnLeft", "Tax/Specials Info on the Left", 43));
    b.Add(SettingRow("chReceiptBarcode", "Print the Sale Number as a Barcode", 84));
    // The control name also serves as the field name here, so a message about one of these rows
    // would show it in place of the caption. The last column is the default handed to the row.
    for (auto [n, key, def] : std::initializer_list<std::tuple<const char*, const char*, bool>>{
             {"ID_OptPrtShopper", "PrtShpr", true},
             {"ID_OptPrtFSAddress", "PrtFSAddr", true},
             {"ID_OptPrtFSPoints", "PrtFSPoints", false},
             {"ID_OptPrtFSDollars", "PrtFSDol", false},
             {"ID_OptPrintStoreNumber", "PrintStoreNumber", true},
             {"ID_OptShowPLU", "ShowPlu", true},
             {"ID_OptRcptNotes", "RcptNotes", false},
             {"ID_OptInvDept", "Inv Dept", false},
             {"ID_OptInvGroup", "Inv Group", false}})
        b.Add(StoreKeyBool(n, n, "Options", key, def));
    {
        // Filled in by hand because the value is in LIni, under "Terminal", and so is reached
        // neither through Store nor through a numbered setting.
        TBindRow r;
        r.Control = "cbDontPrint";
        r.Field = "Dont print receipt for this terminal";
        r.InStore = false;
        r.Read = [] { return BoolText(LIni->ReadBool("Terminal", "DontPrintReceipt", false)); };
        r.Write = [](const std::string& v) { LIni->WriteBool("Terminal", "DontPrintReceipt", v == "1"); };
        b.Add(r);
    }
    // Receipt Msgs
    for (int n = 1; n <= 13; ++n) {
        // Each pass adds the text of line n and its flags. n is captured by copy; a reference
        // would outlive the loop variable.
        b.Add(CustomRow(
            "ID_InvMsg" + std::to_string(n), "Receipt line " + std::to_string(n), [n] { return Ini->GetInvMsg(n); },
            [n](const std::string& v) { Ini->SetInvMsg(n, v); }));
        b.Add(CustomRow(
            "ID_InvEx" + std::to_string(n), "Tall", [n] { return BoolText(Ini->GetInvEx(n)); },
            [n](const std::string& v) { Ini->SetInvEx(n, v == "1"); }));
        // The tab makes a "Bill" box for the first five lines alone, so rows are added for just
        // those.
        if (n <= 5)
            b.Add(CustomRow(
                "ID_InvBill" + std::to_string(n), "Bill", [n] { return BoolText(Ini->GetInvBill(n)); },
                [n](const std::string& v) { Ini->SetInvBill(n, v == "1"); }));
    }
    // Bill Msgs
    for (int n = 1; n <= 10; ++n) {
        b.Add(IndexedSettingRow("eBillMsg" + std::to_string(n), "Bill line " + std::to_string(n), 12, n));
        b.Add(CustomRow(
            "chBillTall" + std::to_string(n), "Tall", [n] { return BoolText(Ini->ReadIndexedBoolSetting(n, 13)); },
            [n](const std::string& v) { Ini->WriteIndexedBoolSetting(n, 13, v == "1"); }));
    }
    // Layby
    // two digits of months, three of a percentage
    b.Add(NumberRow(
        "ID_LaybyMax", "Maximum number of months", [] { return std::to_string(Store->GetLaybyMax()); },
        [](int n) { Store->SetLaybyMax(n); }, 0, 99));
    b.Add(NumberRow(
        "ID_LaybyDeposit", "% deposit required for layby", [] { return std::to_string(Store->GetLaybyDeposit()); },
        [](int n) { Store->SetLaybyDeposit(n); }, 0, 100));
    // The limits are wider than the two entries of the combo, 0 for "Cash" and 1 for "Accruals".
    // -1 is the index of a combo without a selection.
    b.Add(NumberRow(
        "ID_GSTMethod", "GST Accounting Method", [] { return std::to_string(Ini->GSTMethod.GetValue()); },
        [](int n) { Ini->GSTMethod.SetValue(n); }, -1, 9));
    for (int n = 1; n <= 8; ++n) {
        // The layby message is kept in eight numbered fields, LBYCOFSAL1 to LBYCOFSAL8, one for
        // each line.
        const std::string field = "LBYCOFSAL" + std::to_string(n);
        b.Add(PosSetupRow(n == 8 ? std::string("ID_LayBy8") : "ID_Layby" + std::to_string(n), "Layby Receipt Message",
                          field.c_str()));
    }
    b.Add(SettingRow("eLaybyNaming", "Layby Naming", 72));
    b.Add(SettingRow("eLbyPickupNaming", "Layby Pickup Naming", 81));
    b.Add(SettingRow("chLbyAskForPickupDT", "Ask for a pickup date and time", 82));
    b.Add(SettingRow("chLbyBarcode", "Print the Sale Number as a Barcode", 85));
    b.Add(SettingRow("spLbyPickupDate", "Default Pickup / Delivery date in days", 88));
    b.Add(SettingRow("dtTime", "Default pickup time", 145));
}

// ------------------------------------------------------------------ load

void TfGeneral::LoadLaterTabs() {
    // Works from what the controls already show (the provider and the layby name), so it has to
    // run after the bound values have been put into them. It brings in line what has no binder
    // row: captions, visibility, the area list and the discount key.
    auto* provider = findChild<QComboBox*>("cbFsProvider");
    findChild<QWidget*>("pFsPoints")->setVisible(provider->currentIndex() > 0);
    // The pickup check box names the pickup as stored.
    findChild<QCheckBox*>("chLbyAskForPickupDT")
        ->setText(QString("Ask for a %1 date and time").arg(AnsiToQ(Ini ? Ini->ReadStringSetting(81) : "Pickup")));
    findChild<QCheckBox*>("cbDontPrint")
        ->setText(QString("Dont print receipt for this terminal (%1)").arg(AnsiToQ(LIni ? LIni->GetTermID() : "")));
    // Set here as well because textChanged does not come when the loaded name equals the text
    // already in the box.
    Pages->setTabText(Pages->indexOf(findChild<QWidget*>("tsLayby")), findChild<QLineEdit*>("eLaybyNaming")->text());
    // The areas as stored, "OTC" first.
    auto* areas = findChild<QComboBox*>("cbArea");
    {
        // Without this, clear and the first addItem would change the current index and call
        // SelectArea while the list is half built. The one call after the block replaces them.
        const QSignalBlocker quiet(areas);
        areas->clear();
        areas->addItem("OTC");
        // Stored text "Bar\r\nGarden\r\n" gives the entries OTC, Bar and Garden; empty parts are
        // skipped, so a trailing line end adds no nameless area.
        for (const QString& a : AnsiToQ(Ini ? Ini->ReadStringSetting(27) : "").split("\r\n", Qt::SkipEmptyParts))
            areas->addItem(a);
        areas->setCurrentIndex(0);
    }
    SelectArea(0);
    // 0 means that no key is shown. PressDiscKey then skips the store, so what the boxes held
    // before this load is not written into a key.
    FDiscKey = 0;
    PressDiscKey(1);
}

// ------------------------------------------------------------------ discount keys

void TfGeneral::StoreDiscKey() {
    // Stores the boxes into the key in hand in three steps: read and check the texts, compare with
    // the key, write if something differs. A refused value is raised as ESetupValue before the key
    // is changed. With no key shown or no keys loaded there is nothing to do.
    if (FDiscKey == 0 || !DiscountKeys) return;
    // Checked before the key is touched: a bad value keeps the stored key whole.
    Currency rate, limit;
    const std::string rateText = QToAnsi(findChild<QLineEdit*>("ID_DiscRate")->text());   // not stored: a number, refused unless digits
    const std::string limitText = QToAnsi(findChild<QLineEdit*>("eDiscLimit")->text());   // not stored: a number, refused unless digits
    const TTypedText typedName = TypedText(findChild<QLineEdit*>("ID_DiscName")->text(), "Name");
    // A name that fails the typed-text test is raised before the other boxes are looked at, so its
    // complaint comes first.
    if (!typedName.Ok()) throw ESetupValue(typedName.Complaint);
    const std::string name = typedName.Text;
    // The name goes to the set-up row's DESCRIP in the table's code page, on one line.
    TFieldRule nameRule;
    nameRule.Def.Type = 'C';
    // Taken from the box itself, so the check cannot drift from the length the user is able to
    // type.
    nameRule.Def.Width = findChild<QLineEdit*>("ID_DiscName")->maxLength();
    nameRule.Oem = DM && DM->tTrSum.TranslateASCII();
    std::string complaint;
    // This chain also fills rate and limit, which are compared and stored below. The first
    // complaint wins, and each later test runs only if nothing was found before. "12.345" is a
    // percentage within range, so it gets past the first test and is refused for its third
    // decimal.
    if (!TryStrToPercent(rateText, rate) || rate < Currency() || rate > Currency(100))
        complaint = "Rate %: '" + rateText + "' is not a valid percentage";
    else if (!TryStrToMoney(limitText, limit) || limit < Currency())
        complaint = "Wrong value for discount limit";
    else
        complaint = PercentComplaint("Rate %", rateText, 2);   // the key's QLY N(10,2)
    if (complaint.empty()) complaint = MoneyComplaint("Limit $", limitText);
    if (complaint.empty()) complaint = FieldComplaint("Name", nameRule, name);
    // the page's refusal: its callers tell it and keep what was typed
    if (!complaint.empty()) throw ESetupValue(complaint);
    auto* list = findChild<QListWidget*>("ID_DiscDays");
    int days = 0;
    // Packs the ticks into seven bits with the first item ending up highest. Sunday alone gives
    // 64, Saturday alone 1, and Monday with Friday 32 + 2 = 34. LoadDiscKey unpacks with the
    // reverse shift, so both must change together.
    for (int i = 0; i < 7; ++i) days = (days << 1) | (list->item(i)->checkState() == Qt::Checked ? 1 : 0);
    const int apply = findChild<QComboBox*>("ID_DiscApply")->currentIndex();
    const bool ignore = findChild<QCheckBox*>("chDiscountIgnoreItem")->isChecked();
    const bool total = findChild<QCheckBox*>("chDiscPrintTotal")->isChecked();
    TPosDiscount& k = DiscountKeys->Items(FDiscKey);
    // An untouched key is not written again.
    if (k.Name() == name && k.Rate() == rate && k.Limit() == limit && k.Apply() == apply && k.IgnoreItem() == ignore &&
        k.PrintTotal() == total && k.Days() == days)
        return;
    // While the flag is set the setters only collect their values; clearing it saves them, so the
    // seven changes go out as one.
    k.SetUpdating(true);
    try {
        k.SetName(name);
        k.SetRate(rate);
        k.SetLimit(limit);
        k.SetApply(apply);
        k.SetIgnoreItem(ignore);
        k.SetPrintTotal(total);
        k.SetDays(days);
    } catch (...) {
        // Clearing the flag saves what was set, as it does without a failure.
        k.SetUpdating(false);
        // Passed on after the flag has been cleared, so the key is not left in its updating state
        // and the caller still learns of the failure.
        throw;
    }
    k.SetUpdating(false);
}

void TfGeneral::LoadDiscKey() {
    // Expects DiscountKeys to be set and FDiscKey to be the number of a key, never 0. PressDiscKey
    // sees to both.
    TPosDiscount& k = DiscountKeys->Items(FDiscKey);
    k.Load();   // as stored now: another terminal may have changed it
    findChild<QLineEdit*>("ID_DiscName")->setText(AnsiToQ(k.Name()));
    findChild<QLineEdit*>("ID_DiscRate")->setText(AnsiToQ(PercentFieldText(k.Rate())));
    // setText would cut an amount at the length limit of the box and so show a different number.
    // MoneyEditClick counts on the text being able to exceed that limit.
    ShowWhole(findChild<QLineEdit*>("eDiscLimit"), AnsiToQ(PadAnswerText(k.Limit(), 2, FormatMoney(k.Limit(), true))));
    findChild<QComboBox*>("ID_DiscApply")->setCurrentIndex(k.Apply());
    findChild<QCheckBox*>("chDiscountIgnoreItem")->setChecked(k.IgnoreItem());
    findChild<QCheckBox*>("chDiscPrintTotal")->setChecked(k.PrintTotal());
    auto* list = findChild<QListWidget*>("ID_DiscDays");
    // Bit 0 is Saturday, bit 6 Sunday.
    for (int i = 0; i < 7; ++i) list->item(i)->setCheckState(k.Days() & (1 << (6 - i)) ? Qt::Checked : Qt::Unchecked);
    // The keys are separate checkable buttons without a group, so the loop lets exactly one of
    // them stay down. It also presses the current key again after a second click on it, which Qt
    // had released.
    for (int n = 1; n <= 10; ++n) {
        const QString name = n <= 5 ? QString("SB_Disc%1").arg(n) : QString("RzBitBtn%1").arg(n - 5);
        findChild<QPushButton*>(name)->setChecked(n == FDiscKey);
    }
}

// The order matters: the boxes still belong to the old key until StoreDiscKey is through. If it
// throws, FDiscKey and the boxes stay with the old key. Pressing the current key stores it and
// reads it again.
void TfGeneral::PressDiscKey(int N) {
    if (!DiscountKeys) return;
    StoreDiscKey();
    FDiscKey = N;
    LoadDiscKey();
}

// ------------------------------------------------------------------ tables and lines

void TfGeneral::SelectArea(int Index) {
    auto* areas = findChild<QComboBox*>("cbArea");
    // The index is -1 when the list has no selection; no area is changed then.
    if (Index < 0 || !Ini) return;
    FArea = "Area." + areas->itemText(Index);
    const std::string sec = QToAnsi(FArea);
    // This can be called in the middle of a larger load. The earlier value is put back at the end,
    // since a plain false would end that load's protection too soon.
    const bool was = FLoading;
    FLoading = true;
    for (const auto& a : kAreaChecks) findChild<QCheckBox*>(a[0])->setChecked(Ini->ReadBool(sec, a[1], false));
    // The combo has four entries, 0 to 3. A stored value outside is shown as the nearest one, 7 as
    // "Ask for Name", and is not rewritten by showing it.
    findChild<QComboBox*>("cbAreaFlags")->setCurrentIndex(std::clamp(Ini->ReadInteger(sec, "TableFlags", 0), 0, 3));
    FLoading = was;
}

void TfGeneral::WriteAreaOption(const char* Key, const std::string& Value) {
    // Skipped while values are being shown, and before SelectArea has chosen an area, as there is
    // no section to write to.
    if (FLoading || FArea.isEmpty() || !Ini) return;
    try {
        const std::string sec = QToAnsi(FArea);
        // TableFlags is the one option stored as a number, the index in cbAreaFlags. The others
        // are switches, with "1" for on.
        if (std::string(Key) == "TableFlags") Ini->WriteInteger(sec, Key, NumberOr(Value, 0));   // not typed: a choice
        else Ini->WriteBool(sec, Key, Value == "1");
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The setting", "saved"), "POS");
    }
}

void TfGeneral::CenterLine(int Tag) {
    // Undoes the common numbering of the "Center" buttons: tag 13 is ID_InvMsg13 and tag 14 is
    // eBillMsg1. Only the text in the box changes here; it is stored with the other bound values.
    const QString name = Tag <= 13 ? QString("ID_InvMsg%1").arg(Tag) : QString("eBillMsg%1").arg(Tag - 13);
    auto* e = findChild<QLineEdit*>(name);
    if (e) e->setText(CenteredLine(e->text()));
}

// ------------------------------------------------------------------ shopper server

void TfGeneral::ShopperLink(bool FromTab) {
    // A handler that fires while the page is hidden does nothing. The tab change passes true,
    // since it can come before the page is visible.
    if (!isVisible() && !FromTab) return;
    const bool local = findChild<QCheckBox*>("ID_ShopperLocal")->isChecked();
    auto* server = findChild<QWidget*>("gbShopperServer");
    server->setVisible(!local);
    // The first account number matters only for shoppers kept locally with automatic numbering, so
    // both boxes must be ticked for it to show.
    const bool start = local && findChild<QCheckBox*>("chFSAutoGenNumber")->isChecked();
    findChild<QWidget*>("spFsAutoGenNumber")->setVisible(start);
    findChild<QWidget*>("lFsAutoGenNumber")->setVisible(start);
    // During a load only the visibility above is adjusted; nothing is written and the link is not
    // touched.
    if (FLoading) return;
    try {
        // Written on each call that gets this far, also when the address or the numbering box was
        // the cause. A failure is told and the link is still dealt with below.
        Binder.WriteNow("ID_ShopperLocal", BoolText(local));
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The setting", "saved"), "POS");
    }
    auto* status = findChild<QLabel*>("ID_ShopperStatus");
    if (!fChat) return;
    TPosChat& link = fChat->PosShopO();
    const std::string address = QToAnsi(findChild<QLineEdit*>("ID_ShopperAddress")->text().trimmed());   // not stored: the link's address; the page's save refuses it
    // A connected link to the same address is left alone, so leaving the address box unchanged
    // does not drop a working connection. An empty address starts nothing.
    if (!local && !address.empty() && (!link.Connected() || link.ServerAddress != address)) {
        // WantConnected covers a link that is still trying. It is stopped before the address
        // changes, so the old attempt does not go on beside the new one.
        if (link.Connected() || link.WantConnected()) link.Disconnect();
        link.ServerAddress = address;
        // The shopper link keeps trying on its own: this returns at once.
        link.Connect();
    }
    // Straight after Connect this can still read "NOT Connected"; the timer on the tab corrects it
    // once the link is up.
    status->setText(link.Connected() ? "Connected" : "NOT Connected");
}

void TfGeneral::MoneyEditClick(QLineEdit* Edit) {
    if (!PosGlobals) return;
    // The box decides the prompt text and the extra checks: the discount limit refuses negative
    // amounts and tells when its text is longer than the box allows.
    const bool limit = Edit->objectName() == "eDiscLimit";
    // Only a message; the number pad still opens, so the user can enter a smaller amount.
    if (limit && Edit->text().size() > Edit->maxLength()) Tell("Number entered is too large, try again.", "Invalid Number");
    Currency now;
    // A text that is no amount starts the pad at zero.
    if (!TryStrToMoney(QToAnsi(Edit->text()), now)) now = Currency();   // not stored: the pad's start
    const Currency v = PosGlobals->KeyBoardMoney(now, limit ? "Enter Money" : "Shopper Limit");
    if (limit && v < Currency()) {
        Tell("Wrong value for discount limit", "Sorry");
        return;
    }
    // a third decimal goes in as typed for the save to refuse; the box never cuts it
    const QString shown = AnsiToQ(PadAnswerText(v, 2, FormatMoney(v, true)));
    // Tested before setText, which would silently cut the text. An answer of 11 characters for the
    // limit box, which takes 10, is refused and the old amount stays.
    if (Edit->maxLength() < shown.size()) {
        Tell("Number entered is too large, try again.", "Invalid Number");
        return;
    }
    Edit->setText(shown);
}
