// walk_test.cc - the folder walk: its order, the links it follows and the ones it does not,
// folders that cannot be read or go away during the walk, files read from the folder the walk
// holds whatever has become of the path to it, and a tree deeper than any path.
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
#include <utility>
#include <vector>

#include "host/system_errors.h"
#include "slave/load.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
#include "tests/deep_tree.h"
#include "tests/scratch.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> walked_with(const std::string& top, const WalkOptions& options,
                                     const std::function<void(const std::string&)>& during);

// Every item of the walk of `top`, one line each; `during` runs at each file. Where nothing
// changes the tree, the walk with subfolders listed ahead by threads gives the same lines.
std::vector<std::string> walked(const std::string& top, bool every_file = false,
                                const std::function<void(const std::string&)>& during = {},
                                bool follow_links = false) {
    WalkOptions options;
    options.every_file = every_file;
    options.follow_links = follow_links;
    const std::vector<std::string> seen = walked_with(top, options, during);
    if (!during) {
        for (const unsigned ahead : {2u, 8u}) {
            options.folders_ahead = ahead;
            EXPECT_EQ(walked_with(top, options, during), seen) << ahead << " listed ahead";
        }
    }
    return seen;
}

std::vector<std::string> walked_with(const std::string& top, const WalkOptions& options,
                                     const std::function<void(const std::string&)>& during) {
    std::vector<std::string> seen;
    walk_folder(top, options, [&](const WalkItem& item) {
        if (item.event == WALK_FAILED) {
            seen.push_back("failed " + item.path + ": " + system_error_text(item.error));
            return true;
        }
        if (item.event == WALK_LOOP) {
            seen.push_back("loop " + item.path);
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

// What each file of the walk of `top` holds, read as pellmor-scan reads it, from the folder the
// walk holds: "PATH: BYTES", or "PATH: " and why it could not be read; `during` runs at each
// file before it is read.
std::vector<std::string> read_in_walk(const std::string& top,
                                      const std::function<void(const std::string&)>& during = {}) {
    std::vector<std::string> seen;
    walk_folder(top, WalkOptions{}, [&](const WalkItem& item) {
        if (item.event == WALK_FAILED) {
            seen.push_back("failed " + item.path + ": " + system_error_text(item.error));
            return true;
        }
        if (during)
            during(item.path);
        SlaveFile slave;
        const LoadResult loaded = load_opened_slave(
            open_slave_file_in(item.folder, item.name, item.listed_as_link), &slave);
        seen.push_back(item.path + ": " +
                       (loaded.failure == LOAD_DONE
                            ? std::string(slave.buffer, slave.buffer + slave.size)
                            : std::string(load_failure_text(loaded.failure)) + ": " +
                                  system_error_text(loaded.error)));
        release_slave(&slave);
        return true;
    });
    return seen;
}

// Files in `folder` named `names`, each holding `text`, so that where a read came from shows.
bool write_texts(const std::string& folder, const std::vector<std::string>& names,
                 const std::string& text) {
    fs::create_directories(folder);
    for (const std::string& name : names) {
        if (!write_file(folder + "/" + name, bytes_of(text)))
            return false;
    }
    return true;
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
    // Names that begin with ".." are names like any other; only "." and ".." are not.
    const std::string top = tree("order",
                                 {"b.slave", "A.SLAVE", "a.slave", "c.txt", "slave", "sub/z.slave",
                                  "Sub2/x.Slave", "aa/readme", "..hidden.slave", "..data/d.slave"},
                                 {"sub", "Sub2", "aa", "empty", "..data"});
    const std::vector<std::string> expected = {
        "file " + top + "/..hidden.slave", "file " + top + "/A.SLAVE",
        "file " + top + "/a.slave",        "file " + top + "/b.slave",
        "file " + top + "/..data/d.slave", "file " + top + "/Sub2/x.Slave",
        "file " + top + "/sub/z.slave",
    };
    EXPECT_EQ(walked(top), expected);
    // The same bytes again: the order is the walk's, not the host's.
    EXPECT_EQ(walked(top), expected);
    // A top given with a closing slash is joined without a second one.
    EXPECT_EQ(walked(top + "/").front(), "file " + top + "/..hidden.slave");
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

// A tree with links to folders, and every item of its walk with links followed and without,
// '@' standing for the top.
struct LinkCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> links;  // the link, what it holds
    std::vector<std::string> followed;
    std::vector<std::string> not_followed;
};

TEST(Walk, FollowsLinksToFoldersOnlyWhenAskedAndNeverEntersOneOnTheWayDown) {
    // Outside, a link to a further folder, whose way back up is taken again through the first.
    const std::string outside =
        tree("linked_outside", {"o.slave", "sub/p.slave", "sub/zz/q.slave"}, {"sub/zz"});
    const std::string far = tree("linked_far", {"f.slave", "g/h.slave"}, {"g"});
    fs::create_directory_symlink(far, outside + "/sub/deeper");
    const LinkCase cases[] = {
        {"a link to a folder outside that links further, then the walk goes on up and beside it",
         {"a.slave", "b/lnk_sibling.slave", "b/zz/k.slave", "c/m.slave"},
         {"b/zz", "c"},
         {{"b/lnk", outside}},
         {"file @/a.slave", "file @/b/lnk_sibling.slave", "file @/b/lnk/o.slave",
          "file @/b/lnk/sub/p.slave", "file @/b/lnk/sub/deeper/f.slave",
          "file @/b/lnk/sub/deeper/g/h.slave", "file @/b/lnk/sub/zz/q.slave", "file @/b/zz/k.slave",
          "file @/c/m.slave"},
         {"file @/a.slave", "file @/b/lnk_sibling.slave", "file @/b/zz/k.slave",
          "file @/c/m.slave"}},
        {"a link to the top and one to the folder it is in: loops, each entered no further",
         {"a.slave", "sub/inner.slave", "z/k.slave"},
         {"sub", "z"},
         {{"sub/up", ".."}, {"sub/here", "."}},
         {"file @/a.slave", "file @/sub/inner.slave", "loop @/sub/here", "loop @/sub/up",
          "file @/z/k.slave"},
         {"file @/a.slave", "file @/sub/inner.slave", "file @/z/k.slave"}},
        {"two folders linked to each other: each entered once from the other",
         {"x/x.slave", "y/y.slave"},
         {"x", "y"},
         {{"x/to_y", "../y"}, {"y/to_x", "../x"}},
         {"file @/x/x.slave", "file @/x/to_y/y.slave", "loop @/x/to_y/to_x", "file @/y/y.slave",
          "file @/y/to_x/x.slave", "loop @/y/to_x/to_y"},
         {"file @/x/x.slave", "file @/y/y.slave"}},
        {"a link that leads nowhere and one to itself are passed over either way, a link named as "
         "a slave to a folder is a folder when followed",
         {"a.slave", "real/r.slave"},
         {"real"},
         {{"gone", "nowhere"}, {"self", "self"}, {"folder.slave", "real"}},
         {"file @/a.slave", "file @/folder.slave/r.slave", "file @/real/r.slave"},
         {"file @/a.slave", "file @/real/r.slave"}},
    };
    int n = 0;
    for (const LinkCase& c : cases) {
        const std::string top = tree("linked" + std::to_string(n++), c.files, c.folders);
        for (const auto& [link, target] : c.links)
            fs::create_symlink(target, top + "/" + link);
        const auto with_top = [&](std::vector<std::string> items) {
            for (std::string& item : items)
                item.replace(item.find('@'), 1, top);
            return items;
        };
        EXPECT_EQ(walked(top, false, {}, true), with_top(c.followed)) << c.name;
        EXPECT_EQ(walked(top, false, {}, false), with_top(c.not_followed)) << c.name;
    }
    // A link given as the top is followed either way, and a loop below it is found through it.
    const std::string top = scratch_path("linked1");
    fs::create_directory_symlink(top, scratch_path("to_linked1"));
    EXPECT_EQ(walked(scratch_path("to_linked1"), false, {}, true),
              (std::vector<std::string>{"file " + scratch_path("to_linked1") + "/a.slave",
                                        "file " + scratch_path("to_linked1") + "/sub/inner.slave",
                                        "loop " + scratch_path("to_linked1") + "/sub/here",
                                        "loop " + scratch_path("to_linked1") + "/sub/up",
                                        "file " + scratch_path("to_linked1") + "/z/k.slave"}));
}

// A change to the tree while it is walked, made when the walk comes to a file, and every item of
// the walk, '@' standing for the top.
struct ChangeCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::function<void(const std::string& top, const std::string& path)> during;
    std::vector<std::string> items;
};

TEST(Walk, AFolderRemovedMovedOrReplacedDuringTheWalkIsAnsweredOrPassedOver) {
    const ChangeCase cases[] = {
        {"a folder removed, and the one the walk stands in moved away from under it",
         {"a.slave", "gone/b.slave", "p/q/r/f.slave", "p/s/g.slave"},
         {"gone", "p/q/r", "p/s"},
         [](const std::string& top, const std::string& path) {
             if (path == top + "/a.slave")
                 fs::remove_all(top + "/gone");
             // Its way back up is checked, and taken again from the top.
             if (path == top + "/p/q/r/f.slave")
                 fs::rename(top + "/p/q", top + "/moved");
         },
         {"file @/a.slave", "failed @/gone: No such file or directory", "file @/p/q/r/f.slave",
          "file @/p/s/g.slave"}},
        {"the folder the walk stands in moved away, and the one above it replaced by a new one",
         {"p/q/r/f.slave", "p/q/t/h.slave", "p/s/g.slave", "z/k.slave"},
         {"p/q/r", "p/q/t", "p/s", "z"},
         [](const std::string& top, const std::string& path) {
             if (path == top + "/p/q/r/f.slave") {
                 fs::rename(top + "/p/q", top + "/q.away");
                 fs::rename(top + "/p", top + "/p.old");
                 fs::create_directory(top + "/p");
             }
         },
         // The held folder is still walked; the way back up finds another folder at "p".
         {"file @/p/q/r/f.slave", "file @/p/q/t/h.slave", "failed @/p: No such file or directory",
          "file @/z/k.slave"}},
        {"subfolders replaced by a plain file and by a link after they were listed",
         {"a.slave", "sub/b.slave", "sub2/c.slave", "z/k.slave"},
         {"sub", "sub2", "z"},
         [](const std::string& top, const std::string& path) {
             if (path == top + "/a.slave") {
                 fs::remove_all(top + "/sub");
                 EXPECT_TRUE(write_file(top + "/sub", {'x'}));
                 fs::remove_all(top + "/sub2");
                 fs::create_directory_symlink(top + "/z", top + "/sub2");
             }
         },
         // Passed over without a word, so that the scan's status is what it would be without them.
         {"file @/a.slave", "file @/z/k.slave"}},
    };
    int n = 0;
    for (const ChangeCase& c : cases) {
        const std::string top = tree("changing" + std::to_string(n++), c.files, c.folders);
        std::vector<std::string> items;
        for (std::string item : c.items)
            items.push_back(item.replace(item.find('@'), 1, top));
        EXPECT_EQ(walked(top, false, [&](const std::string& path) { c.during(top, path); }), items)
            << c.name;
    }
}

// Each file is opened by its name in the folder the walk holds, so that a folder swapped for a
// link to one outside the tree, or a file swapped for a link, after they were listed, leads
// nowhere else; a name listed as a link is followed, as before.
TEST(Walk, EachFileIsReadFromTheFolderTheWalkHoldsAndOnlyAListedLinkIsFollowed) {
    const std::string top = scratch_path("held");
    const std::string outside = scratch_path("held_outside");
    ASSERT_TRUE(write_texts(outside, {"1.slave", "2.slave", "plain.slave", "linked.slave"},
                            "from outside"));
    ASSERT_TRUE(write_texts(top + "/a", {"1.slave", "2.slave"}, "from a"));
    ASSERT_TRUE(write_texts(top, {"plain.slave", "became_folder.slave", "fifo_later.slave"},
                            "from the top"));
    fs::create_symlink(outside + "/linked.slave", top + "/linked.slave");
    fs::create_symlink("nowhere", top + "/dangling.slave");
    fs::create_symlink("self.slave", top + "/self.slave");
    // A file that has become a folder or a FIFO since it was listed is answered as the loader
    // answers one named, and never waited for.
    const std::vector<std::string> expected = {
        top + "/became_folder.slave: Couldn't open file: Is a directory",
        top + "/dangling.slave: Couldn't open file: No such file or directory",
        top + "/fifo_later.slave: Couldn't determine filesize: Illegal seek",
        top + "/linked.slave: from outside",
        top + "/plain.slave: Couldn't open file: Too many levels of symbolic links",
        top + "/self.slave: Couldn't open file: Too many levels of symbolic links",
        top + "/a/1.slave: from a",
        top + "/a/2.slave: from a",
    };
    EXPECT_EQ(read_in_walk(top,
                           [&](const std::string& path) {
                               if (path == top + "/became_folder.slave") {
                                   fs::remove(path);
                                   fs::create_directory(path);
                               }
                               if (path == top + "/fifo_later.slave") {
                                   fs::remove(path);
                                   EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
                               }
                               if (path == top + "/plain.slave") {
                                   fs::remove(path);
                                   fs::create_symlink(outside + "/plain.slave", path);
                               }
                               if (path == top + "/a/1.slave") {
                                   fs::rename(top + "/a", top + "/a.orig");
                                   fs::create_directory_symlink(outside, top + "/a");
                               }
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

// 20,000 bytes of path, far past the 4,096 the host takes, and the bottom's file is read.
TEST(Walk, ATreeTenThousandFoldersDeepIsWalkedToItsBottomAndItsFilesRead) {
    constexpr int DEPTH = 10000;
    const std::string top = tree("deep", {"top.slave"});
    ASSERT_TRUE(make_chain(top, DEPTH, "bottom.slave", "at the bottom"));
    std::string bottom = top;
    for (int i = 0; i < DEPTH; ++i)
        bottom += "/d";
    bottom += "/bottom.slave";
    const std::vector<std::string> seen = walked(top);
    const std::vector<std::string> read = read_in_walk(top);
    remove_chain(top);
    EXPECT_EQ(seen, (std::vector<std::string>{"file " + top + "/top.slave", "file " + bottom}));
    EXPECT_EQ(read, (std::vector<std::string>{top + "/top.slave: x", bottom + ": at the bottom"}));
}

}  // namespace
