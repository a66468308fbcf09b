#pragma once
// TfImageBrowser: chooses a picture of the data folder's "Media" folder for an item or a
// menu button, previews it at a chosen size, saves a smaller JPEG copy, and brings a
// picture from elsewhere into the folder. One instance, made by the start-up.
#include <QDialog>
#include <QImage>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

class TfImageBrowser : public QDialog {
    Q_OBJECT
public:
    explicit TfImageBrowser(QWidget* Parent = nullptr);

    // Shows the browser modally on the media folder; QDialog::Accepted on OK.
    int Execute();
    // The folder and the selected file's name; empty when none is selected.
    std::string SelectedFile() const;

    // The picture "Search..." brings in; the open-picture dialog unless replaced.
    std::function<QString(QWidget* Owner)> AskPictureFile;

    void ListFolder();
    void SelectFile(const QString& Name);
    void SetScale(int Position);
    void WidthChanged();
    void HeightChanged();
    void ResizeClick();
    void SearchClick();

    QString Folder() const { return FFolder; }
    QString Selected() const { return FSelected; }
    QSize PreviewSize() const { return FPreview.size(); }

    QListWidget* FileList;
    QLabel* Image;
    QWidget* pResize;
    QSlider* TrackBar;
    QLineEdit* eWidth;
    QLineEdit* eHeight;
    QPushButton* btnResize;
    QPushButton* btnSearch;
    QPushButton* btnOK;
    QPushButton* btnExit;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void SideTyped(bool Width);
    void MakePreview(int Width, int Height);
    void ShowPreview();
    bool LoadWorking(const QString& Path);
    void Tell(const QString& Text, const char* Caption);
    QString FFolder;
    QString FSelected;
    QString FBaseCaption;
    QImage FWorking;
    QImage FPreview;
    bool FGuard = false;
};
