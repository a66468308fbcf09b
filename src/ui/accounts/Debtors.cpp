#include "ui/accounts/Debtors.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"
#include "ui/services/AnsiText.h"

namespace {

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TfDebtors::TfDebtors(QWidget* Owner) : TfZelChild(QStringLiteral("Debtors"), Owner) { Build(); }

TfDebtors::TfDebtors(InPanel, QWidget* Host) : TfZelChild(InPanel{}, QStringLiteral("Debtors"), Host) { Build(); }

void TfDebtors::Build() {
    resize(780, 560);
    auto* title = new QLabel(QStringLiteral("Debtors"), this);
    title->setObjectName("lCaption");
    QFont big = title->font();
    big.setPixelSize(22);
    big.setBold(true);
    title->setFont(big);
    title->setGeometry(10, 6, 300, 30);

    Grid = new QTableWidget(0, 3, this);
    Grid->setObjectName("Grid");
    Grid->setHorizontalHeaderLabels({"Short Name", "Trade Name", "CNAME"});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Grid->setGeometry(10, 44, 760, 380);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { CM_Select->click(); });

    auto button = [this](QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(name);
        b->setGeometry(x, y, w, 40);
        return b;
    };
    btnSortShortName = button(this, "btnSortShortName", "Sorting: &Short Name", 10, 432, 180);
    btnTnameSort = button(this, "btnTnameSort", "Sorting: &Trade Name", 200, 432, 180);
    connect(btnSortShortName, &QPushButton::clicked, this, [this] { SortBy(1); });
    connect(btnTnameSort, &QPushButton::clicked, this, [this] { SortBy(2); });
    auto* quick = new QLabel(QStringLiteral("&Quick Search"), this);
    quick->setGeometry(400, 432, 100, 40);
    leQuickSearch = new QLineEdit(this);
    leQuickSearch->setObjectName("leQuickSearch");
    leQuickSearch->setGeometry(500, 436, 270, 32);
    quick->setBuddy(leQuickSearch);
    connect(leQuickSearch, &QLineEdit::textChanged, this, &TfDebtors::QuickSearch);

    ClosePanel = new QWidget(this);
    ClosePanel->setObjectName("ClosePanel");
    ClosePanel->setGeometry(0, 490, 780, 70);
    CM_Select = button(ClosePanel, "CM_Select", "&Select", 430, 10, 160);
    CM_Done = button(ClosePanel, "CM_Done", "&Exit", 610, 10, 160);
    connect(CM_Select, &QPushButton::clicked, this, [this] { emit Finished(true); });
    connect(CM_Done, &QPushButton::clicked, this, [this] { emit Finished(false); });
}

void TfDebtors::Load() {
    FRows.clear();
    if (!DM) return;
    TDMTable& t = DM->tDebtorsLocal;
    const bool opened = !t.Active();
    if (opened) t.Open();
    try {
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.Deleted()) continue;
            FRows.push_back({t.FieldByName("ACCOUNTNUM").AsString(), zeldata::TrimText(t.FieldByName("SHRTNAME").AsString()),
                             zeldata::TrimText(t.FieldByName("TNAME").AsString()), zeldata::TrimText(t.FieldByName("CNAME").AsString())});
        }
    } catch (...) {
        if (opened) t.Close();
        throw;
    }
    if (opened) t.Close();
}

void TfDebtors::Fill() {
    const std::string keep = CurrentAccount();
    auto key = [this](const TRow& r) { return Upper(FOrder == 2 ? r.Trade : r.Short); };
    std::stable_sort(FRows.begin(), FRows.end(), [&](const TRow& a, const TRow& b) { return key(a) < key(b); });
    Grid->setRowCount(static_cast<int>(FRows.size()));
    int current = FRows.empty() ? -1 : 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
        const TRow& r = FRows[i];
        const std::string cells[] = {r.Short, r.Trade, r.Contact};
        for (int c = 0; c < 3; ++c) Grid->setItem(static_cast<int>(i), c, new QTableWidgetItem(AnsiToQ(cells[c])));
        if (!keep.empty() && r.Account == keep) current = static_cast<int>(i);
    }
    if (current >= 0) Grid->selectRow(current);
}

void TfDebtors::SortBy(int Order) {
    if (Order != 1 && Order != 2) return;
    FOrder = Order;
    Fill();
}

void TfDebtors::QuickSearch(const QString& Text) {
    if (Text.isEmpty()) return;
    const std::string want = Upper(QToAnsi(Text));
    bool found = false;
    int row = -1;
    for (size_t i = 0; i < FRows.size(); ++i) {
        const std::string key = Upper(FOrder == 2 ? FRows[i].Trade : FRows[i].Short);
        if (key >= want) {
            row = static_cast<int>(i);
            found = key.compare(0, want.size(), want) == 0;
            break;
        }
    }
    if (row < 0 && !FRows.empty()) row = static_cast<int>(FRows.size()) - 1;
    if (row >= 0) Grid->selectRow(row);
    leQuickSearch->setStyleSheet(found ? QString() : QStringLiteral("background: red;"));
}

std::string TfDebtors::CurrentAccount() const {
    const int row = Grid->currentRow();
    if (row < 0 || row >= static_cast<int>(FRows.size())) return {};
    return FRows[static_cast<size_t>(row)].Account;
}

void TfDebtors::OpenPage() {
    if (Embedded()) {
        ClosePanel->hide();
        resize(width(), height() - ClosePanel->height());
    }
    Load();
    SortBy(1);
    TfZelChild::OpenPage();
}

void TfDebtors::PickDebtor(bool CloseAfter) {
    (void)CloseAfter;   // the rows are read once; DEBTORS is never left open by the chooser
    if (!Debtors) return;
    TfDebtors page(QApplication::activeWindow());
    page.OpenPage();
    page.SortBy(2);
    page.setWindowModality(Qt::ApplicationModal);
    for (;;) {
        bool selected = false;
        QEventLoop loop;
        connect(&page, &TfDebtors::Finished, &loop, [&](bool s) {
            selected = s;
            loop.quit();
        });
        page.show();
        loop.exec();
        page.hide();
        if (!selected) {
            if (!zeldata::TrimText(Debtors->AccountNum).empty() && PosGlobals &&
                PosGlobals->MessageYesNo("Clear current debtor?", "POS"))
                Debtors->SelectAccount("");
            return;
        }
        const std::string account = page.CurrentAccount();
        if (!zeldata::TrimText(account).empty()) Debtors->SelectAccount(account);
        if (!zeldata::TrimText(Debtors->AccountNum).empty()) return;
    }
}
