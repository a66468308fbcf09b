#pragma once
// The physical size of a monitor, for the customer-facing panel.
#include <string>

class QScreen;

// Height in millimetres: from the monitor's EDID under drmRoot when the screen can be
// matched to a connector there, else what the windowing system reports.
int MonitorHeightMM(const QScreen* screen, const std::string& drmRoot = "/sys/class/drm");
