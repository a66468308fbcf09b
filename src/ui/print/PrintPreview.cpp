/*
 * Puts one stacked dialog in front of the receipt printer: its pages ask for a date or a date
 * range, show the printed text, or hold the report engine's output. The constructor hooks the form
 * to PosPrinter's events, so a running report clears the memo, feeds it line by line and at the
 * end opens the form modally. FLines gathers the lines with their markup, and each show rebuilds
 * the displayed text from them. Shift reports and plain line lists take the same path as the
 * period reports when the receipt output asks for the screen.
 */
#include "ui/print/PrintPreview.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include "bpl/print/VornCrystal.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/print/ZelInvoice.h"
#include "bpl/reports/ZelShiftReport.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "bpl/settings/ZelStore.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "ui/controls/MsgBox.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/PlaceholderForm.h"
#include "ui/shell/Prompts.h"

namespace {

constexpr TSettingId sidAskKitchenPrepTime = 0;
constexpr TSettingId sidPrepTimeStart = 115;
constexpr TSettingId sidWarnOpenSales = 174;

// Swaps each '$' of a preview line for the configured currency string; with "kr" the text "$ 5.00"
// becomes "kr 5.00". The scan reads Line and writes to out, so a currency string that itself holds
// '$' is not replaced a second time.
std::string WithCurrency(const std::string& Line) {
    std::string out;
    out.reserve(Line.size());
    for (char c : Line) {
        if (c == '$') out += FormatSettings.CurrencyString;
        else out += c;
    }
    return out;
}

// Carries year, month and day only, so the time of day is lost on the way to the calendar.
QDate ToQDate(TDateTime When) {
    const TDateParts d = DecodeDate(When);
    return QDate(d.Year, d.Month, d.Day);
}

TDateTime FromQDate(const QDate& Date) { return EncodeDate(Date.year(), Date.month(), Date.day()); }

// Auto-default is off because a QDialog otherwise lets the focused button take Enter; here Enter
// is left to the button marked with setDefault.
QPushButton* Button(const QString& Caption, const char* Name, QWidget* Parent) {
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setAutoDefault(false);
    b->setMinimumHeight(36);
    return b;
}

// A notebook page of the given size, with its column of controls.
QVBoxLayout* Page(const char* Name, int Width, int Height, QWidget*& Out) {
    // The page has no parent until the caller hands it to Book->addWidget, which takes ownership.
    // The fixed size set here is what FitToPage later gives the whole form; a Width of 0 leaves
    // the page free to grow.
    Out = new QWidget;
    Out->setObjectName(QString::fromLatin1(Name));
    if (Width > 0) Out->setFixedSize(Width, Height);
    return new QVBoxLayout(Out);
}

QLabel* Label(const QString& Text, QWidget* Parent, bool Wrap = false) {
    auto* l = new QLabel(Text, Parent);
    l->setWordWrap(Wrap);
    return l;
}

} // namespace

TfPrintForm::TfPrintForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fPrint"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(QFont(QStringLiteral("Tahoma")));
    Book = new QStackedWidget(this);
    Book->setObjectName(QStringLiteral("Book"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Book);
    // The build order must follow TPage: each builder appends its page to Book, and SelectPage
    // uses the enum value directly as the stack index.
    BuildDatePage();
    BuildPrintPage();
    BuildDateToDatePage();
    BuildCrystalPage();

    // The invoice printer keeps a plain pointer to this form's member, which the destructor has to
    // take back.
    InvoicePrinter().Printer = &PosPrinter;
    PosPrinter.OnShowPreview = [this] { PosPrinterShowPreview(); };
    PosPrinter.OnAddToMemo = [this](const std::string& Line) { PosPrinterAddToMemo(Line); };
    PosPrinter.OnHidePreview = [this] { PosPrinterHidePreview(); };
    PosPrinter.OnAskReadyTime = [this] { return AskReadyTime(); };
    PosPrinter.OnKitchenPrinterUnused = [this](int Slot) { RemoveKitchenLines(Slot); };
    PosPrinter.OnChoice = [](const std::string& Text, const std::string& Heading, const std::string& Choice1,
                             const std::string& Choice2, const std::string& Choice3) {
        // The printer counts its choices from 1: Yes gives 1, Cancel gives 2, and any other result
        // counts as the third choice.
        switch (MsgBoxChoice(AnsiToQ(Text), AnsiToQ(Heading), AnsiToQ(Choice1), AnsiToQ(Choice2), AnsiToQ(Choice3))) {
        case mrYes: return 1;
        case mrCancel: return 2;
        default: return 3;
        }
    };
    PosPrinter.OpenCameraPort();
    TCrystalInvoice& crystal = CrystalInvoice();
    // These callbacks capture this form and the panel is its child, so they must be cleared before
    // the form goes.
    crystal.OnShowReport = [this] { ShowCrystalPage(); };
    crystal.OnHideReport = [this] { HideForm(); };
    crystal.PreviewPanel = CrystalPanel;
    // The wrapper reads the form's own GetSuspendedNames at call time, so that seam may be filled
    // after construction; until then the reports get an empty list.
    Reports.GetSuspendedNames = [this] { return GetSuspendedNames ? GetSuspendedNames() : std::vector<std::string>(); };
    RunCrystalReport = [](const std::string& ReportFile, int Copies, bool Direct) {
        CrystalInvoice().RunReport(ReportFile, Copies, Direct, false);
    };
    SelectPage(pgPrint);
}

// Undoes the constructor's wiring while PosPrinter and CrystalPanel still exist, since members and
// child widgets are destroyed after this body. Each part is released only if it still points at
// this form, so wiring that another form has put in place stays. The report is closed before its
// panel is taken away.
TfPrintForm::~TfPrintForm() {
    if (InvoicePrinter().Printer == &PosPrinter) InvoicePrinter().Printer = nullptr;
    TCrystalInvoice& crystal = CrystalInvoice();
    if (crystal.PreviewPanel == CrystalPanel) {
        VornCrystal().CloseReport();
        crystal.OnShowReport = nullptr;
        crystal.OnHideReport = nullptr;
        crystal.PreviewPanel = nullptr;
    }
}

void TfPrintForm::BuildDatePage() {
    QWidget* page = nullptr;
    auto* v = Page("DatePanel", 305, 221, page);
    v->addWidget(Label(QStringLiteral("The last recorded transaction number could not be found."), page, true));
    v->addWidget(Label(QStringLiteral("Select a date to start the transaction reporting from."), page, true));
    Calendar = new QCalendarWidget(page);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    v->addWidget(Calendar, 1);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = Button(QStringLiteral("All Dates"), "BitBtn1", page);
    BitBtn2 = Button(QStringLiteral("OK"), "BitBtn2", page);
    BitBtn2->setDefault(true);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    // "All Dates" answers with the default TDateTime, the same value AskDate returns when the page
    // is left without a choice.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        FChosenDate = TDateTime();
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        FChosenDate = FromQDate(Calendar->selectedDate());
        accept();
    });
    Book->addWidget(page);
}

void TfPrintForm::BuildPrintPage() {
    QWidget* page = nullptr;
    auto* v = Page("PrintPanel", 382, 525, page);
    Memo1 = new QPlainTextEdit(page);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    fixed.setPointSize(9);
    Memo1->setFont(fixed);
    v->addWidget(Memo1, 1);
    auto* bottom = new QHBoxLayout;
    chShowEscapes = new QCheckBox(QStringLiteral("Show Printer &Escapes"), page);
    chShowEscapes->setObjectName(QStringLiteral("chShowEscapes"));
    CM_Close = Button(QStringLiteral("&Close"), "CM_Close", page);
    CM_Close->setDefault(true);
    QFont big = CM_Close->font();
    big.setPointSize(12);
    CM_Close->setFont(big);
    bottom->addWidget(chShowEscapes);
    bottom->addStretch(1);
    bottom->addWidget(CM_Close);
    v->addLayout(bottom);
    connect(chShowEscapes, &QCheckBox::toggled, this, [this] { ApplyEscapes(); });
    connect(CM_Close, &QPushButton::clicked, this, &TfPrintForm::CloseClick);
    Book->addWidget(page);
}

void TfPrintForm::BuildDateToDatePage() {
    QWidget* page = nullptr;
    auto* v = Page("DateToDatePanel", 353, 201, page);
    auto* title = Label(QStringLiteral("Date to Date Transaction Report"), page);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(12);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto dateEdit = [page](const char* Name) {
        auto* e = new QDateEdit(page);
        e->setObjectName(QString::fromLatin1(Name));
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        return e;
    };
    ID_StartDate = dateEdit("ID_StartDate");
    ID_EndDate = dateEdit("ID_EndDate");
    auto* dates = new QHBoxLayout;
    for (auto [caption, edit] : {std::pair{"Start Date", ID_StartDate}, std::pair{"End Date", ID_EndDate}}) {
        auto* box = new QVBoxLayout;
        box->addWidget(Label(QString::fromLatin1(caption), page));
        box->addWidget(edit);
        dates->addLayout(box);
    }
    v->addLayout(dates);
    auto* note = Label(QStringLiteral("(Inclusive of Start and End date)"), page);
    note->setAlignment(Qt::AlignCenter);
    v->addWidget(note);
    auto* buttons = new QHBoxLayout;
    CM_PrnPJ = Button(QStringLiteral("Print"), "CM_PrnPJ", page);
    CM_PrnPJ->setDefault(true);
    CM_DonePJ = Button(QStringLiteral("Close"), "CM_DonePJ", page);
    buttons->addWidget(CM_PrnPJ);
    buttons->addWidget(CM_DonePJ);
    v->addLayout(buttons);
    // The range goes into the settings before accept(), because RunEndOfDay reads the dates back
    // from there and not from the edits. Closing the page leaves the stored range as it was.
    connect(CM_PrnPJ, &QPushButton::clicked, this, [this] {
        Config().Reports.SetLastStartDate(FromQDate(ID_StartDate->date()).Value);
        Config().Reports.SetLastEndDate(FromQDate(ID_EndDate->date()).Value);
        accept();
    });
    connect(CM_DonePJ, &QPushButton::clicked, this, &QDialog::reject);
    Book->addWidget(page);
}

void TfPrintForm::BuildCrystalPage() {
    QWidget* page = nullptr;
    // Zero sizes leave this page unfixed, as FitToPage maximizes the form for it.
    auto* v = Page("CrystalPage", 0, 0, page);
    CrystalPanel = new QWidget(page);
    CrystalPanel->setObjectName(QStringLiteral("CrystalPanel"));
    v->addWidget(CrystalPanel, 1);
    auto* panel1 = new QWidget(page);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFixedHeight(75);
    auto* h = new QHBoxLayout(panel1);
    h->addWidget(Label(QStringLiteral("Make sure the report is printed before closing"), panel1));
    BitBtn3 = Button(QStringLiteral("&Close"), "BitBtn3", panel1);
    BitBtn3->setDefault(true);
    h->addWidget(BitBtn3);
    v->addWidget(panel1);
    connect(BitBtn3, &QPushButton::clicked, this, &TfPrintForm::CloseClick);
    Book->addWidget(page);
}

int TfPrintForm::PageIndex() const { return Book->currentIndex(); }

void TfPrintForm::SelectPage(TPage Page) {
    Book->setCurrentIndex(Page);
    FitToPage();
}

// The form takes the size of the page shown; the report engine's page fills the screen.
void TfPrintForm::FitToPage() {
    if (PageIndex() == pgCrystal) {
        // A fixed size from another page is a minimum and a maximum at once; both limits must be
        // lifted or the window could not fill the screen.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // The maximized state is dropped before the size is fixed to the page.
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setFixedSize(Book->currentWidget()->size());
}

void TfPrintForm::showEvent(QShowEvent* Event) {
    FitToPage();
    // Rebuilt from FLines at each show, so lines added or removed since the last show are taken
    // into account. ApplyEscapes reads only FRawText and must come after this.
    FRawText.clear();
    for (const auto& l : FLines) FRawText += l + "\r\n";
    ApplyEscapes();
    if (PageIndex() == pgPrint) Memo1->setFocus();
    QDialog::showEvent(Event);
}

// The close event itself is always refused, and a visible form is ended through reject() instead.
// That hides it and ends a running exec() while the object, which owns the printer, lives on.
void TfPrintForm::closeEvent(QCloseEvent* Event) {
    Event->ignore();
    if (isVisible()) reject();
}

// The memo shows the raw text with its markup, or what a printer makes of it.
void TfPrintForm::ApplyEscapes() {
    const std::string shown = chShowEscapes->isChecked() ? FRawText : TPosPrinter::StripMarkup(FRawText);
    Memo1->setPlainText(AnsiToQ(shown));
}

QString TfPrintForm::MemoText() const { return Memo1->toPlainText(); }

void TfPrintForm::ClearMemo() {
    FLines.clear();
    FRawText.clear();
    Memo1->clear();
}

// Starts a new preview: empties the memo and picks its page, but does not show the form. The form
// appears with PosPrinterHidePreview, or earlier when RunEndOfDay is asked for output 'S'.
void TfPrintForm::PosPrinterShowPreview() {
    ClearMemo();
    SelectPage(pgPrint);
}

// Stores the line with its markup in FLines and appends a readable form to the memo. The memo text
// is provisional, as the next show sets it again from FLines.
void TfPrintForm::PosPrinterAddToMemo(const std::string& Line) {
    // A line holding line breaks becomes as many memo lines.
    const std::string text = WithCurrency(Line);
    // Remembers where this call's lines begin, so that only they are appended to the memo below.
    const size_t first = FLines.size();
    size_t from = 0;
    while (true) {
        const size_t end = text.find_first_of("\r\n", from);
        // A "\r\n" pair counts as one break, a lone '\r' or '\n' as one each. "a\r\nb" gives "a"
        // and "b"; "a\r\n" gives "a" and an empty line, since the rest after the last break is
        // stored too.
        FLines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    // A report shown while it runs (the Z's question comes over it) reads as the printer
    // prints it unless the escapes are asked for.
    for (size_t i = first; i < FLines.size(); ++i) {
        std::string shown = FLines[i];
        if (!chShowEscapes->isChecked()) {
            // a kitchen line keeps its "n:" here; the slots are grouped when the form shows
            const bool kitchen = shown.size() >= 2 && shown[0] >= '0' && shown[0] <= '9' && shown[1] == ':';
            // The slot prefix is cut off before stripping and put back after: "2:Soup" is stripped
            // as "Soup" and shown as "2:Soup". Only a single digit followed by ':' counts as a
            // slot.
            shown = (kitchen ? shown.substr(0, 2) : std::string()) + TPosPrinter::StripMarkup(kitchen ? shown.substr(2) : shown);
            while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) shown.pop_back();
        }
        Memo1->appendPlainText(AnsiToQ(shown));
    }
}

// Ends the gathering of lines and hands the preview to the operator: exec() blocks until the form
// is closed. A form already on screen is hidden first, so that exec() can show it again as a modal
// window and showEvent runs afresh. The report engine's page is kept if it is the current one; any
// other page gives way to the memo.
void TfPrintForm::PosPrinterHidePreview() {
    if (isVisible()) hide();
    if (PageIndex() != pgCrystal) SelectPage(pgPrint);
    exec();
}

// Drops the stored lines of kitchen slot N. The mark includes the colon, so slot 1 looks for "1:"
// and leaves a line starting "10:" alone. Later shows miss these lines too, because they are built
// from FLines.
bool TfPrintForm::RemoveKitchenLines(int N) {
    const std::string mark = std::to_string(N) + ":";
    std::erase_if(FLines, [&](const std::string& l) { return l.rfind(mark, 0) == 0; });
    QStringList shown;
    for (const auto& l : FLines) shown << AnsiToQ(l);
    Memo1->setPlainText(shown.join(QLatin1Char('\n')));
    return true;
}

// An amount of zero or less is left out unless Always is set. The amount is formatted at least 8
// wide, so 12.5 becomes "   12.50" and the decimals line up; the '$' turns into the currency
// string when the line reaches the memo.
void TfPrintForm::PrintMoneyLine(const std::string& Label, bool Always, Currency Amount) {
    if (Amount <= Currency() && !Always) return;
    PosPrinter.WriteLn(PadLeft(Label, 28) + "  $ " + Format("%8.2f", {Amount}));
}

// Without a Store the answer is empty, which matches none of the output names, so callers neither
// preview nor connect the printer.
std::string TfPrintForm::Output1() const { return Store ? Store->GetPrinterOutput(1) : std::string(); }

// Sends the lines through the same three handlers the printer events use. It returns only after
// the operator has closed the preview, so a caller that prints afterwards starts printing then.
void TfPrintForm::PreviewModal(const std::vector<std::string>& Lines) {
    const std::string out = Output1();
    if (out != "Screen" && out != "Both") return;
    PosPrinterShowPreview();
    for (const auto& l : Lines) PosPrinterAddToMemo(l);
    PosPrinterHidePreview();
}

// The lines as one text between the receipt header and end; printed only when the
// receipt printer was connected.
void TfPrintForm::PrintReport(const std::vector<std::string>& Lines, bool Connect) {
    PosPrinter.SpoolFile.clear();
    if (Connect) PosPrinter.ConnectReceiptPrinter();
    std::string text;
    for (const auto& l : Lines) text += l + "\r\n";
    PosPrinter.SpoolOutput = true;
    PosPrinter.PrintReceiptHeader(false);
    PosPrinter.WriteLn(text);
    PosPrinter.PrintReceiptEnd();
    PosPrinter.DisconnectReceiptPrinter(1);
}

// Connects the receipt printer whatever the output setting says; the setting decides only about
// the preview.
void TfPrintForm::ShowAndPrintReport(const std::vector<std::string>& Lines) {
    PreviewModal(Lines);
    PrintReport(Lines, true);
}

// Here the output setting decides both halves: "Screen" previews only, "Printer" prints only,
// "Both" does one after the other.
void TfPrintForm::OutputReport(const std::vector<std::string>& Lines) {
    PreviewModal(Lines);
    const std::string out = Output1();
    PrintReport(Lines, out == "Printer" || out == "Both");
}

void TfPrintForm::NotYet(const QString& What) {
    if (Tell) Tell(TfPlaceholderForm::NotYet(What));
}

// The shift X or Z on the receipt printer; the preview follows when the receipt output
// is Screen or Both. A cancelled count ends it with the silent abort.
void TfPrintForm::PrintShiftReport() {
    const std::string out = Output1();
    const bool preview = out == "Screen" || out == "Both";
    // The preview is opened before the report runs so that the memo is empty when the first line
    // arrives.
    if (preview) PosPrinter.DoShowPreview();
    TShiftReport report(PosPrinter);
    report.Links.Cashup = CountCash;
    report.Links.OpenSaleNames = GetSuspendedNames;
    report.Links.AskDate = [this] { return AskDate(); };
    report.PrintShiftReport();
    if (preview) PosPrinter.DoHidePreview();
}

// Asks for the day to start from and waits for the answer. A visible form, such as a running
// preview, is hidden first so that exec() can show it modally on the date page.
TDateTime TfPrintForm::AskDate() {
    if (isVisible()) hide();
    // Reset before the page opens, so closing it without a button gives the default date and not
    // the answer of an earlier call.
    FChosenDate = TDateTime();
    Calendar->setSelectedDate(ToQDate(TClock::Now()));
    SelectPage(pgDate);
    exec();
    return FChosenDate;
}

// The open tables' total, asked about before a period report in table service; false
// when the operator declines.
bool TfPrintForm::WarnOpenTables() {
    // With no way to list or value the tables there is nothing to ask about, and the report may go
    // on.
    if (!GetSuspendedNames || !DM || !Store || !PosGlobals) return true;
    Currency total;
    const int mode = Store->GetSuspendTableNo();
    for (const auto& name : GetSuspendedNames()) {
        int covers = 0;
        total += DM->GetTableValue(name, mode, covers);
    }
    // No question when the tables add up to nothing.
    if (total <= Currency()) return true;
    return PosGlobals->MessageYesNo(FormatMoney(total, true) + " on Open Tables - Continue ?", "POS");
}

// Runs one period report from warning to clean-up. Output 'P' connects the receipt printer, 'S'
// shows the form while the report runs, 'C' shows it only at the end, and 'D' sends the report
// engine's output directly to the printer. Report 6 asks for its date range first.
void TfPrintForm::RunEndOfDay(int ReportNo, bool Crystal, char Output) {
    // The open-tables question comes before anything is cleared or connected, so declining leaves
    // the last preview and the printer untouched.
    if (Ini && Ini->ReadBoolSetting(sidWarnOpenSales) && Store && Store->IsTableService() && ReportNo >= 1 &&
        ReportNo <= 5 && !WarnOpenTables())
        return;
    ClearMemo();
    PosPrinter.DoShowPreview();
    if (Output == 'P') PosPrinter.ConnectReceiptPrinter();
    PosPrinter.SpoolOutput = true;
    PosPrinter.Echo = true;
    PosPrinter.LineBuffer.clear();
    // Stays true only if a report was run; it keeps the final preview from opening after a
    // declined date range or a missing report maker.
    bool done = true;
    try {
        std::unique_ptr<TEndOfDay> eod = MakeEndOfDay ? MakeEndOfDay(Crystal) : nullptr;
        if (!eod) {
            NotYet(QStringLiteral("Period report %1").arg(ReportNo));
            done = false;
        } else if (ReportNo == 6) {
            // Hidden first so that exec() can show the form modally on the date page.
            hide();
            ID_StartDate->setDate(ToQDate(TDateTime{Config().Reports.GetLastStartDate()}));
            ID_EndDate->setDate(ToQDate(TDateTime{Config().Reports.GetLastEndDate()}));
            SelectPage(pgDateToDate);
            if (exec() == QDialog::Accepted)
                eod->DateToDate(TDateTime{Config().Reports.GetLastStartDate()},
                                TDateTime{Config().Reports.GetLastEndDate()});
            else
                done = false;
        } else {
            if (Output == 'S') show();
            eod->RunReport(ReportNo);
        }
        if (Crystal) {
            // The engine works from the template in the terminal's directory. Its page is selected
            // afterwards because PosPrinterHidePreview keeps the page only if it is already
            // current.
            const std::string file = JoinPath(TerminalDir(), "EODReport.rpt");
            if (RunCrystalReport) RunCrystalReport(file, 1, Output == 'D');
            SelectPage(pgCrystal);
        } else {
            SelectPage(pgPrint);
        }
        if (done && (Output == 'C' || Output == 'S')) PosPrinter.DoHidePreview();
    } catch (...) {
        // The same clean-up as on the normal way out, so that a failed or aborted report does not
        // leave echo on or the printer connected; the exception then goes on to the caller.
        PosPrinter.Echo = false;
        PosPrinter.DisconnectReceiptPrinter(1);
        PosPrinter.ClearPreviewFile();
        throw;
    }
    PosPrinter.Echo = false;
    PosPrinter.DisconnectReceiptPrinter(1);
    PosPrinter.ClearPreviewFile();
    // An empty preview file stays for the next reader.
    if (!PosPrinter.PreviewFile.empty()) {
        const int fd = ::open(PosPrinter.PreviewFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::close(fd);
    }
    // Reached only when no exception came through, so an aborted report opens no drawer.
    if ((ReportNo == 1 || ReportNo == 2) && Config().Printing.RptOpenDrawers) PosPrinter.OpenAllDrawers();
}

void TfPrintForm::PrintAttendanceReport() { Reports.PrintAttendanceReport(); }

// Gives the ready time for a kitchen docket, or an empty text when none is to be asked. Either the
// general setting or the current area's PrepTime entry turns the question on, and table actions 1
// and 8 suppress it in both cases.
std::string TfPrintForm::AskReadyTime() {
    const bool area = Ini && PosGlobals && Ini->ReadBool("Area." + PosGlobals->AreaName, "PrepTime", false);
    if (!(Ini && Ini->ReadBoolSetting(sidAskKitchenPrepTime)) && !area) return {};
    if (PosGlobals && (PosGlobals->TableAction == 1 || PosGlobals->TableAction == 8)) return {};
    TfReadyWhen dialog(Ini ? Ini->ReadIntSetting(sidPrepTimeStart) : 15, this);
    dialog.exec();
    return QToAnsi(dialog.eReadyAt->text());   // not stored: a time for the docket
}

void TfPrintForm::JournalShopper(const std::string& ShopperName) {
    PosPrinter.AddToJournal("** Shopper ** + " + ShopperName);
}

// Both Close buttons: the report engine's job and engine end with the form.
void TfPrintForm::CloseClick() {
    VornCrystal().CloseReport();
    reject();
}

// show() returns at once, so the engine's run continues. If RunEndOfDay then opens the final
// preview, PosPrinterHidePreview keeps this page and waits on it.
void TfPrintForm::ShowCrystalPage() {
    move(0, 0);
    SelectPage(pgCrystal);
    show();
}
