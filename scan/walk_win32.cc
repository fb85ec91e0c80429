// walk_win32.cc - walking a folder on Windows, through handles relative to the folder.
//
// The top is opened by its path; each subfolder by its name alone, relative to the handle of its
// parent, as itself, never through a reparse point, and held open so that it is neither moved nor
// replaced while its entries are read whole through that handle, its files are given, each to be
// opened relative to it, and its own subfolders are walked. No path is looked up below the top,
// so a folder costs the system the same calls at any depth. Names are WTF-8, sorted byte for
// byte. A path is kept as WTF-8, joined with the separator the top's path last holds ('\\' where
// it holds none, as in "Games" or "Z:"), so that no path mixes the two, and the top's is given to
// the system in UTF-16, in the long form once it is past MAX_PATH; a folder whose path is past
// the 32,767 units the system takes is one that cannot be read. A subfolder that is a reparse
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
#include <winternl.h>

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
    HANDLE parent;  // the handle its level holds until every listing of it is taken or dropped
    std::string name;
    std::string path;
    HANDLE folder = nullptr;  // as hold_subfolder gives it
    int error = 0;            // where folder is INVALID_HANDLE_VALUE, which the walk holds again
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
    // Held while its subfolders are walked, to open them from.
    HANDLE folder = nullptr;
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

// The entries of the folder held as `folder`, as listed; false with `error` set when they cannot
// be read.
bool read_entries(HANDLE folder, bool follow_links, std::vector<FolderEntry>* entries, int* error) {
    // Whole records of 8-byte alignment, as many as fit, a call.
    std::vector<LONGLONG> buffer(8192);
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
    for (bool first = true;; first = false) {
        if (!GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer.data(), bytes)) {
            const DWORD failure = GetLastError();
            // Only the top folder of a drive can be empty of "." and "..".
            if (failure == ERROR_NO_MORE_FILES || (first && failure == ERROR_FILE_NOT_FOUND))
                return true;
            *error = errno_of_system_error(failure);
            return false;
        }
        const unsigned char* record = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
            const wchar_t* name = found->FileName;
            const std::size_t n = found->FileNameLength / sizeof(wchar_t);
            const bool dots =
                (n == 1 && name[0] == L'.') || (n == 2 && name[0] == L'.' && name[1] == L'.');
            if (!dots)
                entries->push_back(FolderEntry{
                    wtf8_of_wide(name, n), listed_kind(found->FileAttributes, follow_links),
                    static_cast<std::int64_t>(found->EndOfFile.QuadPart)});
            if (found->NextEntryOffset == 0)
                break;
            record += found->NextEntryOffset;
        }
    }
}

// What the entry `name` of the folder held as `folder` is now, and its size; a link is followed
// only when `follow`, and what it leads to is taken as it is.
bool look_closer(HANDLE folder, const std::string& name, bool follow, bool follow_links,
                 EntryKind* kind, std::int64_t* size) {
    HANDLE file;
    if (open_in_folder(folder, name.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       FILE_OPEN_FOR_BACKUP_INTENT | (follow ? 0 : FILE_OPEN_REPARSE_POINT),
                       &file) != 0)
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
    } else if (!read_entries(folder, w->options.follow_links, &entries, &error)) {
        return report_failure(w, w->path, error);
    }
    const LookCloser look = [w, folder](const std::string& name, bool follow, EntryKind* kind,
                                        std::int64_t* size) {
        return look_closer(folder, name, follow, w->options.follow_links, kind, size);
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

// Which folder the one just opened as `folder` is, in `id`, where it is still a folder, and
// not a reparse point unless `follow`; else closes it and gives null, which the walk passes over.
HANDLE checked_folder(HANDLE folder, bool follow, FolderId* id) {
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

// No FILE_SHARE_DELETE: while the walk holds a folder, it can be neither moved nor removed. The
// rights asked are what the walk does with it: list it, and open the names in it.
constexpr ACCESS_MASK FOLDER_RIGHTS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr DWORD FOLDER_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens the top folder at `path`, following a reparse point, and holds it in place while it is
// listed and its names are opened relative to it, and tells which folder it is in `id`. Null
// when it is no folder; INVALID_HANDLE_VALUE with `error` set when it cannot be opened.
HANDLE hold_top(const std::string& path, int* error, FolderId* id) {
    std::wstring wide;
    if (!wide_path(path, &wide, error))
        return INVALID_HANDLE_VALUE;
    const HANDLE folder = CreateFileW(system_path(wide).c_str(), FOLDER_RIGHTS, FOLDER_SHARING,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        *error = errno_of_system_error(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    return checked_folder(folder, true, id);
}

// The longest path the system takes, in UTF-16 units.
constexpr std::size_t PATH_UNITS_LIMIT = 32767;

// Opens the subfolder `name` of the folder held as `parent`, whose path is `path`, as the top is
// held: as itself, not what a reparse point there names, unless `follow`. Null when it is gone
// or no longer a plain folder; INVALID_HANDLE_VALUE with `error` set when it cannot be opened,
// or its path is past what the system takes.
HANDLE hold_subfolder(HANDLE parent, const std::string& name, const std::string& path, bool follow,
                      int* error, FolderId* id) {
    std::wstring wide;
    if (!wide_path(path, &wide, error))
        return INVALID_HANDLE_VALUE;
    if (wide.size() > PATH_UNITS_LIMIT) {
        *error = ENAMETOOLONG;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE folder;
    *error = open_in_folder(parent, name.c_str(), FOLDER_RIGHTS, FOLDER_SHARING,
                            FILE_OPEN_FOR_BACKUP_INTENT | (follow ? 0 : FILE_OPEN_REPARSE_POINT),
                            &folder);
    if (*error != 0)
        return INVALID_HANDLE_VALUE;
    return checked_folder(folder, follow, id);
}

// What a thread does for a listing ahead: the walk's own hold and listing of it.
void list_ahead(Listing* l, bool follow_links) {
    l->folder = hold_subfolder(l->parent, l->name, l->path, follow_links, &l->error, &l->id);
    if (l->folder != nullptr && l->folder != INVALID_HANDLE_VALUE)
        l->read = read_entries(l->folder, follow_links, &l->entries, &l->read_error);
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
        l->parent = level->folder;
        l->name = level->folders[i];
        l->path = joined(parent, l->name, w->separator);
        l->ahead.list = [l, follow = w->options.follow_links] { list_ahead(l, follow); };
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
    // A folder a thread could not open is opened again by the walk, which answers it as it then
    // stands, as one read at a time would (one whose removal was under way as the thread came to
    // it, which the system refuses to open, is gone by then); one whose listing found the process
    // out of handles is listed again too, and fails only where it would have alone.
    if (l->folder == INVALID_HANDLE_VALUE ||
        out_of_descriptors(holds_folder(*l) && !l->read ? l->read_error : 0)) {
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
            CloseHandle(level.folder);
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
            id = listed->id;
        } else {
            folder = hold_subfolder(level.folder, level.folders[index], w->path,
                                    w->options.follow_links, &error, &id);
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
        Level below{id, w->path.size(), {}, 0, {}, folder};
        going = list_folder(w, folder, &below, listed.get());
        if (going && !below.folders.empty())
            w->levels.push_back(std::move(below));
        else
            CloseHandle(folder);
    }
    return going;
}

}  // namespace

bool walk_folder(const std::string& top, const WalkOptions& options, const WalkVisit& visit) {
    Walk w{options, visit, top, {}, separator_of(top), nullptr};
    int error = 0;
    FolderId id;
    const HANDLE held_top = hold_top(top, &error, &id);
    if (held_top == nullptr || held_top == INVALID_HANDLE_VALUE)
        return report_failure(&w, top, held_top == nullptr ? ENOTDIR : error);
    Level root{id, top.size(), {}, 0, {}, held_top};
    const bool listed = list_folder(&w, held_top, &root);
    if (!listed || root.folders.empty()) {
        CloseHandle(held_top);
        return listed;
    }
    w.levels.push_back(std::move(root));
    FoldersAhead ahead;
    if (start_folders_ahead(&ahead, options.folders_ahead))
        w.ahead = &ahead;
    const bool going = walk_levels(&w);
    for (Level& level : w.levels) {
        drop_listings(&w, &level);
        CloseHandle(level.folder);
    }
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
