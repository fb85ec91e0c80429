// windows_paths.cc - WTF-8 names, paths past MAX_PATH, the system's errors and names opened
// relative to a folder on Windows.
#include "host/windows_paths.h"

#include <errno.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

namespace {

// Below this many units a path is taken as it is; CreateDirectoryW's limit, which is twelve
// units short of MAX_PATH so that a folder can hold an 8.3 name.
constexpr std::size_t SHORT_PATH = MAX_PATH - 12;

struct SystemError {
    unsigned long error;
    int errno_value;
};

// Several system errors share one errno, so the way back is not unique. An error without a row
// here becomes EIO in errno_of_system_error.
constexpr SystemError SYSTEM_ERRORS[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_INVALID_NAME, EINVAL},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
};

bool is_high_surrogate(unsigned c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(unsigned c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Surrogates are not refused: a lone D800 takes the three-byte branch and becomes ED A0 80, which
// is what makes the result WTF-8 and not strict UTF-8.
void append_code_point(std::string* out, unsigned c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// compare cuts the count to the path's own length, so a path shorter than `start` is unequal and
// nothing is read past its end.
bool starts_with(const std::wstring& path, const wchar_t* start) {
    return path.compare(0, wcslen(start), start) == 0;
}

}  // namespace

std::string wtf8_of_wide(const wchar_t* wide, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned c = static_cast<unsigned short>(wide[i]);
        // A high unit pairs just with a low one right after it; at the end of the name, or before
        // anything else, it stays a letter of its own.
        if (is_high_surrogate(c) && i + 1 < n &&
            is_low_surrogate(static_cast<unsigned short>(wide[i + 1]))) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i takes the low unit
            // too, so that the loop does not write it again.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned short>(wide[++i]) - 0xDC00);
        }
        append_code_point(&out, c);
    }
    return out;
}

// When this returns false, `wide` still holds the units decoded before the bad byte, so a caller
// must not use it.
bool wide_of_wtf8(const char* text, std::wstring* wide) {
    wide->clear();
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    bool after_high = false;
    while (*at != 0) {
        const unsigned lead = *at++;
        unsigned c;
        int more;
        unsigned least;
        if (lead < 0x80) {
            c = lead, more = 0, least = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            c = lead & 0x1F, more = 1, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            c = lead & 0x0F, more = 2, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            c = lead & 0x07, more = 3, least = 0x10000;
        } else {
            return false;
        }
        for (int i = 0; i < more; ++i) {
            // The zero that ends the text is no continuation byte, so a letter cut short is
            // refused here before anything past the end is read.
            if ((*at & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (*at++ & 0x3F);
        }
        // `least` catches forms written too long: E0 80 AF decodes to 0x2F, below 0x800. F4 90 80
        // 80 decodes to 0x110000 and fails the upper bound.
        if (c < least || c > 0x10FFFF)
            return false;
        // A pair written as two surrogates would name, in other bytes, what a four-byte letter
        // names.
        if (after_high && is_low_surrogate(c))
            return false;
        after_high = is_high_surrogate(c);
        if (c >= 0x10000) {
            // The reverse of the sum in wtf8_of_wide: 0x1F600 less 0x10000 is 0xF600, whose upper
            // ten bits give D83D and lower ten DE00.
            wide->push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide->push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide->push_back(static_cast<wchar_t>(c));
        }
    }
    return true;
}

std::wstring system_path(const std::wstring& path) {
    if (starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\"))
        return path;
    // Without a buffer the call returns the units needed, the ending zero included. It measures
    // the whole path, so a short relative name in a deep folder can still take the long form.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0 || needed <= SHORT_PATH)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // On success the length leaves out the ending zero and is below `needed`. A larger one means
    // the buffer no longer fits, as when the current folder changed between the two calls.
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    // Checked again because a prefix written with forward slashes shows its backslashes only in
    // the full path.
    if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\"))
        return full;
    // A share, \\server\share\..., is \\?\UNC\server\share\... in the long form.
    if (starts_with(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    // Behind this prefix the system resolves no "..", relative part or '/', so it may go only
    // before a path already made whole.
    return L"\\\\?\\" + full;
}

int errno_of_system_error(unsigned long error) {
    for (const SystemError& e : SYSTEM_ERRORS) {
        if (e.error == error)
            return e.errno_value;
    }
    return EIO;
}

int open_in_folder(void* folder, const char* name, unsigned long access, unsigned long share,
                   unsigned long options, void** opened) {
    std::wstring wide;
    if (!wide_of_wtf8(name, &wide))
        return EILSEQ;
    constexpr std::size_t NAME_BYTES_LIMIT = 0xFFFF;
    // The counted string holds its length in bytes in 16 bits; a longer name would wrap in the
    // casts below and open a different, shorter name.
    if (wide.size() * sizeof(wchar_t) > NAME_BYTES_LIMIT)
        return ENAMETOOLONG;
    UNICODE_STRING counted;
    // `counted` borrows the units of `wide`, which must stay alive and unchanged until
    // NtCreateFile returns.
    counted.Buffer = wide.data();
    counted.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    counted.MaximumLength = counted.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK done;
    // FILE_OPEN opens what exists and creates nothing. The synchronous option requires SYNCHRONIZE
    // in the access, so it is added whatever the caller asks for.
    const NTSTATUS status =
        NtCreateFile(opened, access | SYNCHRONIZE, &attributes, &done, nullptr, 0, share, FILE_OPEN,
                     options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    // Tested before the translation, since RtlNtStatusToDosError turns this status into access
    // denied, which the table would report as EACCES.
    constexpr NTSTATUS FILE_IS_A_DIRECTORY = static_cast<NTSTATUS>(0xC00000BA);
    if (status == FILE_IS_A_DIRECTORY)
        return EISDIR;
    return NT_SUCCESS(status) ? 0 : errno_of_system_error(RtlNtStatusToDosError(status));
}
