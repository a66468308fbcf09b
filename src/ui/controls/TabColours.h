#pragma once
// Gives every tab of a page control its own pastel colour by its index.
#include <QColor>
#include <array>
#include <cstdint>

class QTabWidget;

extern const std::array<uint32_t, 9> TabSheetColours;  // 0x00BBGGRR

void ColourTabSheets(QTabWidget* pages);
// The colour a tab was given, invalid when none.
QColor TabSheetColour(const QTabWidget* pages, int index);
