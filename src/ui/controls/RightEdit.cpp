/*
 * Right-aligns amount edits when Qt polishes them, by object and parent name for TEdit and by
 * bound field for TDBEdit. The names and DataField must therefore be set before the edit is first
 * shown.
 */
#include "ui/controls/RightEdit.h"

#include <QEvent>

namespace {

bool InList(const QString& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

void AlignRight(QLineEdit* edit) { edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter); }

} // namespace

bool EditWantsRightAlign(const QString& editName, const QString& parentName) {
    return InList(editName, {"ID_Count", "idQuickPay", "ID_PartPay", "eTotal", "ID_Total"}) ||
           InList(parentName, {"fCashup", "fContinuousWeigh", "gbAddDebtor", "fGoodsReceived"});
}

bool DataFieldWantsRightAlign(const QString& fieldName) {
    // Case is ignored: "SalePrice" matches, while "PriceName" does not, because a field that also
    // contains "name" is left alone.
    const QString lower = fieldName.toLower();
    return lower.contains(QLatin1String("price")) && !lower.contains(QLatin1String("name"));
}

bool TEdit::event(QEvent* e) {
    if (e->type() == QEvent::Polish) {
        // An edit without a parent is matched by its own name alone.
        const QWidget* parent = parentWidget();
        if (EditWantsRightAlign(objectName(), parent ? parent->objectName() : QString())) AlignRight(this);
    }
    return QLineEdit::event(e);
}

bool TDBEdit::event(QEvent* e) {
    if (e->type() == QEvent::Polish && DataFieldWantsRightAlign(FDataField)) AlignRight(this);
    return QLineEdit::event(e);
}
