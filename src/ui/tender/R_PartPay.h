#pragma once
// The part payments already taken on the current bill ("Part Payments"): one entry per
// clerk and time, one line per tender. The sales screen's "Already Paid" key opens it on
// its own; it can also be docked in a host panel.
#include <string>
#include <vector>

#include "ui/setup/ZelChild.h"

class QListWidget;
class QPushButton;
class QWidget;

class TfR_PartPay : public TfZelChild {
    Q_OBJECT
public:
    explicit TfR_PartPay(QWidget* Owner = nullptr);
    TfR_PartPay(InPanel, QWidget* Host);

    // Entries: clerk name, "¦", time as "hhnn", then "¦" + name + "$" + amount per tender.
    void Fill(const std::vector<std::string>& Entries);
    // Free-standing: the button panel shows and the page runs modally until OK.
    void OpenPage() override;
    void ClosePage() override;
    void StyleButtons();

    QWidget* ButtonPanel;
    QPushButton* CM_OK;
    QListWidget* List;

    // 16 pixels per field after the first, plus 2.
    static int ListMeasureItem(const std::string& Entry);
    // One text of a drawn item: left-aligned from X, or right-aligned ending at X; Y is
    // the top of its line.
    struct TDrawnText {
        std::string Text;
        int X = 0, Y = 0;
        bool RightAligned = false;
    };
    struct TDrawnItem {
        unsigned Background = 0;   // RGB
        std::vector<TDrawnText> Texts;
    };
    // What ListDrawItem draws for the entry at Index in a row from Left to Right at Top.
    static TDrawnItem ListDrawItem(const std::string& Entry, int Index, int Left, int Top, int Right);

private:
    void Build();
    bool FRunning = false;
};
