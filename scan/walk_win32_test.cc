// walk_win32_test.cc - the folder walk on Windows: its order on a file system blind to case,
// reparse points, paths past MAX_PATH and names that are not UTF-16; and its files read ahead.
#include "scan/walk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/system_errors.h"
#include "host/windows_paths.h"

#include "scan/reads_ahead.h"
#include "scan/record.h"
#include "slave/load.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
#include "tests/scratch.h"

namespace {

// The scratch folder's paths are the system's own, joined with '\\', and the walk goes on with the
// separator its top last holds.
constexpr char SEPARATOR = '\\';

// What one walk gave, one line an item: "file PATH slave|other SIZE", "failed PATH" or "loop
// PATH"; the size only where the walk was asked for it, as a host may give it or not otherwise.
std::vector<std::string> walked_with(const std::string& top, const WalkOptions& options) {
    std::vector<std::string> items;
    const bool every_file = options.every_file;
    walk_folder(top, options, [&](const WalkItem& item) {
        std::string path =
            item.path.substr(0, top.size()) == top ? item.path.substr(top.size()) : "!" + item.path;
        if (item.event == WALK_FAILED)
            items.push_back("failed " + path);
        else if (item.event == WALK_LOOP)
            items.push_back("loop " + path);
        else
            items.push_back("file " + path + (item.named_slave ? " slave" : " other") +
                            (every_file ? " " + std::to_string(item.size) : ""));
        return true;
    });
    return items;
}

// The same, and the walk with subfolders listed ahead by threads gives the same lines.
std::vector<std::string> walked(const std::string& top, bool every_file,
                                bool follow_links = false) {
    WalkOptions options;
    options.every_file = every_file;
    options.follow_links = follow_links;
    const std::vector<std::string> seen = walked_with(top, options);
    for (const unsigned ahead : {2u, 8u}) {
        options.folders_ahead = ahead;
        EXPECT_EQ(walked_with(top, options), seen) << ahead << " listed ahead";
    }
    return seen;
}

// Joins the names as the walk does below a scratch folder, each after a separator.
std::string below(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names)
        path += SEPARATOR + name;
    return path;
}

// Folders and files made through the system's own calls, so that long paths and names that are
// not UTF-16 can be made.
bool make_folder(const std::string& path) {
    std::wstring wide;
    return wide_of_wtf8(path.c_str(), &wide) &&
           CreateDirectoryW(system_path(wide).c_str(), nullptr);
}

bool make_file(const std::string& path, const Bytes& content) {
    std::wstring wide;
    if (!wide_of_wtf8(path.c_str(), &wide))
        return false;
    const HANDLE file = CreateFileW(system_path(wide).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        content.empty() ||
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    return CloseHandle(file) && ok && written == content.size();
}

// Removes a file or an empty folder, at any path length, so that no test leaves a tree behind
// that the scratch folder's own removal cannot reach.
void remove_path(const std::string& path, bool folder) {
    std::wstring wide;
    if (wide_of_wtf8(path.c_str(), &wide))
        folder ? RemoveDirectoryW(system_path(wide).c_str())
               : DeleteFileW(system_path(wide).c_str());
}

bool make_link(const std::string& link, const std::string& target, bool folder) {
    std::wstring wide_link, wide_target;
    return wide_of_wtf8(link.c_str(), &wide_link) && wide_of_wtf8(target.c_str(), &wide_target) &&
           CreateSymbolicLinkW(wide_link.c_str(), wide_target.c_str(),
                               (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

// How many bytes the file the walk gave reads from the folder the walk holds, as pellmor-scan
// reads it, or why it could not be read.
std::string read_in_walk(const WalkItem& item) {
    SlaveFile slave;
    const LoadResult loaded =
        load_opened_slave(open_slave_file_in(item.folder, item.name, item.listed_as_link), &slave);
    const std::string read = loaded.failure == LOAD_DONE
                                 ? std::to_string(slave.size)
                                 : std::string(load_failure_text(loaded.failure)) + ": " +
                                       system_error_text(loaded.error);
    release_slave(&slave);
    return read;
}

// What a load gave: the failure, or the size and a sum of the bytes, so that a file read in
// another's place or cut short shows.
std::string load_text(const LoadResult& loaded, const SlaveFile& slave) {
    if (loaded.failure != LOAD_DONE)
        return std::string(load_failure_text(loaded.failure)) + ": " +
               system_error_text(loaded.error);
    std::uint32_t sum = 2166136261u;
    for (std::size_t i = 0; i < slave.size; ++i)
        sum = (sum ^ slave.buffer[i]) * 16777619u;
    return std::to_string(slave.size) + " " + std::to_string(sum);
}

Bytes a_slave() {
    SlaveFixture f;
    f.header.version = 10;
    f.title_text = "Walked";
    return build_slave(f);
}

TEST(Walk, GivesEachFoldersFilesInByteOrderBeforeItsSubfolders) {
    const std::string top = scratch_path("walk_order");
    ASSERT_TRUE(make_folder(top));
    // No two names differ in case alone, as Windows would take them for one.
    // Names that begin with ".." are names like any other; only "." and ".." are not.
    for (const char* folder : {"zeta", "Alpha", "zeta/deep", "empty", "..data"})
        ASSERT_TRUE(make_folder(top + below({folder})));
    const char* files[] = {"b2.slave",       "B.SLAVE",           "a.Slave",
                           "readme.txt",     "a.slave.info",      "zeta/q.slave",
                           "Alpha/r.slave",  "zeta/deep/e.slave", "zeta/deep/icon.info",
                           "..hidden.slave", "..data/d.slave"};
    for (const char* file : files)
        ASSERT_TRUE(make_file(top + below({file}), bytes_of("four")));
    const struct {
        const char* name;
        bool every_file;
        std::vector<std::string> items;
    } cases[] = {
        {"slave names",
         false,
         {"file " + below({"..hidden.slave"}) + " slave", "file " + below({"B.SLAVE"}) + " slave",
          "file " + below({"a.Slave"}) + " slave", "file " + below({"b2.slave"}) + " slave",
          "file " + below({"..data", "d.slave"}) + " slave",
          "file " + below({"Alpha", "r.slave"}) + " slave",
          "file " + below({"zeta", "q.slave"}) + " slave",
          "file " + below({"zeta", "deep", "e.slave"}) + " slave"}},
        {"every file",
         true,
         {"file " + below({"..hidden.slave"}) + " slave 4",
          "file " + below({"B.SLAVE"}) + " slave 4", "file " + below({"a.Slave"}) + " slave 4",
          "file " + below({"a.slave.info"}) + " other 4",
          "file " + below({"b2.slave"}) + " slave 4", "file " + below({"readme.txt"}) + " other 4",
          "file " + below({"..data", "d.slave"}) + " slave 4",
          "file " + below({"Alpha", "r.slave"}) + " slave 4",
          "file " + below({"zeta", "q.slave"}) + " slave 4",
          "file " + below({"zeta", "deep", "e.slave"}) + " slave 4",
          "file " + below({"zeta", "deep", "icon.info"}) + " other 4"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(walked(top, c.every_file), c.items) << c.name;
    }
}

// A link to a folder below the top would loop back to the top; a link to a file is a file.
TEST(Walk, PassesOverLinksToFoldersUnlessAskedAndFollowsLinksToFiles) {
    const std::string top = scratch_path("walk_links");
    ASSERT_TRUE(make_folder(top));
    ASSERT_TRUE(make_folder(top + below({"inner"})));
    ASSERT_TRUE(make_file(top + below({"inner", "game.slave"}), a_slave()));
    const std::string back = top + below({"inner", "back"});
    const std::string linked = top + below({"inner", "linked.slave"});
    if (!make_link(back, top, true) ||
        !make_link(linked, top + below({"inner", "game.slave"}), false))
        GTEST_SKIP() << "this host makes no links here";
    if (!is_folder(back) || record_of_file(linked).outcome != OUTCOME_SLAVE)
        GTEST_SKIP() << "the links this host made lead nowhere";
    const std::string size = std::to_string(a_slave().size());
    EXPECT_EQ(
        walked(top, true),
        (std::vector<std::string>{"file " + below({"inner", "game.slave"}) + " slave " + size,
                                  "file " + below({"inner", "linked.slave"}) + " slave " + size}));
    // With links followed, the link back to the top is a folder loop, not entered again.
    EXPECT_EQ(walked(top, false, true),
              (std::vector<std::string>{"file " + below({"inner", "game.slave"}) + " slave",
                                        "file " + below({"inner", "linked.slave"}) + " slave",
                                        "loop " + below({"inner", "back"})}));
    // The top itself is followed when it is a link.
    EXPECT_EQ(walked(back, false),
              (std::vector<std::string>{"file " + below({"inner", "game.slave"}) + " slave",
                                        "file " + below({"inner", "linked.slave"}) + " slave"}));
}

// Each PATH's names go on with the separator it last holds, '\\' where it holds none, so that no
// path mixes the two.
TEST(Walk, JoinsNamesWithTheSeparatorThePathLastHolds) {
    const std::string top = scratch_path("walk_separators");
    ASSERT_TRUE(make_folder(top));
    ASSERT_TRUE(make_folder(top + below({"sub"})));
    ASSERT_TRUE(make_file(top + below({"a.slave"}), bytes_of("a")));
    ASSERT_TRUE(make_file(top + below({"sub", "b.slave"}), bytes_of("b")));
    std::string forward = top;
    for (char& c : forward)
        c = c == '\\' ? '/' : c;
    const std::string parent = top.substr(0, top.rfind('\\'));
    const std::string drive = top.substr(0, 2);
    ASSERT_EQ(drive[1], ':') << top;
    const struct {
        const char* name;
        std::string top;
        std::string cwd;  // the current folder for a relative top
        std::vector<std::string> paths;
    } cases[] = {
        {"backslashes", top, "", {top + "\\a.slave", top + "\\sub\\b.slave"}},
        {"slashes", forward, "", {forward + "/a.slave", forward + "/sub/b.slave"}},
        {"backslashes, then a slash last", top + "/", "", {top + "/a.slave", top + "/sub/b.slave"}},
        {"slashes, then a backslash last",
         forward + "\\",
         "",
         {forward + "\\a.slave", forward + "\\sub\\b.slave"}},
        {"a name alone",
         "walk_separators",
         parent,
         {"walk_separators\\a.slave", "walk_separators\\sub\\b.slave"}},
        {"the current folder", ".", top, {".\\a.slave", ".\\sub\\b.slave"}},
        {"a drive alone", drive, top, {drive + "a.slave", drive + "sub\\b.slave"}},
    };
    wchar_t was[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, was), 0u);
    for (const auto& c : cases) {
        if (!c.cwd.empty()) {
            std::wstring wide;
            ASSERT_TRUE(wide_of_wtf8(c.cwd.c_str(), &wide));
            ASSERT_TRUE(SetCurrentDirectoryW(wide.c_str())) << c.name;
        }
        std::vector<std::string> paths;
        walk_folder(c.top, WalkOptions{}, [&](const WalkItem& item) {
            paths.push_back(item.event == WALK_FILE ? item.path : "failed " + item.path);
            return true;
        });
        SetCurrentDirectoryW(was);
        EXPECT_EQ(paths, c.paths) << c.name;
    }
}

// A path far past the 260 units of a short Windows path is walked, and each file it finds opens.
TEST(Walk, ReachesAndOpensFilesPastTheShortPathLimit) {
    std::string folder = scratch_path("walk_long");
    ASSERT_TRUE(make_folder(folder));
    const std::string top = folder;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back(std::string(40, static_cast<char>('a' + i)));
        folder += SEPARATOR + names.back();
        ASSERT_TRUE(make_folder(folder)) << folder.size();
    }
    names.push_back("deep.slave");
    const std::string file = top + below(names);
    ASSERT_GT(file.size(), 500u);
    ASSERT_TRUE(make_file(file, a_slave()));
    // A folder listed ahead is held by a thread and opened as the walk opens it.
    for (const unsigned ahead : {0u, 8u}) {
        WalkOptions options;
        options.folders_ahead = ahead;
        std::vector<std::string> paths;
        walk_folder(top, options, [&](const WalkItem& item) {
            paths.push_back(item.path + ": " + read_in_walk(item));
            return true;
        });
        ASSERT_EQ(paths, std::vector<std::string>{file + ": " + std::to_string(a_slave().size())})
            << ahead << " listed ahead";
    }
    EXPECT_EQ(record_of_file(file).outcome, OUTCOME_SLAVE);
    EXPECT_TRUE(is_folder(folder));
    remove_path(file, false);
    for (; folder.size() > top.size(); folder.resize(folder.rfind(SEPARATOR)))
        remove_path(folder, true);
}

// A subfolder removed while the walk is in the one before it is answered as the tree then stands:
// gone where the removal came first, listed where a thread listing ahead held it first and the
// removal failed; and where no thread lists ahead, always gone. Every folder comes away once the
// walk returns, whatever it held.
TEST(Walk, SubfolderRemovedWhileTheWalkIsInAnotherIsAnsweredAsTheTreeThenStands) {
    const std::string top = scratch_path("walk_removed");
    ASSERT_TRUE(make_folder(top));
    const std::vector<std::string> later = {"c", "d", "e"};
    for (const unsigned ahead : {0u, 8u}) {
        ASSERT_TRUE(make_folder(top + below({"b"})));
        ASSERT_TRUE(make_file(top + below({"b", "x.slave"}), bytes_of("x")));
        for (const std::string& name : later)
            ASSERT_TRUE(make_folder(top + below({name})));
        std::vector<bool> removed;
        std::vector<std::string> items;
        WalkOptions options;
        options.folders_ahead = ahead;
        walk_folder(top, options, [&](const WalkItem& item) {
            const std::string path = item.path.substr(top.size());
            items.push_back(item.event == WALK_FAILED
                                ? "failed " + path + ": " + system_error_text(item.error)
                                : "file " + path);
            if (path == below({"b", "x.slave"})) {
                for (const std::string& name : later) {
                    std::wstring wide;
                    removed.push_back(wide_of_wtf8((top + below({name})).c_str(), &wide) &&
                                      RemoveDirectoryW(system_path(wide).c_str()));
                }
            }
            return true;
        });
        ASSERT_EQ(removed.size(), later.size()) << ahead << " listed ahead";
        std::vector<std::string> expected = {"file " + below({"b", "x.slave"})};
        for (std::size_t i = 0; i < later.size(); ++i) {
            if (removed[i])
                expected.push_back("failed " + below({later[i]}) + ": " +
                                   system_error_text(ENOENT));
        }
        EXPECT_EQ(items, expected) << ahead << " listed ahead";
        if (ahead == 0) {
            EXPECT_EQ(removed, std::vector<bool>(later.size(), true));
        }
        remove_path(top + below({"b", "x.slave"}), false);
        for (const char* name : {"b", "c", "d", "e"}) {
            std::wstring wide;
            ASSERT_TRUE(wide_of_wtf8((top + below({name})).c_str(), &wide));
            const bool gone = RemoveDirectoryW(system_path(wide).c_str()) ||
                              GetLastError() == ERROR_FILE_NOT_FOUND;
            EXPECT_TRUE(gone) << top + below({name}) << ", " << ahead << " listed ahead";
        }
    }
}

// A name holding a lone surrogate, which no UTF-8 can hold, comes as WTF-8 and names its file.
TEST(Walk, NameThatIsNotUtf16ComesAsWtf8AndOpensAgain) {
    const std::string top = scratch_path("walk_wtf8");
    ASSERT_TRUE(make_folder(top));
    const std::wstring name = L"lone\xD800.slave";
    std::wstring wide_top;
    ASSERT_TRUE(wide_of_wtf8(top.c_str(), &wide_top));
    const HANDLE file = CreateFileW((wide_top + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "this host's file system takes no name that is not UTF-16";
    const Bytes slave = a_slave();
    DWORD written = 0;
    WriteFile(file, slave.data(), static_cast<DWORD>(slave.size()), &written, nullptr);
    CloseHandle(file);
    std::vector<std::string> paths;
    std::vector<std::string> reads;
    walk_folder(top, WalkOptions{}, [&](const WalkItem& item) {
        paths.push_back(item.path);
        reads.push_back(read_in_walk(item));
        return true;
    });
    const std::string found = top + SEPARATOR + "lone\xED\xA0\x80.slave";
    if (paths.size() == 1 && paths[0] != found)
        GTEST_SKIP() << "this host's file system keeps no lone surrogate: " << paths[0];
    EXPECT_EQ(paths, std::vector<std::string>{found});
    EXPECT_EQ(reads, std::vector<std::string>{std::to_string(slave.size())});
    if (!paths.empty()) {
        EXPECT_EQ(record_of_file(paths[0]).outcome, OUTCOME_SLAVE);
    }
    DeleteFileW((wide_top + L"\\" + name).c_str());
}

// Files read ahead by any number of readers are given in the walk's order, each with its own
// bytes, as one at a time gives them; a file past the bound of bytes in flight is read alone;
// a visit that ends the walk ends it there; and every folder's handle and its copies are closed
// once the walk returns, so that the folder can be removed.
TEST(Walk, FilesReadAheadAreGivenInTheWalksOrderWithTheirOwnBytes) {
    const std::string top = scratch_path("walk_ahead");
    ASSERT_TRUE(make_folder(top));
    const Bytes slave = a_slave();
    for (int folder = 0; folder < 12; ++folder) {
        const std::string here = top + SEPARATOR + "f" + std::to_string(10 + folder);
        ASSERT_TRUE(make_folder(here));
        for (int i = 0; i < 20; ++i) {
            Bytes content = slave;
            content.insert(content.end(), static_cast<std::size_t>(i),
                           static_cast<unsigned char>(folder));
            ASSERT_TRUE(
                make_file(here + SEPARATOR + "s" + std::to_string(10 + i) + ".slave", content));
        }
        Bytes large = slave;
        large.resize(64 << 10, static_cast<unsigned char>(folder));
        ASSERT_TRUE(make_file(here + SEPARATOR + "large.slave", large));
        ASSERT_TRUE(make_file(here + SEPARATOR + "empty.slave", Bytes{}));
        ASSERT_TRUE(make_file(here + SEPARATOR + "notes.txt", slave));
    }
    const auto read_ahead = [&](unsigned reads, std::size_t stop_at, bool* ended) {
        std::vector<std::string> lines;
        ReadAheadOptions ahead;
        ahead.reads_in_flight = reads;
        ahead.byte_bound = 16 << 10;
        *ended = !walk_folder_reading_ahead(
            top, WalkOptions{}, ahead,
            [](const WalkItem& item) { return item.named_slave ? READ_WHOLE : READ_NONE; },
            [&](const WalkItem& item, LoadedFile* loaded) {
                std::string line = item.path.substr(top.size()) + " ";
                if (loaded != nullptr) {
                    line += load_text(loaded->result, loaded->slave);
                } else {
                    SlaveFile own;
                    const LoadResult result = load_opened_slave(
                        open_slave_file_in(item.folder, item.name, item.listed_as_link), &own);
                    line += load_text(result, own);
                }
                lines.push_back(line);
                return lines.size() < stop_at;
            });
        return lines;
    };
    bool ended = false;
    const std::vector<std::string> one = read_ahead(1, SIZE_MAX, &ended);
    ASSERT_EQ(one.size(), 12u * 22u);
    EXPECT_FALSE(ended);
    EXPECT_EQ(one[0], below({"f10", "empty.slave"}) + " " +
                          std::string(load_failure_text(LOAD_READ_FAILED)) + ": " +
                          system_error_text(0));
    for (const unsigned reads : {2u, 8u, 64u}) {
        EXPECT_EQ(read_ahead(reads, SIZE_MAX, &ended), one) << reads << " reads in flight";
        EXPECT_FALSE(ended) << reads << " reads in flight";
        const std::vector<std::string> cut = read_ahead(reads, 50, &ended);
        EXPECT_EQ(cut, std::vector<std::string>(one.begin(), one.begin() + 50))
            << reads << " reads in flight, ended at 50";
        EXPECT_TRUE(ended) << reads << " reads in flight, ended at 50";
    }
    // The walk holds each folder against removal: every one comes away once no handle or copy
    // of it is left open.
    for (int folder = 0; folder < 12; ++folder) {
        const std::string here = top + SEPARATOR + "f" + std::to_string(10 + folder);
        for (int i = 0; i < 20; ++i)
            remove_path(here + SEPARATOR + "s" + std::to_string(10 + i) + ".slave", false);
        for (const char* name : {"large.slave", "empty.slave", "notes.txt"})
            remove_path(here + SEPARATOR + name, false);
        std::wstring wide;
        ASSERT_TRUE(wide_of_wtf8(here.c_str(), &wide));
        EXPECT_TRUE(RemoveDirectoryW(system_path(wide).c_str()))
            << here << ": " << system_error_text(errno_of_system_error(GetLastError()));
    }
}

}  // namespace
