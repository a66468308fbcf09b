/*
 * Runs the on-screen keyboard: a numeric pad and an alphabetic page in one dialog that is reused
 * for each prompt. An Enter... method prepares its page and the model, runs ShowModal and turns
 * the box's text into a result. Each key copies the active box into FModel with LoadModel, edits
 * it there and copies it back with StoreModel, so typing on a real keyboard and pressing keys can
 * be mixed. Accept, quick buttons and the key reader all end in AcceptClick, which keeps the
 * dialog open on a refusal. Settings changed for one prompt are put back before the next.
 */
#include "ui/shell/KeyBoard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QTimer>

#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Errors.h"
#include "common/TextCodec.h"
#include "platform/SerialPort.h"
#include "ui/services/AnsiText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/TypedText.h"
#include "ui/services/ScreenHelpers.h"

TfKeyBoard* fKeyBoard = nullptr;

// EnterMoney returns the starting amount on cancel, which looks the same as accepting it
// unchanged. The Cancelled flag tells the two apart, and here a cancel becomes an empty optional,
// as does a call without PosGlobals.
std::optional<Currency> AskPadMoney(Currency Start, const std::string& Title) {
    if (!PosGlobals) return std::nullopt;
    // cleared first: the hook may answer without the pad
    if (fKeyBoard) fKeyBoard->Cancelled = false;
    const Currency a = PosGlobals->KeyBoardMoney(Start, Title);
    if (fKeyBoard && fKeyBoard->Cancelled) return std::nullopt;
    return a;
}

namespace {

// Keypad geometry of the numeric page: four columns of keys, quick buttons to the right.
constexpr int kKeyW = 70, kKeyH = 62, kStepX = 76, kStepY = 68, kPadX = 6, kPadY = 110;
// Quick buttons are 132 wide and stand 136 apart, so the columns start at 316 and 452 and a button
// over both is 136 + 132 = 268 wide.
constexpr int kQuickX = 316, kQuickStepX = 136;
// Six rows of keys from y 110 plus a margin of 8: 110 + 6 * 68 + 8 = 526.
constexpr int kNumericHeight = kPadY + 6 * kStepY + 8;
// Alphabetic page.
constexpr int kAKey = 60, kAStep = 64, kAX = 6, kAY = 110;
// The memory keys start right of twelve key columns: 6 + 12 * 64 + 4 = 778. EnterText ends the
// window at this x when the extra panel is not wanted.
constexpr int kExtraX = kAX + 12 * kAStep + 4;
constexpr int kAlphaWidth = kExtraX + 150;
constexpr int kAlphaHeight = kAY + 5 * kAStep + 14;
// Must differ from QDialog's Rejected (0) and Accepted (1): EnterText throws on this result but
// returns quietly on Rejected.
constexpr int kAbortResult = 3;

const char* const kStatusBlue = "background-color: rgb(0,78,152);";
const char* const kStatusCrimson = "background-color: rgb(220,20,60);";

// Column 3 starts at 6 + 3 * 76 = 234, and row 3 at 110 + 3 * 68 = 314.
int ColX(int c) { return kPadX + c * kStepX; }
int RowY(int r) { return kPadY + r * kStepY; }

// Qt takes a single & in a button text as a shortcut mark and does not show it, so it is doubled.
QString KeyCaption(char c) {
    if (c == '&') return QStringLiteral("&&");
    return AnsiToQ(std::string_view(&c, 1));
}

QString ButtonText(const std::string& ansi) {
    QString s = AnsiToQ(ansi);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('&'), QLatin1String("&&"));
    return s;
}

// Works on a to z only and leaves other bytes alone, so an accented letter keeps its case.
std::string UpperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Restores a flag or a hook when a prompt ends, also on error.
template <class F>
struct TFinally {
    F f;
    // Runs on return and on exception alike. A destructor may not throw, so an exception leaving f
    // would end the program.
    ~TFinally() { f(); }
};
// Lets TFinally{lambda} find its type by itself; the struct has no constructor from which it could
// be deduced.
template <class F>
TFinally(F) -> TFinally<F>;

} // namespace

TfKeyBoard::TfKeyBoard(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fKeyBoard"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Book1 = new QStackedWidget(this);
    Book1->setObjectName(QStringLiteral("Book1"));
    // The order fixes the page numbers used elsewhere: numeric is 0, alphabetic is 1. It also
    // makes the frames that SetStatusColour paints below.
    BuildNumericPage();
    BuildAlphaPage();
    Timer1 = new QTimer(this);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TfKeyBoard::Timer1Timer);
    SetStatusColour(false);
    ActiveEdit = ID_NumEdit;
}

TfKeyBoard::~TfKeyBoard() = default;

QPushButton* TfKeyBoard::MakeKey(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, h);
    // A key that took the focus would pull it from the edit box, and with it the caret the user is
    // typing at. Without autoDefault, Enter cannot press a key by accident.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    return b;
}

QPushButton* TfKeyBoard::MakeCharKey(QWidget* parent, const char* name, char tag, int x, int y, int w, int h) {
    QPushButton* b = MakeKey(parent, name, KeyCaption(tag), x, y, w, h);
    // Goes through unsigned char so that a character above 127 is kept as a positive number.
    // CharKeyClick reads the property at each click, so ShiftClick can change what a key types
    // without connecting it again.
    b->setProperty("Tag", static_cast<int>(static_cast<unsigned char>(tag)));
    connect(b, &QPushButton::clicked, this, &TfKeyBoard::CharKeyClick);
    return b;
}

namespace {

// The clerk picture of the clerk-number prompt: a head and shoulders, drawn here so that
// no font has to carry a picture character.
QPixmap ClerkPicture(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    const qreal s = size;
    p.drawEllipse(QRectF(s * 0.30, s * 0.06, s * 0.40, s * 0.40));
    QPainterPath shoulders;
    shoulders.moveTo(s * 0.08, s);
    shoulders.cubicTo(s * 0.08, s * 0.55, s * 0.92, s * 0.55, s * 0.92, s);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    return pm;
}

} // namespace

void TfKeyBoard::BuildNumericPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Numeric"));
    Book1->addWidget(page);
    NumericPanel = new QWidget(page);
    NumericPanel->setObjectName(QStringLiteral("NumericPanel"));
    NumericPanel->setGeometry(0, 0, 625, kNumericHeight);

    StatusShapeTop = new QFrame(NumericPanel);
    StatusShapeTop->setObjectName(QStringLiteral("StatusShapeTop"));
    StatusShapeTop->setGeometry(0, 0, 625, 8);
    StatusShapeBottom = new QFrame(NumericPanel);
    StatusShapeBottom->setObjectName(QStringLiteral("StatusShapeBottom"));
    StatusShapeBottom->setGeometry(0, kNumericHeight - 8, 625, 8);

    Image1 = new QLabel(NumericPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(kPadX, 12, 36, 36);
    Image1->setPixmap(ClerkPicture(36));
    Image1->hide();
    ID_Cap0 = new QLabel(NumericPanel);
    ID_Cap0->setObjectName(QStringLiteral("ID_Cap0"));
    ID_Cap0->setGeometry(kPadX, 2, 298, 48);
    ID_Cap0->setWordWrap(true);   // a refusal may take three lines
    lKEP = new QLabel(QStringLiteral("KEP ON"), NumericPanel);
    lKEP->setObjectName(QStringLiteral("lKEP"));
    // in the free key place under Delete, clear of a caption that takes three lines
    lKEP->setGeometry(ColX(3), RowY(1) + (kKeyH - 20) / 2, kKeyW, 20);
    lKEP->hide();

    ID_NumEdit = new QLineEdit(NumericPanel);
    ID_NumEdit->setObjectName(QStringLiteral("ID_NumEdit"));
    ID_NumEdit->setGeometry(kPadX, 52, 298, 50);
    ID_NumEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = ID_NumEdit->font();
    f.setPointSize(20);
    ID_NumEdit->setFont(f);
    // Routes Enter, Escape and minus typed on a real keyboard through eventFilter.
    ID_NumEdit->installEventFilter(this);
    SetBoxLabel(ID_NumEdit, "The number");
    SetToldOn(ID_NumEdit, ID_Cap0);

    static const char* const digitNames[10] = {"btn0", "btn1", "btn2", "btn3", "btn4",
                                               "btn5", "btn6", "btn7", "btn8", "btn9"};
    // Lays the digits out as on a calculator, 7 8 9 on top: 7 gives row 2 - 6 / 3 = 0 and column
    // 0, 5 gives row 1 and column 1, and 1 gives row 2 and column 0.
    for (int d = 1; d <= 9; ++d) {
        const int row = 2 - (d - 1) / 3;
        const int col = (d - 1) % 3;
        btnDigit[d] = MakeCharKey(NumericPanel, digitNames[d], static_cast<char>('0' + d), ColX(col), RowY(row), kKeyW, kKeyH);
    }
    btnDigit[0] = MakeCharKey(NumericPanel, digitNames[0], '0', ColX(0), RowY(3), kKeyW, kKeyH);
    CM_Num00 = MakeKey(NumericPanel, "CM_Num00", QStringLiteral("00"), ColX(1), RowY(3), kKeyW, kKeyH);
    // Both zeros go in as one insertion, so the model takes or refuses them together.
    connect(CM_Num00, &QPushButton::clicked, this, [this] { LoadModel(); InsertText("00"); });
    CM_NumDel = MakeKey(NumericPanel, "CM_NumDel", QStringLiteral("Delete"), ColX(3), RowY(0), kKeyW, kKeyH);
    connect(CM_NumDel, &QPushButton::clicked, this, &TfKeyBoard::DeleteClick);
    // Shares its place with lKEP. The label appears only while the reader runs, which happens on
    // the integer page, and this key is hidden there.
    SB_Minus = MakeKey(NumericPanel, "SB_Minus", QStringLiteral("-"), ColX(3), RowY(1), kKeyW, kKeyH);
    connect(SB_Minus, &QPushButton::clicked, this, &TfKeyBoard::MinusClick);
    CM_DecPt = MakeCharKey(NumericPanel, "CM_DecPt", '.', ColX(3), RowY(2), kKeyW, kKeyH);
    // Only a first placing: LayoutAccept sets it anew each time the numeric page is shown.
    btnAccept = MakeKey(NumericPanel, "btnAccept", QStringLiteral("Accept"), ColX(2), RowY(3), 2 * kKeyW + 6, kKeyH);
    connect(btnAccept, &QPushButton::clicked, this, &TfKeyBoard::AcceptClick);
    btnOn = MakeKey(NumericPanel, "btnOn", QStringLiteral("Logon"), ColX(0), RowY(4), kKeyW, kKeyH);
    btnOff = MakeKey(NumericPanel, "btnOff", QStringLiteral("Logoff"), ColX(1), RowY(4), kKeyW, kKeyH);
    for (QPushButton* b : {btnOn, btnOff}) {
        b->setCheckable(true);
        b->setAutoExclusive(false);
        b->hide();
        connect(b, &QPushButton::clicked, this, &TfKeyBoard::ToggleClick);
    }
    btnReprint = MakeKey(NumericPanel, "btnReprint", QStringLiteral("Reprint"), ColX(3), RowY(3), kKeyW, kKeyH);
    btnReprint->hide();
    connect(btnReprint, &QPushButton::clicked, this, [this] {
        // Otherwise the timer would pull the pad back in front within two seconds, over whatever
        // the reprint shows. It starts again with the next showEvent.
        Timer1->stop();
        if (Services.ReprintLastReceipt) Services.ReprintLastReceipt();
    });
    // Lies below the five rows of quick buttons and spans both columns. Only a quick-buttons-only
    // EnterMoney shows it, where the digit keys are out of view.
    SpeedButton53 = MakeKey(NumericPanel, "SpeedButton53", QStringLiteral("Cancel"), kQuickX, RowY(5), 268, kKeyH);
    SpeedButton53->hide();
    connect(SpeedButton53, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    // Two to a row, filled from left to right: button 3 stands in column 1 of row 1, at x 316 +
    // 136 = 452 and y 110 + 68 = 178.
    for (int n = 0; n < 10; ++n) {
        const std::string name = "SpeedButtonS" + std::to_string(n + 1);
        SpeedButtonS[n] = MakeKey(NumericPanel, name.c_str(), QString(), kQuickX + (n % 2) * kQuickStepX,
                                  kPadY + (n / 2) * kStepY, 132, kKeyH);
        SpeedButtonS[n]->setProperty("Tag", n);
        SpeedButtonS[n]->hide();
        connect(SpeedButtonS[n], &QPushButton::clicked, this, [this, n] { QuickClick(n); });
    }
}

void TfKeyBoard::BuildAlphaPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Alpha"));
    Book1->addWidget(page);
    AlphaPanel = new QWidget(page);
    AlphaPanel->setObjectName(QStringLiteral("AlphaPanel"));
    AlphaPanel->setGeometry(0, 0, kAlphaWidth, kAlphaHeight);

    ID_Cap1 = new QLabel(AlphaPanel);
    ID_Cap1->setObjectName(QStringLiteral("ID_Cap1"));
    ID_Cap1->setGeometry(kAX, 12, 12 * kAStep - 4, 30);
    eAlpha = new QLineEdit(AlphaPanel);
    eAlpha->setObjectName(QStringLiteral("eAlpha"));
    eAlpha->setGeometry(kAX, 48, 12 * kAStep - 4, 50);
    QFont f = eAlpha->font();
    f.setPointSize(18);
    eAlpha->setFont(f);
    eAlpha->installEventFilter(this);
    // a paste too long for the prompt is told on its caption, as Accept's refusals are
    SetBoxLabel(eAlpha, "The text");
    SetToldOn(eAlpha, ID_Cap1);
    // Keeps the text in the case the prompt asked for, also when it is typed or pasted. The
    // setText below fires this handler again; that second pass finds c equal to t and stops. The
    // caret is put back because setText moves it to the end.
    connect(eAlpha, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (FCharCase == TCharCase::Normal) return;
        const QString c = FCharCase == TCharCase::Upper ? t.toUpper() : t.toLower();
        if (c == t) return;
        const int pos = eAlpha->cursorPosition();
        eAlpha->setText(c);
        eAlpha->setCursorPosition(pos);
    });

    auto name = [](const std::string& s) { return s; };
    const char* digits = "1234567890";
    for (int i = 0; i < 10; ++i) {
        MakeCharKey(AlphaPanel, name(std::string("btnNum") + digits[i]).c_str(), digits[i], kAX + i * kAStep, kAY, kAKey, kAKey);
    }
    auto* del = MakeKey(AlphaPanel, "CM_CharDel", QStringLiteral("Delete"), kAX + 10 * kAStep, kAY, 2 * kAStep - 4, kAKey);
    connect(del, &QPushButton::clicked, this, &TfKeyBoard::DeleteClick);

    const char* rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    const int rowX[3] = {kAX, kAX + 20, kAX + kAStep + 10};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; rows[r][i]; ++i) {
            const std::string n = std::string("btn") + rows[r][i];
            MakeCharKey(AlphaPanel, n.c_str(), rows[r][i], rowX[r] + i * kAStep, kAY + (r + 1) * kAStep, kAKey, kAKey);
        }
    }
    const int y1 = kAY + kAStep, y2 = kAY + 2 * kAStep, y3 = kAY + 3 * kAStep, y4 = kAY + 4 * kAStep;
    auto punct = [this](const char* n, char c, int x, int y) {
        QPushButton* b = MakeCharKey(AlphaPanel, n, c, x, y, kAKey, kAKey);
        // Keeps the unshifted character. ShiftClick works out the shifted one from it each time,
        // so repeated shifting cannot drift; keys without this property are changed from their
        // current character instead.
        b->setProperty("BaseTag", static_cast<int>(static_cast<unsigned char>(c)));
        return b;
    };
    punct("btnSlash", '\\', kAX + 10 * kAStep, y1);
    punct("btnEq", '=', rowX[1] + 9 * kAStep, y2);
    punct("btnComma", ',', rowX[2] + 7 * kAStep, y3);
    punct("btnDot", '.', rowX[2] + 8 * kAStep, y3);
    punct("btnDash", '-', rowX[2] + 9 * kAStep, y3);
    MakeCharKey(AlphaPanel, "btnQuestion", '?', kAX + 11 * kAStep, y1, kAKey, kAKey);

    // The width fills what is left of the row: Enter starts at 26 + 640 = 666 and ends 4 short of
    // the extra panel at 778, which makes it 108 wide.
    btnOK = MakeKey(AlphaPanel, "btnOK", QStringLiteral("Enter"), rowX[1] + 10 * kAStep, y2, kExtraX - 4 - (rowX[1] + 10 * kAStep), kAKey);
    connect(btnOK, &QPushButton::clicked, this, &TfKeyBoard::AcceptClick);
    btnShift = MakeKey(AlphaPanel, "btnShift", QStringLiteral("Shift"), kAX, y3, kAStep + 6, kAKey);
    btnShift->setCheckable(true);
    connect(btnShift, &QPushButton::clicked, this, &TfKeyBoard::ShiftClick);

    auto* left = MakeKey(AlphaPanel, "CM_Left", QStringLiteral("\u2190"), kAX, y4, kAKey, kAKey);
    connect(left, &QPushButton::clicked, this, &TfKeyBoard::LeftClick);
    auto* right = MakeKey(AlphaPanel, "CM_Right", QStringLiteral("\u2192"), kAX + kAStep, y4, kAKey, kAKey);
    connect(right, &QPushButton::clicked, this, &TfKeyBoard::RightClick);
    QPushButton* space = MakeCharKey(AlphaPanel, "btnSpace", ' ', kAX + 2 * kAStep, y4, 4 * kAStep - 4, kAKey);
    space->setText(QStringLiteral("Space"));
    auto* clear = MakeKey(AlphaPanel, "SpeedButton10", QStringLiteral("Clear"), kAX + 6 * kAStep, y4, kAKey, kAKey);
    // Needs no LoadModel first, since the text is thrown away anyway.
    connect(clear, &QPushButton::clicked, this, [this] {
        FModel.Clear();
        StoreModel();
    });
    sbMult = MakeKey(AlphaPanel, "sbMult", QStringLiteral("Mult"), kAX + 7 * kAStep, y4, kAKey, kAKey);
    sbMult->hide();
    connect(sbMult, &QPushButton::clicked, this, &TfKeyBoard::MultClick);
    btnSkip = MakeKey(AlphaPanel, "btnSkip", QStringLiteral("Skip"), kAX + 9 * kAStep, y4, kAKey, kAKey);
    // Skip and Exit differ: Rejected makes EnterText return the text it was given, while
    // kAbortResult makes it throw EAbort.
    connect(btnSkip, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    cm_cancel = MakeKey(AlphaPanel, "cm_cancel", QStringLiteral("Exit"), kAX + 10 * kAStep, y4, 2 * kAStep - 4, kAKey);
    connect(cm_cancel, &QPushButton::clicked, this, [this] {
        Beep(false);
        done(kAbortResult);
    });

    // A child of its own inside AlphaPanel, which also lets ShiftClick tell the memory keys from
    // the character keys by their parent.
    ExtraPanel = new QWidget(AlphaPanel);
    ExtraPanel->setObjectName(QStringLiteral("ExtraPanel"));
    ExtraPanel->setGeometry(kExtraX, 0, kAlphaWidth - kExtraX, kAlphaHeight);
    for (int n = 0; n < 5; ++n) {
        const std::string nm = "btnMem" + std::to_string(n + 1);
        btnMem[n] = MakeKey(ExtraPanel, nm.c_str(), QString(), 4, 48 + n * kAStep, 136, kAKey);
        btnMem[n]->setProperty("Tag", n + 1);
        connect(btnMem[n], &QPushButton::clicked, this, [this, n] { MemoryClick(n + 1); });
    }
    btnPgm = MakeKey(ExtraPanel, "btnPgm", QStringLiteral("Set"), 4, 48 + 5 * kAStep, 136, kAKey);
    btnPgm->setCheckable(true);
}

QPushButton* TfKeyBoard::key(const char* objectName) const {
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}

void TfKeyBoard::Beep(bool bad) {
    if (Services.PlayBeep) Services.PlayBeep(bad);
}

void TfKeyBoard::SetStatusColour(bool password) {
    const char* css = password ? kStatusCrimson : kStatusBlue;
    StatusShapeTop->setStyleSheet(QString::fromLatin1(css));
    StatusShapeBottom->setStyleSheet(QString::fromLatin1(css));
}

void TfKeyBoard::SetNumericKeysVisible(bool visible) {
    SB_Minus->setVisible(visible);
    CM_Num00->setVisible(visible);
    CM_DecPt->setVisible(visible);
}

// Called before each edit because the box, not the model, holds the truth between keys: the user
// may have typed, pasted or moved the caret. With a selection its start is passed, as the cursor
// may stand at either end of it. Text in the code page has one byte per character, so Qt's
// positions fit the model's.
void TfKeyBoard::LoadModel() {
    QLineEdit* e = ActiveEdit;
    std::string text = QToAnsi(e->text());   // not stored: the keyboard's own model
    if (e->hasSelectedText()) {
        FModel.Sync(std::move(text), e->selectionStart(), static_cast<int>(e->selectedText().size()));
    } else {
        FModel.Sync(std::move(text), e->cursorPosition(), 0);
    }
}

void TfKeyBoard::StoreModel() {
    QLineEdit* e = ActiveEdit;
    // setText drops the selection and moves the caret to the end, so both are set again from the
    // model afterwards.
    e->setText(AnsiToQ(FModel.Text()));
    if (FModel.SelLength() > 0) e->setSelection(FModel.SelStart(), FModel.SelLength());
    else e->setCursorPosition(FModel.SelStart());
}

// ActiveEdit must be switched before StoreModel, which writes to whichever box is active. The box
// and the model get the same limit of 20 characters, so that neither takes what the other would
// refuse.
void TfKeyBoard::PrepareNumeric(const std::string& Title, TKeyMode mode, const std::string& text) {
    setWindowTitle(AnsiToQ(Title));
    ID_Cap0->setText(AnsiToQ(Title));
    ActiveEdit = ID_NumEdit;
    ID_NumEdit->setMaxLength(20);
    FModel.Reset(mode, text, 20);
    Book1->setCurrentIndex(0);
    StoreModel();
}

// Expects the model to be loaded already. A refused insertion only beeps and leaves the box as it
// was, since StoreModel is not reached.
void TfKeyBoard::InsertText(const std::string& Text) {
    if (!FModel.InsertText(Text)) {
        Beep(true);
        return;
    }
    Beep(false);
    StoreModel();
}

void TfKeyBoard::CharKeyClick() {
    auto* b = qobject_cast<QPushButton*>(sender());
    if (!b) return;
    LoadModel();
    InsertText(std::string(1, static_cast<char>(b->property("Tag").toInt())));
}

void TfKeyBoard::MinusClick() {
    LoadModel();
    FModel.Minus();
    StoreModel();
}

void TfKeyBoard::DeleteClick() {
    Beep(false);
    LoadModel();
    FModel.Delete();
    StoreModel();
    ActiveEdit->setFocus();
}

void TfKeyBoard::LeftClick() {
    LoadModel();
    FModel.Left();
    StoreModel();
}

void TfKeyBoard::RightClick() {
    LoadModel();
    FModel.Right();
    StoreModel();
}

// The one gate for Enter, the Accept key, quick buttons and the reader. First comes the character
// test (a Cyrillic Zhe is reported as U+0416, padded to four digits), then PadComplaint on the
// numeric page, then the model's own CanAccept. Failing any of them returns without done, so the
// dialog stays open with the text in place for correction.
void TfKeyBoard::AcceptClick() {
    // Pasted or typed on a keyboard of its own: refused whole, never taken with "?" for it.
    if (const QString c = FirstCharOutsideAnsi(ActiveEdit->text()); !c.isEmpty()) {
        // told on the keyboard itself: a message box could open behind it
        Beep(true);
        (ActiveEdit == eAlpha ? ID_Cap1 : ID_Cap0)
            ->setText("Sorry: the text cannot hold the character " + c + " (U+" +
                      QString::number(c.toUcs4().value(0), 16).toUpper().rightJustified(4, '0') + ")");
        return;
    }
    // A number the pad's result cannot hold is refused as typed, never rounded.
    if (const std::string refused = ActiveEdit == ID_NumEdit ? PadComplaint(Mode(), QToAnsi(ID_NumEdit->text())) : "";   // not stored: digits only
        !refused.empty()) {
        Beep(true);
        ID_Cap0->setText("Sorry: " + AnsiToQ(refused));
        return;
    }
    // Brings the model up to date first; text typed on a real keyboard has not reached it yet.
    LoadModel();
    if (!FModel.CanAccept(RequireText)) return;
    Beep(false);
    done(QDialog::Accepted);
}

// Puts the stored value in the box and accepts it as if it had been typed, so it passes the same
// tests. QuickUsed and QuickIndex are set first because AcceptClick may close the prompt. Numbers
// beyond the list are ignored.
void TfKeyBoard::QuickClick(int n) {
    if (!QuickList || n >= static_cast<int>(QuickList->size())) return;
    ID_NumEdit->setText(AnsiToQ((*QuickList)[static_cast<size_t>(n)].Value));
    QuickUsed = true;
    QuickIndex = n;
    AcceptClick();
}

// n counts from 1 to 5, while btnMem counts from 0. With Set pressed the key learns the text in
// the box; otherwise it types what it has learnt.
void TfKeyBoard::MemoryClick(int n) {
    QPushButton* b = btnMem[n - 1];
    if (btnPgm->isChecked()) {
        const TTypedText typed = TypedText(eAlpha->text(), "A memory key");
        if (!typed.Ok()) {
            // told on the keyboard itself, as Accept does
            Beep(true);
            ID_Cap1->setText(AnsiToQ("Sorry: " + typed.Complaint));
            return;
        }
        const std::string text = typed.Text;
        b->setText(ButtonText(text));
        // The plain text is kept beside the caption because ButtonText doubles each & and changes
        // line ends; reading it back from the caption would insert the wrong characters.
        b->setProperty("MemText", QByteArray::fromStdString(text));
        if (Services.WriteMemoryKey) Services.WriteMemoryKey(n, text);
        // Set works for one key only and then lets go, so the next press of a memory key types
        // again instead of overwriting.
        btnPgm->setChecked(false);
        return;
    }
    LoadModel();
    InsertText(b->property("MemText").toByteArray().toStdString());
}

void TfKeyBoard::ShiftClick() {
    const bool down = btnShift->isChecked();
    for (QPushButton* b : AlphaPanel->findChildren<QPushButton*>()) {
        const QVariant base = b->property("BaseTag");
        if (base.isValid()) {
            const char c = ShiftPunctuation(static_cast<char>(base.toInt()), down);
            b->setProperty("Tag", static_cast<int>(static_cast<unsigned char>(c)));
            b->setText(KeyCaption(c));
            continue;
        }
        const QVariant tag = b->property("Tag");
        // findChildren also returns the command keys (no Tag), the memory keys (child of
        // ExtraPanel, their Tag is a number) and the space key, whose caption must stay a word.
        // None of them may be shifted.
        if (!tag.isValid() || b->parentWidget() != AlphaPanel || b->objectName() == QLatin1String("btnSpace")) continue;
        // ShiftKey sees only the current character, not whether Shift is down, so it has to undo
        // its own result at the second press.
        const char c = ShiftKey(static_cast<char>(tag.toInt()));
        b->setProperty("Tag", static_cast<int>(static_cast<unsigned char>(c)));
        b->setText(KeyCaption(c));
    }
}

void TfKeyBoard::MultClick() {
    const std::optional<double> v = FloatResult(QToAnsi(eAlpha->text()));   // not stored: a multiplier, refused unless digits
    // A text that is no number becomes 0, and 0 or less does nothing: the keyboard stays open.
    // Otherwise the prompt is accepted at once, past AcceptClick, and EnterText returns the
    // multiplier's text, so the caller has to look at MultUsed and MultValue first.
    MultValue = static_cast<float>(v.value_or(0.0));
    if (MultValue > 0) {
        MultUsed = true;
        done(QDialog::Accepted);
    }
}

void TfKeyBoard::ToggleClick() {
    // Only paints the two buttons by their checked state. EnterClerkNumber calls it by hand
    // because setChecked does not send clicked.
    for (QPushButton* b : {btnOn, btnOff}) {
        b->setStyleSheet(b->isChecked() ? QStringLiteral("background-color: maroon; color: white;") : QString());
    }
}

void TfKeyBoard::SetQuickButtons(const TQuickList* list, bool Wide, bool NamesOnly) {
    QuickUsed = false;
    // Only the pointer is kept and QuickClick reads through it, so the caller's list must live
    // until the prompt has ended.
    QuickList = list;
    const TQuickLayout layout = LayoutQuickButtons(list, Wide, NamesOnly);
    NumericPanel->resize(layout.PanelWidth, NumericPanel->height());
    QFont font = SpeedButtonS[0]->font();
    std::vector<QString> names;
    for (int n = 0; n < 10; ++n) {
        const TQuickButton& q = layout.Buttons[static_cast<size_t>(n)];
        QPushButton* b = SpeedButtonS[n];
        b->setVisible(q.Visible);
        b->setEnabled(q.Enabled);
        b->resize(q.Width, b->height());
        b->setText(ButtonText(q.Caption));
        // list is used without a null test here: the layout may mark a button visible only when
        // the list has an entry for it.
        if (q.Visible) names.push_back(AnsiToQ((*list)[static_cast<size_t>(n)].Name));
    }
    // Looks for one size at which every visible name fits, so that all ten buttons share a font. A
    // margin of 8 leaves 124 for a name on a narrow button and 260 on a wide one.
    const int size = FitQuickFont([&](int pt) {
        QFont f = font;
        f.setPointSize(pt);
        const QFontMetrics fm(f);
        for (size_t i = 0; i < names.size(); ++i) {
            // Wide buttons hold the even items; a name must fit the narrowest button showing it.
            if (fm.horizontalAdvance(names[i]) > (Wide ? 268 : 132) - 8) return false;
        }
        return true;
    });
    font.setPointSize(size);
    for (QPushButton* b : SpeedButtonS) b->setFont(font);
}

// Bit 1 of Flags shows names only on the quick buttons, and bit 2 shows nothing but the quick
// buttons and Cancel; 3 asks for both.
Currency TfKeyBoard::EnterMoney(Currency Value, const std::string& Title, const TQuickList* list, int Flags) {
    SB_Minus->show();
    SetQuickButtons(list, false, (Flags & 1) != 0);
    const bool quickOnly = (Flags & 2) != 0;
    // Slides the digit keys out on the left: the first quick column moves from 316 to 5. The
    // window size below adds the negative x, so a panel 625 wide leaves a window of 314.
    NumericPanel->move(quickOnly ? -311 : 0, 0);
    SpeedButton53->setVisible(quickOnly);
    setFixedSize(NumericPanel->width() + NumericPanel->x(), NumericPanel->height());
    for (;;) {
        PrepareNumeric(Title, TKeyMode::Money, MoneyFieldText(Value));
        const int r = ShowModal();
        NumericPanel->move(0, 0);
        // A cancelled prompt keeps the amount it was given, whatever was typed before.
        Cancelled = r != QDialog::Accepted;
        if (Cancelled) return Value;
        std::string refused;   // told by Accept, which kept the pad open
        if (std::optional<Currency> v = MoneyResult(QToAnsi(ID_NumEdit->text()), Value, refused)) return *v;   // not stored: an amount, refused unless digits
    }
}

Currency TfKeyBoard::EnterFloat(Currency Value, bool AllowNegative, const std::string& Title) {
    // Hiding the key also bars the minus of a real keyboard, because eventFilter looks at the
    // key's state.
    SB_Minus->setVisible(AllowNegative);
    SetQuickButtons(nullptr, false, false);
    NumericPanel->move(0, 0);
    SpeedButton53->hide();
    // 308 ends just before the quick buttons at 316, so only the keypad is seen.
    setFixedSize(308, NumericPanel->height());
    for (;;) {
        PrepareNumeric(Title, TKeyMode::Number, FloatFieldText(Value));
        const int r = ShowModal();
        Cancelled = r != QDialog::Accepted;
        if (Cancelled) {
            // The key is put back on each way out of the loop, so that one prompt's ban on
            // negative numbers does not reach the next.
            SB_Minus->show();
            return Value;
        }
        std::string refused;   // told by Accept, which kept the pad open
        if (std::optional<Currency> v = NumberResult(QToAnsi(ID_NumEdit->text()), refused)) {   // not stored: digits only
            SB_Minus->show();
            return *v;
        }
    }
}

// Works like EnterFloat, but with quick buttons, so the window takes the width the layout gave the
// panel. An answer PercentResult cannot use brings the prompt up again with the starting value.
Currency TfKeyBoard::EnterPercent(Currency Value, bool AllowNegative, const std::string& Title,
                                  const TQuickList* list, bool Wide, bool NamesOnly) {
    SB_Minus->setVisible(AllowNegative);
    SetQuickButtons(list, Wide, NamesOnly);
    NumericPanel->move(0, 0);
    SpeedButton53->hide();
    setFixedSize(NumericPanel->width(), NumericPanel->height());
    for (;;) {
        PrepareNumeric(Title, TKeyMode::Percent, PercentFieldText(Value));
        const int r = ShowModal();
        Cancelled = r != QDialog::Accepted;
        if (Cancelled) break;
        std::string refused;   // told by Accept, which kept the pad open
        if (std::optional<Currency> v = PercentResult(QToAnsi(ID_NumEdit->text()), refused)) {   // not stored: digits only
            SB_Minus->show();
            return *v;
        }
    }
    SB_Minus->show();
    return Value;
}

// Hides minus, 00 and the decimal point, which RunWithReader shows again when the prompt ends. The
// two belong together: a caller that prepares this page must run it through RunWithReader.
void TfKeyBoard::PrepareIntegerPage(const std::string& Title, const std::string& text) {
    SetNumericKeysVisible(false);
    SetQuickButtons(nullptr, false, false);
    NumericPanel->move(0, 0);
    SpeedButton53->hide();
    setFixedSize(308, NumericPanel->height());
    PrepareNumeric(Title, TKeyMode::Integer, text);
}

// The label shows only when the hook reports that it is listening; without a hook the pad simply
// works by hand. KepData calls this again after a refused read.
void TfKeyBoard::ListenToReader() {
    const bool listening = Services.KepListen && Services.KepListen([this](const std::string& code) { KepData(code); });
    lKEP->setVisible(listening);
}

// Runs the prepared page with the key reader on. The clean-up happens after ShowModal and before
// the caller goes on, also on an exception: the reader stops, the caller's own restoreMore runs if
// there is one, and the colour, echo mode and hidden keys return to normal. The box keeps its
// text, so the caller can still read the answer.
int TfKeyBoard::RunWithReader(const std::function<void()>& restoreMore) {
    ListenToReader();
    TFinally restore{[&] {
        if (Services.KepStop) Services.KepStop();
        lKEP->hide();
        if (restoreMore) restoreMore();
        SetStatusColour(false);
        ID_NumEdit->setEchoMode(QLineEdit::Normal);
        SetNumericKeysVisible(true);
    }};
    return ShowModal();
}

// A cancel gives Number back, and Number is also handed to IntegerResult along with the text.
// Cancelled is not set here.
int64_t TfKeyBoard::EnterInteger(int Number, const std::string& Title) {
    PrepareIntegerPage(Title, IntegerFieldText(Number));
    if (Services.SetLogonTimer) Services.SetLogonTimer(false);
    if (RunWithReader(nullptr) != QDialog::Accepted) return Number;
    return IntegerResult(QToAnsi(ID_NumEdit->text()), Number);   // not stored: a number, refused unless digits
}

std::string TfKeyBoard::EnterClerkNumber(const std::string& ValueIn, bool PassWord, const std::string& Title) {
    std::string Value = ValueIn;
    if (Services.SimpleClerk && Services.SimpleClerk() == 2) {
        // Mode 2 asks the fingerprint service instead of the pad; without that service the answer
        // is empty. The value "/nofp" is the way round to the pad, and is then cleared so that it
        // does not stand in the box.
        if (Value != "/nofp") return Services.FingerPrintIdentify ? Services.FingerPrintIdentify() : std::string();
        Value.clear();
    }
    PrepareIntegerPage(Title, Value);
    Image1->show();
    // beside the clerk picture, its right edge where it was: a refusal wraps inside the pad
    const int capX = Image1->x() + Image1->width() + 5;
    // The picture ends at 6 + 36 and 5 more are left free, so the caption starts at 47 and is 304
    // - 47 = 257 wide, which keeps its right edge at 304.
    ID_Cap0->setGeometry(capX, ID_Cap0->y(), kPadX + 298 - capX, ID_Cap0->height());
    if (PassWord) {
        ID_NumEdit->setEchoMode(QLineEdit::Password);
        SetStatusColour(true);
    }
    // Read before the timer is switched off, so that the clean-up below can put back the state it
    // really had.
    const bool timerWas = Services.GetLogonTimer ? Services.GetLogonTimer() : false;
    if (Services.SetLogonTimer) Services.SetLogonTimer(false);
    btnOn->setChecked(false);
    btnOff->setChecked(false);
    ToggleClick();
    // KepData sets it when a code comes from the reader. It must be cleared for each prompt, or a
    // typed code would be treated as a read one further down.
    ReaderUsed = false;
    const int r = RunWithReader([&] {
        if (Services.SetLogonTimer) Services.SetLogonTimer(timerWas);
        Image1->hide();
        // Back to the full width beside no picture: the 1 key stands at x 6, which gives 298
        // again.
        ID_Cap0->setGeometry(btnDigit[1]->x(), ID_Cap0->y(), kPadX + 298 - btnDigit[1]->x(), ID_Cap0->height());
    });
    if (r != QDialog::Accepted) return Value;
    std::string result = QToAnsi(ID_NumEdit->text());   // not stored: a clerk code, compared
    const bool terminating = Services.IsTerminating ? Services.IsTerminating() : QCoreApplication::closingDown();
    const bool master = Services.IsMasterCode ? Services.IsMasterCode(result)
                                                     : QString::fromLatin1(result.c_str()).trimmed().toUpper() == "ZORB";
    // Only a typed clerk code is cut. One from the reader, a master code, or whatever is in the
    // box while the program ends is returned whole. Start and length fall back to 2 and 5 without
    // their hooks.
    if (!ReaderUsed && !master && !terminating) {
        const int start = Services.ClerkStart ? Services.ClerkStart() : 2;
        const int length = Services.ClerkLength ? Services.ClerkLength() : 5;
        result = CutClerkCode(result, start, length);
    }
    return result;
}

std::string TfKeyBoard::EnterText(const std::string& TextIn, int Len, const std::string& Title, bool AllowCancel,
                                  TCharCase CharCase) {
    // Read afresh for each prompt. MemText gets the plain text and the button a display form, as
    // in MemoryClick.
    for (int n = 1; n <= 5; ++n) {
        const std::string text = Services.ReadMemoryKey ? Services.ReadMemoryKey(n) : "mem" + std::to_string(n);
        btnMem[n - 1]->setText(ButtonText(text));
        btnMem[n - 1]->setProperty("MemText", QByteArray::fromStdString(text));
    }
    setWindowTitle(AnsiToQ(Title));
    ID_Cap1->setText(AnsiToQ(Title));
    const bool extra = Config().UI.ExtraKbdPanel;
    setFixedSize(extra ? AlphaPanel->width() : ExtraPanel->x(), AlphaPanel->height());
    ActiveEdit = eAlpha;
    // setMaxLength can shorten text left over from the last prompt and so fire textChanged; with
    // the case set to Normal the handler leaves that old text alone. The wanted case is set right
    // after.
    FCharCase = TCharCase::Normal;
    eAlpha->setMaxLength(Len > 0 ? Len : 32767);
    FCharCase = CharCase;
    std::string text = TextIn;
    if (CharCase != TCharCase::Normal) {
        const QString q = AnsiToQ(text);
        // The case is changed before the model gets the text, so the box and the model agree from
        // the start and the textChanged handler finds nothing to do.
        text = QToAnsi(CharCase == TCharCase::Upper ? q.toUpper() : q.toLower());
    }
    // A Len of 0 or less means no limit: the model is given 0, while the box gets 32767, Qt's own
    // default.
    FModel.Reset(TKeyMode::Text, text, Len > 0 ? Len : 0);
    Book1->setCurrentIndex(1);
    StoreModel();
    btnSkip->setVisible(AllowCancel);
    cm_cancel->setVisible(AllowCancel);
    eAlpha->setFocus();
    const int r = ShowModal();
    // Put back before the results are sorted out, because the Exit branch below throws and would
    // skip it.
    FCharCase = TCharCase::Normal;
    ActiveEdit = ID_NumEdit;
    Cancelled = r != QDialog::Accepted;
    if (r == QDialog::Accepted) return QToAnsi(eAlpha->text());   // checked above: Accept refuses what Windows-1252 cannot hold
    if (r == kAbortResult) throw EAbort();
    // Skip and Escape come here: the text goes back exactly as it was given, without the change of
    // case, and only Cancelled shows that nothing was entered.
    return TextIn;
}

// Tells a skipped prompt from an unchanged one: for "ABC", Enter gives "ABC" and Skip gives an
// empty optional. Exit still throws EAbort through here.
std::optional<std::string> TfKeyBoard::AskText(const std::string& TextIn, int Len, const std::string& Title,
                                              bool AllowCancel) {
    std::string answer = EnterText(TextIn, Len, Title, AllowCancel, TCharCase::Normal);
    if (Cancelled) return std::nullopt;
    return answer;
}

std::string TfKeyBoard::EnterPassword(const std::string& TextIn, int Len, const std::string& Title) {
    SetStatusColour(true);
    eAlpha->setEchoMode(QLineEdit::Password);
    TFinally restore{[this] {
        eAlpha->setEchoMode(QLineEdit::Normal);
        SetStatusColour(false);
    }};
    // The result is in capitals whatever was typed, and so is TextIn when the prompt is skipped,
    // since that comes back through the same call.
    return UpperAscii(EnterText(TextIn, Len, Title, true, TCharCase::Normal));
}

std::string TfKeyBoard::EnterTextScanner(const std::string& TextIn, int Len, const std::string& Title, bool AllowCancel) {
    const TScannerSettings s = Services.Scanner ? Services.Scanner() : TScannerSettings{};
    std::string claimed;
    if (s.Enabled && s.Port != "None" && !s.Port.empty()) {
        // An empty path means the port was not granted. Then nothing is opened and nothing is
        // released later, and the prompt works by typing alone.
        const std::string path = Services.ClaimPort ? Services.ClaimPort(s.Port, "Barcode Scanner") : s.Port;
        if (!path.empty()) {
            // Noted before Open, so that a port that was claimed but would not open is still given
            // back at the end.
            claimed = s.Port;
            ScannerDriver = std::make_unique<TSerialPort>();
            try {
                ScannerDriver->Open(path, s.Baud);
                FScannerNotifier = new QSocketNotifier(ScannerDriver->Fd(), QSocketNotifier::Read, this);
                connect(FScannerNotifier, &QSocketNotifier::activated, this, [this] {
                    const std::string bytes = ScannerDriver->ReadAvailable();
                    // A descriptor whose line is gone can stay readable for ever, and the notifier
                    // would then fire without end. Bytes read before the loss are still used
                    // below.
                    if (ScannerDriver->LineDown()) FScannerNotifier->setEnabled(false);
                    if (!bytes.empty()) ScannerData(bytes.data(), static_cast<int>(bytes.size()));
                });
            } catch (const ESerialPort& e) {
                // Typing still works without the scanner.
                ScannerDriver.reset();
                Beep(true);
                if (Services.BugTrack) Services.BugTrack(std::string("Barcode Scanner: ") + e.what());
            }
        }
    }
    TFinally restore{[&] {
        // The order matters: the notifier watches the driver's descriptor, so it goes before the
        // driver closes it, and the port is released only when it is closed.
        delete FScannerNotifier;
        FScannerNotifier = nullptr;
        ScannerDriver.reset();
        if (!claimed.empty() && Services.ReleasePort) Services.ReleasePort(claimed);
    }};
    return EnterText(TextIn, Len, Title, AllowCancel, TCharCase::Normal);
}

void TfKeyBoard::ScannerData(const char* data, int count) {
    // Control bytes (the scanner's CR/LF suffix) have no key and would corrupt the code.
    std::string text;
    // "40063\r\n" becomes "40063". Bytes from 0x80 up pass, which is why the test is made on an
    // unsigned value. As the line end is dropped, a scan only fills in text; Enter still has to be
    // pressed.
    for (int i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c != 0x7F) text += static_cast<char>(c);
    }
    if (text.empty()) return;
    // Refused as a whole before the model is touched, so no part of a code ever lands in the box.
    if (ScanRefused(ActiveEdit, AnsiToQ(text))) {
        Beep(true);
        return;
    }
    LoadModel();
    InsertText(text);
}

// The only prompt that shows the Mult key. MultUsed is cleared first, so after the call it speaks
// for this prompt alone.
std::string TfKeyBoard::EnterTextMult(const std::string& TextIn, int Len, const std::string& Title, bool AllowCancel) {
    sbMult->show();
    MultUsed = false;
    TFinally restore{[this] { sbMult->hide(); }};
    return EnterText(TextIn, Len, Title, AllowCancel, TCharCase::Normal);
}

void TfKeyBoard::KepData(const std::string& code) {
    // A code longer than the box is refused whole, never cut to the first part of it (which
    // may be another clerk's code); the reader, which stops after each read, listens again
    // once the driver of this read has let go of the port (it goes after this read returns).
    if (ReadRefused(ID_NumEdit, AnsiToQ(code))) {
        Beep(true);
        // The inner timer puts off the new start by a second turn of the event loop. By then the
        // prompt may have closed, hence the isVisible test, without which the reader would start
        // with nobody to stop it.
        QTimer::singleShot(0, this, [this] {
            QTimer::singleShot(0, this, [this] {
                if (isVisible()) ListenToReader();
            });
        });
        return;
    }
    // Set before AcceptClick, which can end the prompt; EnterClerkNumber reads the flag to leave
    // the code uncut.
    ReaderUsed = true;
    ID_NumEdit->setText(AnsiToQ(code));
    AcceptClick();
}

int TfKeyBoard::ShowModal() {
    if (Services.SetLogonKeyboardUp) Services.SetLogonKeyboardUp(true);
    // One keyboard serves every window: for this prompt it belongs to the window that asked,
    // above it and handing the keys back to it; it is nobody's once it closes.
    QWidget* owner = QApplication::activeWindow();
    // The keyboard cannot belong to itself, and a hidden window is no use as an owner; it is then
    // shown without one.
    if (owner == this || (owner && !owner->isVisible())) owner = nullptr;
    // The flags are passed along on purpose: setParent without them would make the keyboard an
    // embedded child of the owner instead of a window.
    if (owner && parentWidget() != owner) setParent(owner, windowFlags());
    TFinally restore{[this] {
        // Qt deletes children with their parent, so staying attached would let a closing window
        // take the shared keyboard with it.
        if (parentWidget()) setParent(nullptr, windowFlags());
        if (Services.SetLogonKeyboardUp) Services.SetLogonKeyboardUp(false);
    }};
    // Up on top with the keys, whatever was raised before it.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) return;
        raise();
        activateWindow();
    });
    return exec();
}

void TfKeyBoard::LayoutAccept() {
    // On the integer page the 00 key is hidden, so Accept takes its place: x 82 and 70 wide, up to
    // the right edge of Logoff. That leaves column 3 free for Reprint. On the other pages Accept
    // runs from under the 9 to the edge of Delete, 158 to 304, which is 146 wide.
    if (FModel.Mode() == TKeyMode::Integer) {
        btnReprint->show();
        btnAccept->setGeometry(CM_Num00->x(), RowY(3), btnOff->x() + btnOff->width() - CM_Num00->x(), kKeyH);
    } else {
        btnReprint->hide();
        btnAccept->setGeometry(btnDigit[9]->x(), RowY(3), CM_NumDel->x() + CM_NumDel->width() - btnDigit[9]->x(), kKeyH);
    }
}

void TfKeyBoard::ApplyButtonImage() {
    const std::string& file = Config().UI.ButtonBkImage;
    if (FImageApplied || file.empty() || !QFileInfo(AnsiToQ(file)).isFile()) return;
    // Set only once the file has been found, so a missing picture is looked for again at each
    // show. Accept is not in the list below: its size changes, and showEvent gives it the picture
    // after LayoutAccept.
    FImageApplied = true;
    for (QPushButton* b : {btnDigit[0], btnDigit[1], btnDigit[2], btnDigit[3], btnDigit[4], btnDigit[5], btnDigit[6],
                           btnDigit[7], btnDigit[8], btnDigit[9], CM_Num00, CM_DecPt, SB_Minus, btnOn, btnOff}) {
        SetButtonImage(b, file);
    }
}

void TfKeyBoard::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ApplyButtonImage();
    Timer1->start();
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    // Each prompt fixes its own window size, and no layout stretches the book, so it is fitted
    // here.
    Book1->setGeometry(0, 0, width(), height());
    QLabel* cap = Book1->currentIndex() == 0 ? ID_Cap0 : ID_Cap1;
    const int right = Book1->currentIndex() == 0 ? StatusShapeTop->x() + std::min(StatusShapeTop->width(), NumericPanel->width()) : ExtraPanel->x();
    // The caption reaches to 4 before the right edge of its page, which on the alphabetic page is
    // 778 - 6 - 4 = 768. It never shrinks below 20, however narrow the page.
    cap->resize(std::max(20, right - cap->x() - 4), cap->height());
    if (!isActiveWindow()) {
        raise();
        activateWindow();
    }
    if (Book1->currentIndex() == 0) {
        ID_NumEdit->setFocus();
        // Comes before the picture is set on Accept, which should be given to the button at its
        // final size.
        LayoutAccept();
        const std::string& file = Config().UI.ButtonBkImage;
        if (!file.empty() && QFileInfo(AnsiToQ(file)).isFile()) SetButtonImage(btnAccept, file);
    } else {
        eAlpha->setFocus();
    }
}

void TfKeyBoard::closeEvent(QCloseEvent* e) {
    Timer1->stop();
    QDialog::closeEvent(e);
}

void TfKeyBoard::done(int r) {
    // Accept, Skip, Cancel and Escape all pass here, so the timer cannot raise a keyboard that has
    // closed.
    Timer1->stop();
    QDialog::done(r);
}

void TfKeyBoard::Timer1Timer() {
    // A small message box may lie over the keyboard and must stay in front. The timer keeps
    // running, so the next tick two seconds later looks again.
    if (Services.IsSmallMsgBoxActive && Services.IsSmallMsgBoxActive()) return;
    // Stopped while the window is raised and then started anew, so a full interval passes before
    // the next try.
    Timer1->stop();
    if (!isActiveWindow()) {
        raise();
        activateWindow();
    }
    Timer1->start();
}

// Handles the keys before the box or the dialog sees them; returning true ends the event there, so
// Enter is not acted on a second time by the dialog.
bool TfKeyBoard::eventFilter(QObject* o, QEvent* e) {
    if ((o == ID_NumEdit || o == eAlpha) && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            AcceptClick();
            return true;
        case Qt::Key_Escape:
            done(QDialog::Rejected);
            return true;
        case Qt::Key_Minus:
            // isHidden tells whether the key itself was hidden, whatever its parents do.
            // Swallowing the minus here makes a real keyboard obey the same rule as the pad; the
            // alphabetic box is not affected.
            if (o == ID_NumEdit && SB_Minus->isHidden()) return true;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(o, e);
}
