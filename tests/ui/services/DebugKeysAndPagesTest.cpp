/*
 * Presses debug keys on a window and counts the crash reports written, then opens the pages of
 * command-line jobs and checks their captions and title-bar buttons. The key tests put a
 * TDebugKeyFilter on the application and point the crash reporter at a temporary folder. The
 * offers test goes the whole way: it makes a store, wires the program, runs the job with a
 * scripted manager code and builds the page the job names. Filters, wiring and dialogs are set for
 * the whole process, so those tests take them down again.
 */
#include <gtest/gtest.h>

#include "mkstore/MkStore.h"
#include "ui/shell/ProgramWiring.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "TestSupport.h"
#include "bpl/shell/ZelCommandLine.h"
#include "platform/CrashReport.h"
#include "ui/services/DebugKeyFilter.h"
#include "ui/setup/ZelChild.h"

namespace fs = std::filesystem;

namespace {
// Counts every entry of the folder. A folder that does not exist sets ec and gives 0 instead of
// throwing, which the cases that write no report rely on, as the folder is removed before each.
size_t CountReports(const std::string& folder) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
}

// sendEvent returns after the application's filters have run, so a report is on disk by then and
// the event can live on the stack.
void Press(QWidget& w, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent ev(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(&w, &ev);
}
} // namespace

TEST(DebugKeys, CtrlShiftInsertWritesOneReportPerPressAndTheProgramGoesOn) {
    postest::TTempDir dir;
    const std::string folder = dir.path() + "/Debug";
    TCrashReporter::SetReportFolder(folder);
    struct TCase {
        const char* program;
        int key;
        Qt::KeyboardModifiers mods;
        size_t reports;
        const char* text;
    };
    // The program's path decides which key reports: under /opt/pos it is Insert, under
    // /opt/PosServer it is F11, and the other key does nothing there. Insert without Shift writes
    // no report either.
    const TCase cases[] = {
        {"/opt/pos/posclient", Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier, 1,
         "Debug break by user pressed Ctrl+Shift+Insert"},
        {"/opt/pos/posclient", Qt::Key_Insert, Qt::ControlModifier, 0, nullptr},
        {"/opt/pos/posclient", Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier, 0, nullptr},
        {"/opt/PosServer/posclient", Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier, 0, nullptr},
        {"/opt/PosServer/posclient", Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier, 1,
         "Debug break by user pressed Ctrl+Shift+F11"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        TDebugKeyFilter filter(c.program);
        qApp->installEventFilter(&filter);
        QWidget window;
        window.show();
        Press(window, c.key, c.mods);
        qApp->removeEventFilter(&filter);
        EXPECT_EQ(CountReports(folder), c.reports) << c.program << " key " << c.key;
        EXPECT_EQ(static_cast<size_t>(filter.Reports()), c.reports);
        // With exactly one file in the folder, the first entry found must be the report just
        // written.
        if (c.text && CountReports(folder) == 1) {
            auto file = fs::directory_iterator(folder)->path().string();
            EXPECT_NE(postest::ReadFile(file).find(c.text), std::string::npos);
        }
    }
    // held down: each repeated press is one more report
    fs::remove_all(folder);
    TDebugKeyFilter filter("/opt/pos/posclient");
    qApp->installEventFilter(&filter);
    QWidget window;
    window.show();
    // Three presses right after one another must leave three files, so no report may overwrite the
    // one before.
    for (int i = 0; i < 3; ++i) Press(window, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    qApp->removeEventFilter(&filter);
    EXPECT_EQ(CountReports(folder), 3u);
}

TEST(CommandLinePages, TheJobsPageOpensWithOnlyTheSystemMenu) {
    EXPECT_EQ(MakeCommandLineForm(TCommandLineForm::None), nullptr);
    TPosGlobals g;
    g.CommandLineMode = true;
    PosGlobals = &g;
    // The offers editor needs the store's tables; its page is tried on a store below.
    for (auto [form, caption] : {std::pair{TCommandLineForm::Clerks, "Clerk Setup"}}) {
        std::unique_ptr<TfZelChild> page(MakeCommandLineForm(form));
        ASSERT_NE(page, nullptr);
        page->OpenPage();
        page->show();
        EXPECT_EQ(page->windowTitle(), QString::fromLatin1(caption));
        EXPECT_TRUE(page->isVisible());
        const auto flags = page->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    }
}

TEST(CommandLinePages, OffersAsksForTheManagerCodeThenOpensTheEditor) {
    postest::TTempDir data;
    mkstore::TOptions options;
    options.AliasFile = "-";
    mkstore::MakeStore(data.path(), options);
    std::string asked;
    // Stands in for the input box: it notes what was asked, types the code and returns true as if
    // it was accepted. Caption and prompt are joined with ": " for the check below.
    PlainDialogs().InputQuery = [&](const std::string& caption, const std::string& prompt, bool, std::string& v) {
        asked = caption + ": " + prompt;
        v = "1";  // the store's manager
        return true;
    };
    // The wiring comes before the job is run, and the job before the page, since job.MainForm says
    // which page to make.
    WireCommandLine();
    TCommandLineJob job = RunCommandLine({"offers", "100", data.path()});
    EXPECT_EQ(asked, "Authentication: Please enter manager code");
    std::unique_ptr<TfZelChild> page(MakeCommandLineForm(job.MainForm));
    ASSERT_NE(page, nullptr);
    page->OpenPage();
    page->show();
    EXPECT_EQ(page->windowTitle(), "Offers Editor");
    EXPECT_TRUE(page->isWindow());
    EXPECT_TRUE(page->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(page->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Taken down in the reverse order of making: the page, then the job, then the wiring.
    page.reset();
    job = TCommandLineJob();
    UnwireProgram();
    // The scripted input box holds a reference to the local variable asked, so it must be gone
    // before this test returns.
    ResetPlainDialogs();
}
