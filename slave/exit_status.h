// exit_status.h - what the program's exit status tells whoever ran it, the one list of them.
#ifndef PELLMOR_SLAVE_EXIT_STATUS_H
#define PELLMOR_SLAVE_EXIT_STATUS_H

/// The program's exit statuses, also what an inspection gives.
enum ExitStatus {
    EXIT_DONE = 0,         ///< all asked for was written: a slave's report, or the usage text
    EXIT_NOT_A_SLAVE = 1,  ///< the file was read and holds no usable header
    /// The file could not be opened, measured, allocated or read, or the output not written.
    EXIT_FAILED = 2,
};

#endif
