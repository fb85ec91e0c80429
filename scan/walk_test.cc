// walk_test.cc - the folder walk: its order, the links it follows and the ones it does not,
// folders that cannot be read or go away during the walk, and a tree deeper than any path.
#include "scan/walk.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "slave/load.h"
#include "slave_builder/files.h"
#include "tests/deep_tree.h"
#include "tests/scratch.h"

namespace {

namespace fs = std::filesystem;

// Every item of the walk of `top`, one line each; `during` runs at each file.
std::vector<std::string> walked(const std::string& top, bool every_file = false,
                                const std::function<void(const std::string&)>& during = {}) {
    std::vector<std::string> seen;
    WalkOptions options;
    options.every_file = every_file;
    walk_folder(top, options, [&](const WalkItem& item) {
        if (item.event == WALK_FAILED) {
            seen.push_back("failed " + item.path + ": " + system_error_text(item.error));
            return true;
        }
        std::string line = "file ";
        line += item.path;
        if (!item.named_slave)
            line += " (other)";
        if (item.size >= 0)
            line += ' ' + std::to_string(item.size);
        seen.push_back(line);
        if (during)
            during(item.path);
        return true;
    });
    return seen;
}

std::string tree(const std::string& name, const std::vector<std::string>& files,
                 const std::vector<std::string>& folders = {}) {
    const std::string top = scratch_path(name);
    fs::create_directories(top);
    for (const std::string& folder : folders)
        fs::create_directories(top + "/" + folder);
    for (const std::string& file : files)
        EXPECT_TRUE(write_file(top + "/" + file, {'x'})) << file;
    return top;
}

TEST(Walk, FilesInByteOrderThenEachSubfolderAndOnlySlaveNames) {
    const std::string top = tree("order",
                                 {"b.slave", "A.SLAVE", "a.slave", "c.txt", "slave", "sub/z.slave",
                                  "Sub2/x.Slave", "aa/readme"},
                                 {"sub", "Sub2", "aa", "empty"});
    const std::vector<std::string> expected = {
        "file " + top + "/A.SLAVE",      "file " + top + "/a.slave",     "file " + top + "/b.slave",
        "file " + top + "/Sub2/x.Slave", "file " + top + "/sub/z.slave",
    };
    EXPECT_EQ(walked(top), expected);
    // The same bytes again: the order is the walk's, not the host's.
    EXPECT_EQ(walked(top), expected);
    // A top given with a closing slash is joined without a second one.
    EXPECT_EQ(walked(top + "/").front(), "file " + top + "/A.SLAVE");
}

TEST(Walk, EveryFileWithItsSizeWhenAsked) {
    const std::string top = tree("every", {"a.slave", "b.dat", "sub/c.adf"}, {"sub"});
    ASSERT_TRUE(write_file(top + "/b.dat", std::vector<unsigned char>(300, 0)));
    const std::vector<std::string> expected = {
        "file " + top + "/a.slave 1",
        "file " + top + "/b.dat (other) 300",
        "file " + top + "/sub/c.adf (other) 1",
    };
    EXPECT_EQ(walked(top, true), expected);
}

TEST(Walk, FollowsLinksToFilesButNotToFoldersAndPassesOverOtherKinds) {
    const std::string top = tree("links", {"real.bin", "sub/inner.slave"}, {"sub"});
    fs::create_symlink("real.bin", top + "/to_file.slave");
    fs::create_symlink(".", top + "/sub/loop_to_folder");
    fs::create_symlink("..", top + "/sub/up.slave");
    fs::create_symlink("nowhere", top + "/dangling.slave");
    fs::create_symlink("self.slave", top + "/self.slave");
    ASSERT_EQ(mkfifo((top + "/fifo.slave").c_str(), 0600), 0);
    const std::vector<std::string> expected = {
        "file " + top + "/dangling.slave",
        "file " + top + "/self.slave",
        "file " + top + "/to_file.slave",
        "file " + top + "/sub/inner.slave",
    };
    EXPECT_EQ(walked(top), expected);
    // The links that lead nowhere are given as files, so that loading says why.
    SlaveFile slave;
    EXPECT_EQ(load_slave((top + "/self.slave").c_str(), &slave).error, ELOOP);
    release_slave(&slave);
}

TEST(Walk, AFolderRemovedOrMovedDuringTheWalkIsAnsweredAndWalkedPast) {
    const std::string top =
        tree("moving", {"a.slave", "gone/b.slave", "p/q/r/f.slave", "p/s/g.slave"},
             {"gone", "p/q/r", "p/s"});
    const std::vector<std::string> expected = {
        "file " + top + "/a.slave",
        "failed " + top + "/gone: No such file or directory",
        "file " + top + "/p/q/r/f.slave",
        "file " + top + "/p/s/g.slave",
    };
    // The folder the walk stands in is moved away from under it; its way back up is checked.
    EXPECT_EQ(walked(top, false,
                     [&](const std::string& path) {
                         if (path == top + "/a.slave")
                             fs::remove_all(top + "/gone");
                         if (path == top + "/p/q/r/f.slave")
                             fs::rename(top + "/p/q", top + "/moved");
                     }),
              expected);
}

// An id with no rights of its own: nobody's, or the one it usually has.
uid_t unprivileged_uid() {
    const passwd* nobody = getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : 65534;
}

TEST(Walk, AFolderThatCannotBeReadIsAnsweredAndWalkedPast) {
    const std::string top =
        tree("locked", {"a.slave", "locked/b.slave", "open/c.slave"}, {"locked", "open"});
    chmod(top.c_str(), 0755);
    chmod((top + "/open").c_str(), 0755);
    chmod((top + "/locked").c_str(), 0);
    // Walked from inside the tree, so that no folder above it, such as a closed scratch folder,
    // stands in the way of a user without root's rights.
    const int back = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(back, 0);
    ASSERT_EQ(chdir(top.c_str()), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(unprivileged_uid()), 0);
    }
    const std::vector<std::string> seen = walked(".");
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    ASSERT_EQ(fchdir(back), 0);
    close(back);
    chmod((top + "/locked").c_str(), 0755);
    const std::vector<std::string> expected = {
        "file ./a.slave",
        "failed ./locked: Permission denied",
        "file ./open/c.slave",
    };
    EXPECT_EQ(seen, expected);
}

TEST(Walk, ATreeTenThousandFoldersDeepIsWalkedToItsBottom) {
    constexpr int DEPTH = 10000;
    const std::string top = tree("deep", {"top.slave"});
    ASSERT_TRUE(make_chain(top, DEPTH, "bottom.slave"));
    std::string bottom = top;
    for (int i = 0; i < DEPTH; ++i)
        bottom += "/d";
    bottom += "/bottom.slave";
    const std::vector<std::string> seen = walked(top);
    remove_chain(top);
    const std::vector<std::string> expected = {"file " + top + "/top.slave", "file " + bottom};
    EXPECT_EQ(seen, expected);
}

}  // namespace
