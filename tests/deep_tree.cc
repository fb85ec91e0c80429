// deep_tree.cc - a chain of folders deeper than any path the host takes.
#include "tests/deep_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool make_chain(const std::string& top, int depth, const std::string& file_at_bottom,
                const std::string& content) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; fd >= 0 && i < depth; ++i) {
        // Names are relative to the open folder, so path length limits don't apply, and only the
        // current level stays open between steps. A "d" that already exists makes mkdirat fail,
        // and with it the whole chain.
        const int next = mkdirat(fd, "d", 0755) == 0 ? openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
        close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    const int file = openat(fd, file_at_bottom.c_str(), O_WRONLY | O_CREAT, 0644);
    close(fd);
    if (file < 0)
        return false;
    const bool written =
        write(file, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // The close comes first so that it runs even after a failed write.
    return close(file) == 0 && written;
}

void remove_chain(const std::string& top) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    int depth = 0;
    for (int next; fd >= 0 && (next = openat(fd, "d", O_RDONLY | O_DIRECTORY)) >= 0; ++depth) {
        close(fd);
        fd = next;
    }
    for (; fd >= 0; --depth) {
        // closedir closes the descriptor its stream was made from, so it gets a duplicate; fd is
        // still needed to climb.
        if (DIR* folder = fdopendir(dup(fd))) {
            while (const dirent* e = readdir(folder)) {
                if (e->d_name[0] != '.')
                    unlinkat(fd, e->d_name, 0);
            }
            closedir(folder);
        }
        // A folder must be empty before its parent can remove it, so removal runs from the bottom
        // up. With two levels, depth goes 2, 1, 0, and at 0 the climb stops, leaving the top.
        const int up = depth > 0 ? openat(fd, "..", O_RDONLY | O_DIRECTORY) : -1;
        close(fd);
        fd = up;
        if (fd >= 0)
            unlinkat(fd, "d", AT_REMOVEDIR);
    }
}
