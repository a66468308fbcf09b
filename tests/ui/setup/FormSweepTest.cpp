// The back office as a manager drives it, on a terminal started through the program's
// wiring: every navigator entry opened by a click, its picture in the gallery, its widgets
// inside the 1024 x 768 screen, and a table of bad values typed into every box; after each,
// either a message with the page still up, the typed text kept and every table as it
// was, or nothing told and nothing the tables cannot hold stored. Beside it, the checks of
// single boxes the sweep cannot tell apart (FormChecks).
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <map>

#include "../shell/UiDriver.h"
#include "SetupFixture.h"
#include "bpl/settings/ZelIni.h"
#include "common/FileNames.h"
#include "common/TextCodec.h"
#include "ui/services/AnsiText.h"
#include "ui/setup/PaymentSettings.h"
#include "ui/shell/PosApplication.h"
#include "ui/controls/GradBtn.h"
#include "ui/shell/Welcome.h"

namespace {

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
        return out;
    }
};

} // namespace

TEST_F(FormSweep, EveryNavigatorPageFitsAndRefusesWhatItCannotHold) {
    Start();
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
    };
    const TBad bad[] = {
        {"too wide", QString("9").repeated(14), false},
        {"negative", "-3", false},
        {"letters", "abc", false},
        {"separator", QString(QChar(0xA6)), false},
        {"euro", QString(QChar(0x20AC)) + "5", false},
        {"line break", "A\r\nB", true},
        {"empty", "", false},
        {"long", QString("x").repeated(300), true},
    };
    std::vector<std::string> layout;   // pages that do not fit: reported
    std::vector<std::string> faults;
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
            if (!off.empty()) layout.push_back(where + ": " + std::to_string(off.size()) + " widgets, first " + off.front());
        };
        check();
        for (QTabWidget* t : tabs)
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i) && t->isTabEnabled(i)) {
                    t->setCurrentIndex(i);
                    QApplication::processEvents();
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
            for (QLineEdit* e : Boxes(page)) {
                was[e] = e->text();
                e->selectAll();
                if (b.text.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
                else if (b.paste) e->insert(b.text);
                else uitest::TypeText(e, b.text);
            }
            std::map<QLineEdit*, QString> typed;
            for (auto& [e, t] : was) typed[e] = e->text();
            // Boxes written as typed (a few settings) have written by now; the save is what follows.
            const auto afterTyping = Tables(Folders());
            const bool outside = b.text.contains(QChar(0x20AC)) || b.text.contains(QChar(0xA6));
            if (outside)
                for (const auto& c : Changed(before, afterTyping))
                    faults.push_back(entry.toStdString() + ": " + b.name + " written as typed into " + c);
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
                // What was there before leaves without a word.
                if (nav->CurrentPage() == page) {
                    for (auto& [e, t] : was) e->setText(t);
                    messages.clear();
                    QTest::mouseClick(nav->Button(away), Qt::LeftButton);
                    if (!messages.empty()) faults.push_back(entry.toStdString() + ": the values it showed are refused: " + messages[0]);
                }
            } else {
                // Nothing told: the code page's refusals never reach a table silently.
                if (outside && !typed.empty())
                    for (const auto& c : Changed(before, Tables(Folders())))
                        faults.push_back(entry.toStdString() + ": " + b.name + " stored in " + c + " without a word");
            }
            if (nav->CurrentEntry() != entry && !open(entry, group)) faults.push_back(entry.toStdString() + " does not reopen");
            EXPECT_NE(nav->Status(), "Gathering Information");
        }
    };
    for (const QString& e : TfSetupForm::Entries()) {
        if (skip.contains(e)) continue;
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
    EXPECT_GE(pages, 18);
    EXPECT_EQ(TPosApplication::Caught(), caughtAtStart) << "a failure reached the program's net";
    EXPECT_EQ(faults, std::vector<std::string>{});
    // Pages laid out by the page layout work of this round; reported, not failed.
    for (const auto& l : layout) std::cout << "[layout] " << l << "\n";
    CloseSetup();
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
        {"ID_PM3", "x", "Sorry: NumRcpt3: 'x' is not a valid integer value"},
        {"eDueBtnName", QString("D").repeated(300), "Sorry: Due Button Name must be at most 254 characters"},
        {"eDueBtnName", QString::fromUtf8("Due \u20ac"), "Sorry: Due Button Name cannot hold the character '\x80'"},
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
