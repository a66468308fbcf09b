#pragma once
// Stand-in for a working form whose own screen is not built yet: the start-up makes it in
// its place in the order, so the order stays as it will be once the real form arrives.
// Each area replaces its stand-ins with the real forms.
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

class TfPlaceholderForm : public QDialog {
public:
    TfPlaceholderForm(const char* FormName, const QString& Caption, QWidget* parent = nullptr) : QDialog(parent) {
        setObjectName(QString::fromLatin1(FormName).mid(1).prepend('f'));  // TfPayment -> fPayment
        setWindowTitle(Caption);
        auto* l = new QVBoxLayout(this);
        auto* text = new QLabel(Caption + QStringLiteral(" is not available in this version."), this);
        text->setObjectName("lNotYet");
        l->addWidget(text);
    }
    // What a command of a stand-in tells the operator.
    static QString NotYet(const QString& What) { return What + QStringLiteral(" is not available in this version."); }
};
