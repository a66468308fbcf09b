/*
 * Runs a frameless window with a main column of buttons, a second column that some entries fill,
 * and a panel where one page at a time is docked. A click goes through OpenFromClick, which
 * catches failures, to OpenPage, which fills the second column, calls an outside editor through a
 * link, or lets OpenEntryPage make a page from the Pages table. FPage is the page in hand and
 * FEntry the entry last chosen; the page in hand has to be left before another replaces it.
 * Closing the window leaves the page the same way, then shows the window hidden at opening.
 */
#include "ui/setup/Setup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>

#include "bpl/settings/CliConfig.h"
#include "common/Errors.h"
#include "bpl/shell/ZelAppLock.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/settings/ZelIni.h"
#include "ui/accounts/Club.h"
#include "ui/accounts/Debtors.h"
#include "ui/accounts/FreqShop.h"
#include "ui/services/FailureText.h"
#include "ui/setup/General.h"
#include "ui/setup/Department.h"
#include "ui/setup/FuelConfig.h"
#include "ui/setup/HappyHour.h"
#include "ui/setup/Hardware.h"
#include "ui/setup/MsgEditor.h"
#include "ui/setup/Offers.h"
#include "ui/setup/PaymentSettings.h"
#include "ui/setup/PriceLevelSetup.h"
#include "ui/setup/PrinterCodes.h"
#include "ui/setup/ReportsEditor.h"
#include "ui/setup/SpecialDays.h"
#include "ui/setup/TimedSales.h"
#include "ui/setup/ZelChild.h"
#include "ui/setup/Clerk.h"
#include "ui/setup/BoundControls.h"
#include "common/Errors.h"
#include "ui/shell/PlaceholderForm.h"

namespace {
const QString kNotFound = QStringLiteral("Configuration Item NOT Found");
const QString kGathering = QStringLiteral("Gathering Information");
const QString kCloseSetup = QStringLiteral("Close Setup");

// One standard icon per main entry, by position.
QIcon EntryIcon(int Tag, const QStyle* s) {
    // The order has to match Entries(), as a main button's Tag is its index there. A Tag outside
    // the table gives an empty icon.
    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_FileDialogDetailedView, QStyle::SP_DirHomeIcon,      QStyle::SP_ArrowUp,
        QStyle::SP_FileDialogListView,     QStyle::SP_FileDialogContentsView, QStyle::SP_MessageBoxQuestion,
        QStyle::SP_FileDialogInfoView,     QStyle::SP_ComputerIcon,     QStyle::SP_DialogApplyButton,
        QStyle::SP_FileDialogStart,        QStyle::SP_DialogCloseButton};
    return Tag >= 0 && Tag < int(std::size(icons)) ? s->standardIcon(icons[Tag]) : QIcon();
}
// Without PosGlobals the message is dropped.
void Tell(const std::string& Text, const char* Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}
} // namespace

// ------------------------------------------------------------------ buttons

TOwnerDrawBB::TOwnerDrawBB(const QString& Caption, int T, QWidget* Parent) : QPushButton(Caption, Parent), Tag(T) {
    setObjectName(Caption);
    // A click leaves the keyboard focus where it was, so the shortcut letters in keyPressEvent
    // keep working after a button is used.
    setFocusPolicy(Qt::NoFocus);
}

void TOwnerDrawBB::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    // The face: a raised light-blue key, darker while pressed.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    const bool down = isDown();
    g.setColorAt(0, down ? QColor(0x7f, 0xa8, 0xd8) : QColor(0xf4, 0xf8, 0xff));
    g.setColorAt(1, down ? QColor(0xb8, 0xd0, 0xee) : QColor(0x9c, 0xbf, 0xe8));
    p.setPen(QColor(0x3a, 0x5f, 0x8f));
    p.setBrush(g);
    // One pixel less each way, as the outline is drawn on the right and bottom edge of the
    // rectangle and would otherwise be cut off.
    p.drawRoundedRect(r.adjusted(0, 0, -1, -1), 6, 6);
    QRect text = r;
    // Only main entries have an icon. Sub-column buttons get tags from 12 up, past the eleven main
    // entries (0 to 10), so their text is centred over the whole face.
    if (Tag < TfSetupForm::Entries().size()) {
        EntryIcon(Tag, style()).paint(&p, QRect(4, (height() - 32) / 2, 32, 32));
        text.setLeft(text.left() + 32);
    }
    p.setPen(isEnabled() ? Qt::black : Qt::gray);
    p.setFont(font());
    p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, this->text());
}

// ------------------------------------------------------------------ navigator

const QStringList& TfSetupForm::Entries() {
    // A position here is the button's Tag and picks its icon; the text is what OpenPage compares
    // and what Pages is keyed by. Renaming or moving an entry means changing those places too.
    static const QStringList e = {"Items",   "Customers", "$ Modifiers", "Prnt Codes", "Reports", "Reasons",
                                  "Clerks",  "Hardware",  "Payment",     "General",    kCloseSetup};
    return e;
}

TfSetupForm::TfSetupForm(QWidget* Owner, TSetupLinksUi L)
    : QWidget(Owner, Qt::Window | Qt::FramelessWindowHint), Links(std::move(L)) {
    setObjectName("fSetup");
    setWindowTitle("General Store Setup");
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    setFont(f);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xcb, 0xef, 0xfa));   // 16445131 as BGR
    setPalette(pal);
    resize(800, 487);

    pMenu = new QWidget(this);
    pMenu->setObjectName("pMenu");
    pSubmenu = new QWidget(this);
    pSubmenu->setObjectName("pSubmenu");
    pSubmenu->hide();
    SetupPanel = new QLabel(this);
    SetupPanel->setObjectName("SetupPanel");
    SetupPanel->setAlignment(Qt::AlignCenter);
    SetupPanel->setWordWrap(true);
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(29);
    big.setBold(true);
    SetupPanel->setFont(big);
    // The frame that holds a page is a child of the status label and covers part of it. Hiding the
    // frame is what brings the status text fully into view.
    auto* host = new QFrame(SetupPanel);
    host->setObjectName("pParent");
    host->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    host->setLineWidth(kHostBorder);
    host->hide();
    pParent = host;

    // The entries and what they open; a null maker: the page comes in a later version.
    for (const char* e : {"Prnt Codes", "Reports", "Reasons", "Clerks", "Hardware", "Payment", "Departments", "Groups",
                          "Fuel Pump Console", "Frequent Shoppers", "Clubs", "Debtors", "Special Days", "Happy Hour",
                          "Timed Sales", "Price Levels"})
        Pages[QString::fromLatin1(e)] = nullptr;
    // Each maker builds its page inside Host, which is pParent, and leaves loading to the OpenPage
    // call that OpenEntryPage makes afterwards. The keys must equal the button captions letter for
    // letter.
    Pages["Debtors"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return new TfDebtors(TfZelChild::InPanel{}, Host, Links);
    };
    Pages["Clubs"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* { return new TfClub(TfZelChild::InPanel{}, Host, Links); };
    Pages["Frequent Shoppers"] = [](QWidget* Host, const TSetupLinksUi&) -> TfZelChild* { return new TfFreqShop(TfZelChild::InPanel{}, Host); };
    Pages["General"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* { return new TfGeneral(Host, Links); };
    Pages["Clerks"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* { return new TfClerks(Host, Links); };
    Pages["Happy Hour"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* { return new TfHappyHour(Host, Links); };
    Pages["Reasons"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* { return new TfMsgEditor(Host, Links); };
    Pages["Price Levels"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return new TfPriceLevelSetup(Host, Links);
    };
    // Departments and Groups share one page class, told apart by the letter 'D' or 'G'.
    Pages["Departments"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return TfDepartment::CreateFor(Host, 'D', Links);
    };
    Pages["Groups"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return TfDepartment::CreateFor(Host, 'G', Links);
    };
    Pages["Special Days"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return new TfSpecialDays(Host, Links);
    };
    Pages["Timed Sales"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return new TfTimedSales(Host, Links);
    };
    Pages["Fuel Pump Console"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return new TfS_FuelConfig(Host, Links);
    };
    Pages["Prnt Codes"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return new TfPrinterCodes(Host, Links);
    };
    Pages["Hardware"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return new TfHardware(Host, Links);
    };
    Pages["Offers"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return new TfOffers(TfZelChild::InPanel{}, Host, Links);
    };
    Pages["Reports"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* { return new TfReports(Host, Links); };
    Pages["Payment"] = [](QWidget* Host, const TSetupLinksUi& Links) -> TfZelChild* {
        return new TfPaymentSettings(Host, Links);
    };
}

TfSetupForm::~TfSetupForm() {
    // An exception leaving a destructor would end the program, so the last save is caught here.
    // EAbort stays silent, and a failure the user has already been told of is not told again.
    try {
        ClosePage();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        if (!WasTold(e)) Tell(FailureText(e, "The page", "saved"), "POS");
    }
}

QString TfSetupForm::Status() const { return SetupPanel->text(); }
void TfSetupForm::SetStatus(const QString& Text) { SetupPanel->setText(Text); }

void TfSetupForm::Beep(bool Bad) {
    if (Links.PlayBeep) Links.PlayBeep(Bad);
}

// Searches both columns by caption and gives null when no button has it, for instance a sub-entry
// whose column is not built.
TOwnerDrawBB* TfSetupForm::Button(const QString& Caption) const {
    for (auto* b : findChildren<TOwnerDrawBB*>())
        if (b->text() == Caption) return b;
    return nullptr;
}

void TfSetupForm::ShowSetup() {
    if (QScreen* s = screen()) {
        const QRect g = s->availableGeometry();
        TFormRect place;
        // FitForm's place is relative to the available screen area, hence the added left and top.
        // This comes before show(), as the first showEvent takes the button heights from the
        // window's height.
        if (Config().Debug.FitForm(this, isVisible(), g.width(), g.height(), place))
            setGeometry(g.left() + place.Left, g.top() + place.Top, place.Width, place.Height);
    }
    show();
    raise();
    activateWindow();
}

void TfSetupForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    QWidget* active = QApplication::activeWindow();
    // With no active window, the owner's window stands in if it is visible. Whichever is hidden
    // here is kept in FPrevious for closeEvent to show again.
    if (!active && parentWidget() && parentWidget()->window()->isVisible()) active = parentWidget()->window();
    if (active && active != this) {
        FPrevious = active;
        active->hide();
    }
    SetStatus({});
    const int h = height();
    pMenu->setGeometry(0, 0, 153, h);
    pSubmenu->setGeometry(153, 0, 200, h);
    SetupPanel->setGeometry(153, 0, width() - 153, h);
    // The main buttons are made at the first show only; later shows and resizes move the panels
    // but leave the buttons' size alone.
    if (FButtonsMade) return;
    FButtonsMade = true;
    // At the default height of 487 this is 487 / 12 - 10 = 30, so the buttons start 34 pixels
    // apart and the eleventh ends at 10 * 34 + 8 + 30 = 378.
    const int bh = h / 12 - 10;
    for (int i = 0; i < Entries().size(); ++i) {
        auto* b = new TOwnerDrawBB(Entries()[i], i, pMenu);
        b->setGeometry(4, i * (bh + 4) + 8, pMenu->width() - 8, bh);
        connect(b, &QPushButton::clicked, this, [this, b] {
            // Opening a page can process waiting messages, so the window is disabled to keep a
            // second click from starting another page meanwhile. OpenFromClick catches standard
            // exceptions, which lets the enabling line below be reached.
            setEnabled(false);
            OpenFromClick(Entries()[b->Tag]);
            setEnabled(true);
        });
        b->show();
    }
}

void TfSetupForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int h = height();
    pMenu->setGeometry(0, 0, 153, h);
    pSubmenu->setGeometry(153, 0, 200, h);
    // 353 is the main column's 153 plus the sub-column's 200. In a window 800 wide the panel gets
    // 447 with the sub-column and 647 without.
    const int left = pSubmenu->isVisible() ? 353 : 153;
    SetupPanel->setGeometry(left, 0, width() - left, h);
}

void TfSetupForm::moveEvent(QMoveEvent* e) {
    // setGeometry can raise another move event from inside this one; FFitting stops that from
    // fitting the window again without end.
    if (!FFitting && isVisible()) {
        if (QScreen* s = screen()) {
            const QRect g = s->availableGeometry();
            TFormRect place;
            if (Config().Debug.FitForm(this, true, g.width(), g.height(), place)) {
                FFitting = true;
                setGeometry(g.left() + place.Left, g.top() + place.Top, place.Width, place.Height);
                FFitting = false;
            }
        }
    }
    QWidget::moveEvent(e);
}

void TfSetupForm::keyPressEvent(QKeyEvent* e) {
    // The shortcuts work only with no page in hand. They compare the typed text, so a capital G is
    // not a shortcut and goes to the base class.
    if (FPage) return;
    const QString k = e->text();
    if (k == "g") OpenFromClick("General");
    else if (k == "h") OpenFromClick("Hardware");
    else if (k == "p") OpenFromClick("Payment");
    else QWidget::keyPressEvent(e);
}

void TfSetupForm::closeEvent(QCloseEvent* e) {
    // A page that cannot be saved, kept by the manager, keeps the navigator open too.
    if (!LeavePage()) {
        e->ignore();
        return;
    }
    // Forgets the entry so that it can be chosen again at the next show; OpenPage ignores the
    // entry that is already current.
    FEntry.clear();
    if (FPrevious) FPrevious->show();
    FPrevious = nullptr;
    e->accept();
    if (Links.Closed) Links.Closed();
}

void TfSetupForm::ClosePage() {
    // The counterpart of LeavePage for callers that expect an exception: a refused save raises
    // EAbort, and DropPage is then not reached.
    if (!FPage) return;
    // A save that fails leaves the page in hand, up with what was typed.
    if (!SavePage()) throw EAbort();
    DropPage();
}

bool TfSetupForm::SavePage() {
    // Out of hand while it saves, as it is for whatever its save lets run meanwhile.
    TfZelChild* page = FPage;
    // While FPage is null, a ClosePage or LeavePage called from within the save returns at once,
    // so the same page is not left twice.
    FPage = nullptr;
    const bool saved = LeaveChild(*page, false);
    FPage = page;
    return saved;
}

void TfSetupForm::DropPage() {
    // Saves nothing, so callers save first. FPage and FScroll are cleared before the delete, so
    // nothing that runs during it finds the dying page through them.
    TfZelChild* page = FPage;
    FPage = nullptr;
    // The scroll area, when the page has one, goes with the page inside it.
    QWidget* holder = FScroll ? static_cast<QWidget*>(FScroll) : page;
    FScroll = nullptr;
    delete holder;
}

void TfSetupForm::OpenFromClick(const QString& Entry) {
    try {
        OpenPage(Entry);
        return;
    } catch (const EAbort&) {
    } catch (const std::exception& ex) {
        // EAbort ends the opening without a message; other failures are told once. Both go on to
        // the lines below, which take away a status such as the gathering text.
        if (!WasTold(ex)) Tell(FailureText(ex, "The page", "opened"), "POS");
    }
    // The page kept (one that refused to close) shows again under its own entry.
    SetStatus({});
    if (FPage) pParent->show();
}

bool TfSetupForm::LeavePage() {
    if (!FPage) return true;
    TfZelChild* page = FPage;
    FPage = nullptr;
    const bool leave = LeaveChild(*page, true);
    FPage = page;
    // Only a page that agreed to go is deleted. Otherwise its frame, which OpenPage has hidden by
    // now, is shown again and false tells the caller to stop.
    if (leave) {
        DropPage();
        return true;
    }
    SetStatus({});
    pParent->show();
    return false;
}

bool TfSetupForm::BuildSubmenu(const QString& Entry, const QStringList& Items, int FirstTag) {
    // Comes before any change, so a page that refuses leaves the old column and FEntry as they
    // were.
    if (!LeavePage()) return false;
    for (auto* b : pSubmenu->findChildren<TOwnerDrawBB*>()) delete b;
    AppLock().ProcessMessages();
    FEntry = Entry;
    AppLock().ProcessMessages();
    // An empty list clears and hides the column; OpenPage uses this for entries that need the full
    // width.
    pSubmenu->setVisible(!Items.isEmpty());
    SetupPanel->setGeometry(pSubmenu->isVisible() ? 353 : 153, 0, width() - (pSubmenu->isVisible() ? 353 : 153), height());
    const int bh = height() / 12 - 10;
    for (int i = 0; i < Items.size(); ++i) {
        auto* b = new TOwnerDrawBB(Items[i], FirstTag + i, pSubmenu);
        b->setGeometry(4, i * (bh + 4) + 8, pSubmenu->width() - 8, bh);
        // The caption is copied into the handler, as the button itself may be deleted before the
        // queued call runs.
        const QString caption = Items[i];
        // Opened once the click has been handled, as the button may go with the column.
        connect(b, &QPushButton::clicked, this,
                [this, caption] { QMetaObject::invokeMethod(this, [this, caption] { OpenFromClick(caption); }, Qt::QueuedConnection); });
        b->show();
    }
    return true;
}

void TfSetupForm::OpenPage(const QString& Entry) {
    Beep(false);
    // A click on the current entry only beeps, so an open page is not saved and built anew. Paths
    // that hand over to an outside editor clear FEntry, or the same entry could not be opened
    // twice in a row.
    if (Entry == FEntry) return;
    pParent->hide();
    if (Entry == kCloseSetup) {
        // Refused by a page that cannot save: that page shows again.
        if (!close() && FPage) pParent->show();
        return;
    }
    SetStatus({});
    if (Entry == "Items") {
        BuildSubmenu(Entry, {"PLU Items", "Departments", "Groups", "Setup Menus", "Fuel Pump Console"}, 12);
        return;
    }
    if (Entry == "Customers") {
        // Without Ini the shop counts as local and gets all three entries; a shop that is not
        // local gets Debtors alone.
        const bool local = Ini ? Ini->GetShopLocal() : true;
        BuildSubmenu(Entry, local ? QStringList{"Frequent Shoppers", "Clubs", "Debtors"} : QStringList{"Debtors"}, 15);
        return;
    }
    if (Entry == "$ Modifiers") {
        BuildSubmenu(Entry, {"Special Days", "Happy Hour", "Offers", "Timed Sales", "Price Levels"}, 18);
        return;
    }
    // The page in hand is saved (or kept, when the manager says so) before anything moves.
    if (!LeavePage()) return;
    // A main entry takes the sub-column's room; a sub-entry keeps its column.
    bool subEntry = false;
    // The column on screen decides, by caption: Departments chosen under Items keeps it, while
    // Hardware hides it and the panel widens to start at 153.
    for (auto* b : pSubmenu->findChildren<TOwnerDrawBB*>()) subEntry = subEntry || b->text() == Entry;
    if (pSubmenu->isVisible() && !subEntry) {
        pSubmenu->hide();
        SetupPanel->setGeometry(153, 0, width() - 153, height());
    }
    SetStatus(kGathering);
    // With the link set, the item editor runs outside the panel and no page is docked. Without it,
    // the entry falls through to the placeholder text below.
    if (Entry == "PLU Items" && Links.EditItems) {
        SetStatus({});
        Links.EditItems();
        FEntry.clear();
        return;
    }
    if (Entry == "PLU Items" || Entry == "Setup Menus") {
        if (!BuildSubmenu(Entry, {}, 0)) return;
        if (Entry == "Setup Menus" && Menu) {
            try {
                // The menu table is copied before the editor starts, and a failed copy is told and
                // keeps the editor from opening.
                Menu->CopyMenuTable();
            } catch (const std::exception& e) {
                SetStatus({});
                Tell(FailureText(e, "The menus", "read"), "POS");
                return;
            }
        }
        if (Entry == "Setup Menus" && Links.EditMenus) {
            SetStatus({});
            Links.EditMenus();
            FEntry.clear();
            return;
        }
        SetStatus(TfPlaceholderForm::NotYet(Entry));
        Beep(true);
        return;
    }
    OpenEntryPage(Entry);
}

void TfSetupForm::OpenEntryPage(const QString& Entry) {
    FEntry = Entry;
    auto it = Pages.find(Entry);
    // An entry missing from Pages is reported as not found, one with a null maker as not yet
    // there. FEntry is already set, so clicking it again just beeps.
    if (it == Pages.end() || !it->second) {
        SetStatus(it == Pages.end() ? kNotFound : TfPlaceholderForm::NotYet(Entry));
        Beep(true);
        return;
    }
    TfZelChild* page = it->second(pParent, Links);
    if (!page) {
        SetStatus(kNotFound);
        Beep(true);
        return;
    }
    // In hand before it loads, so that if OpenPage throws, the page is still known here and the
    // next LeavePage deals with it.
    FPage = page;
    page->OpenPage();
    // A page laid out by its layout gets at least the room its controls need; one larger than
    // the panel scrolls inside it, so that nothing falls off the screen.
    const int extra = 2 * kHostBorder + 4;
    const QSize room(std::max(1, SetupPanel->width() - extra), std::max(1, SetupPanel->height() - extra));
    if (page->layout()) page->resize(page->size().expandedTo(page->minimumSizeHint()));
    QSize shown = page->size();
    QWidget* placed = page;
    if (shown.width() > room.width() || shown.height() > room.height()) {
        FScroll = new QScrollArea(pParent);
        FScroll->setObjectName("PageScroll");
        FScroll->setFrameShape(QFrame::NoFrame);
        FScroll->setWidget(page);
        // Changing a widget's parent hides it, and setWidget has just moved the page into the
        // scroll area.
        page->show();
        // Room for the scroll bar across the side that fits.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // With room for 640 by 480 and a bar of 16, a page of 900 by 400 grows to 900 by 416 and
        // is cut to 640 by 416. At 900 by 470 the added bar makes 486, which passes the height
        // limit too, and the result is 640 by 480.
        if (shown.width() > room.width()) shown.rheight() += bar;
        if (shown.height() > room.height()) shown.rwidth() += bar;
        shown = shown.boundedTo(room);
        FScroll->resize(shown);
        FScroll->show();
        placed = FScroll;
    }
    pParent->resize(shown.width() + extra, shown.height() + extra);
    // Centres the frame: in a panel 647 wide, a frame of 500 starts at 147 / 2 = 73.
    const int left = std::max((SetupPanel->width() - pParent->width()) / 2, -12);
    pParent->move(left, (SetupPanel->height() - pParent->height()) / 2);
    pParent->show();
    placed->move(kHostBorder + 2, kHostBorder + 2);
    SetStatus({});
}

std::unique_ptr<TfSetup> MakeSetupNavigator(QWidget* Owner, TSetupLinksUi Links) {
    // The result is held by the unique_ptr and is also a Qt child of Owner, which deletes its
    // children. The pointer therefore has to be let go before Owner is destroyed.
    return std::make_unique<TfSetupForm>(Owner, std::move(Links));
}

#include "ui/controls/MyMsgBox.h"
#include "ui/services/AnsiText.h"
#include "ui/services/ScreenHelpers.h"
#include "ui/shell/Prompts.h"
#include <QColorDialog>
#include "bpl/settings/ZelStore.h"
#include "common/ColorNames.h"
#include "ui/shell/Welcome.h"

TSetupLinksUi SetupNavigatorLinks(TfWelcome& Welcome) {
    TSetupLinksUi l;
    // The handlers keep this bare pointer, so the start window has to outlive the navigator that
    // uses them.
    TfWelcome* w = &Welcome;
    l.PlayBeep = [w](bool Bad) { w->PlayBeep(Bad); };
    l.TouchScreen = [] { return Store && Store->GetTouchScreen(); };
    l.PrinterPort = [w] { return w->Links.PrinterPort; };
    l.ManagerRight = [w](int N) { return w->SetupManagerRight(N); };
    l.Prompts.BrowseFolder = [](QWidget* Owner, std::string& Folder) { return BrowseForFolder(Owner, Folder); };
    l.Prompts.Options2 = [](const std::string& Text, const std::string& Caption, const std::string& Option1,
                            const std::string& Option2) {
        const int r = GetMsgBox()->ShowOptions2(AnsiToQ(Text), AnsiToQ(Caption), AnsiToQ(Option1), AnsiToQ(Option2));
        // First option 1, second option 2, and 0 for any other way out of the box.
        return r == mrYes ? 1 : r == mrNo ? 2 : 0;
    };
    l.Prompts.EditDate = [](TDateTime& Date, const std::string& Message) { return EditDateTime(Date, Message, false); };
    l.Prompts.PickColour = [](QWidget* Owner, int32_t& Colour) {
        const QColor was = QColor::fromRgb(ColorToRGB(Colour));
        const QColor c = QColorDialog::getColor(was, Owner);
        if (!c.isValid()) return false;
        // Red goes in the lowest byte and blue in the third: red 255, green 128, blue 0 gives 255
        // + 128 * 256 = 33023. A cancelled dialog returns before this and leaves Colour as it was.
        Colour = TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
        return true;
    };
    // The start menu lets go of the navigator once its close has run.
    l.Closed = [w] { QTimer::singleShot(0, w, [w] { w->fSetup.reset(); }); };
    return l;
}
