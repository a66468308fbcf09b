#pragma once
// The rules of the item editor, the size and colour matrix and the picture browser that
// need no screen: code and menu padding, the printing-scale limits, renumbering an item
// across the menus and the sales history, the menu caption update, the variants of an
// item, and the picture browser's sizes and file kinds.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Currency.h"

class TDbfTable;
class TDM;
class TDMTable;
class TDMS;

// --- Text of the item table's fields (Windows-1252).
std::string TrimmedText(std::string_view Text);   // without blanks and control bytes at the ends
std::string UpperText(std::string Text);          // ASCII and the accented letters

// --- Item codes and fields.
// The code as the item table stores it: trimmed, upper-cased, right-aligned in 16.
std::string StoredPluCode(const std::string& Code);
// A menu list's code as MENU1..MENU4 hold it: padded on the right to 5 ("No Menu": 5 blanks).
std::string StoredMenuCode(const std::string& Code);
// The printing scale takes prices below $10,000 and codes of exactly PluLength characters.
bool ScalePriceFits(Currency Price);
bool ScaleCodeFits(const std::string& Code, int PluLength);
// Picture names are kept in a field of 30 characters.
constexpr size_t kPictureNameMax = 30;
bool PictureNameFits(const std::string& Name);

// True when the code is an item code or a stock code in the item cache, or an item code
// in the item table itself (an exact seek on its code index): another terminal may have
// added it since the last refresh. Items is the open item table in code order.
bool ItemCodeInUse(TDMS& Cache, TDbfTable& Items, const std::string& Code);

// The item cache rows whose caption contains Text ("%" and "_" match themselves):
// "code=caption" entries in caption order.
std::vector<std::string> FindItemsByCaption(TDMS& Cache, const std::string& Text);

// --- Renumbering.
struct TRenumberReport {
    int MenuRows = 0;       // menu buttons changed
    int HistoryRows = 0;    // sales history rows changed
    bool ItemDone = false;  // the item itself carries the new code
    // What was already changed when a later step failed, for the operator.
    std::string Changed() const;
};

// Renumbers the item Items stands on (it must hold its record lock, and holds it again
// after) from its code to NewCode: every menu button of Menus (TOVNMENU) with the old code,
// every row of History (Plusa<store>), then the item, which the data module's rules post
// and announce. Menus and History are opened (with their indexes) and closed again when
// they were closed. Every row is locked before the first change; the changes are one run
// of the posting journal, so a run a crash or a failure cut short is completed by the
// next resume of the journal (at the next start or sale) and the item never ends on
// another code than its buttons. A failure raises EPosError naming it and what was
// already changed (Report filled); each step is logged through Log.
void RenumberItem(TDMTable& Items, TDMTable& Menus, TDMTable& History, const std::string& NewCode,
                  TRenumberReport& Report, const std::function<void(const std::string&)>& Log);

// The menu buttons (not title rows) of the item get the new caption; AskTitle (the
// button's trimmed TITLE) decides whether TITLE follows. Returns the buttons changed. A
// caption the menu's fields cannot hold raises EFieldValue ("Menu caption ...") before any
// button changes.
int UpdateMenuCaptions(TDMTable& Menus, const std::string& Code, const std::string& Caption,
                       const std::function<bool(const std::string& Title)>& AskTitle);

// --- The variants (PluSub<store>) of an item.
struct TVariant {
    uint32_t RecNo = 0;
    int Id = 0;
    std::string Val1, Val2, Val3;
    Currency OnHand;
};
// The non-blank values joined by "/".
std::string VariantText(const std::string& Val1, const std::string& Val2, const std::string& Val3);
// The variants of the item in record order: PLUNUM compared exactly with the stored code.
std::vector<TVariant> LoadVariants(TDbfTable& PluSub, const std::string& PluNum);
// Appends a variant with ONHAND 0; its ID (the item's highest plus 1) is found under the
// table's append lock, so two terminals never share one. Returns the ID.
int AddVariant(TDbfTable& PluSub, const std::string& PluNum);

// --- The picture browser.
constexpr int kPictureSideMax = 8000;
// The preview's factor at a scale position: e^(-Position/30).
double PreviewFactor(int Position);
// A side at a scale position, rounded, at least 1 and at most kPictureSideMax.
int ScaledSide(int Side, int Position);
// The other side for a typed side, keeping the picture's proportion (integer division);
// a typed side is held to 1..kPictureSideMax and so is the answer.
int LinkedSide(int Typed, int ThisSide, int OtherSide);
// A typed side: its number, 1 when it is none, held to 1..kPictureSideMax.
int SideFromText(const std::string& Text);
// The browser lists ".bmp", ".jpg", ".jpeg" and ".ico" files (any case).
bool IsListedPicture(const std::string& Name);
// Files previewed: BMP, ICO, WMF, EMF, GIF, JPG and JPEG.
bool IsPreviewablePicture(const std::string& Name);
bool IsJpegName(const std::string& Name);
// The name with its extension changed to ".jpg".
std::string JpegNameOf(const std::string& Name);
