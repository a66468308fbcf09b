#pragma once
// A list box whose items are laid out in columns at tab stops given in pixels, with a
// horizontal scroll range that always covers the widest item.
#include <QListWidget>
#include <stdexcept>
#include <vector>

class EddgTabListboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TddgTabListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TddgTabListBox(QWidget* parent = nullptr);
    ~TddgTabListBox() override;

    bool HorizScroll() const { return FHorizScroll; }
    void SetHorizScroll(bool on);
    bool SizeAfterDel() const { return FSizeAfterDel; }
    void SetSizeAfterDel(bool on) { FSizeAfterDel = on; }

    // Pixel positions, ascending; refused ones leave the old stops in force.
    void SetTabStops(const std::vector<int>& pixels);
    const std::vector<int>& TabStops() const { return FTabStops; }

    // The width an item's text takes at the tab stops, plus one "X".
    int ItemWidth(const QString& text) const;
    // The horizontal scroll range: the widest item width set so far (0 when none).
    int HorizontalExtent() const { return FHorizontalExtent; }

    int DialogBaseWidth() const;
    int DialogUnitsToPixels(int units) const { return units * DialogBaseWidth() / 4; }
    int PixelsToDialogUnits(int pixels) const { return pixels * 4 / DialogBaseWidth(); }

private:
    void RowsInserted(const QModelIndex& parent, int first, int last);
    void RowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void RowsRemoved();
    void RecomputeWidest();
    void SetExtent(int extent);

    bool FHorizScroll = true;
    bool FSizeAfterDel = true;
    std::vector<int> FTabStops;
    int FMaxWidth = 0;
    int FHorizontalExtent = 0;
    bool FWidestDeleted = false;
};
