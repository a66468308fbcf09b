/*
 * Shows one member's details in a grid of edit boxes and writes corrections back to the local
 * TRACKER table or to the shopper server. Load picks the source, copies the member into FRow and
 * fills the boxes; from then on the dialog works on that copy and holds no lock while the user
 * types. Proceed checks the typed text, moves it into FRow and hands the row to the local or the
 * remote save. The kFields table drives the layout, the checking and the local save alike, so the
 * three stay in step.
 */
#include "ui/accounts/FsDetails.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataRemote.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/accounts/TouchText.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/setup/RecordHolds.h"
#include "ui/shell/Prompts.h"

namespace {

std::string Trim(std::string_view s) { return zeldata::TrimText(s); }

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct TField {
    const char* Name;
    const char* Label;
    bool ReadOnly;
};
// The order here is the order on the page. A read-only box takes no typing and is skipped by the
// checks; BIRTHDAY is read-only as well but can be changed through the date prompt.
const TField kFields[] = {
    {"ACCOUNTNUM", "A/C Number", true}, {"TITLE", "Title", false},        {"FIRSTNAME", "First Name", false},
    {"SURNAME", "Surname", false},      {"ADDR1", "Address 1", false},    {"ADDR2", "Address 2", false},
    {"CITY", "City", false},            {"PCODE", "P/Code", false},       {"PHONE", "Phone", false},
    {"MOBILE", "Mobile", false},        {"EMAIL", "Email", false},        {"DELIVERY", "Del Instruct", false},
    {"BIRTHDAY", "Birthday", true},     {"TTL_PU_AMT", "Points", true},   {"DOLLAVAIL", "Available $", true},
    {"EXP_DATE", "Expiry Date", true},
};

std::string ShowValue(const TMemberRow& Row, const std::string& Name) {
    const std::string v = Row.Get(Name);
    TDateTime d;
    // Dates are held as eight digits, so "19800305" shows as 05/03/1980. A date that is blank or
    // does not parse shows as an empty box, and other types show as stored.
    for (const auto& f : Row.Fields)
        if (f.Name == Name && f.Type == 'D') return v.size() == 8 && TryDbfToDate(v, d) ? FormatDateTime("dd/mm/yyyy", d) : "";
    return v;
}

// The member's record in TRACKER, found by its trimmed number.
bool SeekMember(TDbfTable& t, const std::string& Account) {
    const std::string want = Upper(Trim(Account));
    if (want.empty()) return false;
    // Case and surrounding blanks are ignored on both sides, so the stored number may be padded.
    auto same = [&] { return Upper(Trim(t.FieldByName("ACCOUNTNUM").AsString())) == want; };
    if (!NtxActiveTag(t).empty()) {
        // The index walk covers the keys that begin with the wanted number, because a longer one
        // can share its start: looking for 12, the walk passes over 123 and stops once the prefix
        // no longer fits.
        if (NtxFindKey(t, want, false))
            for (; !t.Eof() && Upper(t.FieldByName("ACCOUNTNUM").AsString()).rfind(want, 0) == 0; t.Next())
                if (same()) return true;
        return false;
    }
    // Without an active index the whole table is read from the top.
    for (t.First(); !t.Eof(); t.Next())
        if (same()) return true;
    return false;
}

}   // namespace

TfFsDetails::TfFsDetails(QWidget* parent) : QDialog(parent) {
    setObjectName("fFsDetails");
    setWindowTitle("F/S Details");
    resize(620, 470);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& f : kFields) {
        auto* l = new QLabel(QString::fromLatin1(f.Label), this);
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("ed") + QString::fromLatin1(f.Name));
        e->setReadOnly(f.ReadOnly);
        if (f.ReadOnly) e->setStyleSheet("background: #e0e0e0;");
        l->setBuddy(e);
        // Eight fields go down each pair of columns, label left and box right. MOBILE, at position
        // 9 counting from 0, lands in row 1 with its label in column 2 and its box in column 3.
        grid->addWidget(l, row % 8, (row / 8) * 2);
        grid->addWidget(e, row % 8, (row / 8) * 2 + 1);
        e->installEventFilter(this);
        Edits.emplace_back(f.Name, e);
        ++row;
    }
    auto* fields = new QWidget(this);
    fields->setLayout(grid);
    fields->setGeometry(10, 10, 600, 380);
    btnProceed = new QPushButton("Proceed", this);
    btnProceed->setObjectName("btnProceed");
    btnProceed->setGeometry(300, 410, 150, 44);
    btnProceed->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(460, 410, 150, 44);
    connect(btnProceed, &QPushButton::clicked, this, [this] { CM_SelectClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit* TfFsDetails::EditFor(const std::string& Field) const {
    for (const auto& [name, e] : Edits)
        if (name == Field) return e;
    return nullptr;
}

// Mouse presses on the boxes come here first through the filter installed in the constructor. The
// birthday box opens the date prompt; for the others a press that EnterTouchText reports as
// handled is swallowed, and the rest go on to the box as usual.
bool TfFsDetails::eventFilter(QObject* o, QEvent* e) {
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (e->type() == QEvent::MouseButtonPress && edit) {
        if (edit == EditFor("BIRTHDAY")) {
            DBEdit2Click();
            return true;
        }
        if (EnterTouchText(edit)) return true;
    }
    return QDialog::eventFilter(o, e);
}

void TfFsDetails::ShowFor(QWidget* owner) {
    TfFsDetails form(owner);
    if (form.Load()) form.exec();
}

bool TfFsDetails::Load() {
    if (!Shopper || Trim(Shopper->AccountNum).empty()) return false;
    // Remote only when the settings are loaded and say the shoppers are not local; CM_SelectClick
    // later saves to the same side.
    FRemote = Ini && !Ini->GetShopLocal();
    const std::string account = Trim(Shopper->AccountNum);
    if (FRemote) {
        if (!DMR ||
            !DMR->ReadCopy(DMR->tTrackerO, {RequestLine({"DBF", "READ", "TRACKER"}), "filter=" + RemoteMemberFilter(account)},
                           5)) {
            if (PosGlobals) PosGlobals->MessageOk("Could not read the shopper's details. " + LastServerStatus(), "POS");
            return false;
        }
        const std::vector<TMemberRow> rows = ReadMemberCopy();
        if (rows.empty()) return false;
        FRow = rows.front();
    } else {
        if (!DM) return false;
        TDMTable& t = DM->tTracker;
        // A table opened here is closed again after the copy is taken, so nothing depends on its
        // position afterwards.
        const bool opened = !t.Active();
        if (opened) t.Open();
        const bool found = SeekMember(t, account);
        if (found) FRow = ReadMemberRecord(t);
        if (opened) t.Close();
        if (!found) return false;
    }
    for (const auto& [name, e] : Edits) {
        e->setText(AnsiToQ(ShowValue(FRow, name)));
        // Character boxes are limited to the column's width, so typing cannot run past what the
        // field holds.
        if (const auto* f = FRow.Find(name); f && f->Type == 'C' && f->Width > 0) e->setMaxLength(f->Width);
    }
    return true;
}

void TfFsDetails::DBEdit2Click() {
    TDateTime when;
    if (!AskBirthday(FRow.Get("BIRTHDAY"), when)) return;
    // FRow keeps the stored form and the box the readable one: 5 March 1980 becomes "19800305" and
    // "05/03/1980". A cancelled prompt has returned before this and changes neither.
    FRow.Set("BIRTHDAY", FormatDateTime("yyyymmdd", when));
    FChanged = true;
    EditFor("BIRTHDAY")->setText(AnsiToQ(FormatDateTime("dd/mm/yyyy", when)));
}

void TfFsDetails::CM_SelectClick() {
    bool changed = FChanged;
    // what the member table cannot hold is told first, every box at once, with the row
    // and the page as they were
    std::vector<std::string> refused;
    // Checked values wait here and reach FRow only when no box was refused, so a complaint about
    // one field never leaves the others half applied.
    std::vector<std::pair<const char*, std::string>> typed;
    for (const auto& f : kFields) {
        if (f.ReadOnly) continue;
        std::string v;
        if (std::string c = MemberTypedComplaint(FRow, f.Name, f.Label, EditFor(f.Name)->text(), v); !c.empty())
            refused.push_back(std::move(c));
        else typed.emplace_back(f.Name, std::move(v));
    }
    if (!refused.empty()) {
        if (PosGlobals) PosGlobals->MessageOk(RefusalText(refused), "Sorry");
        return;
    }
    for (const auto& [name, v] : typed) {
        if (v != FRow.Get(name)) {
            FRow.Set(name, v);   // checked above
            changed = true;
        }
    }
    if (!changed) {
        accept();
        return;
    }
    if (FRemote) {
        std::string account, error;
        if (!SaveMemberRemote(FRow, false, account, error)) {
            if (PosGlobals) PosGlobals->MessageOk("Failed to save. " + error, "POS");
            return;
        }
    } else if (!SaveLocal()) {
        return;
    }
    accept();
}

// Writes FRow to the member's record: find, lock, read again, make sure it is still the same
// member, then edit and post. A false return has told the user why, except when there is no data
// module.
bool TfFsDetails::SaveLocal() {
    if (!DM) return false;
    TDMTable& t = DM->tTracker;
    const bool opened = !t.Active();
    if (opened) t.Open();
    // Declared before the lock guard, which sits in the inner block, so on every way out the
    // record is unlocked first and the table closed after.
    struct TClose {
        TDMTable& T;
        bool Opened;
        ~TClose() {
            if (Opened) T.Close();
        }
    } close{t, opened};
    const std::string account = FRow.Get("ACCOUNTNUM");
    try {
        // found again by its number: a pack elsewhere may have moved it since it was read
        if (!SeekMember(t, account)) throw EDbfRecordGone(t.TableName(), "no member " + account);
        const uint32_t rec = t.RecNo();
        if (!DM->RLock(t)) {
            if (PosGlobals) PosGlobals->MessageOk("The shopper's record is in use at another terminal. Try again.", "POS");
            return false;
        }
        struct TUnlock {
            TDMTable& T;
            uint32_t Rec;
            // The record number is kept from the time of locking, so the right record is released
            // even if the table has moved.
            ~TUnlock() { T.RUnlock(Rec); }
        } unlock{t, rec};
        // The record was read before the lock was held, so it is read again before it is compared.
        t.Refresh();
        // deleted, or another member moved there by a pack, between the look and the lock
        records::EnsureRecordHolds(t, rec, "ACCOUNTNUM", account);
        t.Edit();
        try {
            for (const auto& f : kFields) {
                // Points, available dollars, expiry and the account number are left out: other
                // postings may have changed them since the copy was read, and writing FRow back
                // would undo that.
                if (f.ReadOnly && std::string(f.Name) != "BIRTHDAY") continue;
                TDbfField* field = t.FindField(f.Name);
                if (!field) continue;
                const std::string v = FRow.Get(f.Name);
                if (field->DataType() == 'D') {
                    TDateTime d;
                    // A date that is blank or not valid leaves the stored one as it is.
                    if (v.size() == 8 && TryDbfToDate(v, d)) field->SetAsDateTime(d);
                } else {
                    field->SetAsString(v);   // checked by MemberTypedComplaint
                }
            }
            t.Post();
        } catch (...) {
            // A failed write must not leave the shared table in edit state; the error then goes on
            // to the handler below, which tells the user.
            if (t.State() != TDataSetState::Browse) t.Cancel();
            throw;
        }
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The shopper's details", "saved"), "Sorry");
        return false;
    }
    return true;
}
