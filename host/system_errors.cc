// system_errors.cc - the program's own words for the system's errors.
#include "host/system_errors.h"

#include <cerrno>

namespace {

struct ErrorText {
    int error;
    const char* text;
};

// The program's own words for the errors a load, a walk or an output can meet, so that a record
// says the same on every host whatever its C library calls them.
constexpr ErrorText ERROR_TEXTS[] = {
    {0, "Unexpected end of file"},
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EPERM, "Operation not permitted"},
    {EISDIR, "Is a directory"},
    {ENOTDIR, "Not a directory"},
    {ENAMETOOLONG, "File name too long"},
    {ELOOP, "Too many levels of symbolic links"},
    {EIO, "Input/output error"},
    {ENOMEM, "Not enough memory"},
    {EFBIG, "File too large"},
    {EOVERFLOW, "File too large"},
    {ESPIPE, "Illegal seek"},
    {EINVAL, "Invalid argument"},
    {ENXIO, "No such device or address"},
    {ENODEV, "No such device"},
    {EBUSY, "Device or resource busy"},
    {EAGAIN, "Resource temporarily unavailable"},
    {EINTR, "Interrupted system call"},
    {EMFILE, "Too many open files"},
    {ENFILE, "Too many open files in system"},
    {ETXTBSY, "Text file busy"},
    {EILSEQ, "Invalid byte sequence"},
    {ENOSPC, "No space left on device"},
    {EPIPE, "Broken pipe"},
    {EBADF, "Bad file descriptor"},
};

}  // namespace

const char* system_error_text(int error) {
    for (const ErrorText& e : ERROR_TEXTS) {
        if (e.error == error)
            return e.text;
    }
    return "Other system error";
}
