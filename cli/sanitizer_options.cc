// sanitizer_options.cc - how a sanitizer build of pellmor reacts to what it finds.
//
// Linked into pellmor only when it is built with AddressSanitizer and UndefinedBehaviorSanitizer.
// A finding aborts the process, so that it cannot pass for one of the program's own exit
// statuses (1, the sanitizers' default, is "no slave"); leaks are looked for at exit; and an
// allocation the host cannot satisfy returns null, so that a huge file takes the program's own
// "Couldn't allocate enough memory!" road instead of a sanitizer report. ASAN_OPTIONS and
// UBSAN_OPTIONS still override each of these.

extern "C" {

const char* __asan_default_options() {
    return "abort_on_error=1:detect_leaks=1:allocator_may_return_null=1";
}

const char* __ubsan_default_options() {
    return "abort_on_error=1:print_stacktrace=1";
}

}  // extern "C"
