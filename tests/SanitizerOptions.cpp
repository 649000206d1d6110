// The sanitizers' settings for every test binary, built in so that a test run by CTest, by hand
// or under a debugger gets the same ones.

extern "C" {

const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0"; }
const char* __lsan_default_options() { return "suppressions=" CINESTRIP_LSAN_SUPPRESSIONS; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}  // extern "C"
