// walk.h - walking a folder for pellmor-scan: every file below it in a stable order, and every
// folder that could not be read.
//
// Names are compared byte for byte, and each folder's files come before its subfolders, so that
// two walks of the same tree give the same order. A link to a file is followed; a link to a
// folder only when asked, and then a folder already on the way down is given as a loop and not
// entered again, so that no walk loops. The walk holds open the folder it is in and the one it
// lists, so that its depth is bounded by neither the open files nor the length of a path the
// host takes, and gives each file with the folder it holds, from which the file is opened by its
// name alone: a path above it that has changed meanwhile, a folder swapped for a link to one
// outside the tree among them, leads nowhere else. One implementation per platform family
// (walk_posix.cc, walk_win32.cc), chosen by the build, and the decisions they share
// (walk_entries.cc); on Windows a link to a folder is any reparse point that is a folder, a
// junction among them.
#ifndef PELLMOR_SCAN_WALK_H
#define PELLMOR_SCAN_WALK_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "slave/file_access.h"

/// What the walk met.
enum WalkEvent {
    WALK_FILE,    ///< a file to inspect
    WALK_FAILED,  ///< a folder that could not be opened, read or come back to
    WALK_LOOP,    ///< a folder reached through a link that is already on the way down to it
};

struct WalkItem {
    WalkEvent event;
    /// From the walk's top, joined with '/'; on Windows with the separator the top's path
    /// last holds, '\\' where it holds none.
    const std::string& path;
    bool named_slave;   ///< the name ends in ".slave", in any case
    std::int64_t size;  ///< a file's size where the walk asked for it, else -1
    int error;          ///< the system's error (errno) of a failure
    /// A file's folder, held open by the walk until the visit returns, and the file's name in
    /// it: open_slave_file_in(folder, name, listed_as_link) opens the file the walk listed.
    HeldFolder folder;
    const char* name;
    bool listed_as_link;  ///< the folder listed the name as a link, which opening follows
};

struct WalkOptions {
    /// Every regular file, with its size; else only the regular files whose names end in
    /// ".slave". A ".slave" name whose kind cannot be learned, such as a link that leads nowhere,
    /// is given as a file either way, so that its inspection says why it cannot be read.
    bool every_file = false;
    /// Follows links to folders, never entering a folder already on the way down.
    bool follow_links = false;
    /// Also gives the files whose names end in ".lha" or ".lzh", as it gives ".slave" ones.
    bool archives = false;
    /// At most this many subfolders are opened and listed ahead of the walk by as many threads,
    /// each held open until the walk comes to it; the walk gives the same items either way.
    /// 0: each is listed when the walk comes to it. A build without read threads lists each in
    /// turn.
    unsigned folders_ahead = 0;
};

/// Called for each item in walk order; returns false to end the walk at once.
using WalkVisit = std::function<bool(const WalkItem&)>;

/// Walks the folder `top`, a link to which is followed. Returns false when `visit` ended it.
bool walk_folder(const std::string& top, const WalkOptions& options, const WalkVisit& visit);

/// True when `path` is a folder or a link to one.
bool is_folder(const std::string& path);

/// True when the `n`-byte file name `name` ends in the lower-case `suffix`, in any case.
inline bool has_name_ending(const char* name, std::size_t n, const char* suffix) {
    std::size_t length = 0;
    while (suffix[length] != '\0')
        ++length;
    if (n < length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[n - length + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix[i])
            return false;
    }
    return true;
}

/// True when the `n`-byte file name `name` ends in ".slave", in any case.
inline bool has_slave_name(const char* name, std::size_t n) {
    return has_name_ending(name, n, ".slave");
}

/// True when the `n`-byte file name `name` ends in ".lha" or ".lzh", in any case: an LHA
/// archive, which a walk that asks for them gives as it gives a slave.
inline bool has_archive_name(const char* name, std::size_t n) {
    return has_name_ending(name, n, ".lha") || has_name_ending(name, n, ".lzh");
}

#endif
