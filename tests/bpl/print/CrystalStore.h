#pragma once
// A4 invoices on the receipt store: the report engine is a recording double of the
// engine seam (the renderer itself is tested with the screens), the shipped templates lie
// beside the program, and the feed tables are read back by python3-dbfread, python3-dbf
// and Perl's XBase, which must agree.
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "ReceiptStore.h"
#include "bpl/print/VornCrystal.h"
#include "bpl/print/ZelCrystal.h"

namespace printtest {

// The rows of a DBF file as one reader sees them: every value as text, numbers with four
// decimals, dates yyyy-mm-dd, blanks "-". The first row holds "NAME:TYPE:LEN:DEC" per field.
using TDbfRows = std::vector<std::vector<std::string>>;

inline const char* kPyDbfReaders = R"(
import sys, dbfread, dbf
path = sys.argv[1]
def norm(v):
    if v is None: return '-'
    if isinstance(v, str):
        v = v.strip()
        return v if v else '-'
    if hasattr(v, 'isoformat'): return v.isoformat()
    if isinstance(v, bool): return 'T' if v else 'F'
    return '%.4f' % v
t = dbfread.DBF(path, encoding='cp1252')
print('\t'.join(['dbfread'] + ['%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields]))
for r in t:
    print('\t'.join(['dbfread'] + [norm(v) for v in r.values()]))
# Clipper's table type reads long character fields (NOTES C 400).
d = dbf.Table(path, codepage='cp1252', dbf_type='clp')
d.open()
for r in d:
    print('\t'.join(['dbf'] + [norm(r[n]) for n in d.field_names]))
d.close()
)";

inline const char* kPerlDbfReader = R"(
use XBase;
my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;
my @types = $t->field_types;
for my $i (0 .. $t->last_record) {
    my ($del, @r) = $t->get_record($i);
    next if $del;
    my @out;
    for my $j (0 .. $#r) {
        my $v = $r[$j];
        if (!defined $v || $v =~ /^\s*$/) { push @out, '-'; next; }
        $v =~ s/^\s+|\s+$//g;
        if ($types[$j] eq 'N') { push @out, sprintf('%.4f', $v); }
        elsif ($types[$j] eq 'D') { push @out, substr($v,0,4).'-'.substr($v,4,2).'-'.substr($v,6,2); }
        else { push @out, $v; }
    }
    print join("\t", 'perl', @out), "\n";
}
)";

inline std::vector<std::string> SplitTabs(const std::string& Line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const auto tab = Line.find('\t', from);
        out.push_back(Line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return out;
        from = tab + 1;
    }
}

// What each reader read, by reader name.
inline std::map<std::string, TDbfRows> ReadWithPeers(const std::string& Path) {
    std::map<std::string, TDbfRows> rows;
    std::string all = postest::RunProgram({"/usr/bin/python3", "-c", kPyDbfReaders, Path}).out;
    all += postest::RunProgram({"/usr/bin/perl", "-e", kPerlDbfReader, Path}).out;
    std::string line;
    for (char c : all) {
        if (c != '\n') {
            line += c;
            continue;
        }
        auto cells = SplitTabs(line);
        const std::string reader = cells[0];
        if (reader != "dbfread" && reader != "dbf" && reader != "perl") {
            ADD_FAILURE() << Path << ": " << line;
            line.clear();
            continue;
        }
        cells.erase(cells.begin());
        rows[reader].push_back(cells);
        line.clear();
    }
    return rows;
}

// Fields of the store's K7SETUP record (the company block of the documents).
inline void SetCompany(const std::string& Data, const std::map<std::string, std::string>& Fields) {
    TDbfTable k7;
    k7.SetTableName(JoinPath(Data, "K7SETUP.DBF"));
    k7.Open();
    k7.First();
    k7.Edit();
    for (const auto& [f, v] : Fields) k7.FieldByName(f).SetAsString(v);
    k7.Post();
    k7.Close();
}

// A recording double of the engine: each call as a line.
class TRecordingEngine : public TReportEngine {
public:
    struct TJob : TReportJob {
        TRecordingEngine& E;
        std::vector<std::string> Tables = {"/design/REPORT1.DBF", "/design/REPORT.DBF"};
        explicit TJob(TRecordingEngine& e) : E(e) {}
        ~TJob() override { E.Calls.push_back("close job"); }
        int TableCount() override { return static_cast<int>(Tables.size()); }
        std::string TableLocation(int N) override { return Tables[static_cast<size_t>(N)]; }
        void SetTableLocation(int N, const std::string& L) override {
            Tables[static_cast<size_t>(N)] = L;
            E.Calls.push_back("table " + std::to_string(N) + " " + L);
        }
        void SetFormula(const std::string& N, const std::string& T) override {
            E.Formulas[N] = T;
            E.Calls.push_back("formula " + N);
        }
        void OutputToPrinter(int Copies) override { E.Calls.push_back("printer " + std::to_string(Copies)); }
        void OutputToWindow(void*) override { E.Calls.push_back("window"); }
        bool Start() override {
            E.Calls.push_back("start");
            return E.StartResult;
        }
        std::string ErrorText() override { return "Engine failed"; }
    };
    std::unique_ptr<TReportJob> OpenPrintJob(const std::string& File, std::string& Error) override {
        if (!OpenError.empty()) {
            Error = OpenError;
            return nullptr;
        }
        Calls.push_back("open " + File.substr(File.rfind('/') + 1));
        return std::make_unique<TJob>(*this);
    }
    void CloseEngine() override { Calls.push_back("close engine"); }
    std::vector<std::string> Calls;
    std::map<std::string, std::string> Formulas;
    std::string OpenError;
    bool StartResult = true;
};

struct TCrystalStore : TReceiptStore {
    TRecordingEngine engine;
    std::vector<std::string> shows;   // "show" and "hide" of the preview form
    int continueAnswers = 0;          // the "Continue anyway?" box: 0 Cancel, 1 OK
    std::vector<std::string> continueBoxes;

    std::set<std::string> keptFiles;   // the terminal folder's files before the test

    void SetUp() override {
        TReceiptStore::SetUp();
        for (const auto& e : std::filesystem::directory_iterator(TerminalDir())) keptFiles.insert(e.path().string());
        VornCrystal().Links.Engine = [this] { return &engine; };
        VornCrystal().Links.ContinueAnyway = [this](const std::string& Text) {
            continueBoxes.push_back(Text);
            return continueAnswers != 0;
        };
        TCrystalInvoice& c = CrystalInvoice();
        c.OnShowReport = [this] { shows.push_back("show"); };
        c.OnHideReport = [this] { shows.push_back("hide"); };
        c.Formulas.clear();
        mkstore::CopyReportTemplates(TerminalDir());
        // The company block and the invoice message.
        SetCompany(data, {{"ACN", "12 345 678 901"}, {"AR_INVMESS", "Thank you for your business"},
                          {"ADDR1", "1 Main St"}, {"ADDR2", "Old Town"}, {"ADDR3", "Sale"}, {"PCODE", "3850"},
                          {"PHONE", "03 5144 0000"}, {"FAX", "03 5144 0001"}, {"EMAILADDR", "shop@example.com"}});
    }
    void TearDown() override {
        VornCrystal().CloseReport();
        VornCrystal().Links = TVornCrystalLinks();
        TCrystalInvoice& c = CrystalInvoice();
        c.OnShowReport = nullptr;
        c.OnHideReport = nullptr;
        c.CloseFeedTables();
        c.Formulas.clear();
        // The terminal folder is the process's: what the test left there goes.
        for (const auto& e : std::filesystem::directory_iterator(TerminalDir()))
            if (!keptFiles.count(e.path().string())) std::filesystem::remove(e.path());
        LIni->WriteString("Crystal", "InvoiceFile", "");
        TReceiptStore::TearDown();
    }
    // A file beside the program, found without regard to case.
    std::string Feed(const std::string& Name) { return ResolveFileName(TerminalDir(), Name); }
};

} // namespace printtest
