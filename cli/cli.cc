// cli.cc - the command line: banner, usage text, and the hand-over of the one file argument.
#include "cli/cli.h"

#include "display/display.h"
#include "slave/inspect.h"

const char* program_name = "pellmor";

namespace {

constexpr const char* DESCRIPTION =
    "This program is used to display information about Pellmor slaves used\n"
    "in hundreds of HD installers. With this utility, you can quickly view\n"
    "ALL the slave information including Quandel version required, memory,\n"
    "slave version, copyright information... This is very handy to check you\n"
    "have the latest slave, finding the quit key, and for installer writers.\n";

constexpr const char* CREDITS =
    "Thanks to everyone who writes, tests and fixes hard-disk installers,\n"
    "and to all who sent slaves and reports. News and updates are at\n"
    "https://pellmor.example.org/\n";

}  // namespace

void show_banner(std::FILE* out) {
    std::fputs(BANNER, out);
}

void show_usage(std::FILE* out) {
    std::fprintf(out, "%s\n", DESCRIPTION);
    std::fputs("Usage: ", out);
    print_path(out, program_name);
    std::fputs(" <slave>\n\n", out);
    std::fputs("Examples: ", out);
    print_path(out, program_name);
    std::fputs(" Glimmerfrost.slave\n          ", out);
    print_path(out, program_name);
    std::fputs(" ram:QuillhavenHD/Quillhaven.slave\n\n", out);
    std::fprintf(out, "%s\n", CREDITS);
}

void print_output_failure(std::FILE* err, const char* error_text) {
    print_path(err, program_name);
    std::fprintf(err, ": cannot write to standard output: %s\n", error_text);
}

ExitStatus run_pellmor(int argc, char** argv, std::FILE* out, std::FILE* err) {
    // A process may be started with no argument vector at all, or with an empty name (which
    // is what some kernels make of none); keep the default name then.
    if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0')
        program_name = argv[0];
    show_banner(out);
    if (argc < 2) {
        show_usage(out);
        return EXIT_DONE;
    }
    // Only the first file is inspected; a file named after it is not passed over in silence.
    if (argc > 2) {
        print_path(err, program_name);
        std::fputs(ONLY_FIRST_FILE, err);
    }
    return inspect_slave(out, argv[1]);
}
