/*
 * Builds the modal prompts for a date, for a date with a check list and for a preparation time, on
 * top of plain helper functions that hold the arithmetic. EditDateTime and EditDateTimeChecks make
 * a dialog, load it through Setup, run it and read it back through ReadResult. The date field is
 * the state that counts: the calendar page and the day cells merely write text into it, and that
 * text is parsed again on OK. Refused text goes to PromptMessage. In the preparation prompt the
 * duration field drives the ready time, which a timer also refreshes every second.
 */
#include "ui/shell/Prompts.h"
#include "common/Echo.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/Clock.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"

namespace {

// A function-local static is built on first use, so a hook can be set even while other units are
// still initialising their globals.
TPromptMessage& MessageHook() {
    static TPromptMessage hook;
    return hook;
}

// The cast keeps characters above 127 from turning negative and so passing as blank. An empty text
// counts as blank, because all_of is true of an empty range.
bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

QDate ToQDate(TDateTime dt) {
    const TDateParts p = DecodeDate(dt);
    return QDate(p.Year, p.Month, p.Day);
}

TDateTime FromQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

QTime ToQTime(TDateTime dt) {
    const TTimeParts t = DecodeTime(dt);
    return QTime(t.Hour, t.Minute, t.Second, t.MSec);
}

constexpr int kHeightNoTime = 250;
constexpr int kHeightCalendar = 300;
constexpr int kChecksHeight = 426;
constexpr int kChecksHeightNoTime = 350;

} // namespace

void SetPromptMessageHook(TPromptMessage hook) { MessageHook() = std::move(hook); }

void PromptMessage(const std::string& text, const std::string& caption) {
    if (MessageHook()) {
        MessageHook()(text, caption);
        return;
    }
    QMessageBox::warning(QApplication::activeWindow(), AnsiToQ(caption), AnsiToQ(text));
}

// Position decides the mask bit, so empty entries in the middle are kept: "A;;B" gives three lines
// with B at bit 2, while "A;B;" gives two.
std::vector<std::string> SplitCheckItems(const std::string& items) {
    std::vector<std::string> out;
    if (items.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t p = items.find(';', start);
        out.push_back(items.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    // A closing ";" ends the last line rather than opening an empty one.
    if (out.back().empty()) out.pop_back();
    return out;
}

// Shifting is done on the unsigned value, so a mask with the top bit set is read like any other.
// Mask 5 over three items gives true, false, true; items from the 33rd on stay unchecked.
std::vector<bool> ChecksFromMask(int mask, size_t count) {
    std::vector<bool> out(count, false);
    const auto bits = static_cast<unsigned>(mask);
    for (size_t n = 0; n < count && n < 32; ++n) out[n] = (bits >> n) & 1U;
    return out;
}

// Reverses ChecksFromMask. The limit of 32 is needed because shifting 1U by its full width or more
// is undefined.
int MaskFromChecks(const std::vector<bool>& checks) {
    unsigned bits = 0;
    for (size_t n = 0; n < checks.size() && n < 32; ++n) {
        if (checks[n]) bits |= 1U << n;
    }
    return static_cast<int>(bits);
}

// ---- day strip ----

TDayStrip::TDayStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StringGrid1"));
    // 7 * 57 = 399 pixels wide. The size is fixed because painting and touch both derive the cell
    // from CellWidth alone.
    setFixedSize(7 * CellWidth, CellHeight);
}

QString TDayStrip::CellText(TDateTime day) {
    static const char* const names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const TDateParts p = DecodeDate(day);
    char buf[32];
    // DayOfWeek counts from 1 for Sunday, hence the minus one into a table that starts at 0.
    std::snprintf(buf, sizeof buf, "%s\n%02d/%02d", names[DayOfWeek(day) - 1], p.Day, p.Month);
    return QString::fromLatin1(buf);
}

void TDayStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Read once per paint, so the seven cells agree with each other even if midnight passes in
    // between.
    const TDateTime today = TClock::Today();
    for (int n = 0; n < 7; ++n) {
        const QRect cell(n * CellWidth, 0, CellWidth, CellHeight);
        const QRect r = cell.adjusted(4, 4, -4, -4);
        p.setPen(Qt::black);
        p.setBrush(palette().button());
        p.drawRoundedRect(r, 4, 4);   // corner of 8 pixels across
        p.drawText(r, Qt::AlignCenter, CellText(TDateTime(today.Value + n)));
    }
}

void TDayStrip::mousePressEvent(QMouseEvent* e) {
    // A touch at x = 120 gives 120 / 57 = 2, the day after tomorrow. The range test drops a
    // position past the seventh cell.
    const int n = static_cast<int>(e->position().x()) / CellWidth;
    if (n >= 0 && n < 7) emit cellTouched(n);
}

// ---- date prompt ----

TfDateEdit::TfDateEdit(bool withChecks, QWidget* parent) : QDialog(parent), FChecks(withChecks) {
    setObjectName(withChecks ? QStringLiteral("fMaintDateEdit") : QStringLiteral("fDateEdit"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    Pages = new QStackedWidget(this);
    outer->addWidget(Pages);

    auto* page1 = new QWidget;
    auto* v = new QVBoxLayout(page1);
    v->setContentsMargins(0, 0, 0, 0);
    if (!withChecks) {
        StringGrid1 = new TDayStrip(page1);
        v->addWidget(StringGrid1, 0, Qt::AlignHCenter);
        connect(StringGrid1, &TDayStrip::cellTouched, this, &TfDateEdit::DayTouched);
    }
    lMsg = new QLabel(page1);
    lMsg->setObjectName(QStringLiteral("lMsg"));
    lMsg->setWordWrap(true);
    v->addWidget(lMsg);
    auto* row = new QHBoxLayout;
    Edit1 = new QLineEdit(page1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    btnChange = new QPushButton(QStringLiteral("Change"), page1);
    btnChange->setObjectName(QStringLiteral("btnChange"));
    // Qt lets a focused auto-default button take the Enter key; switching that off here and on the
    // other buttons keeps Enter for OK.
    btnChange->setAutoDefault(false);
    connect(btnChange, &QPushButton::clicked, this, &TfDateEdit::ChangeClick);
    row->addWidget(Edit1);
    row->addWidget(btnChange);
    v->addLayout(row);
    dtTime = new QTimeEdit(page1);
    dtTime->setObjectName(QStringLiteral("dtTime"));
    dtTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    v->addWidget(dtTime);
    v->addStretch(1);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), page1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    btnOK = new QPushButton(QStringLiteral("&OK"), page1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // OK passes through the accept override, which checks the date first, whereas Cancel leaves
    // without parsing anything.
    connect(btnOK, &QPushButton::clicked, this, &TfDateEdit::accept);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    v->addLayout(buttons);
    Pages->addWidget(page1);

    auto* page2 = new QWidget;
    auto* v2 = new QVBoxLayout(page2);
    v2->setContentsMargins(0, 0, 0, 0);
    mcDate = new QCalendarWidget(page2);
    mcDate->setObjectName(QStringLiteral("mcDate"));
    v2->addWidget(mcDate);
    btnCalOK = new QPushButton(QStringLiteral("&OK"), page2);
    btnCalOK->setObjectName(QStringLiteral("btnCalOK"));
    btnCalOK->setAutoDefault(false);
    connect(btnCalOK, &QPushButton::clicked, this, &TfDateEdit::CalendarOKClick);
    v2->addWidget(btnCalOK, 0, Qt::AlignRight);
    Pages->addWidget(page2);
    Pages->setCurrentIndex(0);
    // 7 * 57 + 24 = 423: the strip's 399 pixels plus room for the layout's margins of 6 on either
    // side.
    setFixedWidth(7 * TDayStrip::CellWidth + 24);
}

// Keeps the full value in FOriginal, because the fields carry it only as a short date and a time
// in whole seconds.
void TfDateEdit::Setup(TDateTime value, const std::string& message, bool showTime) {
    FOriginal = value;
    lMsg->setText(AnsiToQ(message));
    dtTime->setVisible(showTime);
    // A message takes the strip's place, so the one-touch days are offered only when there is
    // nothing to tell.
    if (StringGrid1) StringGrid1->setVisible(IsBlank(message));
    if (FChecks) FPageOneHeight = showTime ? kChecksHeight : kChecksHeightNoTime;
    else FPageOneHeight = showTime ? sizeHint().height() : kHeightNoTime;
    setFixedHeight(std::max(FPageOneHeight, 120));
    Edit1->setText(AnsiToQ(FormatShortDate(DateOf(value))));
    dtTime->setTime(ToQTime(value));
}

// Writes to out only on success. A confirmed prompt calls it twice: accept uses it as a check, and
// the caller then fetches the value.
bool TfDateEdit::ReadResult(TDateTime& out) {
    TDateTime date;
    const std::string text = QToAnsi(Edit1->text());   // not stored: a date, refused unless it is one
    if (!TryParseShortDate(text, date)) {
        PromptMessage("'" + EchoOf(text) + "' is not a valid date", "Date");
        Edit1->setFocus();
        Edit1->selectAll();
        return false;
    }
    // The time of day as given unless the time field was changed (the field shows no
    // milliseconds, the value may carry them).
    const QTime t = dtTime->time();
    double fraction = FOriginal.TimeFraction();
    // The fraction is a share of a day: 18:00 is 64800000 / 86400000 = 0.75. When the time field
    // is hidden nobody can change it, so the given time stays attached to the new date.
    if (t != ToQTime(FOriginal)) fraction = t.msecsSinceStartOfDay() / 86400000.0;
    out = TDateTime(date.Value + fraction);
    return true;
}

void TfDateEdit::accept() {
    // Thrown away, as only the verdict matters here; the fields keep their contents for the
    // caller's own reading after exec.
    TDateTime dummy;
    if (!ReadResult(dummy)) return;   // refused: the prompt stays open
    QDialog::accept();
}

void TfDateEdit::ChangeClick() {
    TDateTime date;
    // Text that is no date is not refused at this point: the calendar simply opens on the day it
    // had selected before.
    if (TryParseShortDate(QToAnsi(Edit1->text()), date)) mcDate->setSelectedDate(ToQDate(date));   // not stored: a date, the calendar's start
    Pages->setCurrentIndex(1);
    // The plain prompt may be lower than the calendar needs. The one with checks is already 350 or
    // 426 high and keeps its size.
    if (!FChecks) setFixedHeight(kHeightCalendar);
}

void TfDateEdit::CalendarOKClick() {
    Edit1->setText(AnsiToQ(FormatShortDate(FromQDate(mcDate->selectedDate()))));
    Pages->setCurrentIndex(0);
    // isHidden tells what Setup asked for the time field, regardless of which page is showing.
    if (!FChecks && dtTime->isHidden()) setFixedHeight(kHeightNoTime);
}

// Choosing and confirming are one touch. Cell 2 on 14 December puts the 16th into the date field,
// and accept then checks it like a typed date.
void TfDateEdit::DayTouched(int n) {
    Edit1->setText(AnsiToQ(FormatShortDate(TDateTime(TClock::Today().Value + n))));
    accept();
}

TfMaintDateEdit::TfMaintDateEdit(QWidget* parent) : TfDateEdit(true, parent) {
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setFlow(QListView::TopToBottom);
    CheckListBox1->setWrapping(true);
    CheckListBox1->setResizeMode(QListView::Adjust);
    // Below the time field, above the buttons.
    auto* page1 = Pages->widget(0);
    // The cast holds only while the base constructor gives page 0 a QVBoxLayout, so the two must
    // change together. Inserting also moves the list from the dialog to the page, which makes it
    // disappear while the calendar is shown.
    auto* v = static_cast<QVBoxLayout*>(page1->layout());
    v->insertWidget(v->indexOf(dtTime) + 1, CheckListBox1, 1);
}

// Row n stands for bit n. Earlier rows are cleared first, so a second call replaces the list
// instead of extending it.
void TfMaintDateEdit::SetItems(const std::string& items, int mask) {
    const std::vector<std::string> lines = SplitCheckItems(items);
    const std::vector<bool> checks = ChecksFromMask(mask, lines.size());
    CheckListBox1->clear();
    for (size_t n = 0; n < lines.size(); ++n) {
        // Passing the list as parent both appends the item and hands over ownership; clear deletes
        // it again.
        auto* item = new QListWidgetItem(AnsiToQ(lines[n]), CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A list item shows a check box only once it has a state, so Unchecked has to be set
        // explicitly as well.
        item->setCheckState(checks[n] ? Qt::Checked : Qt::Unchecked);
    }
}

// Rows must still stand in the order SetItems gave them. Bits without a row are lost: mask 7 over
// two items comes back as 3.
int TfMaintDateEdit::Mask() const {
    std::vector<bool> checks;
    for (int n = 0; n < CheckListBox1->count(); ++n) checks.push_back(CheckListBox1->item(n)->checkState() == Qt::Checked);
    return MaskFromChecks(checks);
}

bool EditDateTime(TDateTime& DateTime, const std::string& Message, bool ShowTime) {
    auto f = std::make_unique<TfDateEdit>();
    f->Setup(DateTime, Message, ShowTime);
    if (f->exec() != QDialog::Accepted) return false;
    TDateTime result;
    // The closed dialog still exists here, so its fields can be read. DateTime is assigned only
    // after this succeeds and otherwise keeps the caller's value.
    if (!f->ReadResult(result)) return false;
    DateTime = result;
    return true;
}

bool EditDateTimeChecks(TDateTime& DateTime, int& Mask, const std::string& Message, bool ShowTime,
                        const std::string& Items) {
    auto f = std::make_unique<TfMaintDateEdit>();
    f->Setup(DateTime, Message, ShowTime);
    f->SetItems(Items, Mask);
    const bool ok = f->exec() == QDialog::Accepted;
    // Taken before the early return, so ticks made before a Cancel are kept although the date is
    // dropped.
    Mask = f->Mask();
    if (!ok) return false;
    TDateTime result;
    if (!f->ReadResult(result)) return false;
    DateTime = result;
    return true;
}

// ---- ready time ----

int StepPrepMinutes(int minutes, int step) {
    // Stops at the limits instead of wrapping: 5 - 15 gives 0 and 700 + 60 gives 720.
    return std::clamp(minutes + step, 0, 12 * 60);
}

// Expects minutes of zero or more, as a negative count would put a minus sign into the parts. 135
// gives "02:15".
std::string FormatPrepTime(int minutes) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
    return buf;
}

// Seconds are dropped, and minutes stays untouched when the text is no time. Only EConvertError
// becomes false; other exceptions go on up.
bool ReadPrepMinutes(const std::string& text, int& minutes) {
    try {
        const TTimeParts t = DecodeTime(ParseTime(text));
        minutes = t.Hour * 60 + t.Minute;
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

std::string FormatReadyAt(TDateTime when) {
    const TTimeParts t = DecodeTime(when);
    // Hours 0 and 12 both have to read 12: 00:05 becomes "12:05 AM" and 13:30 becomes "01:30 PM".
    int h = t.Hour % 12;
    if (h == 0) h = 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d %s", h, t.Minute, t.Hour < 12 ? "AM" : "PM");
    return buf;
}

TfReadyWhen::TfReadyWhen(int prepTimeStart, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fReadyWhen"));
    setWindowTitle(QStringLiteral("Ready When?"));
    auto* v = new QVBoxLayout(this);
    auto* fields = new QHBoxLayout;
    auto field = [&](const char* caption, const char* name) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(QString::fromLatin1(caption), this));
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        // Read-only, so that the text changes through the step buttons alone and keeps the form
        // FormatPrepTime gives it.
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignCenter);
        QFont f = e->font();
        f.setPointSize(20);
        e->setFont(f);
        box->addWidget(e);
        fields->addLayout(box);
        return e;
    };
    eTimePrep = field("Prep Time", "eTimePrep");
    eReadyAt = field("Ready At", "eReadyAt");
    v->addLayout(fields);

    struct TStep { const char* caption; const char* name; int tag; };
    static const TStep steps[] = {
        {"+ 5 Min", "btnPlus5", 5},    {"+ 15 Min", "btnPlus15", 15},    {"+ 1 Hour", "btnPlus60", 60},
        {"- 5 Min", "btnMinus5", -5},  {"- 15 Min", "btnMinus15", -15},  {"- 1 Hour", "btnMinus60", -60},
    };
    auto* grid = new QHBoxLayout;
    auto* plus = new QVBoxLayout;
    auto* minus = new QVBoxLayout;
    for (const TStep& s : steps) {
        auto* b = new QPushButton(QString::fromLatin1(s.caption), this);
        b->setObjectName(QString::fromLatin1(s.name));
        b->setProperty("Tag", s.tag);
        b->setAutoDefault(false);
        b->setMinimumHeight(48);
        connect(b, &QPushButton::clicked, this, [this, tag = s.tag] { StepClick(tag); });
        (s.tag > 0 ? plus : minus)->addWidget(b);
    }
    grid->addLayout(plus);
    grid->addLayout(minus);
    v->addLayout(grid);
    btnProceed = new QPushButton(QStringLiteral("Proceed"), this);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    btnProceed->setDefault(true);
    btnProceed->setMinimumHeight(48);
    connect(btnProceed, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(btnProceed);

    connect(eTimePrep, &QLineEdit::textChanged, this, &TfReadyWhen::UpdateReadyAt);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // The ready time counts from the present moment, so it moves on even when no button is
    // touched.
    connect(Timer1, &QTimer::timeout, this, &TfReadyWhen::UpdateReadyAt);
    Timer1->start();
    // Wraps the setting into one day; the added 1440 is needed because % keeps a negative sign.
    // -30 gives 1410, shown as "23:30", and 1500 gives 60. A start above 720 is shown as it is,
    // but the first step brings it down to 720 or less.
    eTimePrep->setText(QString::fromLatin1(FormatPrepTime(((prepTimeStart % 1440) + 1440) % 1440).c_str()));
    UpdateReadyAt();
}

void TfReadyWhen::StepClick(int minutes) {
    int prep = 0;
    if (!ReadPrepMinutes(QToAnsi(eTimePrep->text()), prep)) {   // not stored: a number of minutes
        // Without a readable preparation time the step counts from the present time of day.
        const TTimeParts now = DecodeTime(TClock::Now());
        prep = now.Hour * 60 + now.Minute;
    }
    // Setting the text fires textChanged, and that is what recalculates the ready time.
    eTimePrep->setText(QString::fromLatin1(FormatPrepTime(StepPrepMinutes(prep, minutes)).c_str()));
}

void TfReadyWhen::UpdateReadyAt() {
    int prep = 0;
    if (!ReadPrepMinutes(QToAnsi(eTimePrep->text()), prep)) prep = 0;   // not stored: a number of minutes
    // One minute is 1/1440 of a day. At 23:50 a preparation of 15 minutes passes midnight and
    // reads "12:05 AM"; the change of date is not shown.
    eReadyAt->setText(QString::fromLatin1(FormatReadyAt(TDateTime(TClock::Now().Value + prep / 1440.0)).c_str()));
}
