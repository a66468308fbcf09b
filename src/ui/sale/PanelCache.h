#pragma once
// The sales screen's read-only boxes (the total and the item count), which change with every
// sold line: a box that only stores its text and repaints, drawn as a read-only line edit of
// its font, size and alignment is drawn, its rounded, antialiased panel drawn once per size,
// state and colours and then copied. Its inside, where the text is, is a widget of its own
// that covers what lies under it: a new text repaints that alone.
#include <QFont>
#include <QHash>
#include <QString>
#include <QTextLayout>
#include <QWidget>

class QFontMetrics;
class QStyleOptionFrame;
class TTextBoxFace;

class TTextBox : public QWidget {
public:
    explicit TTextBox(QWidget* parent = nullptr);
    QString text() const { return FText; }
    void setText(const QString& Text);
    Qt::Alignment alignment() const { return FAlign; }
    void setAlignment(Qt::Alignment Align);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class TTextBoxFace;
    void InitPanel(QStyleOptionFrame& Option) const;
    // The panel, and the text unless the face shows it.
    void Paint(QPainter& p, bool Text);
    // The face where the panel is opaque under the whole of the text's room, else none.
    void PlaceFace();
    void Repaint();
    int LineHeight(const QFontMetrics& Metrics);
    TTextBoxFace* FFace;
    QString FText;
    Qt::Alignment FAlign = Qt::AlignLeft;
    // The text as last laid out, and the height of its line.
    QTextLayout FLayout;
    QString FLaidText;
    QFont FLaidFont;
    int FLineHeight = 0;
    // Where each character inks, from its baseline, in the laid-out font.
    QHash<char16_t, std::pair<int, int>> FInk;
};
