// walk_posix.cc - walking a folder on POSIX hosts, through descriptors relative to the folder.
//
// Each folder is opened from its parent's descriptor by its name alone and its entries are read
// whole, then sorted; the walk then goes down into each subfolder in turn and comes back up
// through "..", checked to be the folder it left. Where ".." leads elsewhere, because a folder
// was moved during the walk, the way down is taken again from the top, name by name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "scan/walk.h"

namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A folder on the way down from the top: which folder it is, its name in its parent, where its
// path ends, and the subfolders still to walk.
struct Level {
    dev_t device;
    ino_t inode;
    std::string name;
    std::size_t path_end;
    std::vector<std::string> folders;
    std::size_t next = 0;
};

struct Entry {
    std::string name;
    unsigned char type;
};

struct Walk {
    const WalkOptions& options;
    const WalkVisit& visit;
    std::string path;
    std::vector<Level> levels;
    int fd = -1;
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
    return w->visit(WalkItem{WALK_FAILED, path, false, -1, error});
}

// The entries of the folder open as `fd`, sorted by name, byte for byte; false with errno set
// when they cannot be read.
bool read_entries(int fd, std::vector<Entry>* entries) {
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
            entries->push_back(Entry{entry->d_name, entry->d_type});
    }
    const int error = errno;
    closedir(folder);
    if (error != 0) {
        errno = error;
        return false;
    }
    std::sort(entries->begin(), entries->end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

enum Kind { KIND_FILE, KIND_FOLDER, KIND_OTHER, KIND_UNKNOWN };

// What an entry is, a link to a file counting as a file and a link to a folder as neither; the
// file's size when `size` is wanted.
Kind kind_of(int fd, const Entry& entry, bool want_size, std::int64_t* size) {
    struct stat status;
    if (entry.type == DT_DIR)
        return KIND_FOLDER;
    if (entry.type == DT_REG && !want_size)
        return KIND_FILE;
    if (entry.type != DT_REG && entry.type != DT_LNK && entry.type != DT_UNKNOWN)
        return KIND_OTHER;
    bool link = entry.type == DT_LNK;
    if (entry.type == DT_UNKNOWN) {
        if (fstatat(fd, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return KIND_UNKNOWN;
        if (S_ISDIR(status.st_mode))
            return KIND_FOLDER;
        link = S_ISLNK(status.st_mode);
    }
    if (fstatat(fd, entry.name.c_str(), &status, 0) != 0)
        return KIND_UNKNOWN;
    if (S_ISDIR(status.st_mode))
        return link ? KIND_OTHER : KIND_FOLDER;
    if (!S_ISREG(status.st_mode))
        return KIND_OTHER;
    if (want_size)
        *size = static_cast<std::int64_t>(status.st_size);
    return KIND_FILE;
}

// Lists the folder open as `fd`, whose path is w->path: gives each of its files to the visit
// in order and keeps its subfolders in `level`. False when the visit ended the walk.
bool list_folder(Walk* w, int fd, Level* level) {
    std::vector<Entry> entries;
    if (!read_entries(fd, &entries))
        return report_failure(w, w->path, errno);
    for (const Entry& entry : entries) {
        const bool slave_name = has_slave_name(entry.name.data(), entry.name.size());
        if (!slave_name && !w->options.every_file && entry.type != DT_DIR &&
            entry.type != DT_UNKNOWN)
            continue;
        std::int64_t size = -1;
        const Kind kind = kind_of(fd, entry, w->options.every_file, &size);
        if (kind == KIND_FOLDER) {
            level->folders.push_back(entry.name);
        } else if ((kind == KIND_FILE && (slave_name || w->options.every_file)) ||
                   (kind == KIND_UNKNOWN && slave_name)) {
            const std::string path = joined(w->path, entry.name);
            if (!w->visit(WalkItem{WALK_FILE, path, slave_name, size, 0}))
                return false;
        }
    }
    return true;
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
            const int next =
                openat(fd, w->levels[reached + 1].name.c_str(), FOLDER_FLAGS | O_NOFOLLOW);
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
        w->levels.resize(reached);
    }
    return -1;
}

}  // namespace

bool walk_folder(const std::string& top, const WalkOptions& options, const WalkVisit& visit) {
    Walk w{options, visit, top, {}, -1};
    w.fd = open(top.c_str(), FOLDER_FLAGS);
    struct stat status;
    if (w.fd < 0 || fstat(w.fd, &status) != 0) {
        const int error = errno;
        if (w.fd >= 0)
            close(w.fd);
        return report_failure(&w, top, error);
    }
    Level root{status.st_dev, status.st_ino, top, top.size(), {}, 0};
    if (!list_folder(&w, w.fd, &root)) {
        close(w.fd);
        return false;
    }
    w.levels.push_back(std::move(root));
    bool going = true;
    while (going && !w.levels.empty()) {
        Level& level = w.levels.back();
        if (level.next == level.folders.size()) {
            w.levels.pop_back();
            if (w.levels.empty())
                break;
            // Back up to the parent, which must be the folder the walk came down from.
            const int parent = openat(w.fd, "..", FOLDER_FLAGS);
            close(w.fd);
            if (parent >= 0 && same_folder(parent, w.levels.back())) {
                w.fd = parent;
            } else {
                if (parent >= 0)
                    close(parent);
                w.fd = reopen_from_top(&w);
                if (w.fd < 0)
                    return w.levels.empty();
            }
            continue;
        }
        const std::string name = level.folders[level.next++];
        w.path.resize(level.path_end);
        w.path = joined(w.path, name);
        // A folder that has become a link or a file since it was listed is passed over.
        const int child = openat(w.fd, name.c_str(), FOLDER_FLAGS | O_NOFOLLOW);
        if (child < 0 || fstat(child, &status) != 0) {
            const int error = errno;
            if (child >= 0)
                close(child);
            if (error != ELOOP && error != ENOTDIR)
                going = report_failure(&w, w.path, error);
            continue;
        }
        Level below{status.st_dev, status.st_ino, name, w.path.size(), {}, 0};
        going = list_folder(&w, child, &below);
        if (!going || below.folders.empty()) {
            close(child);
            continue;
        }
        close(w.fd);
        w.fd = child;
        w.levels.push_back(std::move(below));
    }
    if (w.fd >= 0)
        close(w.fd);
    return going;
}

bool is_folder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
