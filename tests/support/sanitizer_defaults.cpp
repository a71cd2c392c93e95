// Leak-check settings built into every test program, so that a plain
// `ctest` or a test binary run by hand judges leaks the same way tools/test
// does. Only leaks inside third-party libraries are suppressed; our own code
// never is.
extern "C" const char *__lsan_default_suppressions()
{
    // fontconfig keeps its configuration caches for the life of the process.
    return "leak:libfontconfig.so\n";
}
