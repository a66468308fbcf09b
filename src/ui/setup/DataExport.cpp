/*
 * Runs the data exports from one modal dialog: logged jobs that send reports and items, a sales
 * CSV with a chosen set of columns, a scale file and an item CSV, plus a separate prompt that
 * imports items. SelectPage records a page number; when the dialog is first shown, showEvent
 * queues RunPageJob, which starts the job belonging to that number, while the other pages wait for
 * their buttons. The jobs sit in FJobs and reach the screen through its callbacks, with CurrentLog
 * picking the memo. Code that reads the shared data-module tables borrows them through TOpenFor,
 * and both CSV pages save the column choice before a file is written.
 */
#include "ui/setup/DataExport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QListWidget>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/setup/ZelCsvFiles.h"
#include "bpl/setup/ZelScaleFile.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"
#include "common/FileNames.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/ScreenHelpers.h"

namespace {
QPlainTextEdit* NewLog(const char* Name, QWidget* Parent) {
    auto* m = new QPlainTextEdit(Parent);
    m->setObjectName(Name);
    m->setReadOnly(true);
    return m;
}

// A list of the column picker: an entry dragged here from its partner list moves over.
class TExcelList : public QListWidget {
public:
    TExcelList(const char* Name, QWidget* Parent) : QListWidget(Parent) {
        setObjectName(Name);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
    }
    // The one list whose drags are accepted, compared by address with the source of the drag.
    // BuildExcelPage sets it on both lists, so each must outlive the other's drag events.
    QListWidget* Partner = nullptr;
    // Does the actual move. The list itself transfers no items on a drop, so without this callback
    // a drop changes nothing.
    std::function<void()> OnDropFromPartner;

protected:
    // A drag from another application has no source widget here, so it fails this test too once
    // Partner is set.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->source() == Partner) e->acceptProposedAction();
        else e->ignore();   // within one list: refused
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->source() == Partner) e->acceptProposedAction();
        else e->ignore();
    }
    void dropEvent(QDropEvent* e) override {
        if (e->source() != Partner) return e->ignore();
        // After a MoveAction Qt would have the source list remove the dragged rows itself;
        // IgnoreAction leaves both lists alone until ShowExcelLists refills them.
        e->setDropAction(Qt::IgnoreAction);   // the lists are redrawn from the choice
        e->accept();
        // Queued so that this handler returns before the callback clears and refills the two lists
        // taking part in the drag.
        if (OnDropFromPartner) QMetaObject::invokeMethod(this, OnDropFromPartner, Qt::QueuedConnection);
    }
};

QPushButton* NewButton(const char* Name, const QString& Text, QWidget* Parent) {
    auto* b = new QPushButton(Text, Parent);
    b->setObjectName(Name);
    return b;
}

std::vector<std::string> FieldNames(TDbfTable& T) {
    std::vector<std::string> names;
    for (int i = 0; i < T.FieldCount(); ++i) names.push_back(T.Fields(i).FieldName());
    return names;
}

// A data-module table opened on a tag for one job, and left as it was found.
class TOpenFor {
public:
    // The index name and open state are taken before anything changes, and the table is closed
    // before its index is switched. Passing the table's own IndexName as Tag keeps the present
    // order and merely makes sure that the table is open.
    TOpenFor(TDMTable& T, const std::string& Tag) : FTable(T), FKeep(T.IndexName), FWasOpen(T.Active()) {
        if (FWasOpen) T.Close();
        T.IndexName = Tag;
        T.Open();
    }
    // Undoes the constructor in reverse: close, put the old index back, and reopen if the table
    // was open before. Exceptions stop here, because one leaving a destructor would end the
    // program.
    ~TOpenFor() {
        try {
            FTable.Close();
            FTable.IndexName = FKeep;
            if (FWasOpen) FTable.Open();
        } catch (...) {
        }
    }
    // A copy would restore the same table a second time, possibly while another job is using it.
    TOpenFor(const TOpenFor&) = delete;
    TOpenFor& operator=(const TOpenFor&) = delete;

private:
    TDMTable& FTable;
    std::string FKeep;
    bool FWasOpen;
};

// Builds the whole text first and writes it to Path plus ".tmp", so an existing file is untouched
// until the final rename. Every line gets CR LF, the last one too: "a" and "b" become six bytes.
// An empty list gives an empty file and still counts as success.
bool WriteLines(const std::string& Path, const std::vector<std::string>& Lines) {
    std::string text;
    for (const auto& l : Lines) text += l + "\r\n";
    const std::string temp = Path + ".tmp";
    // Binary mode keeps the C library from translating the line ends already in the text.
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the test so the file is closed even after a short write. Its result
    // matters because buffered bytes may reach the disk only then. Whichever step fails, the
    // temporary file is removed.
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), Path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

TfExportForm::TfExportForm(QWidget* Owner) : QDialog(Owner), FJobs(std::make_unique<TExportJobs>()) {
    setObjectName("fExport");
    setWindowTitle("Export");
    resize(640, 480);
    auto* top = new QVBoxLayout(this);
    FPages = new QStackedWidget(this);
    top->addWidget(FPages);

    auto* log = new QWidget(FPages);
    log->setObjectName("TabSheet1");
    auto* ll = new QVBoxLayout(log);
    Memo1 = NewLog("Memo1", log);
    ll->addWidget(Memo1);
    btnClose = new QPushButton("Close", log);
    btnClose->setObjectName("btnClose");
    // Hidden while a job runs; RunPageJob shows it, at once for page 1 and after the job for pages
    // 0 and 5.
    btnClose->setVisible(false);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    ll->addWidget(btnClose, 0, Qt::AlignRight);

    auto* plu = new QWidget(FPages);
    plu->setObjectName("TabSheet3");
    auto* pl = new QVBoxLayout(plu);
    Memo2 = NewLog("Memo2", plu);
    pl->addWidget(Memo2);
    auto* row = new QHBoxLayout;
    chSendMenu = new QCheckBox("Send menu also ", plu);
    chSendMenu->setObjectName("chSendMenu");
    row->addWidget(chSendMenu);
    row->addStretch();
    for (int tag = 0; tag < 2; ++tag) {
        auto* b = new QPushButton(tag == 0 ? "Send All" : "Send Changed", plu);
        b->setObjectName(tag == 0 ? "btnSendAll" : "btnSendChanged");
        connect(b, &QPushButton::clicked, this, [this, tag] { SendItems(tag == 0); });
        row->addWidget(b);
    }
    auto* close2 = new QPushButton("Close", plu);
    close2->setObjectName("btnClosePlu");
    connect(close2, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close2);
    pl->addLayout(row);

    // The order of these calls gives each page its stack index, and SelectPage uses page numbers
    // as indexes. The blank widgets at 1 and 5 are never shown but keep the later pages in place;
    // dropping one would make page 6 open the wrong widget.
    FPages->addWidget(log);                                                         // 0 Log
    FPages->addWidget(new QWidget(FPages));                                         // 1 Menu: the log is shown
    FPages->addWidget(plu);                                                         // 2 Plu
    FPages->addWidget(BuildScalePage());                                            // 3 PrnSc
    FPages->addWidget(BuildExcelPage());                                            // 4 Excel
    FPages->addWidget(new QWidget(FPages));                                         // 5 DaysData: the log is shown
    FPages->addWidget(BuildPluXlPage());                                            // 6 PluXl

    Timer = new QTimer(this);
    // Leaves the last log lines readable for two seconds when a job ends with CloseLater.
    Timer->setInterval(2000);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, &QDialog::accept);

    // Append continues the last line, otherwise a new paragraph starts: "Sending" followed by an
    // appended " ok" reads "Sending ok" on one line. The memo is looked up at each call, so the
    // text follows the current page.
    FJobs->OnLog = [this](const std::string& Text, bool Append) {
        QPlainTextEdit* m = CurrentLog();
        QString t = AnsiToQ(Text);
        t.replace("\r\n", "\n");
        if (Append) {
            m->moveCursor(QTextCursor::End);
            m->insertPlainText(t);
        } else {
            m->appendPlainText(t);
        }
        // The jobs run on the user interface thread, so the log would not repaint without this.
        // User input is held back, otherwise a click could start a second job inside the first.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Returns false when the dialog is cancelled and nothing is in Files. One path that
    // ChosenPathText refuses drops the whole selection, so a job never gets part of what was
    // picked.
    FJobs->OnChooseFiles = [this](std::vector<std::string>& Files) {
        const QStringList chosen = QFileDialog::getOpenFileNames(
            this, QString(), AnsiToQ(PosGlobals ? PosGlobals->DataPath() : std::string()));
        for (const auto& f : chosen) {
            std::string file;
            if (!ChosenPathText(f, "The file to send", nullptr, file)) {
                Files.clear();
                return false;
            }
            Files.push_back(file);
        }
        return !Files.empty();
    };
    FJobs->OnAskPassword = [this](std::string& Password) {
        bool ok = false;
        const QString p = QInputDialog::getText(this, "Online Update", "Password of the update server",
                                                QLineEdit::Password, QString(), &ok);
        Password = QToAnsi(p);
        // The flag, not the text, tells a cancelled prompt from an empty password: both leave
        // Password empty.
        return ok;
    };
}

TfExportForm::~TfExportForm() = default;

// Pages 2 and 3 have memos of their own; the other numbers fall to Memo1, which pages 1 and 5 need
// because they display the log page.
QPlainTextEdit* TfExportForm::CurrentLog() const { return FPage == 2 ? Memo2 : FPage == 3 ? Memo3 : Memo1; }

// FPage keeps the number asked for even when another widget is displayed. SelectPage(5) shows
// stack index 0, yet RunPageJob still sees 5 and resends the days' data. Pages 4 and 6 are
// refilled from the configuration at each selection.
void TfExportForm::SelectPage(int Page) {
    FPage = Page;
    FPages->setCurrentIndex(Page == 1 || Page == 5 ? 0 : Page);
    if (Page == 4) tsExcelShow();
    if (Page == 6) shPlu2CsvShow();
}

// Blocks until the dialog closes. The page must be selected before exec, since showing the form
// queues the job for whatever FPage then holds.
void TfExportForm::ShowPage(int Page) {
    SelectPage(Page);
    exec();
}

void TfExportForm::ShowPluExport() {
    setWindowTitle("Export PLUs to Excel");
    SelectPage(6);
    exec();
}

// ---- page 4: sales.csv

QWidget* TfExportForm::BuildExcelPage() {
    auto* w = new QWidget(FPages);
    w->setObjectName("tsExcel");
    auto* g = new QVBoxLayout(w);
    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* middle = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    auto* relevant = new TExcelList("lbExcelRelevant", w);
    auto* exported = new TExcelList("lbExcelExported", w);
    relevant->Partner = exported;
    exported->Partner = relevant;
    // The callback belongs to the list that receives the drop, so a drop on the relevant fields
    // means a column leaves the export. Only the opposite direction asks for a title.
    relevant->OnDropFromPartner = [this] { MoveExcelField(false, false); };
    exported->OnDropFromPartner = [this] { MoveExcelField(true, true); };
    lbExcelRelevant = relevant;
    lbExcelExported = exported;
    connect(lbExcelRelevant, &QListWidget::itemDoubleClicked, this, [this] { MoveExcelField(true, true); });
    connect(lbExcelExported, &QListWidget::itemDoubleClicked, this, [this] { MoveExcelField(false, false); });
    left->addWidget(new QLabel("Relevant fields", w));
    left->addWidget(lbExcelRelevant);
    right->addWidget(new QLabel("Exported fields", w));
    right->addWidget(lbExcelExported);
    btnExcelRight = NewButton("btnExcelRight", ">", w);
    btnExcelLeft = NewButton("btnExcelLeft", "<", w);
    Button3 = NewButton("Button3", ">>", w);
    Button4 = NewButton("Button4", "<<", w);
    Button5 = NewButton("Button5", "Ins Blank", w);
    middle->addStretch();
    for (QPushButton* b : {btnExcelRight, btnExcelLeft, Button3, Button4, Button5}) middle->addWidget(b);
    middle->addStretch();
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addLayout(right, 1);
    g->addLayout(lists, 1);
    connect(btnExcelRight, &QPushButton::clicked, this, [this] { MoveExcelField(true, true); });
    connect(btnExcelLeft, &QPushButton::clicked, this, [this] { MoveExcelField(false, false); });
    // With All set the title flag is not looked at: the whole list moves without a prompt for each
    // column.
    connect(Button3, &QPushButton::clicked, this, [this] { MoveExcelField(true, false, true); });
    connect(Button4, &QPushButton::clicked, this, [this] { MoveExcelField(false, false, true); });
    connect(Button5, &QPushButton::clicked, this, [this] { InsertBlank(); });
    auto* hint = new QLabel("Hint: you can double click and drag and drop items in the list boxes", w);
    hint->setObjectName("lblExcelHint");
    g->addWidget(hint);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Start Date", w));
    dtExcelStart = new QDateEdit(w);
    dtExcelStart->setObjectName("dtExcelStart");
    bottom->addWidget(dtExcelStart);
    bottom->addWidget(new QLabel("End Date", w));
    dtExcelEnd = new QDateEdit(w);
    dtExcelEnd->setObjectName("dtExcelEnd");
    bottom->addWidget(dtExcelEnd);
    for (QDateEdit* d : {dtExcelStart, dtExcelEnd}) {
        d->setDisplayFormat("dd/MM/yyyy");
        d->setCalendarPopup(true);
    }
    chExcelSkipPrep = new QCheckBox("Skip condiments and prepitems", w);
    chExcelSkipPrep->setObjectName("chExcelSkipPrep");
    bottom->addWidget(chExcelSkipPrep);
    bottom->addStretch();
    btnExcel = NewButton("btnExcel", "Export", w);
    connect(btnExcel, &QPushButton::clicked, this, [this] { btnExcelClick(); });
    bottom->addWidget(btnExcel);
    auto* close = NewButton("btnCloseExcel", "Close", w);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    g->addLayout(bottom);
    return w;
}

// Prepares the column picker from the saved choice and sets both dates to today. The sales tables
// are opened just long enough to read their field names. Without a data module, or when opening
// fails, the lists are still loaded, with no field names to work from.
void TfExportForm::tsExcelShow() {
    tConfig& c = Config();
    chExcelSkipPrep->setChecked(c.UI.UtilExcelSkipPreps);
    const TDateTime today = TClock::Today();
    const TDateParts d = DecodeDate(today);
    for (QDateEdit* e : {dtExcelStart, dtExcelEnd}) e->setDate(QDate(d.Year, d.Month, d.Day));
    std::vector<std::string> head, lines;
    if (DM) {
        try {
            TOpenFor h(DM->tPosHead, ""), l(DM->tPosLine, "");
            head = FieldNames(DM->tPosHead);
            lines = FieldNames(DM->tPosLine);
        } catch (const std::exception& e) {
            if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The sales tables", "read"), "Export");
        }
    }
    FExcel.Load(head, lines, ConfigLines(c.ExcelExport.ExcludedFields), ConfigLines(c.ExcelExport.LastFields),
                ConfigLines(c.ExcelExport.LastAliases));
    ShowExcelLists();
}

// Redraws both lists from FExcel, in its order, so a row number is also an index into Relevant or
// Exported. MoveExcelField depends on that.
void TfExportForm::ShowExcelLists() {
    const auto fill = [](QListWidget* list, const std::vector<TExcelColumn>& cols, int keep) {
        list->clear();
        for (const auto& c : cols) {
            QString shown = AnsiToQ(c.Title);
            // A blank column shows as BLANK while its title is still the generated name; once
            // retitled, it shows the title.
            if (c.Name.rfind("!blank", 0) == 0 && c.Title == c.Name) shown = "BLANK";
            list->addItem(shown);
        }
        // Keeps the selection near its old place: after the last of eight rows moves away, keep is
        // 7 and the clamp gives 6. A list with no current row passes -1 and gets row 0. The count
        // test is required because clamp needs an upper bound of at least 0.
        if (list->count() > 0) list->setCurrentRow(std::clamp(keep, 0, list->count() - 1));
    };
    // The current row is read as an argument, before fill clears the list and loses it.
    fill(lbExcelRelevant, FExcel.Relevant, lbExcelRelevant->currentRow());
    fill(lbExcelExported, FExcel.Exported, lbExcelExported->currentRow());
}

// Changes FExcel first and then redraws, so the lists never hold a state of their own. A drop
// arrives here without a row; the source list's current row says which column was dragged.
void TfExportForm::MoveExcelField(bool ToExported, bool AskTitle, bool All) {
    if (All) {
        if (ToExported) FExcel.ExportAll();
        else FExcel.UnexportAll();
        ShowExcelLists();
        return;
    }
    QListWidget* from = ToExported ? lbExcelRelevant : lbExcelExported;
    const int row = from->currentRow();
    // A row can be current without being selected, for instance after Ctrl-click deselects it;
    // such a row is not moved.
    if (row < 0 || !from->currentItem() || !from->currentItem()->isSelected()) return;
    if (!ToExported) {
        FExcel.Unexport(static_cast<size_t>(row));
    } else {
        std::string title = FExcel.Relevant[static_cast<size_t>(row)].Title;
        if (AskTitle && PosGlobals) {
            try {
                title = PosGlobals->KeyBoardText(title, 60, "Enter exported name", true);
            } catch (const EAbort&) {
                // Cancelling the keyboard leaves the column where it was; nothing in FExcel has
                // changed yet.
                return;
            }
        }
        FExcel.Export(static_cast<size_t>(row), title);
    }
    ShowExcelLists();
}

// Adds an empty column to the export. The generated name is offered as its title, and the column
// is added only after the title is accepted, so a cancel leaves the choice unchanged.
void TfExportForm::InsertBlank() {
    std::string title = FExcel.NextBlank();
    if (PosGlobals) {
        try {
            title = PosGlobals->KeyBoardText(title, 60, "Enter exported name", true);
        } catch (const EAbort&) {
            return;
        }
    }
    FExcel.AddBlank(title);
    ShowExcelLists();
}

// Collects all lines in memory first, so a failed read writes no file. The order is collect, save
// the choice, then report or write; the saved choice therefore survives an empty range and a
// failure.
void TfExportForm::btnExcelClick() {
    TSalesCsvRange range;
    const QDate s = dtExcelStart->date(), e = dtExcelEnd->date();
    range.Start = EncodeDate(s.year(), s.month(), s.day());
    range.End = EncodeDate(e.year(), e.month(), e.day());
    range.SkipPreps = chExcelSkipPrep->isChecked();
    std::vector<std::string> lines;
    bool failed = false;
    if (DM) {
        if (PosGlobals) PosGlobals->ShowProgress("Collecting data...");
        try {
            // The scope of these two guards ends with the try block, so both tables are back as
            // they were before any message or file dialog work below.
            TOpenFor head(DM->tPosHead, ""), line(DM->tPosLine, "POSNUMLN");
            lines = SalesCsvLines(DM->tPosHead, DM->tPosLine, FExcel.Exported, range, [](int p) {
                if (PosGlobals) PosGlobals->SetProgress(p);
            });
        } catch (const std::exception& x) {
            failed = true;
            if (PosGlobals) {
                // The progress display goes before the message is put up; the call after the try
                // block handles the successful case.
                PosGlobals->HideProgress();
                PosGlobals->MessageOk(FailureText(x, "The sales", "exported"), "Export");
            }
        }
        if (PosGlobals && !failed) PosGlobals->HideProgress();
    }
    // the choice is kept whatever the range held
    tConfig& c = Config();
    c.ExcelExport.LastFields = ConfigText(FExcel.Names());
    c.ExcelExport.LastAliases = ConfigText(FExcel.Titles());
    c.UI.UtilExcelSkipPreps = range.SkipPreps;
    c.Save();
    if (failed) return;
    // A single line counts as no sales, and so does the empty list left when there is no data
    // module.
    if (lines.size() <= 1) {
        if (PosGlobals) PosGlobals->MessageOk("Nothing to export for the date range given", "Sorry");
        return;
    }
    const std::string path = JoinPath(TerminalDir(), "sales.csv");
    if (!WriteLines(path, lines)) {
        if (PosGlobals) PosGlobals->MessageOk("Could not write " + path, "Export");
        return;
    }
    if (OpenFile) OpenFile(path);
}

// ---- page 3: the printing scales' file

QWidget* TfExportForm::BuildScalePage() {
    auto* w = new QWidget(FPages);
    w->setObjectName("TabSheet4");
    auto* l = new QVBoxLayout(w);
    Memo3 = NewLog("Memo3", w);
    l->addWidget(Memo3);
    auto* row = new QHBoxLayout;
    row->addStretch();
    btnPrnSc = NewButton("btnPrnSc", "Update", w);
    connect(btnPrnSc, &QPushButton::clicked, this, [this] { btnPrnScClick(); });
    row->addWidget(btnPrnSc);
    auto* close = NewButton("btnClosePrnSc", "Close", w);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    l->addLayout(row);
    return w;
}

// Builds the file text, writes it and then starts the scale program, in that order, so the program
// is not started when an earlier step throws. Progress goes through OnLog and lands in Memo3
// because this page is number 3.
void TfExportForm::btnPrnScClick() {
    Memo3->clear();
    const auto log = [this](const std::string& Text) {
        if (FJobs->OnLog) FJobs->OnLog(Text, false);
    };
    log("Preparing PLU table...");
    const TCfgPrintScale& cfg = Config().PrintScale;
    TScaleFileSettings s;
    s.PluLength = cfg.PluLength;
    s.BarcodeFmt = cfg.BarcodeFmt;
    s.FlagCode = cfg.FlagCode;
    try {
        // Thrown inside the try block on purpose: it is caught below and reported like other job
        // errors.
        if (!DM) throw EPosError("The data module is not open");
        std::string text;
        {
            // The inner block gives the item table back before the file is written and the program
            // is started.
            TOpenFor items(DM->tPLU_, DM->tPLU_.IndexName);
            text = ScaleFileText(DM->tPLU_, s, TClock::Today(), log);
        }
        WriteScaleFile(cfg.WedderburnDir, text, log);
        log("Starting WCCP program...");
        StartScaleProgram(cfg.WedderburnDir);
        log("Complete");
    } catch (const EAbort&) {
        // An abort passes on up instead of being reported as an error.
        throw;
    } catch (const std::exception& e) {
        FJobs->ReportError(e);
    }
}

// ---- page 6: plu.csv

QWidget* TfExportForm::BuildPluXlPage() {
    auto* w = new QWidget(FPages);
    w->setObjectName("shPlu2Csv");
    auto* l = new QVBoxLayout(w);
    l->addWidget(new QLabel("Fields to export", w));
    chlPluXl = new QListWidget(w);
    chlPluXl->setObjectName("chlPluXl");
    chlPluXl->setFlow(QListView::TopToBottom);
    chlPluXl->setWrapping(true);
    chlPluXl->setResizeMode(QListView::Adjust);
    chlPluXl->setGridSize(QSize(200, 26));
    // Nine rows of 26 plus 8 make 242 pixels. The list fills downwards and wraps at this height,
    // so changing the grid height alone would alter the number of columns.
    chlPluXl->setFixedHeight(9 * 26 + 8);   // three columns of nine
    for (const auto& n : kPluXlFields) {
        auto* item = new QListWidgetItem(AnsiToQ(n), chlPluXl);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    l->addWidget(chlPluXl);
    l->addStretch();
    auto* row = new QHBoxLayout;
    row->addStretch();
    RzBitBtn5 = NewButton("RzBitBtn5", "Export", w);
    connect(RzBitBtn5, &QPushButton::clicked, this, [this] { RzBitBtn5Click(); });
    row->addWidget(RzBitBtn5);
    auto* close = NewButton("btnClosePluXl", "Close", w);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    l->addLayout(row);
    return w;
}

// Ticks the fields saved last time. The first two rows are ticked whatever was saved, and lose the
// enabled flag so the user cannot untick them. A saved name that is no longer in the list is
// ignored.
void TfExportForm::shPlu2CsvShow() {
    const std::vector<std::string> last = SplitCsv(Config().UI.LastCsvPluFields);
    for (int i = 0; i < chlPluXl->count(); ++i) {
        QListWidgetItem* item = chlPluXl->item(i);
        const std::string name = QToAnsi(item->text());   // not typed: the list's own field names
        const bool fixed = i < 2;   // plu_num and caption always lead
        item->setFlags(fixed ? Qt::ItemIsUserCheckable : (Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
        const bool on = fixed || std::find(last.begin(), last.end(), name) != last.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Names are gathered in list order, not in the order they were ticked, with the first two always
// included. The lines are prepared before the file dialog opens, so a read failure ends the export
// without asking for a file name.
void TfExportForm::RzBitBtn5Click() {
    std::vector<std::string> names;
    for (int i = 0; i < chlPluXl->count(); ++i)
        if (i < 2 || chlPluXl->item(i)->checkState() == Qt::Checked) names.push_back(QToAnsi(chlPluXl->item(i)->text()));   // not typed: the list's own field names
    tConfig& c = Config();
    c.UI.LastCsvPluFields = CsvLine(names);
    // Saved here so the ticked fields are remembered even if the file dialog is cancelled.
    c.Save();
    std::vector<std::string> lines;
    try {
        // The question is put even when there is no data module. Answering no, or having no
        // module, passes a null table, so no items are read.
        if (PosGlobals && PosGlobals->MessageYesNo("Export data also?", "POS") && DM) {
            TOpenFor items(DM->tPLU_, DM->tPLU_.IndexName);
            lines = PluCsvLines(names, &DM->tPLU_);
        } else {
            lines = PluCsvLines(names, nullptr);
        }
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The items", "exported"), "Export");
        return;
    }
    // The file used last is proposed; on the first export it is plu.csv in the terminal's
    // directory.
    const std::string proposed = c.UI.LastCsvFile.empty() ? JoinPath(TerminalDir(), "plu.csv") : c.UI.LastCsvFile;
    QFileDialog ask(this, "Export PLUs to Excel", AnsiToQ(TerminalDir()), "Csv files (*.csv)");
    ask.setObjectName("dlgSavePlus");
    ask.setOption(QFileDialog::DontUseNativeDialog);
    ask.setAcceptMode(QFileDialog::AcceptSave);
    ask.selectFile(AnsiToQ(proposed));
    if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) {
        if (PosGlobals) PosGlobals->MessageOk("Cancelled by user", "POS");
        return;
    }
    std::string path;
    if (!ChosenPathText(ask.selectedFiles().front(), "The export file", nullptr, path)) return;
    // Remembered before writing, so the next export proposes this path even if the write fails.
    c.UI.LastCsvFile = path;
    c.Save();
    if (!WriteLines(path, lines)) {
        if (PosGlobals) PosGlobals->MessageOk("Could not write " + path, "Export");
        return;
    }
    if (OpenFile) OpenFile(path);
}

void TfExportForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Qt sends show events again when a hidden dialog is shown once more; the flag limits the
    // automatic job to one run for each form.
    if (FStarted) return;
    FStarted = true;
    // The job starts once the form is on screen.
    QMetaObject::invokeMethod(this, [this] { RunPageJob(); }, Qt::QueuedConnection);
}

// Runs the job for FPage and acts on how it ended. Pages 3, 4 and 6 have no automatic job, and
// pages 1 and 2 leave end at Stay, so those dialogs wait for the user to close them.
void TfExportForm::RunPageJob() {
    using TEnd = TExportJobs::TEnd;
    TEnd end = TEnd::Stay;
    switch (FPage) {
    case 0:
        FJobs->KeepHistory = FJobs->Append = true;
        end = FJobs->SendZReport();
        break;
    case 1:
        btnClose->setVisible(true);
        FJobs->OnlineUpdate();
        break;
    // Opening the item page sends all items at once; its buttons are for sending again.
    case 2: SendItems(true); break;
    case 5: end = FJobs->ResendDaysData(); break;
    default: break;
    }
    FJobDone = true;
    if (end == TEnd::CloseNow) {
        // Queued so this function finishes before the dialog is accepted and exec returns to its
        // caller.
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
        return;
    }
    // On page 0, for example, CloseLater starts the two-second timer and the Close button still
    // appears below, so the user can leave sooner.
    if (end == TEnd::CloseLater) Timer->start();
    if (FPage == 0 || FPage == 5) btnClose->setVisible(true);
}

// The menu box is read at each send. It starts unticked, so the automatic send on opening leaves
// the menu out unless the box was ticked beforehand.
void TfExportForm::SendItems(bool SendAll) {
    FJobs->SendMenu = chSendMenu->isChecked();
    FJobs->SendItemUpdates(SendAll);
}

// The returned pointer owns the form, although Owner is also its Qt parent. It has to be released
// before Owner is destroyed, since a Qt parent deletes its remaining children.
std::unique_ptr<TfExport> MakeExportForm(QWidget* Owner) { return std::make_unique<TfExportForm>(Owner); }

// Asks for an existing file, proposing the same plu.csv name that the item export starts with, and
// hands it to the import. A cancel is reported; a path refused by ChosenPathText ends the call
// with nothing imported.
void ImportPLUsAsked(QWidget* Owner) {
    QFileDialog ask(Owner, "Import PLUs from Excel", AnsiToQ(TerminalDir()), "Csv files (*.csv)");
    ask.setObjectName("dlgImportPlus");
    ask.setOption(QFileDialog::DontUseNativeDialog);
    ask.setAcceptMode(QFileDialog::AcceptOpen);
    ask.setFileMode(QFileDialog::ExistingFile);
    ask.selectFile(AnsiToQ(JoinPath(TerminalDir(), "plu.csv")));
    if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) {
        if (PosGlobals) PosGlobals->MessageOk("Cancelled by user", "POS");
        return;
    }
    std::string path;
    if (ChosenPathText(ask.selectedFiles().front(), "The import file", nullptr, path)) ImportPLUsFromCsv(path);
}
