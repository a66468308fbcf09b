#pragma once
// The Windows port names the settings keep ("COM3", "LPT1") and the devices they stand
// for here: COMn is /dev/ttyS(n-1), LPTn is /dev/lp(n-1), for any n from 1 on. An
// absolute path (a pseudo-terminal, a file) names itself.
#include <string>
#include <vector>

// The device path of a port name, or empty when the name is neither such a port nor an
// absolute path ("COM0", "COMX", "LPT").
std::string PortDevicePath(const std::string& Port);
// The port number of "COMn" / "LPTn" (Prefix "COM" or "LPT", case ignored); 0 when the
// name is not one.
int PortNumber(const std::string& Port, const std::string& Prefix);

// The serial ports of this machine with a device behind them, in the form
// "Communications Port (COMn)" for /dev/ttyS(n-1) and the device path for the others
// (USB adapters). Read from /sys/class/tty.
std::vector<std::string> PresentSerialPorts();
