#pragma once
// Small touch-screen prompts: the date (and time) prompt, the same with a check list,
// and the preparation-time prompt of the kitchen print.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "common/DateTime.h"

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimeEdit;
class QTimer;

// True when confirmed with OK; DateTime then holds the chosen date plus the chosen
// time of day. Texts are Windows-1252.
bool EditDateTime(TDateTime& DateTime, const std::string& Message, bool ShowTime);
// Items: captions separated by ";". Bit n of Mask checks item n on entry; on return
// Mask holds the checked items' bits (also when cancelled).
bool EditDateTimeChecks(TDateTime& DateTime, int& Mask, const std::string& Message, bool ShowTime,
                        const std::string& Items);

// How the prompts tell the operator that a typed date is refused (text, caption).
// The program sets it to its message box; without it a plain warning box is shown.
using TPromptMessage = std::function<void(const std::string& text, const std::string& caption)>;
void SetPromptMessageHook(TPromptMessage hook);
void PromptMessage(const std::string& text, const std::string& caption);

// The check list of the maintenance date prompt.
std::vector<std::string> SplitCheckItems(const std::string& items);
std::vector<bool> ChecksFromMask(int mask, size_t count);
int MaskFromChecks(const std::vector<bool>& checks);

// The seven touch cells across the top of the date prompt: today and the next six days.
class TDayStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int CellWidth = 57;
    static constexpr int CellHeight = 44;
    explicit TDayStrip(QWidget* parent = nullptr);
    static QString CellText(TDateTime day);   // "Mon\n14/12"
signals:
    void cellTouched(int n);
protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

class TfDateEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfDateEdit(QWidget* parent = nullptr) : TfDateEdit(false, parent) {}

    void Setup(TDateTime value, const std::string& message, bool showTime);
    // The date of the date field plus the time of the time field; false (with the
    // message shown) when the date field does not hold a date.
    bool ReadResult(TDateTime& out);
    void accept() override;

    QLabel* lMsg = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* btnChange = nullptr;
    QTimeEdit* dtTime = nullptr;
    TDayStrip* StringGrid1 = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOK = nullptr;
    QCalendarWidget* mcDate = nullptr;
    QPushButton* btnCalOK = nullptr;
    QStackedWidget* Pages = nullptr;

protected:
    TfDateEdit(bool withChecks, QWidget* parent);
    void ChangeClick();
    void CalendarOKClick();
    void DayTouched(int n);

    bool FChecks = false;
    int FPageOneHeight = 0;
    TDateTime FOriginal;
};

class TfMaintDateEdit : public TfDateEdit {
    Q_OBJECT
public:
    explicit TfMaintDateEdit(QWidget* parent = nullptr);
    void SetItems(const std::string& items, int mask);
    int Mask() const;
    QListWidget* CheckListBox1 = nullptr;
};

// Preparation time ("hh:nn") and the time the order will be ready.
int StepPrepMinutes(int minutes, int step);          // clamped to 0 .. 12 hours
std::string FormatPrepTime(int minutes);             // 15 -> "00:15"
bool ReadPrepMinutes(const std::string& text, int& minutes);
std::string FormatReadyAt(TDateTime when);           // "hh:nn AM/PM", 12-hour clock

class TfReadyWhen : public QDialog {
    Q_OBJECT
public:
    // prepTimeStart: the store setting Options:PrepTimeStart, in minutes.
    explicit TfReadyWhen(int prepTimeStart = 15, QWidget* parent = nullptr);

    QLineEdit* eTimePrep = nullptr;
    QLineEdit* eReadyAt = nullptr;
    QPushButton* btnProceed = nullptr;
    QTimer* Timer1 = nullptr;

    void StepClick(int minutes);
    void UpdateReadyAt();
};
