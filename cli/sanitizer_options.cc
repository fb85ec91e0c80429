// sanitizer_options.cc - how a sanitizer build of pellmor reacts to what it finds.
//
// Linked in only with the sanitizers. A finding aborts, or under ThreadSanitizer ends the run, so
// it cannot pass for exit status 1 ("no slave"), and a failed allocation returns null, so a huge
// file still gets the program's own "Couldn't allocate enough memory!" message.

extern "C" {

const char* __asan_default_options() {
    return "abort_on_error=1:detect_leaks=1:allocator_may_return_null=1";
}

const char* __ubsan_default_options() {
    return "abort_on_error=1:print_stacktrace=1";
}

// A race ends the run at once, with a status no run of the program gives otherwise.
const char* __tsan_default_options() {
    return "halt_on_error=1:exitcode=66";
}

// glibc's time zone, which lhasa's mktime sets up again on each archive's level-0 and level-1
// times from the readers, is held by a lock of glibc's own that ThreadSanitizer does not see.
const char* __tsan_default_suppressions() {
    return "race:tzset_internal\n";
}

}  // extern "C"
