// Qt's own libraries are not built for the thread checker: the thread pool
// that Qt starts to paint (group boxes, scaled icons) reports races inside Qt
// that the checker cannot see synchronised. Weak, so the window layer's own
// list wins should it bring one.
extern "C" __attribute__((weak)) const char *__tsan_default_suppressions() {
    return "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Widgets.so\n"
           "called_from_lib:libQt6Gui.so.6\n";
}
