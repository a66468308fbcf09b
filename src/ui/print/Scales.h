#pragma once
// The scale routine the sales screen calls for a weighed item: one reading on the open
// port and, on an error, the "Scale Error" box ("Try Again", "Manual Entry", Cancel).
class QWidget;
class TZELCommDriver;

// The weight in kilograms (above 0); 0 for manual entry, and at once without a driver
// or with a closed one; -1 when cancelled. Screen is disabled while the scale is read.
double ReadWeight(TZELCommDriver* Driver, int Protocol, QWidget* Screen = nullptr);

// One reading with no box: the weight, or the scale's result code (0 or less); -4 "Comms
// port invalid" without an open driver. The screen keeps painting while it waits.
double ScaleReading(TZELCommDriver* Driver, int Protocol);
