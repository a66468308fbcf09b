#pragma once
// The small pictures of the message boxes, drawn rather than loaded.
#include <QPixmap>

enum class TMsgPicture { Cross, NoEntry, Tick, ReceiptPrinter, DesktopPrinter };

QPixmap MsgPicture(TMsgPicture kind, int width, int height);
