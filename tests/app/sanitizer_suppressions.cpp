// LeakSanitizer reads this at exit. Fontconfig keeps its caches for the life of the process
// and never frees them; that is not a leak of the program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
