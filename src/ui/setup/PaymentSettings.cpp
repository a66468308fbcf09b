/*
 * Builds a tabbed page of payment settings and moves values between its controls and the stored
 * settings. Controls are tied to settings by name alone: the constructor creates the widgets,
 * AddRows registers a row under the same name with a reader and a writer, and ValueOf and SetValue
 * convert between widget state and stored text. Load must run before Save, because it fills FShown
 * with what the page showed and Save writes only rows whose value has since moved away from that.
 * Changed cards and custom tenders collect their edits in updating mode and are released together
 * at the end of a save.
 */
#include "ui/setup/PaymentSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/tender/zelCustomTender.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "ui/controls/TabColours.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/PasteGuard.h"
#include "ui/setup/BoundControls.h"
#include "ui/shell/KeyEntryModel.h"

namespace {
// Without PosGlobals the message is dropped silently, so a caller can't assume that the user has
// seen it.
void Tell(const std::string& Text, const char* Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// Captions of the radio buttons in index order. Index 0 is the "Not Used" choice, which has no
// stored name, so this list runs one ahead of kRoomChargeSystems.
const char* const kRoomSystems[8] = {"Not Used", "OzWiz", "Millenium", "Hirum", "Satin", "RMS", "Room Master", "Charts"};
// Positions in kRoomSystems, compared with the checked button's index in ApplyRoomVisibility. If
// the captions are reordered, these have to move with them.
constexpr int kHirum = 3, kOzwiz = 1, kRoomMaster = 6, kCharts = 7;

// The stored name of a room-charge system by its index on the page; "" for "Not Used".
std::string RoomSystemName(int Index) {
    // Page index 3 reads entry 2 of kRoomChargeSystems. The range test also turns a negative or
    // too large index into the empty name instead of reading outside the array.
    return Index >= 1 && Index <= int(kRoomChargeSystems.size()) ? std::string(kRoomChargeSystems[size_t(Index - 1)])
                                                                  : std::string();
}

// Makes a grid of two rows: row 0 imitates a header with ordinary cells and row 1 holds the
// values. The real headers are hidden, but the horizontal one still controls the column widths.
QTableWidget* RowGrid(QWidget* Parent, const char* Name, const QStringList& Headers) {
    auto* g = new QTableWidget(2, int(Headers.size()), Parent);
    g->setObjectName(Name);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    for (int c = 0; c < Headers.size(); ++c) {
        auto* h = new QTableWidgetItem(Headers[c]);
        // Enabled alone, without the editable or selectable flag, keeps the user from typing over
        // a heading.
        h->setFlags(Qt::ItemIsEnabled);
        g->setItem(0, c, h);
        // The value cells get an item at once, so code that reads row 1 finds one in every column
        // even before anything was typed.
        g->setItem(1, c, new QTableWidgetItem);
    }
    QFont f = g->font();
    f.setBold(false);
    g->setFont(f);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    g->horizontalHeader()->setMinimumSectionSize(40);
    // The height is fixed to exactly two default rows plus a little for the frame, so the grid
    // neither stretches with the page nor shows blank space below the values.
    g->setFixedHeight(2 * g->verticalHeader()->defaultSectionSize() + 4);
    return g;
}

// Used both for checking the cells while they are edited and for joining them in ValueOf, so that
// the checked text and the stored text use the same line ending.
const QString kCategoryEnd = QStringLiteral("\r\n");
} // namespace

// The widgets are built first, because the event filter and the ID_NoCashDraw connection at the
// end look up controls that must already exist. A control's object name is its key in AddRows,
// ValueOf, SetValue and the click prompts, so renaming one here means renaming it there too.
TfPaymentSettings::TfPaymentSettings(QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, QStringLiteral("Payment Settings"), Host), Links(std::move(L)) {
    Pages1 = SetupPageTabs(this, "fPaymentSettings", "Pages1");
    auto sheet = [this](const char* name, const char* caption) { return AddSheet(Pages1, name, caption); };
    QWidget* shRoomCharge = sheet("shRoomCharge", "Room Charge");
    QWidget* shPaymentMoney = sheet("shPaymentMoney", "Payment / Money");
    QWidget* shCards = sheet("shCards", "Credit Cards");
    QWidget* shMisc = sheet("TabSheet1", "Misc Tender");

    // --- Payment / Money
    {
        TControlBuild b{shPaymentMoney};
        auto* grid = new QGridLayout(shPaymentMoney);
        auto* opts = new QGroupBox(shPaymentMoney);
        auto* ol = new QVBoxLayout(opts);
        ol->setSpacing(1);
        // Each pair is the object name and the caption. The name has to match a row in AddRows,
        // otherwise the box is shown but neither loaded nor saved.
        const char* checks[][2] = {{"idOptQuickPay", "Allow Quick Payment from Selling Screen"},
                                   {"ID_AcceptLayby", "Accept Layby/Order"},
                                   {"ID_AcceptChq", "Accept Cheques"},
                                   {"chAllowCharge", "Allow Debtor Accounts"},
                                   {"ID_OptPartPay", "Allow Part Payment of Bills"},
                                   {"ID_OptTipping", "Enable \"Tipping\""},
                                   {"ID_Voucher", "Allow Voucher Payment Method"},
                                   {"ID_FreqShop", "Allow Frequent Shopper Dollars"},
                                   {"chAllowNegativeDiscount", "Allow Negative Discount"},
                                   {"ID_OptSplit", "Allow Split Sales"},
                                   {"chNoCash", "Disable Cash On This Terminal"},
                                   {"ID_NoCashDraw", "Accept No Tender"},
                                   {"ID_OptAutoFast", "Auto Finalise on Fast Tender"},
                                   {"chLaybyPanel", "Show Layby/Order panel"},
                                   {"ID_OptOverPay", "Allow Cash out on Cheques"}};
        for (auto& c : checks) ol->addWidget(b.Check(c[0], c[1]));
        auto* form = new QGridLayout;
        int r = 0;
        // The label uses r and the widget uses r++, so both land on the same line of the form and
        // the next call starts a new one.
        auto row = [&](const QString& label, QWidget* w) {
            form->addWidget(new QLabel(label, opts), r, 0);
            form->addWidget(w, r++, 1);
        };
        auto combo = [&b](const char* name, const QStringList& items) {
            QComboBox* c = b.Combo(name, items);
            c->setFixedWidth(150);
            return c;
        };
        row("Track Vouchers", combo("cbAskVoucher", {"Compulsory", "Ask", "Non Compulsory"}));
        row("Cash Payment Rounding", combo("cbCashRounding", {"5 Cent", "10 Cent", "50 Cent", "1 Dollar"}));
        row("\"Due\" Button Name", b.Edit("eDueBtnName", 0, 120));
        row("Change Limit\n(does not apply to quick payment)", b.Edit("eChangeLimit", 0, 120));
        row("PAY Button Size", b.Edit("ePayBtnSize", 8, 120));
        row("\"Give Away\" Tender Name", b.Edit("eGiveAwayName", 0, 120));
        ol->addLayout(form);
        grid->addWidget(opts, 0, 0, 2, 1);

        auto* rc = new QGroupBox(shPaymentMoney);
        auto* rl = new QGridLayout(rc);
        rl->setVerticalSpacing(1);
        auto* title = new QLabel("Number of Receipts based on Payment Method", rc);
        title->setWordWrap(true);
        rl->addWidget(title, 0, 0);
        rl->addWidget(new QLabel("Receipts"), 0, 1);
        rl->addWidget(new QLabel("Surcharge"), 0, 2, 1, 2);
        const char* tenders[6] = {"Cash", "Cheque", "Layby/Order", "Voucher", "Charge Account", "Frequent Shopper"};
        // Names run from ID_PM1 for Cash to ID_PM6 for Frequent Shopper. The card tab continues
        // the same series with ID_PM7.
        for (int i = 0; i < 6; ++i) {
            rl->addWidget(new QLabel(tenders[i], rc), i + 1, 0);
            rl->addWidget(b.Edit(QString("ID_PM%1").arg(i + 1), 1, 28), i + 1, 1);
        }
        const char* surch[3][3] = {{"idCheckSurcharge", "idCheckSType", "Cheque"},
                                   {"idChargeSurcharge", "idChargeSType", "Charge Account"},
                                   {"idRoomSurcharge", "idRoomSType", "Room Charge"}};
        // Grid rows that line the surcharges up with the tender labels: Cheque is the second
        // tender, Charge Account the fifth, and Room Charge has its own label in row 7 below the
        // six.
        const int surchRow[3] = {2, 5, 7};
        rl->addWidget(new QLabel("Room Charge", rc), 7, 0);
        for (int i = 0; i < 3; ++i) {
            rl->addWidget(b.Edit(surch[i][0], 0, 70), surchRow[i], 2);
            rl->addWidget(b.Combo(surch[i][1], {"%", "$"}), surchRow[i], 3);
        }
        grid->addWidget(rc, 0, 1);

        auto* sp = new QGroupBox(" Speed Buttons ", shPaymentMoney);
        auto* sl = new QGridLayout(sp);
        sl->setVerticalSpacing(1);
        sl->addWidget(b.Check("chAllowNoGst", "Sales By Export"), 0, 0);
        auto* lvl = new QHBoxLayout;
        lvl->addWidget(new QLabel("Export Price Level "));
        lvl->addWidget(b.Combo("cbNoGstPriceLevel", {"1", "2", "3", "4", "5", "6"}));
        lvl->addStretch(1);
        sl->addLayout(lvl, 0, 1);
        const char* speed[][2] = {{"chItemExtras", "Item Extras"}, {"chDetails", "Details"},
                                  {"chChangeMenu", "Change Menu"}, {"chVip", "VIP"},
                                  {"chPriceLevel", "Price Level"}, {"chSpecials", "Blackboard"},
                                  {"chPluShift", "Plu Shift"},     {"chSuspend", "Suspend"}};
        // Fills two columns from row 1 down: i = 5 gives row 1 + 5 / 2 = 3 and column 5 % 2 = 1.
        for (int i = 0; i < 8; ++i) sl->addWidget(b.Check(speed[i][0], speed[i][1]), 1 + i / 2, i % 2);
        auto* op = new QHBoxLayout;
        op->addWidget(new QLabel("Operate"));
        op->addWidget(b.Combo("chTogglePluShift", {"One shot", "One sale", "Until altered"}));
        sl->addLayout(op, 5, 0, 1, 2);
        grid->addWidget(sp, 1, 1);
        grid->setRowStretch(2, 1);
    }

    // --- Credit Cards
    {
        TControlBuild b{shCards};
        auto* v = new QVBoxLayout(shCards);
        auto* g = new QGridLayout;
        g->setHorizontalSpacing(8);
        const char* heads[] = {"",     "Card Name", "Minimum\nSpend", "Number of\nReceipts", "Allow\nCash Out",
                               "MOTO", "Surcharge", "",                "Linked to\neftpos terminal", "Threshold"};
        for (int c = 0; c < 10; ++c) g->addWidget(new QLabel(heads[c], shCards), 0, c);
        // The number in a name isn't always the card's own. Card 1 uses ID_PM7 for receipts and
        // ID_More5 and ID_Sign5 for its boxes, but ID_Card1 and idCardMin1 elsewhere. AddRows
        // applies the same offsets of 6 and 4.
        for (int n = 1; n <= 6; ++n) {
            g->addWidget(new QLabel(QString("Card %1").arg(n), shCards), n, 0);
            g->addWidget(b.Edit(QString("ID_Card%1").arg(n), 0, 116), n, 1);
            g->addWidget(b.Edit(QString("idCardMin%1").arg(n), 0, 72), n, 2);
            g->addWidget(b.Edit(QString("ID_PM%1").arg(n + 6), 1, 28), n, 3);
            g->addWidget(b.Check(QString("ID_More%1").arg(n + 4), {}), n, 4, Qt::AlignCenter);
            g->addWidget(b.Check(QString("ID_Sign%1").arg(n + 4), {}), n, 5, Qt::AlignCenter);
            g->addWidget(b.Edit(QString("idCardSurch%1").arg(n), 0, 70), n, 6);
            g->addWidget(b.Combo(QString("idSurchType%1").arg(n), {"%", "$"}), n, 7);
            g->addWidget(b.Check(QString("chEftpos%1").arg(n), {}), n, 8, Qt::AlignCenter);
            g->addWidget(b.Edit(QString("eCardSurchThresh%1").arg(n), 0, 72), n, 9);
        }
        v->addLayout(g);
        v->addWidget(b.Check("ID_DisplayCard", "Show Credit Card Numbers"));
        v->addWidget(b.Check("chSurchargeOnRefunds", "Apply the surcharge to refunds"));
        v->addWidget(b.Check("chIncludeSurcharge", "Allow surcharge to be included"));
        v->addStretch(1);
    }

    // --- Misc Tender
    {
        TControlBuild b{shMisc};
        auto* v = new QVBoxLayout(shMisc);
        auto* g = new QGridLayout;
        g->addWidget(new QLabel("Tender Name"), 0, 1);
        g->addWidget(new QLabel("Receipts"), 0, 2);
        g->addWidget(new QLabel("Receipt Message"), 0, 3);
        for (int n = 1; n <= TPosCustomTenders::kCount; ++n) {
            g->addWidget(new QLabel(QString("Tender %1").arg(n), shMisc), n, 0);
            g->addWidget(b.Edit(QString("eCustomName%1").arg(n), 0, 150), n, 1);
            g->addWidget(b.Edit(QString("eCustomCopies%1").arg(n), 0, 50), n, 2);
            g->addWidget(b.Edit(QString("eCustomMsg%1").arg(n), TPosCustomTender::kMessageLength), n, 3);
        }
        g->setColumnStretch(3, 1);
        v->addLayout(g);
        v->addStretch(1);
    }

    // --- Room Charge
    {
        TControlBuild b{shRoomCharge};
        auto* grid = new QGridLayout(shRoomCharge);
        ID_RoomChType = b.Named(new QGroupBox(" Room Charge System in use ", shRoomCharge), "ID_RoomChType");
        auto* tl = new QVBoxLayout(ID_RoomChType);
        // The buttons are added in the order of kRoomSystems, since the index of the checked one
        // is later turned into a stored name. The signal clicked comes from the user only, not
        // from setChecked, so code that sets the system must call ApplyRoomVisibility itself.
        for (int i = 0; i < 8; ++i) {
            auto* r = new QRadioButton(kRoomSystems[i], ID_RoomChType);
            tl->addWidget(r);
            connect(r, &QRadioButton::clicked, this, [this] { ApplyRoomVisibility(); });
        }
        grid->addWidget(ID_RoomChType, 0, 0, 5, 1, Qt::AlignTop);
        auto* pathLabel = b.Named(new QLabel("Path to Room Charge data :", shRoomCharge), "lbRoomChPath");
        grid->addWidget(pathLabel, 0, 1, Qt::AlignTop);
        grid->addWidget(b.Edit("ID_RoomChPath", 30, 260), 0, 2, Qt::AlignTop);
        auto* catLabel = b.Named(new QLabel("Categories", shRoomCharge), "lbCategories");
        grid->addWidget(catLabel, 5, 0, 1, 3);
        QStringList heads;
        for (int i = 1; i <= 12; ++i) heads << QString("#%1").arg(i);
        QTableWidget* categories = RowGrid(shRoomCharge, "grCategories", heads);
        // The separator given here has to stay the one ValueOf joins the cells with, because the
        // limit kValueWidth concerns the whole stored text and not a single cell.
        CheckRowGridCells(categories, "Categories", kCategoryEnd, true, TDBFIni::kValueWidth);
        grid->addWidget(categories, 6, 0, 1, 3);

        auto* hirum = b.Named(new QGroupBox(" Hirum Configuration ", shRoomCharge), "gbHirum");
        auto* hl = new QGridLayout(hirum);
        hl->addWidget(new QLabel("Classify Hirum data by "), 0, 0);
        // Both buttons share one parent, so Qt keeps them exclusive. That lets ValueOf look at
        // ID_Group alone to know which one is chosen.
        auto* dept = new QRadioButton("Department", hirum);
        dept->setObjectName("ID_Dept");
        auto* group = new QRadioButton("Group", hirum);
        group->setObjectName("ID_Group");
        hl->addWidget(dept, 0, 1);
        hl->addWidget(group, 0, 2);
        hl->addWidget(new QLabel("If not assinged then use "), 1, 0);
        hl->addWidget(b.Combo("ID_Hirum", {}), 1, 1, 1, 2);
        // The two classifications have different lists, so a click on either button refills the
        // ID_Hirum choices from the matching source.
        connect(dept, &QRadioButton::clicked, this, [this] { FillHirum(); });
        connect(group, &QRadioButton::clicked, this, [this] { FillHirum(); });
        grid->addWidget(hirum, 1, 1, 1, 2);

        auto* rm = b.Named(new QGroupBox(" Room Master Configuration ", shRoomCharge), "gbRoomMaster");
        auto* rml = new QGridLayout(rm);
        rml->addWidget(new QLabel("TCP address"), 0, 0);
        // Address and port are two edits but a single stored value, "address:port". Only
        // eRoomMasterAddress has a row; the port edit is read and set along with it.
        rml->addWidget(b.Edit("eRoomMasterAddress", 30, 220), 0, 1);
        rml->addWidget(new QLabel("Port"), 1, 0);
        rml->addWidget(b.Edit("eRoomMasterPort", 30, 220), 1, 1);
        grid->addWidget(rm, 2, 1, 1, 2);

        auto* oz = b.Named(new QGroupBox(" Ozwiz Tender Rooms ", shRoomCharge), "gbOzwiz");
        auto* ozl = new QVBoxLayout(oz);
        QTableWidget* rooms = RowGrid(oz, "gridOzwiz", {"Cash", "Card 1", "Card 2", "Card 3", "Card 4", "Card 5", "Card 6"});
        CheckRowGridCells(rooms, "Ozwiz Tender Rooms", ",", false, TDBFIni::kValueWidth);
        ozl->addWidget(rooms);
        grid->addWidget(oz, 3, 1, 1, 2);
        // Rows 4 and 7 take the spare height, which keeps the boxes above them packed together
        // when ApplyRoomVisibility hides some.
        grid->setRowStretch(4, 1);
        grid->setRowStretch(7, 1);
        grid->setColumnStretch(2, 1);
    }
    ColourTabSheets(Pages1);
    AddRows();

    // Reaches only line edits that exist at this moment. One created later would get no prompt on
    // a click unless it is given the filter separately.
    for (auto* e : findChildren<QLineEdit*>()) e->installEventFilter(this);
    // This box is written when it is clicked, not at Save. FShown changes only after WriteNow has
    // returned, so a successful write isn't seen as a change again, while a failed one still
    // differs from FShown when Save compares.
    connect(findChild<QCheckBox*>("ID_NoCashDraw"), &QCheckBox::clicked, this, [this](bool on) {
        try {
            Binder.WriteNow("ID_NoCashDraw", BoolText(on));
            FShown["ID_NoCashDraw"] = BoolText(on);
        } catch (const std::exception& e) {
            Tell(FailureText(e, "The setting", "saved"), "POS");
        }
    });
}

// ------------------------------------------------------------------ rows

void TfPaymentSettings::AddRows() {
    // Registers one row per setting, and Load reads them in this order. The lambdas capture a
    // member pointer, an id or a number, and go through Ini, Store, Cards or CustomTenders only
    // when they run. Some positions matter, such as ID_Dept before ID_Hirum.
    auto& b = Binder;
    // Just the text "1" counts as true; any other text writes false.
    auto cachedBool = [&b](const char* control, const char* field, TIniBoolean TIni::*member) {
        b.Add(CustomRow(
            control, field, [member] { return BoolText((Ini->*member).GetValue()); },
            [member](const std::string& v) { (Ini->*member).SetValue(v == "1"); }));
    };
    // Takes a function that finds the item instead of a member pointer, because the receipt counts
    // sit behind pointers in an array. The lower limit is 0 and the caller gives the upper one.
    auto cachedInt = [&b](const std::string& control, const std::string& field, std::function<TIniInteger&()> item,
                          int hi) {
        b.Add(NumberRow(
            control, field, [item] { return std::to_string(item().GetValue()); },
            [item](int n) { item().SetValue(n); }, 0, hi));
    };
    // Add returns the stored row by reference, which is why the check can still be attached after
    // the row has been added.
    auto cachedMoney = [&b](const char* control, const char* field, TIniCurrency TIni::*member) {
        b.Add(CustomRow(
            control, field, [member] { return MoneyToStr(false, (Ini->*member).GetValue()); },
            [member](const std::string& v) { (Ini->*member).SetValue(StrToMoney(v)); }))
            .Check = MoneyCheck(field);
    };
    auto storeBool = [&b](const char* control, const char* field, bool (TStore::*get)(), void (TStore::*set)(bool)) {
        b.Add(CustomRow(
            control, field, [get] { return BoolText((Store->*get)()); },
            [set](const std::string& v) { (Store->*set)(v == "1"); }));
    };

    // Payment / Money
    cachedBool("idOptQuickPay", "Allow Quick Payment from Selling Screen", &TIni::QuickPay);
    cachedBool("ID_AcceptLayby", "Accept Layby/Order", &TIni::AcceptLayby);
    cachedBool("ID_AcceptChq", "Accept Cheques", &TIni::AcceptCheques);
    b.Add(SettingRow("chAllowCharge", "Allow Debtor Accounts", 94));
    cachedBool("ID_OptPartPay", "Allow Part Payment of Bills", &TIni::AllowPartPay);
    cachedBool("ID_OptTipping", "Enable Tipping", &TIni::Tipping);
    cachedBool("ID_Voucher", "Allow Voucher Payment Method", &TIni::VouchDoll);
    cachedBool("ID_FreqShop", "Allow Frequent Shopper Dollars", &TIni::FreqDoll);
    b.Add(SettingRow("chAllowNegativeDiscount", "Allow Negative Discount", 6));
    storeBool("ID_OptSplit", "Allow Split Sales", &TStore::GetSplitSales, &TStore::SetSplitSales);
    b.Add(SettingRow("chNoCash", "Disable Cash On This Terminal", 193));
    {
        // AtOnce goes with the click handler in the constructor, which calls WriteNow for this
        // same control name. One without the other would change when the setting is stored.
        TBindRow r = CustomRow(
            "ID_NoCashDraw", "Accept No Tender", [] { return BoolText(Store->GetCashDrawer()); },
            [](const std::string& v) { Store->SetCashDrawer(v == "1"); }, false);
        r.When = TBindWhen::AtOnce;
        b.Add(r);
    }
    cachedBool("ID_OptAutoFast", "Auto Finalise on Fast Tender", &TIni::FastFinalise);
    b.Add(SettingRow("chLaybyPanel", "Show Layby/Order panel", 89));
    storeBool("ID_OptOverPay", "Allow Cash out on Cheques", &TStore::GetOverPay, &TStore::SetOverPay);
    b.Add(SettingRow("cbAskVoucher", "Track Vouchers", 134));
    b.Add(SettingRow("eDueBtnName", "Due Button Name", 40));
    // The variable c is used only if the text parsed. Anything else, an emptied edit included,
    // stores a default Currency.
    b.Add(CustomRow(
        "eChangeLimit", "Change Limit", [] { return MoneyToStr(false, Ini->ReadCurrencySetting(96)); },
        [](const std::string& v) {
            Currency c;
            Ini->WriteCurrencySetting(96, TryStrToMoney(v, c) ? c : Currency());
        }))
        .Check = MoneyCheck("Change Limit");   // empty is no limit; else as wide as the surcharges
    // Read as plain text but written as currency, so the edit shows the stored text as it stands
    // until a new value is saved.
    b.Add(CustomRow(
        "ePayBtnSize", "PAY Button Size", [] { return Ini->ReadStringSetting(64); },
        [](const std::string& v) {
            Currency c;
            Ini->WriteCurrencySetting(64, TryStrToMoney(v, c) ? c : Currency(1));   // emptied: the default
        }))
        .Check = MoneyCheck("PAY Button Size");
    b.Add(SettingRow("eGiveAwayName", "Give Away Tender Name", 170));
    // The receipts of the six tenders, then of the six cards: one digit each.
    const char* receipts[6] = {"Cash", "Cheque", "Layby/Order", "Voucher", "Charge Account", "Frequent Shopper"};
    // One series covers both groups: n = 2 is Cheque and uses NumRcpt[1], n = 9 is Card 3 and uses
    // NumRcpt[8]. Each lambda captures its n by value, since it runs long after the loop has
    // ended.
    for (int n = 1; n <= 12; ++n)
        cachedInt("ID_PM" + std::to_string(n),
                  "Receipts for " + (n <= 6 ? std::string(receipts[n - 1]) : "Card " + std::to_string(n - 6)),
                  [n]() -> TIniInteger& { return *Ini->NumRcpt[size_t(n - 1)]; }, 9);
    cachedMoney("idCheckSurcharge", "Cheque Surcharge", &TIni::SurchargeCheckAmount);
    // The type is the index in the "%", "$" list, hence the upper limit of 1. MoneyEditClick
    // relies on 0 meaning percent when it chooses a prompt.
    cachedInt("idCheckSType", "Cheque Surcharge type", [] () -> TIniInteger& { return Ini->SurchargeCheckType; }, 1);
    cachedMoney("idChargeSurcharge", "Charge Account Surcharge", &TIni::SurchargeChargeAmount);
    cachedInt("idChargeSType", "Charge Account Surcharge type", [] () -> TIniInteger& { return Ini->SurchargeChargeType; }, 1);
    cachedMoney("idRoomSurcharge", "Room Charge Surcharge", &TIni::SurchargeRoomAmount);
    cachedInt("idRoomSType", "Room Charge Surcharge type", [] () -> TIniInteger& { return Ini->SurchargeRoomType; }, 1);
    // Speed buttons
    b.Add(SettingRow("chAllowNoGst", "Sales By Export", 113));
    // The setting counts from 1 and the list from 0. A stored 4 selects index 3, which shows "4",
    // and saving adds the 1 again. A value that is not a number falls back to level 1.
    b.Add(CustomRow(
        "cbNoGstPriceLevel", "Export Price Level", [] { return std::to_string(NumberOr(Ini->ReadStringSetting(114), 1) - 1); },
        [](const std::string& v) { Ini->WriteIntSetting(114, NumberOr(v, 0) + 1); }));   // not typed: a choice
    // The control name also serves as the field name here. chTogglePluShift is a list and the
    // others are check boxes, but one kind of row serves both because BoundValue and SetBoundValue
    // handle the widget.
    const std::pair<const char*, TSettingId> speed[] = {{"chItemExtras", 103}, {"chDetails", 118}, {"chChangeMenu", 119},
                                                         {"chVip", 120},        {"chPriceLevel", 122}, {"chSpecials", 166},
                                                         {"chPluShift", 143},   {"chTogglePluShift", 144},
                                                         {"chSuspend", 121}};
    for (auto& [control, id] : speed) b.Add(SettingRow(control, control, id));

    // Credit cards: each card's values go to the card in updating mode; the save clears the
    // flag once per card, which writes its row.
    for (int n = 1; n <= TPosCards::kCount; ++n) {
        // Readers use card and leave the card's state alone. Writers use edit, which turns
        // updating mode on at the first changed field and notes the number in FCardsUpdating;
        // later fields of the same card find the mode already on. With three changed fields the
        // card is still released once.
        auto card = [n]() -> TPosCard& { return Cards->Items(n); };
        auto edit = [this, n]() -> TPosCard& {
            TPosCard& c = Cards->Items(n);
            if (!c.Updating()) {
                c.SetUpdating(true);
                FCardsUpdating.insert(n);
            }
            return c;
        };
        const std::string s = std::to_string(n);
        auto add = [&b](const std::string& control, const std::string& field, std::function<std::string()> read,
                        std::function<void(const std::string&)> write) -> TBindRow& {
            return b.Add(CustomRow(control, field, std::move(read), std::move(write), false));
        };
        add("ID_Card" + s, "Card Name " + s, [card] { return card().Name(); },
            [edit](const std::string& v) { edit().SetName(v); })
            .Rule = TrSumRule("DESCRIP");
        add("idCardMin" + s, "Minimum Spend " + s, [card] { return MoneyToStr(true, card().Minimum()); },
            [edit](const std::string& v) { edit().SetMinimum(StrToMoney(v)); })
            .Check = MoneyCheck("Minimum Spend " + s);
        // The offset of 4 matches the names given in the constructor: card 1 is ID_More5 and
        // ID_Sign5, card 6 is ID_More10 and ID_Sign10.
        add("ID_More" + std::to_string(n + 4), "Allow Cash Out " + s, [card] { return BoolText(card().CashOut()); },
            [edit](const std::string& v) { edit().SetCashOut(v == "1"); });
        add("ID_Sign" + std::to_string(n + 4), "MOTO " + s, [card] { return BoolText(card().Sign()); },
            [edit](const std::string& v) { edit().SetSign(v == "1"); });
        add("idCardSurch" + s, "Surcharge " + s, [card] { return MoneyToStr(false, card().Surcharge()); },
            [edit](const std::string& v) { edit().SetSurcharge(StrToMoney(v)); })
            .Check = MoneyCheck("Surcharge " + s);
        // Any type other than 0 is shown as 1, and only 0 or 1 is written back, so the value
        // always fits the two entries of the list.
        add("idSurchType" + s, "Surcharge type " + s, [card] { return card().SurchargeType() == 0 ? "0" : "1"; },
            [edit](const std::string& v) { edit().SetSurchargeType(v == "0" ? 0 : 1); });
        add("eCardSurchThresh" + s, "Threshold " + s, [card] { return MoneyToStr(false, card().SurchargeThreshold()); },
            [edit](const std::string& v) { edit().SetSurchargeThreshold(StrToMoney(v)); })
            .Check = MoneyCheck("Threshold " + s);
        // The writer uses card, not edit, so ticking this box alone neither puts the card in
        // updating mode nor adds it to FCardsUpdating.
        add("chEftpos" + s, "Linked to eftpos terminal " + s, [card] { return BoolText(card().GetLinked2Eft()); },
            [card](const std::string& v) { card().SetLinked2Eft(v == "1"); });
    }
    storeBool("ID_DisplayCard", "Show Credit Card Numbers", &TStore::GetShowNumber, &TStore::SetShowNumber);
    b.Add(SettingRow("chSurchargeOnRefunds", "Apply the surcharge to refunds", 70));
    b.Add(SettingRow("chIncludeSurcharge", "Allow surcharge to be included", 130));

    // Custom tenders, the same way.
    for (int n = 1; n <= TPosCustomTenders::kCount; ++n) {
        // Mirrors the pair used for the cards: tender for reading, edit for writing, with
        // FTendersUpdating remembering which ones Save has to release.
        auto tender = [n]() -> TPosCustomTender& { return CustomTenders->Items(n); };
        auto edit = [this, n]() -> TPosCustomTender& {
            TPosCustomTender& t = CustomTenders->Items(n);
            if (!t.Updating()) {
                t.SetUpdating(true);
                FTendersUpdating.insert(n);
            }
            return t;
        };
        const std::string s = std::to_string(n);
        b.Add(CustomRow(
             "eCustomName" + s, "Tender Name " + s, [tender] { return tender().Name(); },
             [edit](const std::string& v) { edit().SetName(v); }, false))
            .Rule = TrSumRule("DESCRIP");
        // In the writer, n is the number of copies and hides the loop's n. The tender number is
        // already held inside edit.
        b.Add(NumberRow(
            "eCustomCopies" + s, "Receipts " + s, [tender] { return std::to_string(tender().Copies()); },
            [edit](int n) { edit().SetCopies(n); }, 0, 9, false));
        // kept in three fields of the running totals: refused whole rather than cut
        std::optional<TFieldRule> message = TrSumRule("P2");
        // The rule comes from a single field, so its width is raised to the full message length;
        // otherwise a message that fits the three fields together would be refused. If no rule is
        // found, the row simply goes without one.
        if (message) message->Def.Width = TPosCustomTender::kMessageLength;
        b.Add(CustomRow(
            "eCustomMsg" + s, "Receipt Message " + s, [tender] { return tender().Message(); },
            [edit](const std::string& v) { edit().SetMessage(v); }, false))
            .Rule = message;
    }

    // Room charge
    b.Add(PosSetupRow("ID_RoomChType", "Room Charge System", "ROOMCHTYPE"));
    b.Add(PosSetupRow("ID_RoomChPath", "Path to Room Charge data", "ROOMCHGPTH"));
    b.Add(SettingRow("grCategories", "Categories", 191));
    // One row stands for both radio buttons: 1 is Department and 0 is Group. It has to come before
    // ID_Hirum, because setting it fills the list from which that row then selects.
    b.Add(CustomRow(
        "ID_Dept", "Classify Hirum data by", [] { return std::to_string(Ini->HirumSort.GetValue()); },
        [](const std::string& v) { Ini->HirumSort.SetValue(NumberOr(v, 0)); }));   // not typed: a choice
    b.Add(CustomRow(
        "ID_Hirum", "If not assigned then use", [] { return std::to_string(Ini->HirumDefault.GetValue()); },
        [](const std::string& v) {
            // An empty value means that nothing is selected, for instance after switching between
            // Department and Group. The stored default is then kept instead of being replaced by
            // 0.
            if (!v.empty()) Ini->HirumDefault.SetValue(NumberOr(v, 0));   // not typed: a choice
        }));
    b.Add(SettingRow("eRoomMasterAddress", "Room Master server", 197));
    b.Add(SettingRow("gridOzwiz", "Ozwiz Tender Rooms", 200));

    // Cash rounding last: the process rounds by the new mode from the next sale on.
    b.Add(CustomRow(
        "cbCashRounding", "Cash Payment Rounding", [] { return std::to_string(Ini->CashPaymentRounding.GetValue()); },
        [](const std::string& v) {
            // The list has four entries, so the mode is held to 0 to 3. The same number goes to
            // the setting and to CashRoundingMode, and the latter changes only once the setting
            // has accepted it.
            const int mode = std::clamp(NumberOr(v, 0), 0, 3);   // not typed: a choice
            Ini->CashPaymentRounding.SetValue(mode);
            CashRoundingMode = mode;
        }));
}

// ------------------------------------------------------------------ values of controls

std::string TfPaymentSettings::ValueOf(const QString& Control) const {
    // The colon is added even when both edits are empty. Load records the value through this same
    // function, so an untouched empty pair doesn't look like a change in Save.
    if (Control == "eRoomMasterAddress")
        return TypedText(findChild<QLineEdit*>("eRoomMasterAddress")->text() + ":" +
                             findChild<QLineEdit*>("eRoomMasterPort")->text(), "")
            .Text;
    if (Control == "grCategories") {
        // Each cell ends with a line break, an empty cell gives an empty line.
        return GridRowText(findChild<QTableWidget*>("grCategories"), kCategoryEnd) + QToAnsi(kCategoryEnd);
    }
    if (Control == "gridOzwiz") return GridRowText(findChild<QTableWidget*>("gridOzwiz"), ",");
    if (Control == "ID_RoomChType") return RoomSystemName(NumberOr(BoundValue(ID_RoomChType), 0));
    // Group gives "0" and every other state gives "1", the numbers SetValue reads back.
    if (Control == "ID_Dept") return findChild<QRadioButton*>("ID_Group")->isChecked() ? "0" : "1";
    if (Control == "ID_Hirum") {
        // The item's data is the whole pair, such as "12=Bar", of which "12" is the value. With no
        // selection the text is empty, indexOf returns -1 and left(-1) returns the whole empty
        // text, so the result is "".
        const QString pair = findChild<QComboBox*>("ID_Hirum")->currentData().toString();
        return TrimText(QToAnsi(pair.left(pair.indexOf('='))));
    }
    return BoundValue(findChild<QWidget*>(Control));
}

// The inverse of ValueOf for the same control names. A control given a special case in one needs
// it in the other, or Load and Save would disagree about its value.
void TfPaymentSettings::SetValue(const QString& Control, const std::string& Value) {
    if (Control == "eRoomMasterAddress") {
        // Without a ":" (the empty default) there is no server.
        const size_t colon = Value.find(':');
        // Splits at the first colon: "server:80" puts "server" in the address edit and "80" in the
        // port edit.
        findChild<QLineEdit*>("eRoomMasterAddress")->setText(colon == std::string::npos ? QString() : AnsiToQ(Value.substr(0, colon)));
        findChild<QLineEdit*>("eRoomMasterPort")->setText(colon == std::string::npos ? QString() : AnsiToQ(Value.substr(colon + 1)));
    } else if (Control == "grCategories") {
        QString text = AnsiToQ(Value);
        // Line breaks are reduced to a single form first, so text stored with either kind splits
        // into the same cells.
        text.replace("\r\n", "\n");
        SetGridRowText(findChild<QTableWidget*>("grCategories"), QToAnsi(text), "\n");
    } else if (Control == "gridOzwiz") {
        SetGridRowText(findChild<QTableWidget*>("gridOzwiz"), Value, ",");
    } else if (Control == "ID_RoomChType") {
        // The + 1 undoes the - 1 in RoomSystemName and leaves index 0 for "Not Used".
        SetBoundValue(ID_RoomChType, std::to_string(RoomChargeSystemIndex(Value) + 1));
    } else if (Control == "ID_Dept") {
        findChild<QRadioButton*>(NumberOr(Value, 0) == 1 ? "ID_Dept" : "ID_Group")->setChecked(true);
        // setChecked doesn't emit clicked, so the list has to be refilled by hand after the button
        // is set.
        FillHirum();
    } else if (Control == "ID_Hirum") {
        auto* c = findChild<QComboBox*>("ID_Hirum");
        // Clearing the selection first means that a stored number missing from the list shows as
        // no choice, instead of leaving an earlier entry selected as if it were the stored one.
        c->setCurrentIndex(-1);
        for (int i = 0; i < c->count(); ++i) {
            const QString pair = c->itemData(i).toString();
            if (pair.left(pair.indexOf('=')).trimmed() == AnsiToQ(Value)) c->setCurrentIndex(i);
        }
    } else {
        SetBoundValue(findChild<QWidget*>(Control), Value);
    }
}

void TfPaymentSettings::FillHirum() {
    auto* c = findChild<QComboBox*>("ID_Hirum");
    // The whole pair is remembered, not just the number. After a switch from Group to Department,
    // "3=Bar" doesn't match "3=Wine", findData returns -1 and nothing is selected; a number alone
    // would have picked an unrelated entry.
    const QString before = c->currentData().toString();
    c->clear();
    std::vector<std::string> pairs;
    // Without DM the list stays empty, and so does the selection.
    if (DM) {
        if (findChild<QRadioButton*>("ID_Group")->isChecked()) DM->AddGroupPairs(pairs);
        else DM->AddDepartmentPairs(pairs);
    }
    for (const auto& p : pairs) {
        const QString pair = AnsiToQ(p);
        const int eq = pair.indexOf('=');
        // Number 0 is never offered as a choice. A pair without "=" passes through whole, since
        // left(-1) and mid(0) both return the full text.
        if (pair.left(eq).trimmed() == "0") continue;
        c->addItem(pair.mid(eq + 1), pair);   // shown without its number
    }
    c->setCurrentIndex(c->findData(before));
}

void TfPaymentSettings::ApplyRoomVisibility() {
    // Charts uses the Room Master box but hides the path and the categories. If no button is
    // checked, the index falls back to 0 and all three configuration boxes are hidden. Hiding
    // affects only the display: Save still compares and writes the hidden controls.
    const int sys = NumberOr(BoundValue(ID_RoomChType), 0);
    findChild<QWidget*>("gbHirum")->setVisible(sys == kHirum);
    findChild<QWidget*>("gbRoomMaster")->setVisible(sys == kRoomMaster || sys == kCharts);
    for (const char* n : {"lbRoomChPath", "ID_RoomChPath", "lbCategories", "grCategories"})
        findChild<QWidget*>(n)->setVisible(sys != kCharts);
    findChild<QWidget*>("gbOzwiz")->setVisible(sys == kOzwiz);
}

// ------------------------------------------------------------------ load and save

void TfPaymentSettings::Load() {
    // The settings, cards and tenders are refreshed before any row reads them. FShown is emptied
    // as well, so if a reader throws halfway, the rows after it have no entry and Save leaves
    // their stored values untouched.
    if (Ini) Ini->Reload();
    FShown.clear();
    for (int n = 1; n <= TPosCards::kCount; ++n) Cards->Items(n).Load();
    for (int n = 1; n <= TPosCustomTenders::kCount; ++n) CustomTenders->Items(n).Reload();
    for (const auto& r : Binder.Rows()) {
        const std::string v = r.Read();
        const QString control = QString::fromStdString(r.Control);
        // The value is set and then read back through the control for FShown. A difference that
        // comes only from how the control presents a value, such as another line ending in the
        // categories, is therefore not taken for an edit.
        SetValue(control, v);
        // A room-charge name stored in another case, or none of the systems, is written
        // back as the page shows it at the next save.
        FShown[r.Control] = r.Control == "ID_RoomChType" ? v : ValueOf(control);
    }
}

void TfPaymentSettings::OpenPage() {
    CheckEditsOnLeave(this, Binder);
    try {
        Load();
    } catch (const std::exception& e) {
        // A failed load is reported but the page still opens, with the rows that were read before
        // the failure.
        Tell(FailureText(e, "The payment settings", "read"), "POS");
    }
    // Must follow Load, because selecting the room system from code doesn't trigger the buttons'
    // clicked handler.
    ApplyRoomVisibility();
    // Looks the sheet up by name because Room Charge, not Payment / Money, is the first tab.
    Pages1->setCurrentIndex(Pages1->indexOf(findChild<QWidget*>("shPaymentMoney")));
    if (Embedded()) TfZelChild::OpenPage();
}

void TfPaymentSettings::Save() {
    // The checks come before any value is collected or written, so a complaint thrown here leaves
    // the stored settings as they were.
    RefuseUntypable(this, Binder);
    // the room master's port travels in its address's row
    if (const std::string c = UntypableComplaint(findChild<QLineEdit*>("eRoomMasterPort"), "Room master port"); !c.empty())
        throw ESetupValue(c);
    TBindValues values;
    for (const auto& r : Binder.Rows()) {
        const std::string v = ValueOf(QString::fromStdString(r.Control));
        // A row whose load failed is not written: its control never showed the stored value.
        auto it = FShown.find(r.Control);
        // Only real changes go into the batch. A row missing from FShown is skipped even if its
        // control holds text.
        if (it != FShown.end() && it->second != v) values[r.Control] = v;
    }
    // Each card and tender in updating mode is saved once, its own columns on its row.
    auto release = [this] {
        // Keeps the first failure and carries on, so one card that can't be saved doesn't leave
        // the others stuck in updating mode. The error is rethrown after all have been tried.
        std::exception_ptr failed;
        // exchange empties the member set before the loop starts, so a second call of release
        // finds nothing to do and no card is released twice.
        for (int n : std::exchange(FCardsUpdating, {})) try {
                Cards->Items(n).SetUpdating(false);
            } catch (...) {
                if (!failed) failed = std::current_exception();
            }
        for (int n : std::exchange(FTendersUpdating, {})) try {
                CustomTenders->Items(n).SetUpdating(false);
            } catch (...) {
                if (!failed) failed = std::current_exception();
            }
        if (failed) std::rethrow_exception(failed);
    };
    try {
        // Nothing changed: no batch, whose flush would add every default the page read.
        const bool none = values.empty() && FCardsUpdating.empty() && FTendersUpdating.empty();
        // The sets fill while the rows' writers run, which is why release is handed to Binder.Save
        // and not called before it.
        Binder.Save(values, none ? std::function<void()>() : std::function<void()>(release));
    } catch (...) {
        // A card left in updating mode would never save again.
        try {
            // If release has already run, both sets are empty and this does nothing. An error
            // raised here is swallowed so that the caller gets the one that made the save fail.
            release();
        } catch (...) {
        }
        throw;
    }
    // Reached only after a complete save. After a failure FShown keeps its old values, so the next
    // Save sees the same rows as changed and tries them again.
    for (auto& [k, v] : values) FShown[k] = v;
}

void TfPaymentSettings::ClosePage() {
    // Mirrors OpenPage: the page's own work comes first, and the base class takes part only when
    // the page is embedded.
    SaveDisabled(this, [this] { Save(); });
    if (Embedded()) TfZelChild::ClosePage();
}

// ------------------------------------------------------------------ prompts

bool TfPaymentSettings::eventFilter(QObject* o, QEvent* e) {
    // Turns a mouse press in an enabled line edit into the prompt that suits its name. Returning
    // true consumes the press, so the edit doesn't also place its cursor. Disabled edits return
    // false and get the usual handling.
    if (e->type() != QEvent::MouseButtonPress) return TfZelChild::eventFilter(o, e);
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (!edit || !edit->isEnabled()) return false;
    const QString n = edit->objectName();
    try {
        // The money prompts appear with or without touch-screen operation.
        if (n.startsWith("idCardSurch") || n.startsWith("idCardMin") || n.startsWith("eCardSurchThresh") ||
            n == "idCheckSurcharge" || n == "idChargeSurcharge" || n == "idRoomSurcharge") {
            MoneyEditClick(edit);
            return true;
        }
        if (n == "ID_RoomChPath") {
            PathClick(edit);
            return true;
        }
        // These names take numbers and all remaining edits take text. The entry function's own
        // result decides whether the press goes on to the edit.
        if (n.startsWith("ID_PM") || n == "eChangeLimit" || n == "ePayBtnSize") return TouchNumberEntry(Links, edit);
        return TouchTextEntry(Links, edit);
    } catch (const EAbort&) {
        // the prompt's Exit: nothing changes
    }
    // Reached only after EAbort. The press counts as handled, so leaving the prompt doesn't start
    // editing in the field.
    return true;
}

void TfPaymentSettings::MoneyEditClick(QLineEdit* Edit) {
    if (!PosGlobals) return;
    const QString n = Edit->objectName();
    const std::string now = QToAnsi(Edit->text());   // not stored: the pad's start
    // Minimum spend and threshold are always amounts of money, so they skip the choice between
    // percent and dollars made below.
    if (n.startsWith("idCardMin") || n.startsWith("eCardSurchThresh")) {
        const char* title = n.startsWith("idCardMin") ? "Minimum Spend" : "Surcharge Threshold";
        const Currency v = PosGlobals->KeyBoardMoney(StrToMoney(now), title);
        ShowWhole(Edit, AnsiToQ(PadAnswerText(v, 2, MoneyToStr(true, v))));
        return;
    }
    // The surcharge's type beside it chooses the prompt.
    QString type;
    // Derives the list's name from the edit's: "idCardSurch3" becomes "idSurchType3", and
    // "idCheckSurcharge" becomes "idCheckSType". The constructor's names must keep this pattern.
    if (n.startsWith("idCardSurch")) type = "idSurchType" + n.mid(QString("idCardSurch").size());
    else type = QString(n).replace("Surcharge", "SType");
    auto* combo = findChild<QComboBox*>(type);
    Currency v;
    // Index 0 is "%". The percent pad also needs its callback to be set; in every other case,
    // including no list found, the money pad is used.
    if (combo && combo->currentIndex() == 0 && PosGlobals->OnKeyBoardPercent)
        v = PosGlobals->OnKeyBoardPercent(StrToPercent(now), false, "Surcharge %");
    else
        v = PosGlobals->KeyBoardMoney(StrToMoney(now), "Surcharge $");
    ShowWhole(Edit, AnsiToQ(PadAnswerText(v, 2, MoneyToStr(false, v))));
}

void TfPaymentSettings::PathClick(QLineEdit* Edit) {
    std::string folder = QToAnsi(Edit->text());   // not stored: the folder dialog's start
    // The folder text is both the dialog's starting point and its answer. With no BrowseFolder, or
    // when it returns false, the edit keeps its text.
    if (Links.Prompts.BrowseFolder && Links.Prompts.BrowseFolder(this, folder)) {
        // Only a slash at the very end is changed, so "ROOMS/" becomes "ROOMS\" and slashes inside
        // the path stay. The test for empty comes first because back() on an empty string is
        // undefined.
        if (!folder.empty() && folder.back() == '/') folder.back() = '\\';
        ShowChosenFolder(Edit, folder);
    }
}
