#pragma once
// The band-report renderer behind TVornCrystal: reads a report template, lays its bands
// out over the rows of DBF feed tables into A4 pages, and draws the pages into a PDF
// (QPdfWriter), a preview inside a panel (QPainter on a widget) or the printer (the PDF
// sent raw to the default CUPS queue).
//
// Template format, one statement a line; blank lines and lines starting with '#' are
// comments. Lengths are millimetres from the band's top left corner.
//   PAGE A4 [LANDSCAPE]                 page size (A4 only)
//   MARGIN left top right bottom        page margins (default 15 12 15 12)
//   FONT "family" size                  default font (default "DejaVu Sans" 9)
//   TABLE alias file                    a feed table by its file name (no folder), beside
//                                       the template until the caller moves it
//   BAND kind [alias] height            starts a band; kind is REPORTHEADER, PAGEHEADER,
//                                       DETAIL, GROUPHEADER, GROUPFOOTER, REPORTFOOTER or
//                                       PAGEFOOTER; DETAIL and the group bands name the table
//                                       they run over. Details run in the order written, each
//                                       with the group bands of its table.
//     GROUP alias.FIELD                 (group bands) the field whose change starts a group
//     TEXT x y width [RIGHT|CENTER] [BOLD] [ITALIC] [SIZE n] "content"
//     LINE x1 y1 x2 y2 [WIDTH w]
//     BOX x y width height
//   END                                 ends the band
// Content is literal text with fields in braces: {alias.FIELD} (blank-trimmed),
// {alias.FIELD:n} (a number with n decimals, blank stays blank), {@Formula} (the value
// TVornCrystal set, without its quotes), {SUM alias.FIELD:n} (over the group in a group
// footer, else over the whole table), {PAGE} and {PAGES}; "{{" is a literal brace. A field
// of a table that is not being run reads its first row.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bpl/print/VornCrystal.h"

class QPainter;
class QScrollArea;

namespace bandreport {

enum class TBandKind { ReportHeader, PageHeader, Detail, GroupHeader, GroupFooter, ReportFooter, PageFooter };

struct TItem {
    enum TKind { Text, Line, Box } Kind = Text;
    double X = 0, Y = 0, W = 0, H = 0;   // a line: X, Y to W, H (end point)
    int Align = 0;                        // 0 left, 1 right, 2 centre
    bool Bold = false, Italic = false;
    double Size = 0;                      // points; 0: the template's
    std::string Content;                  // as written (Windows-1252)
};

struct TBand {
    TBandKind Kind = TBandKind::Detail;
    std::string Alias;
    std::string GroupField;
    double Height = 0;
    std::vector<TItem> Items;
};

struct TTemplate {
    std::string File;
    double PageW = 210, PageH = 297;
    double Left = 15, Top = 12, Right = 15, Bottom = 12;
    std::string Family = "DejaVu Sans";
    double Size = 9;
    std::vector<std::pair<std::string, std::string>> Tables;   // alias, location
    std::vector<TBand> Bands;
};

// Reads a template; false and "file, line n: what" in Error.
bool ParseTemplate(const std::string& File, TTemplate& Out, std::string& Error);

// One laid-out page: what to draw, in millimetres.
struct TDrawOp {
    TItem::TKind Kind = TItem::Text;
    double X = 0, Y = 0, W = 0, H = 0;
    int Align = 0;
    bool Bold = false, Italic = false;
    double Size = 9;
    QString Text;
};
struct TLayout {
    TTemplate Template;
    std::vector<std::vector<TDrawOp>> Pages;
};

// Lays the template out on its tables with the formulas; false and Error when a table or
// a field it names cannot be read.
bool LayOut(const TTemplate& Template, const std::map<std::string, std::string>& Formulas, TLayout& Out,
            std::string& Error);
// Draws one page with PixelsPerMm device pixels to the millimetre, at the painter's origin.
void PaintPage(QPainter& Painter, const TLayout& Layout, int Page, double PixelsPerMm);
// The whole layout as a PDF file's bytes.
QByteArray RenderPdf(const TLayout& Layout);

// The preview drawn into a panel: the pages one under the other, as wide as the panel.
class TReportPreview : public QWidget {
    Q_OBJECT
public:
    TReportPreview(std::shared_ptr<const TLayout> Layout, QWidget* Parent);
    int PageCount() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    double Scale() const;
    std::shared_ptr<const TLayout> FLayout;
};

// The engine TVornCrystal runs on. The PDF of a job sent to the printer goes to the
// CUPS queue PrinterQueue (empty: the server's default), one job a copy.
class TBandReportEngine : public TReportEngine {
public:
    std::unique_ptr<TReportJob> OpenPrintJob(const std::string& File, std::string& Error) override;
    void CloseEngine() override;
    std::string PrinterQueue;
    // Called with the PDF of each job started (tests and the demo keep it).
    std::function<void(const QByteArray& Pdf)> OnRendered;
    // The previews shown now.
    std::vector<QWidget*> Previews() const;

private:
    friend class TBandJob;
    void AddPreview(QWidget* Preview);
    std::vector<QPointer<QWidget>> FPreviews;
};

} // namespace bandreport
