// Rendering a 1,000-line invoice through the shipped template "receipt.rpt" to PDF (the
// template read, the feed tables read, the bands laid out and drawn) against, in the same
// run, a bare QPdfWriter loop that draws the same 1,000 lines' texts at the same places
// in the same font and page size. Prints "ratio: N" (report time over bare time).
// Usage: bench_ui_a4_report [--reports N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bpl/print/ZelCrystal.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "ui/services/BandReport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 1000;
std::string Folder;

// The texts as they are drawn, not the stored values: a GSTAMT of 0.227 in the table is "0.23"
// here, so the bare loop does no number formatting.
struct TLine {
    std::string Code, Desc, Qty, Price, Disc, Gst, Total;
};
// Filled by MakeTables alongside the rows it posts. A second call would append another 1,000
// entries and skew the bare side.
std::vector<TLine> Lines;

std::vector<TDbfFieldDef> Fields(const TCrystalInvoice::TDefs& Defs) {
    std::vector<TDbfFieldDef> out;
    for (const auto& d : Defs) out.push_back(TCrystalInvoice::FieldDef(d));
    return out;
}

// Needs Folder set, and must run before either render. REPORT1.DBF gets one header record and
// REPORT.DBF gets kLines rows, while payment.dbf is created with no rows.
void MakeTables() {
    TCrystalInvoice::TDefs header = TCrystalInvoice::HeaderDefs();
    for (int n = 1; n <= 13; ++n) header.push_back(TCrystalInvoice::MessageFieldName(n) + ";C;40;0");
    TDbfTable::CreateTable(JoinPath(Folder, "REPORT1.DBF"), Fields(header));
    TDbfTable::CreateTable(JoinPath(Folder, "REPORT.DBF"), Fields(TCrystalInvoice::LineDefs()));
    TDbfTable::CreateTable(JoinPath(Folder, "payment.dbf"), Fields(TCrystalInvoice::PaymentDefs()));
    TDbfTable h;
    h.SetTableName(JoinPath(Folder, "REPORT1.DBF"));
    h.Open();
    h.Append();
    h.FieldByName("INVNO").SetAsString("555");
    h.FieldByName("CUSTADR1").SetAsString("Acme Pty Ltd");
    h.Post();
    h.Close();
    TDbfTable l;
    l.SetTableName(JoinPath(Folder, "REPORT.DBF"));
    l.Open();
    for (int i = 1; i <= kLines; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "C%04d", i);
        // The texts here must stay in step with the values posted below, or the two sides would
        // draw different invoices.
        const TLine line{code, "Item number " + std::to_string(i), "1", "2.50", "0.0", "0.23", "2.50"};
        Lines.push_back(line);
        l.Append();
        l.FieldByName("ITEMCODE").SetAsString(line.Code);
        l.FieldByName("ITEMDESC").SetAsString(line.Desc);
        l.FieldByName("QTY").SetAsString("1");
        l.FieldByName("PRICE").SetAsString("2.5");
        l.FieldByName("DISCOUNT").SetAsString("0");
        l.FieldByName("GSTAMT").SetAsString("0.227");
        l.FieldByName("LINETOTAL").SetAsString("2.5");
        l.Post();
    }
    l.Close();
}

// Parses, lays out and renders afresh on each call, so nothing is carried from one timed pass to
// the next. The PDF's size is returned to give the benchmark a result to consume; a template or
// layout error ends the whole run with exit code 1.
size_t RenderReport() {
    bandreport::TTemplate t;
    std::string error;
    if (!bandreport::ParseTemplate(JoinPath(Folder, "receipt.rpt"), t, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    bandreport::TLayout layout;
    if (!bandreport::LayOut(t, {{"CompDetails1", "'Demo Pty Ltd'"}, {"InvOrAdj", "'TAX INVOICE'"}}, layout, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return static_cast<size_t>(bandreport::RenderPdf(layout).size());
}

// The same texts in the template's font, size and places, 35 lines a page.
size_t RenderBare() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and the writer second, as they are destroyed in
        // reverse order, so the PDF is complete before its size is read.
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(300);
        QPainter p(&pdf);
        // Dots per millimetre at 300 dpi, about 11.81; the places below are in millimetres and
        // multiplied by this.
        const double s = 300 / 25.4;
        QFont font(QStringLiteral("DejaVu Sans"));
        // 9 points are 3.175 mm, or 37.5 dots, brought to a whole number because setPixelSize
        // takes an int.
        font.setPixelSize(static_cast<int>(9 * 25.4 / 72 * s + 0.5));
        p.setFont(font);
        const double h = 9 * 25.4 / 72 * 1.5 * s;
        int row = 0;
        for (const TLine& l : Lines) {
            // Breaking before the next line rather than after the 35th avoids a blank last page:
            // 1,000 lines make 28 full pages and one of 20.
            if (row == 35) {
                pdf.newPage();
                row = 0;
            }
            // Rows are 5 mm apart from 98.8 mm down, so the 35th starts at 268.8 mm, still on the
            // 297 mm page.
            const double y = (12 + 86 + row * 5 + 0.8) * s;
            const struct {
                double x, w;
                const std::string& text;
                int align;
            } cells[] = {{15, 24, l.Code, Qt::AlignLeft},       {40, 70, l.Desc, Qt::AlignLeft},
                         {111, 16, l.Qty, Qt::AlignRight},      {128, 20, l.Price, Qt::AlignRight},
                         {149, 12, l.Disc, Qt::AlignRight},     {162, 14, l.Gst, Qt::AlignRight},
                         {177, 18, l.Total, Qt::AlignRight}};
            for (const auto& c : cells)
                p.drawText(QRectF(c.x * s, y, c.w * s, h), c.align | Qt::AlignTop, QString::fromStdString(c.text));
            ++row;
        }
    }
    return static_cast<size_t>(bytes.size());
}

void BM_Report(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RenderReport());
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);

void BM_BarePdf(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RenderBare());
}
BENCHMARK(BM_BarePdf)->Unit(benchmark::kMillisecond);

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform the caller has already set. Qt reads the variable when the
    // application object is built, so this must come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int reports = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reports") == 0) {
            // Text that is not a number gives 0, which is raised to 1 so the averages never divide
            // by zero.
            reports = std::max(1, std::atoi(argv[i + 1]));
            // Closes the gap left by the option and its value, moving the terminating null too, so
            // the later parsers don't see them.
            for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    // Must be a writable array, since mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/ui_a4_report_bench.XXXXXX";
    Folder = mkdtemp(tmpl);
    std::filesystem::copy_file(std::string(POS_SOURCE_DIR) + "/data/reports/receipt.rpt", JoinPath(Folder, "receipt.rpt"));
    QGuiApplication app(argc, argv);
    MakeTables();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratio from one timed loop of each, side by side.
    RenderReport();
    // One untimed pass of each side keeps first-use costs, such as font loading, out of the loops
    // below.
    RenderBare();
    auto a = Clock::now();
    for (int i = 0; i < reports; ++i) RenderReport();
    const double report = Seconds(a);
    a = Clock::now();
    for (int i = 0; i < reports; ++i) RenderBare();
    const double bare = Seconds(a);
    std::printf("report: %.1f ms, bare: %.1f ms\n", report * 1000 / reports, bare * 1000 / reports);
    // Both loops run the same number of times, so the totals give the same ratio as the averages.
    std::printf("ratio: %.2f\n", report / bare);
    std::filesystem::remove_all(Folder);
    return 0;
}
