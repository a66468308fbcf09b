#pragma once
// Monitor identification data (EDID) as the kernel exposes it under /sys/class/drm.
#include <cstdint>
#include <string>
#include <vector>

struct TEdidInfo {
    bool Valid = false;
    std::string Error;          // why the block was refused
    std::string Manufacturer;   // three-letter PNP id
    uint16_t ProductCode = 0;
    uint32_t SerialNumber = 0;
    std::string MonitorName;    // from the name descriptor, when present
    int WidthMM = 0;            // image size of the first detailed timing
    int HeightMM = 0;
};

// Reads the 128-byte base block; a short block, a wrong header or checksum is refused.
TEdidInfo ParseEdid(const std::string& bytes);

struct TDrmConnector {
    std::string Name;           // "card0-HDMI-A-1"
    bool Connected = false;
    std::string Edid;           // raw bytes, empty when the monitor gives none
};

// The connectors under a DRM class folder (normally "/sys/class/drm"), sorted by name.
std::vector<TDrmConnector> ListDrmConnectors(const std::string& root);

// "card0-HDMI-A-1" and an output name "HDMI-1" or "HDMI-A-1" name the same port.
bool DrmConnectorMatchesOutput(const std::string& connector, const std::string& output);
