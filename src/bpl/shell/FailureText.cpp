/*
 * Turns a caught exception into a sentence for the screen and, where the text is technical, a line
 * for the log. The exception's class alone decides: held elsewhere, removed meanwhile, engine
 * failure, or words already meant for a person. FailureText builds the whole sentence, while
 * FailureReason returns just the part after the page's own lead. Both log what() before replacing
 * it, so the technical cause is kept.
 */
#include "bpl/shell/FailureText.h"

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataHeld.h"
#include "bpl/data/ZelFileBlob.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "bpl/shell/ZelBackup.h"
#include "common/FileError.h"
#include "common/IniObjectStorage.h"
#include "common/SecretBox.h"
#include "dbf/DbfLocked.h"
#include "platform/SerialPort.h"
#include "platform/StockDatabase.h"

bool IsHeldElsewhere(const std::exception& E) { return dynamic_cast<const EDbfLocked*>(&E) != nullptr; }

bool IsEngineFailure(const std::exception& E) {
    // text that is not the program's own (the standard library's, the system's) never is a person's
    if (!dynamic_cast<const EPosError*>(&E)) return true;
    // Must stay ahead of the list below: if this class derives from one named there, its words
    // would otherwise be hidden.
    if (dynamic_cast<const ETableHeld*>(&E)) return false;   // the data module's words for a person
    // A program exception not listed here is shown to the person as it stands, so a new class that
    // carries technical text has to be added.
    return dynamic_cast<const EDatabaseError*>(&E) || dynamic_cast<const EOverflow*>(&E) ||
           dynamic_cast<const EConvertError*>(&E) || dynamic_cast<const EDataModule*>(&E) ||
           dynamic_cast<const EZelSQLError*>(&E) || dynamic_cast<const EFileStreamError*>(&E) ||
           dynamic_cast<const EStockDatabase*>(&E) || dynamic_cast<const ESerialPort*>(&E) ||
           dynamic_cast<const EBackupError*>(&E) || dynamic_cast<const ESecretBox*>(&E) ||
           dynamic_cast<const EPropertyError*>(&E) || dynamic_cast<const EFileError*>(&E);
}

namespace {
const char* const kHeld = "a record is in use at another terminal. Try again in a moment.";
const char* const kGone = "the record was removed at another terminal meanwhile. Nothing was changed.";
bool IsGone(const std::exception& E) { return dynamic_cast<const EDbfRecordGone*>(&E) != nullptr; }
} // namespace

std::string FailureText(const std::exception& E, const std::string& What, const std::string& Done) {
    const std::string failed = What + " could not be " + Done;
    // Held and gone are tested before the general engine case, because a class that matches both
    // should get the more helpful wording.
    if (IsHeldElsewhere(E)) {
        TDM::BugTrack(failed + ": " + E.what());
        return failed + ": " + kHeld;
    }
    if (IsGone(E)) {
        TDM::BugTrack(failed + ": " + E.what());
        return failed + ": " + kGone;
    }
    if (IsEngineFailure(E)) {
        TDM::BugTrack(failed + ": " + E.what());
        return failed + ". The details are in the log.";
    }
    // Passed on unchanged: What and Done are not used, and nothing is logged.
    return E.what();
}

std::string FailureReason(const std::exception& E, const std::string& Lead) {
    if (!IsHeldElsewhere(E) && !IsEngineFailure(E)) return E.what();
    TDM::BugTrack(Lead + ": " + E.what());
    return IsHeldElsewhere(E) ? kHeld : IsGone(E) ? kGone : "the details are in the log.";
}

void LogFailureDetail(const std::string& Told, const std::string& Detail) { TDM::BugTrack(Told + " (" + Detail + ")"); }
