/*
 * Settles which data folder and store server the terminal uses. ShowModal reads the stored pair
 * and opens the form only when DataPathReady refuses it. The folder box is filled through Browse
 * and ChooseDataFile, the server box by typing, and OK closes the form only when TypedText accepts
 * both texts. The pair is written back only after that OK; leaving the form in another way ends in
 * EAbort with nothing written.
 */
#include "ui/shell/DBPath.h"

#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "bpl/link/ZelChat.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelStartup.h"
#include "common/Errors.h"
#include "dbf/DbfAliases.h"
#include "ui/services/AnsiText.h"
#include "ui/services/TypedText.h"
#include "ui/services/ScreenHelpers.h"

namespace {
QPushButton* BigButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    QFont f = b->font();
    f.setPointSize(12);
    b->setFont(f);
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, p.color(QPalette::WindowText));
    b->setPalette(p);
    return b;
}
} // namespace

// The function lives in a static and is handed out by reference, so whatever is assigned to it
// answers the later calls in the whole process. The default one preselects PosSetup.dbf and
// accepts a single existing file.
std::function<bool(QWidget*, QString&)>& TfDBPath::FileDialog() {
    static std::function<bool(QWidget*, QString&)> dialog = [](QWidget* parent, QString& file) {
        QFileDialog d(parent, QStringLiteral("Locate database files"));
        PrepareFileDialog(d);
        d.setNameFilters({QStringLiteral("Database Files (*.dbf)"), QStringLiteral("Database Setup (PosSetup.dbf)")});
        d.selectNameFilter(QStringLiteral("Database Setup (PosSetup.dbf)"));
        d.selectFile(QStringLiteral("PosSetup.dbf"));
        d.setFileMode(QFileDialog::ExistingFile);
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
        file = d.selectedFiles().first();
        return true;
    };
    return dialog;
}

// A cancelled dialog, an empty FileDialog function and a refused path each return false with
// FileName untouched; only the refusal speaks through Say. Say is called without a check, so it
// must hold a function.
bool TfDBPath::ChooseDataFile(QWidget* parent, std::string& FileName, const std::function<void(const std::string&)>& Say) {
    QString chosen;
    if (!FileDialog() || !FileDialog()(parent, chosen)) return false;
    const TTypedText file = ChosenPathText(chosen, "Path to data base");
    if (!file.Ok()) {
        Say(file.Complaint);
        return false;
    }
    FileName = file.Text;
    return true;
}

TfDBPath::TfDBPath(QWidget* parent) : QDialog(parent) {
    setObjectName("fDBPath");
    setWindowTitle(QStringLiteral("DB Path"));
    auto* g = new QGridLayout(this);
    auto* caption = new QLabel(QStringLiteral("DB Path"), this);
    caption->setObjectName("lCaption");
    QFont cf = caption->font();
    cf.setPointSize(14);
    cf.setBold(true);
    caption->setFont(cf);
    g->addWidget(caption, 0, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Path to data base (PosSetup.DBF)"), this), 1, 0, 1, 3);
    ePath = new QLineEdit(this);
    ePath->setObjectName("ePath");
    ePath->setReadOnly(true);
    // QLineEdit has no clicked signal, so the form watches the box's events and eventFilter turns
    // a mouse release on it into Browse.
    ePath->installEventFilter(this);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName("btnBrowse");
    g->addWidget(ePath, 2, 0, 1, 2);
    g->addWidget(btnBrowse, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("Server address (name or IP address, e.g. 192.168.0.10)"), this), 3, 0, 1, 3);
    eServer = new QLineEdit(this);
    eServer->setObjectName("eServer");
    g->addWidget(eServer, 4, 0, 1, 3);
    btnAbort = BigButton(QStringLiteral("&Abort"), this);
    btnAbort->setObjectName("btnAbort");
    btnOK = BigButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    g->addWidget(btnAbort, 5, 0);
    g->addWidget(btnOK, 5, 2);
    connect(btnBrowse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { done(3); });  // mrAbort
    connect(btnOK, &QPushButton::clicked, this, [this, caption] {        // mrOk
        // told on the form itself: what no file can hold is never written as "?"
        std::vector<std::string> refused;
        // Only the complaints count here; the converted texts are dropped. Both boxes are checked
        // before the verdict, so one press of OK can report both.
        TypedText(ePath->text(), "Path to data base", refused);
        TypedText(eServer->text(), "Server address", refused);
        if (refused.empty()) done(1);
        else caption->setText(AnsiToQ("Sorry: " + RefusalText(refused)));
    });
    resize(520, 220);
}

bool TfDBPath::eventFilter(QObject* o, QEvent* e) {
    if (o == ePath && e->type() == QEvent::MouseButtonRelease) {
        Browse();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void TfDBPath::Browse() {
    std::string file;
    auto* caption = findChild<QLabel*>(QStringLiteral("lCaption"));
    const auto say = [caption](const std::string& Complaint) {
        if (caption) caption->setText(AnsiToQ("Sorry: " + Complaint));
    };
    if (!ChooseDataFile(this, file, say)) return;
    // Keeps the folder, not the file, and ends it with one slash: /data/pos/PosSetup.dbf becomes
    // /data/pos/, while a file in the root gives "/", which gets no second one.
    std::string folder = std::filesystem::path(file).parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    ePath->setText(AnsiToQ(folder));
}

int TfDBPath::ShowModal() {
    auto& aliases = TDbfAliases::Instance();
    aliases.Load();
    ePath->setText(AnsiToQ(aliases.Get("POSPATH")));
    eServer->setText(AnsiToQ(ReadServerIni("Server", "")));
    const std::string path = QToAnsi(ePath->text());   // not typed: read from the alias file just now
    // A usable pair ends here: the globals learn the path, the form stays closed and nothing is
    // written back.
    if (DataPathReady(path, QToAnsi(eServer->text()))) {   // not typed: read from Server.INI just now
        if (PosGlobals) PosGlobals->SetDataPath(path);
        return 1;
    }
    const int result = exec();
    // Abort gives 3 and closing the form gives 0. Both leave before the writes below, so the
    // stored values stay as they were.
    if (result != 1) throw EAbort();
    // refused at OK when a file cannot hold them
    const std::string server = TypedText(eServer->text().trimmed(), "").Text;
    // Not trimmed, unlike the server address: a blank at either end can be part of a folder's
    // name.
    const std::string folder = TypedText(ePath->text(), "").Text;
    WriteServerIni("Server", server);   // not typed into a table: Server.INI, which refuses a line break itself
    aliases.Write("POSPATH", folder);
    if (PosGlobals) PosGlobals->SetDataPath(folder);
    return 1;
}
