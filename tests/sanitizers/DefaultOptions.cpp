// The options every executable of a sanitizer tree starts with, whoever starts it: CTest, the
// scripts, a person at the shell, or a test that starts another process. The sanitizer runtimes
// ask for these before main(); anything set in ASAN_OPTIONS and the like still comes on top.
//
// A finding ends the process with an exit code of its own (23 for ASan and LSan, 66 for TSan), so a
// test that merely looks at its child's exit code still sees it; UBSan findings are fatal too. The
// third-party libraries' known faults, leaks and races are suppressed by name in the files beside this one;
// the names come from the symbolizer the build found, named here so no PATH decides it.

#define TAVREL_SANITIZER_OPTIONS extern "C" __attribute__ ((visibility ("default"), used)) const char*

TAVREL_SANITIZER_OPTIONS __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:exitcode=23:external_symbolizer_path=" TAVREL_SYMBOLIZER
           ":suppressions=" TAVREL_ASAN_SUPPRESSIONS;
}

TAVREL_SANITIZER_OPTIONS __lsan_default_options()
{
    return "suppressions=" TAVREL_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

TAVREL_SANITIZER_OPTIONS __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:external_symbolizer_path=" TAVREL_SYMBOLIZER;
}

TAVREL_SANITIZER_OPTIONS __tsan_default_options()
{
    return "halt_on_error=1:exitcode=66:second_deadlock_stack=1:external_symbolizer_path=" TAVREL_SYMBOLIZER
           ":suppressions=" TAVREL_TSAN_SUPPRESSIONS;
}
