/*
 * Keeps a list that maps two-character pump ids to item numbers, each entry held as one
 * "id=number" text, and stores it in the settings. OpenPage fills the list, Add, Replace and
 * Delete change it on screen, and ClosePage writes it back. FSamples marks a list of mere samples
 * that must not be saved, and FTyped marks boxes whose text has not gone into the list. Add,
 * Replace and Delete call Edited before they touch the list, which clears FSamples. The page sits
 * in a host panel or, through ShowFuelConfig, runs as a modal window with its own event loop.
 */
#include "ui/setup/FuelConfig.h"

#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "ui/controls/TabColours.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"

namespace {
const char* const kSection = "FuelPump";
const char* const kSamples[] = {"02=P12345", "03=P54321"};
// The id length is both the most the box accepts and the exact length TypedEntry demands; the item
// number has only an upper limit.
constexpr int kIdLength = 2, kPluLength = 18;

// An entry drawn as its pump id at 2 pixels and its item number at 80, without the "=".
class TEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style draws the item with its text emptied, which gives the background and selection,
    // and the two parts are drawn over it. "02=P12345" shows "02" at 2 and "P12345" at 80.
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        QStyleOptionViewItem opt = o;
        initStyleOption(&opt, i);
        const QString text = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const int eq = text.indexOf('=');
        // The view uses the same painter for other items, so the pen is put back afterwards.
        p->save();
        p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // An item's own colour, such as the grey of the samples, is used only while it is not
        // selected; otherwise it would replace the highlight's text colour.
        if (auto fg = i.data(Qt::ForegroundRole); fg.isValid() && !(opt.state & QStyle::State_Selected))
            p->setPen(fg.value<QBrush>().color());
        const QRect r = opt.rect;
        p->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text.left(eq));
        p->drawText(r.adjusted(80, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text.mid(eq + 1));
        p->restore();
    }
};

void Tell(const std::string& Text, const char* Title = "POS") {
    if (PosGlobals) PosGlobals->MessageOk(Text, Title);
}

// One part of an entry as the settings table's VALUE holds it: the "=" between the parts
// is no part of either.
std::string PartComplaint(const QString& Typed, const std::string& Label, std::string& Part) {
    // An empty return means the part is accepted and Part holds it trimmed. The "=" is refused
    // because entries are split at the first one: an id "A=" would read back as "A", with the rest
    // taken for the item number.
    const TTypedText typed = TypedText(Typed, Label);
    if (!typed.Ok()) return typed.Complaint;
    Part = zeldata::TrimText(typed.Text);
    if (Part.empty()) return Label + " must be filled in";
    if (Part.find('=') != std::string::npos) return Label + " cannot hold the character '='";
    return FieldComplaint(Label, SettingRule(TDBFIni::kValueWidth), Part);
}
} // namespace

TfS_FuelConfig::TfS_FuelConfig(QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, "Fuel Pump System Configuration", Host), Links(std::move(L)) {
    Build();
}

TfS_FuelConfig::TfS_FuelConfig(TSetupLinksUi L) : TfZelChild("Fuel Pump System Configuration"), Links(std::move(L)) {
    Build();
}

void TfS_FuelConfig::Build() {
    setObjectName("fS_FuelConfig");
    auto* outer = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName("Pages");
    outer->addWidget(Pages);

    auto* map = new QWidget;
    auto* ml = new QHBoxLayout(map);
    auto* left = new QGridLayout;
    ePumpId = new QLineEdit(map);
    ePumpId->setObjectName("ePumpId");
    ePumpId->setMaxLength(kIdLength);
    ePlu = new QLineEdit(map);
    ePlu->setObjectName("ePlu");
    ePlu->setMaxLength(kPluLength);
    left->addWidget(new QLabel("Pump ID", map), 0, 0);
    left->addWidget(ePumpId, 0, 1);
    left->addWidget(new QLabel("PLU Number", map), 1, 0);
    left->addWidget(ePlu, 1, 1);
    btnAdd = new QPushButton("Add New Entry", map);
    btnAdd->setObjectName("btnAdd");
    btnReplace = new QPushButton("Replace Entry", map);
    btnReplace->setObjectName("btnReplace");
    btnDelete = new QPushButton("Delete Entry", map);
    btnDelete->setObjectName("btnDelete");
    left->addWidget(btnAdd, 2, 0, 1, 2);
    left->addWidget(btnReplace, 3, 0, 1, 2);
    left->addWidget(btnDelete, 4, 0, 1, 2);
    left->setRowStretch(5, 1);
    ml->addLayout(left);
    lbEntries = new QListWidget(map);
    lbEntries->setObjectName("lbEntries");
    // Sorting moves rows as entries are added or renamed, so a row number is not to be relied on
    // after a change.
    lbEntries->setSortingEnabled(true);
    // The list does not take ownership of a delegate, so the list is made its parent to have it
    // deleted along.
    lbEntries->setItemDelegate(new TEntryDelegate(lbEntries));
    ml->addWidget(lbEntries, 1);
    Pages->addTab(map, "Pump ID to PLU");

    auto* conf = new QWidget;
    auto* cl = new QVBoxLayout(conf);
    cl->addWidget(new QLabel("The following messages format is expected on the scanner port:", conf));
    auto* sample = new QLabel(conf);
    sample->setObjectName("lSample");
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    sample->setFont(mono);
    // In this sample the "02" after the "P" is the pump id that the first tab maps.
    sample->setText("\nP02 UNLEADED @$1.300/L   3.80L     $4.94  07/08/06  07:50pm  0018\n\n"
                    "Total                              $4.94");
    sample->setFrameStyle(QFrame::Box);
    cl->addWidget(sample);
    cl->addStretch();
    Pages->addTab(conf, "Configuration");
    ColourTabSheets(Pages);

    for (QLineEdit* e : {ePumpId, ePlu}) {
        e->installEventFilter(this);
        // textEdited fires for the user's typing but not for setText, so Pick can fill the boxes
        // without marking them as typed.
        connect(e, &QLineEdit::textEdited, this, [this] { FTyped = true; });
    }
    connect(btnAdd, &QPushButton::clicked, this, [this] { Add(); });
    connect(btnReplace, &QPushButton::clicked, this, [this] { Replace(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { Delete(); });
    connect(lbEntries, &QListWidget::currentRowChanged, this, [this](int r) { Pick(r); });
    resize(620, 400);
}

std::vector<std::string> TfS_FuelConfig::Entries() const {
    std::vector<std::string> out;
    for (int i = 0; i < lbEntries->count(); ++i) out.push_back(QToAnsi(lbEntries->item(i)->text()));   // not typed: entries the prompt took whole
    return out;
}

// Entries are read from "Data1" up to "Count", and a missing one reads as "00=1234". With no
// settings object, or a count of zero or less, the samples are shown instead.
void TfS_FuelConfig::OpenPage() {
    lbEntries->clear();
    const int count = Ini ? Ini->ReadInteger(kSection, "Count", 0) : 0;
    // A store without entries sees two samples, greyed; they are saved only once the
    // user changes the list.
    FSamples = count <= 0;
    if (FSamples) {
        for (const char* s : kSamples) {
            auto* it = new QListWidgetItem(s, lbEntries);
            it->setForeground(Qt::gray);
        }
    } else {
        for (int i = 1; i <= count; ++i)
            lbEntries->addItem(AnsiToQ(Ini->ReadString(kSection, "Data" + std::to_string(i), "00=1234")));
    }
    TfZelChild::OpenPage();
}

void TfS_FuelConfig::ClosePage() {
    // An entry typed and never added would be lost without a word.
    if (FTyped && !(ePumpId->text().trimmed().isEmpty() && ePlu->text().trimmed().isEmpty())) {
        const QString typed = ePumpId->text().trimmed() + "=" + ePlu->text().trimmed();
        if (lbEntries->findItems(typed, Qt::MatchExactly).isEmpty()) {
            Tell("Pump ID " + QToAnsi(ePumpId->text().trimmed()) + " and PLU Number " + QToAnsi(ePlu->text().trimmed()) +   // not stored: told
                     " were typed but not added: press Add New Entry, or clear the boxes.",
                 "Sorry");
            throw EAbort();   // the holder asks whether to leave the page without its changes
        }
    }
    // Untouched samples are never written. Once the user has deleted every entry a count of 0 is
    // stored, and the next opening shows the samples again.
    if (Ini && !FSamples) {
        const std::vector<std::string> entries = Entries();
        try {
            // Keys beyond the new count are not removed, only no longer read by OpenPage: after a
            // cut from three entries to two, "Data3" stays behind unused.
            Ini->WriteInteger(kSection, "Count", int32_t(entries.size()));
            for (size_t i = 0; i < entries.size(); ++i)
                Ini->WriteString(kSection, "Data" + std::to_string(i + 1), entries[i]);
            // Replaced only after the writes have gone through, so a failed save leaves the list
            // in memory as it was.
            Ini->FuelPumps = entries;
        } catch (const std::exception& e) {
            Tell(FailureText(e, "The fuel pumps", "saved"));
            throw;   // the holder keeps the page and its list
        }
    }
    TfZelChild::ClosePage();
}

// Closed comes after the base class has handled the event; it is what ends the wait in
// ShowFuelConfig.
void TfS_FuelConfig::closeEvent(QCloseEvent* e) {
    TfZelChild::closeEvent(e);
    emit Closed();
}

// Turns the samples into ordinary entries, removing their grey, so that ClosePage saves them along
// with the user's change. Calling it again does nothing.
void TfS_FuelConfig::Edited() {
    if (!FSamples) return;
    FSamples = false;
    for (int i = 0; i < lbEntries->count(); ++i) lbEntries->item(i)->setData(Qt::ForegroundRole, QVariant());
}

// Copies the selected entry into the boxes. The list reports row -1 when nothing is current, which
// is ignored, and an entry without "=" goes whole into the id box.
void TfS_FuelConfig::Pick(int Row) {
    if (Row < 0 || Row >= lbEntries->count()) return;
    const QString text = lbEntries->item(Row)->text();
    const int eq = text.indexOf('=');
    ePumpId->setText(text.left(eq));
    ePlu->setText(eq < 0 ? QString() : text.mid(eq + 1));
    // The boxes now repeat a listed entry, so ClosePage has nothing to warn about.
    FTyped = false;
}

// Both boxes are checked before anything is told, so one message can name both complaints. An id
// "2" is refused for its length, while "02" with "P12345" gives "02=P12345". An empty result means
// refusal, as an accepted entry has at least the "=".
QString TfS_FuelConfig::TypedEntry() {
    std::vector<std::string> refused;
    std::string id, plu;
    if (std::string c = PartComplaint(ePumpId->text(), "Pump ID", id); !c.empty()) refused.push_back(c);
    // the pump reader takes the two characters after the docket's "P": a shorter id is never found
    else if (int(id.size()) != kIdLength)
        refused.push_back("Pump ID must be " + std::to_string(kIdLength) + " characters, as the pump's docket prints it");
    if (std::string c = PartComplaint(ePlu->text(), "PLU Number", plu); !c.empty()) refused.push_back(c);
    if (!refused.empty()) {
        Tell(RefusalText(refused), "Sorry");
        return {};
    }
    return AnsiToQ(id + "=" + plu);
}

void TfS_FuelConfig::Add() {
    const QString entry = TypedEntry();
    if (entry.isEmpty()) return;
    const QString id = entry.left(entry.indexOf('='));
    // Only the first entry of a pump is ever used: a second one replaces it, if wanted.
    for (int i = 0; i < lbEntries->count(); ++i) {
        const QString text = lbEntries->item(i)->text();
        if (text.left(text.indexOf('=')) != id) continue;
        // Without PosGlobals the question cannot be asked, and the existing entry is kept.
        if (!PosGlobals || !PosGlobals->MessageYesNo("Pump ID " + QToAnsi(id) + " is already mapped to " +   // not stored: told in the question
                                                         QToAnsi(text.mid(text.indexOf('=') + 1)) +
                                                         ". Replace that entry?",
                                                     "POS"))
            return;
        Edited();
        lbEntries->item(i)->setText(entry);
        lbEntries->sortItems();
        FTyped = false;
        // The loop must end here: the changed text may have moved the row, so i need not point to
        // the same entry any more.
        return;
    }
    Edited();
    lbEntries->addItem(entry);
    FTyped = false;
}

void TfS_FuelConfig::Replace() {
    QListWidgetItem* it = lbEntries->currentItem();
    if (!it) return;
    const QString entry = TypedEntry();
    if (entry.isEmpty()) return;
    // Called only after the typed entry has passed, so a refused one leaves the samples grey and
    // unsaved.
    Edited();
    it->setText(entry);
    lbEntries->sortItems();
    FTyped = false;
}

void TfS_FuelConfig::Delete() {
    const int row = lbEntries->currentRow();
    if (row < 0) return;
    Edited();
    // takeItem removes the item from the list and hands over its ownership, hence the delete.
    delete lbEntries->takeItem(row);
    // Selects the entry that moved up into the gap, or the new last one: deleting row 2 of three
    // leaves two, and min(2, 1) selects row 1.
    if (lbEntries->count() > 0) lbEntries->setCurrentRow(std::min(row, lbEntries->count() - 1));
}

// On a touch screen a press in either box opens the on-screen keyboard, limited to the box's own
// length. The link's answer, if set, takes precedence over the store's setting.
bool TfS_FuelConfig::eventFilter(QObject* o, QEvent* e) {
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (edit && e->type() == QEvent::MouseButtonPress && PosGlobals) {
        const bool touch = Links.TouchScreen ? Links.TouchScreen() : (Store && Store->GetTouchScreen());
        if (touch) {
            try {
                if (std::string start; TouchPromptStart(edit->text(), start)) {
                    edit->setText(AnsiToQ(PosGlobals->KeyBoardText(start, edit->maxLength(), "Enter String", true)));
                    // Set by hand, because setText does not raise textEdited.
                    FTyped = true;
                }
            } catch (const EAbort&) {
                // the prompt's Exit: the text stays
            }
            // The press is consumed even when the prompt was left, so the box does not handle it
            // as well.
            return true;
        }
    }
    return TfZelChild::eventFilter(o, e);
}

// Shows the page and waits in a nested event loop until it is closed. If LeaveChild returns false,
// the page is shown again with its contents, so the object must outlive each close and is deleted
// here on both the normal and the failing path.
void ShowFuelConfig(const TSetupLinksUi& Links) {
    auto* page = new TfS_FuelConfig(Links);
    try {
        page->OpenPage();
        // Set before the first show, since a change of modality has no effect on a window already
        // visible.
        page->setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        QObject::connect(page, &TfS_FuelConfig::Closed, &loop, &QEventLoop::quit);
        do {
            page->show();
            loop.exec();
        } while (!LeaveChild(*page));
    } catch (...) {
        delete page;
        throw;
    }
    delete page;
}
