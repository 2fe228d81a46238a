#pragma once

#include <QPixmap>

// The guide's schematic of where a webhook link goes: copied once from Connect Stream
// into a TikFinity action, called by TikFinity at each event, answered by the desk.
// Drawn at `pixelsPerPoint`, in print colours, with no picture of TikFinity itself.
QPixmap webhookPath(qreal pixelsPerPoint);
