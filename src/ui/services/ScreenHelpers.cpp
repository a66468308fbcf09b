/*
 * Helpers that screens share for checking number boxes, choosing files and folders, painting
 * buttons and grid check boxes, and writing an object tree as text. Both choosers set up their
 * dialog through PrepareFileDialog before showing it, and a chosen folder then passes through
 * ChosenPathText, which refuses a path that cannot be stored. SetButtonImage relies on
 * DrawButtonBitmap and judges by the pixmap's size whether a new face was painted.
 */
#include "ui/services/ScreenHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Currency.h"
#include "ui/services/AnsiText.h"
#include "ui/services/TypedText.h"

// True means the caller may go on. With fix set, unreadable text becomes "0.00" and an empty box
// is left empty, both passing; without it the text is selected, the box takes the focus if it can,
// and the answer is false.
bool ValidateFloatEdit(QWidget* control, bool fix) {
    auto* edit = qobject_cast<QLineEdit*>(control);
    if (!edit) return false;
    const std::string text = QToAnsi(edit->text());   // not stored: a number's check
    Currency value;
    if (Currency::TryParse(text, value)) return true;
    if (fix) {
        if (!text.empty()) edit->setText(QStringLiteral("0.00"));
        return true;
    }
    edit->selectAll();
    if (edit->isEnabled() && edit->isVisible() && edit->focusPolicy() != Qt::NoFocus) edit->setFocus();
    QApplication::beep();
    return false;
}

void PrepareFileDialog(QFileDialog& dialog) {
    // The steps below reach into the dialog's own child widgets and layout, which a native dialog
    // would not offer.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(900, 560);
    // The name takes the room left; size, type and date keep their whole text.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    // A kiosk shows no window titles: the caption stands at the top inside the dialog.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // The caption label doubles as a mark that the grid was already shifted, so a second call does
    // not add another row.
    if (!grid || dialog.findChild<QLabel*>(QStringLiteral("lCaption"))) return;
    struct TCell {
        QLayoutItem* Item;
        int Row, Column, Rows, Columns;
    };
    // Positions are noted for the whole grid before anything is taken out, because an item's
    // position can be asked just while the grid holds it.
    std::vector<TCell> cells;
    for (int i = 0; i < grid->count(); ++i) {
        TCell c{grid->itemAt(i), 0, 0, 1, 1};
        grid->getItemPosition(i, &c.Row, &c.Column, &c.Rows, &c.Columns);
        cells.push_back(c);
    }
    while (grid->count() > 0) grid->takeAt(0);
    // Goes from the bottom up so that each stretch is read before it is overwritten: stretches 0,
    // 1 in rows 0, 1 move to rows 1, 2. From the top down, row 0's value would spread through all
    // rows.
    for (int r = grid->rowCount() - 1; r >= 0; --r) grid->setRowStretch(r + 1, grid->rowStretch(r));
    grid->setRowStretch(0, 0);
    for (const TCell& c : cells) grid->addItem(c.Item, c.Row + 1, c.Column, c.Rows, c.Columns, c.Item->alignment());
    auto* caption = new QLabel(dialog.windowTitle(), &dialog);
    caption->setObjectName(QStringLiteral("lCaption"));
    QFont f = caption->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    caption->setFont(f);
    grid->addWidget(caption, 0, 0, 1, std::max(1, grid->columnCount()));
}

QString ChooseFile(QWidget* owner, const QString& title, const QString& file, const QStringList& filters, bool save) {
    QFileDialog dialog(owner, title);
    // Must follow the title, which is copied into the caption label at this point.
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    dialog.selectFile(file);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

// Runs the checks in order: characters that can be stored, then line breaks, then the field's
// rule. The first failure supplies the complaint, and the text is emptied with it so that a
// refused path is not used by mistake.
TTypedText ChosenPathText(const QString& Chosen, const std::string& Label, const TFieldRule* Rule) {
    TTypedText out = TypedText(Chosen, Label);
    if (!out.Ok()) return out;
    // a file name may hold a line break; no setting or line of a file keeps one
    TFieldRule rule = Rule ? *Rule : TFieldRule{};
    if (!Rule) rule.Def.Type = 'M';
    rule.Lines = false;
    if (out.Text.find_first_of("\r\n") != std::string::npos) out.Complaint = Label + " cannot hold a line break";
    else out.Complaint = FieldComplaint(Label, rule, out.Text);
    if (!out.Ok()) out.Text.clear();
    return out;
}

// Path is written just on success; after a refusal it keeps its earlier value.
bool ChosenPathText(const QString& Chosen, const std::string& Label, const TFieldRule* Rule, std::string& Path) {
    TTypedText path = ChosenPathText(Chosen, Label, Rule);
    if (!path.Ok()) {
        if (PosGlobals) PosGlobals->MessageOk(path.Complaint, "Sorry");
        return false;
    }
    Path = std::move(path.Text);
    return true;
}

bool BrowseForFolder(QWidget* owner, std::string& folder) {
    QFileDialog dialog(owner, QStringLiteral("Please specify a directory"), AnsiToQ(folder));
    PrepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    QString chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                         ? dialog.selectedFiles().first()
                         : QString();
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) return false;
    // The result ends in a slash: /srv/data becomes /srv/data/, while the root, already ending in
    // one, stays as it is.
    if (!chosen.endsWith(QLatin1Char('/'))) chosen += QLatin1Char('/');
    // A name Windows-1252 cannot hold would be kept with "?" in it: another folder.
    return ChosenPathText(chosen, "The folder's path", nullptr, folder);
}

void DrawGridCheckBox(QPainter& canvas, QRect& rect, bool checked) {
    canvas.fillRect(rect, canvas.background());
    QStyle* style = QApplication::style();
    QStyleOptionButton frame;
    frame.rect = rect;
    frame.state = QStyle::State_Enabled | QStyle::State_Raised;
    style->drawPrimitive(QStyle::PE_PanelButtonCommand, &frame, &canvas);
    // This shrinks the caller's rectangle too: a 20 by 20 cell comes back as 16 by 16, moved in by
    // 2 on each side.
    rect.adjust(2, 2, -2, -2);
    QStyleOptionButton box;
    box.rect = rect;
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &canvas);
}

// Leaves glyph as it was when there is no control, no readable picture or no room to paint.
// Otherwise the picture is stretched to the control's size less 2 each way, whatever its
// proportions.
void DrawButtonBitmap(const QWidget* control, QPixmap& glyph, const QFont& font, const std::string& picturePath,
                      const QString& caption) {
    const QString path = AnsiToQ(picturePath);
    if (!control || !QFileInfo(path).isFile()) return;
    QImage picture(path);
    if (picture.isNull()) return;
    const int w = control->width(), h = control->height();
    if (w <= 2 || h <= 2) return;
    QImage face(w - 2, h - 2, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter p(&face);
        p.drawImage(face.rect(), picture);
        p.setFont(font);
        p.setPen(control->palette().color(QPalette::ButtonText));
        p.setBrush(Qt::NoBrush);
        const int textWidth = p.fontMetrics().horizontalAdvance(caption);
        // The height given is the text's baseline, not its top. On a 100 by 30 control, a caption
        // 40 wide starts at x 30 with its baseline at y 21.
        p.drawText(w / 2 - textWidth / 2, h / 2 + 6, caption);
    }
    glyph = QPixmap::fromImage(face);
    // Pixels of exactly this magenta become transparent.
    glyph.setMask(glyph.createMaskFromColor(QColor(0xFF, 0x00, 0xFF)));
}

void SetButtonImage(QAbstractButton* button, const std::string& picturePath) {
    if (!button) return;
    QPixmap glyph = button->icon().pixmap(button->iconSize());
    DrawButtonBitmap(button, glyph, button->font(), picturePath, button->text());
    // An unpainted glyph is still the old icon, which normally differs in size from the face: an
    // 80 by 30 button expects 78 by 28.
    if (glyph.isNull() || glyph.size() != QSize(button->width() - 2, button->height() - 2)) return;
    button->setIcon(QIcon(glyph));
    // Without this the button would scale the face down to its former icon size.
    button->setIconSize(glyph.size());
}

namespace {

QString ValueText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QString: {
        QString s = v.toString();
        // Quotes inside the text are doubled so the closing one stays clear: O'Brien is written as
        // 'O''Brien'.
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QRect: {
        QRect r = v.toRect();
        return QStringLiteral("(%1, %2, %3, %4)").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: return QStringLiteral("(%1, %2)").arg(v.toSize().width()).arg(v.toSize().height());
    case QMetaType::QPoint: return QStringLiteral("(%1, %2)").arg(v.toPoint().x()).arg(v.toPoint().y());
    // A type with no text form gives an empty string, which WriteObject takes as the sign to leave
    // the property out.
    default: return v.toString();
    }
}

void WriteObject(const QObject* o, int depth, QString& out) {
    const QString indent(depth * 2, QLatin1Char(' '));
    out += indent + QStringLiteral("object ") + o->objectName() + QStringLiteral(": ") +
           QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('\n');
    const QMetaObject* meta = o->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        QMetaProperty prop = meta->property(i);
        // The name already stands in the object's heading line, so it is not repeated as a
        // property.
        if (!prop.isStored() || !prop.isReadable() || qstrcmp(prop.name(), "objectName") == 0) continue;
        QString value = ValueText(prop.read(o));
        if (value.isEmpty() && prop.typeId() != QMetaType::QString) continue;   // nothing readable as text
        out += indent + QStringLiteral("  ") + QString::fromLatin1(prop.name()) + QStringLiteral(" = ") + value + QLatin1Char('\n');
    }
    // A child without a name is passed over together with everything below it, even named objects.
    for (const QObject* child : o->children())
        if (!child->objectName().isEmpty()) WriteObject(child, depth + 1, out);
    out += indent + QStringLiteral("end\n");
}

} // namespace

QString ComponentToText(const QObject* component) {
    QString out;
    if (component) WriteObject(component, 0, out);
    return out;
}

// A bar marks a line break: "Price|each" becomes two lines.
QString MakeMultiLineCaption(const QString& caption) {
    QString out = caption;
    out.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return out;
}
