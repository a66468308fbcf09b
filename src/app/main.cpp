// posclient: the counter terminal.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "PosVersion.h"
#include "common/MainThread.h"

int main(int argc, char** argv) {
    MainThread::MarkCurrentAsMain();
    QApplication app(argc, argv);
    QApplication::setApplicationName("POS Client");
    QApplication::setApplicationVersion(POS_VERSION);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("POS Client ") + POS_VERSION);
    auto* label = new QLabel(QStringLiteral("POS Client\nversion ") + POS_VERSION, &window);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(28);
    label->setFont(f);
    window.setCentralWidget(label);
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
