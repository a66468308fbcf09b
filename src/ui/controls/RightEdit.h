#pragma once
// The edits of the forms that show amounts: a TEdit with one of the amount names, or on
// one of the amount panels, and a TDBEdit bound to a price field show their text
// right-aligned. The choice is made once, when the edit is first polished for showing.
#include <QLineEdit>

bool EditWantsRightAlign(const QString& editName, const QString& parentName);
bool DataFieldWantsRightAlign(const QString& fieldName);

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent* e) override;
};

class TDBEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
public:
    using QLineEdit::QLineEdit;
    QString DataField() const { return FDataField; }
    void SetDataField(const QString& field) { FDataField = field; }

protected:
    bool event(QEvent* e) override;

private:
    QString FDataField;
};
