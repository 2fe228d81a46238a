// Qt is not built for ThreadSanitizer, and its own locks are futexes that it cannot see:
// an event that one thread posts and the main thread later deletes looks like a race
// inside Qt. Only reports that pass through Qt's posting of a queued call are left out;
// whatever our code does on either side is still checked. Without ThreadSanitizer
// nothing calls this.
extern "C" const char* __tsan_default_suppressions() {
    return "race:QMetaMethod::invoke\n";
}
