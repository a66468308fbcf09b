// The back office as a manager drives it, on a touch terminal started through the
// program's wiring: every navigator entry, report form and editor, and the forms of the
// sales screen's Manager and misc payments menus opened by clicks, each picture in the
// gallery, its widgets inside the 1024 x 768 screen, and a table of bad values typed into
// every box (a line break also through the on-screen keyboard, box by box); after each,
// either a message with the page still up, the typed text kept and every table as it
// was, or nothing told and nothing the tables cannot hold stored. Beside it, the checks of
// single boxes the sweep cannot tell apart (FormChecks).
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QFileDialog>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QMenu>
#include <QWindow>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "../shell/UiDriver.h"
#include "../accounts/DropElsewhere.h"
#include "HeldRecord.h"
#include "SetupFixture.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "common/FileNames.h"
#include "common/TextCodec.h"
#include "ui/services/AnsiText.h"
#include "ui/services/PasteGuard.h"
#include "ui/setup/PaymentSettings.h"
#include "ui/shell/PosApplication.h"
#include "ui/controls/GradBtn.h"
#include "ui/accounts/Debtors.h"
#include "ui/shell/BigMenu.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/Welcome.h"
#include "bpl/clerks/ZelClerk.h"
#include "ui/accounts/FreqShop.h"
#include "ui/accounts/Layby.h"
#include "ui/accounts/LaybyTerminal.h"
#include "ui/sale/Main.h"
#include "ui/sale/SalesScreenFixture.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payout.h"
#include "ui/reports/Journal.h"
#include "ui/sale/F_Menu.h"
#include "ui/setup/ButtonEdit.h"
#include "ui/setup/Clerk.h"
#include "ui/setup/Department.h"
#include "ui/setup/MsgEditor.h"
#include "ui/setup/PLUEdit.h"
#include "ui/setup/TimedSales.h"

namespace {

// A value some table's code page cannot hold: what reaches a table without a word is a fault.
bool Outside(const QString& Text) {
    return Text.contains(QChar(0x20AC)) || Text.contains(QChar(0xA6)) || Text.contains(QChar(0x3A9));
}

using namespace setuptest;

// Every table file of the store and of the terminal, by name.
std::map<std::string, std::string> Tables(const std::vector<std::string>& Folders) {
    std::map<std::string, std::string> out;
    for (const auto& folder : Folders)
        for (const auto& e : fs::directory_iterator(folder)) {
            std::string ext = e.path().extension().string();
            for (auto& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
            if (ext == ".DBF" || ext == ".DBT") out[e.path().string()] = postest::ReadFile(e.path().string());
        }
    return out;
}

std::vector<std::string> Changed(const std::map<std::string, std::string>& A, const std::map<std::string, std::string>& B) {
    std::vector<std::string> out;
    for (const auto& [k, v] : B) {
        auto it = A.find(k);
        if (it == A.end() || it->second != v) out.push_back(fs::path(k).filename().string());
    }
    return out;
}

struct FormSweep : SetupFixture {
    std::vector<std::string> Folders() { return {data, TerminalDir()}; }

    // Through the start menu's button, with the manager's code.
    void OpenSetupByClick() {
        codes = {"1"};
        QTest::mouseClick(Welcome().CM_Setup, Qt::LeftButton);
        ASSERT_TRUE(uitest::WaitFor([&] { return Welcome().fSetup != nullptr; }));
        nav = dynamic_cast<TfSetupForm*>(Welcome().fSetup.get());
        ASSERT_NE(nav, nullptr);
        ASSERT_TRUE(uitest::WaitFor([&] { return nav->isVisible(); }));
    }
    // Clicks an entry's button (in either column) and waits for it to be the current one.
    bool Click(const QString& Entry) {
        TOwnerDrawBB* b = nav->Button(Entry);
        if (!b || !b->isVisible()) return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return uitest::WaitFor([&] { return nav->CurrentEntry() == Entry; }, 3000);
    }
    // Close Setup: the start menu lets go of the navigator.
    void CloseSetup() {
        QTest::mouseClick(nav->Button("Close Setup"), Qt::LeftButton);
        EXPECT_TRUE(uitest::WaitFor([&] { return !Welcome().fSetup; }));
        nav = nullptr;
    }
    // The boxes a manager can type into, on every tab of the page.
    std::vector<QLineEdit*> Boxes(QWidget* Page) {
        std::vector<QLineEdit*> out;
        for (auto* e : Page->findChildren<QLineEdit*>()) {
            if (!e->isEnabled() || e->isReadOnly() || e->echoMode() != QLineEdit::Normal) continue;
            // The editors inside spin and combo boxes belong to those.
            if (qobject_cast<QAbstractSpinBox*>(e->parentWidget()) || qobject_cast<QComboBox*>(e->parentWidget())) continue;
            if (e->objectName().isEmpty()) continue;
            out.push_back(e);
        }
        return out;
    }
    // Each navigator page (those of the groups too) and each of its tabs brought to the
    // front in turn: Sweep gets the entry and the page as shown.
    void EachPageTab(const std::function<void(const QString&, TfZelChild*)>& Sweep) {
        const QStringList groups = {"Items", "Customers", "$ Modifiers"};
        const QStringList skip = {"PLU Items", "Setup Menus", "Close Setup"};
        auto page = [&](const QString& Entry) {
            TfZelChild* p = nav->CurrentPage();
            if (!p) return;
            Sweep(Entry, p);
            for (QTabWidget* t : p->findChildren<QTabWidget*>())
                for (int i = 0; i < t->count(); ++i)
                    if (t->isTabVisible(i) && t->isTabEnabled(i)) {
                        t->setCurrentIndex(i);
                        QApplication::processEvents();
                        Sweep(Entry, p);
                    }
        };
        for (const QString& e : TfSetupForm::Entries()) {
            if (skip.contains(e)) continue;
            if (groups.contains(e)) {
                ASSERT_TRUE(Click(e));
                QStringList subs;
                for (auto* b : nav->pSubmenu->findChildren<TOwnerDrawBB*>()) subs << b->text();
                for (const QString& s : subs)
                    if (!skip.contains(s) && Click(s)) page(s);
                Click("General");
            } else if (Click(e)) {
                page(e);
            }
        }
    }
    // A touch terminal (the sweeps' own): set before the tables are first read.
    void TouchTerminal() { Store->SetTouchScreen(true); }
    // The on-screen keyboard as a counter clerk uses it: the box clicked on a touch
    // terminal brings it up, Text goes into its letter box and Enter takes it. A number
    // pad has no letters and no line break: it is cancelled. True when letters went in.
    int letterPads = 0, numberPads = 0;
    bool TouchEnter(QLineEdit* Box, const QString& Text) {
        bool shown = false, letters = false;
        QWidget* under = QApplication::activeModalWidget();
        QTimer answer(&uitest::TestOwned());
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* top = QApplication::activeModalWidget();
            auto* kb = dynamic_cast<TfKeyBoard*>(top);
            if (top && top != under && !kb && top->isVisible()) {
                // a picker of its own (a date): nothing for letters, left as it was
                if (auto* d = qobject_cast<QDialog*>(top)) d->reject();
                return;
            }
            if (!kb || !kb->isVisible()) return;
            if (shown) {
                faults.push_back(Box->objectName().toStdString() + ": the on-screen keyboard came back after Enter");
                kb->reject();
                return;
            }
            shown = true;
            QLineEdit* edit = kb->activeEdit();
            if (edit && edit->objectName() == "eAlpha") {
                edit->selectAll();
                edit->insert(Text);   // pasted: the keys themselves have no line break
                letters = true;
                QTest::mouseClick(kb->findChild<QAbstractButton*>("btnOK"), Qt::LeftButton);
            } else {
                kb->reject();
            }
        });
        answer.start(5);
        QTest::mouseClick(Box, Qt::LeftButton);
        answer.stop();
        (letters ? letterPads : numberPads) += shown ? 1 : 0;
        return letters;
    }
    // Tables of the store that hold more copies of Needle than they did.
    static std::vector<std::string> Holding(const std::map<std::string, std::string>& Before,
                                            const std::map<std::string, std::string>& After, const std::string& Needle) {
        auto count = [&](const std::string& s) {
            size_t n = 0;
            for (size_t at = s.find(Needle); at != std::string::npos; at = s.find(Needle, at + 1)) ++n;
            return n;
        };
        std::vector<std::string> out;
        for (const auto& [k, v] : After) {
            if (std::toupper(static_cast<unsigned char>(k.back())) != 'F') continue;   // a memo may hold lines
            auto it = Before.find(k);
            if (count(v) > (it == Before.end() ? 0 : count(it->second))) out.push_back(fs::path(k).filename().string());
        }
        return out;
    }

    // A form of its own (a dialog), as a manager drives it: its picture, its widgets on
    // the screen, the bad values entered into every box on every tab (typed, pasted or
    // through the on-screen keyboard); after each, the form still up, what was entered
    // kept when a message came, and every table as it was unless the form's own save
    // (Save, when it has one) took a value it can hold.
    std::vector<std::string> faults, layout;
    int forms = 0;
    struct TBadValue {
        QString text;
        bool touch;
    };
    const std::vector<TBadValue> badValues = {
        {QString("9").repeated(14), false}, {"-3", false}, {"abc", false}, {QString(QChar(0xA6)), false},
        {QString(QChar(0x20AC)) + "5", false}, {QString(QChar(0x3A9)) + "7", false}, {"A\r\nB", false}, {"A\r\nB", true}, {"", false},
        {QString("x").repeated(300), false}};
    // Enters a bad value into a box; false when the box took nothing (no keyboard came).
    bool Enter(QLineEdit* e, const TBadValue& b) {
        if (b.touch) return TouchEnter(e, b.text);
        e->setFocus();
        e->selectAll();
        if (b.text.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
        else if (b.text.size() > 20 || b.text.contains('\r')) e->insert(b.text);
        else uitest::TypeText(e, b.text);
        return true;
    }
    // AsTyped: a form whose settings boxes write what they can hold as it is typed (the
    // debtors' MYOB settings); only what the tables cannot hold is checked to stay out.
    void SweepForm(const std::string& Name, QWidget* Form, QAbstractButton* Save, bool AsTyped = false) {
        ++forms;
        QApplication::processEvents();
        Form->grab().save(QString::fromStdString(postest::GalleryDir() + "/sweep-form-" + Name + ".png"));
        const QRect screen(0, 0, 1024, 768);
        for (QWidget* w : Form->findChildren<QWidget*>())
            if (w->isVisible() && !screen.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()))) {
                layout.push_back(Name + ": " + w->metaObject()->className() + " " + w->objectName().toStdString());
                break;
            }
        const std::string lineBreak = "A\r\nB";
        // every tab of the form in turn
        QTabWidget* tabs = Form->findChild<QTabWidget*>();
        for (int tab = 0; tab < (tabs ? tabs->count() : 1); ++tab) {
            if (tabs) {
                if (!tabs->isTabEnabled(tab) || !tabs->isTabVisible(tab)) continue;
                tabs->setCurrentIndex(tab);
                QApplication::processEvents();
            }
            if (!Save) {
                // One box at a time, left after each value: a refusal keeps what it was
                // given and every other box as it was; nothing is written while typing.
                const auto before = Tables(Folders());
                for (QLineEdit* e : Boxes(Form)) {
                    if (!e->isVisible()) continue;
                    const QString was = e->text();
                    for (const TBadValue& b : badValues) {
                        messages.clear();
                        const auto beforeValue = AsTyped ? Tables(Folders()) : before;
                        if (!Enter(e, b)) continue;
                        const QString given = e->text();
                        std::map<QLineEdit*, QString> others;   // as the typing left them
                        for (QLineEdit* o : Boxes(Form)) others[o] = o->text();
                        QTest::keyClick(e, Qt::Key_Tab);
                        QApplication::processEvents();
                        if (!Form->isVisible()) {
                            faults.push_back(Name + ": the form went after " + b.text.left(12).toStdString());
                            return;
                        }
                        if (AsTyped) {
                            const auto after = Tables(Folders());
                            if (Outside(b.text))
                                for (const auto& c : Changed(beforeValue, after))
                                    faults.push_back(Name + ": " + e->objectName().toStdString() + " stored " + b.text.toStdString() + " in " + c);
                            for (const auto& c : Holding(beforeValue, after, lineBreak))
                                faults.push_back(Name + ": " + e->objectName().toStdString() + " stored a line break in " + c);
                        }
                        // the cash-up cuts a value that is no whole number of pieces, and says so
                        if (messages.empty() || messages[0] == "Error: Wrong value entered") continue;
                        if (e->text() != given) faults.push_back(Name + ": " + e->objectName().toStdString() + " lost what was typed");
                        for (auto& [o, t] : others)
                            if (o != e && o->text() != t) faults.push_back(Name + ": " + o->objectName().toStdString() + " changed by a refusal");
                    }
                    e->setText(was);
                }
                if (!AsTyped)
                    for (const auto& c : Changed(before, Tables(Folders()))) faults.push_back(Name + ": " + c + " written while typing");
                continue;
            }
            for (const TBadValue& b : badValues) {
                const auto before = Tables(Folders());
                std::map<QLineEdit*, QString> typed;
                messages.clear();
                for (QLineEdit* e : Boxes(Form)) {
                    if (!e->isVisible() || !Enter(e, b)) continue;
                    typed[e] = e->text();
                    QTest::keyClick(e, Qt::Key_Tab);   // leaving the box checks it
                }
                Save->click();
                QApplication::processEvents();
                if (!Form->isVisible()) {
                    faults.push_back(Name + ": the form went after " + b.text.left(12).toStdString());
                    return;
                }
                const auto after = Tables(Folders());
                const auto changed = Changed(before, after);
                if (!messages.empty()) {
                    for (auto& [e, t] : typed)
                        if (e->text() != t) faults.push_back(Name + ": " + e->objectName().toStdString() + " lost its text");
                    for (const auto& c : changed) faults.push_back(Name + ": " + c + " written despite \"" + messages[0] + "\"");
                } else if (Outside(b.text)) {
                    for (const auto& c : changed) faults.push_back(Name + ": " + b.text.toStdString() + " stored in " + c + " without a word");
                } else if (b.text.contains('\n')) {
                    for (const auto& c : Holding(before, after, lineBreak))
                        faults.push_back(Name + ": a line break" + (b.touch ? " by touch" : "") + " stored in " + c + " without a word");
                }
            }
        }
    }
    // Closes the form on top: Escape, else its closing button.
    void Leave(const std::string& Name, QWidget* Form) {
        messages.clear();
        QTest::keyClick(Form, Qt::Key_Escape);
        QApplication::processEvents();
        for (const char* caption : {"Close", "&Close", "Cancel", "&Cancel", "Done", "&Done", "Exit", "&Exit"})
            for (auto* b : Form->findChildren<QAbstractButton*>())
                if (Form->isVisible() && b->isVisible() && b->text() == caption) {
                    b->click();
                    QApplication::processEvents();
                }
        // A page run in an event loop of its own (the debtors) goes once this step returns.
        if (Form->isVisible() && qobject_cast<QDialog*>(Form)) {
            std::string buttons;
            for (auto* b : Form->findChildren<QAbstractButton*>())
                if (b->isVisible()) buttons += " [" + b->text().toStdString() + "]";
            faults.push_back(Name + " (" + Form->metaObject()->className() + ") does not close:" + buttons + " " + ::testing::PrintToString(messages));
            Form->close();
        }
    }
    void SweepNavigator(bool Grouped);
    // What lies outside the screen or scrolls, on the tab shown.
    std::vector<std::string> OffScreen(QWidget* Page) {
        std::vector<std::string> out;
        const QRect screen(0, 0, 1024, 768);
        for (QWidget* w : Page->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
            if (!screen.contains(r))
                out.push_back(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString());
        }
        if (auto* s = nav->findChild<QAbstractScrollArea*>("PageScroll"); s && s->isVisible()) out.push_back("PageScroll");
        // a tab strip wider than its room scrolls its tabs
        for (auto* bar : Page->findChildren<QTabBar*>())
            if (bar->isVisible() && bar->count() && bar->tabRect(bar->count() - 1).right() >= bar->width())
                out.push_back("QTabBar scrolls " + bar->parentWidget()->objectName().toStdString());
        return out;
    }
};

} // namespace

namespace {
// The boxes' texts by their names, kept beyond the page (a name two boxes share is left out).
std::map<QString, QString> Shown(const std::map<QLineEdit*, QString>& Boxes) {
    std::map<QString, QString> out;
    std::set<QString> twice;
    for (const auto& [e, t] : Boxes)
        if (!out.emplace(e->objectName(), t).second) twice.insert(e->objectName());
    for (const QString& n : twice) out.erase(n);
    return out;
}
// Boxes whose text is no stored value: what a search, a selection or a new entry starts
// from.
const std::set<QString> kNotStored = {
    "Offers/edCaption", "Offers/edPluNum", "Fuel Pump Console/ePlu", "Fuel Pump Console/ePumpId",
    "Frequent Shoppers/eAccount", "Frequent Shoppers/eFirstName", "Frequent Shoppers/ePhone",
    "Frequent Shoppers/eSaleNum", "Frequent Shoppers/eScanAccount", "Frequent Shoppers/eSurname",
    "Frequent Shoppers/leQuickSearch", "Hardware/ID_NewName", "Hardware/eCashLimit", "Hardware/eComDesc",
    "Hardware/eIoDesc", "Hardware/eLptDesc", "Hardware/eTcpAddress", "Hardware/eTcpDesc", "Hardware/eWinDesc",
    "Clubs/edCLUB"};
// Boxes that show the row under a page's cursor, which starts at the first row when the page
// opens again: what they showed, left unchanged, need not show again (what they took without
// a word must).
const std::set<QString> kShowTheRowUnderTheCursor = {
    "Frequent Shoppers/edADDR1", "Frequent Shoppers/edADDR2", "Frequent Shoppers/edBIRTHDAY", "Frequent Shoppers/edCITY",
    "Frequent Shoppers/edDELIVERY", "Frequent Shoppers/edEMAIL", "Frequent Shoppers/edEXP_DATE",
    "Frequent Shoppers/edFIRSTNAME", "Frequent Shoppers/edMESSAGE", "Frequent Shoppers/edMOBILE",
    "Frequent Shoppers/edPCODE", "Frequent Shoppers/edPHONE", "Frequent Shoppers/edSURNAME", "Frequent Shoppers/edTITLE"};
// The same text, or the same number however written ("5" and "5.00", "" and "0").
bool SameValue(const QString& A, const QString& B) {
    if (A == B) return true;
    auto number = [](const QString& s, double& v) {
        bool ok = true;
        v = s.trimmed().isEmpty() ? 0 : s.trimmed().toDouble(&ok);
        return ok;
    };
    double a = 0, b = 0;
    return number(A, a) && number(B, b) && a == b;
}
} // namespace

// The navigator's pages: those of the main column, or (Grouped) those of the Items,
// Customers and $ Modifiers columns; two halves that run side by side.
void FormSweep::SweepNavigator(bool Grouped) {
    Start();
    TouchTerminal();
    OpenSetupByClick();
    yesNoAnswer = false;   // "Leave it without saving them?": No, the page stays as typed
    const int caughtAtStart = TPosApplication::Caught();
    const QStringList groups = {"Items", "Customers", "$ Modifiers"};
    // Entries that open a form of their own (the item and menu editors) are swept by their tests.
    const QStringList skip = {"PLU Items", "Setup Menus", "Close Setup"};
    struct TBad {
        const char* name;
        QString text;
        bool paste;   // pasted in one go (keys would take long, or cannot type it)
        bool touch;   // through the on-screen keyboard, box by box
    };
    const TBad bad[] = {
        {"too wide", QString("9").repeated(14), false, false},
        {"negative", "-3", false, false},
        {"letters", "abc", false, false},
        {"separator", QString(QChar(0xA6)), false, false},
        {"euro", QString(QChar(0x20AC)) + "5", false, false},
        {"no code page", QString(QChar(0x3A9)) + "7", false, false},   // Windows-1252 has no byte for it
        {"line break", "A\r\nB", true, false},
        {"line break by touch", "A\r\nB", false, true},
        {"empty", "", false, false},
        {"long", QString("x").repeated(300), true, false},
    };
    int pages = 0;
    // An entry's button, through its group's column when it has one.
    auto open = [&](const QString& entry, const QString& group) {
        if (!group.isEmpty() && !(nav->Button(entry) && nav->Button(entry)->isVisible())) {
            if (nav->CurrentEntry() == group) Click("General");
            Click(group);
        }
        return Click(entry);
    };
    auto sweep = [&](const QString& entry, const QString& group) {
        SCOPED_TRACE(entry.toStdString());
        // The page opened again shows each box Left named as it was left (an amount may
        // show its decimals; an emptied one may show 0).
        auto showsAgain = [&](const std::map<QString, QString>& Left, const std::string& How, bool AsShown = false) {
            if (nav->CurrentEntry() != entry && !open(entry, group)) return;   // told below
            TfZelChild* again = nav->CurrentPage();
            for (const auto& [name, text] : Left) {
                if (kNotStored.count(entry + "/" + name)) continue;
                if (AsShown && kShowTheRowUnderTheCursor.count(entry + "/" + name)) continue;
                auto* e = again ? again->findChild<QLineEdit*>(name) : nullptr;
                if (e && !SameValue(e->text(), text))
                    faults.push_back(entry.toStdString() + ": " + name.toStdString() + " left showing \"" +
                                     text.left(20).toStdString() + "\" (" + How + ") shows \"" +
                                     e->text().left(20).toStdString() + "\" when opened again");
            }
        };
        if (!open(entry, group)) {
            faults.push_back(entry.toStdString() + " does not open");
            return;
        }
        TfZelChild* page = nav->CurrentPage();
        if (!page) return;
        ++pages;
        QApplication::processEvents();
        std::string file = entry.toStdString();
        for (auto& c : file)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
        SavePicture(nav, "sweep-" + file + ".png");
        auto tabs = page->findChildren<QTabWidget*>();
        auto check = [&] {
            const auto off = OffScreen(page);
            const std::string where = entry.toStdString() + (tabs.isEmpty() ? std::string() : " / " + tabs[0]->tabText(tabs[0]->currentIndex()).toStdString());
            if (!off.empty()) {
                std::string sizes = " page " + std::to_string(page->minimumSizeHint().width()) + "x" + std::to_string(page->minimumSizeHint().height());
                for (QTabWidget* t : tabs)
                    for (int i = 0; i < t->count(); ++i)
                        sizes += " [" + t->tabText(i).toStdString() + " " + std::to_string(t->widget(i)->minimumSizeHint().width()) + "x" + std::to_string(t->widget(i)->minimumSizeHint().height()) + "]";
                layout.push_back(where + ": " + std::to_string(off.size()) + " widgets, first " + off.front() + sizes);
            }
        };
        check();
        for (QTabWidget* t : tabs)
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i) && t->isTabEnabled(i)) {
                    t->setCurrentIndex(i);
                    QApplication::processEvents();
                    std::string tab = t->tabText(i).toStdString();
                    for (auto& c : tab)
                        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
                    if (i != 0) SavePicture(nav, "sweep-" + file + "--" + tab + ".png");
                    check();
                }
        for (const TBad& b : bad) {
            SCOPED_TRACE(b.name);
            page = nav->CurrentPage();
            if (!page && !open(entry, group)) {
                faults.push_back(entry.toStdString() + " did not reopen after " + b.name);
                return;
            }
            page = nav->CurrentPage();
            std::map<QLineEdit*, QString> was;
            const auto before = Tables(Folders());
            if (b.touch) {
                // Box by box as each tab shows them: only what shows can be touched.
                std::set<QLineEdit*> touched;
                auto touchShown = [&] {
                    for (QLineEdit* e : Boxes(page))
                        if (e->isVisible() && touched.insert(e).second) {
                            was[e] = e->text();
                            TouchEnter(e, b.text);
                        }
                };
                touchShown();
                for (QTabWidget* t : page->findChildren<QTabWidget*>())
                    for (int i = 0; i < t->count(); ++i)
                        if (t->isTabVisible(i) && t->isTabEnabled(i)) {
                            t->setCurrentIndex(i);
                            touchShown();
                        }
            }
            for (QLineEdit* e : b.touch ? std::vector<QLineEdit*>{} : Boxes(page)) {
                was[e] = e->text();
                e->selectAll();
                if (b.text.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
                else if (b.paste) e->insert(b.text);
                else uitest::TypeText(e, b.text);
            }
            std::map<QLineEdit*, QString> typed;
            std::string breaks;   // the boxes holding a line break, named while the page is up
            for (auto& [e, t] : was) {
                typed[e] = e->text();
                if (e->text().contains('\n')) breaks += " " + e->objectName().toStdString();
            }
            // Boxes written as typed (a few settings) have written by now; the save is what follows.
            const auto afterTyping = Tables(Folders());
            const bool outside = Outside(b.text);
            if (outside)
                for (const auto& c : Changed(before, afterTyping))
                    faults.push_back(entry.toStdString() + ": " + b.name + " written as typed into " + c);
            const auto typedShown = Shown(typed);   // the page may go with the leave
            messages.clear();
            const QString away = entry == "General" ? "Payment" : "General";
            QTest::mouseClick(nav->Button(away), Qt::LeftButton);
            QApplication::processEvents();
            if (!messages.empty()) {
                // Told: the page stays with everything typed and nothing written.
                if (nav->CurrentPage() != page) faults.push_back(entry.toStdString() + ": page gone after " + b.name);
                else
                    for (auto& [e, t] : typed)
                        if (e->text() != t) faults.push_back(entry.toStdString() + ": " + e->objectName().toStdString() + " lost its text");
                for (const auto& c : Changed(afterTyping, Tables(Folders())))
                    faults.push_back(entry.toStdString() + ": " + c + " written despite \"" + messages[0] + "\"");
                // What was there before leaves without a word, and shows again.
                if (nav->CurrentPage() == page) {
                    for (auto& [e, t] : was) e->setText(t);
                    const auto left = Shown(was);
                    messages.clear();
                    QTest::mouseClick(nav->Button(away), Qt::LeftButton);
                    if (!messages.empty()) faults.push_back(entry.toStdString() + ": the values it showed are refused: " + messages[0]);
                    else showsAgain(left, "as it showed them", true);
                }
            } else {
                // Nothing told: the code page's refusals never reach a table silently,
                // and neither does a line break.
                const auto after = Tables(Folders());
                if (outside && !typed.empty())
                    for (const auto& c : Changed(before, after))
                        faults.push_back(entry.toStdString() + ": " + b.name + " stored in " + c + " without a word");
                if (b.text.contains('\n'))
                    for (const auto& c : Holding(before, after, "A\r\nB"))
                        faults.push_back(entry.toStdString() + ": " + b.name + " stored in " + c + " without a word, from" + breaks);
                // and what was taken without a word was stored as it showed
                showsAgain(typedShown, b.name);
            }
            if (nav->CurrentEntry() != entry && !open(entry, group)) faults.push_back(entry.toStdString() + " does not reopen");
            EXPECT_NE(nav->Status(), "Gathering Information");
        }
    };
    for (const QString& e : TfSetupForm::Entries()) {
        if (skip.contains(e) || groups.contains(e) != Grouped) continue;
        if (groups.contains(e)) {
            ASSERT_TRUE(open(e, {}));
            QStringList subs;
            for (auto* b : nav->pSubmenu->findChildren<TOwnerDrawBB*>()) subs << b->text();
            for (const QString& s : subs)
                if (!skip.contains(s)) sweep(s, e);
        } else {
            sweep(e, {});
        }
    }
    EXPECT_GE(pages, Grouped ? 11 : 7);
    EXPECT_GE(letterPads, Grouped ? 40 : 80) << "boxes that took the on-screen keyboard's letters";
    std::cout << pages << " pages, " << letterPads << " boxes took letters by touch, " << numberPads << " a number pad\n";
    EXPECT_EQ(TPosApplication::Caught(), caughtAtStart) << "a failure reached the program's net";
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(layout, std::vector<std::string>{});
    CloseSetup();
}

TEST_F(FormSweep, EveryNavigatorPageFitsAndRefusesWhatItCannotHold) { SweepNavigator(false); }

TEST_F(FormSweep, EveryGroupedNavigatorPageFitsAndRefusesWhatItCannotHold) { SweepNavigator(true); }

// ------------------------------------------------------------------ forms of their own

// The forms a manager opens from the start menu's report list and from the navigator's
// item and menu entries: each by a click, its picture, its widgets on the screen, and the
// bad values typed into every box; after each, the form still up, what was typed kept
// when a message came, nothing reaching the program's net and every table as it was
// unless the form's own save took it (the item editor's Post, checked as the pages are).
TEST_F(FormSweep, EveryReportAndEditorFormFitsAndRefusesWhatItCannotHold) {
    Start();
    TouchTerminal();
    yesNoAnswer = false;
    const int caughtAtStart = TPosApplication::Caught();
    // An entry of the report list the Reports button shows, clicked; its form swept and left.
    auto fromReports = [&](const char* Item) {
        SCOPED_TRACE(Item);
        codes = {"1"};
        QTest::mouseClick(Welcome().CM_Reports, Qt::LeftButton);
        TfBigMenu& menu = *Welcome().BigMenu;
        ASSERT_TRUE(uitest::WaitFor([&] { return menu.isVisible(); }));
        int row = -1;
        for (int r = 0; r < menu.MenuList->count(); ++r)
            if (menu.SourceMenu->actions()[menu.XRef[size_t(r)]]->objectName() == Item) row = r;
        if (row < 0) {
            faults.push_back(std::string(Item) + " not in the report list");
            QTest::keyClick(menu.MenuList, Qt::Key_Escape);
            return;
        }
        bool shown = false;
        uitest::WhenModal([&, Item](QWidget* form) {
            shown = true;
            SweepForm(Item, form, nullptr);
            Leave(Item, form);
        });
        QListWidgetItem* it = menu.MenuList->item(row);
        menu.MenuList->scrollToItem(it);
        QTest::mouseClick(menu.MenuList->viewport(), Qt::LeftButton, {}, menu.MenuList->visualItemRect(it).center());
        EXPECT_TRUE(uitest::WaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 20000));
    };
    for (const char* item : {"CM_BestWorst", "CM_PaidOut", "PrintJournal1", "PLUReport1", "CM_ClerkReport",
                             "ReorderReport1", "NewReport1", "CountdownReport1", "R1"})
        fromReports(item);
    // The cash-up count before "During Day X" when the store asks for it; left, no report runs.
    Ini->WriteBoolSetting(137, true);
    ReportPrinters[1] = "P";
    fromReports("CM_EndOfWeek");
    // The item and menu editors, from the navigator's Items column.
    OpenSetupByClick();
    ASSERT_TRUE(Click("Items"));
    for (const char* entry : {"PLU Items", "Setup Menus"}) {
        SCOPED_TRACE(entry);
        bool shown = false;
        uitest::WhenModal([&, entry](QWidget* form) {
            shown = true;
            QAbstractButton* post = std::string(entry) == "PLU Items" ? form->findChild<QAbstractButton*>("nav7") : nullptr;
            std::string name = entry;
            std::replace(name.begin(), name.end(), ' ', '-');
            SweepForm(name, form, post);
            Leave(name, form);
        });
        QTest::mouseClick(nav->Button(entry), Qt::LeftButton);
        EXPECT_TRUE(uitest::WaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 20000)) << entry;
    }
    CloseSetup();
    EXPECT_EQ(forms, 12);
    EXPECT_EQ(TPosApplication::Caught(), caughtAtStart) << "a failure reached the program's net";
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(layout, std::vector<std::string>{});
}

// ------------------------------------------------------------------ from the sales screen

// The forms a manager reaches from the sales screen, each by clicks and swept as the report
// forms are: the Manager menu's (the journal, the countdown, time and attendance, the
// charge-account picker, the printers, the scale) and those of the misc payments menu that
// Pay on an empty sale opens (cash out and drawer pickup, each with its reason's Add and
// its OK; the no-sale reason; the member's laybys through the member picker).
TEST_F(FormSweep, EverySalesScreenFormFitsAndRefusesWhatItCannotHold) {
    Start();
    TouchTerminal();
    yesNoAnswer = false;
    const int caughtAtStart = TPosApplication::Caught();
    // One layby of member 1001: the journal has a sale to show, Manage Layby a layby.
    LIni->WriteIndexedString("Print", "Port", 1, "RECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    Clerk->SignOn("2");
    laybytest::MakeLayby(Hub(), "300.00", "60.00", "1001");
    Shopper->SelectAccount("");
    codes = {"1"};
    QTest::mouseClick(Welcome().CM_Main, Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitFor([] { return fMain && fMain->isVisible() && Clerk && Clerk->ClerkNumber() == "1"; }));
    // The form on top of the sales screen and of the menu that opened it.
    auto above = [](QWidget* Below) {
        return [Below]() -> QWidget* {
            QWidget* m = QApplication::activeModalWidget();
            return m && m != Below && m != fMain && !qobject_cast<TfBigMenu*>(m) ? m : nullptr;
        };
    };
    auto fromManager = [&](const char* Row, const std::string& Name) {
        SCOPED_TRACE(Row);
        codes = {"1"};
        QTest::mouseClick(fMain->SB_1, Qt::LeftButton);
        TfBigMenu* menu = nullptr;
        ASSERT_TRUE(uitest::WaitFor([&] { return (menu = saletest::ShownBigMenu()) != nullptr; }));
        const auto rows = saletest::BigMenuRows(menu);
        const auto at = std::find(rows.begin(), rows.end(), Row);
        if (at == rows.end()) {
            faults.push_back(std::string(Row) + " not in the Manager menu");
            menu->hide();
            return;
        }
        bool shown = false;
        uitest::WhenShown(above(nullptr), [&](QWidget* form) {
            shown = true;
            SweepForm(Name, form, nullptr, Name == "debtor-browse");
            // The journal's media change: Cash to Cheque, each bad amount moved.
            if (auto* j = dynamic_cast<TfJournalView*>(form)) {
                for (QListWidget* l : {j->ID_MoveFrom, j->ID_MoveTo}) {
                    QListWidgetItem* it = l->item(l == j->ID_MoveFrom ? 0 : 1);
                    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(it).center());
                }
                SweepForm(Name + "-move", form, j->CM_Move);
            }
            Leave(Name, form);
        });
        QListWidgetItem* it = menu->MenuList->item(int(at - rows.begin()));
        menu->MenuList->scrollToItem(it);
        QTest::mouseClick(menu->MenuList->viewport(), Qt::LeftButton, {}, menu->MenuList->visualItemRect(it).center());
        EXPECT_TRUE(uitest::WaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 20000)) << Row;
    };
    fromManager("Debtor Browse", "debtor-browse");
    fromManager("Electronic Journal", "journal");
    fromManager("Countdown PLU's", "countdown");
    fromManager("Time and Attendance", "attendance");
    fromManager("Show Printer Status", "printer-status");
    fromManager("SCALE", "scale");

    // Pay on an empty sale: the misc payments menu; Button on it, and the form it opens.
    auto fromMisc = [&](const char* Button, const std::function<void(QWidget*)>& Sweep, bool Keypad = false) {
        SCOPED_TRACE(Button);
        codes = {"1", "1"};   // the next sale's clerk
        bool shown = false;
        uitest::WhenShown([] { return static_cast<QWidget*>(qobject_cast<TfPayMisc*>(QApplication::activeModalWidget())); },
                          [&, Button](QWidget* misc) {
                              // the member picker, when the button asks for a member first
                              auto find = [next = above(misc), Keypad]() -> QWidget* {
                                  if (fFreqShop && fFreqShop->isVisible()) return fFreqShop;
                                  QWidget* top = next();
                                  // the amount asked first on the on-screen keypad: 5.00
                                  if (auto* kb = dynamic_cast<TfKeyBoard*>(top); kb && !Keypad) {
                                      kb->activeEdit()->selectAll();
                                      uitest::TypeText(kb->activeEdit(), "5");
                                      QTest::mouseClick(kb->findChild<QAbstractButton*>("btnAccept"), Qt::LeftButton);
                                      return nullptr;
                                  }
                                  return top;
                              };
                              uitest::WhenShown(find, [&](QWidget* form) {
                                  shown = true;
                                  Sweep(form);
                              });
                              QTest::mouseClick(misc->findChild<QPushButton*>(Button), Qt::LeftButton);
                          });
        QTest::mouseClick(fMain->btnPay, Qt::LeftButton);
        const bool done = uitest::WaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 20000);
        EXPECT_TRUE(done) << Button << " " << (QApplication::activeModalWidget() ? uitest::DescribeModal(QApplication::activeModalWidget()).toStdString() : std::string("no box"))
                          << ::testing::PrintToString(messages);
        if (!done) uitest::CancelPendingAnswers();   // they reach into this call's locals
    };
    // A payout: its new reason's Add, then (a reason chosen) its OK.
    auto payout = [&](const std::string& Name, bool Money) {
        return [&, Name, Money](QWidget* w) {
            auto* form = dynamic_cast<TfPayout*>(w);
            ASSERT_NE(form, nullptr) << w->objectName().toStdString();
            SweepForm(Name + "-reason", form, form->SpeedButton10);
            if (Money && form->isVisible() && form->lbReason->count() > 0) {
                QListWidgetItem* first = form->lbReason->item(0);
                QTest::mouseClick(form->lbReason->viewport(), Qt::LeftButton, {}, form->lbReason->visualItemRect(first).center());
                SweepForm(Name, form, form->btnPay);
            }
            Leave(Name, form);
        };
    };
    // Cash out on the payout form (the store's choice over the bare amount prompt).
    Ini->WriteBoolSetting(111, true);
    fromMisc("CM_CashOut", payout("cash-out", true));
    fromMisc("CM_OpenDrawer", payout("no-sale", false));
    // Manage Layby: the member picker, the member chosen, the layby screen.
    fromMisc("CM_PayLayby", [&](QWidget* picker) {
        ASSERT_EQ(picker, static_cast<QWidget*>(fFreqShop));
        uitest::WhenShown(above(picker), [&](QWidget* form) {
            SweepForm("layby", form, nullptr);
            Leave("layby", form);
        });
        QTest::mouseClick(fFreqShop->CM_Select, Qt::LeftButton);
    });
    // Drawer Pickup: the amount on the on-screen keypad. A negative amount and one wider
    // than the journal's field are refused with a word and asked again; Cancel; nothing
    // is written.
    {
        const auto before = Tables(Folders());
        const QString amounts[] = {"-3", QString("9").repeated(14)};
        size_t asked = 0;
        std::vector<std::string> told;
        auto keypad = [] { return static_cast<QWidget*>(dynamic_cast<TfKeyBoard*>(QApplication::activeModalWidget())); };
        std::function<void(QWidget*)> answer = [&](QWidget* w) {
            auto* kb = static_cast<TfKeyBoard*>(w);
            if (asked > 0) told.push_back(messages.empty() ? std::string("nothing said") : messages.back());
            if (asked == std::size(amounts)) {
                kb->reject();
                return;
            }
            if (asked == 0) SavePicture(kb, "sweep-form-drawer-pickup.png");
            messages.clear();
            kb->activeEdit()->selectAll();
            kb->activeEdit()->insert(amounts[asked++]);
            uitest::WhenShown(keypad, answer);
            QTest::mouseClick(kb->findChild<QAbstractButton*>("btnAccept"), Qt::LeftButton);
        };
        fromMisc("RzBitBtn1", answer, true);
        uitest::CancelPendingAnswers();
        EXPECT_EQ(asked, std::size(amounts));
        EXPECT_EQ(told, (std::vector<std::string>{"Sorry: The drawer pickup cannot be negative",
                                                  "Sorry: The drawer pickup must be at most 99999999.99"}));
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    }
    EXPECT_EQ(forms, 11);
    EXPECT_GT(letterPads, 0);
    EXPECT_EQ(TPosApplication::Caught(), caughtAtStart) << "a failure reached the program's net";
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(layout, std::vector<std::string>{});
}

// ------------------------------------------------------------------ single boxes

using FormChecks = FormSweep;

// The navigator's question after a page refused its save; these tests answer No.
const std::string kLeaveUnsaved = "Unsaved Changes: The changes on this page were not saved.\r\n\r\nLeave it without saving them?";

// A bad box on a settings page: one message naming the box, the page kept with every
// other edit, the navigator not left on "Gathering Information", nothing written; the
// page leaves once the value fits.
TEST_F(FormChecks, ABadBoxOnASettingsPageKeepsThePage) {
    Start();
    OpenSetupByClick();
    yesNoAnswer = false;
    ASSERT_TRUE(Click("Payment"));
    auto* p = dynamic_cast<TfPaymentSettings*>(nav->CurrentPage());
    ASSERT_NE(p, nullptr);
    struct TCase {
        const char* box;
        QString typed;
        const char* said;
    };
    const TCase cases[] = {
        {"ID_PM3", "x", "Sorry: Receipts for Layby/Order must be a whole number from 0 to 9"},
        {"eDueBtnName", QString("D").repeated(300), "Sorry: Due Button Name must be at most 254 characters"},
        {"eDueBtnName", QString::fromUtf8("Due \u20ac"), "Sorry: Due Button Name cannot hold the character '\x80'"},
        {"eDueBtnName", "Due\r\nNow", "Sorry: Due Button Name cannot hold a line break"},
        {"eChangeLimit", "abc", "Sorry: Change Limit must be an amount of money"},
        {"eChangeLimit", "-5", "Sorry: Change Limit cannot be negative"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.box);
        const auto before = Tables(Folders());
        auto* other = Control<QLineEdit>(p, "ID_PM1");
        other->setText("2");
        auto* box = Control<QLineEdit>(p, c.box);
        const QString was = box->text();
        box->setText(c.typed);
        messages.clear();
        QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
        EXPECT_EQ(messages, (std::vector<std::string>{c.said, kLeaveUnsaved}));
        EXPECT_EQ(nav->CurrentPage(), p);
        EXPECT_EQ(nav->CurrentEntry(), "Payment");
        EXPECT_TRUE(p->isVisible());
        EXPECT_EQ(nav->Status(), "");
        EXPECT_EQ(box->text(), c.typed);
        EXPECT_EQ(other->text(), "2");
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
        // Close Setup is refused the same way.
        messages.clear();
        QTest::mouseClick(nav->Button("Close Setup"), Qt::LeftButton);
        EXPECT_EQ(messages.size(), 2u);
        EXPECT_TRUE(nav->isVisible());
        box->setText(was);
    }
    ASSERT_TRUE(Click("General"));
    EXPECT_EQ(Stored("Print:NumRcpt1"), "2");
    // The refused entry opens again at once.
    ASSERT_TRUE(Click("Payment"));
    EXPECT_NE(dynamic_cast<TfPaymentSettings*>(nav->CurrentPage()), nullptr);
    CloseSetup();
}

// General and Payment opened on a store whose settings table holds none of their keys, every
// tab clicked, and left untouched (by the navigator, and by Close Setup): the store's and the
// terminal's settings tables keep every byte; no default the pages read is written as if set.
TEST_F(FormChecks, APageLeftUntouchedWritesNoSetting) {
    Start();
    OpenSetupByClick();
    auto clickEveryTab = [&] {
        for (QTabWidget* t : nav->CurrentPage()->findChildren<QTabWidget*>())
            for (int i = 0; i < t->count(); ++i) {
                if (!t->isTabVisible(i) || !t->isTabEnabled(i)) continue;
                if (t->tabBar()->isVisible()) {
                    QTest::mouseClick(t->tabBar(), Qt::LeftButton, {}, t->tabBar()->tabRect(i).center());
                } else if (auto* b = nav->CurrentPage()->findChild<QPushButton*>(QString("TabRow%1").arg(i))) {
                    QTest::mouseClick(b, Qt::LeftButton);   // General's rows of tab buttons
                }
                EXPECT_EQ(t->currentIndex(), i) << t->tabText(i).toStdString();
            }
    };
    const std::vector<std::string> files = {StoreTable(), TerminalTable()};
    auto bytes = [&] {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(postest::ReadFile(f));
        return out;
    };
    for (const char* away : {"Reasons", "Close Setup"})
        for (const char* entry : {"Payment", "General"}) {
            SCOPED_TRACE(std::string(entry) + " left by " + away);
            const auto before = bytes();
            if (!nav) OpenSetupByClick();
            ASSERT_TRUE(Click(entry));
            clickEveryTab();
            messages.clear();
            if (std::string(away) == "Close Setup") CloseSetup();
            else ASSERT_TRUE(Click(away));
            EXPECT_EQ(messages, std::vector<std::string>{});
            EXPECT_TRUE(bytes() == before) << "a settings table changed";
        }
}

// Every navigator page (those of the groups too) opened by its button, each of its tabs
// brought to the front, and left for the next without a thing typed, twice round: the
// settings tables of the store and the terminal keep every byte from the start (no choice
// a page only showed is written as if made), and on the second round no table changes.
TEST_F(FormChecks, EveryPageLeftUntouchedWritesNothing) {
    Start();
    OpenSetupByClick();
    const std::vector<std::string> settings = {StoreTable(), TerminalTable()};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first round, the settings" : "second round, every table");
        auto read = [&] {
            if (round > 0) return Tables(Folders());
            std::map<std::string, std::string> out;
            for (const auto& f : settings) out[f] = postest::ReadFile(f);
            return out;
        };
        ASSERT_TRUE(Click("General"));
        auto was = read();
        QString last = "General";
        std::vector<std::string> written;
        auto note = [&](const QString& Left) {
            const auto now = read();
            for (const auto& c : Changed(was, now)) written.push_back(Left.toStdString() + ": " + c);
            was = now;
        };
        messages.clear();
        EachPageTab([&](const QString& Entry, TfZelChild*) {
            if (Entry == last) return;
            note(last);
            last = Entry;
        });
        ASSERT_TRUE(Click("General"));
        note(last);
        EXPECT_EQ(written, std::vector<std::string>{});
        EXPECT_EQ(messages, std::vector<std::string>{});
    }
    CloseSetup();
}

// An amount typed with a decimal its box cannot keep is refused by the box's label and
// limit, never rounded to fit: the keys go into the box (its tab clicked first), the page
// is left, the box keeps every digit typed and nothing is written.
TEST_F(FormChecks, AnAmountWithMoreDecimalsThanItsBoxKeepsIsRefusedAsTyped) {
    Start();
    OpenSetupByClick();
    yesNoAnswer = false;
    ASSERT_TRUE(Click("Payment"));
    auto* p = dynamic_cast<TfPaymentSettings*>(nav->CurrentPage());
    ASSERT_NE(p, nullptr);
    struct TCase {
        const char* box;
        const char* typed;
        const char* said;
    };
    const TCase cases[] = {
        {"eChangeLimit", "1.23001", "Sorry: Change Limit takes at most 2 decimals"},
        {"idCheckSurcharge", "2.50001", "Sorry: Cheque Surcharge takes at most 2 decimals"},
        {"ePayBtnSize", "3.000009", "Sorry: PAY Button Size takes at most 2 decimals"},
        {"idCardMin1", "$5.00001", "Sorry: Minimum Spend 1 takes at most 2 decimals"},
        {"eCardSurchThresh2", "10.12345", "Sorry: Threshold 2 takes at most 2 decimals"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = Control<QLineEdit>(p, c.box);
        // the tabs holding the box, the outer one clicked first
        std::vector<std::pair<QTabWidget*, QWidget*>> path;
        for (QWidget* w = box; w && w != p; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
                tabs && tabs->indexOf(w) >= 0)
                path.insert(path.begin(), {tabs, w});
        for (auto [tabs, page] : path) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tabs->indexOf(page)).center());
            ASSERT_EQ(tabs->currentWidget(), page);
        }
        ASSERT_TRUE(box->isVisible());
        const QString was = box->text();
        const auto before = Tables(Folders());
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        messages.clear();
        QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
        EXPECT_EQ(messages, (std::vector<std::string>{c.said, kLeaveUnsaved}));
        ASSERT_EQ(nav->CurrentEntry(), "Payment");   // the page and its box are still there
        EXPECT_EQ(box->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
        box->setText(was);
    }
    ASSERT_TRUE(Click("General"));
    CloseSetup();
}

// A refused box left by the Tab key is told as it is left; the page then left by the
// navigator or Close Setup asks only whether to leave without saving, not telling the same
// refusal again.
TEST_F(FormChecks, ARefusalToldAsTheBoxIsLeftIsNotToldAgainWhenThePageIs) {
    Start();
    OpenSetupByClick();
    yesNoAnswer = false;
    struct TCase {
        const char* page;
        const char* box;
        const char* typed;
        const char* said;
        const char* away;
    };
    const TCase cases[] = {
        {"Payment", "eChangeLimit", "abc", "Sorry: Change Limit must be an amount of money", "General"},
        {"Payment", "ID_PM3", "x", "Sorry: Receipts for Layby/Order must be a whole number from 0 to 9", "Close Setup"},
        {"General", "ID_InvMsg1", "Thanks \xA6 bye", "Sorry: Receipt line 1 cannot hold the character '\xA6'", "Payment"},
        {"General", "ID_InvMsg1", "Total \x80", "Sorry: Receipt line 1 cannot hold the character '\x80'", "Close Setup"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.box + " " + c.away);
        if (nav->CurrentEntry() != c.page) ASSERT_TRUE(Click(c.page));
        QWidget* p = nav->CurrentPage();
        auto* box = Control<QLineEdit>(p, c.box);
        for (QWidget* w = box; w && w != p; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
                tabs && tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
        ASSERT_TRUE(box->isVisible());
        const QString was = box->text();
        const auto before = Tables(Folders());
        nav->activateWindow();
        QApplication::setActiveWindow(nav);
        box->setFocus();
        box->selectAll();
        uitest::TypeText(box, QString::fromStdString(Cp1252ToUtf8(c.typed)));
        messages.clear();
        QTest::keyClick(box, Qt::Key_Tab);
        ASSERT_FALSE(box->hasFocus());
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
        messages.clear();
        QTest::mouseClick(nav->Button(c.away), Qt::LeftButton);
        EXPECT_EQ(messages, std::vector<std::string>{kLeaveUnsaved});
        EXPECT_EQ(nav->CurrentEntry(), c.page);
        EXPECT_EQ(box->text(), QString::fromStdString(Cp1252ToUtf8(c.typed)));
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
        box->setText(was);
    }
    ASSERT_TRUE(Click("General"));
    CloseSetup();
}

// Text the settings tables cannot hold (they keep code page 437): a receipt line with the
// euro sign or the separator byte is refused naming the line; what they can hold is
// stored as typed.
TEST_F(FormChecks, ReceiptLinesKeepToTheirCodePage) {
    Start();
    OpenSetupByClick();
    yesNoAnswer = false;
    ASSERT_TRUE(Click("General"));
    TfGeneral* g = dynamic_cast<TfGeneral*>(nav->CurrentPage());
    ASSERT_NE(g, nullptr);
    g->Pages->setCurrentWidget(g->Pages->findChild<QWidget*>("Receipt"));
    auto* line = Control<QLineEdit>(g, "ID_InvMsg1");
    for (const char* typed : {"Thanks \xA6 bye", "Total \x80"}) {
        SCOPED_TRACE(typed);
        const auto before = Tables(Folders());
        line->clear();
        uitest::TypeText(line, QString::fromStdString(Cp1252ToUtf8(typed)));
        messages.clear();
        QTest::mouseClick(nav->Button("Payment"), Qt::LeftButton);
        const std::string ch(1, std::string(typed).back() == '\x80' ? '\x80' : '\xA6');
        EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Receipt line 1 cannot hold the character '" + ch + "'", kLeaveUnsaved}));
        EXPECT_EQ(nav->CurrentPage(), g);
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    }
    line->clear();
    uitest::TypeText(line, QString::fromUtf8("Caf\u00e9 du Coin"));
    ASSERT_TRUE(Click("Payment"));
    // Read back by dbfread: the line as typed, in code page 437 on disk.
    bool found = false;
    for (const auto& value : PythonLines("import dbfread,sys\n"
                                         "for r in dbfread.DBF(sys.argv[1],encoding='cp437'):\n"
                                         "  print((r['VALUE'] or '').strip())\n",
                                         {StoreTable()}))
        found = found || value == "\"Caf\xC3\xA9 du Coin";
    EXPECT_TRUE(found);
    CloseSetup();
}

// A line break pasted into the touch keyboard's box comes back into the page's box and is
// refused when the page is left, naming the box; the page stays with it, nothing is written.
TEST_F(FormChecks, ALineBreakThroughTheTouchKeyboardIsRefused) {
    Start();
    Store->SetTouchScreen(true);
    OpenSetupByClick();
    yesNoAnswer = false;
    ASSERT_TRUE(Click("Customers"));
    ASSERT_TRUE(Click("Debtors"));
    auto* p = dynamic_cast<TfDebtors*>(nav->CurrentPage());
    ASSERT_NE(p, nullptr);
    QTabBar* bar = p->PC->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(p->PC->indexOf(p->TS_Edit)).center());
    ASSERT_EQ(p->PC->currentWidget(), p->TS_Edit);
    QLineEdit* contact = p->FieldEdits["CONTACT"];
    const auto before = Tables(Folders());
    bool prompted = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* kb = dynamic_cast<TfKeyBoard*>(w);
        ASSERT_NE(kb, nullptr);
        prompted = true;
        auto* box = kb->findChild<QLineEdit*>("eAlpha");
        auto* enter = kb->findChild<QAbstractButton*>("btnOK");
        ASSERT_TRUE(box && enter);
        box->selectAll();
        box->insert("Jo\r\nBloggs");   // pasted: the keys themselves have no line break
        QTest::mouseClick(enter, Qt::LeftButton);
    });
    QTest::mouseClick(contact, Qt::LeftButton);
    EXPECT_TRUE(prompted);
    const QString typed = contact->text();
    EXPECT_TRUE(typed.contains('\n')) << typed.toStdString();
    messages.clear();
    QTest::mouseClick(nav->Button("Clubs"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Sorry: Contact cannot hold a line break") << ::testing::PrintToString(messages);
    EXPECT_EQ(nav->CurrentPage(), p);
    EXPECT_EQ(contact->text(), typed);
    EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    contact->clear();
    CloseSetup();
}

// ------------------------------------------------------------------ the faults one by one

namespace {

// The on-screen keyboard's next showing answered as a clerk answers it: Text into its box,
// then Enter (letters) or Accept (the number pad); Width gets the most the box takes.
void AnswerKeyboard(const QString& Text, int* Width = nullptr) {
    uitest::WhenModal([Text, Width](QWidget* w) {
        auto* kb = dynamic_cast<TfKeyBoard*>(w);
        ASSERT_NE(kb, nullptr) << w->metaObject()->className();
        QLineEdit* e = kb->activeEdit();
        ASSERT_NE(e, nullptr);
        if (Width) *Width = e->maxLength();
        e->selectAll();
        e->insert(Text);
        const bool letters = e->objectName() == "eAlpha";
        QTest::mouseClick(kb->findChild<QAbstractButton*>(letters ? "btnOK" : "btnAccept"), Qt::LeftButton);
    });
}

void ClickCell(QTableWidget* Grid, int Row, int Col) {
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->visualItemRect(Grid->item(Row, Col)).center());
}

void TypeInto(QLineEdit* Box, const QString& Text) {
    // the window active again after a prompt, so that the box's focus and its leaving count
    Box->window()->activateWindow();
    uitest::WaitFor([Box] { return Box->window()->isActiveWindow(); }, 2000);
    Box->setFocus();
    Box->selectAll();
    if (Text.isEmpty()) QTest::keyClick(Box, Qt::Key_Delete);
    else if (Text.size() > 20) Box->insert(Text);
    else uitest::TypeText(Box, Text);
}

} // namespace

// Each fault the issue of the unchecked editors names, driven by clicks, typing and the
// on-screen keyboard on a touch terminal: the value is refused with a message naming the
// box and its limit (or the character), nothing reaches a table, and the page or form is
// then left without its edit ("Leave it without saving them?" Yes): gone, nothing written.
TEST_F(FormSweep, EachNamedFaultIsToldAndLeftWithoutItsEdit) {
    Start();
    TouchTerminal();
    OpenSetupByClick();
    const int caughtAtStart = TPosApplication::Caught();
    auto open = [&](const QString& Entry, const QString& Group) {
        if (!Group.isEmpty() && !(nav->Button(Entry) && nav->Button(Entry)->isVisible())) {
            if (nav->CurrentEntry() == Group) Click("General");
            Click(Group);
        }
        return Click(Entry);
    };
    // Leaves the page for another entry: the question answered Yes drops the edit.
    auto leaveDropping = [&](const QString& Entry) {
        const QString away = Entry == "General" ? "Payment" : "General";
        yesNoAnswer = true;
        QTest::mouseClick(nav->Button(away), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(nav->CurrentEntry(), away) << Entry.toStdString() << " was not left";
        yesNoAnswer = false;
    };
    auto said = [&](const std::string& Text) { return std::find(messages.begin(), messages.end(), Text) != messages.end(); };
    // An offer of 10% off on the days of the week, to edit.
    AppendRow(JoinPath(data, "offers.dbf"), {{"OFFERNAME", "Ten off"}, {"TYPE", "0"}, {"DISC", "10"}, {"SUN", "T"}, {"STORE", "100"}});
    // Every page opened and left once: what a first opening writes (its defaults, a new
    // table's closing) is not taken for a write of the rows below.
    for (const auto& [entry, group] : std::vector<std::pair<QString, QString>>{
             {"Payment", ""}, {"General", ""}, {"Hardware", ""}, {"Reasons", ""}, {"Clerks", ""}, {"Departments", "Items"},
             {"Debtors", "Customers"}, {"Price Levels", "$ Modifiers"}, {"Timed Sales", "$ Modifiers"},
             {"Offers", "$ Modifiers"}, {"Happy Hour", "$ Modifiers"}}) {
        ASSERT_TRUE(open(entry, group)) << entry.toStdString();
        auto* timed = dynamic_cast<TfTimedSales*>(nav->CurrentPage());
        if (timed && !timed->eName->isEnabled()) QTest::mouseClick(timed->NavButton("Insert"), Qt::LeftButton);
        auto* list = nav->CurrentPage()->findChild<QListWidget*>("ID_Category");
        if (list && list->count() == 0) {
            AnswerKeyboard("Lunch");
            QTest::mouseClick(nav->CurrentPage()->findChild<QPushButton*>("navInsert"), Qt::LeftButton);
        }
    }
    Click("General");

    // Settings pages: the box typed, the page left; its refusal and the question told.
    struct TPageRow {
        const char* fault;
        const char* entry;
        const char* group;
        const char* box;
        QString typed;
        std::string said;
    };
    const TPageRow pages[] = {
        {"8 cheque surcharge letters", "Payment", "", "idCheckSurcharge", "abc", "Sorry: Cheque Surcharge must be an amount of money"},
        {"8 charge surcharge too wide", "Payment", "", "idChargeSurcharge", QString("9").repeated(14),
         "Sorry: Charge Account Surcharge must be at most 99999.99"},
        {"8 room surcharge negative", "Payment", "", "idRoomSurcharge", "-5", "Sorry: Room Charge Surcharge cannot be negative"},
        {"11 receipts by label", "Payment", "", "ID_PM1", "a", "Sorry: Receipts for Cash must be a whole number from 0 to 9"},
        {"card name euro", "Payment", "", "ID_Card1", QString("Visa") + QChar(0x20AC), "Sorry: Card Name 1 cannot hold the character '\x80'"},
        // typed straight into the box: no code page has it, and it is never taken as "?"
        {"card name omega", "Payment", "", "ID_Card1", QString("Visa") + QChar(0x3A9), "Sorry: Card Name 1 cannot hold the character U+03A9"},
        {"store name omega", "General", "", "eStoreName", QString("Shop") + QChar(0x3A9), "Sorry: Store Name cannot hold the character U+03A9"},
        {"price level name omega", "Price Levels", "$ Modifiers", "eName1", QString("Happy") + QChar(0x3A9),
         "Sorry: Level 1 cannot hold the character U+03A9"},
        {"tender name separator", "Payment", "", "eCustomName1", QString("Gift") + QChar(0xA6),
         "Sorry: Tender Name 1 cannot hold the character '\xA6'"},
        {"misc tender receipts too wide", "Payment", "", "eCustomCopies1", QString("9").repeated(14),
         "Sorry: Receipts 1 must be a whole number from 0 to 9"},
        {"9 terminal id emptied", "General", "", "ID_PSID", "", "Sorry: Terminal ID must be a whole number from 1 to 999"},
        {"11 menu columns", "General", "", "ID_ColsMain", "x", "Sorry: Primary Menu must be a whole number from 1 to 9"},
        {"matrix option 2 euro", "General", "", "eFashionOpt2", QString("M") + QChar(0x20AC),
         "Sorry: Option 2 cannot hold the character '\x80'"},
        {"taskbar pixels letters", "General", "", "idTaskBar", "ab", "Sorry: Taskbar Pixels must be a whole number from 0 to 99"},
        {"10 price level name euro", "Price Levels", "$ Modifiers", "eName1", QString("Happy") + QChar(0x20AC),
         "Sorry: Level 1 cannot hold the character '\x80'"},
        {"rear display message euro", "Hardware", "", "ID_RearClosed", QString("Closed") + QChar(0x20AC),
         "Sorry: Message for Closed Terminal cannot hold the character '\x80'"},
        // the store list, written by the business layer from what the page gathered
        {"store name euro", "General", "", "eStoreName", QString("Shop") + QChar(0x20AC), "Sorry: Store Name cannot hold the character '\x80'"},
        {"update path separator", "General", "", "eUpdatePath2", QString("C:") + QChar(0xA6) + "x",
         "Sorry: Update Path 2 cannot hold the character '\xA6'"},
        {"room charge path euro", "Payment", "", "ID_RoomChPath", QString("C:\\R") + QChar(0x20AC),
         "Sorry: Path to Room Charge data cannot hold the character '\x80'"},
        {"tender message euro", "Payment", "", "eCustomMsg1", QString("Thanks") + QChar(0x20AC),
         "Sorry: Receipt Message 1 cannot hold the character '\x80'"},
        {"otc button euro", "General", "", "ID_OTC", QString("Take") + QChar(0x20AC), "Sorry: OTC Button cannot hold the character '\x80'"},
        // number boxes: each refused by its label and range, never read as a default
        {"pay button letters", "Payment", "", "ePayBtnSize", "abc", "Sorry: PAY Button Size must be an amount of money"},
        {"pay button negative", "Payment", "", "ePayBtnSize", "-7", "Sorry: PAY Button Size cannot be negative"},
        {"change limit too wide", "Payment", "", "eChangeLimit", QString("9").repeated(14), "Sorry: Change Limit must be at most 99999.99"},
        {"pizza columns letters", "General", "", "ePizzaColumns", "x", "Sorry: Pizza Menu must be a whole number from 1 to 9"},
        {"plu shift letters and digits", "General", "", "ePluShift", "ab" + QString("9").repeated(14),
         "Sorry: PLU shift value must be a whole number from 0 to 99999999"},
        {"plu shift negative", "General", "", "ePluShift", "-5", "Sorry: PLU shift value must be a whole number from 0 to 99999999"},
        {"prep start negative", "General", "", "ePrepTimeStart", "-5", "Sorry: Start time must be a whole number from 0 to 99999999"},
        {"layby deposit negative", "General", "", "ID_LaybyDeposit", "-5",
         "Sorry: % deposit required for layby must be a whole number from 0 to 100"},
        {"layby months negative", "General", "", "ID_LaybyMax", "-1", "Sorry: Maximum number of months must be a whole number from 0 to 99"},
        {"hq store id negative", "General", "", "ID_StoreID", "-1", "Sorry: HQ Store ID must be a number of at most 3 digits"},
        {"plucode length letters", "Hardware", "", "ID_PluCodeLength", "x", "Sorry: PLUCODE length must be a whole number from 1 to 16"},
    };
    for (const TPageRow& r : pages) {
        SCOPED_TRACE(r.fault);
        ASSERT_TRUE(open(r.entry, r.group));
        TfZelChild* page = nav->CurrentPage();
        auto* box = page->findChild<QLineEdit*>(r.box);
        ASSERT_NE(box, nullptr) << r.box;
        const auto before = Tables(Folders());
        messages.clear();
        box->setText(r.typed);   // hidden tabs' boxes too: a save checks every row
        leaveDropping(r.entry);
        EXPECT_TRUE(said(r.said)) << ::testing::PrintToString(messages);
        EXPECT_FALSE(messages.empty() || messages.back() != kLeaveUnsaved) << ::testing::PrintToString(messages);
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    }

    // 1. Reasons: the prompt as wide as REASON; the euro and the separator refused.
    {
        SCOPED_TRACE("1 reasons");
        ASSERT_TRUE(open("Reasons", ""));
        auto* p = dynamic_cast<TfMsgEditor*>(nav->CurrentPage());
        ASSERT_NE(p, nullptr);
        const auto before = Tables(Folders());
        messages.clear();
        int width = 0;
        AnswerKeyboard(QString("Pay X") + QChar(0x20AC) + "Y" + QChar(0xA6) + "Z", &width);
        ClickCell(p->DBGrid1, 0, 0);
        EXPECT_EQ(width, 60);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Reason cannot hold the character '\x80'"});
        leaveDropping("Reasons");
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    }
    // 2. Departments: the description refused, the GL code's prompt as wide as its field.
    {
        SCOPED_TRACE("2 departments");
        ASSERT_TRUE(open("Departments", "Items"));
        auto* p = dynamic_cast<TfDepartment*>(nav->CurrentPage());
        ASSERT_NE(p, nullptr);
        ASSERT_GT(p->DBGrid1->rowCount(), 0);
        const auto before = Tables(Folders());
        messages.clear();
        int width = 0;
        AnswerKeyboard(QString("Dr") + QChar(0x20AC) + "nks" + QChar(0xA6), &width);
        ClickCell(p->DBGrid1, 0, 1);
        EXPECT_EQ(width, 20);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Description cannot hold the character '\x80'"});
        messages.clear();
        AnswerKeyboard(QString("GL") + QChar(0xA6), &width);
        ClickCell(p->DBGrid1, 0, 2);
        EXPECT_EQ(width, 10);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: GL Code cannot hold the character '\xA6'"});
        leaveDropping("Departments");
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    }
    // 4. Clerks: a name the table cannot hold, through the prompt as wide as the field.
    {
        SCOPED_TRACE("4 clerks");
        ASSERT_TRUE(open("Clerks", ""));
        auto* p = dynamic_cast<TfClerks*>(nav->CurrentPage());
        ASSERT_NE(p, nullptr);
        ASSERT_GT(p->DBGrid1->rowCount(), 0);
        const auto before = Tables(Folders());
        messages.clear();
        int width = 0;
        AnswerKeyboard(QString("Jo") + QChar(0x20AC), &width);
        ClickCell(p->DBGrid1, 0, TfClerks::cName);
        EXPECT_EQ(width, 30);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Name cannot hold the character '\x80'"});
        // 13. every column inside the grid: no sideways scrolling, Payroll shown whole
        QHeaderView* h = p->DBGrid1->horizontalHeader();
        EXPECT_LE(h->sectionViewportPosition(TfClerks::cPayroll) + h->sectionSize(TfClerks::cPayroll),
                  p->DBGrid1->viewport()->width());
        EXPECT_EQ(p->DBGrid1->horizontalScrollBar()->maximum(), 0);
        SavePicture(nav, "named-clerks.png");
        leaveDropping("Clerks");
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    }
    // 4. Timed Sales: a name told when its box is left, a price through the number pad;
    // the row is never posted with them.
    {
        SCOPED_TRACE("4 timed sales");
        ASSERT_TRUE(open("Timed Sales", "$ Modifiers"));
        auto* p = dynamic_cast<TfTimedSales*>(nav->CurrentPage());
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->eName->isEnabled());
        const auto before = Tables(Folders());
        messages.clear();
        AnswerKeyboard(QString("9").repeated(14));
        QTest::mouseClick(p->ePrice[0], Qt::LeftButton);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Sorry: Period 1 Price must be at most ", 0), 0u) << messages[0];
        messages.clear();
        TypeInto(p->eName, QString("Tea") + QChar(0x20AC));
        QTest::keyClick(p->eName, Qt::Key_Tab);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Name cannot hold the character '\x80'"});
        messages.clear();
        QTest::mouseClick(p->NavButton("Post"), Qt::LeftButton);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Name cannot hold the character '\x80'"});
        messages.clear();
        leaveDropping("Timed Sales");
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    }
    // 6. Offers: letters and a sixth digit in the discount, told once the box is left
    // (never in the middle of typing); the offer is not posted with them.
    {
        SCOPED_TRACE("6 offers");
        messages.clear();
        ASSERT_TRUE(open("Offers", "$ Modifiers"));
        TfZelChild* p = nav->CurrentPage();
        auto* type = p->findChild<QComboBox*>("cbOfferType");
        auto* disc = p->findChild<QLineEdit*>("DISC_0");
        ASSERT_TRUE(type && disc);
        if (!disc->isEnabled()) {
            faults.push_back("offers: no offer to edit");
        } else {
            const auto before = Tables(Folders());
            for (const auto& [typed, told] : {std::pair<QString, std::string>{"abc", "Sorry: Discount % must be a number"},
                                              {"999999", "Sorry: Discount % must be at most 99999.99"}}) {
                messages.clear();
                TypeInto(disc, typed);
                EXPECT_EQ(messages, std::vector<std::string>{}) << "told while typing";
                QTest::keyClick(disc, Qt::Key_Tab);
                EXPECT_EQ(messages, std::vector<std::string>{told});
            }
            leaveDropping("Offers");
            EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
        }
    }
    // 7. Happy Hour: a too-wide amount told once, by its label; the page left without it.
    {
        SCOPED_TRACE("7 happy hour");
        ASSERT_TRUE(open("Happy Hour", "$ Modifiers"));
        TfZelChild* p = nav->CurrentPage();
        auto* list = p->findChild<QListWidget*>("ID_Category");
        auto* amount = p->findChild<QLineEdit*>("eDiscDol");
        ASSERT_TRUE(list && amount);
        ASSERT_GT(list->count(), 0);
        if (list->currentRow() < 0) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        const auto before = Tables(Folders());
        messages.clear();
        AnswerKeyboard(QString("9").repeated(14));
        QTest::mouseClick(amount, Qt::LeftButton);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Discount/surcharge Amount must be at most 999999999.99"});
        messages.clear();
        leaveDropping("Happy Hour");
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    }
    // 5. Debtors: the address's euro refused by name beside the emptied short name, both
    // at once; the page left without them.
    {
        SCOPED_TRACE("5 debtors");
        ASSERT_TRUE(open("Debtors", "Customers"));
        auto* p = dynamic_cast<TfDebtors*>(nav->CurrentPage());
        ASSERT_NE(p, nullptr);
        QTabBar* bar = p->PC->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(p->PC->indexOf(p->TS_Edit)).center());
        const auto before = Tables(Folders());
        // through the keyboard, as a touch terminal takes them
        AnswerKeyboard(QString("X") + QChar(0x20AC) + "Y");
        QTest::mouseClick(p->FieldEdits["ADDR1"], Qt::LeftButton);
        AnswerKeyboard("");
        QTest::mouseClick(p->FieldEdits["SHRTNAME"], Qt::LeftButton);
        EXPECT_EQ(p->FieldEdits["ADDR1"]->text(), QString("X") + QChar(0x20AC) + "Y");
        messages.clear();
        leaveDropping("Debtors");
        EXPECT_TRUE(said("Sorry: Short Name must be filled in\r\nAddress cannot hold the character '\x80'"))
            << ::testing::PrintToString(messages);
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    }
    // 13. General's tabs inside the screen, every one reachable by a click.
    {
        SCOPED_TRACE("13 general tabs");
        ASSERT_TRUE(open("General", ""));
        auto* g = dynamic_cast<TfGeneral*>(nav->CurrentPage());
        ASSERT_NE(g, nullptr);
        SavePicture(nav, "named-general-tabs.png");
        const QRect screen(0, 0, 1024, 768);
        for (int i = 0; i < g->Pages->count(); ++i) {
            if (!g->Pages->isTabVisible(i)) continue;
            auto* b = g->TabRows->findChild<QPushButton*>(QString("TabRow%1").arg(i));
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->isVisible() && screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
                << g->Pages->tabText(i).toStdString();
            QTest::mouseClick(b, Qt::LeftButton);
            EXPECT_EQ(g->Pages->currentIndex(), i);
        }
    }
    EXPECT_EQ(TPosApplication::Caught(), caughtAtStart) << "a failure reached the program's net";
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// 12. The charge-account picker (Manager, Debtor Browse) after a refused edit: Exit names
// every refused box at once and offers to leave without saving; Escape does the same.
// Either way the picker closes and DEBTORS is as it was.
TEST_F(FormSweep, TheDebtorPickerNamesEveryRefusalAndLetsTheEditGo) {
    Start();
    const int caughtAtStart = TPosApplication::Caught();
    codes = {"1"};
    QTest::mouseClick(Welcome().CM_Main, Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitFor([] { return fMain && fMain->isVisible() && Clerk && Clerk->ClerkNumber() == "1"; }));
    const std::string refused = "Sorry: Postal Address cannot hold the character '\xA6'\r\nPostal City / Code cannot hold the character "
                                "'\x80'\r\nDiscount takes at most 2 decimals";
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Exit");
        codes = {"1"};
        QTest::mouseClick(fMain->SB_1, Qt::LeftButton);
        TfBigMenu* menu = nullptr;
        ASSERT_TRUE(uitest::WaitFor([&] { return (menu = saletest::ShownBigMenu()) != nullptr; }));
        const auto rows = saletest::BigMenuRows(menu);
        const auto at = std::find(rows.begin(), rows.end(), "Debtor Browse");
        ASSERT_NE(at, rows.end());
        const auto before = Tables(Folders());
        bool shown = false;
        uitest::WhenShown([] { return static_cast<QWidget*>(qobject_cast<TfDebtors*>(QApplication::activeWindow())); },
                          [&](QWidget* w) {
                              shown = true;
                              auto* p = static_cast<TfDebtors*>(w);
                              QTabBar* bar = p->PC->tabBar();
                              QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(p->PC->indexOf(p->TS_Edit)).center());
                              ASSERT_EQ(p->PC->currentWidget(), p->TS_Edit);
                              TypeInto(p->FieldEdits["DISC"], "1.005");
                              TypeInto(p->FieldEdits["PADDR1"], QString("PO Box ") + QChar(0xA6));
                              TypeInto(p->FieldEdits["PCITY"], QString("Sale ") + QChar(0x20AC));
                              SavePicture(p, escape ? "named-debtor-picker-escape.png" : "named-debtor-picker.png");
                              messages.clear();
                              yesNoAnswer = true;   // "Leave without saving?"
                              if (escape) QTest::keyClick(p->FieldEdits["PCITY"], Qt::Key_Escape);
                              else QTest::mouseClick(p->CM_Done, Qt::LeftButton);
                              EXPECT_EQ(messages, (std::vector<std::string>{refused, "Sorry: Leave without saving?"}));
                          });
        QListWidgetItem* it = menu->MenuList->item(int(at - rows.begin()));
        menu->MenuList->scrollToItem(it);
        QTest::mouseClick(menu->MenuList->viewport(), Qt::LeftButton, {}, menu->MenuList->visualItemRect(it).center());
        EXPECT_TRUE(uitest::WaitFor([&] { return shown && !qobject_cast<TfDebtors*>(QApplication::activeWindow()); }, 20000));
        EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    }
    EXPECT_EQ(TPosApplication::Caught(), caughtAtStart) << "a failure reached the program's net";
}

// 3 and 7. The item editor on a touch terminal: a caption with the euro sign and the
// separator, and a price wider than PRICE1, are each refused by the box's label before the
// item or the menus are touched; the editor is then left and both tables are as they were.
TEST_F(FormSweep, TheItemEditorRefusesACaptionAndAPriceItsFieldsCannotHold) {
    Start();
    TouchTerminal();
    OpenSetupByClick();
    ASSERT_TRUE(Click("Items"));
    const std::string items = JoinPath(data, "PLU__100.DBF"), menus = JoinPath(data, "TOVNMENU.DBF");
    const std::string itemsWere = postest::ReadFile(items), menusWere = postest::ReadFile(menus);
    bool shown = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* e = dynamic_cast<TfPLUEdit*>(w);
        ASSERT_NE(e, nullptr) << w->metaObject()->className();
        shown = true;
        messages.clear();
        yesNoAnswer = true;   // the menus would take the caption too
        AnswerKeyboard(QString("Fl") + QChar(0x20AC) + "t" + QChar(0xA6) + "W");
        QTest::mouseClick(e->FieldButton("CAPTION"), Qt::LeftButton);
        AnswerKeyboard(QString("9").repeated(14));
        QTest::mouseClick(e->FieldButton("PRICE1"), Qt::LeftButton);
        EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Caption cannot hold the character '\x80'",
                                                      "Sorry: Price must be at most 999999999.99"}));
        EXPECT_EQ(postest::ReadFile(items), itemsWere);
        EXPECT_EQ(postest::ReadFile(menus), menusWere);
        yesNoAnswer = false;
        Leave("item-editor", w);
    });
    QTest::mouseClick(nav->Button("PLU Items"), Qt::LeftButton);
    EXPECT_TRUE(uitest::WaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(postest::ReadFile(items), itemsWere);
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// The menu editor's list of menus on a touch terminal: a menu's minimum and maximum repeats
// come through the number pad; one that MIN or MAX cannot hold as typed (a part of a
// repeat, more than three digits) is refused by its label, never rounded or told in the
// table's words, and the menu table stays as it was.
TEST_F(FormSweep, TheMenuListRefusesRepeatsItsFieldsCannotHold) {
    Start();
    TouchTerminal();
    OpenSetupByClick();
    ASSERT_TRUE(Click("Items"));
    bool shown = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* e = dynamic_cast<TfButtonEdit*>(w);
        ASSERT_NE(e, nullptr) << w->metaObject()->className();
        shown = true;
        QTabBar* bar = e->Pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(e->Pages->indexOf(e->tsMenus)).center());
        ASSERT_EQ(e->Pages->currentWidget(), e->tsMenus);
        ASSERT_GT(e->sgMenus->rowCount(), 0);
        const auto before = Tables(Folders());
        const struct {
            int col;
            QString typed;
            std::string said;
        } cases[] = {
            {2, "2.5", "Sorry: Minimum Repeats must be a whole number"},
            {3, "1000", "Sorry: Maximum Repeats must be at most 999"},
            {2, QString("9").repeated(14), "Sorry: Minimum Repeats must be at most 999"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            messages.clear();
            AnswerKeyboard(c.typed);
            ClickCell(e->sgMenus, 0, c.col);
            EXPECT_EQ(messages, std::vector<std::string>{c.said});
            EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
        }
        SavePicture(e, "named-menu-repeats.png");
        Leave("menu-editor", w);
    });
    QTest::mouseClick(nav->Button("Setup Menus"), Qt::LeftButton);
    EXPECT_TRUE(uitest::WaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// A reason pasted into the on-screen keyboard with a character Windows-1252 has no byte for
// (typed on a keyboard of its own, or pasted): Enter tells it in the keyboard's own title
// and the keyboard stays with the text; Exit leaves the reason as it was, never stored with
// "?" for the character.
TEST_F(FormSweep, TheKeyboardRefusesACharacterNoTableCanHold) {
    Start();
    OpenSetupByClick();
    ASSERT_TRUE(Click("Reasons"));
    auto* grid = nav->CurrentPage()->findChild<QTableWidget*>("DBGrid1");
    ASSERT_TRUE(grid && grid->rowCount() > 0);
    const auto before = Tables(Folders());
    const QString typed = QString("Ohm ") + QChar(0x3A9) + " ok";
    bool shown = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* kb = dynamic_cast<TfKeyBoard*>(w);
        ASSERT_NE(kb, nullptr) << w->metaObject()->className();
        shown = true;
        QLineEdit* e = kb->activeEdit();
        e->selectAll();
        e->insert(typed);
        messages.clear();
        QTest::mouseClick(kb->findChild<QAbstractButton*>("btnOK"), Qt::LeftButton);
        EXPECT_EQ(kb->findChild<QLabel*>("ID_Cap1")->text(),
                  QString("Sorry: the text cannot hold the character ") + QChar(0x3A9) + " (U+03A9)");
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_TRUE(kb->isVisible());
        EXPECT_EQ(e->text(), typed);
        QTest::mouseClick(kb->findChild<QAbstractButton*>("cm_cancel"), Qt::LeftButton);
    });
    ClickCell(grid, 0, 0);
    EXPECT_TRUE(uitest::WaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    EXPECT_EQ(ReadRows(JoinPath(data, "AUTOTEXT.DBF"), "REASON"), std::vector<std::string>{"REASON=Customer changed mind"});
    CloseSetup();
}

// A store with no offers, on a touch terminal: "Add a New Offer" clicked, the name typed on
// the on-screen keyboard the program wires, and the first offer is there to edit.
TEST_F(FormSweep, TheFirstOfferOfAnEmptyStoreIsAddedThroughTheKeyboard) {
    Start();
    TouchTerminal();
    const std::string offers = JoinPath(data, "offers.dbf");
    ASSERT_TRUE(ReadRows(offers, "OFFERNAME").empty());
    OpenSetupByClick();
    ASSERT_TRUE(Click("$ Modifiers"));
    ASSERT_TRUE(Click("Offers"));
    TfZelChild* p = nav->CurrentPage();
    ASSERT_NE(p, nullptr);
    int width = 0;
    AnswerKeyboard("First deal", &width);
    QTest::mouseClick(p->findChild<QPushButton*>("Add a New Offer"), Qt::LeftButton);
    EXPECT_EQ(width, 25);
    EXPECT_EQ(ReadRows(offers, "OFFERNAME,SUN,STORE"), std::vector<std::string>{"OFFERNAME=First deal|SUN=True|STORE=100"});
    auto* disc = p->findChild<QLineEdit*>("DISC_0");
    ASSERT_NE(disc, nullptr);
    EXPECT_TRUE(disc->isEnabled());
    SavePicture(nav, "named-offers-first.png");
    // a day-of-week offer needs its discount before the page lets it go
    TypeInto(disc, "15");
    QTest::keyClick(disc, Qt::Key_Tab);
    CloseSetup();
    EXPECT_EQ(ReadRows(offers, "OFFERNAME,DISC"), std::vector<std::string>{"OFFERNAME=First deal|DISC=15.0"});
}

// ------------------------------------------------------------------ one step beside

namespace {
// The tab that holds Box brought to the front, on every tab widget above it.
void ShowTabOf(QWidget* Box) {
    for (QWidget* w = Box; w && w->parentWidget(); w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()); tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
    QApplication::processEvents();
}
// Folder chosen in the folder dialog that a click on Box opens.
void ChooseFolder(QLineEdit* Box, const QString& Folder) {
    uitest::WhenModal([Folder](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr) << w->metaObject()->className();
        d->setDirectory(Folder);
        // the name box may hold the start the box gave, which is no folder of its own
        if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) name->setText(Folder);
        QMetaObject::invokeMethod(d, "accept");
    });
    QTest::mouseClick(Box, Qt::LeftButton);
}
} // namespace

// A folder chosen in the folder dialog for a path box is shown and stored whole, however
// much longer than what the box takes typed (cut to it, it would name another folder); one
// wider than its field is refused by the box's label and limit, nothing written; one whose
// name Windows-1252 cannot hold is refused by that character, the box keeping its text.
TEST_F(FormSweep, AFolderChosenForAPathBoxIsStoredWholeOrRefused) {
    Start();
    OpenSetupByClick();
    yesNoAnswer = false;
    // A folder whose path, with the separator the box ends it with, is Length long: under a
    // short root of its own, as the scratch folder's path may itself be longer than a box.
    QTemporaryDir root(QStringLiteral("/tmp/pf-XXXXXX"));
    ASSERT_TRUE(root.isValid());
    auto folder = [&](size_t Length) {
        std::string f = root.path().toStdString() + "/f";
        EXPECT_LT(f.size() + 1, Length);
        f += std::string(Length - 1 - f.size(), 'r');
        EXPECT_TRUE(fs::create_directories(f) || fs::is_directory(f));
        return f;
    };
    struct TCase {
        const char* entry;
        const char* box;
        size_t length;
        std::string said;   // "" when taken
    };
    const TCase cases[] = {
        {"Payment", "ID_RoomChPath", 70, ""},   // a box of 30 for a field of 80
        {"General", "eUpdatePath2", 41, "Sorry: Update Path 2 must be at most 40 characters"},
        {"General", "eUpdatePath2", 40, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + std::to_string(c.length));
        ASSERT_TRUE(Click(c.entry));
        QPointer<QLineEdit> box = nav->CurrentPage()->findChild<QLineEdit*>(c.box);
        ASSERT_NE(box, nullptr);
        ShowTabOf(box);
        const std::string f = folder(c.length);
        ChooseFolder(box, QString::fromStdString(f));
        EXPECT_EQ(box->text().toStdString(), f + "\\");
        const auto before = Tables(Folders());
        messages.clear();
        QTest::mouseClick(nav->Button(std::string(c.entry) == "General" ? "Payment" : "General"), Qt::LeftButton);
        if (c.said.empty()) {
            EXPECT_EQ(messages, std::vector<std::string>{});
        } else {
            EXPECT_EQ(messages, (std::vector<std::string>{c.said, kLeaveUnsaved}));
            EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
            ASSERT_TRUE(box && box->isVisible()) << "the page went";
            box->setText("");
            QTest::mouseClick(nav->Button("Payment"), Qt::LeftButton);
        }
    }
    EXPECT_EQ(ReadRows(JoinPath(data, "POSSETUP.DBF"), "ROOMCHGPTH"),
              std::vector<std::string>{"ROOMCHGPTH=" + folder(70) + "\\"});
    EXPECT_EQ(ReadRows(JoinPath(data, "STORLIST.DBF"), "DIAL2"), std::vector<std::string>{"DIAL2=" + folder(40) + "\\"});

    // No byte for it in Windows-1252: refused by the character, the box as it was.
    ASSERT_TRUE(Click("Payment"));
    auto* rooms = nav->CurrentPage()->findChild<QLineEdit*>("ID_RoomChPath");
    ShowTabOf(rooms);
    const QString was = rooms->text();
    const QString omega = QString::fromStdString(dir.path()) + "/Hotel" + QChar(0x3A9);
    ASSERT_TRUE(QDir().mkpath(omega));
    messages.clear();
    ChooseFolder(rooms, omega);
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: The folder's path cannot hold the character U+03A9"});
    EXPECT_EQ(rooms->text(), was);
    SavePicture(nav, "path-box-folder-chosen.png");
    CloseSetup();
}

// The item editor's priority names are kept in the store's settings and printed on kitchen
// tickets: renamed through the on-screen keyboard, what the settings cannot hold is refused
// by the name's label and the name kept; the widest name the prompt takes is stored whole.
TEST_F(FormSweep, APriorityNameIsRefusedByItsLabelOrStoredWhole) {
    Start();
    OpenSetupByClick();
    ASSERT_TRUE(Click("Items"));
    struct TCase {
        QString typed;
        std::string said;   // "" when taken
    };
    const QString widest = "Desserts and cakes of the day!";   // 30, the prompt's width
    const TCase cases[] = {
        {QString("Kitchen") + QChar(0x20AC), "Sorry: Priority Name cannot hold the character '\x80'"},
        {QString("Hot") + QChar(0xA6) + "Cold", "Sorry: Priority Name cannot hold the character '\xA6'"},
        {"Hot\r\nCold", "Sorry: Priority Name cannot hold a line break"},
        {widest, ""},
    };
    bool shown = false;
    std::vector<std::string> names;
    uitest::WhenModal([&](QWidget* form) {
        shown = true;
        auto* ed = dynamic_cast<TfPLUEdit*>(form);
        ASSERT_NE(ed, nullptr);
        ShowTabOf(ed->btnRenamePriority);
        QComboBox* list = ed->FieldList("PRIORITY");
        ShowTabOf(list);
        list->setCurrentIndex(list->findText("7"));
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            messages.clear();
            int width = 0;
            AnswerKeyboard(c.typed, &width);
            QTest::mouseClick(ed->btnRenamePriority, Qt::LeftButton);
            EXPECT_EQ(width, 30);
            EXPECT_EQ(messages, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
            names.push_back(list->currentText().toStdString());
        }
        SavePicture(ed, "item-editor-priority-renamed.png");
        Leave("item-editor", form);
    });
    QTest::mouseClick(nav->Button("PLU Items"), Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(names, (std::vector<std::string>{"7", "7", "7", widest.toStdString()}));
    std::vector<std::string> stored;
    for (const auto& [k, v] : ReadSettings(StoreTable()))
        if (k.rfind("Priority", 0) == 0) stored.push_back(k + "=" + v);
    EXPECT_EQ(stored, std::vector<std::string>{"Priority:L7=" + widest.toStdString()}) << ::testing::PrintToString(stored);
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

namespace {
// The on-screen keyboard's prompts answered one after the other: each text entered and
// taken, a null one left by Exit.
void AnswerInTurn(std::vector<QString> Texts) {
    if (Texts.empty()) return;
    uitest::WhenModal([Texts](QWidget* w) {
        auto* kb = dynamic_cast<TfKeyBoard*>(w);
        ASSERT_NE(kb, nullptr) << w->metaObject()->className();
        AnswerInTurn({Texts.begin() + 1, Texts.end()});
        if (Texts[0].isNull()) {
            kb->reject();
            return;
        }
        QLineEdit* e = kb->activeEdit();
        e->selectAll();
        e->insert(Texts[0]);
        QTest::mouseClick(kb->findChild<QAbstractButton*>(e->objectName() == "eAlpha" ? "btnOK" : "btnAccept"), Qt::LeftButton);
    });
}
} // namespace

// The grids' cells a manager edits through the on-screen keyboard (the reasons, department
// and group names and GL codes, clerk names and payroll numbers), each given the sweep's
// bad values and the widest value its prompt takes: either refused by the column's label
// (or the page's own word for a blank) with the table as it was, or, nothing said, stored
// exactly as typed once the page is left. A department's number is digits or refused.
TEST_F(FormSweep, EveryGridCellRefusesByItsLabelOrStoresAsTyped) {
    Start();
    TouchTerminal();
    OpenSetupByClick();
    yesNoAnswer = false;
    struct TCell {
        const char* entry;
        const char* group;
        int col;
        const char* label;
        const char* table;
        const char* field;
        int width;     // the prompt's
        bool needed;   // a blank refused
    };
    const TCell cells[] = {
        {"Reasons", "", 0, "Reason", "AUTOTEXT.DBF", "REASON", 60, true},
        {"Departments", "Items", 1, "Description", "TRSUM100.DBF", "DESCRIP", 20, true},
        {"Departments", "Items", 2, "GL Code", "TRSUM100.DBF", "GLACCTC", 10, true},
        {"Groups", "Items", 1, "Description", "TRSUM100.DBF", "DESCRIP", 20, true},
        {"Clerks", "", TfClerks::cName, "Name", "TRSUM100.DBF", "DESCRIP", 30, true},   // as a new clerk's
        {"Clerks", "", TfClerks::cPayroll, "Payroll", "TRSUM100.DBF", "P6", 16, false},
    };
    const std::set<std::string> blankWords = {"Sorry: Cannot save IsEmpty message", "Sorry: Blank values are not supported"};
    auto open = [&](const QString& Entry, const QString& Group) {
        if (!Group.isEmpty() && !(nav->Button(Entry) && nav->Button(Entry)->isVisible())) {
            if (nav->CurrentEntry() == Group) Click("General");
            Click(Group);
        }
        return Click(Entry);
    };
    // Every page opened and left once: what a first opening writes is not taken for an edit's.
    for (const TCell& c : cells) ASSERT_TRUE(open(c.entry, c.group));
    Click("General");
    Click("Payment");
    for (const TCell& c : cells) {
        // (a character no code page has is refused by the keyboard itself)
        const QString values[] = {QString("X") + QChar(0xA6) + "Y", QString("X") + QChar(0x20AC) + "Y", "A\r\nB", "",
                                  " pad ", QString("w").repeated(c.width), "-3"};
        for (const QString& v : values) {
            SCOPED_TRACE(std::string(c.entry) + " / " + c.label + " / " + v.toStdString());
            ASSERT_TRUE(open(c.entry, c.group));
            auto* grid = nav->CurrentPage()->findChild<QTableWidget*>("DBGrid1");
            ASSERT_TRUE(grid && grid->rowCount() > 0);
            const std::string table = JoinPath(data, c.table);
            const std::string before = postest::ReadFile(table);
            messages.clear();
            int width = 0;
            AnswerKeyboard(v, &width);
            ClickCell(grid, 0, c.col);
            EXPECT_EQ(width, c.width);
            if (v.isEmpty() && c.needed) EXPECT_FALSE(messages.empty()) << "a blank taken";
            if (!messages.empty()) {
                const std::string m = messages.front();
                if (!blankWords.count(m))
                    EXPECT_EQ(m.rfind(std::string("Sorry: ") + c.label + " ", 0), 0u) << m;
                yesNoAnswer = true;   // whatever the row holds goes with the edit
                Click("General");
                yesNoAnswer = false;
                EXPECT_TRUE(postest::ReadFile(table) == before) << c.table << " written despite " << m;
                continue;
            }
            Click("General");   // the page's edits are posted as it is left
            EXPECT_EQ(messages, std::vector<std::string>{});
            const std::string typed = QToAnsi(v.trimmed());
            bool found = false;
            for (const std::string& r : ReadRows(table, c.field))
                found = found || r == std::string(c.field) + "=" + typed;
            EXPECT_TRUE(found) << "nothing said, and no row holds what was typed";
        }
    }
    // A department's number from the number prompt: letters and signs are no number.
    {
        ASSERT_TRUE(open("Departments", "Items"));
        const auto before = ReadRows(JoinPath(data, "TRSUM100.DBF"), "CATEG,NUMBR,DESCRIP");
        messages.clear();
        codes = {"ab", "7x", ""};   // the number prompt's box takes letters from a keyboard
        AnswerKeyboard("Soft drinks");
        QTest::mouseClick(nav->CurrentPage()->findChild<QPushButton*>("navInsert"), Qt::LeftButton);
        EXPECT_EQ(messages, (std::vector<std::string>{"Error: Department ID must be a whole number of at most 3 digits",
                                                       "Error: Department ID must be a whole number of at most 3 digits"}));
        Click("General");
        EXPECT_EQ(ReadRows(JoinPath(data, "TRSUM100.DBF"), "CATEG,NUMBR,DESCRIP"), before);
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// The terminal's and the store's numbers as their checks read them: "+7" and " 7" are
// terminal 007 (its printers, its records and the store server know it by that), never
// "0+7"; a head-office store ID with a blank inside is no number and is refused by name.
TEST_F(FormSweep, ATerminalIdTakenIsStoredAsItsThreeDigits) {
    Start();
    OpenSetupByClick();
    yesNoAnswer = false;   // the printers stay where they are; a refused page is not left
    struct TCase {
        const char* box;
        QString typed;
        bool store;         // the store's settings, else the terminal's
        const char* key;
        std::string stored;   // what the settings hold after
        std::string said;     // "" when taken
    };
    const TCase cases[] = {
        {"ID_PSID", "+7", false, "Store:TermID", "007", ""},
        {"ID_PSID", " 7", false, "Store:TermID", "007", ""},
        {"ID_PSID", "999", false, "Store:TermID", "999", ""},
        {"ID_PSID", "12", false, "Store:TermID", "012", ""},
        {"ID_StoreID", " 42", true, "Store:ID", "42", ""},
        {"ID_StoreID", "1 2", true, "Store:ID", "42", "Sorry: HQ Store ID must be a number of at most 3 digits"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed.toStdString());
        ASSERT_TRUE(Click("General"));
        auto* box = Control<QLineEdit>(nav->CurrentPage(), c.box);
        ShowTabOf(box);
        TypeInto(box, c.typed);
        messages.clear();
        QTest::mouseClick(nav->Button("Payment"), Qt::LeftButton);
        if (c.said.empty()) {
            EXPECT_EQ(nav->CurrentEntry(), "Payment") << ::testing::PrintToString(messages);
        } else {
            EXPECT_EQ(messages, (std::vector<std::string>{c.said, kLeaveUnsaved}));
            box->setText(QString::fromStdString(c.stored));   // as it was: the page leaves
            QTest::mouseClick(nav->Button("Payment"), Qt::LeftButton);
        }
        EXPECT_EQ(ReadSettings(c.store ? StoreTable() : TerminalTable())[c.key], c.stored);
    }
    CloseSetup();
}

// An item's code typed on the keyboard the item editor's Insert and its code button open:
// the separator of the store server's lines, a line break or more than the field holds is
// refused by the code's label and asked again (Insert) or left (the code button), and no
// item carries it.
TEST_F(FormSweep, AnItemCodeTheTablesCannotCarryIsRefused) {
    Start();
    OpenSetupByClick();
    ASSERT_TRUE(Click("Items"));
    const std::string items = JoinPath(data, "PLU__100.DBF");
    const auto before = ReadRows(items, "PLU_NUM");
    bool shown = false;
    uitest::WhenModal([&](QWidget* form) {
        shown = true;
        auto* ed = dynamic_cast<TfPLUEdit*>(form);
        ASSERT_NE(ed, nullptr);
        messages.clear();
        AnswerInTurn({QString("A") + QChar(0xA6) + "B", "C\r\nD", QString()});
        QTest::mouseClick(ed->findChild<QPushButton*>("nav0"), Qt::LeftButton);
        EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: PLU Number cannot hold the character '\xA6'",
                                                       "Sorry: PLU Number cannot hold a line break"}));
        messages.clear();
        AnswerInTurn({QString("E") + QChar(0xA6) + "F"});
        ShowTabOf(ed->FieldButton("PLU_NUM"));
        QTest::mouseClick(ed->FieldButton("PLU_NUM"), Qt::LeftButton);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: PLU Number cannot hold the character '\xA6'"});
        Leave("item-editor", form);
    });
    QTest::mouseClick(nav->Button("PLU Items"), Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(ReadRows(items, "PLU_NUM"), before);
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// A clerk's row that another terminal holds (a sale posting to the clerk's totals): a click
// that changes it is told in the page's words, never with the table's path or the engine's
// text, and the row is as it was.
TEST_F(FormSweep, AClerkRowHeldElsewhereIsToldInThePagesWords) {
    Start();
    OpenSetupByClick();
    ASSERT_TRUE(Click("Clerks"));
    auto* p = dynamic_cast<TfClerks*>(nav->CurrentPage());
    ASSERT_TRUE(p && p->DBGrid1->rowCount() > 0);
    const std::string table = JoinPath(data, "TRSUM100.DBF");
    const std::string number = p->DBGrid1->item(0, TfClerks::cNumber)->text().trimmed().toStdString();
    const auto rows = ReadRows(table, "CATEG,NUMBR");   // in record order
    uint32_t rec = 0;
    for (size_t i = 0; i < rows.size() && !rec; ++i)
        if (rows[i] == "CATEG=5|NUMBR=" + number) rec = uint32_t(i + 1);
    ASSERT_NE(rec, 0u) << number;
    const std::string before = postest::ReadFile(table);
    postest::THeldRecord held(table, rec);
    const std::string log = TDM::StatusFileName();
    const size_t logged = postest::ReadFile(log).size();
    messages.clear();
    ClickCell(p->DBGrid1, 0, TfClerks::cActive);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "POS: The clerk could not be saved: a record is in use at another terminal. Try again in a moment."});
    EXPECT_TRUE(postest::ReadFile(table) == before);
    // the engine's words, with the table's path, are in the log only
    const std::string added = postest::ReadFile(log).substr(logged);
    EXPECT_NE(added.find("record " + std::to_string(rec) + " is locked by another user"), std::string::npos) << added;
    EXPECT_NE(added.find(data), std::string::npos) << added;
    held.Release();
    CloseSetup();
}

// A grid row another terminal holds while the manager renames it on the on-screen keyboard
// (a reason, a department's or group's description, a clerk's name): told in the page's
// words, the row as it was, and the keyboard back with what was typed; once the other
// terminal lets go, OK again stores it exactly as typed.
TEST_F(FormSweep, AGridRowHeldElsewhereKeepsWhatWasTypedUntilItIsFree) {
    Start();
    TouchTerminal();
    OpenSetupByClick();
    struct TCell {
        const char* entry;
        const char* group;
        int col;
        const char* table;
        const char* keys;   // the fields that find the grid's first row
        std::function<std::string(QTableWidget*)> key;
        const char* field;
        const char* what;
    };
    auto cell = [](QTableWidget* g, int c) { return g->item(0, c)->text().trimmed().toStdString(); };
    const TCell cells[] = {
        {"Reasons", "", 0, "AUTOTEXT.DBF", "CODE,REASON",
         [&](QTableWidget* g) { return "CODE=1|REASON=" + cell(g, 0); }, "REASON", "The reason"},
        {"Departments", "Items", 1, "TRSUM100.DBF", "CATEG,NUMBR",
         [&](QTableWidget* g) { return "CATEG=1|NUMBR=" + cell(g, 0); }, "DESCRIP", "The department"},
        {"Departments", "Items", 2, "TRSUM100.DBF", "CATEG,NUMBR",
         [&](QTableWidget* g) { return "CATEG=1|NUMBR=" + cell(g, 0); }, "GLACCTC", "The department"},
        {"Groups", "Items", 1, "TRSUM100.DBF", "CATEG,NUMBR",
         [&](QTableWidget* g) { return "CATEG=8|NUMBR=" + cell(g, 0); }, "DESCRIP", "The group"},
        {"Clerks", "", TfClerks::cName, "TRSUM100.DBF", "CATEG,NUMBR",
         [&](QTableWidget* g) { return "CATEG=5|NUMBR=" + cell(g, TfClerks::cNumber); }, "DESCRIP", "The clerk"},
    };
    auto open = [&](const QString& Entry, const QString& Group) {
        if (!Group.isEmpty() && !(nav->Button(Entry) && nav->Button(Entry)->isVisible())) {
            if (nav->CurrentEntry() == Group) Click("General");
            Click(Group);
        }
        return Click(Entry);
    };
    int n = 0;
    for (const TCell& c : cells) {
        SCOPED_TRACE(std::string(c.entry) + " / " + c.field);
        ASSERT_TRUE(open(c.entry, c.group));
        auto* grid = nav->CurrentPage()->findChild<QTableWidget*>("DBGrid1");
        ASSERT_TRUE(grid && grid->rowCount() > 0);
        const std::string table = JoinPath(data, c.table);
        const std::string key = c.key(grid);
        const auto rows = ReadRows(table, c.keys);   // in record order
        uint32_t rec = 0;
        for (size_t i = 0; i < rows.size() && !rec; ++i)
            if (rows[i] == key) rec = uint32_t(i + 1);
        ASSERT_NE(rec, 0u) << key;
        const std::string before = postest::ReadFile(table);
        const QString typed = QString("Held %1").arg(++n) + QChar(0xE9);
        auto held = std::make_unique<postest::THeldRecord>(table, rec);
        messages.clear();
        bool again = false;
        std::string heldSaid, whileHeld;
        uitest::WhenModal([&](QWidget* w) {
            auto* kb = dynamic_cast<TfKeyBoard*>(w);
            ASSERT_NE(kb, nullptr) << w->metaObject()->className();
            QLineEdit* e = kb->activeEdit();
            e->selectAll();
            e->insert(typed);
            // the keyboard again, once the page has told why it was not taken
            uitest::WhenModal([&](QWidget* w2) {
                auto* kb2 = dynamic_cast<TfKeyBoard*>(w2);
                ASSERT_NE(kb2, nullptr) << w2->metaObject()->className();
                again = true;
                heldSaid = messages.empty() ? "" : messages.back();
                whileHeld = postest::ReadFile(table) == before ? "as it was" : "written";
                EXPECT_EQ(kb2->activeEdit()->text(), typed);
                held->Release();
                QTest::mouseClick(kb2->findChild<QAbstractButton*>("btnOK"), Qt::LeftButton);
            });
            QTest::mouseClick(kb->findChild<QAbstractButton*>("btnOK"), Qt::LeftButton);
        });
        ClickCell(grid, 0, c.col);
        uitest::CancelPendingAnswers();
        held->Release();
        EXPECT_TRUE(again) << "the keyboard did not come back; told " << ::testing::PrintToString(messages);
        EXPECT_EQ(heldSaid, std::string("POS: ") + c.what +
                                " could not be saved: a record is in use at another terminal. Try again in a moment.");
        EXPECT_EQ(whileHeld, "as it was");
        Click("General");   // the page's edits are posted as it is left
        EXPECT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
        // as the tables are kept: code page 437 unless the header names another
        const auto stored = PythonLines("import dbfread,sys\n"
                                        "e=dbfread.DBF(sys.argv[1]).encoding\n"
                                        "e='cp437' if e=='ascii' else e\n"
                                        "r=list(dbfread.DBF(sys.argv[1],encoding=e))[int(sys.argv[2])-1]\n"
                                        "print(r[sys.argv[3]].rstrip())\n",
                                        {table, std::to_string(rec), c.field});
        EXPECT_EQ(stored, std::vector<std::string>{typed.toStdString()});
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// A row another terminal holds while the manager changes the form that writes it box by
// box (a timed sale's name typed, a happy hour's day ticked, an offer's discount typed):
// told once in the page's words, the box keeps what was typed, and the page is not left
// while the row is held (told again, the table as it was); once the other terminal lets
// go, leaving the page stores exactly what the form shows.
TEST_F(FormSweep, ARowHeldElsewhereKeepsTheFormUntilItIsFree) {
    Start();
    AppendRow(JoinPath(data, "HAP_HOUR.DBF"),
              {{"STORENUM", "100"}, {"CATEGORY", "Brunch"}, {"ACTIVE", "T"}, {"DAYS", "1000000"}, {"START", "0930"},
               {"END", "1100"}, {"PRICE", "3"}, {"DISC_NO", "0"}, {"DISC_DOL", "0"}, {"CONTINUE", "F"}});
    OpenSetupByClick();
    yesNoAnswer = false;   // "leave without saving?": no, the page and what was typed stay
    struct TForm {
        const char* entry;
        const char* table;
        std::function<void(QWidget*)> make;     // the row the form edits
        std::function<void(QWidget*)> change;   // as the manager changes it
        const char* field;
        std::string stored;
        const char* what;
    };
    const TForm forms[] = {
        {"Timed Sales", "TIMESALE.DBF",
         [&](QWidget* p) { QTest::mouseClick(p->findChild<QPushButton*>("navInsert"), Qt::LeftButton); },
         [&](QWidget* p) { TypeInto(Control<QLineEdit>(p, "eName"), "Pool Hall"); }, "NAME", "Pool Hall", "The timed sale"},
        {"Happy Hour", "HAP_HOUR.DBF", [](QWidget*) {},
         [&](QWidget* p) { QTest::mouseClick(Control<QCheckBox>(p, "cbMonday"), Qt::LeftButton); }, "DAYS", "1100000",
         "The happy hour"},
        {"Offers", "offers.dbf",
         [&](QWidget* p) {
             AnswerKeyboard("Deal");
             QTest::mouseClick(p->findChild<QPushButton*>("Add a New Offer"), Qt::LeftButton);
         },
         [&](QWidget* p) { TypeInto(Control<QLineEdit>(p, "DISC_0"), "12.5"); }, "DISC", "12.5", "The offer"},
    };
    for (const TForm& f : forms) {
        SCOPED_TRACE(f.entry);
        ASSERT_TRUE(Click("$ Modifiers"));
        ASSERT_TRUE(Click(f.entry));
        QWidget* page = nav->CurrentPage();
        f.make(page);
        const std::string table = JoinPath(data, f.table);
        const uint32_t rec = uint32_t(ReadRows(table, f.field).size());   // the last row
        ASSERT_GT(rec, 0u);
        const std::string before = postest::ReadFile(table);
        const std::string said = std::string("POS: ") + f.what +
                                 " could not be saved: a record is in use at another terminal. Try again in a moment.";
        postest::THeldRecord held(table, rec);
        messages.clear();
        f.change(page);
        ASSERT_TRUE(uitest::WaitFor([&] { return !messages.empty(); }, 10000)) << "nothing told";
        QApplication::processEvents();
        EXPECT_EQ(messages, std::vector<std::string>{said});
        messages.clear();
        QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
        EXPECT_EQ(nav->CurrentEntry(), f.entry);
        EXPECT_EQ(messages, (std::vector<std::string>{said, kLeaveUnsaved}));
        EXPECT_TRUE(postest::ReadFile(table) == before) << f.table << " written while held";
        held.Release();
        messages.clear();
        ASSERT_TRUE(Click("General"));
        EXPECT_EQ(messages, std::vector<std::string>{});
        const auto rows = ReadRows(table, f.field);
        ASSERT_EQ(rows.size(), rec);
        EXPECT_EQ(rows.back(), std::string(f.field) + "=" + f.stored);
    }
    // An offer's type chosen while its row is held: told, the list back at the type the row
    // keeps, nothing written; chosen again once free, it is the offer's.
    {
        ASSERT_TRUE(Click("$ Modifiers"));
        ASSERT_TRUE(Click("Offers"));
        auto* type = Control<QComboBox>(nav->CurrentPage(), "cbOfferType");
        const std::string table = JoinPath(data, "offers.dbf");
        const auto rec = uint32_t(ReadRows(table, "TYPE").size());
        const int was = type->currentIndex();
        const std::string before = postest::ReadFile(table);
        postest::THeldRecord held(table, rec);
        messages.clear();
        type->setFocus();
        QTest::keyClick(type, Qt::Key_Down);
        ASSERT_TRUE(uitest::WaitFor([&] { return !messages.empty(); }, 10000)) << "nothing told";
        QApplication::processEvents();
        EXPECT_EQ(messages, std::vector<std::string>{
                                "POS: The offer could not be saved: a record is in use at another terminal. Try again in a moment."});
        EXPECT_EQ(type->currentIndex(), was);
        EXPECT_TRUE(postest::ReadFile(table) == before);
        held.Release();
        messages.clear();
        QTest::keyClick(type, Qt::Key_Down);
        EXPECT_EQ(type->currentIndex(), was + 1);
        ASSERT_TRUE(Click("General"));
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_EQ(ReadRows(table, "TYPE").back(), "TYPE=" + std::to_string(was + 1));
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// Text pasted into a box with a length limit, as a manager pastes it (Ctrl+V, the box's own
// menu, the on-screen keyboard's box): one character past the limit is refused whole by the
// box's label and limit and the box keeps what it held; the widest paste the box takes goes
// in whole and is stored as pasted. Every limited box of every navigator page is tried.
TEST_F(FormSweep, APasteLongerThanItsBoxIsRefusedWholeByTheBoxsLabel) {
    Start();
    OpenSetupByClick();
    // the box taken first: what leaving the box before it says is not this paste's
    auto paste = [&](QLineEdit* Box, const QString& Text) {
        Box->setFocus();
        QApplication::processEvents();
        messages.clear();
        QGuiApplication::clipboard()->setText(Text);
        Box->selectAll();
        QTest::keyClick(Box, Qt::Key_V, Qt::ControlModifier);
    };
    std::set<QLineEdit*> tried;
    int limited = 0, silent = 0;
    EachPageTab([&](const QString& Entry, TfZelChild* page) {
        for (QLineEdit* e : Boxes(page)) {
            if (!e->isVisible() || e->maxLength() >= 32767 || !tried.insert(e).second) continue;
            ++limited;
            const std::string where = Entry.toStdString() + " / " + e->objectName().toStdString();
            const QString was = e->text();
            const int n = e->maxLength();
            if (silent >= 3) break;   // the rule is missing altogether: said once, not per box
            paste(e, QString(n + 1, 'x'));
            if (!uitest::WaitFor([&] { return !messages.empty(); }, 2000)) {
                ++silent;
                faults.push_back(where + ": a paste past " + std::to_string(n) + " went without a word, kept \"" +
                                 e->text().toStdString() + "\"");
                continue;
            }
            if (e->text() != was) faults.push_back(where + ": the refused paste changed the box");
            const std::string said = messages[0];
            const std::string tail = " must be at most " + std::to_string(n) + (n == 1 ? " character" : " characters") +
                                     "; the paste would make it " + std::to_string(n + 1) + ". Nothing was pasted.";
            if (said.rfind("Sorry: ", 0) != 0 || said.find(tail) == std::string::npos ||
                said.rfind("Sorry: The box ", 0) == 0)
                faults.push_back(where + ": told \"" + said + "\"");
            paste(e, QString(n, '9'));
            QApplication::processEvents();
            if (e->text() != QString(n, '9') || !messages.empty())
                faults.push_back(where + ": the widest paste became \"" + e->text().toStdString() + "\" " +
                                 ::testing::PrintToString(messages));
            e->setText(was);
        }
    });
    EXPECT_GE(limited, 20) << "limited boxes tried";
    EXPECT_EQ(faults, std::vector<std::string>{});

    // the widest name stored as pasted, through the box's own menu (a right click on a
    // terminal without a touch screen: a touch brings up the on-screen keyboard instead)
    Store->SetTouchScreen(false);
    ASSERT_TRUE(Click("$ Modifiers"));
    ASSERT_TRUE(Click("Price Levels"));
    auto* level = Control<QLineEdit>(nav->CurrentPage(), "eName2");
    const int width = level->maxLength();
    const QString widest = QString("Happy ") + QChar(0xE9) + QString(width - 7, 'w');
    QGuiApplication::clipboard()->setText(widest + "!");
    level->setFocus();
    level->selectAll();
    auto menuPaste = [&] {
        bool pasted = false;
        uitest::WhenShown([] { return QApplication::activePopupWidget(); }, [&pasted](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions())
                if (a->text().startsWith("&Paste")) menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            pasted = true;
        });
        // through the window, as the platform delivers a click: that is what brings the menu
        QTest::mouseClick(level->window()->windowHandle(), Qt::RightButton, {},
                          level->mapTo(level->window(), level->rect().center()));
        ASSERT_TRUE(uitest::WaitFor([&] { return pasted && !QApplication::activePopupWidget(); }, 5000));
    };
    messages.clear();
    const QString was = level->text();
    menuPaste();
    ASSERT_TRUE(uitest::WaitFor([&] { return !messages.empty(); }, 5000));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Level 2 must be at most " + std::to_string(width) +
                                                 " characters; the paste would make it " + std::to_string(width + 1) +
                                                 ". Nothing was pasted."});
    EXPECT_EQ(level->text(), was);
    messages.clear();
    QGuiApplication::clipboard()->setText(widest);
    level->selectAll();
    menuPaste();
    EXPECT_EQ(level->text(), widest);
    SavePicture(nav, "paste-refused-price-level.png");
    ASSERT_TRUE(Click("General"));
    EXPECT_EQ(messages, std::vector<std::string>{});
    // read as the tables are kept: code page 437
    EXPECT_EQ(PythonLines("import dbfread,sys\n"
                          "for r in dbfread.DBF(sys.argv[1],encoding='cp437'):\n"
                          "  if r['SECTION'].strip()=='PriceLevel:Name2': print(r['VALUE'].rstrip())\n",
                          {StoreTable()}),
              std::vector<std::string>{widest.toStdString()});

    // the on-screen keyboard's box tells it on its caption, the prompt kept
    TouchTerminal();
    ASSERT_TRUE(Click("$ Modifiers"));
    ASSERT_TRUE(Click("Price Levels"));
    level = Control<QLineEdit>(nav->CurrentPage(), "eName3");
    bool told = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* kb = dynamic_cast<TfKeyBoard*>(w);
        ASSERT_NE(kb, nullptr);
        QLineEdit* alpha = kb->activeEdit();
        const QString before = alpha->text();
        QGuiApplication::clipboard()->setText(QString(alpha->maxLength() + 5, 'k'));
        alpha->selectAll();
        QTest::keyClick(alpha, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(alpha->text(), before);
        EXPECT_EQ(kb->findChild<QLabel*>("ID_Cap1")->text(),
                  QString("Sorry: The text must be at most %1 characters; the paste would make it %2. Nothing was pasted.")
                      .arg(alpha->maxLength()).arg(alpha->maxLength() + 5));
        SavePicture(kb, "paste-refused-keyboard.png");
        told = true;
        kb->reject();
    });
    QTest::mouseClick(level, Qt::LeftButton);
    EXPECT_TRUE(told);
    EXPECT_EQ(messages, std::vector<std::string>{});
    CloseSetup();
}

// ------------------------------------------------------------------ at the limits

namespace {
// How a value reaches its box: typed on the keys, pasted, or through the touch prompt the
// box opens on a touch terminal (the number pad or the keyboard).
enum class TBy { Keys, Paste, Touch };

// The value entered into Box as a manager enters it; the box left with Tab.
void EnterInto(QLineEdit* Box, const QString& Text, TBy By) {
    if (By == TBy::Touch) {
        AnswerKeyboard(Text);
        QTest::mouseClick(Box, Qt::LeftButton);
        return;
    }
    Box->window()->activateWindow();
    uitest::WaitFor([Box] { return Box->window()->isActiveWindow(); }, 2000);
    Box->setFocus();
    Box->selectAll();
    if (Text.isEmpty()) QTest::keyClick(Box, Qt::Key_Delete);
    else if (By == TBy::Paste) {
        QGuiApplication::clipboard()->setText(Text);
        QTest::keyClick(Box, Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();   // a refused paste is told once its event is through
    } else uitest::TypeText(Box, Text);
    QTest::keyClick(Box, Qt::Key_Tab);
}

// One value at a limit of its box: Said is the refusal told ("" when taken), Stored what
// the table's field reads back as after the page is left ("" when refused: nothing written).
struct TLimitCase {
    const char* box;
    QString typed;
    TBy by;
    std::string said;
    std::string stored;
};
std::string ByName(TBy By) { return By == TBy::Keys ? "keys" : By == TBy::Paste ? "paste" : "touch"; }
} // namespace

// The offers' amounts and quantities at the widest value their fields hold and one digit
// past, the most decimals and one more, negative, letters, the euro sign and the separator,
// typed, pasted and through the number pad: each stored exactly as entered (read back by
// dbfread once the page is left), or refused by the box's label and limit with the page
// then left without the edit and offers.dbf as it was. A quantity box takes two digits:
// the pad's wider answer is refused by that limit, never shown cut and stored whole.
TEST_F(FormSweep, OfferValuesAtTheirLimitsAreStoredAsEnteredOrRefusedByLabel) {
    Start();
    const std::string offers = JoinPath(data, "offers.dbf");
    AppendRow(offers, {{"OFFERNAME", "Dow"}, {"TYPE", "0"}, {"MIX1", "A"}, {"DISC", "10"}, {"SUN", "T"}, {"STORE", "100"}});
    AppendRow(offers, {{"OFFERNAME", "Reduced"}, {"TYPE", "2"}, {"MIX1", "B"}, {"AFTER", "2"}, {"DOLLARS", "1.50"},
                       {"MAXQTY", "1"}, {"SUN", "T"}, {"STORE", "100"}});
    // "Buy X Items at Discount": its second column holds percents, named as the page shows them
    AppendRow(offers, {{"OFFERNAME", "Tiers"}, {"TYPE", "9"}, {"MIX1", "C"}, {"AFTER", "2"}, {"DOLLARS", "5"},
                       {"SUN", "T"}, {"STORE", "100"}});
    // the grid's row of a box: its offer's type is the box's last digit
    auto rowOf = [](const char* Box) { return std::string(Box).back() == '0' ? 0 : std::string(Box).back() == '2' ? 1 : 2; };
    OpenSetupByClick();
    const QString euro = QString(QChar(0x20AC)), bar = QString(QChar(0xA6));
    const TLimitCase cases[] = {
        {"DISC_0", "99999.99", TBy::Keys, "", "DISC=99999.99"},
        {"DISC_0", "100000", TBy::Keys, "Sorry: Discount % must be at most 99999.99", ""},
        {"DISC_0", "12.34", TBy::Touch, "", "DISC=12.34"},
        {"DISC_0", "12.345", TBy::Touch, "Sorry: Discount % takes at most 2 decimals", ""},
        {"DISC_0", "100000", TBy::Touch, "Sorry: Discount % must be at most 99999.99", ""},
        {"DISC_0", "-5", TBy::Keys, "Sorry: Discount % cannot be negative", ""},
        {"DISC_0", "abc", TBy::Keys, "Sorry: Discount % must be a number", ""},
        {"DISC_0", euro + "5", TBy::Keys, "Sorry: Discount % must be a number", ""},
        {"DISC_0", bar, TBy::Keys, "Sorry: Discount % must be a number", ""},
        {"DISC_0", QString("9").repeated(300), TBy::Paste, "Sorry: Discount % must be at most 99999.99", ""},
        {"DOLLARS_2", "999999999.99", TBy::Keys, "", "DOLLARS=999999999.99"},
        {"DOLLARS_2", "1000000000", TBy::Keys, "Sorry: Price must be at most 999999999.99", ""},
        {"DOLLARS_2", "999999999.99", TBy::Touch, "", "DOLLARS=999999999.99"},
        {"DOLLARS_2", "1.005", TBy::Keys, "Sorry: Price takes at most 2 decimals", ""},
        {"DOLLARS_2", "", TBy::Keys, "", "DOLLARS="},
        {"AFTER_2", "99", TBy::Keys, "", "AFTER=99"},
        {"AFTER_2", "99", TBy::Touch, "", "AFTER=99"},
        {"AFTER_2", "150", TBy::Touch, "Sorry: Buy quantity must be at most 99", ""},
        {"AFTER_2", "150", TBy::Paste, "Sorry: Buy quantity must be at most 2 characters; the paste would make it 3. Nothing was pasted.", ""},
        {"MAXQTY_2", "2.5", TBy::Touch, "Sorry: Allowed items must be a whole number", ""},
        {"MAXQTY_2", "-3", TBy::Keys, "Sorry: Allowed items cannot be negative", ""},
        {"DOLLARS_9", "12.5", TBy::Keys, "", "DOLLARS=12.5"},
        {"DOLLARS_9", "1.005", TBy::Keys, "Sorry: Discount % takes at most 2 decimals", ""},
        {"dol3_9", "abc", TBy::Keys, "Sorry: Discount % 3 must be a number", ""},
        {"dol5_9", "-1", TBy::Touch, "Sorry: Discount % 5 cannot be negative", ""},
        {"qty2_9", "2.5", TBy::Touch, "Sorry: Buy quantity 2 must be a whole number", ""},
    };
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + ByName(c.by) + " " + c.typed.left(20).toStdString());
        Store->SetTouchScreen(c.by == TBy::Touch);
        ASSERT_TRUE(Click("$ Modifiers"));
        ASSERT_TRUE(Click("Offers"));
        TfZelChild* p = nav->CurrentPage();
        auto* grid = p->findChild<QTableWidget*>("DBGrid1");
        ASSERT_TRUE(grid && grid->rowCount() == 3);
        ClickCell(grid, rowOf(c.box), 0);
        auto* box = p->findChild<QLineEdit*>(c.box);
        ASSERT_TRUE(box && box->isVisible() && box->isEnabled());
        const std::string before = postest::ReadFile(offers);
        messages.clear();
        EnterInto(box, c.typed, c.by);
        if (c.by == TBy::Paste && !c.said.empty()) uitest::WaitFor([&] { return !messages.empty(); }, 2000);
        if (c.by == TBy::Touch && c.typed == "150") {
            EXPECT_EQ(box->text(), c.typed);   // shown whole, as refused
            SavePicture(nav, "limits-offer-quantity-refused.png");
        }
        if (!c.said.empty()) {
            EXPECT_EQ(messages, std::vector<std::string>{c.said});
            yesNoAnswer = true;   // "Leave it without saving them?"
            messages.clear();
            QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
            yesNoAnswer = false;
            EXPECT_EQ(nav->CurrentEntry(), "General");
            EXPECT_TRUE(postest::ReadFile(offers) == before) << "offers.dbf written";
            continue;
        }
        EXPECT_EQ(messages, std::vector<std::string>{});
        ASSERT_TRUE(Click("General"));
        EXPECT_EQ(messages, std::vector<std::string>{});
        const std::string field = c.stored.substr(0, c.stored.find('='));
        const auto rows = ReadRows(offers, field);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[static_cast<size_t>(rowOf(c.box))], c.stored);
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// The happy hour's amount and the timed sales' minutes, prices and name at their limits,
// typed and through the pads: stored exactly as entered once the page is left (read back by
// dbfread), or refused by the box's label and limit and the page left without the edit,
// the table as it was. The amount keeps its sign (a surcharge); a comma is no number.
TEST_F(FormSweep, HappyHourAndTimedSalesValuesAtTheirLimitsAreStoredAsEnteredOrRefusedByLabel) {
    Start();
    OpenSetupByClick();
    const QString euro = QString(QChar(0x20AC)), bar = QString(QChar(0xA6));
    struct TPage {
        const char* entry;
        std::string table;
        std::vector<TLimitCase> cases;
    };
    const TPage pages[] = {
        {"Happy Hour", "HAP_HOUR.DBF",
         {{"eDiscDol", "999999999.99", TBy::Keys, "", "DISC_DOL=999999999.99"},
          {"eDiscDol", "1000000000", TBy::Keys, "Sorry: Discount/surcharge Amount must be at most 999999999.99", ""},
          {"eDiscDol", "-99999999.99", TBy::Keys, "", "DISC_DOL=-99999999.99"},
          {"eDiscDol", "-100000000", TBy::Keys, "Sorry: Discount/surcharge Amount must be at least -99999999.99", ""},
          {"eDiscDol", "$2.50", TBy::Keys, "", "DISC_DOL=2.5"},
          {"eDiscDol", "2.505", TBy::Keys, "Sorry: Discount/surcharge Amount takes at most 2 decimals", ""},
          {"eDiscDol", "1,5", TBy::Keys, "Sorry: Discount/surcharge Amount must be an amount of money", ""},
          {"eDiscDol", "abc", TBy::Keys, "Sorry: Discount/surcharge Amount must be an amount of money", ""},
          {"eDiscDol", euro + "5", TBy::Keys, "Sorry: Discount/surcharge Amount must be an amount of money", ""},
          {"eDiscDol", bar, TBy::Keys, "Sorry: Discount/surcharge Amount must be an amount of money", ""},
          {"eDiscDol", "", TBy::Keys, "", "DISC_DOL="},
          {"eDiscDol", "999999999.99", TBy::Touch, "", "DISC_DOL=999999999.99"},
          {"eDiscDol", "1000000000", TBy::Touch, "Sorry: Discount/surcharge Amount must be at most 999999999.99", ""}}},
        {"Timed Sales", "TIMESALE.DBF",
         {{"PRICE1", "9999999.99", TBy::Touch, "", "PRICE1=9999999.99"},
          {"PRICE1", "10000000", TBy::Touch, "Sorry: Period 1 Price must be at most 9999999.99", ""},
          {"PRICE12", "1.005", TBy::Touch, "Sorry: Period 12 Price takes at most 2 decimals", ""},
          {"QTY1", "999999", TBy::Touch, "", "QTY1=999999"},
          {"QTY1", "1000000", TBy::Touch, "Sorry: Period 1 Minutes must be at most 999999", ""},
          {"QTY12", "2.5", TBy::Touch, "Sorry: Period 12 Minutes must be a whole number", ""},
          {"eName", "Pool table 16ch", TBy::Keys, "", "NAME=Pool table 16ch"},
          {"eName", QString("p").repeated(17), TBy::Paste,
           "Sorry: Name must be at most 16 characters; the paste would make it 17. Nothing was pasted.", ""},
          {"eName", "Pool" + bar, TBy::Keys, "Sorry: Name cannot hold the character '\xA6'", ""},
          {"eName", "Pool" + euro, TBy::Keys, "Sorry: Name cannot hold the character '\x80'", ""}}},
    };
    for (const TPage& pg : pages) {
        const std::string table = JoinPath(data, pg.table);
        for (const TLimitCase& c : pg.cases) {
            SCOPED_TRACE(std::string(pg.entry) + " " + c.box + " " + ByName(c.by) + " " + c.typed.left(20).toStdString());
            Store->SetTouchScreen(c.by == TBy::Touch);
            ASSERT_TRUE(Click("$ Modifiers"));
            ASSERT_TRUE(Click(pg.entry));
            TfZelChild* p = nav->CurrentPage();
            // a row to edit: a happy hour named through the keyboard, a timed sale inserted
            if (auto* list = p->findChild<QListWidget*>("ID_Category"); list && list->count() == 0) {
                AnswerKeyboard("Lunch");
                QTest::mouseClick(p->findChild<QPushButton*>("navInsert"), Qt::LeftButton);
            }
            if (auto* timed = dynamic_cast<TfTimedSales*>(p); timed && !timed->eName->isEnabled())
                QTest::mouseClick(timed->NavButton("Insert"), Qt::LeftButton);
            if (auto* list = p->findChild<QListWidget*>("ID_Category"); list && list->currentRow() < 0)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
            auto* box = p->findChild<QLineEdit*>(c.box);
            ASSERT_TRUE(box && box->isVisible() && box->isEnabled());
            const std::string before = postest::ReadFile(table);
            messages.clear();
            EnterInto(box, c.typed, c.by);
            if (c.by == TBy::Paste && !c.said.empty()) uitest::WaitFor([&] { return !messages.empty(); }, 2000);
            if (!c.said.empty()) {
                EXPECT_EQ(messages, std::vector<std::string>{c.said});
                yesNoAnswer = true;
                messages.clear();
                QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
                yesNoAnswer = false;
                EXPECT_EQ(nav->CurrentEntry(), "General");
                EXPECT_TRUE(postest::ReadFile(table) == before) << pg.table << " written";
                continue;
            }
            EXPECT_EQ(messages, std::vector<std::string>{});
            ASSERT_TRUE(Click("General"));
            EXPECT_EQ(messages, std::vector<std::string>{});
            const std::string field = c.stored.substr(0, c.stored.find('='));
            const auto rows = ReadRows(table, field);
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows.back(), c.stored);
        }
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// A debtor's boxes at their field's width and past it, the euro sign in the address, the
// short name emptied, the discount's sign and decimals, typed, pasted and through the touch
// prompts: stored exactly as entered once the page is left (dbfread), or refused by label
// and limit with the page left without the edit and DEBTORS as it was.
TEST_F(FormSweep, DebtorBoxesAtTheirLimitsAreStoredAsEnteredOrRefusedByLabel) {
    Start();
    OpenSetupByClick();
    const QString euro = QString(QChar(0x20AC));
    const std::string table = JoinPath(data, "DEBTORS.DBF");
    const TLimitCase cases[] = {
        {"SHRTNAME", QString("S").repeated(20), TBy::Keys, "", "SHRTNAME=" + std::string(20, 'S')},
        {"SHRTNAME", QString("S").repeated(21), TBy::Paste,
         "Sorry: Short Name must be at most 20 characters; the paste would make it 21. Nothing was pasted.", ""},
        {"SHRTNAME", "", TBy::Keys, "Sorry: Short Name must be filled in", ""},
        {"SHRTNAME", "", TBy::Touch, "Sorry: Short Name must be filled in", ""},
        {"ADDR1", "X" + euro + "Y", TBy::Keys, "Sorry: Address cannot hold the character '\x80'", ""},
        {"ADDR2", "X" + euro + "Y", TBy::Touch, "Sorry: Address cannot hold the character '\x80'", ""},
        {"ADDR2", QString("a").repeated(40), TBy::Touch, "", "ADDR2=" + std::string(40, 'a')},
        {"PPCODE", "12345678", TBy::Touch, "", "PPCODE=12345678"},
        {"EmlInvoice", QString("e").repeated(60), TBy::Paste, "", "EMLINVOICE=" + std::string(60, 'e')},
        {"LIMIT", "999999999.99", TBy::Keys, "", "LIMIT=999999999.99"},
        {"LIMIT", "-5", TBy::Keys, "Sorry: Limit cannot be negative", ""},
        {"DISC", "-9999.99", TBy::Keys, "", "DISC=-9999.99"},
        {"DISC", "-9999.99", TBy::Touch, "", "DISC=-9999.99"},
        {"DISC", "99999.99", TBy::Touch, "", "DISC=99999.99"},
        {"DISC", "-1234.567", TBy::Touch, "Sorry: Discount takes at most 2 decimals", ""},
        {"DISC", "99999.999", TBy::Touch, "Sorry: Discount takes at most 2 decimals", ""},
        {"DISC", "1.005", TBy::Keys, "Sorry: Discount takes at most 2 decimals", ""},
    };
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + ByName(c.by) + " " + c.typed.left(20).toStdString());
        Store->SetTouchScreen(c.by == TBy::Touch);
        if (!(nav->Button("Debtors") && nav->Button("Debtors")->isVisible())) ASSERT_TRUE(Click("Customers"));
        ASSERT_TRUE(Click("Debtors"));
        auto* p = dynamic_cast<TfDebtors*>(nav->CurrentPage());
        ASSERT_NE(p, nullptr);
        QTabBar* tabs = p->PC->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(p->PC->indexOf(p->TS_Edit)).center());
        ASSERT_EQ(p->PC->currentWidget(), p->TS_Edit);
        QLineEdit* box = p->FieldEdits[c.box];
        ASSERT_TRUE(box && box->isVisible());
        const std::string before = postest::ReadFile(table);
        const auto rowsBefore = ReadRows(table, "ACCOUNTNUM");
        messages.clear();
        EnterInto(box, c.typed, c.by);
        const bool pasteRefused = c.said.find("Nothing was pasted") != std::string::npos;
        if (pasteRefused) uitest::WaitFor([&] { return !messages.empty(); }, 2000);
        if (pasteRefused) EXPECT_EQ(messages, std::vector<std::string>{c.said});
        else EXPECT_EQ(messages, std::vector<std::string>{});
        messages.clear();
        if (!c.said.empty()) {
            yesNoAnswer = true;
            QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
            yesNoAnswer = false;
            if (!pasteRefused) {
                ASSERT_FALSE(messages.empty());
                EXPECT_EQ(messages[0], c.said);
            }
            EXPECT_EQ(nav->CurrentEntry(), "General");
            EXPECT_TRUE(postest::ReadFile(table) == before) << "DEBTORS written";
            continue;
        }
        ASSERT_TRUE(Click("General"));
        EXPECT_EQ(messages, std::vector<std::string>{});
        const std::string field = c.stored.substr(0, c.stored.find('='));
        const auto rows = ReadRows(table, field);
        ASSERT_FALSE(rows.empty());
        bool found = false;
        for (const auto& r : rows) found = found || r == c.stored;
        EXPECT_TRUE(found) << ::testing::PrintToString(rows);
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// A menu button's text from the navigator's menu editor, at TITLE's width and past it, with
// a line break, the separator and the euro sign, typed, pasted and through the on-screen
// keyboard: stored in the menu table exactly as entered once Exit saves the menu, or
// refused by the box's label and limit and the menu table left as it was.
TEST_F(FormSweep, AMenuButtonsTextAtItsLimitsIsStoredAsEnteredOrRefusedByLabel) {
    Start();
    OpenSetupByClick();
    ASSERT_TRUE(Click("Items"));
    const std::string menus = JoinPath(data, "TOVNMENU.DBF");
    const QString widest = "Chicken schnitzel & chips 30c";   // 29 + 1 below
    const TLimitCase cases[] = {
        {"edText", widest + "!", TBy::Keys, "", "TITLE=" + (widest + "!").toStdString()},
        {"edText", widest + "!!", TBy::Paste,
         "Sorry: Button text must be at most 30 characters; the paste would make it 31. Nothing was pasted.", ""},
        {"edText", "Fish " + QString(QChar(0xE9)) + " chips", TBy::Touch, "", "TITLE=Fish \xC3\xA9 chips"},
        {"edText", QString("w").repeated(30), TBy::Touch, "", "TITLE=" + std::string(30, 'w')},
        {"edText", "A\r\nB", TBy::Touch, "Sorry: Button text cannot hold a line break", ""},
        {"edText", "Ice" + QString(QChar(0xA6)), TBy::Touch, "Sorry: Button text cannot hold the character '\xA6'", ""},
        {"edText", "Fl" + QString(QChar(0x20AC)) + "t", TBy::Keys, "Sorry: Button text cannot hold the character '\x80'", ""},
    };
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(ByName(c.by) + " " + c.typed.left(20).toStdString());
        Store->SetTouchScreen(c.by == TBy::Touch);
        // Exit saves the open menu as it is: its records, not its bytes, are what must stay
        const auto records = [&] { return ReadRows(menus, "MENU_NO,ITEM_NO,TITLE,PLU_NUM,CAPTION", true); };
        const auto before = records();
        bool shown = false;
        std::string title;   // the first button's, as the preview shows it
        uitest::WhenModal([&](QWidget* w) {
            auto* e = dynamic_cast<TfButtonEdit*>(w);
            ASSERT_NE(e, nullptr) << w->metaObject()->className();
            shown = true;
            TMenuGrid* g = e->Menu1->MGrid;
            QPoint at;
            for (int r = 0; r < g->rowCount(); ++r)
                for (int col = 0; col < g->columnCount(); ++col)
                    if (e->Menu1->CellToIndex(col, r) == 1)
                        at = QPoint(g->columnViewportPosition(col) + g->columnWidth(col) / 2, g->rowViewportPosition(r) + g->rowHeight(r) / 2);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
            ASSERT_TRUE(e->edText->isEnabled());
            messages.clear();
            EnterInto(e->edText, c.typed, c.by);
            if (c.by == TBy::Paste && !c.said.empty()) uitest::WaitFor([&] { return !messages.empty(); }, 2000);
            title = e->Buttons()[1]->Title;
            QTest::mouseClick(e->btnExit, Qt::LeftButton);
        });
        if (!(nav->Button("Setup Menus") && nav->Button("Setup Menus")->isVisible())) ASSERT_TRUE(Click("Items"));
        QTest::mouseClick(nav->Button("Setup Menus"), Qt::LeftButton);
        ASSERT_TRUE(uitest::WaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 20000));
        if (!c.said.empty()) {
            EXPECT_EQ(messages, std::vector<std::string>{c.said});
            EXPECT_EQ(records(), before);
            continue;
        }
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_EQ(title, QToAnsi(c.typed));
        bool found = false;
        for (const auto& r : PythonLines("import dbfread,sys\n"
                                         "for r in dbfread.DBF(sys.argv[1],encoding='cp437'):\n"
                                         "  print('TITLE='+(r['TITLE'] or '').rstrip())\n",
                                         {menus}))
            found = found || r == c.stored;
        EXPECT_TRUE(found) << c.stored;
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    CloseSetup();
}

// A pad's answer wider than its box is shown whole and refused by the box's label and range
// when the page is left, never cut to the box and taken: "12" copies of the suspended-sale
// bill through the number pad into the one-digit box is not 1 copy.
TEST_F(FormSweep, APadsAnswerWiderThanItsBoxIsShownWholeAndRefusedByItsRange) {
    Start();
    TouchTerminal();
    OpenSetupByClick();
    ASSERT_TRUE(Click("Hardware"));
    auto* copies = nav->CurrentPage()->findChild<QLineEdit*>("ID_SuspendCopies");
    ASSERT_NE(copies, nullptr);
    ShowTabOf(copies);
    ASSERT_TRUE(copies->isVisible());
    const auto before = Tables(Folders());
    codes = {"12"};
    QTest::mouseClick(copies, Qt::LeftButton);
    EXPECT_EQ(copies->text(), "12");
    messages.clear();
    yesNoAnswer = false;
    QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: # of copies must be a whole number from 0 to 9", kLeaveUnsaved}));
    EXPECT_EQ(nav->CurrentEntry(), "Hardware");
    EXPECT_EQ(Changed(before, Tables(Folders())), std::vector<std::string>{});
    codes = {"3"};
    QTest::mouseClick(copies, Qt::LeftButton);
    ASSERT_TRUE(Click("General"));
    EXPECT_EQ(Stored("Print:SuspendCopies"), "3");
    CloseSetup();
}

// Another process packs the table of a grid page while the manager types into one of its
// rows at the prompt (a program that does not wait for this terminal): the row's record
// then holds the next row, or is cut off the file. The change is refused in the page's
// words when it is written (at once, or as the page is left), nothing is written over the
// other row, and the page can be left.
TEST_F(FormSweep, AGridRowMovedOrCutOffByAPackElsewhereWhileTypedIsNeverWrittenOver) {
    Start();
    AppendRow(JoinPath(data, "AUTOTEXT.DBF"), {{"CODE", "1"}, {"REASON", "Wrong size"}});
    const std::string gone = " could not be saved: the record was removed at another terminal meanwhile. Nothing was changed.";
    struct TCase {
        const char* entry;
        const char* table;
        const char* keyField;   // the field of the grid's first column
        int row, col;           // the cell typed into
        int dropRow;            // the grid row whose record the other process packs away
        std::string told;
    };
    const TCase cases[] = {
        {"Departments", "TRSUM100.DBF", "NUMBR", 1, 1, 0, "POS: The department" + gone},
        {"Departments", "TRSUM100.DBF", "NUMBR", 0, 2, 0, "POS: The department" + gone},
        {"Groups", "TRSUM100.DBF", "NUMBR", 0, 1, 0, "POS: The group" + gone},
        {"Reasons", "AUTOTEXT.DBF", "REASON", 0, 0, 0, "POS: The reason" + gone},
        {"Reasons", "AUTOTEXT.DBF", "REASON", 1, 0, 0, "POS: The reason" + gone},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " row " + std::to_string(c.row) + " col " + std::to_string(c.col));
        const std::string file = JoinPath(data, c.table);
        const std::string start = postest::ReadFile(file);
        auto* p = OpenEntry<TfZelChild>(c.entry);
        ASSERT_NE(p, nullptr);
        auto* grid = p->findChild<QTableWidget*>("DBGrid1");
        ASSERT_TRUE(grid && grid->rowCount() > std::max(c.row, c.dropRow));
        // the record of the dropped row, found by what the grid shows in its first two columns
        uint32_t rec = 0;
        {
            TDbfTable t;
            t.SetTableName(file);
            t.Open();
            auto same = [](std::string a, const QString& b) {
                a.erase(0, a.find_first_not_of(' '));
                a.erase(a.find_last_not_of(' ') + 1);
                return QString::fromLatin1(a.c_str()) == b;
            };
            for (t.First(); !t.Eof() && !rec; t.Next())
                if (same(t.FieldByName(c.keyField).AsString(), grid->item(c.dropRow, 0)->text()) &&
                    (grid->columnCount() < 2 || same(t.FieldByName("DESCRIP").AsString(), grid->item(c.dropRow, 1)->text())))
                    rec = t.RecNo();
        }
        ASSERT_GT(rec, 0u);
        std::string left;
        Hub().OnKeyBoardText = [&](const std::string&, int, const std::string&, bool) {
            // the other terminal, while the prompt is up
            auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, file, "pack", std::to_string(rec)});
            EXPECT_EQ(run.exitCode, 0) << run.out;
            left = postest::ReadFile(file);
            return std::string("Typed here");
        };
        messages.clear();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(c.row, c.col)).center());
        ASSERT_FALSE(left.empty());
        QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
        EXPECT_EQ(nav->CurrentEntry(), "General");
        EXPECT_EQ(messages, std::vector<std::string>{c.told});
        {
            // every row the other process left is as it left it (rows the terminal adds after
            // them, a running total of its own, are not the page's)
            const std::string now = postest::ReadFile(file);
            const size_t header = static_cast<unsigned char>(left[8]) | static_cast<unsigned char>(left[9]) << 8;
            const size_t rows = left.size() - 1;   // without the end-of-file mark
            EXPECT_TRUE(now.size() >= rows && now.compare(header, rows - header, left, header, rows - header) == 0)
                << c.table << " written: " << ReadRows(file, std::string(c.keyField)).size() << " rows";
        }
        postest::WriteFile(file, start);
        nav->OpenPage("$ Modifiers");
    }
}

// ------------------------------------------------------------------ spin boxes, grid cells, memos

namespace {
// Text dropped onto Box as a drag from another program ends.
void DropText(QWidget* Box, const QString& Text) {
    QMimeData data;
    data.setText(Text);
    const QPoint at = Box->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(Box, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(Box, &drop);
}
void PasteInto(QWidget* Box, const QString& Text) {
    QGuiApplication::clipboard()->setText(Text);
    QTest::keyClick(Box, Qt::Key_V, Qt::ControlModifier);
}
// Every stored settings value, as dbfread reads the store's table (code page 437).
std::vector<std::string> SettingValues(const std::string& Table) {
    return PythonLines("import dbfread,sys\n"
                       "for r in dbfread.DBF(sys.argv[1],encoding='cp437'):\n"
                       "  print(repr(r['VALUE'] or ''))\n",
                       {Table});
}
} // namespace

// Every spin box of every navigator page, a number entered as a manager enters it: typed one
// digit past the range, pasted past it, emptied and left with Enter. Qt refuses such keys and
// pastes without a word and puts an emptied box back; here each is told once by the box's
// label and its range, the box keeping a value of its range. A drop is not taken by a spin
// box at all. A bound box takes only what its setting takes: the layby's pickup days, which
// the setting keeps as a whole number from 0, refuse a negative paste by that range.
TEST_F(FormSweep, EverySpinBoxRefusesByItsLabelAndRange) {
    Start();
    OpenSetupByClick();
    yesNoAnswer = true;   // a page left after the tries: without saving them
    std::set<QSpinBox*> tried;
    auto told = [&](const std::string& Where, const QString& Tail) {
        if (!uitest::WaitFor([&] { return !messages.empty(); }, 3000)) {
            faults.push_back(Where + ": nothing told");
            return;
        }
        QApplication::processEvents();
        const std::string said = messages[0];
        if (messages.size() != 1 || said.rfind("Sorry: ", 0) != 0 || said.rfind("Sorry: The box ", 0) == 0 ||
            said.find(QToAnsi(Tail)) == std::string::npos)
            faults.push_back(Where + ": told " + ::testing::PrintToString(messages));
        messages.clear();
    };
    EachPageTab([&](const QString& Entry, TfZelChild* page) {
        for (QSpinBox* s : page->findChildren<QSpinBox*>()) {
            if (!s->isVisible() || !s->isEnabled() || s->isReadOnly() || !tried.insert(s).second) continue;
            const std::string where = Entry.toStdString() + " / " + s->objectName().toStdString();
            const int was = s->value();
            const QString range = QString(" must be a whole number from %1 to %2").arg(s->minimum()).arg(s->maximum());
            EXPECT_FALSE(s->acceptDrops()) << where;
            s->setFocus();
            QApplication::processEvents();
            messages.clear();
            // typed: every digit of the widest value and one more
            s->selectAll();
            QTest::keyClicks(s, QString(QString::number(std::max(std::abs(s->maximum()), 9)).size() + 1, '9'));
            told(where + " typed", range + ". Nothing was taken.");
            if (s->value() < s->minimum() || s->value() > s->maximum() || !s->hasAcceptableInput())
                faults.push_back(where + ": typed, holds " + s->text().toStdString());
            // pasted: a number past the range, and letters
            for (const QString& p : {QString::number(qint64(s->maximum()) + 1), QString("7a")}) {
                s->selectAll();
                const QString before = s->text();
                PasteInto(s, p);
                told(where + " pasted " + p.toStdString(), range + ". Nothing was taken.");
                if (s->text() != before) faults.push_back(where + ": the refused paste changed it");
            }
            // emptied and left with Enter: put back to the value it held, and said so
            s->setValue(was);
            s->selectAll();
            QTest::keyClick(s, Qt::Key_Delete);
            QTest::keyClick(s, Qt::Key_Return);
            if (s->minimum() <= 0 && s->maximum() >= 0 && s->text().isEmpty()) continue;
            told(where + " emptied", range + "; it keeps " + QString::number(was) + ".");
            if (s->value() != was) faults.push_back(where + ": emptied, holds " + s->text().toStdString());
        }
    });
    EXPECT_GE(tried.size(), 15u) << "spin boxes tried";
    EXPECT_EQ(faults, std::vector<std::string>{});

    // a bound box's range is its setting's
    ASSERT_TRUE(Click("Payment"));
    ASSERT_TRUE(Click("General"));
    auto* days = Control<QSpinBox>(nav->CurrentPage(), "spLbyPickupDate");
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->minimum(), 0);
    ShowTabOf(days);
    days->setFocus();
    days->selectAll();
    messages.clear();
    PasteInto(days, "-5");
    ASSERT_TRUE(uitest::WaitFor([&] { return !messages.empty(); }, 3000));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Default Pickup / Delivery date in days must be a whole number from 0 to " +
                                                 std::to_string(days->maximum()) + ". Nothing was taken."});
    EXPECT_GE(days->value(), 0);
    SavePicture(nav, "spin-refused-pickup-days.png");
    messages.clear();
    CloseSetup();
}

// The room-charge grids of the Payment page, their cells edited in place (a click, F2): what a
// cell's setting cannot hold is refused by the grid's label and the cell's title, typed,
// pasted or dropped, the cell keeping what was typed before it: the separator the cells are
// stored joined by, a line break, a character the settings' code page lacks, the separator
// byte, more than the setting leaves the cell. The page then left stores exactly what the
// cells hold (dbfread), never a cell split or shifted.
TEST_F(FormSweep, ARoomChargeGridCellRefusesWhatItsSettingCannotHold) {
    Start();
    Store->SetTouchScreen(false);
    OpenSetupByClick();
    ASSERT_TRUE(Click("Payment"));
    QWidget* page = nav->CurrentPage();
    auto* rooms = Control<QTableWidget>(page, "gridOzwiz");
    auto* categories = Control<QTableWidget>(page, "grCategories");
    ASSERT_TRUE(rooms && categories);
    ShowTabOf(categories);
    for (auto* r : page->findChildren<QRadioButton*>())
        if (r->text() == "OzWiz") QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
    ASSERT_TRUE(uitest::WaitFor([&] { return rooms->isVisible() && categories->isVisible(); }, 3000));
    enum class TWay { Typed, Pasted, Dropped };
    struct TCase {
        QTableWidget* Grid;
        int Col;
        TWay Way;
        QString Text;
        std::string Said;
    };
    const std::string most = " must be at most ";
    const std::vector<TCase> cases = {
        {rooms, 0, TWay::Pasted, "Bar,Bistro", "Sorry: Ozwiz Tender Rooms Cash cannot hold the character ','. Nothing was taken."},
        {rooms, 1, TWay::Typed, ",", "Sorry: Ozwiz Tender Rooms Card 1 cannot hold the character ','. Nothing was taken."},
        {rooms, 2, TWay::Dropped, QString::fromUtf8("Caf\u00e9\u20ac"),
         "Sorry: Ozwiz Tender Rooms Card 2 cannot hold the character '\x80'. Nothing was taken."},
        {categories, 0, TWay::Pasted, "Bar\nBistro", "Sorry: Categories #1 cannot hold a line break. Nothing was taken."},
        {categories, 1, TWay::Typed, QString::fromUtf8("\u00a6"),
         "Sorry: Categories #2 cannot hold the character '\xA6'. Nothing was taken."},
        {categories, 2, TWay::Dropped, QString::fromUtf8("\u03a9"),
         "Sorry: Categories #3 cannot hold the character U+03A9. Nothing was taken."},
        {categories, 3, TWay::Pasted, QString(300, 'x'), "Sorry: Categories #4" + most},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Said);
        ClickCell(c.Grid, 1, c.Col);
        QTest::keyClick(c.Grid->viewport(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        uitest::TypeText(editor, "R" + QString::number(c.Col));
        messages.clear();
        if (c.Way == TWay::Typed) uitest::TypeText(editor, c.Text);
        else if (c.Way == TWay::Pasted) PasteInto(editor, c.Text);
        else DropText(editor, c.Text);
        ASSERT_TRUE(uitest::WaitFor([&] { return !messages.empty(); }, 3000));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].substr(0, c.Said.size()), c.Said);
        EXPECT_EQ(editor->text(), "R" + QString::number(c.Col));
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(uitest::WaitFor([&] { return c.Grid->item(1, c.Col)->text() == "R" + QString::number(c.Col); }, 3000))
            << c.Grid->item(1, c.Col)->text().toStdString();
    }
    SavePicture(nav, "grid-cell-refused.png");
    // the widest a cell may take goes in whole
    ClickCell(rooms, 1, 6);
    QTest::keyClick(rooms->viewport(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    const int widest = editor->maxLength();
    QStringList cells, lines;
    for (int c = 0; c < 6; ++c) cells << rooms->item(1, c)->text();
    EXPECT_EQ(widest, 254 - 6 - cells.join("").size());   // what the other six cells and six commas leave
    editor->selectAll();
    messages.clear();
    PasteInto(editor, QString(widest + 1, 'w'));
    ASSERT_TRUE(uitest::WaitFor([&] { return !messages.empty(); }, 3000));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Ozwiz Tender Rooms Card 6 must be at most " + std::to_string(widest) +
                                                 " characters; the paste would make it " + std::to_string(widest + 1) +
                                                 ". Nothing was pasted."});
    messages.clear();
    editor->selectAll();
    PasteInto(editor, QString(widest, 'w'));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(uitest::WaitFor([&] { return rooms->item(1, 6)->text() == QString(widest, 'w'); }, 3000));
    EXPECT_EQ(messages, std::vector<std::string>{});
    cells << QString(widest, 'w');
    for (int c = 0; c < categories->columnCount(); ++c) lines << categories->item(1, c)->text() + "\\r\\n";
    messages.clear();
    ASSERT_TRUE(Click("General"));
    EXPECT_EQ(messages, std::vector<std::string>{});
    std::vector<std::string> stored = SettingValues(StoreTable());   // the categories are the store's
    for (const auto& v : SettingValues(TerminalTable())) stored.push_back(v);   // the rooms the terminal's
    auto holds = [&](const std::string& V) { return std::find(stored.begin(), stored.end(), V) != stored.end(); };
    EXPECT_TRUE(cells.join(",").startsWith("R0,R1,R2,"));
    EXPECT_TRUE(lines.join("").startsWith("R0\\r\\nR1\\r\\nR2\\r\\nR3\\r\\n"));
    EXPECT_TRUE(holds("'" + cells.join(",").toStdString() + "'")) << ::testing::PrintToString(stored);
    EXPECT_TRUE(holds("'" + lines.join("").toStdString() + "'")) << ::testing::PrintToString(stored);
    CloseSetup();
}

// The table areas memo (General, Tables): a character the settings' code page lacks or the
// separator byte, typed, pasted or dropped, and a paste that would make the setting longer
// than its field: refused at once by the memo's label, the memo keeping what was typed; the
// page left stores the areas exactly as typed, one a line.
TEST_F(FormSweep, TheTableAreasMemoRefusesWhatItsSettingCannotHold) {
    Start();
    Store->SetTouchScreen(false);
    OpenSetupByClick();
    ASSERT_TRUE(Click("General"));
    auto* memo = Control<QPlainTextEdit>(nav->CurrentPage(), "mTableAreas");
    ASSERT_NE(memo, nullptr);
    ShowTabOf(memo);
    memo->setFocus();
    memo->selectAll();
    uitest::TypeText(memo, "Bar");
    QTest::keyClick(memo, Qt::Key_Return);
    uitest::TypeText(memo, "Deck");
    const QString typed = memo->toPlainText();
    ASSERT_EQ(typed, "Bar\nDeck");
    enum class TWay { Typed, Pasted, Dropped };
    const std::vector<std::tuple<TWay, QString, std::string>> cases = {
        {TWay::Typed, QString::fromUtf8("\u20ac"), "Sorry: Table areas cannot hold the character '\x80'. Nothing was taken."},
        {TWay::Pasted, QString::fromUtf8("Pool\u00a6"), "Sorry: Table areas cannot hold the character '\xA6'. Nothing was taken."},
        {TWay::Dropped, QString::fromUtf8("\u03a9"), "Sorry: Table areas cannot hold the character U+03A9. Nothing was taken."},
        {TWay::Pasted, "\n" + QString(260, 'y'), "Sorry: Table areas must be at most 254 characters. Nothing was taken."},
    };
    for (const auto& [way, text, said] : cases) {
        SCOPED_TRACE(said);
        messages.clear();
        memo->moveCursor(QTextCursor::End);
        if (way == TWay::Typed) uitest::TypeText(memo, text);
        else if (way == TWay::Pasted) PasteInto(memo, text);
        else DropText(memo->viewport(), text);
        ASSERT_TRUE(uitest::WaitFor([&] { return !messages.empty(); }, 3000));
        EXPECT_EQ(messages, std::vector<std::string>{said});
        EXPECT_EQ(memo->toPlainText(), typed);
    }
    messages.clear();
    ASSERT_TRUE(Click("Payment"));
    EXPECT_EQ(messages, std::vector<std::string>{});
    const std::vector<std::string> stored = SettingValues(StoreTable());
    EXPECT_NE(std::find(stored.begin(), stored.end(), "'Bar\\r\\nDeck'"), stored.end()) << ::testing::PrintToString(stored);
    CloseSetup();
}

// The next grid edited in place or memo on a page is found: on every tab of every navigator
// page, each cell a manager can edit in place opens an editor that keeps to its field (a
// length, no line break, the separator byte refused), and each memo a manager can type into
// refuses at once what no table can hold.
TEST_F(FormSweep, EveryCellEditorAndMemoOfAPageKeepsToItsField) {
    Start();
    Store->SetTouchScreen(false);
    OpenSetupByClick();
    yesNoAnswer = true;
    std::set<QWidget*> tried;
    int cells = 0, memos = 0;
    EachPageTab([&](const QString& Entry, TfZelChild* page) {
        for (QPlainTextEdit* m : page->findChildren<QPlainTextEdit*>()) {
            if (!m->isVisible() || !m->isEnabled() || m->isReadOnly() || !tried.insert(m).second) continue;
            ++memos;
            const std::string where = Entry.toStdString() + " / " + m->objectName().toStdString();
            if (TextRuleComplaint(m, QString::fromUtf8("\u03a9")).isEmpty() ||
                TextRuleComplaint(m, QString::fromUtf8("a\u00a6")).isEmpty())
                faults.push_back(where + ": a memo without its field's rule");
        }
        for (QTableWidget* g : page->findChildren<QTableWidget*>()) {
            if (!g->isVisible() || !g->isEnabled() || g->editTriggers() == QAbstractItemView::NoEditTriggers ||
                !tried.insert(g).second)
                continue;
            for (int r = 0; r < g->rowCount(); ++r)
                for (int c = 0; c < g->columnCount(); ++c) {
                    QTableWidgetItem* it = g->item(r, c);
                    if (!it || !(it->flags() & Qt::ItemIsEditable) || g->isRowHidden(r) || g->isColumnHidden(c)) continue;
                    ++cells;
                    const std::string where = Entry.toStdString() + " / " + g->objectName().toStdString() + " " +
                                              std::to_string(r) + "," + std::to_string(c);
                    ClickCell(g, r, c);
                    QTest::keyClick(g->viewport(), Qt::Key_F2);
                    auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                    if (!e || e->parentWidget() != g->viewport()) {
                        faults.push_back(where + ": no line editor");
                        continue;
                    }
                    if (e->maxLength() >= 32767 || BoxLabel(e) == "The box" ||
                        TextRuleComplaint(e, "a\nb").isEmpty() || TextRuleComplaint(e, QString::fromUtf8("a\u00a6")).isEmpty())
                        faults.push_back(where + ": a cell editor without its field's rule");
                    QTest::keyClick(e, Qt::Key_Escape);
                    uitest::WaitFor([&] { return !g->isPersistentEditorOpen(g->currentIndex()) && QApplication::focusWidget() != e; }, 3000);
                }
        }
    });
    EXPECT_GE(memos, 2) << "memos tried";
    EXPECT_GE(cells, 12) << "cells tried";
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(messages, std::vector<std::string>{});
    CloseSetup();
}
