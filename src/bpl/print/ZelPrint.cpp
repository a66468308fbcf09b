/*
 * Produces the till's printed output: receipts, sale invoices, event dockets, payment receipts,
 * drawer kicks and the electronic journal. Text goes through Write and WriteLn, which copy it to
 * the preview file, the open print job, the journal and the screen, as the flags KeepPreview,
 * SpoolOutput, JournalActive and Echo direct. A job runs from PrnConnect, which gets its name from
 * the store server, through WriteSpool to PrnDisconnect, which hands the file over, or to
 * CancelJob, which drops it. File output goes through two kept-open files, and while a TBatch
 * lives it is gathered and written in blocks. Printing methods that open the receipt job must
 * close it on failure too, so they disconnect in their catch blocks before rethrowing.
 */
#include "bpl/print/ZelPrint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/print/ZelInvoice.h"
#include "bpl/print/ZelKitchen.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMainUtil.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/zelCards.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/MiniAwk.h"
#include "common/MiscFuncs.h"

namespace {

const std::string kSep = "\xA6";
const std::string kCrLf = "\r\n";
constexpr int kQueryTimeOut = 3;
constexpr int kWidth = 40;
constexpr size_t kCameraLinesKept = 1000;
constexpr size_t kBatchBlock = 65536;   // a batch's lines written once this many bytes wait

// Setting ids read here.
constexpr int sidBillBottomLine = 12, sidBillBottomTall = 13, sidSecurCameraPort = 20, sidSecurCameraBaud = 23,
              sidDontPrintTableMove = 69, sidReceiptBarcode = 84, sidLaybyBarcode = 85, sidGiveAwayName = 170,
              sidSecondInvDest = 204;

// AskDestination returns these values as int and PrintSale casts them back, so the two must agree.
enum class TDest { None, Text, A4 };

using zelprint::Trim;
using zelprint::Upper;

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Gives the printer's name from a status line, whose fields are parted by the mark; a line without
// a mark comes back whole.
std::string Before(const std::string& Line) {
    const auto at = Line.find('\xA6');
    return at == std::string::npos ? Line : Line.substr(0, at);
}

void Log(const std::string& Text) { TDM::BugTrack(Text); }

void Tell(const std::string& Text) {
    if (PosGlobals) PosGlobals->MessageOk(Text, "POS");
}

// Settings, read where they are kept; the defaults when a store is not open.
std::string Output(int N) { return Store ? Store->GetPrinterOutput(N) : std::string("None"); }
std::string ReceiptPrinterName() { return Store ? Trim(Store->GetPrinterPort(1)) : std::string(); }
// Default applies only while LIni is missing; otherwise the setting's own value is returned.
int TerminalInt(int Id, int Default) { return LIni ? LIni->ReadIntSetting(Id) : Default; }
bool StoreSettingBool(int Id) { return Ini && Ini->ReadBoolSetting(Id); }
// Bills have their own list of lines, so the same N means a different text for a bill and for a
// receipt.
std::string MessageLine(int N, bool Bill) {
    if (!Ini) return {};
    return Bill ? Ini->ReadIndexedStringSetting(N, sidBillBottomLine) : Ini->GetInvMsg(N);
}

std::string PrintFile(const std::string& JobFile) {
    return ResolveFileName(PosGlobals ? PosGlobals->PrintPath() : std::string(), JobFile);
}

// Writes what is left of Bytes from Done on; false with errno kept on a failure.
bool WriteFrom(int Fd, const std::string& Bytes, size_t& Done) {
    // Done moves on with each partial write, so a caller can go on with another descriptor without
    // repeating bytes already in the file.
    while (Done < Bytes.size()) {
        const ssize_t n = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the caller's error
            // message.
            if (n == 0) errno = EIO;
            return false;
        }
        Done += static_cast<size_t>(n);
    }
    return true;
}

// A kept file still has its name: it was not deleted or replaced meanwhile.
bool StillLinked(int Fd) {
    struct stat st {};
    // The link count of an open file drops to zero once its last name is deleted or another file
    // is renamed over it; writing would still succeed, but nobody could find the text.
    return ::fstat(Fd, &st) == 0 && st.st_nlink > 0;
}

std::string ReadWhole(const std::string& Path) {
    std::string bytes;
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot read " + Path);
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may change errno.
            const int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "Cannot read " + Path);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// Replaces the whole content. PrnDisconnect uses it to fill the extra copies of a job and to
// lengthen a job that holds just the drawer code.
void Overwrite(const std::string& Path, const std::string& Bytes) {
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot write " + Path);
    size_t done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::write(fd, Bytes.data() + done, Bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "Cannot write " + Path);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// "PRINT¦PRINT" and "PRINT¦DELETE" are sent without waiting for a result.
bool SendJobLine(const std::string& Verb, const std::string& JobFile) {
    return PosGlobals && PosGlobals->Tx(RequestLine({"PRINT", Verb, JobFile}), kQueryTimeOut, true);
}

// A job that only opens a drawer: exempt from the empty-job rule.
const std::string kDrawerCode = "\xA6O";

bool IsKitchenLine(const std::string& L) {
    return L.size() >= 2 && L[1] == ':';
}
// A first character that is no digit ranks as printer 0.
int KitchenDigit(const std::string& L) { return L[0] >= '0' && L[0] <= '9' ? L[0] - '0' : 0; }

} // namespace

// Strips blanks only; tabs and line ends stay.
std::string zelprint::Trim(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string zelprint::Upper(std::string s) {
    // Changes ASCII letters only, so accented letters in a printer name must match exactly.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Takes control bytes, DEL and the markup mark out of text that comes from data, so a customer's
// name or a typed reason cannot switch the printer's mode or act as a markup code.
std::string PrintableText(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        // Compared as unsigned: with a signed char, accented letters would be negative, count as
        // below 32 and be lost.
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127 || b == 0xA6) continue;
        out += c;
    }
    return out;
}

bool IsPlainJobName(std::string_view Name) {
    // The name is joined to the print folder's path, so ".." and the separators below are refused:
    // they would lead to a file outside that folder.
    if (Name.empty() || Name.find("..") != std::string_view::npos) return false;
    for (char c : Name) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || b < 32 || b == 127) return false;
    }
    return true;
}

int InvoiceLayout(TPosPrinter& Printer, const TPosPrinter::TSaleLayout& Sale) {
    // One layout object is shared, so it is pointed at the calling printer before each run. The
    // result goes back to PrintSaleRun, where 1 leads to DoHidePreview and 0 leaves that to the
    // output setting.
    TInvoicePrinter& layout = InvoicePrinter();
    layout.Printer = &Printer;
    return layout.PrintSale(Sale.SaleID, Sale.Kind, Sale.Copies, Sale.DeliveryDocket, Sale.A4, Sale.Direct);
}

// ---------------------------------------------------------------- life

TPosPrinter::TPosPrinter() : OnSaleLayout(InvoiceLayout), PreviewFile(TPosGlobals::EXEPath() + "INVOICE.WPI") {}

TPosPrinter::~TPosPrinter() {
    // The shared layout object is released only if it still points here; another printer may have
    // taken it since.
    if (InvoicePrinter().Printer == this) InvoicePrinter().Printer = nullptr;
    try {
        // Must run before the files are closed, since writing can open them again. An exception
        // must not leave a destructor, so a failure is logged.
        FlushBatch();
    } catch (const std::exception& e) {
        Log(std::string("The printed lines were not all written: ") + e.what());
    }
    CloseCameraPort();
    CloseKept(FJobOut);
    CloseKept(FPreviewOut);
}

// Pending bytes are left alone: whoever closes the file decides first whether to flush or drop
// them.
void TPosPrinter::CloseKept(TKeptFile& File) {
    if (File.Fd >= 0) ::close(File.Fd);
    File.Fd = -1;
    File.Key.clear();
}

// Bytes for the end of a kept file: written now, or in a batch kept for one write.
void TPosPrinter::AppendKept(TKeptFile& File, const std::string& Key, const std::function<std::string()>& PathOf,
                             const std::string& Bytes) {
    // FBatch counts the open TBatch objects; with none, bytes go straight to the file.
    if (FBatch <= 0) return WriteKept(File, Key, PathOf, Bytes);
    // Pending holds the bytes of one file at a time, so those of the previous job are written
    // before a new key takes over.
    if (!File.Pending.empty() && File.PendingKey != Key) FlushKept(File);
    if (File.Pending.empty()) {
        File.PendingKey = Key;
        // The path is fixed with the first waiting byte, so a later change of PreviewFile does not
        // move text already printed.
        File.PendingPath = PathOf();
    }
    File.Pending += Bytes;
    if (File.Pending.size() >= kBatchBlock) FlushKept(File);
}

void TPosPrinter::FlushKept(TKeptFile& File) {
    if (File.Pending.empty()) return;
    std::string bytes;
    // Taken out before the write, so a failure that throws does not leave bytes to be written a
    // second time by the next flush.
    bytes.swap(File.Pending);
    const std::string path = File.PendingPath;
    WriteKept(File, File.PendingKey, [&path] { return path; }, bytes);
}

void TPosPrinter::FlushBatch() {
    // The first failure is kept and thrown after both files have had their turn, so a bad preview
    // file does not hold back the job's lines.
    std::exception_ptr failed;
    for (TKeptFile* f : {&FJobOut, &FPreviewOut}) {
        try {
            FlushKept(*f);
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
    }
    if (failed) std::rethrow_exception(failed);
}

TPosPrinter::TBatch::~TBatch() {
    // FPrinter is null once End has run. With nested batches the count stays above zero here, and
    // the outermost one does the writing.
    if (!FPrinter || --FPrinter->FBatch > 0) return;
    try {
        FPrinter->FlushBatch();
    } catch (const std::exception& e) {
        Log(std::string("The printed lines were not all written: ") + e.what());
    }
}

void TPosPrinter::TBatch::End() {
    TPosPrinter* p = FPrinter;
    // Cleared before the flush, so the destructor does not lower the count again even when
    // FlushBatch throws. Unlike the destructor, End lets that failure reach the caller.
    FPrinter = nullptr;
    if (p && --p->FBatch == 0) p->FlushBatch();
}

// Appends bytes at the end of a file, making it when missing: up to 4 attempts 1 ms
// apart (other terminals read these files); the last failure propagates. The file stays
// open for the next line while it keeps its name.
void TPosPrinter::WriteKept(TKeptFile& File, const std::string& Key, const std::function<std::string()>& PathOf,
                            const std::string& Bytes) {
    // Shared by the kept descriptor and every attempt below: if half a line went out before an
    // error, the next try continues behind it.
    size_t done = 0;
    // The preview file is anyone's to delete; a job file is ours until it is handed over.
    if (File.Fd >= 0 && (File.Key != Key || (&File == &FPreviewOut && !StillLinked(File.Fd)))) CloseKept(File);
    if (File.Fd >= 0) {
        if (WriteFrom(File.Fd, Bytes, done)) return;
        // The kept descriptor failed, so it is closed and the file is opened afresh by its path.
        CloseKept(File);
    }
    const std::string path = PathOf();
    for (int attempt = 1;; ++attempt) {
        // O_APPEND puts each write at the current end of the file, even if it has grown through
        // another descriptor.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        int err = fd < 0 ? errno : 0;
        if (!err && WriteFrom(fd, Bytes, done)) {
            // The descriptor stays open under this key, so the next line of the same file skips
            // the opening.
            File.Fd = fd;
            File.Key = Key;
            return;
        }
        if (!err) err = errno;
        if (fd >= 0) ::close(fd);
        // The fourth failure throws, after three pauses of 1 ms.
        if (attempt >= 4) throw std::system_error(err, std::generic_category(), "Cannot write " + path);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---------------------------------------------------------------- job protocol

std::string TPosPrinter::PrnConnect(const std::string& Printer) {
    Exchange.Clear();
    std::string result;
    try {
        Exchange.AddTxFields({"PRINT", "REQUEST", Printer});
    } catch (const ERequestField& e) {
        Log("TPosPrinter.PrnConnect " + std::string(e.what()));
        return {};
    }
    if (PosGlobals && PosGlobals->SendQuery(Exchange, kQueryTimeOut)) result = Exchange.GetValue("PRINT");
    if (Config().Debug.KpNumbers) Log("TPosPrinter.PrnConnect " + result);
    // The name comes from outside and is about to become a file path, so it is checked before use.
    if (!result.empty() && !IsPlainJobName(result)) {
        Log("Refused print job name " + PrintableText(result));
        return {};
    }
    return result;
}

// Ends a job: the file is completed and measured, extra copies are made as jobs of their own, and
// the server is told to print. JobFile is emptied in any case, so a second call does nothing. On
// false, FJobFault holds the reason for the caller.
bool TPosPrinter::PrnDisconnect(const std::string& Printer, std::string& JobFile, int Copies, bool TellClerk) {
    FJobFault = {};
    // No job is no failure here; DisconnectReceiptPrinter finds out by itself that a job was asked
    // for and not given.
    if (IsBlank(JobFile)) return true;
    const std::string job = JobFile;
    JobFile.clear();  // cleared whatever happens next
    if (!IsPlainJobName(job)) {
        Log("Refused print job name " + PrintableText(job));
        FJobFault = {false, false, "the store server named its job unsafely", true};
        return false;
    }
    // Waiting lines are written before the size is taken below; otherwise a batched job could look
    // empty and be deleted.
    if (FJobOut.PendingKey == job) FlushKept(FJobOut);
    if (FJobOut.Key == job) CloseKept(FJobOut);
    const std::string path = PrintFile(job);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file is reported as a fault of this job, while another error, such as no
        // access, is thrown.
        if (errno == ENOENT) {
            FJobFault = {false, false, "its job file " + path + " is gone", true};
            return false;
        }
        throw std::system_error(errno, std::generic_category(), "Cannot read " + path);
    }
    auto size = static_cast<long long>(st.st_size);
    // A job under 3 bytes counts as empty on the wire: the drawer code alone is ended as a
    // line (which the code keeps from reaching the paper), so the server prints it.
    if (size < 3 && ReadWhole(path) == kDrawerCode) {
        // The two bytes of the drawer code become four with CR LF, which lifts the job over the
        // limit of three.
        Overwrite(path, kDrawerCode + kCrLf);
        size = static_cast<long long>(kDrawerCode.size() + kCrLf.size());
    }
    if (Config().Debug.KpNumbers) Log("TPosPrinter.PrnDisconnect: " + job + " " + std::to_string(size));
    // An empty job is withdrawn on the server and deleted, and this counts as success.
    if (size < 3) {
        SendJobLine("DELETE", job);
        ::unlink(path.c_str());
        return true;
    }
    bool sent = true;
    // Cleared so that a status read after sending belongs to this job and not to an earlier
    // request.
    SetLastServerStatus({});
    std::string copyFault;
    if (Copies > 1) {
        // Read once, before the original is handed over, since the server may remove the file
        // after printing.
        const std::string bytes = ReadWhole(path);
        // Copies counts the original: 3 runs this loop twice and the original goes out last. Zero
        // or one makes no extra job, but the original is still sent.
        for (; Copies > 1; --Copies) {
            const std::string copy = PrnConnect(Printer);
            if (copy.empty()) {
                // a copy with no job never prints: the printout is not whole
                sent = false;
                copyFault = LastServerStatus().empty() ? "the store server gave no job for a copy" : LastServerStatus();
                continue;
            }
            Overwrite(PrintFile(copy), bytes);
            // The call stands before the &&, so this copy is sent even when an earlier one failed.
            sent = SendJobLine("PRINT", copy) && sent;
        }
    }
    Log("PRINT\xA6PRINT ?");
    sent = SendJobLine("PRINT", job) && sent;
    Log("PRINT\xA6PRINT !");
    if (!sent) {
        // The server's own status comes first, then the reason a copy got no job; with neither,
        // the server is taken as not connected.
        const std::string status = !LastServerStatus().empty() ? LastServerStatus()
                                   : copyFault.empty()          ? "Server not connected"
                                                                : copyFault;
        Log("The job " + job + " was not sent to the printer: " + status);
        // the clerk reads the server's text, not its code
        const std::string text = mainutil::StatusText(status);
        if (TellClerk) Tell("The receipt was not sent to the printer: " + text);
        // The second value records whether the clerk has been told already, so a caller can avoid
        // a second message.
        FJobFault = {false, TellClerk, text, false};
    }
    return sent;
}

void TPosPrinter::CancelJob(const std::string& JobFile) {
    if (IsBlank(JobFile)) return;
    if (!IsPlainJobName(JobFile)) {
        Log("Refused print job name " + PrintableText(JobFile));
        return;
    }
    SendJobLine("DELETE", JobFile);
    // Waiting bytes are dropped, not flushed: a later flush would create the file again after its
    // deletion.
    if (FJobOut.PendingKey == JobFile) FJobOut.Pending.clear();
    // Closed before the file is unlinked, so no later line goes into a file without a name.
    if (FJobOut.Key == JobFile) CloseKept(FJobOut);
    ::unlink(PrintFile(JobFile).c_str());
}

// Adds text to a job's file. False means that there is no usable job name, and Write and WriteLn
// ignore it, so the text still reaches preview and screen. A file error is thrown.
bool TPosPrinter::WriteSpool(const std::string& JobFile, const std::string& Text) {
    if (JobFile.empty()) return false;
    if (!IsPlainJobName(JobFile)) {
        Log("Refused print job name " + PrintableText(JobFile));
        return false;
    }
    // Captured lines are meant for a list that is printed later; writing a job meanwhile would mix
    // the two.
    ZelAssert(CaptureList == nullptr, "A print job written while a capture list is set", kUnit);
    std::string bytes;
    bytes.reserve(Text.size());
    for (char c : Text) {
        // Every '$' in the text becomes the currency sign in use. The preview file keeps the plain
        // '$', so ReprintLastReceipt can send its lines through here again.
        if (c == '$') bytes += FormatSettings.CurrencyString;
        else bytes += c;
    }
    AppendKept(FJobOut, JobFile, [&] { return PrintFile(JobFile); }, bytes);
    return true;
}

bool TPosPrinter::WriteSpoolLine(const std::string& JobFile, const std::string& Text) {
    return WriteSpool(JobFile, Text + kCrLf);
}

void TPosPrinter::ConnectReceiptPrinter() {
    const std::string name = ReceiptPrinterName();
    // Remembers that a job was wanted, so an empty SpoolFile at the end can be told apart from a
    // till without a receipt printer.
    FReceiptJobAsked = name.size() > 1;
    // Without a printer name, a job name left from an earlier printout must not receive this one's
    // lines.
    if (name.empty()) SpoolFile.clear();
    else SpoolFile = PrnConnect(name);
}

bool TPosPrinter::DisconnectReceiptPrinter(int Copies) {
    const std::string name = ReceiptPrinterName();
    TReceiptJob job;
    // no job name from the server: the lines reached the preview only
    if (FReceiptJobAsked && IsBlank(SpoolFile)) job = {false, false, "the store server gave no print job", true};
    FReceiptJobAsked = false;
    // PrnDisconnect empties SpoolFile, so the next receipt starts without a job. With
    // QuietReceiptFaults the clerk gets no message, and the fault is still kept in
    // FLastReceiptJob.
    if (name.size() > 1 && job.Sent && !PrnDisconnect(name, SpoolFile, Copies, !QuietReceiptFaults)) job = FJobFault;
    FLastReceiptJob = job;
    return job.Sent;
}

// ---------------------------------------------------------------- line output

void TPosPrinter::AppendToPreviewFile(const std::string& Text) {
    // With KeepPreview on, the file keeps the last receipt while something else is printed.
    if (!KeepPreview) AppendKept(FPreviewOut, PreviewFile, [this] { return PreviewFile; }, Text);
}

void TPosPrinter::Write(const std::string& Text) {
    AppendToPreviewFile(Text);
    if (SpoolOutput) WriteSpool(SpoolFile, Text);
    // Pieces without a line end are collected here, and WriteLn shows them on screen as one line.
    LineBuffer += Text;
}

void TPosPrinter::WriteLn(const std::string& Text) {
    AppendToPreviewFile(Text + kCrLf);
    if (JournalActive) JournalLine(Text);
    // Runs even without a job: SpoolFile is then empty and WriteSpool refuses the text.
    if (SpoolOutput) WriteSpool(SpoolFile, Text + kCrLf);
    LineBuffer += Text;
    if (IsEchoing()) DoAddToMemo(LineBuffer);
    LineBuffer.clear();
}

void TPosPrinter::ClearPreviewFile() {
    // Besides deleting the file this turns recording on again, so the lines that follow make up
    // the new preview.
    KeepPreview = false;
    DeletePreviewFile();
}

void TPosPrinter::DeletePreviewFile() {
    // Otherwise the next flush would bring deleted text back.
    FPreviewOut.Pending.clear();
    CloseKept(FPreviewOut);
    ::unlink(PreviewFile.c_str());
}

void TPosPrinter::DoAddToMemo(const std::string& Line) {
    for (char c : Line)
        if (static_cast<unsigned char>(c) < 32 && c != '\r' && c != '\n') return;  // raw printer bytes
    if (CaptureList) {
        // A capture list takes the line in place of the screen, which is how PrintEventDocket
        // collects lines made by other methods.
        CaptureList->push_back(Line);
        return;
    }
    // With no capture list set, the screen handler must be assigned before anything is echoed.
    ZelAssert(bool(OnAddToMemo), "OnAddToMemo", kUnit);
    OnAddToMemo(Line);
}

void TPosPrinter::DoShowPreview() {
    ZelAssert(bool(OnShowPreview), "OnShowPreview", kUnit);
    OnShowPreview();
}

void TPosPrinter::DoHidePreview() {
    ZelAssert(bool(OnHidePreview), "OnHidePreview", kUnit);
    OnHidePreview();
}

void TPosPrinter::DoPrintValidation() {
    // This handler is optional, unlike those of the preview.
    if (OnPrintValidation) OnPrintValidation();
}

// Positions below are 1-based, as the item lines count them.
bool TPosPrinter::WordWrap(std::string& Text, int Indent, int Width) {
    bool printed = false;
    bool first = true;
    while (static_cast<int>(Text.size()) > Width || Text.find(kCrLf) != std::string::npos) {
        int L = std::min(static_cast<int>(Text.size()), Width);
        const auto crlf = Text.find(kCrLf);
        // Zero stands for no line end in the text.
        const int P = crlf == std::string::npos ? 0 : static_cast<int>(crlf) + 1;
        bool atBreak = false;
        // A line end within the width is a forced break; one further on waits for a later round.
        if (P > 0 && L >= P) {
            L = P;
            atBreak = true;
        }
        const auto blank = Text.find(' ');
        // Steps back to a blank only if one lies before the last position looked at. The search
        // stops on a CR too, so a forced break stays where it is.
        if (blank != std::string::npos && static_cast<int>(blank) + 1 <= L - 1) {
            while (L > 0 && static_cast<unsigned char>(Text[static_cast<size_t>(L - 1)]) > 32) --L;
            atBreak = true;
        }
        // Reached only with a width of zero or less: the text goes out unwrapped and nothing is
        // left for the caller.
        if (L <= 0) {
            WriteLn(Text);
            Text.clear();
            return true;
        }
        // Cut at the width without a blank: nothing is lost, the rest starts at L (a
        // piece of at least one character, so a width of 1 still moves on).
        const int cut = atBreak ? L - 1 : std::max(L - 1, 1);
        std::string piece = Text.substr(0, static_cast<size_t>(cut));
        // The indent starts with the second piece and is added on top of Width, so a caller that
        // needs it to fit must pass a smaller width.
        if (!first) piece.insert(0, static_cast<size_t>(std::max(Indent, 0)), ' ');
        WriteLn(piece);
        // At a break the blank or CR itself is removed as well; the LF of a CR LF goes in the next
        // step.
        Text.erase(0, static_cast<size_t>(atBreak ? L : cut));
        if (atBreak && !Text.empty() && Text[0] == '\n') Text.erase(0, 1);
        printed = true;
        first = false;
    }
    return printed;
}

void TPosPrinter::PrintHeaderLine(int N, bool Bill) {
    const std::string text = MessageLine(N, Bill);
    const bool tall = Ini && (Bill ? Ini->ReadIndexedBoolSetting(N, sidBillBottomTall) : Ini->GetInvEx(N));
    // An empty line gets no size codes. "¦T0" stands in mid-line and so takes effect after the
    // line has ended.
    WriteLn(tall && !text.empty() ? "\xA6T1" + text + "\xA6T0" : text);
}

void TPosPrinter::PrintReceiptHeader(bool Bill) {
    WriteLn("\xA6L");
    // A receipt shows all five lines, a bill only those marked for bills.
    auto shown = [&](int n) { return !Bill || !Ini || Ini->GetInvBill(n); };
    int last = 0;
    for (int n = 5; n >= 1 && !last; --n)
        if (shown(n) && !IsBlank(MessageLine(n, false))) last = n;
    for (int n = 1; n <= last; ++n)
        if (shown(n)) PrintHeaderLine(n, false);
    WriteLn("");
}

void TPosPrinter::PrintReceiptFooter(bool Bill) {
    const int from = Bill ? 1 : 6;
    int last = 0;
    for (int n = Bill ? 10 : 13; n >= from && !last; --n)
        if (!IsBlank(MessageLine(n, Bill))) last = n;
    for (int n = from; n <= last; ++n) PrintHeaderLine(n, Bill);
    PrintReceiptEnd();
}

// Ends a printout: the barcode if its setting asks for one, a blank stretch, a pending footer and
// the cut. Whoever prints without a footer calls this directly, so the paper is still cut.
void TPosPrinter::PrintReceiptEnd() {
    std::string number;
    bool wanted = false;
    // For this sale type the number comes from the layby table, not from the sale, and stays empty
    // when no record is at hand.
    if (PosGlobals && PosGlobals->SaleType() == "LPY") {
        if (DM && DM->tLaybyHead.Active() && !DM->tLaybyHead.Eof())
            number = DM->tLaybyHead.FieldByName("NUMBER").AsString();
        wanted = StoreSettingBool(sidLaybyBarcode);
    } else if (PosGlobals && !IsBlank(PosGlobals->TransNum())) {
        number = PosGlobals->TransNum();
        wanted = StoreSettingBool(PosGlobals->SaleType() == "LBY" ? sidLaybyBarcode : sidReceiptBarcode);
    }
    // A control byte inside the number would end or upset the barcode command.
    number = Trim(PrintableText(number));
    if (wanted && !number.empty()) {
        // centre, 80 dots high, text below, CODE39 ended by a 0 byte, then left again
        std::string code("\x1B\x61\x01\x1D\x68\x50\x1D\x48\x02\x1D\x6B\x04", 12);
        code += number;
        code += '\0';
        // The length is given because the bytes end in a zero, at which a plain string would stop.
        code.append("\x1B\x61\x00", 3);
        // Sent as one line, so DoAddToMemo and PlainText can each drop the barcode as a whole.
        WriteLn(code);
    }
    // Four line ends plus the one from WriteLn.
    WriteLn("\r\n\r\n\r\n\r\n");
    if (!PendingFooter.empty()) {
        const std::string footer = PendingFooter;
        // Emptied before printing, so the footer appears once even if writing it fails.
        PendingFooter.clear();
        WriteLn(footer);
        WriteLn("");
    }
    // The literal is split because C is a hex digit and would be read as part of the escape; the
    // same holds before B and D, but not before T.
    WriteLn("\xA6" "C");
}

// With a list, the line carries the current date and is added there; otherwise it carries the
// store number, if that is switched on, and is printed.
void TPosPrinter::PrintTillLine(TLines* List) {
    std::string till = PosGlobals ? PosGlobals->TerminalID : std::string("000");
    if (DM && DM->tPosHead.Active() && !DM->tPosHead.Eof()) {
        const std::string t = Trim(DM->tPosHead.FieldByName("TERMINAL").AsString());
        // The terminal recorded with the sale takes precedence, so a reprint elsewhere names the
        // till that made the sale.
        if (!t.empty()) till = t;
    }
    till = "Till " + till;
    // "Till 001" takes 8 of the 40 columns and leaves 32 for the left part.
    const int room = kWidth - static_cast<int>(till.size());
    if (List) {
        List->push_back(PadRight(FormatDateTime("dd/mm/yyyy hh:nn", TClock::Now()), room) + till);
        return;
    }
    if (!Ini || Ini->PrintStoreNumber.GetValue())
        WriteLn(PadRight("Store " + (Store ? Store->GetStoreNumber() : std::string()), room) + till);
    else
        WriteLn(till);
}

void TPosPrinter::PrintSaleNumberLine() {
    const std::string left = "Sale No. " + Trim(PosGlobals ? PosGlobals->TransNum() : std::string());
    const std::string when = FormatDateTime("dd/mm/yyyy hh:nn", PosGlobals ? PosGlobals->When() : TDateTime());
    // The date is padded to end in column 40: "Sale No. 1234" takes 13 columns and leaves 27.
    WriteLn(left + PadLeft(when, kWidth - static_cast<int>(left.size())));
}

void TPosPrinter::PrintReprintBanner() {
    WriteLn("- - - REPRINT on " + FormatDateTime("dd/mm/yyyy hh:nn", TClock::Now()) + " - - -" + kCrLf);
}

void TPosPrinter::PrintMoneyLine(const std::string& Label, bool Always, Currency Amount) {
    // A zero amount prints nothing unless Always is set, so callers can pass each tender without
    // testing it.
    if (Amount == Currency() && !Always) return;
    // Label 24, separator and '$' 4, amount 10: 38 columns as long as the currency sign is one
    // character.
    WriteLn(PadLeft(Label, 24) + "   $" + Format("%10.2f", {Amount}));
}

void TPosPrinter::PrintText(const std::string& Text, bool WithHeader, bool WithFooter) {
    const std::string out = Output(1);
    // For other outputs no job is opened here.
    if (out == "Printer" || out == "Both") ConnectReceiptPrinter();
    SpoolOutput = true;
    Echo = true;
    try {
        DoShowPreview();
        if (WithHeader) PrintReceiptHeader(false);
        WriteLn(Text);
        if (WithFooter) PrintReceiptFooter(false);
        else PrintReceiptEnd();
        if (out == "Screen" || out == "Both") DoHidePreview();
    } catch (...) {
        // The job is ended after a failure too; otherwise SpoolFile would stay set and the next
        // printout would run on into it.
        DisconnectReceiptPrinter(1);
        Echo = false;
        throw;
    }
    DisconnectReceiptPrinter(1);
    Echo = false;
}

void TPosPrinter::PrintLines(const TLines& List, bool WithHeader, bool WithFooter) {
    // The list goes out as one text, so it is a single entry in the journal, and WriteLn adds one
    // more line end after the last line.
    std::string text;
    for (const auto& l : List) text += l + kCrLf;
    PrintText(text, WithHeader, WithFooter);
}

// Screen only: neither the preview file nor a print job sees these lines.
void TPosPrinter::ShowLines(const TLines& List) {
    DoShowPreview();
    for (const auto& l : List) DoAddToMemo(l);
    DoHidePreview();
}

// ---------------------------------------------------------------- sale printouts

int TPosPrinter::AskDestination(const std::string& Text, const std::string& Heading) {
    ZelAssert(bool(OnChoice), "OnChoice", kUnit);
    // The answers are numbered by button from 1. Anything but 1 and 3 means no printout.
    switch (OnChoice(Text, Heading, "PO&S Printer", "None", "P&C Printer")) {
    case 1: return static_cast<int>(TDest::Text);
    case 3: return static_cast<int>(TDest::A4);
    default: return static_cast<int>(TDest::None);
    }
}

// Prints one sale through the layout handler. PrintSale calls it once, or twice when a charge sale
// has a second invoice, and each run opens and closes its own receipt job.
void TPosPrinter::PrintSaleRun(const TSaleLayout& Sale, bool ForceReceiptPrinter, const std::string& Output1) {
    const std::string out = Upper(Output1);
    const int itemise = Ini ? Ini->ReadInteger("Options", "Itemise", 1) : 1;
    DoShowPreview();
    const bool quote = Sale.Kind == 3;
    // A quote (kind 3) ignores the output setting: Itemise 2 sends it to the printer and 1 to the
    // screen.
    if (ForceReceiptPrinter || (quote ? itemise == 2 : out == "PRINTER" || out == "BOTH" || out == "ASK"))
        ConnectReceiptPrinter();
    try {
        // Kind 1 leaves the preview of the last receipt untouched; other kinds start a new one.
        KeepPreview = Sale.Kind == 1;
        if (!KeepPreview) DeletePreviewFile();
        Echo = true;
        // With no copies the layout still runs for preview and screen, but nothing is written to
        // the job.
        SpoolOutput = Sale.Copies > 0;
        // Drops text left over from a printout that broke off in mid-line.
        LineBuffer.clear();
        const int shown = OnSaleLayout ? OnSaleLayout(*this, Sale) : InvoiceLayout(*this, Sale);
        if (shown == 1 || (shown == 0 && ((quote ? itemise == 1 : Output1 == "Screen") || Output1 == "Both")))
            DoHidePreview();
    } catch (...) {
        DisconnectReceiptPrinter(Sale.Copies);
        throw;
    }
    DisconnectReceiptPrinter(Sale.Copies);
}

// Decides where a sale is printed, on the receipt printer or as an A4 report, and runs the layout.
// A charge sale goes by the digits of the invoice setting and may get a second invoice; other
// sales go by the terminal's output setting.
void TPosPrinter::PrintSale(const std::string& TransNum, int Source, int Copies, int Kind) {
    const std::string output1 = Output(1);
    const std::string out = Upper(output1);
    const int crystal = Store ? Store->GetCrystalForInvoices() : 0;
    // A setting of 21 gives units 1 and tens 2: the invoice goes out as A4, direct, with a
    // delivery docket added unasked. Tens 1 asks about the docket first.
    const int units = crystal % 10, tens = crystal / 10 % 10;
    const int second = TerminalInt(sidSecondInvDest, 0);
    const bool charge = PosGlobals && PosGlobals->SaleType() == "CHG";

    TSaleLayout sale;
    sale.SaleID = TransNum;
    sale.Kind = Kind;
    sale.Copies = Copies;
    if (charge)
        sale.DeliveryDocket = tens == 2 || (tens == 1 && PosGlobals->MessageYesNo("Would you like to print a Delivery Docket as well?",
                                                                                  "Print Delivery Docket?"));
    TDest dest;
    if (!charge) {
        if (out != "ASK" || Kind == 3)
            dest = out == "A4DIRECT" || out == "A4SCREEN" || (Kind == 3 && Upper(Output(3)) == "A4") ? TDest::A4 : TDest::Text;
        else
            dest = static_cast<TDest>(AskDestination("", "Print Receipt To - "));
    } else if (units == 2 || (Kind == 1 && second != units && second != 4)) {
        // The clerk is asked when units is 2, and for kind 1 when the second invoice has a
        // different destination, as it is then unclear which of the two is wanted.
        dest = static_cast<TDest>(AskDestination("", "Print Receipt To - "));
    } else {
        dest = units == 1 || units == 3 ? TDest::A4 : TDest::Text;
    }
    // None skips this invoice only; the second one below is still decided by itself.
    if (dest != TDest::None) {
        sale.A4 = dest == TDest::A4;
        sale.Direct = units == 1 || output1 == "Ask";
        PrintSaleRun(sale, Source != 0, output1);
    }

    // The second invoice of a charge sale.
    if (second == 4 || !charge || Kind == 1) return;
    // 2 asks, 1 and 3 mean A4, 0 the receipt printer. Other values print no second invoice.
    if (second == 2) dest = static_cast<TDest>(AskDestination("Print Report to", "Are you Sure?"));
    else if (second == 1 || second == 3) dest = TDest::A4;
    else dest = second == 0 ? TDest::Text : TDest::None;
    if (dest == TDest::None) return;
    // The same sale record is used again, so kind, copies and delivery docket carry over from the
    // first invoice.
    sale.A4 = dest == TDest::A4;
    sale.Direct = second == 1;
    PrintSaleRun(sale, Source != 0, output1);
}

// ---------------------------------------------------------------- drawers and printers

void TPosPrinter::DrawerJob(const std::string& Printer) {
    std::string job = PrnConnect(Printer);
    WriteSpool(job, kDrawerCode);
    PrnDisconnect(Printer, job, 1);
}

void TPosPrinter::OpenDrawer() {
    const std::string drawer = Clerk ? Trim(Clerk->Drawer()) : std::string();
    // While a receipt job is open on the same printer, or the clerk has no drawer of their own,
    // the code travels inside the receipt.
    if (SpoolFile.size() >= 2 && (drawer.empty() || Upper(drawer) == Upper(ReceiptPrinterName())))
        Write(kDrawerCode);
    else if (drawer.size() > 1)
        DrawerJob(drawer);
    else
        NoDrawer();
}

// Neither the clerk nor Print:Port20 names a drawer printer: the drawer stays shut. The
// log has each one; the clerk is told once per sign-on.
void TPosPrinter::NoDrawer() {
    Log("TPosPrinter.OpenDrawer: no drawer printer for clerk \"" + (Clerk ? Clerk->ClerkNumber() : std::string()) +
        "\" (Print:Port20 is empty): the drawer was not opened");
    const unsigned signOn = Clerk ? Clerk->SignOns() : 0;
    // The sign-on count changes with the next sign-on, and then the message may appear again.
    if (FNoDrawerTold && FNoDrawerSignOn == signOn) return;
    FNoDrawerTold = true;
    FNoDrawerSignOn = signOn;
    Tell("No cash drawer is set up");
}

void TPosPrinter::OpenAllDrawers() {
    TLines lines;
    // Asked for with full lines, so the name has to be cut out before each drawer job.
    GetPrinterList(&lines, false);
    for (const auto& line : lines)
        if (line.size() > 1) DrawerJob(Before(line));
}

// Returns the number of printers the server reports, and fills List if one is given. Without an
// answer the result is 0 and List keeps its old content.
int TPosPrinter::GetPrinterList(std::vector<std::string>* List, bool NamesOnly) {
    Exchange.Clear();
    Exchange.AddTxFields({"PRINT", "STATUS", "GET"});
    if (!PosGlobals || !PosGlobals->SendQuery(Exchange, kQueryTimeOut)) return 0;
    if (List) List->clear();
    const auto& rx = Exchange.Rx;
    size_t i = static_cast<size_t>(std::max(Exchange.Cursor, 0));
    while (i < rx.size() && !StartsWith(rx[i], "DATA")) ++i;
    int count = 0;
    // Entries stand between a line starting "DATA" and one starting "¦DATA". If the first is
    // missing, i is already past the end and the count stays 0.
    for (++i; i < rx.size() && !StartsWith(rx[i], "\xA6" "DATA"); ++i) {
        ++count;
        if (List) List->push_back(NamesOnly ? Before(rx[i]) : rx[i]);
    }
    return count;
}

void TPosPrinter::FillPrinterGrid(std::vector<TLines>& Grid, int Columns) {
    GetPrinterList(&PrinterList, false);
    // Row 0 is for headings, so printer n of the list is in row n + 1, counted from 0.
    Grid.assign(PrinterList.size() + 1, TLines(static_cast<size_t>(std::max(Columns, 0))));
    // Headings are filled in for exactly four columns; a wider grid has to bring its own.
    if (Columns == 4) Grid[0] = {"Name", "Description", "Redirect", "Location"};
    // A narrower grid keeps its size but stays empty, as the rows below write four cells.
    if (Columns < 4) return;
    for (size_t i = 0; i < PrinterList.size(); ++i) {
        TAwkParser f('\xA6', PrinterList[i]);
        TLines& row = Grid[i + 1];
        row[0] = f.Field(1);
        row[1] = f.Field(2);
        row[2] = f.Field(4);
        const std::string location = f.Field(3);
        // The first three characters are cut off; a location of three or fewer shows as empty.
        row[3] = location.size() > 3 ? location.substr(3) : std::string();
        if (Columns >= 5) row[4] = f.Field(5);
    }
}

// ---------------------------------------------------------------- journal and camera

void TPosPrinter::SetJournalActive(bool Active) {
    if (JournalActive && !Active) {
        // Switched off before the request, so the journal is off even if sending throws.
        JournalActive = false;
        Exchange.Clear();
        // Each buffered line starts with the separator, so the request reads
        // "JOURNAL¦ADD¦line¦line".
        Exchange.AddTx("JOURNAL\xA6" "ADD" + JournalBuffer);
        if (!Config().Debug.NoJournal && PosGlobals) PosGlobals->SendQuery(Exchange, kQueryTimeOut);
    } else if (Active && !JournalActive) {
        JournalBuffer.clear();
    }
    JournalActive = Active;
}

void TPosPrinter::JournalLine(const std::string& Text) {
    if (FCameraOpen) {
        FCameraLines.push_back(Text + kCrLf);
        // The 1001st line pushes out the oldest, so memory stays bounded on a till that runs for
        // days.
        if (FCameraLines.size() > kCameraLinesKept) FCameraLines.erase(FCameraLines.begin());
        if (CameraPort) CameraPort->WriteString(Text + kCrLf);
    }
    // One field per line: line ends inside it are spelt out, so the request stays one line.
    std::string field;
    for (size_t i = 0; i < Text.size(); ++i) {
        // CR LF is taken as a pair, so "a", CR LF, "b" becomes "a#13#10b".
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') {
            field += "#13#10";
            ++i;
        } else if (Text[i] == '\r') {
            field += "#13";
        } else if (Text[i] == '\n') {
            field += "#10";
        } else {
            field += Text[i];
        }
    }
    JournalBuffer += kSep + field;
}

void TPosPrinter::AddToJournal(const std::string& Text) {
    // If the journal was already on, the line joins what is collected and all of it is sent.
    // Either way the journal is off afterwards.
    SetJournalActive(true);
    try {
        JournalLine(Text);
    } catch (...) {
        SetJournalActive(false);
        throw;
    }
    SetJournalActive(false);
}

// The security camera's text port: a serial driver owned by "Camera", when the registry
// lets it have the port. A port that will not open keeps the driver closed; writes then
// send nothing.
void TPosPrinter::OpenCameraPort() {
    // Gives up the port held so far before asking for one, so changed settings can take effect by
    // calling this again.
    CloseCameraPort();
    const std::string port = LIni ? Trim(LIni->ReadStringSetting(sidSecurCameraPort)) : std::string();
    // "None", or a port the registry refuses to "Camera", leaves the camera closed.
    if (port == "None" || !TPortUsage::CanUse(port, "Camera", false)) return;
    try {
        CameraPort = std::make_unique<TZELCommDriver>(port, true, "Camera");
        CameraPort->SetBaudRate(TerminalInt(sidSecurCameraBaud, 9600));
        CameraPort->Open();
    } catch (const std::exception& e) {
        Log("Camera port " + port + ": " + e.what());
    }
    // True once the driver exists, even if opening it failed: JournalLine then still collects the
    // camera lines.
    FCameraOpen = CameraPort != nullptr;
}

void TPosPrinter::CloseCameraPort() {
    CameraPort.reset();
    FCameraOpen = false;
}

// ---------------------------------------------------------------- plain text

std::string TPosPrinter::StripMarkup(const std::string& Text) {
    std::string s = Text;
    for (char code : std::string("BRIDTCLPHO")) {
        // B, R, I, D and T are followed by one more character, so three are removed for these and
        // two for the rest.
        const bool withArgument = std::string("BRIDT").find(code) != std::string::npos;
        const std::string mark = kSep + code;
        for (auto at = s.find(mark); at != std::string::npos; at = s.find(mark, at))
            s.erase(at, std::min(s.size() - at, mark.size() + (withArgument ? 1 : 0)));
    }
    TLines lines;
    std::string line;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            lines.push_back(line);
            line.clear();
            // CR LF ends one line, not two; a lone CR or LF ends one as well.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            line += s[i];
        }
    }
    // The last line may lack its line end; an empty rest adds nothing.
    if (!line.empty()) lines.push_back(line);
    // Kitchen lines ("n:text") by printer number; everything else keeps its place.
    for (size_t i = 1; i < lines.size(); ++i)
        for (size_t j = i; j > 0 && IsKitchenLine(lines[j]) && IsKitchenLine(lines[j - 1]) &&
                           KitchenDigit(lines[j]) < KitchenDigit(lines[j - 1]);
             --j)
            std::swap(lines[j], lines[j - 1]);
    std::string out;
    // Starting at 0 means that lines for printer 0 get no heading unless another printer came
    // before.
    int previous = 0;
    for (auto& l : lines) {
        const bool kitchen = l.size() >= 2 && l[0] >= '0' && l[0] <= '9' && l[1] == ':';
        // A heading is printed when the printer changes. Ordinary lines in between do not reset
        // it, so the same printer going on after them gets no second heading.
        if (kitchen && KitchenDigit(l) != previous) {
            previous = KitchenDigit(l);
            out += Format("---------- Kitchen Printer %d -----------", {previous}) + kCrLf;
        }
        out += (kitchen ? l.substr(2) : l) + kCrLf;
    }
    return out;
}

// Turns the raw bytes of a printout into plain text: whole barcode lines and printer commands go
// first, then StripMarkup removes the markup.
std::string TPosPrinter::PlainText(const std::string& Text) {
    std::string kept;
    for (size_t at = 0; at < Text.size();) {
        size_t end = Text.find('\n', at);
        end = end == std::string::npos ? Text.size() : end + 1;
        const std::string line = Text.substr(at, end - at);
        at = end;
        if (line.find("\x1D\x6B") != std::string::npos) continue;   // GS k: the barcode
        for (size_t i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            if ((c == 0x1B || c == 0x1D) && i + 1 < line.size()) {
                // ESC and GS with their command byte and its arguments
                const char cmd = line[i + 1];
                // Most commands handled here have one argument byte, and the exceptions follow. A
                // wrong count would leave argument bytes in the text or swallow letters after the
                // command.
                size_t args = 1;
                if (c == 0x1B && std::string("@2<im").find(cmd) != std::string::npos) args = 0;
                else if (c == 0x1B && cmd == 'p') args = 3;
                else if (c == 0x1D && (cmd == 'L' || cmd == 'W')) args = 2;
                else if (c == 0x1D && cmd == 'V' && i + 2 < line.size() && static_cast<unsigned char>(line[i + 2]) >= 65) args = 2;
                // Together with the loop's own step this passes the ESC or GS, the command byte
                // and its arguments: three bytes for ESC a 1.
                i += 1 + args;
                continue;
            }
            // An ESC or GS that ends its line gets here too and is dropped.
            if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') continue;
            if (c == 0x7F) continue;
            kept += line[i];
        }
    }
    return StripMarkup(kept);
}

// ---------------------------------------------------------------- hand-offs

bool TPosPrinter::PrintKitchenOrder(TSell& Sale, bool Flag) {
    // An area marked NoKP sends nothing to the kitchen, so false is returned before a docket is
    // built.
    if (Ini && PosGlobals && Ini->ReadBool("Area." + PosGlobals->AreaName, "NoKP", false)) return false;
    // One object per job: slots and items start empty, and nothing carries over to the next order.
    TfP_Kitchen kitchen;
    kitchen.OnReadyTime = OnAskReadyTime;
    return kitchen.PrintDockets(*this, Sale, Flag);
}

void TPosPrinter::PrintTableMovedSlip(const std::string& FromTable, const std::string& ToTable) {
    if (LIni && LIni->ReadBoolSetting(sidDontPrintTableMove)) return;
    TfP_Kitchen kitchen;
    kitchen.PrintTableMoved(*this, FromTable, ToTable);
}

// ---------------------------------------------------------------- dockets and reprints

bool TPosPrinter::ReprintLastReceipt() {
    const std::string out = Output(1);
    DoShowPreview();
    struct stat st {};
    const bool existed = ::stat(PreviewFile.c_str(), &st) == 0;
    if (existed) {
        // Read in full before the job starts, so an unreadable file throws before a job is asked
        // for.
        const std::string bytes = ReadWhole(PreviewFile);
        ConnectReceiptPrinter();
        try {
            size_t from = 0;
            while (from < bytes.size()) {
                const auto end = bytes.find(kCrLf, from);
                const std::string line = bytes.substr(from, end == std::string::npos ? std::string::npos : end - from);
                // Written to the job directly and not through WriteLn, which would append the
                // lines to the preview file and the journal again.
                WriteSpoolLine(SpoolFile, line);
                DoAddToMemo(line);
                // Skips the CR LF; a last line without one ends the loop.
                from = end == std::string::npos ? bytes.size() : end + 2;
            }
        } catch (...) {
            DisconnectReceiptPrinter(1);
            throw;
        }
        DisconnectReceiptPrinter(1);
    } else {
        // The report tables still hold the last A4 invoice, if there was one.
        std::string header;
        if (!FindFileNoCase(TPosGlobals::EXEPath(), "REPORT1.DBF", header)) return false;
        if (!CrystalInvoice().RunSaleReport(1, false, false)) return false;
        if (Upper(out) == "A4SCREEN") DoHidePreview();
    }
    if (out == "Screen" || out == "Both") DoHidePreview();
    return existed;
}

// Prints a sale picked from the journal, once, as kind 1. Unlike PrintSale it makes one invoice
// even for a charge sale and asks for the destination if the settings allow more than the receipt
// printer.
void TPosPrinter::ReprintJournalSale(const std::string& SaleID) {
    const int crystal = Store ? Store->GetCrystalForInvoices() : 0;
    const int units = crystal % 10, tens = crystal / 10 % 10;
    const int second = TerminalInt(sidSecondInvDest, 0);
    TSaleLayout sale;
    sale.SaleID = SaleID;
    sale.Kind = 1;
    sale.Copies = 1;
    if (PosGlobals && PosGlobals->SaleType() == "CHG")
        sale.DeliveryDocket = tens == 2 || (tens == 1 && PosGlobals->MessageYesNo("Would you like to print a Delivery Docket as well?",
                                                                                  "Print Delivery Docket?"));
    DoShowPreview();
    if (units != 0 || (second != 0 && second != 4)) {
        ZelAssert(bool(OnChoice), "OnChoice", kUnit);
        // Any answer other than the first button means A4, since a third button is not offered.
        sale.A4 = OnChoice("Print Report to", "Are you Sure?", "PO&S Printer", "P&C Printer", "") != 1;
    }
    sale.Direct = units == 1;
    const std::string output1 = Output(1);
    const std::string out = Upper(output1);
    if (out == "PRINTER" || out == "BOTH" || out == "ASK") ConnectReceiptPrinter();
    try {
        KeepPreview = true;
        Echo = true;
        SpoolOutput = true;
        LineBuffer.clear();
        const int shown = OnSaleLayout ? OnSaleLayout(*this, sale) : InvoiceLayout(*this, sale);
        if (shown == 1 || (shown == 0 && (output1 == "Screen" || output1 == "Both"))) DoHidePreview();
    } catch (...) {
        // Switched back on failure as well; left on, the next receipts would not be recorded for
        // reprinting.
        KeepPreview = false;
        DisconnectReceiptPrinter(1);
        throw;
    }
    // The last receipt's preview file stays as it was; later printouts write theirs again.
    KeepPreview = false;
    DisconnectReceiptPrinter(1);
}

void TPosPrinter::PrintEventDocket(TEventDocketKind Kind, const std::string& Name, bool Reprint,
                                   const TEventDocketDetails& Details, Currency Amount, const std::string& Phone) {
    const int kind = static_cast<int>(Kind);
    // The reason is typed text, so it is stripped before it goes between size codes.
    const std::string reason = PosGlobals ? PrintableText(PosGlobals->Reason) : std::string();
    TLines list;
    // Clears CaptureList on every way out. If it stayed set after an exception, later receipts
    // would fill a list that no longer exists.
    struct TRelease {
        TPosPrinter& p;
        ~TRelease() { p.CaptureList = nullptr; }
    } release{*this};

    // Until it is cleared below, the banner and the till line go through WriteLn into the list, to
    // be printed later with the rest.
    CaptureList = &list;
    if (Clerk && Clerk->HasRight(1)) list.push_back("************ TRAINING MODE ************" + kCrLf);
    TDateTime when = Details.When;
    if (Reprint) {
        PrintReprintBanner();
    } else {
        // A new docket takes the present time and stores it for the sale; a reprint shows the
        // recorded one.
        when = TClock::Now();
        if (PosGlobals) PosGlobals->SetWhen(when);
    }
    PrintTillLine(nullptr);
    CaptureList = nullptr;

    std::string clerk;
    if (!Details.Clerk.empty() && DM) DM->GetClerkName(Details.Clerk, clerk);
    if (IsBlank(clerk))   // the signed-on clerk by name, another clerk by number
        clerk = Clerk && (Details.Clerk.empty() || Trim(Clerk->ClerkNumber()) == Trim(Details.Clerk)) ? Clerk->Name()
                                                                                                     : Trim(Details.Clerk);
    list.push_back("Trans No." + PrintableText(Details.TransNum) + "      " + FormatDateTime("dd/mm/yyyy hh:nn", when));
    list.push_back("Clerk: " + PrintableText(clerk));
    if (!IsBlank(Details.Table) && kind != 1 && kind != 5) list.push_back("Table: " + PrintableText(Details.Table));
    list.push_back("");
    static const char* const titles[] = {"", "NON SALE", "SALE CANCELLED", "DELETED ITEM", "REFUND"};
    // Kinds 1 to 4 carry their title with the reason behind it; the other kinds have no title
    // line.
    if (kind >= 1 && kind <= 4)
        list.push_back("\xA6T1" + std::string(titles[kind]) + (IsBlank(reason) ? "" : " - " + reason) + "\xA6T0" + kCrLf);
    if (!IsBlank(Name)) list.push_back("Name: " + PrintableText(Name));
    if (!IsBlank(Phone)) list.push_back("Phone: " + PrintableText(Phone));
    switch (Kind) {
    case TEventDocketKind::PaidOut:
        if (Amount >= Currency()) list.push_back("\xA6" "D1Paid Out: " + FormatMoney(Amount, true) + "\xA6" "D0");
        else list.push_back("\xA6" "B1PAY OUT REFUND: " + FormatMoney(Amount, true) + "\xA6" "B0");
        list.push_back("");
        break;
    case TEventDocketKind::CancelledSale:
    case TEventDocketKind::Refund:
        if (CurrentSale) {
            const bool echo = Echo;
            CaptureList = &list;
            // WriteLn passes lines on only while echoing, so Echo is turned on for the capture and
            // then put back.
            Echo = true;
            TInvoicePrinter& layout = InvoicePrinter();
            layout.Printer = this;
            layout.PrintItemLines(0, false);
            Echo = echo;
            CaptureList = nullptr;
            Currency sum;
            // Sale lines count from 1. The total is summed here from the lines, not taken from the
            // sale.
            for (int i = 1; i <= CurrentSale->ItemCount(); ++i) sum += CurrentSale->Line(i).LINETOT;
            list.push_back(std::string(kWidth, '-'));
            list.push_back("\xA6T1" + PadLeft("TOTAL   $", 30) + PadLeft(FormatMoney(sum, false), 10) + "\xA6T0");
        }
        break;
    case TEventDocketKind::DeletedItem:
        list.push_back(PadRight(PrintableText(Details.Description), 30) + FormatMoney(Details.LineTotal, true));
        break;
    case TEventDocketKind::DrawerPickup:
        list.push_back("\xA6" "D1Drawer Pickup: " + FormatMoney(Amount, true) + "\xA6" "D0");
        list.push_back("");
        break;
    default:
        break;
    }
    // Kinds 0 and 5 have no title to hold the reason, so it gets its own line; kind 4 shows it in
    // both places.
    if ((kind == 0 || kind == 4 || kind == 5) && !IsBlank(reason)) list.push_back("\xA6T1Reason: " + reason + "\xA6T0");
    list.push_back(kCrLf + kCrLf + kCrLf);
    // The docket replaces the last receipt as the preview, so ReprintLastReceipt would print this
    // docket next.
    ClearPreviewFile();
    PrintLines(list, true, false);
}

// Prints the receipt for a payment on a customer's account, with one line per tender used. The
// amounts come from SaleMoney. Returns false when the job did not reach the printer.
bool TPosPrinter::PrintPaymentReceipt(int Copies, bool Bill, bool Reprint, bool ForceReceiptPrinter,
                                      const TRecordedCustomer* Recorded) {
    const std::string out = Output(1);
    const bool shown = out == "Screen" || out == "Both";
    if (shown) DoShowPreview();
    if (ForceReceiptPrinter || out == "Printer" || out == "Both") ConnectReceiptPrinter();
    try {
        DeletePreviewFile();
        Echo = true;
        KeepPreview = Reprint;
        SpoolOutput = Copies > 0;
        LineBuffer.clear();

        ClearPreviewFile();   // turns KeepPreview off again
        PrintReceiptHeader(Bill);
        PrintTillLine(nullptr);
        const std::string clerk = Clerk ? PrintableText(Clerk->Name()) : std::string();
        WriteLn("Clerk: " + PadRight(clerk, 16) +
                FormatDateTime("dd/mm/yyyy hh:nn", PosGlobals ? PosGlobals->When() : TClock::Now()));
        if (Reprint) PrintReprintBanner();
        WriteLn("");
        // For a recorded payment the debtor record is not used, as it may belong to someone else:
        // name and account come from the record, and the address lines stay blank.
        const TPosDebtors* d = Recorded ? nullptr : Debtors;
        auto field = [](const std::string& v) { return PrintableText(v); };
        WriteLn("Customer: " + (d ? field(d->CustomerName) : std::string()));
        WriteLn(std::string(10, ' ') + (d ? field(d->TradeName) : Recorded ? field(Recorded->Name) : std::string()));
        WriteLn("Acc Code: " + (d ? field(d->ShortName) : Recorded ? field(Recorded->Account) : std::string()));
        WriteLn("Address : " + (d ? field(d->Addr1) : std::string()));
        WriteLn(std::string(10, ' ') + (d ? field(d->Addr2) : std::string()));
        WriteLn("");
        TPosMoney* m = SaleMoney.get();
        // Must exist before the amounts are read; the catch block still ends the job if it does
        // not.
        ZelAssert(m != nullptr, "SaleMoney", kUnit);
        PrintMoneyLine("Payment Received", true, m->GetTotalDue());
        WriteLn("");
        WriteLn(std::string(kWidth, '-'));
        auto pair = [this](const std::string& name, Currency amount, Currency surcharge) {
            // Both lines vanish at zero, so an unused tender leaves no trace on the receipt.
            PrintMoneyLine(PrintableText(name) + " Tendered", false, amount);
            PrintMoneyLine("Surcharge", false, surcharge);
        };
        pair("CASH", m->CashAmt(), Currency());
        pair("CHEQUE", m->GetCheckTotal(), m->GetCheckSurcharge());
        // Names are looked up only for tenders in use.
        for (int c = 1; c <= TPosMoney::CardCount; ++c)
            if (!m->GetCardTotal(c).IsZero() || !m->GetCardSurcharge(c).IsZero())
                pair(Cards ? Cards->Items(c).Name() : "Card " + std::to_string(c), m->GetCardTotal(c), m->GetCardSurcharge(c));
        for (int c = 1; c <= TPosMoney::CustomCount; ++c)
            if (!m->CustomAmt(c).IsZero())
                pair(CustomTenders ? CustomTenders->Items(c).Name() : std::string(), m->CustomAmt(c), Currency());
        pair("Room Charge", m->GetRoomTotal(), m->GetRoomSurcharge());
        pair("Bonus Dollars", m->FSAmt(), Currency());
        pair("Voucher", m->VouchAmt(), Currency());
        pair(Ini ? Ini->ReadStringSetting(sidGiveAwayName) : std::string("Give Away"), m->GiveAwayAmt(), Currency());
        // The wording changes when cash was paid out as well, since the figure then covers more
        // than the change.
        if (m->GetChange() > Currency())
            PrintMoneyLine(m->CashOutAmt().IsZero() ? "C H A N G E" : "T O T A L   C H A N G E", true, m->GetChange());
        WriteLn("");
        WriteLn(std::string(kWidth, '-'));
        // The balance is today's, so it is left off a reprint and a recorded payment, where it
        // would not match the day of the receipt.
        if (!Reprint && d && Store && Store->GetPrtBal() && Ini && Ini->ReadInteger("Options", "Receipt Debtor Type", 0) == 0) {
            PrintMoneyLine("TOTAL OUTSTANDING", true, d->Balance);
            WriteLn("");
        }
        if (Clerk && Clerk->HasRight(1)) {
            WriteLn("          ** TRAINING MODE **");
            WriteLn("          NOT A VALID RECEIPT");
        }
        PrintReceiptFooter(Bill);
        if (shown) DoHidePreview();
    } catch (...) {
        DisconnectReceiptPrinter(Copies);
        throw;
    }
    return DisconnectReceiptPrinter(Copies);
}

// Prints a sample of the text sizes, with the receipt's header and footer, on the printer named by
// the caller.
void TPosPrinter::PrintTestPage(const std::string& Printer) {
    SpoolOutput = true;
    // SpoolFile is set by hand, since ConnectReceiptPrinter would choose the till's own receipt
    // printer.
    SpoolFile = PrnConnect(Printer);
    // The test page must not replace the last receipt's preview; both ways out switch this off
    // again.
    KeepPreview = true;
    try {
        PrintReceiptHeader(false);
        WriteLn("Normal Print");
        WriteLn("\xA6T1Tall Print\xA6T0");
        WriteLn("\xA6" "D1Wide Print\xA6" "D0");
        WriteLn("\xA6" "B1Double Size\xA6" "B0");
        PrintReceiptFooter(false);
    } catch (...) {
        KeepPreview = false;
        // Ends the job on the printer it was opened for; DisconnectReceiptPrinter would use the
        // receipt printer's name for any copies.
        PrnDisconnect(Printer, SpoolFile, 1);
        throw;
    }
    PrnDisconnect(Printer, SpoolFile, 1);
    KeepPreview = false;
}
