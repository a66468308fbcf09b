#include "ui/setup/TablePages.h"

#include <QBoxLayout>
#include <QPushButton>

#include "bpl/shell/ZelData.h"

void AddNavigatorButtons(QWidget* Page, QBoxLayout* Row, std::initializer_list<const char*> Captions,
                         std::function<void(const QString&)> OnClick) {
    for (const char* c : Captions) {
        auto* btn = new QPushButton(c, Page);
        btn->setObjectName(QString("nav") + c);
        btn->setFocusPolicy(Qt::NoFocus);
        const QString caption = c;
        QObject::connect(btn, &QPushButton::clicked, Page, [OnClick, caption] { OnClick(caption); });
        Row->addWidget(btn);
    }
}

void ReleaseTable(TDMTable& Table, bool KeepFilter) {
    if (Table.Active()) {
        if (Table.State() != TDataSetState::Browse) Table.Cancel();
        Table.Close();
    }
    if (!KeepFilter) Table.SetFiltered(false);
}

void PostPending(TDMTable& Table) {
    if (Table.Active() && Table.State() != TDataSetState::Browse) Table.Post();
}

void ReleaseTableQuietly(TDMTable& Table, bool KeepFilter) noexcept {
    try {
        ReleaseTable(Table, KeepFilter);
    } catch (const std::exception&) {
        // freeing never raises; ClosePage told already
    }
}
