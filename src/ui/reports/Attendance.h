#pragma once
// TfAttendance ("Time and Attendance"): the store's clerk log, with the logged times
// corrected by hand, the attendance report on the print form, the CSV file mailed or
// saved into a folder, and the closed shifts cleared after a save.
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QPushButton;
class QTableWidget;
class TfPrintForm;

class TfAttendance : public QDialog {
    Q_OBJECT
public:
    enum TColumn { colId, colClerk, colOnDate, colOnTime, colOffDate, colOffTime };

    explicit TfAttendance(TfPrintForm* Print, QWidget* parent = nullptr);

    // Reads the log (the filter as the box says) and shows the form modally.
    int ShowModal();
    void chHideLogoffClick();
    void DBGrid1CellClick(int Row, int Column);
    void RzBitBtn1Click();   // Report
    void btnEmailClick();
    void RzBitBtn3Click();   // Send...
    // The log read again into the grid.
    void OpenTable();
    // The record number behind a grid row.
    uint32_t RecNoOf(int Row) const;

    QTableWidget* DBGrid1;
    QCheckBox* chHideLogoff;
    QPushButton *RzBitBtn1, *btnEmail, *RzBitBtn3, *btnClose;

private:
    // The CSV lines of the closed rows, in clerk order; the rows are remembered for a clear.
    std::vector<std::string> CsvLines();
    TfPrintForm* FPrint;
};
