// fault_fs.cc - a read-only FUSE passthrough over a folder that answers every call late and
// fails chosen ones on purpose, so that the tests and the benchmark see a tree as a slow or
// failing share shows it.
//
// Usage: fault_fs [--latency-us=N] [--rules=FILE] SOURCE MOUNTPOINT [FUSE OPTIONS]
//
// Each line of the rules file is one fault, the path last (from the mount's top, starting with
// '/', spaces allowed); '#' starts a comment line:
//   fail-read OFFSET PATH       every read that covers byte OFFSET fails with EIO
//   short-read OFFSET PATH      a read that starts before OFFSET and runs past it stops there
//   interrupt-read OFFSET PATH  the first read of each open that covers OFFSET fails with EINTR
//   vanish PATH                 listed in its folder, then ENOENT on lookup and open
//   fail-list COUNT PATH        the folder's listing gives COUNT entries by name, then EIO
// No rule keeps state beyond one open file, so the same rules give the same faults every run.
//
// The high-level API is used: it hands every call its path, and the faults are chosen by path,
// so no table of inodes of our own is needed. Files are opened with direct I/O, so that every
// read reaches the faults (no page cache hides a second read, and a short read stays short
// rather than being taken as the end of the file), and the kernel keeps no names or attributes.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

enum FaultKind { FAIL_READ, SHORT_READ, INTERRUPT_READ, VANISH, FAIL_LIST };

struct FaultName {
    FaultKind kind;
    const char* name;
    bool numbered;
};

constexpr FaultName FAULT_NAMES[] = {
    {FAIL_READ, "fail-read", true},           {SHORT_READ, "short-read", true},
    {INTERRUPT_READ, "interrupt-read", true}, {VANISH, "vanish", false},
    {FAIL_LIST, "fail-list", true},
};

struct Fault {
    FaultKind kind;
    long long number;
    std::string path;
};

// What the command line and the rules file asked for; each call finds it in its FUSE context.
struct Config {
    char* latency_us = nullptr;
    char* rules = nullptr;
    std::string source;
    long long latency = 0;
    std::vector<Fault> faults;
};

const Config& config() {
    return *static_cast<const Config*>(fuse_get_context()->private_data);
}

// An open file: its descriptor, and whether an interrupt-read rule has failed one of its reads.
struct OpenFile {
    int fd;
    bool interrupted;
};

// An open folder: its entries by name, read whole when it was opened.
struct OpenFolder {
    std::vector<std::string> names;
    std::vector<struct stat> kinds;
    const Fault* fail_list;
};

void pause_call() {
    if (config().latency > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(config().latency));
}

const Fault* fault_for(FaultKind kind, const char* path) {
    for (const Fault& f : config().faults) {
        if (f.kind == kind && f.path == path)
            return &f;
    }
    return nullptr;
}

std::string source_path(const char* path) {
    return config().source + path;
}

int fs_getattr(const char* path, struct stat* status, fuse_file_info*) {
    pause_call();
    if (fault_for(VANISH, path) != nullptr)
        return -ENOENT;
    return lstat(source_path(path).c_str(), status) == 0 ? 0 : -errno;
}

int fs_readlink(const char* path, char* buffer, size_t size) {
    pause_call();
    if (fault_for(VANISH, path) != nullptr)
        return -ENOENT;
    const ssize_t n = readlink(source_path(path).c_str(), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

int fs_open(const char* path, fuse_file_info* info) {
    pause_call();
    if (fault_for(VANISH, path) != nullptr)
        return -ENOENT;
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = open(source_path(path).c_str(), O_RDONLY);
    if (fd < 0)
        return -errno;
    info->fh = reinterpret_cast<std::uintptr_t>(new OpenFile{fd, false});
    info->direct_io = 1;
    return 0;
}

int fs_read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
    pause_call();
    auto* file = reinterpret_cast<OpenFile*>(info->fh);
    const long long start = offset;
    const long long end = start + static_cast<long long>(size);
    for (const Fault& f : config().faults) {
        if (f.path != path || f.number < start || f.number >= end)
            continue;
        if (f.kind == FAIL_READ)
            return -EIO;
        if (f.kind == INTERRUPT_READ && !file->interrupted) {
            file->interrupted = true;
            return -EINTR;
        }
        if (f.kind == SHORT_READ && f.number > start)
            size = static_cast<size_t>(f.number - start);
    }
    const ssize_t n = pread(file->fd, buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int fs_release(const char*, fuse_file_info* info) {
    pause_call();
    auto* file = reinterpret_cast<OpenFile*>(info->fh);
    close(file->fd);
    delete file;
    return 0;
}

int fs_opendir(const char* path, fuse_file_info* info) {
    pause_call();
    if (fault_for(VANISH, path) != nullptr)
        return -ENOENT;
    const std::string folder_path = source_path(path);
    DIR* folder = opendir(folder_path.c_str());
    if (folder == nullptr)
        return -errno;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    closedir(folder);
    // By name, so that a listing cut after COUNT entries cuts at the same place every run.
    std::sort(names.begin(), names.end());
    auto* open_folder = new OpenFolder{names, {}, fault_for(FAIL_LIST, path)};
    // The kind and the inode of each entry, as the listing gives them: a reader skips an entry
    // whose inode is 0.
    for (const std::string& name : names) {
        struct stat status = {};
        if (lstat((folder_path + "/" + name).c_str(), &status) != 0)
            status = {};
        struct stat kind = {};
        kind.st_mode = status.st_mode & S_IFMT;
        kind.st_ino = status.st_ino != 0 ? status.st_ino : 1;
        open_folder->kinds.push_back(kind);
    }
    info->fh = reinterpret_cast<std::uintptr_t>(open_folder);
    return 0;
}

// Entries are given with their positions, so that the kernel asks again from where a listing
// stopped, and a fail-list rule can fail that second request after the first gave its entries.
int fs_readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* info,
               fuse_readdir_flags) {
    pause_call();
    const auto* folder = reinterpret_cast<OpenFolder*>(info->fh);
    for (auto i = static_cast<std::size_t>(offset); i < folder->names.size(); ++i) {
        if (folder->fail_list != nullptr && static_cast<long long>(i) >= folder->fail_list->number)
            return i == static_cast<std::size_t>(offset) ? -EIO : 0;
        if (fill(buffer, folder->names[i].c_str(), &folder->kinds[i], static_cast<off_t>(i + 1),
                 static_cast<fuse_fill_dir_flags>(0)) != 0)
            return 0;
    }
    return 0;
}

int fs_releasedir(const char*, fuse_file_info* info) {
    pause_call();
    delete reinterpret_cast<OpenFolder*>(info->fh);
    return 0;
}

void* fs_init(fuse_conn_info* connection, fuse_config* cfg) {
    // Plain listings: the high-level library's listings with attributes drop entries that are
    // given with their positions.
    connection->want &= ~FUSE_CAP_READDIRPLUS;
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    // What init gives back is every later call's private data.
    return fuse_get_context()->private_data;
}

bool read_rules(const char* file_name, Config* config) {
    std::FILE* file = std::fopen(file_name, "r");
    if (file == nullptr) {
        std::fprintf(stderr, "fault_fs: cannot open %s: %s\n", file_name, std::strerror(errno));
        return false;
    }
    char line[4096];
    bool ok = true;
    for (int number = 1; std::fgets(line, sizeof line, file) != nullptr; ++number) {
        line[std::strcspn(line, "\n")] = '\0';
        if (line[0] == '\0' || line[0] == '#')
            continue;
        const char* space = std::strchr(line, ' ');
        const std::string word(line, space != nullptr ? space - line : std::strlen(line));
        const FaultName* name = nullptr;
        for (const FaultName& n : FAULT_NAMES) {
            if (word == n.name)
                name = &n;
        }
        Fault fault{name != nullptr ? name->kind : VANISH, 0, ""};
        const char* rest = space != nullptr ? space + 1 : "";
        if (name != nullptr && name->numbered) {
            char* after = nullptr;
            fault.number = std::strtoll(rest, &after, 10);
            rest = after != rest && *after == ' ' ? after + 1 : "";
        }
        fault.path = rest;
        if (name == nullptr || fault.path.empty() || fault.path[0] != '/') {
            std::fprintf(stderr, "fault_fs: %s:%d: not a rule: %s\n", file_name, number, line);
            ok = false;
            continue;
        }
        config->faults.push_back(fault);
    }
    std::fclose(file);
    return ok;
}

constexpr fuse_opt OPTIONS[] = {
    {"--latency-us=%s", offsetof(Config, latency_us), 0},
    {"--rules=%s", offsetof(Config, rules), 0},
    FUSE_OPT_END,
};

// The first argument that is no option is the source; the mount point and the rest go to FUSE.
int take_source(void* data, const char* arg, int key, fuse_args*) {
    auto* config = static_cast<Config*>(data);
    if (key != FUSE_OPT_KEY_NONOPT || !config->source.empty())
        return 1;
    char* real = realpath(arg, nullptr);
    config->source = real != nullptr ? real : arg;
    std::free(real);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Config config;
    fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &config, OPTIONS, take_source) != 0)
        return 2;
    if (config.source.empty()) {
        std::fputs(
            "usage: fault_fs [--latency-us=N] [--rules=FILE] SOURCE MOUNTPOINT [FUSE OPTIONS]\n",
            stderr);
        return 2;
    }
    if (config.latency_us != nullptr) {
        char* end = nullptr;
        config.latency = std::strtoll(config.latency_us, &end, 10);
        if (*end != '\0' || config.latency < 0) {
            std::fprintf(stderr, "fault_fs: not a latency: %s\n", config.latency_us);
            return 2;
        }
    }
    if (config.rules != nullptr && !read_rules(config.rules, &config))
        return 2;
    fuse_operations operations = {};
    operations.getattr = fs_getattr;
    operations.readlink = fs_readlink;
    operations.open = fs_open;
    operations.read = fs_read;
    operations.release = fs_release;
    operations.opendir = fs_opendir;
    operations.readdir = fs_readdir;
    operations.releasedir = fs_releasedir;
    operations.init = fs_init;
    fuse_opt_add_arg(&args, "-oro,fsname=fault_fs,subtype=fault_fs");
    const int status = fuse_main(args.argc, args.argv, &operations, &config);
    fuse_opt_free_args(&args);
    return status;
}
