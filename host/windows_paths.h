// windows_paths.h - file names on Windows: between the UTF-16 of the system and the UTF-8 the
// program works in, and the form of a path that the system takes at any length.
//
// Windows names are sequences of 16-bit units that need not be valid UTF-16: a unit of a
// surrogate pair may stand alone. Such a name is carried as WTF-8, UTF-8 that also encodes a lone
// surrogate as the three bytes of its code point, so that every name the walk finds can be named
// again. Windows builds only.
#ifndef PELLMOR_HOST_WINDOWS_PATHS_H
#define PELLMOR_HOST_WINDOWS_PATHS_H

#include <cstddef>
#include <string>

/// The WTF-8 form of the `n` UTF-16 units at `wide`; a lone surrogate becomes its three bytes.
std::string wtf8_of_wide(const wchar_t* wide, std::size_t n);

/// The UTF-16 units of the zero-ended WTF-8 text `text` in `wide`; false when it is not WTF-8
/// (a byte that begins no letter, a letter cut short or written too long, or a surrogate pair
/// written as two letters, which WTF-8 writes as one).
bool wide_of_wtf8(const char* text, std::wstring* wide);

/// `path` in the form the system opens at any length: as it is while it is short, else made
/// whole and given the "\\?\" prefix that lifts the limit of MAX_PATH units.
std::wstring system_path(const std::wstring& path);

/// The program's own error (errno) for the system's error `error`, as GetLastError gives it.
int errno_of_system_error(unsigned long error);

/// Opens the WTF-8 name `name` in the folder whose handle is `folder` by the system's native
/// call, which alone opens a name relative to a handle, taking it as counted UTF-16 units and no
/// path at all: with `access`, `share` and the open's `options` as it takes them, synchronous,
/// and blind to case as every Win32 open is. 0 with the handle in `opened`, else the program's
/// error (errno): EISDIR where the options refuse a folder and the name is one.
int open_in_folder(void* folder, const char* name, unsigned long access, unsigned long share,
                   unsigned long options, void** opened);

#endif
