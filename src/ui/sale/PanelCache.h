#pragma once
// A style for the sales screen's read-only boxes (the total and the item count), which are
// repainted with every sold line: their rounded, antialiased frame is drawn once per size,
// state and colours and then copied.
#include <QProxyStyle>

class QWidget;

// Gives Box a style that draws as the application's style does, its panel copied.
void CachePanelOf(QWidget* Box);
