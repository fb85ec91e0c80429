// walk_amiga.h - walking a drawer for pellmor-scan on the Amiga, through dos's locks.
//
// The same walk as walk.h gives on other hosts: every file below the drawer, names compared byte
// for byte, each drawer's files before its subdrawers. Links are passed over, whether to a file
// or to a drawer, and so are icons (names ending in ".info"). One lock is held for each drawer
// on the way down, and every one is given back on every road out of the walk, a Ctrl-C
// included. No archive is given: the Amiga reads none.
#ifndef PELLMOR_SCAN_WALK_AMIGA_H
#define PELLMOR_SCAN_WALK_AMIGA_H

#include <cstdint>

#include "scan/text.h"
#include "scan/walk.h"

struct DrawerItem {
    WalkEvent event;    ///< WALK_FILE, or WALK_FAILED for a drawer that could not be read
    const Text& path;   ///< from the walk's top, joined with '/' (or after the top's ':')
    bool named_slave;   ///< the name ends in ".slave", in any case
    std::int64_t size;  ///< a file's size where every file is asked for, else -1
    int error;          ///< dos's error (IoErr) of a failure
    /// The lock on the file's drawer, held until the visit returns, and the file's name in it:
    /// open_slave_file_in(folder, name, false) opens it.
    HeldFolder folder;
    const char* name;
};

/// Called for each item in walk order with the walk's `context`; false ends the walk.
using DrawerVisit = bool (*)(void* context, const DrawerItem& item);

/// Walks the drawer `top`, giving its ".slave" files, or with `every_file` every file but
/// icons. False when the visit ended it or a Ctrl-C came (break_requested).
bool walk_drawer(const Text& top, bool every_file, DrawerVisit visit, void* context);

/// True when dos locks `path` and calls it a drawer.
bool is_drawer(const char* path);

#endif
