// The customer panel as the program wires it: placed on the second screen, following the
// sale through the receipt layout, closed with the start menu, and its line shortening.
#include <map>

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QPlainTextEdit>

#include "bpl/sale/SaleTestSupport.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "ui/print/CustomerPanel.h"
#include "ui/sale/Main.h"
#include "bpl/settings/ZelStore.h"
#include "common/FileNames.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"

namespace {

// The five cases cover each way through: a line with nothing to shrink is cut, blanks alone are
// enough, blanks and dashes both shrink, and two lines that already fit come back unchanged, one
// of them exactly 20 characters long.
TEST(CompressLine, ShrinksBlanksAndDashesFirstThenCutsTheMiddle) {
    struct TCase {
        std::string Line;
        int Width;
        std::string Want;
    };
    // In the first case 30 letters must fit 20: nine from the front, the single byte \x85 and ten
    // from the end. In the second, 29 characters lose nine blanks, one from the first gap and
    // eight from the second, and stop at exactly 20. In the third, 40 characters come out as 29
    // for a width of 30, so a result may be shorter than the width.
    const TCase cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 20, "ABCDEFGHI\x85" "UVWXYZ1234"},
        {"Flat White  x2          $9.00", 20, "Flat White x2  $9.00"},
        {"Tea  " + std::string(35, '-'), 30, "Tea " + std::string(25, '-')},
        {"short", 20, "short"},
        {"exactly twenty chars", 20, "exactly twenty chars"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const std::string got = CompressLine(c.Line, c.Width);
        EXPECT_EQ(got, c.Want);
        // Size is counted in bytes, so the one-byte \x85 takes one place. The bound is "at most"
        // because shrinking may end below the width.
        EXPECT_LE(static_cast<int>(got.size()), c.Width);
    }
}

struct CustomerPanel : TTerminalFixture {
    // Borrowed from the terminal's form list and looked up again for each test; the fixture never
    // deletes it.
    TfCustomerPanel* panel = nullptr;
    // The base set-up has to run before the terminal starts, and the panel can be found only once
    // the terminal is up. A failed ASSERT here makes GoogleTest skip the test body, so the tests
    // use the pointer without checking it.
    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        panel = dynamic_cast<TfCustomerPanel*>(terminal->Forms->Find("TfCustomerPanel"));
        ASSERT_NE(panel, nullptr);
    }
    // The sale controller keeps the addresses of these two, so they live in the fixture, which
    // outlasts the controller each test declares as a local.
    TMemoryGrid grid;
    int vip = 0;
    // A sale controller that rings items up with no sales screen.
    void Ring(TPosMain& main) {
        main.SellGrid = &grid;
        main.CM_VIP = &vip;
        AnswerScreenEvents(main);
        // Handlers that do nothing stand in for the screen, and a weight request gets a default
        // Currency. ResetForNewSale comes last, when the grid and the handlers are in place.
        main.OnSetStatusMsgEvent = [](TStatMsg) {};
        main.OnJournal = [](const std::string&) {};
        main.OnCountDown = [] {};
        main.OnSearchPLU = [](const std::string&) {};
        main.OnShowItemInfo = [](const std::string&) {};
        main.OnGetWeight = [] { return Currency(); };
        main.ResetForNewSale();
    }
    void TwoScreens(int heightMM) {
        // This only replaces the source of the screen list; the panel moves when PlaceOnMonitor is
        // called afterwards. The height is captured by value because the function outlives this
        // call. The second screen begins at x = 1024, directly to the right of the first.
        panel->Screens = [heightMM] {
            return std::vector<TfCustomerPanel::TScreen>{{QRect(0, 0, 1024, 768), 300, true},
                                                         {QRect(1024, 0, 800, 600), heightMM, false}};
        };
    }
};

// The panel starts hidden, so its visibility after PlaceOnMonitor comes from the two-screen list
// alone. The layout is then changed through a check box and followed into the configuration when
// the panel hides.
TEST_F(CustomerPanel, StaysHiddenWithOneScreenAndFillsTheSecondOfTwo) {
    EXPECT_FALSE(panel->isVisible()) << "one offscreen screen: no panel";
    EXPECT_EQ(terminal->Forms->Main->CustomerPanel, panel) << "the sales screen shows its change there";
    TwoScreens(250);
    panel->PlaceOnMonitor();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(1024, 0, 800, 600));
    EXPECT_EQ(panel->MonitorHeight(), 250);
    EXPECT_FALSE(Said("Failed to obtain customer panel height"));
    panel->chCurrentLine->setChecked(true);
    EXPECT_TRUE(panel->lTop->isVisible());
    panel->hide();
    EXPECT_TRUE(Config().CustomerPanel.LargeCurrentLine) << "the layout is saved when the panel hides";
    // Config() is shared, so the flag is put back by hand. The checks above are EXPECTs, which let
    // the test run on to this line even when they fail.
    Config().CustomerPanel.LargeCurrentLine = false;
}

TEST_F(CustomerPanel, AMonitorWithoutAHeightIsTakenAs300Millimetres) {
    // The zero is the second screen's height, the one the panel uses. The message quotes the
    // height as reported, while MonitorHeight() gives the replacement.
    TwoScreens(0);
    panel->PlaceOnMonitor();
    panel->FitFonts();
    EXPECT_TRUE(Said("POS: Failed to obtain customer panel height (0)! Will reset to 300 mm"));
    EXPECT_EQ(panel->MonitorHeight(), 300);
}

TEST_F(CustomerPanel, WithTheStartMenuShowingTheTerminalIsClosed) {
    TwoScreens(250);
    // A Qt child counts as visible only while its parents are, so the panel must be on show before
    // the hidden lBottom proves anything.
    panel->PlaceOnMonitor();
    Welcome().show();
    // Text is put in first so that an empty memo afterwards shows that the refresh cleared it.
    panel->Memo->setPlainText("left over");
    panel->TimerTimer();
    EXPECT_EQ(panel->lTotal->text(), "TERMINAL IS CLOSED");
    EXPECT_FALSE(panel->lBottom->isVisible());
    EXPECT_TRUE(panel->Memo->toPlainText().isEmpty());
}

TEST_F(CustomerPanel, FollowsTheSaleAndShowsTheChange) {
    TwoScreens(250);
    panel->PlaceOnMonitor();
    // With the start menu showing, a refresh would report the terminal as closed instead of the
    // sale.
    Welcome().hide();
    Clerk->SignOn("2");
    TPosMain main;
    Ring(main);
    panel->ClearSale();
    EXPECT_EQ(panel->lTotal->text(), "$0.00");
    for (const std::string code : {"1", "3", "9"}) main.SellCode(code);   // Flat White, Latte, Toast
    main.RecalcTotals();
    // The total is asserted before it is passed on, so a wrong price stops the test here and not
    // at the panel's label.
    ASSERT_EQ(SaleMoney->CalcTotal(), Currency::Parse("15.80"));
    SaleMoney->ResetTotal(SaleMoney->CalcTotal());
    SaleMoney->SetNetSale(SaleMoney->CalcTotal());   // the total key
    const std::string previewFile = JoinPath(TerminalDir(), "INVOICE.WPI");
    // A file that does not exist reads as an empty string, so the comparison also works when no
    // preview has been written.
    auto preview = [&] { return std::filesystem::exists(previewFile) ? postest::ReadFile(previewFile) : std::string(); };
    // Taken after the sale is rung up and just before the refresh, so that a difference can come
    // only from the panel's own layout run.
    const std::string before = preview();

    panel->TimerTimer();
    EXPECT_EQ(panel->lBottom->text(), "BALANCE DUE");
    EXPECT_EQ(panel->lTotal->text(), "$15.80");
    const QString lines = panel->Memo->toPlainText();
    for (const char* item : {"Flat White", "Latte", "Toast"}) EXPECT_TRUE(lines.contains(item)) << lines.toStdString();
    EXPECT_FALSE(panel->lSaved->isVisible()) << "nothing saved";
    EXPECT_EQ(preview(), before)
        << "the panel's layout never reaches the preview file";

    // The change replaces both labels at once, with no refresh in between.
    panel->ShowChange(Currency::Parse("4.20"));
    EXPECT_EQ(panel->lBottom->text(), "CHANGE");
    EXPECT_EQ(panel->lTotal->text(), "$4.20");
    // Saving a picture in Qt does not create missing folders, so the gallery folder is made first.
    QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
    EXPECT_TRUE(panel->grab().save(QString::fromStdString(postest::GalleryDir() + "/customer-panel.png")));
}

// Three slides (".bmp" before ".jpg", extensions in any case) from a random start, one
// every SeriesDelay seconds; a file that is no picture is skipped.
TEST_F(CustomerPanel, SlidesCycleFromARandomStartOnePerSeriesDelay) {
    const std::string folder = dir.path() + "/slides";
    std::filesystem::create_directories(folder);
    // An ASSERT inside a lambda leaves only the lambda, so after a failed save the test itself
    // carries on.
    auto picture = [&](const char* name, Qt::GlobalColor colour, const char* format) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(folder + "/" + name), format));
    };
    picture("a.bmp", Qt::red, "BMP");
    picture("B.BMP", Qt::green, "BMP");
    picture("c.jpg", Qt::blue, "JPG");
    postest::WriteFile(folder + "/notes.txt", "not a slide");
    LIni->WriteStringSetting(49, folder);   // SeriesFolder
    LIni->WriteIntSetting(50, 2);           // SeriesDelay
    int count = 0;
    // The panel passes the number of slides and takes back a zero-based index. In the order a.bmp,
    // B.BMP, c.jpg, index 1 is B.BMP. The count of 3 checked below shows that notes.txt, the
    // fourth file, is left out.
    panel->RandomStart = [&count](int n) {
        count = n;
        return 1;
    };
    // With the clock fixed, time passes only through Advance, so the slide changes do not depend
    // on how fast the test runs.
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 0, 0));
    TwoScreens(250);
    panel->PlaceOnMonitor();
    std::vector<std::string> seen;
    // Refreshes fall at seconds 0 to 7 with a delay of 2: B.BMP at 0 and 1, c.jpg at 2 and 3,
    // a.bmp at 4 and 5 after wrapping round, and B.BMP again at 6 and 7.
    for (int step = 0; step < 8; ++step) {   // a refresh every second
        panel->TimerTimer();
        const std::string f = panel->CurrentSlide();
        // A name without a slash is kept whole, because npos + 1 wraps to 0.
        seen.push_back(f.substr(f.rfind('/') + 1));
        TClock::Advance(1);
    }
    TClock::UseRealClock();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"B.BMP", "B.BMP", "c.jpg", "c.jpg", "a.bmp", "a.bmp", "B.BMP", "B.BMP"}));
    EXPECT_TRUE(panel->pPresentation->isVisible());
}

TEST_F(CustomerPanel, AfterTheIdleTimeTheSlidesCoverThePanelUntilTheNextKey) {
    const std::string folder = dir.path() + "/slides";
    std::filesystem::create_directories(folder);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(QString::fromStdString(folder + "/one.jpg"), "JPG"));
    LIni->WriteStringSetting(49, folder);
    Config().CustomerPanel.IdleTimeout = 60;
    Config().CustomerPanel.IdleFullscreen = true;
    Welcome().hide();
    // The clock is fixed before the panel is placed and the key is sent, so that the idle time is
    // measured from this moment.
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 0, 0));
    TwoScreens(250);
    panel->PlaceOnMonitor();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // The key goes to the memo and not to the panel itself, which shows that keys on a child count
    // as activity.
    QApplication::sendEvent(panel->Memo, &key);
    panel->TimerTimer();
    EXPECT_FALSE(panel->Idle());
    EXPECT_NE(panel->pPresentation->geometry(), panel->rect());
    // 61 seconds without a key is just past the timeout of 60. Idle() changes at the refresh that
    // follows, not when the clock moves.
    TClock::Advance(61);
    panel->TimerTimer();
    EXPECT_TRUE(panel->Idle());
    EXPECT_EQ(panel->pPresentation->geometry(), panel->rect());
    QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
    panel->grab().save(QString::fromStdString(postest::GalleryDir() + "/customer-panel-idle.png"));
    QApplication::sendEvent(panel->Memo, &key);
    EXPECT_TRUE(panel->Idle()) << "the layout comes back at the next refresh";
    panel->TimerTimer();
    EXPECT_FALSE(panel->Idle());
    EXPECT_NE(panel->pPresentation->geometry(), panel->rect());
    TClock::UseRealClock();
    Config().CustomerPanel.IdleTimeout = 0;
    Config().CustomerPanel.IdleFullscreen = false;
}

// The settings panel: each slider sizes its part, the colours follow their panels, and
// "Hide" keeps the layout in the client configuration, which the next panel takes.
TEST_F(CustomerPanel, TheSettingsPanelArrangesThePartsAndKeepsTheLayout) {
    TwoScreens(250);
    panel->PlaceOnMonitor();
    EXPECT_FALSE(panel->pConfig->isVisible());
    panel->Button2->click();
    ASSERT_TRUE(panel->pConfig->isVisible());
    EXPECT_EQ(panel->tbReceiptInterval->minimum(), 15);
    EXPECT_EQ(panel->tbReceiptInterval->maximum(), 40);
    EXPECT_EQ(panel->tbRemoveSpaces->maximum(), 12);

    panel->tbSalePres->setValue(300);
    panel->tbBottom->setValue(150);
    panel->tbUpDown->setValue(200);
    panel->tbReceiptInterval->setValue(24);
    panel->tbRemoveSpaces->setValue(3);
    panel->chCurrentLine->setChecked(true);
    // Qt recalculates layouts later, from the event loop; activating the layout applies the slider
    // values now, before the sizes are read.
    panel->layout()->activate();
    EXPECT_EQ(panel->Memo->width(), 300);
    EXPECT_EQ(panel->pBottom->height(), 150);
    EXPECT_EQ(panel->findChild<QWidget*>("pSlot")->height(), 200);
    EXPECT_TRUE(panel->lTop->isVisible());
    EXPECT_EQ(Config().CustomerPanel.RemoveBigSpaces, 3);
    EXPECT_LE(Config().CustomerPanel.ReceiptInterval, 24) << "fitted to the lines' width";

    // The colour dialog answers; the window and the lines take the colours.
    struct TPick { QPushButton* Panel; QColor Colour; };
    for (const TPick& pick : {TPick{panel->pBackColor, QColor(0x80, 0, 0)}, TPick{panel->pItemForeColor, QColor(0, 0, 0xFF)},
                              TPick{panel->pItemBackColor, QColor(0xFF, 0xFF, 0xC0)}}) {
        // The answer must be arranged before the click, because the click opens the dialog modally
        // and returns only once it has closed.
        uitest::WhenModal([&pick](QWidget* w) {
            auto* dialog = qobject_cast<QColorDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->setCurrentColor(pick.Colour);
            dialog->accept();
        });
        pick.Panel->click();
    }
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(0x80, 0, 0));
    EXPECT_EQ(panel->Memo->palette().color(QPalette::Text), QColor(0, 0, 0xFF));
    EXPECT_EQ(panel->Memo->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xC0));
    // TColor holds blue, green, red from the high byte down, so red 0x80 is stored as 0x000080,
    // pure blue as 0xFF0000 and (FF, FF, C0) as 0xC0FFFF.
    EXPECT_EQ(LIni->ReadColorSetting(53), 0x000080) << "Color keeps the TColor byte order";
    EXPECT_EQ(Config().CustomerPanel.ItemForeColor, 0xFF0000);
    EXPECT_EQ(Config().CustomerPanel.ItemBackColor, 0xC0FFFF);
    QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
    EXPECT_TRUE(panel->grab().save(QString::fromStdString(postest::GalleryDir() + "/customer-panel-settings.png")));

    panel->Button1->click();
    EXPECT_FALSE(panel->pConfig->isVisible());
    const auto& cfg = Config().CustomerPanel;
    EXPECT_EQ(cfg.LeftRight, 300);
    EXPECT_EQ(cfg.BottomHeight, 150);
    EXPECT_EQ(cfg.UpDown, 200);
    EXPECT_TRUE(cfg.LargeCurrentLine);
    // Reading the file back shows that the layout reached the disk and not just the configuration
    // in memory.
    const std::string saved = postest::ReadFile(Config().FileName());
    EXPECT_NE(saved.find("LeftRight=300"), std::string::npos) << saved;

    // A panel made later lays itself out as saved.
    TfCustomerPanel next;
    // Only the screen list is handed over; the sizes and colours have to come from the stored
    // settings.
    next.Screens = panel->Screens;
    next.PlaceOnMonitor();
    next.layout()->activate();
    EXPECT_EQ(next.Memo->width(), 300);
    EXPECT_EQ(next.pBottom->height(), 150);
    EXPECT_TRUE(next.lTop->isVisible());
    EXPECT_EQ(next.palette().color(QPalette::Window), QColor(0x80, 0, 0));
    next.hide();
}

// The background picture, and with DisplayPicture the last line's picture from the media
// folder in place of the slides.
TEST_F(CustomerPanel, BackgroundAndTheLastLinesPicture) {
    // The path is joined to the file name without a separator, so it must already end in one.
    const std::string media = PosGlobals->MediaPath();
    std::filesystem::create_directories(media);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(QString::fromStdString(media + "Toast.JPG"), "JPG"));
    ASSERT_TRUE(image.save(QString::fromStdString(dir.path() + "/back.bmp"), "BMP"));
    LIni->WriteStringSetting(52, dir.path() + "/missing.bmp");
    TwoScreens(250);
    panel->PlaceOnMonitor();
    panel->TimerTimer();
    EXPECT_FALSE(panel->BkImage->isVisible()) << "a missing picture hides its control";
    // The path changes while the panel is on show, and one refresh is enough to pick it up without
    // placing the panel again.
    LIni->WriteStringSetting(52, dir.path() + "/back.bmp");
    panel->TimerTimer();
    EXPECT_TRUE(panel->BkImage->isVisible());
    EXPECT_EQ(panel->BkImage->geometry(), panel->rect());

    LIni->WriteBoolSetting(131, true);   // DisplayPicture
    Welcome().hide();
    Clerk->SignOn("2");
    TPosMain main;
    Ring(main);
    main.SellCode("9");
    // Lines are numbered from 1, so the item count is the index of the last line. CurrentSlide()
    // then gives the name as the line has it, not as the disk spells it.
    CurrentSale->Line(CurrentSale->ItemCount()).Picture = "toast.jpg";   // found without regard to case
    panel->TimerTimer();
    EXPECT_EQ(panel->CurrentSlide(), "toast.jpg");
    EXPECT_TRUE(panel->pPresentation->isVisible());
    LIni->WriteBoolSetting(131, false);
    LIni->WriteStringSetting(52, "");
}

// A Flash player that records what the panel asked of it.
struct TRecordingFlash : TFlashPlayer {
    // The list belongs to the test, not the player, so the final "stop" can still be read after
    // the panel has let the player go.
    std::vector<std::string>* Calls;
    explicit TRecordingFlash(std::vector<std::string>* c) : Calls(c) {}
    void SetWindowMode(const std::string& Mode) override { Calls->push_back("mode " + Mode); }
    void SetVariable(const std::string& Name, const std::string& Value) override { Calls->push_back(Name + "=" + Value); }
    void LoadMovie(int Layer, const std::string& File) override { Calls->push_back("load " + std::to_string(Layer) + " " + File); }
    void Stop() override { Calls->push_back("stop"); }
};

TEST_F(CustomerPanel, TheFlashPresentationLoadsItsMovieOnceAndWithoutAPlayerStaysHidden) {
    LIni->WriteIntSetting(47, 1);              // PresentationMode
    LIni->WriteStringSetting(48, "promo.swf");
    TwoScreens(250);
    panel->PlaceOnMonitor();
    panel->TimerTimer();
    EXPECT_FALSE(panel->pPresentation->isVisible()) << "the program ships no player";
    EXPECT_EQ(panel->Flash(), nullptr);

    std::vector<std::string> calls;
    // The presentation that found no player is ended before the factory is set, so the next
    // refresh starts a new one.
    panel->StopPresentation();
    panel->CreateFlashPlayer = [&calls](QWidget*) { return std::make_unique<TRecordingFlash>(&calls); };
    panel->TimerTimer();
    // The second refresh must add no calls: the list below holds a single load, preceded by the
    // window mode and the variables.
    panel->TimerTimer();
    EXPECT_TRUE(panel->pPresentation->isVisible());
    EXPECT_EQ(calls, (std::vector<std::string>{"mode transparent", "extUserID=", "scope=dslr_public", "load 0 promo.swf"}));
    panel->StopPresentation();
    EXPECT_EQ(calls.back(), "stop");
    EXPECT_EQ(panel->Flash(), nullptr);
    // isHidden() looks at the widget's own state, whereas isVisible() would also be false merely
    // because a parent is hidden.
    EXPECT_TRUE(panel->SlideImage->isHidden());
    LIni->WriteIntSetting(47, 0);
    LIni->WriteStringSetting(48, "");
}

// The large line's growth moves the lines down, by 2.2 times as much when the terminal has
// no scale; the presentation starts that much below the lines' top.
TEST_F(CustomerPanel, WithoutAScaleTheLinesMoveDownFurther) {
    std::map<std::string, int> offset;
    for (const std::string port : {"COM1", "None"}) {
        // The port is set before the panel is built, and each port gets a panel of its own, so no
        // layout carries over from one to the other.
        Store->SetScalePort(port);
        TfCustomerPanel p;
        p.Screens = [] {
            return std::vector<TfCustomerPanel::TScreen>{{QRect(0, 0, 1024, 768), 300, true}, {QRect(1024, 0, 800, 600), 250, false}};
        };
        p.PlaceOnMonitor();
        p.layout()->activate();
        // The slot's top is mapped into panel coordinates before the memo's top is subtracted,
        // since the slot's own y() would be relative to its parent.
        offset[port] = p.findChild<QWidget*>("pSlot")->mapTo(&p, QPoint()).y() - p.Memo->y();
        p.hide();
    }
    // Cleared before the ASSERT, which would leave the test on failure and skip whatever follows.
    Store->SetScalePort("");
    // If the offset were zero, the next check would compare 0 with 0 and pass without proving
    // anything.
    ASSERT_GT(offset["COM1"], 0);
    // An offset of 20 with a scale, for instance, calls for 44 without one; the tolerance of 2
    // allows for rounding to whole pixels.
    EXPECT_NEAR(offset["None"], offset["COM1"] * 2.2, 2.0);
}

} // namespace
