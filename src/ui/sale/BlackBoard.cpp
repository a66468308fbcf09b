/*
 * Shows the text of blackboard.txt as a chalk board that a clerk with the needed right can change,
 * on a touch screen line by line through a prompt. ShowBlackBoard sets the order: read the file,
 * load the lines, run the dialog, save if changed. Lines() is the one way the text is taken out of
 * the box, so comparing, saving and printing see the same cleaned lines, and FLoaded holds them as
 * last loaded or saved.
 */
#include "ui/sale/BlackBoard.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cstdio>
#include <limits>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "ui/services/AnsiText.h"

namespace {

// Without this right the box is read-only and Changed() stays false, so the file is not written.
constexpr int kManagerRight = 15;

QFont BoardFont(int Px) {
    QFont f(QStringLiteral("Comic Sans MS"));
    f.setPixelSize(Px);
    return f;
}

QLabel* BoardLabel(const QString& Text, const char* Name, QWidget* Parent) {
    auto* l = new QLabel(Text, Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setFont(BoardFont(21));
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// A board without lines counts as blank too; SaveIfChanged then removes the file instead of
// writing one.
bool IsBlankText(const std::vector<std::string>& Lines) {
    for (const auto& l : Lines)
        if (l.find_first_not_of(" \t") != std::string::npos) return false;
    return true;
}

} // namespace

TfBlackBoard::TfBlackBoard(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fBlackBoard"));
    setWindowTitle(QStringLiteral("BlackBoard"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(308, 433);
    auto* v = new QVBoxLayout(this);
    // Leaves the text clear of the frame, which paintEvent draws 14 pixels wide.
    v->setContentsMargins(26, 30, 26, 14);
    mSpecials = new QPlainTextEdit(this);
    mSpecials->setObjectName(QStringLiteral("mSpecials"));
    mSpecials->setFont(BoardFont(17));
    mSpecials->setFrameShape(QFrame::NoFrame);
    mSpecials->setStyleSheet(QStringLiteral("QPlainTextEdit { color: white; background: black; }"));
    mSpecials->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text box gets its mouse events through its viewport, so a filter on the box itself would
    // miss the clicks.
    mSpecials->viewport()->installEventFilter(this);
    v->addWidget(mSpecials, 1);
    auto* bottom = new QHBoxLayout;
    Label1 = BoardLabel(QStringLiteral("Print"), "Label1", this);
    Label2 = BoardLabel(QStringLiteral("Exit"), "Label2", this);
    bottom->addWidget(Label1);
    bottom->addStretch(1);
    bottom->addWidget(Label2);
    v->addLayout(bottom);
    Label1->installEventFilter(this);
    Label2->installEventFilter(this);
    // Needs mSpecials to exist, as it sets the box read-only or not.
    FormCreate();
    if (Parent) move(Parent->geometry().center() - rect().center());
}

void TfBlackBoard::FormCreate() {
    // With no clerk signed on the board can only be read.
    FCanEdit = Clerk && Clerk->HasRight(kManagerRight);
    mSpecials->setReadOnly(!FCanEdit);
}

// The board: a wooden frame round a black slate.
void TfBlackBoard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient wood(0, 0, width(), height());
    wood.setColorAt(0, QColor(140, 90, 45));
    wood.setColorAt(1, QColor(95, 58, 28));
    p.fillRect(rect(), wood);
    p.fillRect(rect().adjusted(14, 14, -14, -14), Qt::black);
    p.setPen(QPen(QColor(60, 35, 15), 2));
    p.drawRect(rect().adjusted(14, 14, -15, -15));
}

bool TfBlackBoard::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonRelease) {
        if (Watched == Label1) {
            RzBitBtn1Click();
            return true;
        }
        if (Watched == Label2) {
            Label2Click();
            return true;
        }
        if (Watched == mSpecials->viewport()) {
            // The end of the text gives the bottom of the last line. A release under it, or on an
            // empty board, means a new line; this is worked out now because the queued call no
            // longer has the mouse position.
            QTextCursor end(mSpecials->document());
            end.movePosition(QTextCursor::End);
            const auto* mouse = static_cast<QMouseEvent*>(Event);
            FClickBelow = mSpecials->toPlainText().isEmpty() ||
                          mouse->position().y() > mSpecials->cursorRect(end).bottom();
            // Let the caret move to the touched line first.
            QMetaObject::invokeMethod(this, [this] { mSpecialsClick(); }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

std::string TfBlackBoard::FileName() {
    const std::string dir = PosGlobals ? PosGlobals->DataPath() : std::string();
    return ResolveFileName(dir, "blackboard.txt");
}

std::vector<std::string> TfBlackBoard::ReadBoard() {
    std::vector<std::string> lines;
    // A missing file fails the first getline and gives an empty board, not an error.
    std::ifstream in(FileName(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The file is read in binary and saved with CR LF, so getline leaves the CR on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void TfBlackBoard::LoadLines(const std::vector<std::string>& Lines) {
    QStringList text;
    for (const auto& l : Lines) text << AnsiToQ(l);
    mSpecials->setPlainText(text.join(QLatin1Char('\n')));
    // Taken back from the box rather than from the parameter, so a separator that Lines() strips
    // or a character changed in conversion does not make an untouched board look changed.
    FLoaded = this->Lines();
}

std::vector<std::string> TfBlackBoard::Lines() const {
    std::vector<std::string> out;
    const QString text = mSpecials->toPlainText();
    // Splitting an empty text would give one empty line, which differs from a board with no lines.
    if (text.isEmpty()) return out;
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        std::string a = QToAnsi(l);
        std::erase(a, '\xA6');   // the board prints in markup: a typed separator would start a command
        out.push_back(a);
    }
    return out;
}

bool TfBlackBoard::Changed() const { return FCanEdit && Lines() != FLoaded; }

void TfBlackBoard::SaveIfChanged() {
    if (!Changed()) return;
    const std::vector<std::string> lines = Lines();
    const std::string file = FileName();
    if (IsBlankText(lines)) {
        std::error_code ec;
        // The error code overload keeps a file that is already gone from throwing.
        std::filesystem::remove(file, ec);
    } else {
        // Written beside the real file and renamed over it, so a failed write leaves the old board
        // whole. The process id keeps two programs from sharing a temporary file.
        const std::string temp = file + ".tmp" + std::to_string(::getpid());
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            for (const auto& l : lines) out << l << "\r\n";
            // Flushed before the test, since a full disk may only show when the buffer is written
            // out. The enclosing block closes the stream before the rename.
            out.flush();
            if (!out) {
                std::filesystem::remove(temp);
                if (PosGlobals) PosGlobals->MessageOk("The blackboard could not be saved: " + file, "BlackBoard");
                // FLoaded is left alone, so the board still counts as changed.
                return;
            }
        }
        std::filesystem::rename(temp, file);
    }
    FLoaded = lines;
}

void TfBlackBoard::mSpecialsClick() {
    // Without a touch screen the clerk types directly in the box.
    if (!FCanEdit || !Store || !Store->GetTouchScreen() || !PosGlobals) return;
    std::vector<std::string> lines = Lines();
    // Each text block is one line, so the block number is also the index into Lines().
    const int row = mSpecials->textCursor().blockNumber();
    const bool below = FClickBelow || row >= static_cast<int>(lines.size());
    FClickBelow = false;
    const std::string current = below ? std::string() : lines[static_cast<size_t>(row)];
    // the board prints each line between the printer's own markup: a line break or the
    // separator is said and asked again at what was typed (an empty answer deletes the line).
    // The prompt has no cancel: Escape leaves it with the line as it was, also once a refused
    // line is asked again.
    std::optional<std::string> typed;
    try {
        typed = AskTextUntilTaken(
            "Special", TextRuleOf(nullptr, "SPECIAL", std::numeric_limits<int>::max()), current,
            [](const std::string& s) { return PosGlobals->AskText(s, 0, "Enter String", false); },   // left: the line stays
            [](const std::string& why) { PosGlobals->MessageOk(why, "Sorry"); });
    } catch (const EAbort&) {
        return;
    }
    if (!typed) return;
    const std::string& answer = *typed;
    // An answer of spaces removes the touched line; below the text it adds nothing.
    if (answer.find_first_not_of(' ') == std::string::npos) {
        if (!below) lines.erase(lines.begin() + row);
    } else if (below) {
        lines.push_back(answer);
    } else {
        lines[static_cast<size_t>(row)] = answer;
    }
    QStringList text;
    for (const auto& l : lines) text << AnsiToQ(l);
    // Replaces the whole text, which also resets the undo history. FLoaded keeps the old lines, so
    // the change is saved when the board closes.
    mSpecials->setPlainText(text.join(QLatin1Char('\n')));
}

void TfBlackBoard::RzBitBtn1Click() {
    std::string text;
    // The literals are split because a hex escape takes in every hex digit after it: joined, B1
    // would become part of the escape. Lines() has removed the separator from the text, so the
    // only markup is what is added here.
    for (const auto& l : Lines()) text += "\xA6" "B1" + l + "\xA6" "B0\r\n";
    if (TPosPrinter* printer = PosGlobals ? PosGlobals->GetPosPrinter() : nullptr) printer->PrintText(text, false, false);
}

void TfBlackBoard::Label2Click() { accept(); }

// The result of exec is not looked at: a change is saved whether the board is left by Exit or by
// Escape.
void ShowBlackBoard(QWidget* Parent) {
    TfBlackBoard board(Parent);
    board.LoadLines(TfBlackBoard::ReadBoard());
    board.exec();
    board.SaveIfChanged();
}
