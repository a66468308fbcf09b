#pragma once
// The sales screen's read-only boxes (the total and the item count), which change with every
// sold line: a box that only stores its text and repaints, drawn as a read-only line edit of
// its font, size and alignment is drawn, its rounded, antialiased panel drawn once per size,
// state and colours and then copied.
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

class QStyleOptionFrame;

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

private:
    void InitPanel(QStyleOptionFrame& Option) const;
    QString FText;
    Qt::Alignment FAlign = Qt::AlignLeft;
    // The text as last laid out, and the height of its line.
    QTextLayout FLayout;
    QString FLaidText;
    QFont FLaidFont;
    int FLineHeight = 0;
};
