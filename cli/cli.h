// cli.h - the command line: banner, usage text, and the hand-over of the one file argument.
#ifndef PELLMOR_CLI_CLI_H
#define PELLMOR_CLI_CLI_H

#include <cstdio>

#include "slave/exit_status.h"

/// The name the program was started under, as the usage text shows it.
extern const char* program_name;

// PELLMOR_VERSION_TEXT, the program's version as the banner and pellmor-scan --version show it,
// is the project's version in CMakeLists.txt, which the build defines for every file that
// includes this one.
#if !defined(PELLMOR_VERSION_TEXT)
#error "PELLMOR_VERSION_TEXT is not defined: build through CMake, which takes it from project()"
#endif

/// The banner line and the empty line after it, which start everything the program prints.
inline constexpr char BANNER[] =
    "Pellmor v" PELLMOR_VERSION_TEXT " (03.08.2008) by the Pellmor authors\n\n";

/// What pellmor says on standard error, after its name, when it is given more than one file.
inline constexpr char ONLY_FIRST_FILE[] =
    ": only the first file is inspected; pellmor-scan inspects them all\n";

/// Prints the banner line and an empty line.
void show_banner(std::FILE* out);

/// Prints the description, the usage line, the examples and the credits, naming program_name.
void show_usage(std::FILE* out);

/// Prints "NAME: cannot write to standard output: ERROR" and a line end to `err`, NAME being
/// program_name as paths are shown and ERROR `error_text`, the host's or the program's words.
void print_output_failure(std::FILE* err, const char* error_text);

/// Runs the program for the given command line, printing to `out`, and returns its exit status:
/// EXIT_DONE for a report or the usage text, EXIT_NOT_A_SLAVE, or EXIT_FAILED when loading failed.
/// Only the first file named is inspected; with more, one line on `err` says so.
ExitStatus run_pellmor(int argc, char** argv, std::FILE* out, std::FILE* err);

#endif
