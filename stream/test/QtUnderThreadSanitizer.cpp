// Qt is not built for ThreadSanitizer, and its own locks are futexes that it cannot see:
// an event that one thread posts and the main thread later deletes looks like a race
// inside Qt. Only reports that pass through Qt's posting of a queued call are left out;
// whatever our code does on either side is still checked. Without ThreadSanitizer
// nothing calls these.

// The posting side of such a report lies far back; with less history it is lost, and the
// report no longer names the posting that would leave it out.
extern "C" const char* __tsan_default_options() {
    return "history_size=7";
}

extern "C" const char* __tsan_default_suppressions() {
    return "race:QMetaMethod::invoke\n";
}
