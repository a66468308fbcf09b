#pragma once
// How a touch-menu button looks: the painter of TPosMenuItem (its face rendered once into a
// bitmap kept in the item's face slot, the count-down overlay on every paint) and the
// picture cache of the button shapes and masks of the terminal's "Media" folder.
#include <QColor>
#include <QImage>
#include <QRect>
#include <string>
#include <vector>

class QPainter;
class TPosMenuItem;
class TZelMenu;

// The colour of the grid around and behind the buttons.
inline const QColor kButtonFace(240, 240, 240);

// A colour of the 40-colour button table; an index outside it is the button-face colour.
QColor MenuColour(int Index);
// The contrast ratio of two colours by WCAG 2's formula: 1 (none) to 21 (black on white).
double ContrastRatio(const QColor& A, const QColor& B);
// The text colour a button shows on Face: Text itself, unless it contrasts less than 3:1,
// then black or white, whichever contrasts more.
QColor ReadableText(const QColor& Text, const QColor& Face);

// One cached picture.
struct TPosGifImage {
    QImage Bitmap;
    std::string Name;   // the file name with its extension, as the folder lists it
};

// The shape pictures ("*.gib") and their masks ("*.gim"), read once per process.
class TPosMenuPictures {
public:
    // Fills the cache from the folder (the terminal's "Media" folder when empty).
    void LoadImages(const std::string& Folder = {});
    // The picture named exactly so (letter case counts); null when none. Loads first
    // while the cache is empty.
    const QImage* FindImage(const std::string& FileName);
    // The names up to their first "." of the pictures whose name holds Extension after
    // its first character.
    void GetImageNames(const std::string& Extension, std::vector<std::string>& Names);
    size_t Count() const { return FPictures.size(); }

private:
    std::vector<TPosGifImage> FPictures;
};
TPosMenuPictures& MenuPictures();

// Draws items of the menu model (its fonts, shape option, pictures and count-down).
class TPosMenuItemPainter {
public:
    explicit TPosMenuItemPainter(TZelMenu& Menu) : FMenu(Menu) {}

    // The face (rendered again only when the item is dirty), then the count-down overlay.
    void Draw(TPosMenuItem& Item, QPainter& Canvas, const QRect& Rect);
    // A new size makes the item dirty; a negative value keeps that side.
    static void SetSize(TPosMenuItem& Item, int Width, int Height);
    // Returns the rectangle the caption is laid out in.
    QRect DrawBackground(TPosMenuItem& Item, QPainter& Canvas, const QRect& Rect);
    static void DrawPicture(QPainter& Canvas, const QRect& Rect, const QImage* Picture, const QImage* Mask,
                            const QColor& Tint, const QColor& MaskColour);
    void DrawCaption(TPosMenuItem& Item, QPainter& Canvas, const QRect& Rect);
    void DrawCountDown(TPosMenuItem& Item, QPainter& Canvas, const QRect& Rect);

    // Faces rendered by all painters so far (a clean item is only blitted).
    static int FacesRendered();

private:
    TZelMenu& FMenu;
};

// The item's rendered face; null before the first paint.
const QImage* MenuItemFace(const TPosMenuItem& Item);
