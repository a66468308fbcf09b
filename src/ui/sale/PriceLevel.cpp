/*
 * Asks one question with up to six buttons: which price level, or which shifted item code. Either
 * method captions the buttons, stores each answer in a button's tag and hides the rest; Run then
 * fits the form and shows it modally. The pressed button's tag comes back through FResult, and 0
 * means that nothing was chosen.
 */
#include "ui/sale/PriceLevel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "bpl/sale/ZelItemExtras.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "bpl/settings/ZelStore.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"

namespace {
constexpr int kWidth = 540, kHeight = 260;
constexpr int kPluShiftSetting = 135;
}

TfPriceLevel::TfPriceLevel(QWidget* parent) : QDialog(parent) {
    setObjectName("fPriceLevel");
    setWindowTitle(QStringLiteral("Price Level"));
    auto* layout = new QVBoxLayout(this);
    lCaption = new QLabel(this);
    lCaption->setObjectName("lCaption");
    layout->addWidget(lCaption);
    auto* grid = FGrid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(QStringLiteral("Price Level %1").arg(i + 1), this);
        b->setObjectName(QStringLiteral("Btn%1").arg(i + 1));
        b->setProperty("tag", i + 1);
        b->setMinimumHeight(60);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, b] {
            // The tag is read when the button is pressed, because AskLevel and AskPluShift assign
            // it after the button is made.
            FResult = b->property("tag").toLongLong();
            accept();
        });
        grid->addWidget(b, i / 3, i % 3);
        Btn[static_cast<size_t>(i)] = b;
    }
    layout->addLayout(grid);
    resize(kWidth, kHeight);
}

// The offered buttons take the first places in order, three to a row, so the form's
// size follows their count.
void TfPriceLevel::FitButtons() {
    int shown = 0;
    for (auto* b : Btn) {
        FGrid->removeWidget(b);
        // Tests isHidden and not isVisible: before exec the dialog is not on screen, so isVisible
        // would be false even for the offered buttons.
        if (!b->isHidden()) {
            FGrid->addWidget(b, shown / 3, shown % 3);
            ++shown;
        }
    }
    int w = kWidth, h = kHeight;
    // Four to six buttons keep 540 by 260. Three get 540 by 146, two 360 by 146 and one 180 by
    // 146.
    if (shown < 4) h = h / 2 + 16;
    if (shown < 3) w = shown * w / 3;
    setFixedSize(w, h);
    if (!Btn[0]->isHidden()) Btn[0]->setFocus();
}

bool TfPriceLevel::Run() {
    // Clears the previous answer, so leaving the dialog cannot return an old tag.
    FResult = 0;
    FitButtons();
    return exec() == QDialog::Accepted;
}

int TfPriceLevel::AskLevel() {
    setWindowTitle(QStringLiteral("Price Level"));
    std::array<std::string, 6> last, setup, names;
    const bool lines = CurrentSale && CurrentSale->ItemCount() > 0;
    // Lines count from 1, so ItemCount() is the number of the last one. Without lines, the names
    // in last stay empty.
    if (lines) last = CurrentSale->Line(CurrentSale->ItemCount()).LevelNames;
    if (Store) setup = Store->GetPriceLevelNames();
    for (size_t i = 0; i < 6; ++i) names[i] = MainSettings::StoreText("PriceLevel", "Name" + std::to_string(i + 1), "");
    const TLevelChoice c = ChoosePriceLevels(lines, last, setup, names);
    for (size_t i = 0; i < 6; ++i) {
        Btn[i]->setText(AnsiToQ(c.Captions[i]));
        // AskPluShift puts item codes in these tags, so the level numbers are set again for each
        // question.
        Btn[i]->setProperty("tag", static_cast<int>(i + 1));
        Btn[i]->setVisible(c.Offered[i]);
    }
    if (c.Count() == 0) return 1;
    // left without a level pressed: no level, not the first one
    if (!Run()) return 0;
    return static_cast<int>(FResult);
}

long long TfPriceLevel::AskPluShift(TSaleGridView& Grid) {
    setWindowTitle(QStringLiteral("PLU Shift"));
    FPluShift = true;
    const std::string code = Grid.Cell(2, Grid.Row());
    int shift = MainSettings::Int(kPluShiftSetting);
    if (shift == 0) shift = 10000;
    std::vector<std::string> captions;
    // A caption is stored for each code the lookup accepts, and the loop below pairs captions[i]
    // with found[i], so both lists must keep the same length and order.
    const auto found = PluShiftCandidates(code, shift, [&](const std::string& c) {
        if (!DMS || !DMS->PluRecord().Find(c)) return false;
        captions.push_back(DMS->PluRecord().GetCaption());
        return true;
    });
    for (size_t i = 0; i < 6; ++i) {
        Btn[i]->setVisible(i < found.size());
        if (i < found.size()) {
            Btn[i]->setText(AnsiToQ(captions[i]));
            Btn[i]->setProperty("tag", static_cast<qlonglong>(found[i]));
        }
    }
    // A single find offers no real choice, so it is hidden and ends in the same 0 as finding
    // nothing.
    if (found.size() == 1) Btn[0]->hide();
    if (Btn[0]->isHidden()) return 0;
    if (!Run()) return 0;
    // The cell is written only after a button was pressed; leaving the chooser keeps the code that
    // was there.
    Grid.SetCell(2, Grid.Row(), std::to_string(FResult));
    return FResult;
}
