/*
 * Paints menu buttons and keeps the pictures they are shaped from. Each item carries a cached face
 * image: Draw sizes it, renders background and then caption into it when the item is marked dirty,
 * and copies it to the canvas. The stock count-down goes straight onto the canvas afterwards, so
 * it is worked out afresh at each Draw. Shapes and their masks come from a cache shared by the
 * whole process, filled from disk at the first lookup. A change to an item's text, colour or
 * picture shows only once Dirty is set or the size changes.
 */
#include "MenuButton.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/settings/ZelIni.h"
#include "common/FileNames.h"
#include "ui/controls/ColourGr.h"
#include "ui/controls/HSLUtils.h"
#include "ui/controls/WinColors.h"
#include "ui/services/AnsiText.h"

namespace {

// Counts real renders, not Draw calls: copying an unchanged face leaves it as it is.
int gFacesRendered = 0;

// Null while the item has no face yet; SetSize is what stores the QImage that this cast relies on.
QImage* FaceOf(TPosMenuItem& Item) { return static_cast<QImage*>(Item.Face.get()); }

// Without Ini, or when the read throws, the default is used, so a setting that cannot be read does
// not stop a button from being painted.
int SettingOr(int Id, int Default) {
    try {
        return Ini ? Ini->ReadIntSetting(Id) : Default;
    } catch (...) {
        return Default;
    }
}

QFont ButtonFont(const TMenuFont& Menu) {
    QFont f;
    if (!Menu.Family.empty()) f.setFamily(AnsiToQ(Menu.Family));
    if (Menu.Size > 0) f.setPointSize(Menu.Size);
    f.setBold(Menu.Style.find("bold") != std::string::npos);
    f.setItalic(Menu.Style.find("italic") != std::string::npos);
    return f;
}

// Raised 3-D edge, Width pixels: white along the top and left, black along the bottom and right.
void RaisedEdge(QPainter& Canvas, const QRect& Rect, int Width) {
    for (int i = 0; i < Width; ++i) {
        const QRect r = Rect.adjusted(i, i, -i, -i);
        if (r.width() <= 0 || r.height() <= 0) return;
        Canvas.fillRect(r.left(), r.top(), r.width(), 1, Qt::white);
        Canvas.fillRect(r.left(), r.top(), 1, r.height(), Qt::white);
        // Black goes on after white, so the top-right and bottom-left corner pixels of each ring
        // end up black.
        Canvas.fillRect(r.left(), r.bottom(), r.width(), 1, Qt::black);
        Canvas.fillRect(r.right(), r.top(), 1, r.height(), Qt::black);
    }
}

} // namespace

// The WCAG contrast ratio. The order of the colours does not matter: black and white give (1 +
// 0.05) / (0 + 0.05) = 21 either way, and two equal colours give 1.
double ContrastRatio(const QColor& A, const QColor& B) {
    auto luminance = [](const QColor& c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double a = luminance(A), b = luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Keeps the configured text colour while its contrast with the face is at least 3. Below that,
// black or white is taken, whichever stands out more, with black winning a tie.
QColor ReadableText(const QColor& Text, const QColor& Face) {
    if (ContrastRatio(Text, Face) >= 3.0) return Text;
    return ContrastRatio(Qt::black, Face) >= ContrastRatio(Qt::white, Face) ? QColor(Qt::black) : QColor(Qt::white);
}

// An index outside the colour grid, negative ones included, gives the plain button face colour.
QColor MenuColour(int Index) {
    if (Index < 0 || Index >= static_cast<int>(ColourGridColours.size())) return kButtonFace;
    return WinColor(ColourGridColours[static_cast<size_t>(Index)]);
}

// ------------------------------------------------------------------ pictures

void TPosMenuPictures::LoadImages(const std::string& Folder) {
    const std::string folder = Folder.empty() ? ResolveFileName(TerminalDir(), "Media") : Folder;
    QDir dir(QString::fromStdString(folder));
    // Shapes first, then their masks.
    for (const char* pattern : {"*.gib", "*.gim"}) {
        const QStringList names = dir.entryList({QString::fromLatin1(pattern)}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            // The suffix filter ignores case; the cache keeps only the exact extensions.
            if (!name.endsWith(QString::fromLatin1(pattern + 1))) continue;
            // The format is named because the .gib and .gim extensions do not tell Qt that the
            // content is GIF.
            QImage img(dir.filePath(name), "GIF");
            if (img.isNull()) continue;   // a damaged picture is no picture
            FPictures.push_back({img.convertToFormat(QImage::Format_RGB32), QToAnsi(name)});
        }
    }
}

// The name must match exactly, case and extension included, and the first match wins. The result
// points into the cache, so the caller must not delete it. While the cache is empty, each lookup
// tries the folder again.
const QImage* TPosMenuPictures::FindImage(const std::string& FileName) {
    if (FPictures.empty()) LoadImages();
    for (const TPosGifImage& p : FPictures)
        if (p.Name == FileName) return &p.Bitmap;
    return nullptr;
}

// Adds to Names without clearing it. The extension may stand anywhere after the first character,
// and the name is cut at its first dot: "round.gib" is returned as "round".
void TPosMenuPictures::GetImageNames(const std::string& Extension, std::vector<std::string>& Names) {
    if (FPictures.empty()) LoadImages();
    for (const TPosGifImage& p : FPictures)
        if (p.Name.size() > 1 && p.Name.find(Extension, 1) != std::string::npos)
            Names.push_back(p.Name.substr(0, p.Name.find('.')));
}

TPosMenuPictures& MenuPictures() {
    static TPosMenuPictures cache;
    return cache;
}

// ------------------------------------------------------------------ painter

const QImage* MenuItemFace(const TPosMenuItem& Item) { return static_cast<const QImage*>(Item.Face.get()); }

int TPosMenuItemPainter::FacesRendered() { return gFacesRendered; }

// A negative width or height keeps that side of the present face, or 0 if there is none: an 80 x
// 60 face given (-1, 40) becomes 80 x 40. An unchanged size returns early and so keeps the
// rendered face.
void TPosMenuItemPainter::SetSize(TPosMenuItem& Item, int Width, int Height) {
    QImage* face = FaceOf(Item);
    const int w = Width >= 0 ? Width : (face ? face->width() : 0);
    const int h = Height >= 0 ? Height : (face ? face->height() : 0);
    if (face && face->width() == w && face->height() == h) return;
    Item.Face = std::make_shared<QImage>(w, h, QImage::Format_RGB32);
    // The new image has undefined pixels until it is painted, so it has to be rendered before it
    // is shown.
    Item.Dirty = true;
}

void TPosMenuItemPainter::Draw(TPosMenuItem& Item, QPainter& Canvas, const QRect& Rect) {
    if (Rect.width() <= 0 || Rect.height() <= 0) return;
    SetSize(Item, Rect.width(), Rect.height());
    QImage& face = *FaceOf(Item);
    if (Item.Dirty || face.isNull()) {
        Item.Dirty = false;
        ++gFacesRendered;
        face.fill(kButtonFace);
        QPainter p(&face);
        const QRect whole(0, 0, face.width(), face.height());
        // The background must come first: it also sets the font and pen that DrawCaption measures
        // and writes with, and returns the area left for the caption.
        const QRect caption = DrawBackground(Item, p, whole);
        DrawCaption(Item, p, caption);
    }
    Canvas.drawImage(Rect.topLeft(), face);
    DrawCountDown(Item, Canvas, Rect);
}

QRect TPosMenuItemPainter::DrawBackground(TPosMenuItem& Item, QPainter& Canvas, const QRect& Rect) {
    Canvas.setFont(ButtonFont(FMenu.MenuFont()));
    const QColor background = MenuColour(Item.BgColour);
    Canvas.setPen(ReadableText(MenuColour(Item.FgColour), background));
    Canvas.setBrush(background);
    if (!FMenu.ShapedButtons || Item.Style.empty()) {
        // The plain button: the edge takes 2 pixels and the caption starts 3 in, so a 100 x 60
        // button leaves 94 x 54 for it.
        Canvas.fillRect(Rect, background);
        RaisedEdge(Canvas, Rect, 2);
        return Rect.adjusted(3, 3, -3, -3);
    }
    if (Item.Style == "2") {
        const QImage* shape = MenuPictures().FindImage(Item.Shape);
        // The mask shares the shape's name up to the last dot: "round.gib" goes with "round.gim".
        const size_t dot = Item.Shape.rfind('.');
        const QImage* mask =
            MenuPictures().FindImage((dot == std::string::npos ? Item.Shape : Item.Shape.substr(0, dot)) + ".gim");
        if (mask) Canvas.fillRect(Rect, kButtonFace);
        DrawPicture(Canvas, Rect, shape, mask, background, kButtonFace);
    }
    return Rect;
}

void TPosMenuItemPainter::DrawPicture(QPainter& Canvas, const QRect& Rect, const QImage* Picture,
                                      const QImage* Mask, const QColor& Tint, const QColor& MaskColour) {
    if (!Picture || Picture->isNull()) {
        Canvas.fillRect(Rect, kButtonFace);
        return;
    }
    float h = 0, s = 0, l = 0;
    RGBToHSL(ToWinColor(Tint), h, s, l);
    // The curve below multiplies the lightness, so a black tint would stay black at every grey and
    // lose the shading. A near-white tint is pulled down to leave room for lighter greys.
    if (l < 0.05f) l = 0.1f;
    if (l > 0.95f) l = 0.9f;
    // The tint curve: mid-grey takes the tint, lighter and darker greys up to 30 per cent
    // lighter or darker.
    std::array<uint8_t, 256> red{}, green{}, blue{};
    for (int i = 0; i < 256; ++i) {
        // With l = 0.5, grey 0 gives 0.35, grey 128 gives 0.5 and grey 255 about 0.65. The cap
        // matters for light tints: 0.9 would reach about 1.17.
        const float li = std::min(1.0f, ((i - 128) * 0.3f / 128 + 1) * l);
        const uint32_t c = HSLToRGB(h, s, li);
        red[static_cast<size_t>(i)] = static_cast<uint8_t>(c & 0xFF);
        green[static_cast<size_t>(i)] = static_cast<uint8_t>((c >> 8) & 0xFF);
        blue[static_cast<size_t>(i)] = static_cast<uint8_t>((c >> 16) & 0xFF);
    }
    const QSize size = Rect.size();
    // Picture and mask are scaled to the same size so that one x and y fits both. Fast scaling
    // blends no pixels, which keeps the mask's 255 values exact for the test below.
    QImage work = Picture->scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    // Tinting happens only along with a mask; without one the scaled picture keeps its own
    // colours.
    if (Mask && !Mask->isNull()) {
        const QImage mask = Mask->scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                .convertToFormat(QImage::Format_RGB32);
        const QRgb outside = MaskColour.rgb();
        for (int y = 0; y < work.height(); ++y) {
            QRgb* px = reinterpret_cast<QRgb*>(work.scanLine(y));
            const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            for (int x = 0; x < work.width(); ++x) {
                if (qRed(m[x]) == 255)
                    px[x] = outside;
                else
                    px[x] = qRgb(red[qRed(px[x])], green[qGreen(px[x])], blue[qBlue(px[x])]);
            }
        }
    }
    Canvas.drawImage(Rect.topLeft(), work);
}

void TPosMenuItemPainter::DrawCaption(TPosMenuItem& Item, QPainter& Canvas, const QRect& Rect) {
    // Drawn as it is: "&" is no mnemonic on these buttons.
    QString text = AnsiToQ(Item.Title);
    if (!Item.Detail.empty()) text += QLatin1Char('\n') + AnsiToQ(Item.Detail);
    QImage picture;
    if (FMenu.ShowPictures && !SaleTrim(Item.PicturePath).empty())
        picture.load(QString::fromStdString(Item.PicturePath));   // a picture that does not load is left out
    // A title of "." with no detail stands for the item's Caption, but only when no picture was
    // loaded.
    if (picture.isNull() && text == QLatin1String(".")) text = AnsiToQ(Item.Caption);

    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    const int textHeight = Canvas.fontMetrics().boundingRect(Rect, flags, text).height();
    QRect textRect = Rect;
    int a = 0;
    const bool stretched = Item.Style == "1";
    if (!picture.isNull() && !stretched) {
        // With a title, the spare height is split into three equal gaps: height 100, text 20 and
        // picture 50 give a = 10, so the picture starts at 10 and the text at 70. With a blank
        // title the picture alone is centred.
        a = SaleTrim(Item.Title).empty() ? (Rect.height() - picture.height()) / 2
                                         : (Rect.height() - textHeight - picture.height()) / 3;
        textRect.setTop(Rect.top() + 2 * a + picture.height());
    }
    if (!picture.isNull()) {
        if (stretched)
            Canvas.drawImage(Rect, picture);
        else
            Canvas.drawImage(QPoint(Rect.left() + (Rect.width() - picture.width()) / 2, Rect.top() + a), picture);
    }
    Canvas.setBackgroundMode(Qt::TransparentMode);
    // Text is centred when it has the button to itself or lies over a stretched picture; otherwise
    // it starts right at the top worked out above.
    const bool centred = picture.isNull() || stretched;
    Canvas.drawText(textRect, flags | (centred ? Qt::AlignVCenter : Qt::AlignTop), text);
}

void TPosMenuItemPainter::DrawCountDown(TPosMenuItem& Item, QPainter& Canvas, const QRect& Rect) {
    Currency qty, reorder;
    if (!FMenu.GetCountDown(Item.PLU_NUM, qty, reorder)) return;
    // The font, pen and composition mode changed below belong to the caller's painter and must be
    // put back.
    Canvas.save();
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSize(std::max(1, SettingOr(176, 8)));
    Canvas.setFont(font);
    // The strokes invert what they cross, so they show on any colour.
    Canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
    Canvas.setPen(QPen(Qt::black, 5));
    const int left = Rect.left(), top = Rect.top(), right = Rect.left() + Rect.width(),
              bottom = Rect.top() + Rect.height();
    const Currency zero;
    // With a reorder level of 5, a quantity of 12 shows only the number, 3 shows one stroke and
    // the number, and 0 shows two crossing strokes and no number.
    if (qty <= zero || qty <= reorder) Canvas.drawLine(left + 8, bottom - 8, right - 8, top + 8);
    if (qty > zero) {
        // Back to normal painting, or the white box and its digits would invert the button instead
        // of covering it.
        Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const int decimals = std::clamp(SettingOr(178, 0), 0, 4);
        const QString text = QStringLiteral(" %1 ").arg(QString::fromStdString(qty.ToString(decimals)));
        const QFontMetrics fm(font);
        const QRect box(left + 5, top + 4, fm.horizontalAdvance(text), fm.height());
        Canvas.fillRect(box, Qt::white);
        Canvas.setPen(Qt::black);
        Canvas.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    } else {
        Canvas.drawLine(left + 8, top + 8, right - 8, bottom - 8);
    }
    Canvas.restore();
}
