// Qt's own libraries are not built for the thread checker: Qt's thread pool
// (painting group boxes, scaling icons) frees and copies memory under locks
// the checker cannot see. Only the accesses that Qt's code makes through the
// checker's interceptors (memmove, new, delete ...) are left unchecked; a
// race in our code stays reported, also when Qt's event loop called it.
// Weak, so the window layer's own list wins should it bring one.
extern "C" __attribute__((weak)) const char *__tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n";
}
