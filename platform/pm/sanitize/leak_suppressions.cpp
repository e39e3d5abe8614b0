// The leak checker of sanitizer builds: fontconfig, which Qt uses for its
// fonts, keeps a few blocks for the life of the process.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
