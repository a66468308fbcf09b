#pragma once
// Colours are stored the way the store's settings and menu tables keep them:
// 0x00BBGGRR. These helpers turn them into QColor and back at the screen edge.
#include <QColor>
#include <cstdint>

inline QColor WinColor(uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

inline uint32_t ToWinColor(const QColor& c) {
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}
