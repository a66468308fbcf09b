/*
 * Shows the clerk log in a grid and runs the actions on it: correcting a time, printing, mailing,
 * saving as CSV and clearing. OpenTable copies the log into the grid and closes the table again,
 * leaving the record number and the entry's identifying values on the ID cell. DBGrid1CellClick
 * goes back to the record through them and compares them under the record lock before it writes.
 * The CSV lines and the clear both come from the print form, and a clear is offered only after its
 * file was written.
 */
#include "ui/reports/Attendance.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/reports/ZelAttendance.h"
#include "bpl/reports/ZelSendMail.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "dbf/DbfValue.h"
#include "ui/setup/RecordHolds.h"
#include "ui/print/PrintPreview.h"
#include "ui/reports/ReportFormParts.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/ScreenHelpers.h"
#include "ui/services/TypedText.h"

namespace {

// The ID cell holds two values: the record number under Qt::UserRole and, one role further, the
// list that identifies the entry. The roles must differ or one value would overwrite the other.
constexpr int kShownKey = Qt::UserRole + 1;

void Say(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// A null date gives a blank cell, as for the off date of a clerk who is still logged on.
std::string DateText(TDbfField& Field) { return Field.IsNull() ? std::string() : Field.AsString(); }

}  // namespace

TfAttendance::TfAttendance(TfPrintForm* Print, QWidget* parent) : QDialog(parent), FPrint(Print) {
    setObjectName(QStringLiteral("fAttendance"));
    setWindowTitle(QStringLiteral("Time and Attendance"));
    QFont big = font();
    big.setPointSize(12);
    setFont(big);

    DBGrid1 = new QTableWidget(0, 6, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Clerk"), QStringLiteral("On Date"), QStringLiteral("On Time"),
         QStringLiteral("Off Date"), QStringLiteral("Off Time")});
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBGrid1->setMinimumSize(760, 420);
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int Row, int Column) { DBGrid1CellClick(Row, Column); });

    chHideLogoff = new QCheckBox(QStringLiteral("Hide clerks that have logged off"), this);
    chHideLogoff->setObjectName(QStringLiteral("chHideLogoff"));
    connect(chHideLogoff, &QCheckBox::clicked, this, [this] { chHideLogoffClick(); });

    auto button = [this](const char* Name, const char* Caption) { return reportform::Button(this, Name, Caption, 140); };
    RzBitBtn1 = button("RzBitBtn1", "Report");
    btnEmail = button("btnEmail", "Email");
    RzBitBtn3 = button("RzBitBtn3", "Send...");
    btnClose = button("btnClose", "&Close");
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { RzBitBtn1Click(); });
    connect(btnEmail, &QPushButton::clicked, this, [this] { btnEmailClick(); });
    connect(RzBitBtn3, &QPushButton::clicked, this, [this] { RzBitBtn3Click(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chHideLogoff);
    buttons->addStretch();
    for (QPushButton* b : {RzBitBtn1, btnEmail, RzBitBtn3, btnClose}) buttons->addWidget(b);

    auto* all = new QVBoxLayout(this);
    all->addWidget(DBGrid1);
    all->addLayout(buttons);
    resize(900, 560);
}

// The grid is filled before the modal loop starts, so the form opens with the log as it stands
// now.
int TfAttendance::ShowModal() {
    OpenTable();
    return exec();
}

void TfAttendance::chHideLogoffClick() { OpenTable(); }

// A row without an ID cell gives 0. DBF records are numbered from 1, so the caller can take 0 as
// no record.
uint32_t TfAttendance::RecNoOf(int Row) const {
    const QTableWidgetItem* item = DBGrid1->item(Row, colId);
    return item ? item->data(Qt::UserRole).toUInt() : 0;
}

// The grid holds a copy of the rows; the table stays closed between actions so that the
// store server and a clear's pack can reach it.
void TfAttendance::OpenTable() {
    // Emptied first, so that a missing DM or a failed read can't leave old rows with outdated
    // record numbers to click on.
    DBGrid1->setRowCount(0);
    if (!DM) return;
    TDMTable& log = DM->tClerk;
    const bool hide = chHideLogoff->isChecked();
    const QColor readOnly = palette().color(QPalette::Button);
    try {
        log.Open();
        for (log.First(); !log.Eof(); log.Next()) {
            // A filled off date marks a finished shift, and the box hides those rows. The grid row
            // then no longer matches the record number, which is why the number is stored with the
            // row.
            if (hide && !log.FieldByName("OFF_DATE").IsNull()) continue;
            const std::string id = std::string(dbfvalue::Trim(log.FieldByName("CLKID").AsString()));
            // Declared inside the loop, so a name left unset can't carry over from the row before.
            std::string name;
            DM->GetClerkName(id, name);
            const std::vector<std::string> cells = {id,
                                                    name,
                                                    DateText(log.FieldByName("ON_DATE")),
                                                    log.FieldByName("ON_TIME").AsString(),
                                                    DateText(log.FieldByName("OFF_DATE")),
                                                    log.FieldByName("OFF_TIME").AsString()};
            const int row = DBGrid1->rowCount();
            DBGrid1->insertRow(row);
            for (int c = 0; c < 6; ++c) {
                auto* item = new QTableWidgetItem(AnsiToQ(cells[static_cast<size_t>(c)]));
                // The two time columns keep the normal background because a click can change them;
                // the other four are shaded as read-only.
                if (c != colOnTime && c != colOffTime) item->setBackground(readOnly);
                DBGrid1->setItem(row, c, item);
            }
            DBGrid1->item(row, colId)->setData(Qt::UserRole, static_cast<uint>(log.RecNo()));
            // what names the entry when a time is typed on it later
            DBGrid1->item(row, colId)->setData(kShownKey, QStringList{AnsiToQ(id),
                                                                      AnsiToQ(log.FieldByName("ON_DATE").AsString()),
                                                                      AnsiToQ(log.FieldByName("ON_TIME").AsString())});
        }
    } catch (const std::exception& e) {
        Say(FailureText(e, "The attendance log", "read"), "Time and Attendance");
    }
    // Placed after the handler, so the table is closed after a read error as well as after a full
    // pass.
    if (log.Active()) log.Close();
}

// Corrects one logged time. The typed value is checked first, then the record is locked, reread
// and compared with what the grid showed, and only then written. Whatever the outcome of the
// write, the grid is loaded again.
void TfAttendance::DBGrid1CellClick(int Row, int Column) {
    if (Column != colOnTime && Column != colOffTime) {
        Say("This column is readonly", "Sorry");
        return;
    }
    const uint32_t recNo = RecNoOf(Row);
    if (recNo == 0 || !PosGlobals || !DM) return;
    const std::string field = Column == colOnTime ? "ON_TIME" : "OFF_TIME";
    std::string start;
    // A false result ends the click before the keyboard opens, with nothing changed.
    if (!TouchPromptStart(DBGrid1->item(Row, Column)->text(), start)) return;
    const std::string typed = PosGlobals->KeyBoardText(start, 4, "Enter 4-digit time number", true);   // held to the time rule below
    // An empty result means the time is acceptable; otherwise it is the message for the operator.
    // The check runs before the table is opened, so a bad entry takes no lock.
    const std::string problem = attendance::CheckTime(typed);
    if (!problem.empty()) {
        Say(problem, "Sorry");
        return;
    }
    TDMTable& log = DM->tClerk;
    try {
        log.Open();
        // Another terminal's clear deletes entries and packs the log while it is closed
        // here: the record must still hold the entry shown, checked under its lock.
        log.GoTo(recNo);
        // The lock comes before the reread and the comparison. Taken later, it would let another
        // terminal change the record between the check and the write.
        if (!DM->RLock(log)) {
            Say("This entry is in use elsewhere; try again later", "Sorry");
        } else {
            try {
                // Rereads the record under the lock, so the comparison doesn't rest on values
                // fetched before it was held.
                log.Refresh();
                const QStringList shown = DBGrid1->item(Row, colId)->data(kShownKey).toStringList();
                // The same three fields in the same order as OpenTable stored them under
                // kShownKey, because the loop pairs them by index. Changing one list means
                // changing the other.
                const char* const keys[] = {"CLKID", "ON_DATE", "ON_TIME"};
                for (int i = 0; i < 3; ++i)
                    records::EnsureRecordHolds(log, recNo, keys[i], QToAnsi(shown.value(i)));
            } catch (...) {
                // A mismatch arrives here as an exception. The lock is released before it travels
                // on to the outer handler, which tells the operator.
                log.RUnlock(recNo);
                throw;
            }
            if (!attendance::SetLogTime(log, recNo, field, typed))   // checked above; the lock is held
                Say("This entry is in use elsewhere; try again later", "Sorry");
        }
    } catch (const std::exception& e) {
        Say(FailureText(e, "The time", "saved"), "Time and Attendance");
    }
    // Closed on the failure paths too, since the table may not stay open between actions.
    if (log.Active()) log.Close();
    OpenTable();
}

// Prints through the print form. An EAbort ends the job without a message, while other errors are
// shown; the grid is read again in either case.
void TfAttendance::RzBitBtn1Click() {
    try {
        if (FPrint) FPrint->PrintAttendanceReport();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Say(FailureText(e, "The report", "printed"), "Time and Attendance");
    }
    OpenTable();
}

// Without a print form the list is empty, and the callers still write a file from it.
std::vector<std::string> TfAttendance::CsvLines() {
    std::vector<std::string> lines;
    if (FPrint) FPrint->PrintAttendanceLines(&lines);
    return lines;
}

// Writes the CSV beside the program and mails it. The file is written before the address is looked
// at, so it is there even when nothing could be sent.
void TfAttendance::btnEmailClick() {
    try {
        const std::string file = JoinPath(TPosGlobals::EXEPath(), "attendance.csv");
        attendance::WriteCsv(file, CsvLines());
        // Without a Store the address is empty and ends in the same message as a store with none.
        const std::string to = Store ? Store->GetEmail() : std::string();
        // An empty address sends nothing without a word: the operator hears it here.
        if (std::string(dbfvalue::Trim(to)).empty())
            Say("The store has no e-mail address for its reports; nothing was sent", "Email Error");
        else
            SendReportMail(to, file, "Attendance report");
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Say(FailureText(e, "The report", "sent"), "Time and Attendance");
    }
    OpenTable();
}

// Saves the CSV into a chosen folder and then offers to clear the log. The order protects the
// data: a cancelled or failed save returns before the question, so entries that never reached a
// file are not cleared.
void TfAttendance::RzBitBtn3Click() {
    std::string folder = Config().UI.LastAttendancePath;
    if (!BrowseForFolder(this, folder)) return;
    Config().UI.LastAttendancePath = folder;
    try {
        const std::string file =
            attendance::SaveName(folder, Store ? Store->GetStoreID() : std::string("001"), TClock::Today());
        attendance::WriteCsv(file, CsvLines());
    } catch (const EAbort&) {
        // An abort leaves quietly and, like an error, never reaches the clear.
        return;
    } catch (const std::exception& e) {
        Say(FailureText(e, "The report", "saved") + "\r\nNothing was cleared.", "Time and Attendance");
        OpenTable();
        return;
    }
    OpenTable();
    // Without PosGlobals nobody can be asked, so the log is left as it is, just as after a No.
    if (!PosGlobals || !PosGlobals->MessageYesNo("Clear data?", "POS")) return;
    try {
        // The clear works on the rows remembered while CsvLines collected them, so this call has
        // to follow the save. The result counts the entries left in place because they were locked
        // elsewhere.
        const int held = FPrint ? FPrint->PackClerkLog() : 0;
        if (held > 0)
            Say(std::to_string(held) + " entries were in use elsewhere and stay for the next clear",
                "Time and Attendance");
    } catch (const std::exception& e) {
        Say(FailureText(e, "The log", "cleared"), "Time and Attendance");
    }
    // A pack renumbers the records, so the record numbers held in the grid must be read afresh
    // before the next click.
    OpenTable();
}
