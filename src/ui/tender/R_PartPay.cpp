/*
 * Shows part payments as a list in which one string carries a whole entry, its fields split by the
 * byte A6. Fill stores the strings unparsed; the delegate turns each back into bytes and asks the
 * static ListMeasureItem and ListDrawItem for height and text positions, so the layout needs no
 * painter. Opened on its own, the page keeps OpenPage running an event loop until ClosePage or
 * hiding ends it; docked in a host, OpenPage returns at once.
 */
#include "ui/tender/R_PartPay.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "common/MiniAwk.h"
#include "ui/services/AnsiText.h"

namespace {

// Paints each entry from ListDrawItem; its height from ListMeasureItem.
class TPartPayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& i) const override {
        // The text goes back to the single-byte code page because the fields are split at one
        // byte.
        return {0, TfR_PartPay::ListMeasureItem(QToAnsi(i.data().toString()))};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        const QRect r = o.rect;
        const auto item = TfR_PartPay::ListDrawItem(QToAnsi(i.data().toString()), i.row(), r.left(), r.top(), r.right());
        p->save();
        p->fillRect(r, QColor::fromRgb(item.Background));
        p->setPen(Qt::black);
        const QFontMetrics fm = o.fontMetrics;
        for (const auto& t : item.Texts) {
            const QString text = AnsiToQ(t.Text);
            const int x = t.RightAligned ? t.X - fm.horizontalAdvance(text) : t.X;
            // drawText at a point takes the baseline, while Y is the top of the line, so the
            // ascent is added.
            p->drawText(QPoint(x, t.Y + fm.ascent()), text);
        }
        p->restore();
    }
};

}  // namespace

TfR_PartPay::TfR_PartPay(QWidget* Owner) : TfZelChild(QStringLiteral("Part Payments"), Owner) { Build(); }

TfR_PartPay::TfR_PartPay(InPanel, QWidget* Host) : TfZelChild(InPanel{}, QStringLiteral("Part Payments"), Host) {
    Build();
}

void TfR_PartPay::Build() {
    setObjectName("fR_PartPay");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Part Payments"), this);
    heading->setObjectName("lHeading");
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet("font-size: 16px; font-weight: bold; padding: 6px;");
    layout->addWidget(heading);
    List = new QListWidget(this);
    List->setObjectName("List");
    List->setItemDelegate(new TPartPayDelegate(List));
    // Row heights differ with the number of tenders; uniform sizes would give all rows the height
    // of one.
    List->setUniformItemSizes(false);
    layout->addWidget(List, 1);
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName("ButtonPanel");
    ButtonPanel->setFixedHeight(53);
    auto* buttons = new QHBoxLayout(ButtonPanel);
    CM_OK = new QPushButton(QStringLiteral("&OK"), ButtonPanel);
    CM_OK->setObjectName("CM_OK");
    CM_OK->setFixedSize(100, 37);
    buttons->addStretch();
    buttons->addWidget(CM_OK);
    layout->addWidget(ButtonPanel);
    connect(CM_OK, &QPushButton::clicked, this, [this] { ClosePage(); });
    StyleButtons();
}

void TfR_PartPay::StyleButtons() {
    // The colours are read at the moment of the call, so a later palette change shows only after
    // another call.
    CM_OK->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; font-size: 12pt; }")
                             .arg(QApplication::palette().color(QPalette::Button).name(),
                                  QApplication::palette().color(QPalette::WindowText).name()));
}

void TfR_PartPay::Fill(const std::vector<std::string>& Entries) {
    List->clear();
    for (const std::string& e : Entries) List->addItem(AnsiToQ(e));
}

int TfR_PartPay::ListMeasureItem(const std::string& Entry) {
    const TAwkParser fields('\xA6', Entry);
    // Clerk, time and two tenders are 4 fields: 16 * 3 + 2 = 50, one heading line and two tender
    // lines. It must agree with the 16-pixel step in ListDrawItem, or rows get cut off.
    return 16 * (fields.Count() - 1) + 2;
}

// With fields Ann, 0930 and Cash$12.50 the heading reads "Taken By: Ann  At: 09:30". Below it come
// "Cash" at Left + 22, "$" ending at Right - 90, "12" ending at Right - 50 and ".50" starting
// there, so the decimal points line up down the list.
TfR_PartPay::TDrawnItem TfR_PartPay::ListDrawItem(const std::string& Entry, int Index, int Left, int Top, int Right) {
    const TAwkParser f('\xA6', Entry);
    TDrawnItem item;
    item.Background = Index % 2 == 1 ? 0xE8E8FFu : 0xE8FFE8u;
    const std::string time = f.Field(2);
    // The size test guards substr(2, 2), which throws on a time shorter than two characters; the
    // first substr accepts even an empty one.
    item.Texts.push_back({"Taken By: " + f.Field(1) + "  At: " + time.substr(0, 2) + ":" +
                              (time.size() > 2 ? time.substr(2, 2) : std::string()),
                          Left + 2, Top + 2, false});
    int y = Top + 2;
    for (int i = 3; i <= f.Count(); ++i) {
        y += 16;
        const std::string field = f.Field(i);
        const size_t dollar = field.find('$');
        item.Texts.push_back({field.substr(0, dollar), Left + 22, y, false});
        // A field without "$" is drawn as a name alone, with no amount.
        if (dollar == std::string::npos) continue;
        const std::string amount = field.substr(dollar + 1);
        const size_t dot = amount.find('.');
        item.Texts.push_back({"$", Right - 90, y, true});
        item.Texts.push_back({amount.substr(0, dot), Right - 50, y, true});
        if (dot != std::string::npos) item.Texts.push_back({amount.substr(dot), Right - 50, y, false});
    }
    return item;
}

void TfR_PartPay::OpenPage() {
    // OK is needed only when free-standing; a docked page is closed by its host.
    ButtonPanel->setVisible(!Embedded());
    TfZelChild::OpenPage();
    if (Embedded()) return;
    setWindowModality(Qt::ApplicationModal);
    show();
    // Set before the loop and after show(), as the loop needs both the flag and a visible window
    // to start. Hiding the window by other means than OK ends it too.
    FRunning = true;
    while (FRunning && isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FRunning = false;
}

void TfR_PartPay::ClosePage() {
    // Cleared first, so the loop in OpenPage ends whatever the base class does on closing.
    FRunning = false;
    if (Embedded()) {
        hide();
        return;
    }
    TfZelChild::ClosePage();
}
