#pragma once

#include <QColor>
#include <QPalette>

// The desk's colours for the ordinary windows beside it (Connect Stream, the panel in
// desk mode), so they read as part of the desk: its plate as the ground, cream
// lettering, the pads' face for buttons, amber for ticks and focus.
inline constexpr QRgb kDeskRim = 0x756670;

QPalette deskPalette();
