/*
 * Colours the tabs and pages of a tab widget from a fixed list. ColourTabSheets stores each colour
 * as tab data, which the installed style reads back while painting and TabSheetColour returns to
 * callers. Tabs added later have no colour until ColourTabSheets runs again.
 */
#include "ui/controls/TabColours.h"

#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>

#include "ui/controls/WinColors.h"

const std::array<uint32_t, 9> TabSheetColours = {0xD7E9EA, 0xE4D4F9, 0xDAF4CF, 0xA7F2FF, 0xF2E2C7,
                                                 0xE5E5E5, 0xB9D9FF, 0xEFC4D5, 0xFFFFFF};

namespace {

// Paints each tab in the colour kept in its tab data.
class TColouredTabStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override {
        QProxyStyle::drawControl(element, opt, p, w);
        // Just the shape is tinted, after the base style has drawn it. The label is a separate
        // element drawn later, so the text stays on top.
        if (element != CE_TabBarTabShape) return;
        const auto* bar = qobject_cast<const QTabBar*>(w);
        if (!bar) return;
        const int index = bar->tabAt(opt->rect.center());
        const QColor c = bar->tabData(index).value<QColor>();
        if (c.isValid()) p->fillRect(opt->rect.adjusted(2, 2, -2, 0), c);
    }
};

} // namespace

void ColourTabSheets(QTabWidget* pages) {
    QTabBar* bar = pages->tabBar();
    if (!dynamic_cast<TColouredTabStyle*>(bar->style())) {
        auto* style = new TColouredTabStyle();
        // setStyle does not take ownership, so the bar is made the parent and frees the style.
        style->setParent(bar);
        bar->setStyle(style);
    }
    for (int i = 0; i < pages->count(); ++i) {
        // The list repeats: with nine colours, the tab at index 9 gets the colour of index 0.
        const QColor c = WinColor(TabSheetColours[size_t(i) % TabSheetColours.size()]);
        bar->setTabData(i, c);
        QWidget* page = pages->widget(i);
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, c);
        page->setPalette(pal);
        page->setAutoFillBackground(true);
    }
    bar->update();
}

QColor TabSheetColour(const QTabWidget* pages, int index) {
    return pages->tabBar()->tabData(index).value<QColor>();
}
