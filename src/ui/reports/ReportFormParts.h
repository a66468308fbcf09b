#pragma once
// The parts the item, paid-out and attendance report forms share: the 12-point font, the
// bold caption, the big buttons and the row of Print and Close.
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace reportform {

// The form's font at 12 points, and its caption label in bold 16 points.
inline QLabel* Caption(QDialog* Form) {
    QFont big = Form->font();
    big.setPointSize(12);
    Form->setFont(big);
    auto* l = new QLabel(Form);
    l->setObjectName(QStringLiteral("lCaption"));
    big.setPointSize(16);
    big.setBold(true);
    l->setFont(big);
    return l;
}

// A date picker showing dd/mm/yyyy with its calendar.
inline QDateEdit* DateEdit(QWidget* Parent, const char* Name) {
    auto* d = new QDateEdit(Parent);
    d->setObjectName(QString::fromLatin1(Name));
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    return d;
}

inline QPushButton* Button(QWidget* Parent, const char* Name, const char* Caption, int Width = 180) {
    auto* b = new QPushButton(QString::fromLatin1(Caption), Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setMinimumSize(Width, 50);
    return b;
}

// Print (the default button, running Print) and Close (rejecting the form), on the right.
template <class F>
QHBoxLayout* PrintCloseRow(QDialog* Form, QPushButton*& PrintButton, QPushButton*& CloseButton, const char* PrintName,
                           const char* CloseName, F Print) {
    PrintButton = Button(Form, PrintName, "&Print");
    CloseButton = Button(Form, CloseName, "&Close");
    PrintButton->setDefault(true);
    QObject::connect(PrintButton, &QPushButton::clicked, Form, Print);
    QObject::connect(CloseButton, &QPushButton::clicked, Form, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(PrintButton);
    row->addWidget(CloseButton);
    return row;
}

}  // namespace reportform
