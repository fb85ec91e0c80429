// return_codes.h - what both Amiga programs give the Shell: the AmigaDOS return codes for their
// exit statuses, the line for arguments that do not meet a template, and the line of a break.
#ifndef PELLMOR_AMIGA_RETURN_CODES_H
#define PELLMOR_AMIGA_RETURN_CODES_H

#include <cstddef>
#include <cstdio>

#include "slave/exit_status.h"

inline constexpr int RETURN_OK = 0;
inline constexpr int RETURN_WARN = 5;
inline constexpr int RETURN_ERROR = 10;
inline constexpr int RETURN_FAIL = 20;

/// The longest answer to a template that is read: a line of the Shell's, and its line feed.
inline constexpr std::size_t ANSWER_LENGTH = 255;

inline constexpr char BREAK_LINE[] = "***Break\n";

/// The return code for an exit status: 0 for a report, 5 (WARN) for no slave, 10 (ERROR) for a
/// failure.
inline int return_code(ExitStatus status) {
    switch (status) {
        case EXIT_DONE:
            return RETURN_OK;
        case EXIT_NOT_A_SLAVE:
            return RETURN_WARN;
        case EXIT_FAILED:
            break;
    }
    return RETURN_ERROR;
}

/// Prints the line the system's commands print for arguments that do not meet their template;
/// gives return code 20 (FAIL).
inline int bad_arguments(const char* name) {
    std::fputs(name, stdout);
    std::fputs(": bad arguments\n", stdout);
    std::fflush(stdout);
    return RETURN_FAIL;
}

#endif
