#pragma once
// The "Printer Status" window: every printer of the store with its state as the store
// server reports it, refreshed every two seconds until "&Done".
#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class TPosPrinter;

class TfPrinterStatus : public QDialog {
public:
    TfPrinterStatus(TPosPrinter& Printer, QWidget* Parent = nullptr);
    // Refills the grid from the server and repaints the list.
    void Timer1Timer();
    // The text lines item Row shows under its description.
    std::vector<std::string> StatusLines(int Row) const;
    // Icon of item Row: 0 ready, 1 printing, 2 off-line or waiting, 3 error; -1 none.
    int StatusIcon(int Row) const;
    std::string Cell(int Row, int Column) const;

    QLabel* lCaption = nullptr;
    QListWidget* Printers = nullptr;
    QTableWidget* PrintGrid = nullptr;
    QPushButton* CM_Done = nullptr;
    QTimer Timer1;
    std::vector<QPixmap> ImageList;

private:
    TPosPrinter& FPrinter;
};

// Shows the window modally, refreshed once first.
void ShowPrinterStatus(TPosPrinter& Printer);
