// Measures what one repaint of a light pad costs, dark and lit: a lit pad blurs its
// glow anew on every frame of its fade, so this is the price of an animation step.
// Runs at the screen's pixel ratio; QT_SCALE_FACTOR=2 measures a HiDPI screen.
#include "desk/LightPad.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double medianMs;
    double maxMs;
};

Timing timePaints(LightPad& pad, int paints) {
    const qreal ratio = pad.devicePixelRatioF();
    QImage target(pad.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    std::vector<double> times;
    for (int i = 0; i < paints; ++i) {
        const auto start = Clock::now();
        pad.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool json = argc > 1 && std::strcmp(argv[1], "--json") == 0;

    LightPad pad;
    pad.resize(170, 124);
    pad.setAccent(QColor(0x309BFF));
    struct State {
        const char* name;
        double heat;
        bool down;
    };
    const State states[] = {{"dark", 0, false}, {"lit", 1, false}, {"pressed_lit", 1, true}};
    const qreal ratio = pad.devicePixelRatioF();
    if (!json)
        std::printf("pad repaint at pixel ratio %.0f (ms)\n%-12s %8s %8s\n", ratio, "state", "median", "max");
    else
        std::printf("{\"ratio\":%.0f", ratio);
    for (const State& state : states) {
        pad.setHeat(state.heat);
        pad.setDown(state.down);
        const Timing timing = timePaints(pad, 200);
        if (json)
            std::printf(",\"%s_median_ms\":%.3f,\"%s_max_ms\":%.3f", state.name, timing.medianMs, state.name,
                        timing.maxMs);
        else
            std::printf("%-12s %8.3f %8.3f\n", state.name, timing.medianMs, timing.maxMs);
    }
    if (json)
        std::printf("}\n");
    return 0;
}
