/*
 * A modal form takes samples from a fingerprint reader and closes with the code of the clerk whose
 * template matches. The constructor creates the reader and starts the capture, which hands samples
 * to SampleReady; a match stores FCode and accepts the dialog, while a failed sample leaves it
 * open for another try. Execute copies the keyboard's Logon and Logoff states into the form's own
 * buttons and back around the modal loop. The destructor ends the capture.
 */
#include "ui/sale/FingerPrint.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/FileNames.h"
#include "ui/services/AnsiText.h"

TfFingerPrintForm::TfFingerPrintForm(QPushButton* KeyOn, QPushButton* KeyOff, QWidget* parent)
    : QDialog(parent), FKeyOn(KeyOn), FKeyOff(KeyOff) {
    setObjectName("fFingerPrint");
    setWindowTitle(QStringLiteral("Clerk Registration"));
    resize(520, 380);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Press Fingerprint Reader"), this);
    Label1->setObjectName("Label1");
    QFont f = Label1->font();
    f.setPointSize(18);
    f.setBold(true);
    Label1->setFont(f);
    Label1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Label1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    layout->addWidget(Memo1);
    auto* row = new QHBoxLayout;
    btnOn = new QPushButton(QStringLiteral("Logon"), this);
    btnOn->setObjectName("btnOn");
    btnOff = new QPushButton(QStringLiteral("Logoff"), this);
    btnOff->setObjectName("btnOff");
    // Grouped, and both may be up.
    for (QPushButton* b : {btnOn, btnOff}) {
        b->setCheckable(true);
        b->setMinimumHeight(48);
        b->hide();
        row->addWidget(b);
    }
    // Only a button going down releases the other one. The release fires toggled(false), which
    // does nothing, so the two handlers do not chase each other and both buttons can be up.
    connect(btnOn, &QPushButton::toggled, this, [this](bool down) {
        if (down) btnOff->setChecked(false);
    });
    connect(btnOff, &QPushButton::toggled, this, [this](bool down) {
        if (down) btnOn->setChecked(false);
    });
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName("btnClose");
    btnClose->setMinimumHeight(48);
    row->addWidget(btnClose);
    layout->addLayout(row);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    std::string error;
    if (FingerReaderFactory()) FReader = FingerReaderFactory()();
    // FReader is set before the capture starts, because SampleReady uses it. With no reader
    // factory the pointer stays null, && skips the start and FCapturing is false.
    FCapturing = FReader && FReader->StartCapture([this](const std::string& s) { SampleReady(s); }, error);
    if (!FCapturing) {
        if (PosGlobals) {
            // The log entry needs an error text from the reader; the operator's message appears
            // without one too.
            if (!error.empty()) PosGlobals->BugTrack("Fingerprint reader: " + error);
            PosGlobals->MessageOk("Could not initialise FingerPrint subsystem", "Sorry");
        }
    }
}

TfFingerPrintForm::~TfFingerPrintForm() {
    if (FReader && FCapturing) {
        // An exception leaving a destructor would end the program, so a failed stop is swallowed.
        try {
            FReader->StopCapture();
        } catch (...) {
        }
    }
}

std::string TfFingerPrintForm::Execute(std::string& ClerkCode) {
    ClerkCode = Execute();
    return ClerkCode;
}

std::string TfFingerPrintForm::Execute() {
    // isVisibleTo asks whether the key itself is hidden within its parent, so the answer does not
    // depend on the parent window being on screen.
    const bool keys = FKeyOn && FKeyOn->isVisibleTo(FKeyOn->parentWidget());
    btnOn->setVisible(keys);
    btnOff->setVisible(keys);
    if (FKeyOn) btnOn->setChecked(FKeyOn->isChecked());
    if (FKeyOff) btnOff->setChecked(FKeyOff->isChecked());
    exec();
    // The states go back to the keyboard even when the form is closed without a match; FCode is
    // then still empty.
    if (FKeyOn) FKeyOn->setChecked(btnOn->isChecked());
    if (FKeyOff) FKeyOff->setChecked(btnOff->isChecked());
    return FCode;
}

void TfFingerPrintForm::SampleReady(const std::string& Sample) {
    std::string features;
    if (const int code = FReader->ExtractFeatures(Sample, features); code != 0) {
        Memo1->appendPlainText(QStringLiteral("Failed to extract, code %1").arg(code));
        return;
    }
    const TFingerMatch m = IdentifyFinger(*FReader, features, FingerPrintFolder(TerminalDir()));
    for (const std::string& name : m.Skipped)
        Memo1->appendPlainText(QStringLiteral("Could not read the fingerprint template ") + AnsiToQ(name));
    if (m.Result == TFingerMatch::NotFound) {
        Memo1->appendPlainText(QStringLiteral("Match not found"));
        return;
    }
    // The file name is the clerk's code: the memo names the clerk's number instead.
    std::string number;
    // The lookup serves the memo text alone. If it fails, the number stays empty and the match
    // still counts.
    try {
        TPosClerk clerk;
        if (clerk.FindByCode(m.Code) == 0) number = clerk.ClerkNumber();
    } catch (const std::exception&) {
    }
    const size_t b = number.find_first_not_of(' ');
    Memo1->appendPlainText(QStringLiteral("Match found: clerk ") + AnsiToQ(b == std::string::npos ? "" : number.substr(b)));
    // Stored before accept, since Execute returns FCode once the modal loop ends.
    FCode = m.Code;
    accept();
}
