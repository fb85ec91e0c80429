// walk_entries.h - what both folder walks decide alike about a folder's entries: what each kind
// of entry means for the walk, which files are given, and in what order.
//
// A platform's walk reads a folder's entries with what its listing tells of each, and looks
// closer through its own calls only where the listing cannot tell; every decision from there is
// made here, for walk_posix.cc and walk_win32.cc alike.
#ifndef PELLMOR_SCAN_WALK_ENTRIES_H
#define PELLMOR_SCAN_WALK_ENTRIES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scan/walk.h"

/// What an entry is, as its folder's listing tells or as a closer look finds.
enum EntryKind {
    ENTRY_FILE,     ///< a regular file
    ENTRY_FOLDER,   ///< a folder, not a link to one
    ENTRY_LINK,     ///< a link, whatever it leads to
    ENTRY_OTHER,    ///< anything the walk never enters nor gives: a FIFO, a device, a junction
                    ///< where links to folders are not followed
    ENTRY_UNKNOWN,  ///< the listing does not tell
};

/// One entry of a folder as listed: its name, its kind and its size where the listing gives it
/// (else -1).
struct FolderEntry {
    std::string name;
    EntryKind kind;
    std::int64_t size = -1;
};

/// A platform's closer look at the entry `name` of the folder being listed: what it is now and
/// a file's size, following a link when `follow`. False when that cannot be learned.
using LookCloser =
    std::function<bool(const std::string& name, bool follow, EntryKind* kind, std::int64_t* size)>;

/// A file the walk gives: its entry, whether its name ends in ".slave", its size where the walk
/// was asked for it (else -1), and whether it was listed as a link, which opening it follows.
struct GivenFile {
    const FolderEntry& entry;
    bool named_slave;
    std::int64_t size;
    bool listed_as_link;
};

/// Sorts a folder's `entries` by name, byte for byte, and gives each of its files to `give` in
/// that order; the names of its subfolders go to `folders` in the same order, to be walked once
/// its files are given. False as soon as `give` returns false.
bool give_files(std::vector<FolderEntry>* entries, const WalkOptions& options,
                const LookCloser& look, const std::function<bool(const GivenFile&)>& give,
                std::vector<std::string>* folders);

#endif
