/*
 * Lets the user pick a picture from one folder, look at it at another size and save that size as a
 * JPEG. Selecting a name decodes the file into FWorking, the full-size picture; the slider and the
 * two size boxes then derive FPreview from FWorking through MakePreview, and ShowPreview fits the
 * result to the label. Saving writes FPreview, not the fitted pixmap. FSelected is a bare file
 * name inside FFolder, which Execute sets before it lists the folder. The visibility of pResize
 * decides whether the Resize button opens the size controls or saves.
 */
#include "ui/setup/ImageBrowser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "bpl/setup/ZelItemEdit.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/services/AnsiText.h"

TfImageBrowser::TfImageBrowser(QWidget* Parent) : QDialog(Parent) {
    setObjectName("fImageBrowser");
    // Kept once, because MakePreview replaces the window title with this text plus the file name
    // and size; building on the current title would make it grow with each preview.
    FBaseCaption = windowTitle() + " - ";
    auto* h = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    FileList = new QListWidget(this);
    FileList->setObjectName("FileList");
    FileList->setMinimumWidth(220);
    left->addWidget(FileList, 1);
    btnSearch = new QPushButton("Search...", this);
    btnResize = new QPushButton("Resize", this);
    btnOK = new QPushButton("&OK", this);
    btnExit = new QPushButton("Exit", this);
    for (QPushButton* b : {btnSearch, btnResize, btnOK, btnExit}) {
        b->setMinimumHeight(40);
        left->addWidget(b);
    }
    h->addLayout(left);
    auto* right = new QVBoxLayout;
    Image = new QLabel(this);
    Image->setObjectName("Image");
    Image->setAlignment(Qt::AlignCenter);
    Image->setMinimumSize(400, 300);
    Image->setFrameShape(QFrame::Box);
    right->addWidget(Image, 1);
    pResize = new QWidget(this);
    auto* r = new QHBoxLayout(pResize);
    TrackBar = new QSlider(Qt::Horizontal, pResize);
    TrackBar->setRange(0, 100);
    TrackBar->setPageStep(20);
    TrackBar->setTickInterval(5);
    TrackBar->setTickPosition(QSlider::TicksBelow);
    eWidth = new QLineEdit(pResize);
    eHeight = new QLineEdit(pResize);
    eWidth->setMaximumWidth(80);
    eHeight->setMaximumWidth(80);
    r->addWidget(TrackBar, 1);
    r->addWidget(new QLabel("Width", pResize));
    r->addWidget(eWidth);
    r->addWidget(new QLabel("Height", pResize));
    r->addWidget(eHeight);
    right->addWidget(pResize);
    h->addLayout(right, 1);
    // An empty result means the dialog was cancelled; SearchClick then does nothing.
    AskPictureFile = [](QWidget* Owner) {
        return QFileDialog::getOpenFileName(Owner, "Open", {}, "Pictures (*.bmp *.jpg *.jpeg *.ico *.gif)");
    };
    // This signal also comes when code sets the current item, which is how ResizeClick and
    // SearchClick get their new file previewed.
    connect(FileList, &QListWidget::currentTextChanged, this, [this](const QString& n) { SelectFile(n); });
    connect(TrackBar, &QSlider::valueChanged, this, [this](int p) { SetScale(p); });
    // Qt emits textEdited for typing but not for setText, so the sizes that SetScale and SideTyped
    // write into the boxes do not start another calculation.
    connect(eWidth, &QLineEdit::textEdited, this, [this] { WidthChanged(); });
    connect(eHeight, &QLineEdit::textEdited, this, [this] { HeightChanged(); });
    connect(btnResize, &QPushButton::clicked, this, [this] { ResizeClick(); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { SearchClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 600);
}

// The same dialog can be run again, so the pictures of the previous run are dropped first. With
// FWorking null, the SetScale(0) below clears the label and puts the slider back.
int TfImageBrowser::Execute() {
    FWorking = QImage();
    FPreview = QImage();
    FFolder = AnsiToQ(PosGlobals ? PosGlobals->MediaPath() : std::string("Media/"));
    // Paths are built as FFolder + name, so the folder must end in a slash.
    if (!FFolder.endsWith('/')) FFolder += '/';
    QDir().mkpath(FFolder);
    ListFolder();
    pResize->hide();
    btnResize->setText("Resize");
    SetScale(0);
    return exec();
}

std::string TfImageBrowser::SelectedFile() const {
    return FSelected.isEmpty() ? std::string() : QToAnsi(FFolder + FSelected);
}

// Signals are blocked so that refilling the list does not call SelectFile. The selection is lost,
// and a caller that wants one must set it afterwards; as no item is current by then, even the
// former name counts as a change and is loaded again.
void TfImageBrowser::ListFolder() {
    const QSignalBlocker block(FileList);
    FileList->clear();
    FSelected.clear();
    for (const QFileInfo& f : QDir(FFolder).entryInfoList(QDir::Files, QDir::Unsorted))
        if (IsListedPicture(QToAnsi(f.fileName()))) FileList->addItem(f.fileName());
}

void TfImageBrowser::Tell(const QString& Text, const char* Caption) {
    if (PosGlobals) PosGlobals->MessageOk(QToAnsi(Text), Caption);
}

// FWorking is replaced only after a successful read, so on failure the earlier picture is still
// whole and can stay on screen.
bool TfImageBrowser::LoadWorking(const QString& Path) {
    QImageReader reader(Path);
    // The content decides the format and the extension is ignored, so a PNG named .jpg can still
    // be read.
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    if (img.isNull()) {
        Tell("Cannot read picture " + QFileInfo(Path).fileName(), "Sorry!");
        return false;
    }
    FWorking = img;
    return true;
}

void TfImageBrowser::SelectFile(const QString& Name) {
    // The list reports an empty name when it has no current item.
    if (Name.isEmpty()) return;
    if (!IsPreviewablePicture(QToAnsi(Name))) {   // stays selected, without a preview
        FSelected = Name;
        return;
    }
    if (!LoadWorking(FFolder + Name)) {
        // The picture shown stays, and so does its selection.
        const QSignalBlocker block(FileList);
        // FSelected still holds the earlier name here. If it is empty nothing matches and the list
        // ends without a current item. The blocker keeps the restored item from being loaded a
        // second time.
        const auto found = FileList->findItems(FSelected, Qt::MatchExactly);
        FileList->setCurrentItem(found.isEmpty() ? nullptr : found.first());
        return;
    }
    // Must be set before SetScale, since MakePreview puts it in the title.
    FSelected = Name;
    // A new picture starts with the size controls closed, so the next click on the button opens
    // them instead of saving.
    if (pResize->isVisible()) {
        pResize->hide();
        btnResize->setText("Resize");
    }
    // SetScale is called directly because a slider already at 0 would send no signal; blocking it
    // avoids a second run when the slider does move.
    const QSignalBlocker block(TrackBar);
    TrackBar->setValue(0);
    SetScale(0);
}

void TfImageBrowser::SetScale(int Position) {
    if (TrackBar->value() != Position) {
        const QSignalBlocker block(TrackBar);
        TrackBar->setValue(Position);
    }
    if (FWorking.isNull()) {
        FPreview = QImage();
        Image->clear();
        return;
    }
    MakePreview(ScaledSide(FWorking.width(), Position), ScaledSide(FWorking.height(), Position));
    FGuard = true;
    // The boxes take the size of the finished preview, so they agree with what a save would write.
    eWidth->setText(QString::number(FPreview.width()));
    eHeight->setText(QString::number(FPreview.height()));
    FGuard = false;
}

void TfImageBrowser::WidthChanged() { SideTyped(true); }

void TfImageBrowser::HeightChanged() { SideTyped(false); }

// One side typed: the other follows the picture's proportion.
void TfImageBrowser::SideTyped(bool Width) {
    if (FGuard || FWorking.isNull()) return;
    QLineEdit* typed = Width ? eWidth : eHeight;
    const int side = SideFromText(QToAnsi(typed->text()));   // not stored: a number of pixels
    // The arguments are the typed side, its full length and the full length of the other side. For
    // an 800 x 600 picture, 400 typed as the width gives (400, 800, 600), and as the height (400,
    // 600, 800).
    const int other = Width ? LinkedSide(side, FWorking.width(), FWorking.height())
                            : LinkedSide(side, FWorking.height(), FWorking.width());
    const int w = Width ? side : other, h = Width ? other : side;
    FGuard = true;
    // The typed box is rewritten too, so it shows the number that was really used.
    eWidth->setText(QString::number(w));
    eHeight->setText(QString::number(h));
    FGuard = false;
    MakePreview(w, h);
}

// Scales from FWorking and not from the last preview, so repeated changes do not add up their
// losses. The proportion is ignored because the caller has already settled both sides.
void TfImageBrowser::MakePreview(int Width, int Height) {
    FPreview = FWorking.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    setWindowTitle(FBaseCaption + FSelected + QString(" (%1 x %2)").arg(FPreview.width()).arg(FPreview.height()));
    ShowPreview();
}

void TfImageBrowser::ShowPreview() {
    if (FPreview.isNull()) return;
    // The box is the label without its frame. A 1200 x 600 preview in a 400 x 300 box is shown at
    // 400 x 150, while FPreview keeps 1200 x 600 for saving.
    const QSize box = Image->contentsRect().size();
    QPixmap pm = QPixmap::fromImage(FPreview);
    // Centred and proportional; shrunk only while wider or taller than the box.
    if (pm.width() > box.width() || pm.height() > box.height())
        pm = pm.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image->setPixmap(pm);
}

// Fits again from FPreview, so enlarging the window brings back detail that a smaller box had
// taken away.
void TfImageBrowser::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    ShowPreview();
}

void TfImageBrowser::ResizeClick() {
    if (FSelected.isEmpty() || FWorking.isNull()) return;
    if (!pResize->isVisible()) {
        // The question comes when the size controls open, not at the save.
        if (IsJpegName(QToAnsi(FSelected)) && PosGlobals &&
            !PosGlobals->MessageYesNo("It can't be undone, and it will permanently change the picture file", "Confirm"))
            return;
        pResize->show();
        pResize->raise();
        btnResize->setText("Save");
        return;
    }
    btnResize->setText("Resize");
    // Worked out before ListFolder, which clears FSelected.
    const QString name = AnsiToQ(JpegNameOf(QToAnsi(FSelected)));
    if (!FPreview.save(FFolder + name, "JPG")) {
        Tell("Cannot save picture " + name, "Sorry!");
        return;
    }
    ListFolder();
    pResize->hide();
    // Selecting the saved file reads it back from disk, so FWorking becomes the smaller picture
    // and a further resize starts from that.
    const auto found = FileList->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty()) FileList->setCurrentItem(found.first());   // selects and previews it
}

void TfImageBrowser::SearchClick() {
    const QString path = AskPictureFile ? AskPictureFile(this) : QString();
    if (path.isEmpty()) return;
    const QString name = QFileInfo(path).fileName();
    QImageReader reader(path);
    // Asked before read(), while the reader still stands at the start of the picture.
    const QByteArray format = reader.format();
    const QImage img = reader.read();
    if (img.isNull()) {
        Tell("Cannot read picture " + name, "Sorry!");
        return;
    }
    if (QFileInfo::exists(FFolder + name) && PosGlobals &&
        !PosGlobals->MessageYesNo(QToAnsi("Replace the picture " + name + "?"), "Confirm"))
        return;
    // The picture is encoded anew rather than copied. Passing the format found keeps its kind
    // whatever the extension says; with nullptr Qt goes by the extension.
    if (!img.save(FFolder + name, format.isEmpty() ? nullptr : format.constData())) {
        Tell("Cannot save picture " + name, "Sorry!");
        return;
    }
    ListFolder();
    const auto found = FileList->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty()) FileList->setCurrentItem(found.first());
}
