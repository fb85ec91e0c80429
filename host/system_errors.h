// system_errors.h - the program's own words for the system's errors.
//
// A load, a walk and a write to standard output each end with an errno; the scan's record and
// pellmor-scan's messages say it in these words, the same on every host whatever its C library
// calls them.
#ifndef PELLMOR_HOST_SYSTEM_ERRORS_H
#define PELLMOR_HOST_SYSTEM_ERRORS_H

/// The program's own words for the system's error `error`, the same on every host: "No such
/// file or directory", "Permission denied", ...; "Unexpected end of file" for 0 after a read,
/// and "Other system error" for an error outside its table.
const char* system_error_text(int error);

#endif
