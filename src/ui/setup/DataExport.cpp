#include "ui/setup/DataExport.h"

#include <QCheckBox>
#include <QCoreApplication>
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

#include "bpl/setup/ZelCsvFiles.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/FileNames.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/PlaceholderForm.h"

namespace {
QPlainTextEdit* NewLog(const char* Name, QWidget* Parent) {
    auto* m = new QPlainTextEdit(Parent);
    m->setObjectName(Name);
    m->setReadOnly(true);
    return m;
}

QWidget* NotYetPage(const char* Name, const QString& What, QWidget* Parent) {
    auto* w = new QWidget(Parent);
    w->setObjectName(Name);
    auto* l = new QVBoxLayout(w);
    l->addWidget(new QLabel(TfPlaceholderForm::NotYet(What), w));
    return w;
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

    FPages->addWidget(log);                                                         // 0 Log
    FPages->addWidget(new QWidget(FPages));                                         // 1 Menu: the log is shown
    FPages->addWidget(plu);                                                         // 2 Plu
    FPages->addWidget(NotYetPage("TabSheet4", "Update Scale with the Prices", FPages));   // 3 PrnSc
    FPages->addWidget(NotYetPage("tsExcel", "Export Sales History to Excel", FPages));    // 4 Excel
    FPages->addWidget(new QWidget(FPages));                                         // 5 DaysData: the log is shown
    FPages->addWidget(NotYetPage("shPlu2Csv", "Export PLUs to Excel", FPages));           // 6 PluXl

    Timer = new QTimer(this);
    Timer->setInterval(2000);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, &QDialog::accept);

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
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    FJobs->OnChooseFiles = [this](std::vector<std::string>& Files) {
        const QStringList chosen = QFileDialog::getOpenFileNames(
            this, QString(), AnsiToQ(PosGlobals ? PosGlobals->DataPath() : std::string()));
        for (const auto& f : chosen) Files.push_back(QToAnsi(f));
        return !Files.empty();
    };
    FJobs->OnAskPassword = [this](std::string& Password) {
        bool ok = false;
        const QString p = QInputDialog::getText(this, "Online Update", "Password of the update server",
                                                QLineEdit::Password, QString(), &ok);
        Password = QToAnsi(p);
        return ok;
    };
}

TfExportForm::~TfExportForm() = default;

QPlainTextEdit* TfExportForm::CurrentLog() const { return FPage == 2 ? Memo2 : Memo1; }

void TfExportForm::SelectPage(int Page) {
    FPage = Page;
    FPages->setCurrentIndex(Page == 1 || Page == 5 ? 0 : Page);
}

void TfExportForm::ShowPage(int Page) {
    SelectPage(Page);
    exec();
}

void TfExportForm::ShowPluExport() {
    if (PosGlobals) PosGlobals->MessageOk(QToAnsi(TfPlaceholderForm::NotYet("Export PLUs to Excel")), "Export");
}

void TfExportForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (FStarted) return;
    FStarted = true;
    // The job starts once the form is on screen.
    QMetaObject::invokeMethod(this, [this] { RunPageJob(); }, Qt::QueuedConnection);
}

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
    case 2: SendItems(true); break;
    case 5: end = FJobs->ResendDaysData(); break;
    default: break;
    }
    FJobDone = true;
    if (end == TEnd::CloseNow) {
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
        return;
    }
    if (end == TEnd::CloseLater) Timer->start();
    if (FPage == 0 || FPage == 5) btnClose->setVisible(true);
}

void TfExportForm::SendItems(bool SendAll) {
    FJobs->SendMenu = chSendMenu->isChecked();
    FJobs->SendItemUpdates(SendAll);
}

std::unique_ptr<TfExport> MakeExportForm(QWidget* Owner) { return std::make_unique<TfExportForm>(Owner); }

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
    ImportPLUsFromCsv(QToAnsi(ask.selectedFiles().front()));
}
