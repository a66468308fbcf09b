/*
 * Turns a text template and DBF tables into drawn report pages. ParseTemplate builds a TTemplate,
 * LayOut runs its bands over the table rows and yields a TLayout of drawing operations in page
 * millimetres, and PaintPage draws one page of that at a given scale. RenderPdf and the preview
 * widget share PaintPage, so paper and screen come from the same layout. TBandJob ties the steps
 * together: table locations, formulas and the output target must be set before Start, which lays
 * out, renders, prints and shows in that order. The engine keeps guarded pointers to the previews
 * so that CloseEngine can delete those still alive.
 */
#include "ui/services/BandReport.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "bpl/print/ZelCommDrv.h"
#include "common/Currency.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "dbf/DbfTable.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"

namespace bandreport {

namespace {

// Stand in for {PAGE} and {PAGES} while pages are being laid out, because the page count is not
// known until the last band is placed. Expand writes them and Run replaces them at the end.
const char kPageMark = '\x01';
const char kPagesMark = '\x02';

// Changes ASCII letters only, without the locale, so Windows-1252 bytes above 127 pass through
// unaltered and the length stays the same; ParseRef relies on that when it tests the upper-case
// copy and cuts the original.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Carriage returns count as blanks because templates are read in binary mode, where a line ending
// in CR LF still carries its CR after getline.
std::string TrimBlanks(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Words of a statement; a double-quoted word keeps its blanks ("" inside is one quote).
bool SplitWords(const std::string& Line, std::vector<std::string>& Words, std::string& Error) {
    Words.clear();
    size_t i = 0;
    while (i < Line.size()) {
        if (Line[i] == ' ' || Line[i] == '\t') {
            ++i;
            continue;
        }
        std::string w;
        // A quote has this meaning only at the start of a word; inside a bare word it is an
        // ordinary character. For example "a ""b""" yields the single word a "b".
        if (Line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < Line.size()) {
                if (Line[i] == '"') {
                    if (i + 1 < Line.size() && Line[i + 1] == '"') {
                        w += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                w += Line[i++];
            }
            if (!closed) {
                Error = "unclosed quote";
                return false;
            }
        } else {
            while (i < Line.size() && Line[i] != ' ' && Line[i] != '\t') w += Line[i++];
        }
        // A quoted empty word is kept as an empty string, so "" still counts as a word when a
        // statement's words are counted.
        Words.push_back(w);
    }
    return true;
}

// The whole text must be a number: for "12mm" stod uses 2 of 4 characters, so the result is false.
// Empty text makes stod throw, which also ends as false. Value may have been overwritten even
// then.
bool ToNumber(const std::string& Text, double& Value) {
    try {
        size_t used = 0;
        Value = std::stod(Text, &used);
        return used == Text.size();
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseBandKind(const std::string& Word, TBandKind& Kind) {
    static const std::map<std::string, TBandKind> kinds = {
        {"REPORTHEADER", TBandKind::ReportHeader}, {"PAGEHEADER", TBandKind::PageHeader},
        {"DETAIL", TBandKind::Detail},             {"GROUPHEADER", TBandKind::GroupHeader},
        {"GROUPFOOTER", TBandKind::GroupFooter},   {"REPORTFOOTER", TBandKind::ReportFooter},
        {"PAGEFOOTER", TBandKind::PageFooter}};
    const auto k = kinds.find(Upper(Word));
    if (k == kinds.end()) return false;
    Kind = k->second;
    return true;
}

// Decides the shape of a BAND statement: these kinds carry a table alias before the height, the
// others go straight to the height.
bool NeedsTable(TBandKind Kind) {
    return Kind == TBandKind::Detail || Kind == TBandKind::GroupHeader || Kind == TBandKind::GroupFooter;
}

// A field reference inside braces: SUM, the table alias, the field and the decimals (-1: as stored).
struct TRef {
    bool Sum = false, Formula = false, Page = false, Pages = false;
    std::string Alias, Field;
    int Decimals = -1;
};

// Expects a freshly constructed Ref, since it sets just the members that apply. "SUM s.total:2"
// gives Sum, Alias S, Field TOTAL and Decimals 2; without a colon Decimals stays -1.
bool ParseRef(std::string Text, TRef& Ref) {
    Text = TrimBlanks(Text);
    const std::string upper = Upper(Text);
    if (upper == "PAGE") return Ref.Page = true;
    if (upper == "PAGES") return Ref.Pages = true;
    // The formula name keeps its case, unlike table fields, because it is later looked up exactly
    // as SetFormula stored it.
    if (!Text.empty() && Text[0] == '@') {
        Ref.Formula = true;
        Ref.Field = Text.substr(1);
        return !Ref.Field.empty();
    }
    if (upper.rfind("SUM ", 0) == 0) {
        Ref.Sum = true;
        Text = TrimBlanks(Text.substr(4));
    }
    const auto colon = Text.find(':');
    if (colon != std::string::npos) {
        double d = 0;
        if (!ToNumber(Text.substr(colon + 1), d) || d < 0 || d > 4) return false;
        Ref.Decimals = static_cast<int>(d);
        Text.resize(colon);
    }
    const auto dot = Text.find('.');
    // A dot at either end is refused, so a table reference that parses has a non-empty alias and
    // field.
    if (dot == std::string::npos || dot == 0 || dot + 1 >= Text.size()) return false;
    Ref.Alias = Upper(Text.substr(0, dot));
    Ref.Field = Upper(Text.substr(dot + 1));
    return true;
}

// Each reference of a content text, in order; false when one cannot be read.
bool ForEachRef(const std::string& Content, const std::function<void(const std::string& Literal, const TRef* Ref)>& Do) {
    // Do receives the literal text before each reference, then one last call with a null Ref for
    // the text after the final one. "Sum {S.T} EUR" gives ("Sum ", ref) and (" EUR", null). On a
    // bad reference the calls made before it have already happened, so a caller that collects
    // output needs content checked beforehand.
    std::string literal;
    for (size_t i = 0; i < Content.size(); ++i) {
        if (Content[i] == '{' && i + 1 < Content.size() && Content[i + 1] == '{') {
            literal += '{';
            ++i;
            continue;
        }
        if (Content[i] != '{') {
            literal += Content[i];
            continue;
        }
        const auto end = Content.find('}', i);
        TRef ref;
        if (end == std::string::npos || !ParseRef(Content.substr(i + 1, end - i - 1), ref)) return false;
        Do(literal, &ref);
        literal.clear();
        // Resumes at the closing brace, which the loop's own increment then skips. A closing brace
        // outside a reference is plain text.
        i = end;
    }
    Do(literal, nullptr);
    return true;
}

} // namespace

// ---------------------------------------------------------------- the template

bool ParseTemplate(const std::string& File, TTemplate& Out, std::string& Error) {
    std::ifstream in(File, std::ios::binary);
    if (!in) {
        Error = File + ": cannot be read";
        return false;
    }
    // Starts from the defaults, so nothing of an earlier template survives. After a failure Out
    // holds whatever was read up to the bad line.
    Out = TTemplate();
    Out.File = File;
    const auto slash = File.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : File.substr(0, slash);
    std::string line;
    int number = 0;
    // Null between bands, otherwise the band being filled. It points into Out.Bands, which is
    // sound because a BAND statement is accepted only while this is null, so the vector cannot
    // grow and move its elements under it.
    TBand* band = nullptr;
    auto fail = [&](const std::string& What) {
        Error = File + ", line " + std::to_string(number) + ": " + What;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        line = TrimBlanks(line);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> w;
        std::string why;
        if (!SplitWords(line, w, why)) return fail(why);
        const std::string key = Upper(w[0]);
        std::vector<double> n;
        // Reads Count words from position From into n, replacing what n held. A missing,
        // unreadable or negative word gives false, so after success n[0] to n[Count - 1] can be
        // used without further checks.
        auto numbers = [&](size_t From, size_t Count) {
            n.clear();
            for (size_t i = From; i < From + Count; ++i) {
                double v = 0;
                if (i >= w.size() || !ToNumber(w[i], v) || v < 0) return false;
                n.push_back(v);
            }
            return true;
        };
        if (!band) {
            if (key == "PAGE") {
                if (w.size() < 2 || Upper(w[1]) != "A4") return fail("only A4 pages are known");
                if (w.size() > 2 && Upper(w[2]) == "LANDSCAPE") std::swap(Out.PageW, Out.PageH);
            } else if (key == "MARGIN") {
                if (w.size() != 5 || !numbers(1, 4)) return fail("MARGIN needs four lengths");
                Out.Left = n[0], Out.Top = n[1], Out.Right = n[2], Out.Bottom = n[3];
            } else if (key == "FONT") {
                if (w.size() != 3 || !numbers(2, 1) || n[0] < 1) return fail("FONT needs a family and a size");
                Out.Family = w[1];
                Out.Size = n[0];
            } else if (key == "TABLE") {
                if (w.size() != 3) return fail("TABLE needs an alias and a file");
                // a template reads the tables of its store and terminal by their names, never
                // a file elsewhere on the disk
                const std::string file = NormalizeSeparators(w[2]);
                if (file.find_first_of("/:") != std::string::npos || file == "." || file == "..")
                    return fail("TABLE " + w[2] + " is not a table name (a file name without a folder)");
                // The location is a starting value: it points beside the template, and
                // SetTableLocation can replace it before the job starts. The alias is what ties
                // bands to the table.
                Out.Tables.emplace_back(Upper(w[1]), folder + "/" + file);
            } else if (key == "BAND") {
                TBand b;
                if (w.size() < 3 || !ParseBandKind(w[1], b.Kind)) return fail("BAND needs a kind and a height");
                const bool table = NeedsTable(b.Kind);
                // The exact word count is checked before the height is read as the last word:
                // "BAND DETAIL S 5" has four words, "BAND PAGEHEADER 20" has three.
                if (w.size() != (table ? 4u : 3u)) return fail(table ? "this band needs a table and a height" : "this band needs a height");
                if (table) b.Alias = Upper(w[2]);
                if (!numbers(w.size() - 1, 1)) return fail("bad band height");
                b.Height = n[0];
                Out.Bands.push_back(b);
                band = &Out.Bands.back();
            } else {
                return fail("unknown statement " + w[0]);
            }
            continue;
        }
        if (key == "END") {
            // RunDetail takes its grouping field from these bands, so one without a field must not
            // get through.
            if ((band->Kind == TBandKind::GroupHeader || band->Kind == TBandKind::GroupFooter) && band->GroupField.empty())
                return fail("a group band needs GROUP");
            band = nullptr;
        } else if (key == "GROUP") {
            TRef r;
            // The alias comparison also turns away PAGE and @ references in a band with a table,
            // since ParseRef leaves their alias empty.
            if (w.size() != 2 || !ParseRef(w[1], r) || r.Sum || r.Alias != band->Alias) return fail("GROUP needs a field of the band's table");
            band->GroupField = r.Field;
        } else if (key == "TEXT") {
            if (w.size() < 5 || !numbers(1, 3)) return fail("TEXT needs x, y, width and a content");
            TItem it;
            it.X = n[0], it.Y = n[1], it.W = n[2];
            // Options sit between the width and the content, which is the last word, so the loop
            // stops one word short. SIZE takes the following word as its value and steps over it,
            // and requires that word not to be the content itself.
            for (size_t i = 4; i + 1 < w.size(); ++i) {
                const std::string o = Upper(w[i]);
                if (o == "RIGHT") it.Align = 1;
                else if (o == "CENTER") it.Align = 2;
                else if (o == "BOLD") it.Bold = true;
                else if (o == "ITALIC") it.Italic = true;
                else if (o == "SIZE" && i + 2 < w.size() && ToNumber(w[i + 1], it.Size) && it.Size >= 1) ++i;
                else return fail("unknown TEXT option " + w[i]);
            }
            it.Content = w.back();
            // A trial run with an empty callback. Layout later calls ForEachRef without looking at
            // its result, which works because unreadable content is refused here.
            if (!ForEachRef(it.Content, [](const std::string&, const TRef*) {})) return fail("bad field in \"" + it.Content + "\"");
            band->Items.push_back(it);
        } else if (key == "LINE" || key == "BOX") {
            if (w.size() < 5 || !numbers(1, 4)) return fail(key + " needs four lengths");
            TItem it;
            it.Kind = key == "LINE" ? TItem::Line : TItem::Box;
            it.X = n[0], it.Y = n[1], it.W = n[2], it.H = n[3];
            if (w.size() == 7 && Upper(w[5]) == "WIDTH" && numbers(6, 1)) it.Size = n[0];
            else if (w.size() != 5) return fail("bad " + key);
            band->Items.push_back(it);
        } else {
            return fail("unknown band statement " + w[0]);
        }
    }
    if (band) return fail("the last band has no END");
    // Checked after the whole file is read, so a TABLE statement may come after bands that use it.
    for (const TBand& b : Out.Bands)
        if (!b.Alias.empty()) {
            bool known = false;
            for (const auto& t : Out.Tables) known |= t.first == b.Alias;
            if (!known) {
                Error = File + ": no TABLE " + b.Alias;
                return false;
            }
        }
    return true;
}

// ---------------------------------------------------------------- layout

namespace {

// A table held in memory as trimmed text. Every row has one entry per name in the same order, so
// an index from Field serves for the rows too. Names are upper case, as are the parsed references,
// hence the plain comparison.
struct TTableData {
    std::vector<std::string> Names;
    std::vector<std::vector<std::string>> Rows;
    int Field(const std::string& Name) const {
        for (size_t i = 0; i < Names.size(); ++i)
            if (Names[i] == Name) return static_cast<int>(i);
        return -1;
    }
};

// Reads the whole table up front, because sums and group breaks need rows other than the current
// one. The location is split at its last slash: "feed/sales.dbf" opens sales.dbf in feed, and a
// bare name opens in the current folder. Rows are appended to Data, which should be empty.
// Exceptions are turned into Error here.
bool LoadTable(const std::string& Location, TTableData& Data, std::string& Error) {
    const std::string path = NormalizeSeparators(Location);
    const auto slash = path.rfind('/');
    try {
        TDbfTable t;
        t.SetDatabaseName(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
        t.SetTableName(path.substr(slash == std::string::npos ? 0 : slash + 1));
        t.SetReadOnly(true);
        t.Open();
        for (int i = 0; i < t.FieldCount(); ++i) Data.Names.push_back(Upper(t.FieldDefs()[static_cast<size_t>(i)].Name));
        for (t.First(); !t.Eof(); t.Next()) {
            std::vector<std::string> row;
            for (int i = 0; i < t.FieldCount(); ++i) row.push_back(TrimBlanks(t.Fields(i).AsString()));
            Data.Rows.push_back(std::move(row));
        }
        t.Close();
    } catch (const std::exception& e) {
        Error = "Table " + path.substr(slash == std::string::npos ? 0 : slash + 1) + ": " + FailureReason(e, "Table " + Location);
        return false;
    }
    return true;
}

std::string FormatNumber(const std::string& Text, int Decimals) {
    Currency c;
    // Blank text stays blank instead of becoming a zero, and text that does not parse as a number
    // is printed as it stands.
    if (Decimals < 0 || Text.empty() || !Currency::TryParse(Text, c)) return Text;
    return FormatFixed(c, Decimals);
}

class TLayOut {
public:
    TLayOut(const TTemplate& T, const std::map<std::string, std::string>& F, TLayout& Out)
        : FT(T), FFormulas(F), FOut(Out) {}

    // Loading and checking come first, so a failure returns before any page exists. The later
    // steps cannot report an error and depend on these checks.
    bool Run(std::string& Error) {
        for (const auto& [alias, location] : FT.Tables)
            if (!LoadTable(location, FData[alias], Error)) return false;
        // Every field the template names must be there.
        for (const TBand& b : FT.Bands) {
            if (!b.GroupField.empty() && !CheckField(b.Alias, b.GroupField, Error)) return false;
            for (const TItem& it : b.Items) {
                // ForEachRef cannot be stopped from its callback, so ok keeps later references
                // from overwriting the first error. Formulas are not checked: one that was never
                // set prints as empty text.
                bool ok = true;
                ForEachRef(it.Content, [&](const std::string&, const TRef* r) {
                    if (ok && r && !r->Formula && !r->Page && !r->Pages) ok = CheckField(r->Alias, r->Field, Error);
                });
                if (!ok) return false;
            }
        }
        // The first header and the first footer win. Both must be known before NewPage, which
        // emits the header, and before the body's lower edge is worked out.
        for (const TBand& b : FT.Bands) {
            if (b.Kind == TBandKind::PageHeader && !FPageHeader) FPageHeader = &b;
            if (b.Kind == TBandKind::PageFooter && !FPageFooter) FPageFooter = &b;
        }
        // The footer's height is reserved on every page. On portrait A4 with a bottom margin of 12
        // and a footer of 10 the body ends at 297 - 12 - 10 = 275 mm.
        FBodyBottom = FT.PageH - FT.Bottom - (FPageFooter ? FPageFooter->Height : 0);
        NewPage();
        // Bands are placed in the order written. Page bands are skipped here because NewPage and
        // EndPage emit them, and group bands because RunDetail does.
        for (const TBand& b : FT.Bands) {
            if (b.Kind == TBandKind::ReportHeader || b.Kind == TBandKind::ReportFooter) Place(b);
            else if (b.Kind == TBandKind::Detail) RunDetail(b);
        }
        EndPage();
        // Page numbers now that the count is known.
        const QString pages = QString::number(FOut.Pages.size());
        for (size_t p = 0; p < FOut.Pages.size(); ++p)
            for (TDrawOp& op : FOut.Pages[p]) {
                op.Text.replace(QChar(kPageMark), QString::number(p + 1));
                op.Text.replace(QChar(kPagesMark), pages);
            }
        return true;
    }

private:
    // Value uses the index from Field without testing it for -1, so each table reference has to
    // pass through here first.
    bool CheckField(const std::string& Alias, const std::string& Field, std::string& Error) {
        const auto d = FData.find(Alias);
        if (d == FData.end()) Error = FT.File + ": no TABLE " + Alias;
        else if (d->second.Field(Field) < 0) Error = FT.File + ": table " + Alias + " has no field " + Field;
        else return true;
        return false;
    }

    std::string Value(const TRef& R) {
        const TTableData& d = FData[R.Alias];
        const int f = d.Field(R.Field);
        if (R.Sum) {
            // The sum covers the whole table unless a group footer of the same table is being
            // placed; then it covers rows FGroupFrom up to but not including FGroupTo. Values that
            // do not parse, blanks among them, are left out.
            size_t from = 0, to = d.Rows.size();
            if (R.Alias == FGroupAlias) from = FGroupFrom, to = FGroupTo;
            Currency sum, v;
            for (size_t i = from; i < to; ++i)
                if (Currency::TryParse(d.Rows[i][static_cast<size_t>(f)], v)) sum += v;
            return FormatFixed(sum, R.Decimals < 0 ? 2 : R.Decimals);
        }
        // No entry in FRow means the table is not being run, and its first row is read. An empty
        // table gives empty text.
        const auto row = FRow.find(R.Alias);
        const size_t r = row == FRow.end() ? 0 : row->second;
        if (r >= d.Rows.size()) return {};
        return FormatNumber(d.Rows[r][static_cast<size_t>(f)], R.Decimals);
    }

    QString Expand(const std::string& Content) {
        std::string out;
        ForEachRef(Content, [&](const std::string& Literal, const TRef* R) {
            out += Literal;
            if (!R) return;
            if (R->Page) out += kPageMark;
            else if (R->Pages) out += kPagesMark;
            else if (R->Formula) {
                const auto f = FFormulas.find(R->Field);
                std::string v = f == FFormulas.end() ? std::string() : f->second;
                // Removes one pair of enclosing single quotes. The length test keeps a lone quote,
                // which is both first and last character, from being cut.
                if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
                out += v;
            } else {
                out += Value(*R);
            }
        });
        // Literals, field values and formulas are gathered as bytes and converted once, after they
        // have been joined.
        return AnsiToQ(out);
    }

    // Turns band coordinates into page coordinates, with Y as the band's top on the page. Needs a
    // page to exist. The band's height is not consulted, so an item placed below it is still drawn
    // there.
    void Emit(const TBand& B, double Y) {
        for (const TItem& it : B.Items) {
            TDrawOp op;
            op.Kind = it.Kind;
            op.X = FT.Left + it.X;
            op.Y = Y + it.Y;
            op.W = it.W;
            op.H = it.H;
            if (it.Kind == TItem::Line) op.H = Y + it.H, op.W = FT.Left + it.W;
            op.Align = it.Align;
            op.Bold = it.Bold;
            op.Italic = it.Italic;
            // Size means points for text, where 0 selects the template's size, but stroke width in
            // millimetres for a line, where PaintPage handles the 0.
            op.Size = it.Kind == TItem::Text ? (it.Size > 0 ? it.Size : FT.Size) : it.Size;
            if (it.Kind == TItem::Text) op.Text = Expand(it.Content);
            FOut.Pages.back().push_back(std::move(op));
        }
    }

    void NewPage() {
        FOut.Pages.emplace_back();
        FY = FT.Top;
        if (FPageHeader) {
            Emit(*FPageHeader, FY);
            FY += FPageHeader->Height;
        }
        // Remembers where the body begins, which lets Place tell whether anything has been put on
        // this page yet.
        FBodyTop = FY;
    }
    void EndPage() {
        // The footer goes to a fixed height, however little of the body is filled.
        if (FPageFooter) Emit(*FPageFooter, FBodyBottom);
    }
    void Place(const TBand& B) {
        // A band is never split. With the body ending at 275, a 5 mm band at 272 would reach 277
        // and moves to a new page. The tiny tolerance absorbs rounding from repeated additions to
        // FY. The second condition keeps a band taller than the body from leaving an empty page
        // behind: it is placed at the top and runs over.
        if (FY + B.Height > FBodyBottom + 1e-9 && FY > FBodyTop) {
            EndPage();
            NewPage();
        }
        Emit(B, FY);
        FY += B.Height;
    }

    void RunDetail(const TBand& Detail) {
        const TTableData& d = FData[Detail.Alias];
        std::vector<const TBand*> heads, foots;
        for (const TBand& b : FT.Bands)
            if (b.Alias == Detail.Alias && b.Kind == TBandKind::GroupHeader) heads.push_back(&b);
            else if (b.Alias == Detail.Alias && b.Kind == TBandKind::GroupFooter) foots.push_back(&b);
        // There is one level of grouping per table: the field of the first group header, or
        // without headers that of the first footer, governs all its group bands. An index of -1
        // below means no grouping.
        const std::string groupField = !heads.empty() ? heads[0]->GroupField : !foots.empty() ? foots[0]->GroupField : "";
        const int g = groupField.empty() ? -1 : d.Field(groupField);
        size_t start = 0;
        // Closes the rows from start up to but not including End. The current row is set to the
        // group's last one so that plain fields show the group just finished, and clearing the
        // alias afterwards returns SUM to the whole table.
        auto footer = [&](size_t End) {
            FGroupAlias = Detail.Alias, FGroupFrom = start, FGroupTo = End;
            FRow[Detail.Alias] = End - 1;
            for (const TBand* b : foots) Place(*b);
            FGroupAlias.clear();
        };
        for (size_t i = 0; i < d.Rows.size(); ++i) {
            // Compares neighbouring rows only, so the table must arrive ordered by the group
            // field; a value that comes back later opens another group. For A, A, B the footer at
            // i = 2 sums rows 0 and 1, and the one after the loop sums row 2.
            const bool newGroup = g >= 0 && (i == 0 || d.Rows[i][static_cast<size_t>(g)] != d.Rows[i - 1][static_cast<size_t>(g)]);
            // Must run before start and the current row move on, since the footer still describes
            // the previous group.
            if (newGroup && i > 0) footer(i);
            FRow[Detail.Alias] = i;
            if (newGroup) {
                start = i;
                for (const TBand* b : heads) Place(*b);
            }
            Place(Detail);
        }
        if (g >= 0 && !d.Rows.empty()) footer(d.Rows.size());
        // Bands placed after this one, such as a report footer, read the first row again instead
        // of the last.
        FRow.erase(Detail.Alias);
    }

    const TTemplate& FT;
    const std::map<std::string, std::string>& FFormulas;
    TLayout& FOut;
    std::map<std::string, TTableData> FData;
    // The current row of a table while its detail band runs; no entry at other times.
    std::map<std::string, size_t> FRow;
    std::string FGroupAlias;
    size_t FGroupFrom = 0, FGroupTo = 0;
    const TBand* FPageHeader = nullptr;
    const TBand* FPageFooter = nullptr;
    // Millimetres from the top of the page: where the next band goes, and the body's upper and
    // lower edges.
    double FY = 0, FBodyTop = 0, FBodyBottom = 0;
};

} // namespace

bool LayOut(const TTemplate& Template, const std::map<std::string, std::string>& Formulas, TLayout& Out,
            std::string& Error) {
    // Out gets its own copy of the template, and the run refers to that copy, so the finished
    // layout does not depend on the caller's object. Template must not be Out's own member, which
    // this reset would wipe.
    Out = TLayout();
    Out.Template = Template;
    TLayOut l(Out.Template, Formulas, Out);
    return l.Run(Error);
}

// ---------------------------------------------------------------- drawing

void PaintPage(QPainter& Painter, const TLayout& Layout, int Page, double PixelsPerMm) {
    if (Page < 0 || Page >= static_cast<int>(Layout.Pages.size())) return;
    const double s = PixelsPerMm;
    QFont font(QString::fromStdString(Layout.Template.Family));
    // A hair of letter spacing keeps the shaper from joining letters into ligatures, so
    // that the PDF's text reads and searches letter by letter ("Coffee", not "Co\uFB00ee").
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    // The font is set on the painter again only when size or style changes from the previous text.
    // The flag covers the first text, before the remembered values mean anything.
    bool fontSet = false;
    double lastSize = -1;
    bool lastBold = false, lastItalic = false;
    Painter.setPen(QPen(Qt::black, 0.2 * s));
    for (const TDrawOp& op : Layout.Pages[static_cast<size_t>(Page)]) {
        if (op.Kind == TItem::Line) {
            Painter.setPen(QPen(Qt::black, (op.Size > 0 ? op.Size : 0.2) * s));
            Painter.drawLine(QPointF(op.X * s, op.Y * s), QPointF(op.W * s, op.H * s));
            continue;
        }
        if (op.Kind == TItem::Box) {
            Painter.setPen(QPen(Qt::black, 0.2 * s));
            Painter.drawRect(QRectF(op.X * s, op.Y * s, op.W * s, op.H * s));
            continue;
        }
        if (op.Text.isEmpty()) continue;
        if (!fontSet || op.Size != lastSize || op.Bold != lastBold || op.Italic != lastItalic) {
            // A point is 25.4 / 72 mm. At 300 dots per inch, 10 points come to 41.67 pixels and
            // round to 42. The lower bound of 1 is there because Qt rejects a pixel size of zero.
            font.setPixelSize(std::max(1, static_cast<int>(op.Size * 25.4 / 72 * s + 0.5)));
            font.setBold(op.Bold);
            font.setItalic(op.Italic);
            Painter.setFont(font);
            fontSet = true;
            lastSize = op.Size, lastBold = op.Bold, lastItalic = op.Italic;
        }
        const double height = op.Size * 25.4 / 72 * 1.5 * s;
        const QRectF r(op.X * s, op.Y * s, op.W * s, height);
        const QFontMetricsF fm(Painter.font(), Painter.device());
        // Text too wide for its item is shortened with an ellipsis instead of running into its
        // neighbour. This happens after the page numbers have been filled in, so their real width
        // counts.
        const QString text = fm.horizontalAdvance(op.Text) > r.width() ? fm.elidedText(op.Text, Qt::ElideRight, r.width()) : op.Text;
        const int align = (op.Align == 1 ? Qt::AlignRight : op.Align == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
        Painter.drawText(r, align, text);
    }
}

QByteArray RenderPdf(const TLayout& Layout) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block matters: the painter is destroyed first and then the writer, which
        // completes the PDF in the buffer before the bytes are returned.
        QPdfWriter pdf(&buffer);
        const bool landscape = Layout.Template.PageW > Layout.Template.PageH;
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // The layout's coordinates are measured from the paper's edge and already include the
        // template's margins, so the writer must not add its own.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Has to agree with the 300 / 25.4 pixels per millimetre passed to PaintPage below, or the
        // pages come out at the wrong size.
        pdf.setResolution(300);
        pdf.setCreator(QStringLiteral("POS band report"));
        QPainter p(&pdf);
        for (size_t i = 0; i < Layout.Pages.size(); ++i) {
            // The painter already starts on a first page, so a break is needed only before the
            // later ones.
            if (i > 0) pdf.newPage();
            PaintPage(p, Layout, static_cast<int>(i), 300 / 25.4);
        }
    }
    return bytes;
}

// ---------------------------------------------------------------- preview

TReportPreview::TReportPreview(std::shared_ptr<const TLayout> Layout, QWidget* Parent)
    : QWidget(Parent), FLayout(std::move(Layout)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
}

int TReportPreview::PageCount() const { return static_cast<int>(FLayout->Pages.size()); }

namespace {
constexpr int kGap = 10;
}

// Pixels per millimetre that make a page fill the width less a gap on both sides: 650 pixels and a
// 210 mm page give 630 / 210 = 3. The floor of 0.5 keeps the scale positive in a very narrow
// widget.
double TReportPreview::Scale() const { return std::max(0.5, (width() - 2.0 * kGap) / FLayout->Template.PageW); }

QSize TReportPreview::sizeHint() const { return {600, 800}; }

void TReportPreview::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    const int pageH = static_cast<int>(FLayout->Template.PageH * Scale());
    // The height follows from the width, and as a minimum it makes the surrounding scroll area
    // scroll. At scale 3 a portrait page is 891 pixels high, so two pages need 2 * 901 + 10 =
    // 1812.
    setMinimumHeight(PageCount() * (pageH + kGap) + kGap);
}

void TReportPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double s = Scale();
    const double pw = FLayout->Template.PageW * s, ph = FLayout->Template.PageH * s;
    for (int i = 0; i < PageCount(); ++i) {
        const double top = kGap + i * (ph + kGap);
        p.fillRect(QRectF(kGap, top, pw, ph), Qt::white);
        p.save();
        // PaintPage draws from the painter's origin, so the origin is moved to each page's corner
        // and restored before the next.
        p.translate(kGap, top);
        PaintPage(p, *FLayout, i, s);
        p.restore();
    }
}

// ---------------------------------------------------------------- the engine

class TBandJob : public TReportJob {
public:
    // Keeps a reference to the engine, which must therefore outlive the job, but owns its
    // template, so moving tables affects this job alone.
    TBandJob(TBandReportEngine& Engine, TTemplate T) : FEngine(Engine), FTemplate(std::move(T)) {}
    int TableCount() override { return static_cast<int>(FTemplate.Tables.size()); }
    std::string TableLocation(int N) override {
        return N >= 0 && N < TableCount() ? FTemplate.Tables[static_cast<size_t>(N)].second : std::string();
    }
    void SetTableLocation(int N, const std::string& Location) override {
        if (N >= 0 && N < TableCount()) FTemplate.Tables[static_cast<size_t>(N)].second = Location;
    }
    void SetFormula(const std::string& Name, const std::string& Text) override { FFormulas[Name] = Text; }
    // Printer and window exclude each other: choosing one cancels the other, and the last call
    // before Start counts.
    void OutputToPrinter(int Copies) override {
        FCopies = Copies;
        FPanel = nullptr;
    }
    void OutputToWindow(void* Parent) override {
        // The cast cannot check the type, so Parent must be a QWidget pointer.
        FPanel = static_cast<QWidget*>(Parent);
        FCopies = 0;
    }
    std::string ErrorText() override { return FError; }

    bool Start() override {
        auto layout = std::make_shared<TLayout>();
        if (!LayOut(FTemplate, FFormulas, *layout, FError)) return false;
        QByteArray pdf;
        // Rendering is skipped for a plain preview that nobody listens to. The callback gets the
        // PDF before printing begins, so it also sees a report whose printing then fails.
        if (FCopies > 0 || FEngine.OnRendered) pdf = RenderPdf(*layout);
        if (FEngine.OnRendered) FEngine.OnRendered(pdf);
        // Each copy is a print job of its own. A failure stops the loop and skips the preview,
        // while copies already written stay sent.
        for (int c = 0; c < FCopies; ++c) {
            try {
                TZelWindowsDriver printer(FEngine.PrinterQueue, "A4 report");
                if (!printer.Open()) {
                    FError = "The printer " + (FEngine.PrinterQueue.empty() ? std::string("(default)") : FEngine.PrinterQueue) +
                             " cannot be reached";
                    return false;
                }
                printer.Write(pdf.constData(), static_cast<int>(pdf.size()));
                printer.Close();
            } catch (const std::exception& e) {
                FError = FailureText(e, "The report", "printed");
                return false;
            }
        }
        // FPanel is a guarded pointer and is null if the panel was destroyed since OutputToWindow;
        // the report is then not shown.
        if (FPanel) ShowIn(FPanel, std::move(layout));
        return true;
    }

private:
    void ShowIn(QWidget* Panel, std::shared_ptr<const TLayout> Layout) {
        // A panel shows one report: the one shown before goes.
        for (QScrollArea* old : Panel->findChildren<QScrollArea*>(QStringLiteral("ReportPreviewArea"), Qt::FindDirectChildrenOnly))
            delete old;
        // Null when the panel has a layout of another kind. The area is then sized once to the
        // panel's rectangle instead of being managed by a layout.
        auto* box = qobject_cast<QVBoxLayout*>(Panel->layout());
        if (!Panel->layout()) {
            box = new QVBoxLayout(Panel);
            box->setContentsMargins(0, 0, 0, 0);
        }
        auto* area = new QScrollArea(Panel);
        area->setObjectName(QStringLiteral("ReportPreviewArea"));
        area->setWidgetResizable(true);
        // The preview shares ownership of the layout, so it can go on painting after the job is
        // gone. The widgets belong to the panel through their parents.
        area->setWidget(new TReportPreview(std::move(Layout), area));
        if (box) box->addWidget(area);
        else area->setGeometry(Panel->rect());
        area->show();
        FEngine.AddPreview(area);
    }

    TBandReportEngine& FEngine;
    TTemplate FTemplate;
    std::map<std::string, std::string> FFormulas;
    int FCopies = 0;
    QPointer<QWidget> FPanel;
    std::string FError;
};

std::unique_ptr<TReportJob> TBandReportEngine::OpenPrintJob(const std::string& File, std::string& Error) {
    TTemplate t;
    if (!ParseTemplate(File, t, Error)) return nullptr;
    return std::make_unique<TBandJob>(*this, std::move(t));
}

// Stored as a guarded pointer, because a panel may delete its preview, or ShowIn replace it,
// without telling the engine.
void TBandReportEngine::AddPreview(QWidget* Preview) { FPreviews.push_back(Preview); }

std::vector<QWidget*> TBandReportEngine::Previews() const {
    std::vector<QWidget*> out;
    for (const auto& w : FPreviews)
        if (w) out.push_back(w);
    return out;
}

void TBandReportEngine::CloseEngine() {
    // Entries whose widget is already gone are null, and deleting null does nothing. Deleting a
    // scroll area takes the preview inside it along.
    for (const auto& w : FPreviews) delete w.data();
    FPreviews.clear();
}

} // namespace bandreport
