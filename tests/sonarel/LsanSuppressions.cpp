// Leak reports the voice-engine tests do not own: GLib's library constructor sets up its quark
// table (16 KiB) while the library loads and never frees it, and LeakSanitizer cannot always
// find the pointer to it at exit. Anything allocated by a library's own constructor is GLib's or
// the loader's, never ours. GLib has no frame pointers, so only the slow unwinder sees far
// enough up the stack to tell such an allocation from one of ours.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dl_init\n";
}
