/*
 * Two setup pages whose changes take effect at once, without an OK step. The first sets the button
 * sizes, font and count-down display of the menu that ZelMenu() returns, then has its items
 * redrawn and calls Changed. The second keeps the look of the selling grid in LIni and Ini and
 * shows it on a small sample grid. Both reload their controls whenever they are shown, with
 * FLoading set so that filling a box is not taken for input and written back. The menu and both
 * settings objects may be null and are tested before use.
 */
#include "ui/setup/MenuAppearance.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>

#include "bpl/menu/ZelMenu.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/FileNames.h"
#include "ui/sale/MainRules.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"

namespace {

constexpr int kCdFontSize = 176, kNoGridLines = 177, kCdDecimals = 178;

QSpinBox* Spin(QWidget* Parent, const QString& Name, int Min, int Max, int X, int Y, int W = 60) {
    auto* s = new QSpinBox(Parent);
    s->setObjectName(Name);
    // QSpinBox holds later values to this range, so a stored number outside it appears as the
    // nearest limit.
    s->setRange(Min, Max);
    s->setGeometry(X, Y, W, 24);
    return s;
}

QLabel* Label(QWidget* Parent, const QString& Text, int X, int Y, int W) {
    auto* l = new QLabel(Text, Parent);
    l->setGeometry(X, Y, W, 24);
    return l;
}

// A read that throws counts as the default, so one bad setting does not stop the page from being
// built.
int IntSetting(int Id, int Default) {
    try {
        return Ini ? Ini->ReadIntSetting(Id) : Default;
    } catch (...) {
        return Default;
    }
}

// Starts from Base, so an empty family or a size of 0 keeps what Base has. Bold and italic are
// looked up as lower-case words in Style: "bold italic" sets both and an empty style clears both.
QFont MenuQFont(const TMenuFont& F, const QFont& Base) {
    QFont f = Base;
    if (!F.Family.empty()) f.setFamily(AnsiToQ(F.Family));
    if (F.Size > 0) f.setPointSize(F.Size);
    f.setBold(F.Style.find("bold") != std::string::npos);
    f.setItalic(F.Style.find("italic") != std::string::npos);
    return f;
}

std::string FontFile() { return ResolveFileName(PosGlobals ? PosGlobals->DataPath() : std::string("."), "Font1.bin"); }

} // namespace

// ------------------------------------------------------------------ Size / Font

TMenuSizePage::TMenuSizePage(QWidget* Parent) : QWidget(Parent) {
    setObjectName("tsSizeFont");
    const char* titles[3] = {"Main / Primary", "Secondary", "Popup"};
    const char* panels[3] = {"gbPrimary", "gbSecondary", "gbPopup"};
    const char* keys[3] = {"Width", "Height", "Gap"};
    const int limits[3] = {250, 160, 40};
    // Sizes is indexed by panel, then by 0 width, 1 height and 2 gap; LoadSizes and SizeChanged
    // rely on this order.
    for (int p = 0; p < 3; ++p) {
        Panels[p] = new QGroupBox(titles[p], this);
        Panels[p]->setObjectName(panels[p]);
        Panels[p]->setGeometry(8 + p * 200, 8, 190, 130);
        for (int k = 0; k < 3; ++k) {
            Label(Panels[p], keys[k], 10, 24 + k * 32, 60);
            // Adding 2 skips the "gb" of the panel's name, so the first box is called
            // "sePrimaryWidth". A gap may be 0, while widths and heights start at 10.
            Sizes[p][k] = Spin(Panels[p], QString("se%1%2").arg(panels[p] + 2).arg(keys[k]), k == 2 ? 0 : 10, limits[k], 80,
                               24 + k * 32, 80);
            // The panel number is captured by value, as p is gone by the time the signal comes.
            connect(Sizes[p][k], &QSpinBox::valueChanged, this, [this, p] { SizeChanged(p); });
        }
    }
    // The popup's width and height follow its menu.
    for (int k = 0; k < 2; ++k) Sizes[2][k]->hide();
    Label(Panels[2], "Preset", 80, 24, 80);
    cbAllSame = new QCheckBox("All menus have the same button size", this);
    cbAllSame->setObjectName("cbAllSame");
    cbAllSame->setGeometry(8, 146, 400, 24);
    cbAllSame->setChecked(true);
    // clicked and not toggled: setChecked in showEvent must not run AllSameClick, which would
    // overwrite the secondary and popup sizes.
    connect(cbAllSame, &QCheckBox::clicked, this, [this] { AllSameClick(); });

    auto* gbFont = new QGroupBox("Button Font", this);
    gbFont->setGeometry(8, 180, 390, 90);
    lblFont = new QLabel("Menu Button", gbFont);
    lblFont->setObjectName("lblFont");
    lblFont->setGeometry(10, 24, 260, 56);
    auto* change = new QPushButton("Change", gbFont);
    change->setObjectName("btnChangeFont");
    change->setGeometry(290, 18, 90, 30);
    connect(change, &QPushButton::clicked, this, [this] { ChangeFontClick(); });
    auto* colour = new QPushButton("Colour", gbFont);
    colour->setObjectName("btnFontColour");
    colour->setGeometry(290, 52, 90, 30);
    connect(colour, &QPushButton::clicked, this, [this] { ChangeColourClick(); });
    // Returns false and leaves Colour alone when the dialog is cancelled, which Qt reports as an
    // invalid colour. ChooseFont keeps to the same contract with its ok flag.
    ChooseColour = [this](QColor& Colour) {
        const QColor c = QColorDialog::getColor(Colour, this, "Font Colour");
        if (c.isValid()) Colour = c;
        return c.isValid();
    };
    ChooseFont = [this](QFont& Font) {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, Font, this);
        if (ok) Font = f;
        return ok;
    };

    auto* gbCd = new QGroupBox("Count down", this);
    gbCd->setGeometry(410, 180, 190, 90);
    Label(gbCd, "Font size", 10, 22, 100);
    Label(gbCd, "Number of decimals", 10, 52, 120)->setToolTip("for the qty");
    seCdFontSize = Spin(gbCd, "seCdFontSize", 7, 14, 130, 22, 50);
    seCdDecimals = Spin(gbCd, "seCdDecimals", 0, 3, 130, 52, 50);
    // Both boxes are filled before countDown connects them, so building the page writes nothing to
    // Ini.
    seCdFontSize->setValue(std::clamp(IntSetting(kCdFontSize, 8), 7, 14));
    seCdDecimals->setValue(std::clamp(IntSetting(kCdDecimals, 0), 0, 3));
    auto countDown = [this](int Id, QSpinBox* Box) {
        connect(Box, &QSpinBox::valueChanged, this, [this, Id](int v) {
            if (Ini) Ini->WriteIntSetting(Id, v);
            if (TZelMenu* m = ZelMenu()) m->InvalidateItems();
            if (Changed) Changed();
        });
    };
    countDown(kCdFontSize, seCdFontSize);
    countDown(kCdDecimals, seCdDecimals);

    LoadSizes();
    if (TZelMenu* m = ZelMenu()) {
        // The menu's own font is the starting point handed to ReadMenuFont together with the font
        // file.
        TMenuFont f = m->MenuFont();
        ReadMenuFont(FontFile(), f);
        lblFont->setFont(MenuQFont(f, lblFont->font()));
        ShowFontColour(f.Colour);
    }
}

void TMenuSizePage::LoadSizes() {
    TZelMenu* m = ZelMenu();
    if (!m) return;
    // Without the flag, setting the first width would run SizeChanged, which sends all three boxes
    // of the panel and so would put the old height and gap back into the menu.
    FLoading = true;
    const int values[3][3] = {{m->GetButWid(), m->GetButHgt(), m->GetButGap()},
                              {m->GetSecButWid(), m->GetSecButHgt(), m->GetSecButGap()},
                              {m->GetPopButWid(), m->GetPopButHgt(), m->GetPopButGap()}};
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 3; ++k) Sizes[p][k]->setValue(values[p][k]);
    FLoading = false;
}

// Ignores changes made by LoadSizes or while the page is hidden. All three values of the panel are
// sent, whichever box changed; for the popup only the gap is, as its other two boxes are hidden.
void TMenuSizePage::SizeChanged(int Panel) {
    TZelMenu* m = ZelMenu();
    if (FLoading || !m || !isVisible()) return;
    const int w = Sizes[Panel][0]->value(), h = Sizes[Panel][1]->value(), g = Sizes[Panel][2]->value();
    if (Panel == 0) {
        m->SetButWid(w);
        m->SetButHgt(h);
        m->SetButGap(g);
    } else if (Panel == 1) {
        m->SetSecButWid(w);
        m->SetSecButHgt(h);
        m->SetSecButGap(g);
    } else {
        m->SetPopButGap(g);
    }
    m->InvalidateItems();
    if (Changed) Changed();
}

void TMenuSizePage::AllSameClick() {
    TZelMenu* m = ZelMenu();
    const bool on = cbAllSame->isChecked();
    Panels[1]->setVisible(!on);
    Panels[2]->setVisible(!on);
    if (!m) return;
    if (on) {
        // The stored secondary and popup sizes become the primary ones.
        m->SetAllSame(false);
        // The flag is off while copying and goes on only after the last copy. With primary buttons
        // of 100 x 60 and a gap of 5, the secondary and popup menus are both given 100, 60 and 5.
        m->SetSecButWid(m->GetButWid());
        m->SetSecButHgt(m->GetButHgt());
        m->SetSecButGap(m->GetButGap());
        m->SetPopButWid(m->GetButWid());
        m->SetPopButHgt(m->GetButHgt());
        m->SetPopButGap(m->GetButGap());
    }
    m->SetAllSame(on);
    // The boxes are read back from the menu, as the copying and the flag may have changed what it
    // reports.
    LoadSizes();
    if (Changed) Changed();
}

void TMenuSizePage::ChangeFontClick() {
    QFont f = lblFont->font();
    if (!ChooseFont || !ChooseFont(f)) return;
    lblFont->setFont(f);
    TZelMenu* m = ZelMenu();
    // Starting from the menu's font keeps the parts this dialog does not choose, such as the
    // colour.
    TMenuFont font = m ? m->MenuFont() : TMenuFont();
    font.Family = QToAnsi(f.family());
    // Qt gives -1 as the point size of a font set in pixels; 10 is stored then.
    font.Size = f.pointSize() > 0 ? f.pointSize() : 10;
    // Writes the same words that MenuQFont searches for.
    font.Style = f.bold() && f.italic() ? "bold italic" : f.bold() ? "bold" : f.italic() ? "italic" : "";
    SaveFont(font);
}

void TMenuSizePage::ChangeColourClick() {
    QColor c = lblFont->palette().color(QPalette::WindowText);
    if (!ChooseColour || !ChooseColour(c)) return;
    TZelMenu* m = ZelMenu();
    TMenuFont font = m ? m->MenuFont() : TMenuFont();
    // name() gives the "#rrggbb" form, for example "#ff0000" for pure red, which ShowFontColour
    // can turn back into a QColor.
    font.Colour = c.name().toStdString();
    // The sample changes colour only once the font has been saved.
    if (SaveFont(font)) ShowFontColour(font.Colour);
}

void TMenuSizePage::ShowFontColour(const std::string& Colour) {
    const QColor c(QString::fromStdString(Colour));
    QPalette p = lblFont->palette();
    // A text that is no colour, such as an empty one, falls back to the page's own text colour.
    p.setColor(QPalette::WindowText, c.isValid() ? c : palette().color(QPalette::WindowText));
    lblFont->setPalette(p);
}

// The file is written before the menu is touched, so a failed save leaves the menu with its former
// font and returns false. Without a menu the file alone is written and the result is true.
bool TMenuSizePage::SaveFont(const TMenuFont& font) {
    TZelMenu* m = ZelMenu();
    try {
        WriteMenuFont(FontFile(), font);
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The menu font", "saved"), "POS");
        return false;
    }
    if (m) {
        m->SetMenuFont(font);
        m->InvalidateItems();
    }
    if (Changed) Changed();
    return true;
}

void TMenuSizePage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // setChecked does not emit clicked, so the panels are shown or hidden by hand below. Without a
    // menu the box keeps its state.
    if (TZelMenu* m = ZelMenu()) cbAllSame->setChecked(m->AllSame());
    Panels[1]->setVisible(!cbAllSame->isChecked());
    Panels[2]->setVisible(!cbAllSame->isChecked());
    LoadSizes();
}

void TMenuSizePage::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Hands the box's state to the menu on leaving the page, but only if the two differ.
    if (TZelMenu* m = ZelMenu(); m && m->AllSame() != cbAllSame->isChecked()) m->SetAllSame(cbAllSame->isChecked());
}

// ------------------------------------------------------------------ Sell Area

TSellAreaPage::TSellAreaPage(QWidget* Parent) : QWidget(Parent) {
    setObjectName("tsSellArea");
    Preview = new QTableWidget(3, 8, this);
    Preview->setObjectName("sgPreview");
    Preview->horizontalHeader()->hide();
    // Allows columns narrower than the style's usual minimum, which the header would otherwise
    // enforce on small weights.
    Preview->horizontalHeader()->setMinimumSectionSize(0);
    Preview->verticalHeader()->hide();
    Preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Preview->setSelectionMode(QAbstractItemView::NoSelection);
    Preview->setFocusPolicy(Qt::NoFocus);
    const char* rows[3][8] = {{"#", "@", "PLU", "Description", "Qty", "$", "-%", "Total"},
                              {"1", "", "12", "Coffee (Resumed)", "1", "3.20", "", "3.20"},
                              {"2", "", "12", "Coffee (New Entry)", "1", "3.20", "", "3.20"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 8; ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            // The text is always black because the cell backgrounds are fixed light colours,
            // whatever the theme.
            item->setForeground(Qt::black);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            // the header row and the first column are the grid's fixed cells
            item->setBackground(r == 0 || c == 0 ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::white));
            Preview->setItem(r, c, item);
        }

    auto* gbCols = new QGroupBox("Column Widths", this);
    gbCols->setGeometry(8, 130, 360, 260);
    const char* names[8] = {"Item Line Number", "Seat at Table", "PLU Number", "Description",
                            "Quantity",         "Price",         "Discount",   "Total"};
    for (int i = 0; i < 8; ++i) {
        Label(gbCols, names[i], 10, 24 + i * 28, 160);
        Weights[static_cast<size_t>(i)] = Spin(gbCols, QString("seColumn%1").arg(i), 0, 999, 200, 24 + i * 28, 80);
        connect(Weights[static_cast<size_t>(i)], &QSpinBox::valueChanged, this, [this] {
            if (!FLoading) ColumnsChanged();
        });
    }
    Label(this, "Menu Font Size", 380, 140, 150);
    seFontSize = Spin(this, "seFontSize", 6, 40, 540, 140);
    Label(this, "Row Height", 380, 172, 150);
    seRowHeight = Spin(this, "seRowHeight", 10, 100, 540, 172);
    cbNoGridLines = new QCheckBox("Do not show the borders of the selling grid ", this);
    cbNoGridLines->setObjectName("cbNoGridLines");
    cbNoGridLines->setGeometry(380, 206, 300, 24);
    auto* shade = new QLabel("Shading Intensity for Resumed Items", this);
    shade->setGeometry(380, 240, 290, 24);
    seShading = Spin(this, "seShading", 0, 100, 540, 268);
    seShading->setSuffix(" %");
    // Set before the signal is connected, so that creating the page does not store a shade.
    seShading->setValue(10);

    // The sample follows the box even while loading; only the write is held back. The row height
    // and grid line handlers work the same way.
    connect(seFontSize, &QSpinBox::valueChanged, this, [this](int v) {
        QFont f = Preview->font();
        f.setPointSize(v);
        Preview->setFont(f);
        if (!FLoading && LIni) LIni->WriteInteger("MainForm", "FontSize", v);
    });
    connect(seRowHeight, &QSpinBox::valueChanged, this, [this](int v) {
        Preview->verticalHeader()->setDefaultSectionSize(v);
        // The three existing rows are set one by one as well, so they do not depend on the
        // header's default.
        for (int r = 0; r < 3; ++r) Preview->setRowHeight(r, v);
        if (!FLoading && LIni) LIni->WriteInteger("MainForm", "SellRowHeight", v);
    });
    connect(cbNoGridLines, &QCheckBox::toggled, this, [this](bool on) {
        Preview->setShowGrid(!on);
        if (!FLoading && Ini) Ini->WriteBoolSetting(kNoGridLines, on);
    });
    connect(seShading, &QSpinBox::valueChanged, this, [this](int p) {
        if (FLoading) return;
        const int colour = MainRules::ResumedShade(p);
        if (LIni) LIni->WriteInteger("Color", "BkResumed", colour);
        ShadeRow(colour);
    });
}

void TSellAreaPage::ShadeRow(int Colour) {
    // 0x00BBGGRR
    const QColor c(Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF);
    // The low byte is red: 0x00C0FF gives red 0xFF, green 0xC0 and blue 0. Only row 1, the resumed
    // sample, is shaded, and column 0 is left out because it imitates a fixed cell.
    for (int col = 1; col < 8; ++col) Preview->item(1, col)->setBackground(c);
}

void TSellAreaPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Stays set until all eight weights are in; otherwise the first one loaded would store a
    // mixture of new and old weights.
    FLoading = true;
    // The preview is as wide as the sales grid beside the menus.
    TZelMenu* m = ZelMenu();
    // What the menus leave of the form. With a form of 1024, gaps of 5, three main columns of 100
    // and one secondary of 80, it is 1024 - 315 - 85 - 15 = 609.
    int width = FormWidth;
    if (m && Ini) {
        width -= (m->GetButGap() + m->GetButWid()) * Ini->MainCols.GetValue();
        width -= (m->GetSecButGap() + m->GetSecButWid()) * Ini->SecCols.GetValue();
        width -= 2 * m->GetButGap() + m->GetSecButGap();
    }
    // The upper limit leaves 8 pixels on either side of the page: on a page 600 wide, 609 becomes
    // 584.
    Preview->setGeometry(8, 8, std::clamp(width, 100, this->width() > 16 ? this->width() - 16 : 100), 110);
    seFontSize->setValue(LIni ? LIni->ReadInteger("MainForm", "FontSize", 12) : 12);
    seRowHeight->setValue(LIni ? LIni->ReadInteger("MainForm", "SellRowHeight", 30) : 30);
    cbNoGridLines->setChecked(Ini && Ini->ReadBoolSetting(kNoGridLines));
    // Set directly because toggled is not sent when the box already has the loaded state.
    Preview->setShowGrid(!cbNoGridLines->isChecked());
    ShadeRow(LIni ? LIni->ReadInteger("Color", "BkResumed", 0xE5E5E5) : 0xE5E5E5);
    std::string store;
    const auto w = MainRules::SellAreaWeights(LIni ? LIni->ReadString("MainForm", "Columns", MainRules::kDefaultColumns)
                                                   : std::string(MainRules::kDefaultColumns),
                                              store);
    for (size_t i = 0; i < w.size(); ++i) Weights[i]->setValue(w[i]);
    FLoading = false;
    // Called once after loading, when the preview has its final width, from which the column
    // widths are worked out.
    ColumnsChanged();
}

// Shares the preview's width among the columns by weight, then stores the weights as one text.
void TSellAreaPage::ColumnsChanged() {
    MainRules::TWeights w{};
    for (size_t i = 0; i < w.size(); ++i) w[i] = Weights[i]->value();
    const auto widths = MainRules::PreviewColumnWidths(Preview->width(), w);
    for (int c = 0; c < 8; ++c) Preview->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    const std::string text = MainRules::JoinWeights(w);
    // Written only when the text differs from the stored one, so showing the page again with the
    // same weights does not write.
    if (LIni && LIni->ReadString("MainForm", "Columns", "") != text) LIni->WriteString("MainForm", "Columns", text);
}
