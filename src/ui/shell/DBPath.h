#pragma once
// TfDBPath: the data folder and the store server's address. Shown at start-up only when
// the alias file and "Server.INI" do not already name a usable store.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

class TfDBPath : public QDialog {
    Q_OBJECT
public:
    explicit TfDBPath(QWidget* parent = nullptr);

    QLineEdit* ePath;     // read-only; a click opens the file dialog
    QLineEdit* eServer;
    QPushButton* btnBrowse;
    QPushButton* btnAbort;
    QPushButton* btnOK;

    // Reads both values; returns OK at once when they name a store, else shows the form.
    // Anything but OK raises the silent abort. On OK both are written back and the global
    // state's data folder is set.
    int ShowModal();
    // The file dialog "Locate database files"; the chosen file's folder becomes the path.
    void Browse();
    // How the file dialog is asked (tests answer it): true with the chosen file as the
    // dialog gives it.
    static std::function<bool(QWidget* parent, QString& FileName)>& FileDialog();
    // The file dialog's choice as Windows-1252 text: true with FileName set; a path no
    // file can keep as it is (a character Windows-1252 lacks, a line break) is told
    // through Say, naming the box, and false returned, as when the dialog is cancelled.
    static bool ChooseDataFile(QWidget* parent, std::string& FileName, const std::function<void(const std::string&)>& Say);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};
