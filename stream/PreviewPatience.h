#pragma once

#include <chrono>

// How long the preview endpoint waits for its clients. A browser sends its opening
// request at once and answers pings by itself, whatever its page does; a connection that
// does neither is not TikFinity's page and only holds a place.
struct PreviewPatience {
    // From acceptance until the upgrade is complete.
    std::chrono::milliseconds opening{5000};
    // An upgraded client that has been silent this long is pinged, and again after as
    // long again.
    std::chrono::milliseconds pingAfter{5000};
    // A ping not answered within this is the client's end.
    std::chrono::milliseconds answerWithin{10000};
};
