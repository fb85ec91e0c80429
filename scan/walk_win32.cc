// walk_win32.cc - walking a folder on Windows, through the wide API, at any path length.
//
// Each subfolder is opened as itself, never through a reparse point, and held open so that it is
// neither moved nor replaced while its entries are read whole and its files are given, each to be
// opened relative to the handle held; the walk then goes down into each subfolder in turn. Names
// are WTF-8, sorted byte for byte. A path is kept as WTF-8, joined with the separator the top's
// path last holds ('\\' where it holds none, as in "Games" or "Z:"), so that no path mixes the
// two, and given to the system in UTF-16, in the long form once it is past MAX_PATH; one past the
// 32,767 units the system takes is a folder that cannot be read. A subfolder that is a reparse
// point (a junction, a link to a folder, a mount point) is passed over unless links are
// followed, when one whose volume and file id are those of a folder on the way down is a loop; a
// file that is one is followed to what it names. Where asked, a pool of threads opens and lists
// the next subfolders of the folders being walked ahead of the walk, by the same calls, and holds
// each open until the walk comes to it: the walk then takes what its own calls would have given.
#include <cerrno>
#include <memory>
#include <vector>

#include "host/windows_paths.h"
#include "scan/folders_ahead.h"
#include "scan/walk.h"
#include "scan/walk_entries.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Which folder a folder is: its volume's serial number and its file id there.
struct FolderId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
};

// A subfolder opened and listed ahead of the walk: what holding it and reading its entries
// gave, as the walk's own calls would have given them.
struct Listing {
    AheadListing ahead;
    std::string path;
    HANDLE folder = nullptr;  // as hold_folder gives it
    int error = 0;            // where folder is INVALID_HANDLE_VALUE
    FolderId id;
    bool read = false;
    int read_error = 0;
    std::vector<FolderEntry> entries;
};

// A folder on the way down from the top: which it is, where its path ends, and the subfolders
// still to walk.
struct Level {
    FolderId id;
    std::size_t path_end;
    std::vector<std::string> folders;
    std::size_t next = 0;
    // Where listed ahead, by the index of the subfolder in `folders`.
    std::vector<std::unique_ptr<Listing>> listings = {};
};

struct Walk {
    const WalkOptions& options;
    const WalkVisit& visit;
    std::string path;
    std::vector<Level> levels;
    char separator;
    FoldersAhead* ahead = nullptr;
};

bool ends_a_folder(const std::string& path) {
    if (path.empty())
        return false;
    const char last = path.back();
    return last == '\\' || last == '/' || (path.size() == 2 && last == ':');
}

std::string joined(const std::string& folder, const std::string& name, char separator) {
    return ends_a_folder(folder) ? folder + name : folder + separator + name;
}

// The separator the user typed last in `top`, so that the paths below it go on as it began.
char separator_of(const std::string& top) {
    const std::size_t last = top.find_last_of("/\\");
    return last != std::string::npos ? top[last] : '\\';
}

bool report_failure(Walk* w, const std::string& path, int error) {
    return w->visit(WalkItem{WALK_FAILED, path, false, -1, error, -1, "", false});
}

bool report_loop(Walk* w, const std::string& path) {
    return w->visit(WalkItem{WALK_LOOP, path, false, -1, 0, -1, "", false});
}

bool on_the_way_down(const Walk& w, const FolderId& id) {
    for (const Level& level : w.levels) {
        if (level.id.volume == id.volume && level.id.high == id.high && level.id.low == id.low)
            return true;
    }
    return false;
}

// What a name's attributes tell of it: a reparse point that is a folder (a junction, a link to a
// folder, a mount point) is entered only when links are followed, and one that is a file is a
// link to be followed.
EntryKind listed_kind(DWORD attributes, bool follow_links) {
    const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return !reparse ? ENTRY_FOLDER : follow_links ? ENTRY_LINK : ENTRY_OTHER;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return ENTRY_OTHER;
    return reparse ? ENTRY_LINK : ENTRY_FILE;
}

// The system's UTF-16 path of the WTF-8 `path`; false with `error` set when it is not WTF-8.
bool wide_path(const std::string& path, std::wstring* wide, int* error) {
    if (!wide_of_wtf8(path.c_str(), wide)) {
        *error = EILSEQ;
        return false;
    }
    return true;
}

// The entries of the folder at `path`, as listed; false with `error` set when they cannot be
// read.
bool read_entries(const std::string& path, char separator, bool follow_links,
                  std::vector<FolderEntry>* entries, int* error) {
    std::wstring pattern;
    if (!wide_path(joined(path, "*", separator), &pattern, error))
        return false;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(system_path(pattern).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        // Only the top folder of a drive can be empty of "." and "..".
        if (failure == ERROR_FILE_NOT_FOUND)
            return true;
        *error = errno_of_system_error(failure);
        return false;
    }
    do {
        const wchar_t* name = found.cFileName;
        if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0')))
            continue;
        const std::int64_t size = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
        entries->push_back(FolderEntry{wtf8_of_wide(name, wcslen(name)),
                                       listed_kind(found.dwFileAttributes, follow_links), size});
    } while (FindNextFileW(search, &found));
    const DWORD failure = GetLastError();
    FindClose(search);
    if (failure != ERROR_NO_MORE_FILES) {
        *error = errno_of_system_error(failure);
        return false;
    }
    return true;
}

// What the entry at `path` is now, and its size; a link is followed only when `follow`, and
// what it leads to is taken as it is.
bool look_closer(const std::string& path, bool follow, bool follow_links, EntryKind* kind,
                 std::int64_t* size) {
    std::wstring wide;
    int error;
    if (!wide_path(path, &wide, &error))
        return false;
    const HANDLE file = CreateFileW(
        system_path(wide).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known)
        return false;
    const DWORD attributes = information.dwFileAttributes;
    *kind = !follow                                        ? listed_kind(attributes, follow_links)
            : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENTRY_FOLDER
                                                           : ENTRY_FILE;
    *size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
    return true;
}

// Lists the folder at w->path, held as `folder`, or takes what `listed` read of it ahead: gives
// each of its files to the visit in order, with the handle to open it from, and keeps its
// subfolders in `level`. False when the visit ended the walk.
bool list_folder(Walk* w, HANDLE folder, Level* level, Listing* listed = nullptr) {
    std::vector<FolderEntry> entries;
    int error = 0;
    if (listed != nullptr) {
        entries = std::move(listed->entries);
        if (!listed->read)
            return report_failure(w, w->path, listed->read_error);
    } else if (!read_entries(w->path, w->separator, w->options.follow_links, &entries, &error)) {
        return report_failure(w, w->path, error);
    }
    const LookCloser look = [w](const std::string& name, bool follow, EntryKind* kind,
                                std::int64_t* size) {
        return look_closer(joined(w->path, name, w->separator), follow, w->options.follow_links,
                           kind, size);
    };
    return give_files(
        &entries, w->options, look,
        [&](const GivenFile& file) {
            const std::string path = joined(w->path, file.entry.name, w->separator);
            return w->visit(WalkItem{WALK_FILE, path, file.named_slave, file.size, 0,
                                     reinterpret_cast<HeldFolder>(folder), file.entry.name.c_str(),
                                     file.listed_as_link});
        },
        &level->folders);
}

// Opens the folder at `path` and holds it in place while it is listed and its files are opened
// relative to it, and tells which folder it is in `id`: a subfolder as itself, not what a reparse
// point there names, unless links are followed, and the top as what it names. Null when it is
// gone or no longer a plain folder, which the walk passes over; INVALID_HANDLE_VALUE with `error`
// set when it cannot be opened.
HANDLE hold_folder(const std::string& path, bool follow, int* error, FolderId* id) {
    std::wstring wide;
    if (!wide_path(path, &wide, error))
        return INVALID_HANDLE_VALUE;
    // No FILE_SHARE_DELETE: while the walk holds it, the folder can be neither moved nor removed.
    // The rights asked are what the walk does with it: list it, and open the names in it.
    const HANDLE folder = CreateFileW(
        system_path(wide).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        *error = errno_of_system_error(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(folder, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (!follow && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
        CloseHandle(folder);
        return nullptr;
    }
    *id = FolderId{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                   information.nFileIndexLow};
    return folder;
}

// What a thread does for a listing ahead: the walk's own hold and listing of it.
void list_ahead(Listing* l, char separator, bool follow_links) {
    l->folder = hold_folder(l->path, follow_links, &l->error, &l->id);
    if (l->folder != nullptr && l->folder != INVALID_HANDLE_VALUE)
        l->read = read_entries(l->path, separator, follow_links, &l->entries, &l->read_error);
}

bool holds_folder(const Listing& l) {
    return l.folder != nullptr && l.folder != INVALID_HANDLE_VALUE;
}

void close_listing(const Listing& l) {
    if (holds_folder(l))
        CloseHandle(l.folder);
}

// Gives back what the listings of `level` hold, once their threads are done with them.
void drop_listings(Walk* w, Level* level) {
    drop_settled(w->ahead, &level->listings, close_listing);
}

// Plans the listings of the next subfolders of `level`, whose path is w->path up to its end.
void plan_listings(Walk* w, Level* level) {
    if (w->ahead == nullptr)
        return;
    const std::string parent = w->path.substr(0, level->path_end);
    const auto make = [&](std::size_t i, Listing* l) {
        l->path = joined(parent, level->folders[i], w->separator);
        l->ahead.list = [l, separator = w->separator, follow = w->options.follow_links] {
            list_ahead(l, separator, follow);
        };
        return true;
    };
    plan_listings_of(w->ahead, &level->listings, level->next, level->folders.size(), make);
}

// The listing of subfolder `i` of `level` once its thread is done, or null where it was not
// planned or not started, which the walk then holds and lists itself.
std::unique_ptr<Listing> take_listing(Walk* w, Level* level, std::size_t i) {
    std::unique_ptr<Listing> l = take_settled(w->ahead, &level->listings, i);
    if (l == nullptr)
        return nullptr;
    // A thread that found the process out of handles leaves the folder to the walk, which fails
    // only where it would have alone.
    const int failure = l->folder == INVALID_HANDLE_VALUE ? l->error
                        : holds_folder(*l) && !l->read    ? l->read_error
                                                          : 0;
    if (out_of_descriptors(failure)) {
        close_listing(*l);
        return nullptr;
    }
    return l;
}

// The walk from the top's level down, each level's subfolders in turn. False when the visit
// ended it.
bool walk_levels(Walk* w) {
    bool going = true;
    while (going && !w->levels.empty()) {
        Level& level = w->levels.back();
        if (level.next == level.folders.size()) {
            drop_listings(w, &level);
            w->levels.pop_back();
            continue;
        }
        plan_listings(w, &level);
        const std::size_t index = level.next++;
        w->path.resize(level.path_end);
        w->path = joined(w->path, level.folders[index], w->separator);
        std::unique_ptr<Listing> listed = take_listing(w, &level, index);
        int error = 0;
        FolderId id;
        HANDLE folder;
        if (listed != nullptr) {
            folder = listed->folder;
            error = listed->error;
            id = listed->id;
        } else {
            folder = hold_folder(w->path, w->options.follow_links, &error, &id);
        }
        if (folder == nullptr)
            continue;
        if (folder == INVALID_HANDLE_VALUE) {
            going = report_failure(w, w->path, error);
            continue;
        }
        if (w->options.follow_links && on_the_way_down(*w, id)) {
            CloseHandle(folder);
            going = report_loop(w, w->path);
            continue;
        }
        Level below{id, w->path.size(), {}, 0, {}};
        going = list_folder(w, folder, &below, listed.get());
        CloseHandle(folder);
        if (going && !below.folders.empty())
            w->levels.push_back(std::move(below));
    }
    return going;
}

}  // namespace

bool walk_folder(const std::string& top, const WalkOptions& options, const WalkVisit& visit) {
    Walk w{options, visit, top, {}, separator_of(top), nullptr};
    int error = 0;
    FolderId id;
    const HANDLE held_top = hold_folder(top, true, &error, &id);
    if (held_top == nullptr || held_top == INVALID_HANDLE_VALUE)
        return report_failure(&w, top, held_top == nullptr ? ENOTDIR : error);
    Level root{id, top.size(), {}, 0, {}};
    const bool listed = list_folder(&w, held_top, &root);
    CloseHandle(held_top);
    if (!listed)
        return false;
    w.levels.push_back(std::move(root));
    FoldersAhead ahead;
    if (start_folders_ahead(&ahead, options.folders_ahead))
        w.ahead = &ahead;
    const bool going = walk_levels(&w);
    for (Level& level : w.levels)
        drop_listings(&w, &level);
    stop_folders_ahead(&ahead);
    return going;
}

bool is_folder(const std::string& path) {
    std::wstring wide;
    int error;
    if (!wide_path(path, &wide, &error))
        return false;
    const DWORD attributes = GetFileAttributesW(system_path(wide).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
