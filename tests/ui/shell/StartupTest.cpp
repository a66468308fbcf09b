// The terminal's start-up, run in-process against a store made by mkstore and the
// store-server peer: the data-path form, the alias file, the media files, the connect
// dialog, the working forms and the store that fails to open.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "TerminalFixture.h"
#include "UiDriver.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelStartup.h"
#include "common/Errors.h"
#include "dbf/DbfAliases.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/controls/QUIBControls.h"
#include "ui/sale/Main.h"
#include "ui/shell/Chat.h"
#include "ui/shell/DBPath.h"
#include "ui/shell/ProgressForm.h"
#include "ui/shell/Splash.h"

namespace fs = std::filesystem;
using uitest::WhenShown;

namespace {

std::string AliasFile() { return AliasFileFolder() + "halcyon.cfg"; }

struct Startup : TTerminalFixture {};

TEST_F(Startup, ReachesTheMessageLoopWithEveryFormMadeInOrder) {
    ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    EXPECT_FALSE(terminal->Ended);
    EXPECT_EQ(terminal->StoreError, "");
    ASSERT_NE(DM, nullptr);
    EXPECT_EQ(DM->StoreNo(), "100");
    EXPECT_NE(DMS, nullptr);
    EXPECT_EQ(Hub().TerminalID, "001");
    EXPECT_EQ(Hub().DataPath(), data + "/");
    EXPECT_FALSE(terminal->Splash->isVisible());
    EXPECT_EQ(terminal->Splash->TitleText(), "");
    EXPECT_TRUE(Hub().IsServerConnected());
    const std::vector<std::string> order = {
        "TfMain",       "TfCountDown",     "TfPayment",      "TfPrint",      "TfSuspend", "TfRearDisplay",
        "TfClerkLogOn", "TfSplitBill",     "TfFreqShop",     "TfFreqRemote", "TfProgress", "TfDebtorPayment",
        "TfCustomerPanel", "TfEftPos",     "TfPLUItem",      "TfStockLookup", "TfStoreSelect"};
    EXPECT_EQ(terminal->Forms->Order(), order);
    EXPECT_EQ(fMain, terminal->Forms->Main);
    // The store server was asked for its version when the store opened.
    EXPECT_NE(postest::ReadFile(peer->LogFile()).find("VERS"), std::string::npos);
}

TEST_F(Startup, NoPathFormWhenTheAliasAndTheServerAreValid) {
    MakeStore();
    WriteServerIni("127.0.0.1", 7524);
    PosGlobals = nullptr;
    TPosGlobals hub;
    PosGlobals = &hub;
    bool shown = false;
    QTimer guard;  // a form that comes up anyway is closed again and noted
    guard.setInterval(5);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            w->done(3);
        }
    });
    guard.start();
    TfDBPath form;
    EXPECT_EQ(form.ShowModal(), 1);
    EXPECT_FALSE(shown);
    EXPECT_EQ(hub.DataPath(), data + "/");
    PosGlobals = nullptr;
}

TEST_F(Startup, PathFormWhenTheServerAddressIsEmptyAndOkWritesBoth) {
    MakeStore();
    WriteServerIni("", 7524);
    TPosGlobals hub;
    PosGlobals = &hub;
    const std::string other = dir.path() + "/other";
    mkstore::TOptions o;
    o.AliasFile = "-";
    mkstore::MakeStore(other, o);
    // The file dialog's choice becomes the data path, with its trailing separator.
    TfDBPath::FileDialog() = [&](QWidget*, QString& file) {
        file = QString::fromStdString(other + "/POSSETUP.DBF");
        return true;
    };
    TfDBPath form;
    std::string shownPath;
    WhenShown(&form, [&] {
        shownPath = form.ePath->text().toStdString();
        form.btnBrowse->click();
        form.eServer->setText("10.1.2.3");
        form.btnOK->click();
    });
    EXPECT_EQ(form.ShowModal(), 1);
    EXPECT_EQ(shownPath, data + "/");
    EXPECT_EQ(ReadServerIni("Server", ""), "10.1.2.3");
    TDbfAliases::Instance().Load();
    EXPECT_EQ(TDbfAliases::Instance().Get("POSPATH"), other + "/");
    EXPECT_EQ(hub.DataPath(), other + "/");
    PosGlobals = nullptr;
}

TEST_F(Startup, LeavingThePathFormWithAbortEndsTheStart) {
    MakeStore();
    WriteServerIni("", 7524);
    terminal = std::make_unique<TTerminal>();
    WhenShown([] { return QApplication::activeModalWidget(); }, [](QWidget* w) {
        auto* f = qobject_cast<TfDBPath*>(w);
        ASSERT_NE(f, nullptr);
        f->btnAbort->click();
    });
    EXPECT_FALSE(terminal->Start());
    EXPECT_EQ(DM, nullptr);
}

TEST_F(Startup, AnAliasPathWithoutItsTrailingSeparatorShowsTheForm) {
    EXPECT_TRUE(DataPathReady(dir.path() + "/store/", "x") == false);  // no store yet
    MakeStore();
    EXPECT_TRUE(DataPathReady(data + "/", "server"));
    EXPECT_FALSE(DataPathReady(data, "server"));
    EXPECT_FALSE(DataPathReady(data + "/", ""));
}

TEST_F(Startup, TheAliasFileIsSeededOnceAndNeverOverwritten) {
    fs::remove(AliasFile());
    postest::WriteFile(LegacyAliasFileName(), "[Alias]\r\nPOSPATH=/legacy/\r\n");
    LoadAliasFile();
    EXPECT_EQ(TDbfAliases::Instance().Get("POSPATH"), "/legacy/");
    // An existing file stays as it is, whatever the older copy says.
    postest::WriteFile(AliasFile(), "[Alias]\r\nPOSPATH=/mine/\r\n");
    postest::WriteFile(LegacyAliasFileName(), "[Alias]\r\nPOSPATH=/changed/\r\n");
    LoadAliasFile();
    EXPECT_EQ(TDbfAliases::Instance().Get("POSPATH"), "/mine/");
    EXPECT_EQ(postest::ReadFile(AliasFile()), "[Alias]\r\nPOSPATH=/mine/\r\n");
}

// A terminal set up by an older version has only the old alias file: the start copies it
// and finds the store through it.
TEST_F(Startup, ATerminalWithOnlyTheOldAliasFileStarts) {
    MakeStore();
    postest::WriteFile(LegacyAliasFileName(), postest::ReadFile(AliasFile()));
    fs::remove(AliasFile());
    ASSERT_TRUE(StartOnStore()) << terminal->Failure;
    EXPECT_EQ(terminal->StoreError, "");
    ASSERT_NE(DM, nullptr);
    EXPECT_EQ(DM->StoreNo(), "100");
    EXPECT_EQ(Hub().DataPath(), data + "/");
    EXPECT_TRUE(fs::exists(AliasFile()));
}

TEST_F(Startup, MediaFilesAreWrittenOnlyWhereMissing) {
    const std::string media = dir.path() + "/media";
    fs::create_directories(media);
    postest::WriteFile(media + "/Gradient.gib", "mine");
    EXPECT_EQ(SaveMediaFiles(media), 9);
    EXPECT_EQ(postest::ReadFile(media + "/Gradient.gib"), "mine");
    for (const TMediaFile& f : MediaFiles()) {
        if (f.Name == "Gradient.gib") continue;
        QImage img(QString::fromStdString(media + "/" + f.Name), "GIF");
        ASSERT_FALSE(img.isNull()) << f.Name;
        EXPECT_EQ(img.width(), f.Width) << f.Name;
        EXPECT_EQ(img.height(), f.Height) << f.Name;
    }
    // A mask is two colours: inside the round button black, its corner white (painted
    // in the grid's colour).
    QImage mask(QString::fromStdString(media + "/Round Gradient.gim"), "GIF");
    EXPECT_EQ(mask.pixelColor(110, 110), QColor(Qt::black));
    EXPECT_EQ(mask.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(SaveMediaFiles(media), 0);
}

TEST_F(Startup, TheGifEncoderRoundTripsThroughQt) {
    // Enough different pixels to fill the code table and start it again.
    const int w = 300, h = 200;
    std::string palette, pixels;
    for (int i = 0; i < 256; ++i) palette += std::string{char(i), char(255 - i), char(i / 2)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(char((x * 7 + y * 13 + (x * y) % 31) & 0xFF));
    const std::string file = dir.file("t.gif");
    postest::WriteFile(file, EncodeGif(w, h, palette, pixels));
    QImage img(QString::fromStdString(file), "GIF");
    ASSERT_FALSE(img.isNull());
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 5) {
            const int i = static_cast<unsigned char>(pixels[size_t(y * w + x)]);
            ASSERT_EQ(img.pixelColor(x, y), QColor(i, 255 - i, i / 2)) << x << "," << y;
        }
}

TEST_F(Startup, PeerDownShowsTheConnectDialogAndCancelEndsTheProgram) {
    MakeStore();
    WriteServerIni("127.0.0.1", postest::FreeLoopbackPort());  // nobody listens there
    terminal = std::make_unique<TTerminal>();
    QString text, caption;
    WhenShown([] { return static_cast<QWidget*>(GetMsgBox()); }, [&](QWidget*) {
        text = GetMsgBox()->lMsg->text();
        caption = GetMsgBox()->windowTitle();
        GetMsgBox()->CM_Cancel->Click();
    });
    TStartOptions o;
    o.ConnectWindowMs = 300;
    EXPECT_TRUE(terminal->Start(o));
    EXPECT_TRUE(terminal->Ended);
    EXPECT_TRUE(text.startsWith("Has the POS server been started?")) << text.toStdString();
    EXPECT_EQ(caption, "Cannot find server POS");
    EXPECT_EQ(DM, nullptr);  // nothing behind the splash was made
}

TEST_F(Startup, PeerStartedWhileTheDialogWaitsIsUsedOnYes) {
    MakeStore();
    const int port = postest::FreeLoopbackPort();
    WriteServerIni("127.0.0.1", port);
    terminal = std::make_unique<TTerminal>();
    WhenShown([] { return static_cast<QWidget*>(GetMsgBox()); }, [&](QWidget*) {
        // The operator starts the server, then answers Yes.
        StartPeer();
        WriteServerIni("127.0.0.1", peer->Port());
        terminal->Chat->PosChat().SetClientPort(peer->Port());
        GetMsgBox()->CM_Yes->Click();
    });
    TStartOptions o;
    o.ConnectWindowMs = 300;
    ASSERT_TRUE(terminal->Start(o)) << terminal->Failure;
    EXPECT_FALSE(terminal->Ended);
    ASSERT_NE(DM, nullptr);
    EXPECT_EQ(DM->StoreNo(), "100");
}

TEST_F(Startup, AStoreThatFailsToOpenKeepsTheSalesScreenClosedUntilItOpens) {
    MakeStore("001", "205");  // the terminal names a store the folder does not have
    ASSERT_TRUE(StartOnStore()) << terminal->Failure;
    EXPECT_NE(terminal->StoreError, "");
    // The failure went to the crash reporter, in the data folder's Debug folder.
    bool reported = false;
    for (const auto& e : fs::directory_iterator(data + "/Debug"))
        if (postest::ReadFile(e.path().string()).find("Store 205") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);
    Welcome().show();
    Welcome().CM_MainClick();
    EXPECT_TRUE(Said("The store could not be opened")) << (messages.empty() ? "" : messages.back());
    EXPECT_FALSE(fMain->isVisible());
    EXPECT_TRUE(Welcome().isVisible());
    // Once the terminal names the store it has, the next press opens it and the screen.
    LIni->WriteString("Store", "Number", "100");
    messages.clear();
    Welcome().CM_MainClick();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(fMain->isVisible());
    EXPECT_EQ(terminal->StoreError, "");
}

TEST_F(Startup, InDevModeTheSplashAndTheProgressFormAreNotOnTop) {
    MakeStore();
    {
        TLIni settings;
        settings.SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
        settings.WriteBool("Options", "DevMode", true);
    }
    StartPeer();
    WriteServerIni("127.0.0.1", peer->Port());
    terminal = std::make_unique<TTerminal>();
    ASSERT_TRUE(terminal->Start()) << terminal->Failure;
    EXPECT_FALSE(terminal->Splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(terminal->Forms->Progress->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(Startup, OutsideDevModeTheSplashStaysOnTop) {
    ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    EXPECT_TRUE(terminal->Splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(terminal->Forms->Progress->windowFlags() & Qt::WindowStaysOnTopHint);
}

} // namespace
