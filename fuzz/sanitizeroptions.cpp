// The sanitizer settings of the fuzz targets and of their replays, which the sanitizer runtimes
// ask for at start-up, so that a target run by hand on a file behaves as under fuzz/run.sh.
// ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS in the environment still override them. In a
// build without sanitizers nothing calls these.

#ifndef PLEXMONT_LEAK_SUPPRESSIONS
#error "PLEXMONT_LEAK_SUPPRESSIONS names the leak suppressions file (fuzz/lsan.supp)"
#endif

// ASan keeps freed blocks in a quarantine to catch a use after free. At its default of 256 MB
// the quarantine alone, resident, takes a target to 350 MB after a few hundred small AVIF
// decodes (libdav1d frees a few MB each time), and libFuzzer's -rss_limit_mb counts it. At
// 32 MB it still holds what many inputs freed, and the RSS limit is left to the program's own
// memory.
extern "C" const char* __asan_default_options() { // NOLINT(readability-identifier-naming)
    return "quarantine_size_mb=32";
}

// The system's codec libraries' own leaks, by library name: see the file.
extern "C" const char* __lsan_default_options() { // NOLINT(readability-identifier-naming)
    return "suppressions='" PLEXMONT_LEAK_SUPPRESSIONS "':print_suppressions=0";
}

extern "C" const char* __ubsan_default_options() { // NOLINT(readability-identifier-naming)
    return "print_stacktrace=1";
}
