// walk_posix.cc - walking a folder on POSIX hosts, through descriptors relative to the folder.
//
// Each folder is opened from its parent's descriptor by its name alone and its entries are read
// whole, then sorted; the walk then goes down into each subfolder in turn and comes back up
// through "..", checked to be the folder it left. Where ".." leads elsewhere, because a folder
// was moved during the walk, or the folder was reached through a link, the way down is taken
// again from the top, name by name. Links to folders are followed only when asked, and a folder
// whose device and inode are those of one on the way down is then a loop, not entered again.
// Where asked, a pool of threads opens and lists the next subfolders of the folders being
// walked ahead of the walk, each from a copy of its parent's descriptor, and holds each open
// until the walk comes to it: the walk then takes what its own calls would have given.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "scan/folders_ahead.h"
#include "scan/walk.h"
#include "scan/walk_entries.h"

namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A copy of the descriptor of a folder whose subfolders are listed ahead, counted in the pool's
// bound until its last listing is done with it.
struct ParentCopy {
    FoldersAhead* ahead;
    int fd;
    ~ParentCopy();
};

ParentCopy::~ParentCopy() {
    close(fd);
    release_ahead(ahead, 1);
}

// A subfolder opened and listed ahead of the walk: what its open, its fstat and its listing
// gave, as the walk's own calls would have given them.
struct Listing {
    AheadListing ahead;
    std::string name;
    std::shared_ptr<ParentCopy> parent;
    int fd = -1;  // -1 where the open or the fstat failed, which the walk then makes again
    struct stat status = {};
    bool read = false;
    int read_error = 0;
    std::vector<FolderEntry> entries;
};

// A folder on the way down from the top: which folder it is, its name in its parent, where its
// path ends, and the subfolders still to walk.
struct Level {
    dev_t device;
    ino_t inode;
    std::string name;
    std::size_t path_end;
    std::vector<std::string> folders;
    std::size_t next = 0;
    // Where listed ahead, by the index of the subfolder in `folders`.
    std::vector<std::unique_ptr<Listing>> listings = {};
    std::shared_ptr<ParentCopy> parent = {};
};

// A build without read threads lists each folder when the walk comes to it, whatever it asks.
#ifdef PELLMOR_NO_READ_THREADS
constexpr bool LISTS_AHEAD = false;
#else
constexpr bool LISTS_AHEAD = true;
#endif

struct Walk {
    const WalkOptions& options;
    const WalkVisit& visit;
    std::string path;
    std::vector<Level> levels;
    int fd = -1;
    FoldersAhead* ahead = nullptr;
};

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool same_folder(int fd, const Level& level) {
    struct stat status;
    return fstat(fd, &status) == 0 && status.st_dev == level.device && status.st_ino == level.inode;
}

std::string joined(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

bool report_failure(Walk* w, const std::string& path, int error) {
    return w->visit(WalkItem{WALK_FAILED, path, false, -1, error, -1, "", false});
}

bool report_loop(Walk* w, const std::string& path) {
    return w->visit(WalkItem{WALK_LOOP, path, false, -1, 0, -1, "", false});
}

// The flags a subfolder is opened with: a link in its place is followed only when links are.
int subfolder_flags(const Walk& w) {
    return FOLDER_FLAGS | (w.options.follow_links ? 0 : O_NOFOLLOW);
}

// True when the folder of `status` is one of those on the way down to it.
bool on_the_way_down(const Walk& w, const struct stat& status) {
    for (const Level& level : w.levels) {
        if (level.device == status.st_dev && level.inode == status.st_ino)
            return true;
    }
    return false;
}

// What the kind of a directory entry tells of it.
EntryKind listed_kind(unsigned char type) {
    switch (type) {
        case DT_REG:
            return ENTRY_FILE;
        case DT_DIR:
            return ENTRY_FOLDER;
        case DT_LNK:
            return ENTRY_LINK;
        case DT_UNKNOWN:
            return ENTRY_UNKNOWN;
        default:
            return ENTRY_OTHER;
    }
}

// The entries of the folder open as `fd`, as listed; false with errno set when they cannot be
// read.
bool read_entries(int fd, std::vector<FolderEntry>* entries) {
    const int copy = dup(fd);
    DIR* folder = copy < 0 ? nullptr : fdopendir(copy);
    if (folder == nullptr) {
        const int error = errno;
        if (copy >= 0)
            close(copy);
        errno = error;
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(folder);
        if (entry == nullptr)
            break;
        if (!is_dot_or_dot_dot(entry->d_name))
            entries->push_back(FolderEntry{entry->d_name, listed_kind(entry->d_type), -1});
    }
    const int error = errno;
    closedir(folder);
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

// What the entry `name` of the folder open as `fd` is now, and its size.
bool look_closer(int fd, const std::string& name, bool follow, EntryKind* kind,
                 std::int64_t* size) {
    struct stat status;
    if (fstatat(fd, name.c_str(), &status, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    *kind = S_ISREG(status.st_mode)   ? ENTRY_FILE
            : S_ISDIR(status.st_mode) ? ENTRY_FOLDER
            : S_ISLNK(status.st_mode) ? ENTRY_LINK
                                      : ENTRY_OTHER;
    *size = static_cast<std::int64_t>(status.st_size);
    return true;
}

// Lists the folder open as `fd`, whose path is w->path: gives each of its files to the visit
// in order, with `fd` to open it from, and keeps its subfolders in `level`. False when the
// visit ended the walk.
bool list_folder(Walk* w, int fd, Level* level, Listing* listed = nullptr) {
    std::vector<FolderEntry> entries;
    if (listed != nullptr) {
        entries = std::move(listed->entries);
        if (!listed->read)
            return report_failure(w, w->path, listed->read_error);
    } else if (!read_entries(fd, &entries)) {
        return report_failure(w, w->path, errno);
    }
    const LookCloser look = [fd](const std::string& name, bool follow, EntryKind* kind,
                                 std::int64_t* size) {
        return look_closer(fd, name, follow, kind, size);
    };
    return give_files(
        &entries, w->options, look,
        [&](const GivenFile& file) {
            const std::string path = joined(w->path, file.entry.name);
            return w->visit(WalkItem{WALK_FILE, path, file.named_slave, file.size, 0, fd,
                                     file.entry.name.c_str(), file.listed_as_link});
        },
        &level->folders);
}

// What a thread does for a listing ahead: the walk's own open, fstat and listing of it.
void list_ahead(Listing* l, int flags) {
    l->fd = openat(l->parent->fd, l->name.c_str(), flags);
    if (l->fd >= 0 && fstat(l->fd, &l->status) != 0) {
        close(l->fd);
        l->fd = -1;
    } else if (l->fd >= 0) {
        l->read = read_entries(l->fd, &l->entries);
        l->read_error = l->read ? 0 : errno;
    }
    l->parent.reset();
}

void close_listing(const Listing& l) {
    if (l.fd >= 0)
        close(l.fd);
}

// Gives back what the listings of `level` hold, once their threads are done with them.
void drop_listings(Walk* w, Level* level) {
    drop_settled(w->ahead, &level->listings, close_listing);
    level->parent.reset();
}

// Plans the listings of the next subfolders of `level`, the folder open as `fd`, each from one
// copy of `fd`, which the pool's bound counts too.
void plan_listings(Walk* w, Level* level, int fd) {
    FoldersAhead* a = w->ahead;
    const auto make = [&](std::size_t i, Listing* l) {
        if (level->parent == nullptr) {
            // Room for the copy and its first listing, or neither: only the walk takes room, so
            // what it gives back here is still there for the listing.
            if (!hold_ahead(a, 2))
                return false;
            const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            release_ahead(a, copy < 0 ? 2 : 1);
            if (copy < 0)
                return false;
            level->parent.reset(new ParentCopy{a, copy});
        }
        l->name = level->folders[i];
        l->parent = level->parent;
        l->ahead.list = [l, flags = subfolder_flags(*w)] { list_ahead(l, flags); };
        return true;
    };
    plan_listings_of(a, &level->listings, level->next, level->folders.size(), make);
}

// The listing of subfolder `i` of `level` once its thread is done, or null where it was not
// planned or not started, which the walk then opens and lists itself.
std::unique_ptr<Listing> take_listing(Walk* w, Level* level, std::size_t i) {
    std::unique_ptr<Listing> l = take_settled(w->ahead, &level->listings, i);
    if (l == nullptr)
        return nullptr;
    // A folder a thread could not open is opened again by the walk, which answers it as it then
    // stands, as one read at a time would (one removed as the thread came to it is gone by
    // then); one whose listing found the process out of descriptors is listed again too, and
    // fails only where it would have alone.
    if (l->fd < 0 || out_of_descriptors(l->read ? 0 : l->read_error)) {
        close_listing(*l);
        return nullptr;
    }
    return l;
}

// Opens the folder of the last level again from the top, name by name, checking each to be the
// folder it was. Where one cannot be reached, says so and drops it and the levels below it.
// Returns the descriptor, or -1 when not even the top can be reached.
int reopen_from_top(Walk* w) {
    while (!w->levels.empty()) {
        int fd = open(w->levels[0].name.c_str(), FOLDER_FLAGS);
        int error = errno;
        std::size_t reached = 0;
        while (fd >= 0 && same_folder(fd, w->levels[reached]) && reached + 1 < w->levels.size()) {
            const int next = openat(fd, w->levels[reached + 1].name.c_str(), subfolder_flags(*w));
            error = errno;
            close(fd);
            fd = next;
            ++reached;
        }
        if (fd >= 0 && same_folder(fd, w->levels[reached]) && reached + 1 == w->levels.size())
            return fd;
        // A folder found in another's place is as good as gone.
        if (fd >= 0)
            error = ENOENT;
        if (fd >= 0)
            close(fd);
        const Level& lost = w->levels[reached];
        if (!report_failure(w, w->path.substr(0, lost.path_end), error))
            return -1;
        for (std::size_t i = reached; i < w->levels.size(); ++i)
            drop_listings(w, &w->levels[i]);
        w->levels.resize(reached);
    }
    return -1;
}

}  // namespace

namespace {

// The walk from the top's level down, each level's subfolders in turn. False when the visit
// ended it; w->fd is then closed where the top could not be reached again.
bool walk_levels(Walk* w) {
    struct stat status;
    bool going = true;
    while (going && !w->levels.empty()) {
        Level& level = w->levels.back();
        if (level.next == level.folders.size()) {
            drop_listings(w, &level);
            w->levels.pop_back();
            if (w->levels.empty())
                break;
            // Back up to the parent, which must be the folder the walk came down from.
            const int parent = openat(w->fd, "..", FOLDER_FLAGS);
            close(w->fd);
            if (parent >= 0 && same_folder(parent, w->levels.back())) {
                w->fd = parent;
            } else {
                if (parent >= 0)
                    close(parent);
                w->fd = reopen_from_top(w);
                if (w->fd < 0)
                    return w->levels.empty();
            }
            continue;
        }
        plan_listings(w, &level, w->fd);
        const std::size_t index = level.next++;
        const std::string name = level.folders[index];
        w->path.resize(level.path_end);
        w->path = joined(w->path, name);
        // A folder that has become a link or a file since it was listed is passed over, a link
        // only where links are not followed.
        std::unique_ptr<Listing> listed = take_listing(w, &level, index);
        int child = -1;
        int error = 0;
        if (listed != nullptr) {
            child = listed->fd;
            status = listed->status;
        } else {
            child = openat(w->fd, name.c_str(), subfolder_flags(*w));
            if (child < 0 || fstat(child, &status) != 0) {
                error = errno;
                if (child >= 0)
                    close(child);
                child = -1;
            }
        }
        if (child < 0) {
            if (error != ELOOP && error != ENOTDIR)
                going = report_failure(w, w->path, error);
            continue;
        }
        if (w->options.follow_links && on_the_way_down(*w, status)) {
            close(child);
            going = report_loop(w, w->path);
            continue;
        }
        Level below{status.st_dev, status.st_ino, name, w->path.size(), {}, 0, {}, {}};
        going = list_folder(w, child, &below, listed.get());
        if (!going || below.folders.empty()) {
            close(child);
            continue;
        }
        close(w->fd);
        w->fd = child;
        w->levels.push_back(std::move(below));
    }
    return going;
}

}  // namespace

bool walk_folder(const std::string& top, const WalkOptions& options, const WalkVisit& visit) {
    Walk w{options, visit, top, {}, -1, nullptr};
    w.fd = open(top.c_str(), FOLDER_FLAGS);
    struct stat status;
    if (w.fd < 0 || fstat(w.fd, &status) != 0) {
        const int error = errno;
        if (w.fd >= 0)
            close(w.fd);
        return report_failure(&w, top, error);
    }
    Level root{status.st_dev, status.st_ino, top, top.size(), {}, 0, {}, {}};
    if (!list_folder(&w, w.fd, &root)) {
        close(w.fd);
        return false;
    }
    w.levels.push_back(std::move(root));
    FoldersAhead ahead;
    if (start_folders_ahead(&ahead, LISTS_AHEAD ? options.folders_ahead : 0))
        w.ahead = &ahead;
    const bool going = walk_levels(&w);
    for (Level& level : w.levels)
        drop_listings(&w, &level);
    stop_folders_ahead(&ahead);
    if (w.fd >= 0)
        close(w.fd);
    return going;
}

bool is_folder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
