#pragma once
// Text pasted into a box with a length limit: Qt keeps the part that fits and drops the
// rest without a word. The guard refuses such a paste whole, leaves the box as it was and
// names the box and its limit. The program's application object installs it, so every box
// has it (Ctrl+V, Shift+Insert, the box's own menu, the middle button, a drop).
#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

class TPasteGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// A scanner's code put in over Box's selection: refused whole and told as a paste is
// when the box would cut it.
bool ScanRefused(QLineEdit* Box, const QString& Scanned);
// A reader's code that replaces Box's whole text: refused whole and told the same way.
bool ReadRefused(QLineEdit* Box, const QString& Read);
// What a prompt or a dialog answered, put into Box whole: setText would cut it to the box's
// length without a word, and what is left may pass the box's check ("12" copies taken as
// 1). Shown whole (the box let out to it), the check refuses it by its label and limit.
void ShowWhole(QLineEdit* Box, const QString& Text);
// The words a box is named by in a refusal: the label a page gave it (SetBoxLabel), the
// label that is its buddy or stands before it in its layout, a grid cell's column title;
// "The box" when it has none.
QString BoxLabel(const QWidget* Box);
void SetBoxLabel(QWidget* Box, const QString& Label);
// The rule a box's text keeps beyond its length limit: Refused (the separator its stored
// text is joined with), a line break unless Lines, the characters code page 437 lacks when
// Oem, the separator byte, and (a memo, Most > 0) at most Most characters as stored, each
// line break stored as two. Typed, pasted, dropped or through its menu, a change that breaks
// it is taken back whole and told by the box's label and the limit; a key past a line box's
// length is told the same way.
void SetTextRule(QWidget* Box, const QString& Refused, bool Oem, bool Lines = false, int Most = 0);
// What Box's rule says of Text ("" when it keeps to it or Box has none).
QString TextRuleComplaint(const QWidget* Box, const QString& Text);
// A spin box's limit as its refusals say it: "Start Hour must be a whole number from 0 to 23".
class QAbstractSpinBox;
QString SpinLimit(const QAbstractSpinBox* Box);
// A box whose refusals are told on a line of its window (a prompt that stays on top of
// any message box) rather than in a message box.
void SetToldOn(QWidget* Box, QLabel* Line);
