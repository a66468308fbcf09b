#pragma once
// TfSplash (fSplash): the black strip shown while the terminal starts, with a title and a
// gauge. It stays allocated afterwards and serves as the progress display of long jobs;
// Tag counts the progress displays nested beyond the first.
#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;

class TfSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfSplash(QWidget* parent = nullptr);

    QLabel* Title;
    QProgressBar* Gauge;
    int Tag = 0;

    // Stay-on-top unless DevMode is on (then a normal window).
    void SetDevMode(bool DevMode);
    // Gauge progress += 2 times Count.
    void Step(int Count = 1);
    void SetTitle(const std::string& Text);  // Windows-1252
    std::string TitleText() const;
    int Progress() const;
    void SetProgress(int Value);
    // Top at the screen height times 4 / 7, centred horizontally.
    void Place();

    // Runs the second half of the start-up behind the splash; the splash is hidden in any
    // case and an error goes on up.
    void Run(const std::function<void()>& RunStartup);

protected:
    void showEvent(QShowEvent*) override;
};

extern TfSplash* fSplash;
