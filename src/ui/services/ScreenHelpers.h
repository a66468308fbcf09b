#pragma once
// Screen helpers of the shared utilities: checking a number typed into an edit, the
// folder dialog, the check box drawn in a grid cell, pictures painted on button faces,
// and a text dump of a widget's properties.
#include <QString>
#include <string>

#include "ui/services/TypedText.h"

class QAbstractButton;
class QFont;
class QObject;
class QPainter;
class QPixmap;
class QRect;
class QWidget;

// For a QLineEdit only (false for anything else): a text that reads as a number is
// valid; an empty text only with fix; with fix an invalid text becomes "0.00" (valid).
// Otherwise the text is selected, the edit focused when it can be, a beep sounded, and
// false returned.
class QFileDialog;

bool ValidateFloatEdit(QWidget* control, bool fix);

// The folder dialog "Please specify a directory" starting at folder (Windows-1252 text).
// True and the chosen folder, ending with "/", when one was chosen; false and folder
// unchanged otherwise, told when the chosen folder's name has a character it cannot hold.
bool BrowseForFolder(QWidget* owner, std::string& folder);
// The program's file dialogs: Qt's own, in the detail view, sized so that file names and
// dates show whole. ChooseFile: "" when cancelled; filters as "Name (*.ext)".
void PrepareFileDialog(QFileDialog& dialog);
QString ChooseFile(QWidget* owner, const QString& title, const QString& file, const QStringList& filters, bool save);
// A path a file dialog returned, as the Windows-1252 text a box, field or setting keeps:
// one line that Rule (the field's width and code page) can hold, or with no Rule (a file
// of the program's own) any length. Otherwise Complaint names Label and its limit or the
// character and Text is empty: the caller tells it and keeps what it had.
struct TFieldRule;
TTypedText ChosenPathText(const QString& Chosen, const std::string& Label, const TFieldRule* Rule = nullptr);
// The same with its refusal told ("Sorry"): true with Path set, else false, Path as it was.
bool ChosenPathText(const QString& Chosen, const std::string& Label, const TFieldRule* Rule, std::string& Path);

// Blanks the cell, draws a push-button frame that shrinks rect to its inside, and in it a
// check box, ticked when checked.
void DrawGridCheckBox(QPainter& canvas, QRect& rect, bool checked);

// Paints the picture file stretched over a glyph of the control's size less 2, the
// caption centred on its baseline at (width / 2, height / 2 + 6) in the given font, and
// makes fuchsia (0xFF00FF) transparent. Nothing when the file does not exist or is no
// picture.
void DrawButtonBitmap(const QWidget* control, QPixmap& glyph, const QFont& font, const std::string& picturePath,
                      const QString& caption);
// DrawButtonBitmap with the button's own font and caption; the glyph becomes its icon.
void SetButtonImage(QAbstractButton* button, const std::string& picturePath);

// The object's properties as form text ("object Name: Class", "  Prop = Value", its named
// children nested the same way, "end").
QString ComponentToText(const QObject* component);

// A button caption with every "|" turned into a line break.
QString MakeMultiLineCaption(const QString& caption);
