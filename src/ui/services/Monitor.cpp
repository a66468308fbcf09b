/*
 * Finds a screen's height by starting from Qt's figure and letting the EDID of a connected monitor
 * override it.
 */
#include "ui/services/Monitor.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/Edid.h"

int MonitorHeightMM(const QScreen* screen, const std::string& drmRoot) {
    if (!screen) return 0;
    int result = int(std::lround(screen->physicalSize().height()));
    const std::string output = screen->name().toStdString();
    const std::string model = screen->model().toStdString();

    // Keeps just connected monitors whose EDID is valid and gives a positive height, so a zero
    // never replaces Qt's figure.
    std::vector<std::pair<TDrmConnector, TEdidInfo>> monitors;
    for (TDrmConnector& c : ListDrmConnectors(drmRoot)) {
        if (!c.Connected || c.Edid.empty()) continue;
        TEdidInfo info = ParseEdid(c.Edid);
        if (info.Valid && info.HeightMM > 0) monitors.emplace_back(std::move(c), std::move(info));
    }
    bool matched = false;
    for (const auto& [connector, info] : monitors) {
        // An empty model is not compared, or it would match a monitor whose EDID carries no name.
        if (DrmConnectorMatchesOutput(connector.Name, output)
            || (!model.empty() && info.MonitorName == model)) {
            result = info.HeightMM;  // the last match counts
            matched = true;
        }
    }
    // One monitor on one screen needs no name to match.
    if (!matched && monitors.size() == 1 && QGuiApplication::screens().size() == 1)
        result = monitors.front().second.HeightMM;
    return result;
}
