// walk_amiga.cc - walking a drawer for pellmor-scan on the Amiga, with dos's Lock, Examine and
// ExNext.
//
// ExNext gives a drawer's entries in the order of its hash table, so each drawer is listed whole
// first: its files' names and its subdrawers' names, each list then sorted as the other hosts'
// walks sort. The files are given with the drawer's lock; the subdrawers wait, by name alone,
// until the walk goes down into each.
#include "scan/walk_amiga.h"

#include <cstring>
#include <utility>

#include "amiga/layer.h"

namespace {

// A FileInfoBlock's entry type: above zero a drawer, below zero a file; links are of their own
// types, which the walk passes over.
constexpr std::int32_t ST_SOFTLINK = 3;
constexpr std::int32_t ST_LINKDIR = 4;
constexpr std::int32_t ST_LINKFILE = -4;

constexpr std::uint32_t FIB_FILE_NAME = 8;
constexpr std::uint32_t FIB_SIZE = 124;

/// dos's error at the end of a drawer's entries, as IoErr gives it after ExNext.
constexpr std::int32_t ERROR_NO_MORE_ENTRIES = 232;

// Examine and ExNext fill a FileInfoBlock, which must start on a longword. One is enough: a
// drawer is listed whole before anything else is looked at.
alignas(4) unsigned char file_info[FILE_INFO_BLOCK_SIZE];

struct Entry {
    Text name;
    std::int64_t size;
};

// One drawer on the way down: its lock, its subdrawers still to walk, and where its path ends.
struct Level {
    Bptr lock;
    List<Text> drawers;
    std::size_t next;
    std::size_t path_end;
};

struct Walk {
    bool every_file;
    DrawerVisit visit;
    void* context;
    Text path;
    List<Level> levels;
};

// Byte for byte, as unsigned bytes, a name that is the start of another first.
bool name_before(const Text& a, const Text& b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = std::memcmp(a.data(), b.data(), n);
    return c != 0 ? c < 0 : a.size() < b.size();
}

// Insertion sorts: a drawer's entries are few, and moving a Text moves three words.
void sort_names(List<Text>* names) {
    for (std::size_t i = 1; i < names->size(); ++i) {
        for (std::size_t j = i; j > 0 && name_before((*names)[j], (*names)[j - 1]); --j)
            std::swap((*names)[j], (*names)[j - 1]);
    }
}

void sort_entries(List<Entry>* entries) {
    for (std::size_t i = 1; i < entries->size(); ++i) {
        for (std::size_t j = i; j > 0 && name_before((*entries)[j].name, (*entries)[j - 1].name);
             --j)
            std::swap((*entries)[j], (*entries)[j - 1]);
    }
}

void join(Text* path, const char* name) {
    const std::size_t n = path->size();
    if (n > 0 && (*path)[n - 1] != '/' && (*path)[n - 1] != ':')
        *path += '/';
    *path += name;
}

bool report_failure(Walk* w, std::int32_t error) {
    const DrawerItem item{WALK_FAILED, w->path, false, -1, error, 0, ""};
    return w->visit(w->context, item);
}

// Reads the drawer locked as `lock` whole: its files that the walk gives into `files`, its
// subdrawers into `drawers`. False with dos's error where it cannot be read to its end.
bool read_drawer(Bptr lock, bool every_file, List<Entry>* files, List<Text>* drawers,
                 std::int32_t* error) {
    if (dos_Examine(lock, file_info) == 0) {
        *error = dos_IoErr();
        return false;
    }
    while (dos_ExNext(lock, file_info) != 0) {
        if (break_requested())
            return true;  // the walk sees the break as it gives the first file
        const auto type = static_cast<std::int32_t>(long_at(file_info, FIB_DIR_ENTRY_TYPE));
        const char* name = reinterpret_cast<const char*>(file_info + FIB_FILE_NAME);
        const std::size_t length = std::strlen(name);
        if (type == ST_SOFTLINK || type == ST_LINKDIR || type == ST_LINKFILE)
            continue;
        if (type > 0) {
            drawers->push_back(name);
            continue;
        }
        if (has_name_ending(name, length, ".info"))
            continue;
        if (every_file || has_slave_name(name, length))
            files->push_back(Entry{name, static_cast<std::int32_t>(long_at(file_info, FIB_SIZE))});
    }
    *error = dos_IoErr();
    return *error == ERROR_NO_MORE_ENTRIES;
}

// Lists the drawer locked as `lock`, whose path is w->path, gives each of its files in order and
// keeps its subdrawers in `level`. False when the walk is to end.
bool list_drawer(Walk* w, Level* level) {
    List<Entry> files;
    std::int32_t error = 0;
    if (!read_drawer(level->lock, w->every_file, &files, &level->drawers, &error)) {
        level->drawers.clear();
        return report_failure(w, error);
    }
    sort_entries(&files);
    sort_names(&level->drawers);
    for (const Entry& file : files) {
        if (break_requested())
            return false;
        w->path.resize(level->path_end);
        join(&w->path, file.name.c_str());
        const DrawerItem item{WALK_FILE,
                              w->path,
                              has_slave_name(file.name.data(), file.name.size()),
                              w->every_file ? file.size : -1,
                              0,
                              level->lock,
                              file.name.c_str()};
        if (!w->visit(w->context, item))
            return false;
    }
    w->path.resize(level->path_end);
    return true;
}

// Gives back every lock the walk holds.
void unlock_levels(Walk* w) {
    while (!w->levels.empty()) {
        dos_UnLock(w->levels[w->levels.size() - 1].lock);
        w->levels.resize(w->levels.size() - 1);
    }
}

// The walk from the top's level down, each level's subdrawers in turn.
bool walk_levels(Walk* w) {
    bool going = true;
    while (going && !w->levels.empty()) {
        Level& level = w->levels[w->levels.size() - 1];
        if (level.next == level.drawers.size()) {
            dos_UnLock(level.lock);
            w->levels.resize(w->levels.size() - 1);
            continue;
        }
        if (break_requested())
            return false;
        const Text& name = level.drawers[level.next++];
        w->path.resize(level.path_end);
        join(&w->path, name.c_str());
        const Bptr was = dos_CurrentDir(level.lock);
        const Bptr lock = dos_Lock(name.c_str(), ACCESS_READ);
        const std::int32_t error = lock == 0 ? dos_IoErr() : 0;
        dos_CurrentDir(was);
        if (lock == 0) {
            going = report_failure(w, error);
            continue;
        }
        w->levels.push_back(Level{lock, {}, 0, w->path.size()});
        if (w->levels.size() != 0 && w->levels[w->levels.size() - 1].lock != lock) {
            dos_UnLock(lock);  // no memory for the level
            return false;
        }
        going = list_drawer(w, &w->levels[w->levels.size() - 1]);
    }
    return going;
}

}  // namespace

bool is_drawer(const char* path) {
    const Bptr lock = dos_Lock(path, ACCESS_READ);
    if (lock == 0)
        return false;
    const bool examined = dos_Examine(lock, file_info) != 0;
    dos_UnLock(lock);
    const auto type = static_cast<std::int32_t>(long_at(file_info, FIB_DIR_ENTRY_TYPE));
    return examined && type > 0 && type != ST_SOFTLINK && type != ST_LINKDIR;
}

bool walk_drawer(const Text& top, bool every_file, DrawerVisit visit, void* context) {
    Walk w{every_file, visit, context, top, {}};
    const Bptr lock = dos_Lock(top.c_str(), ACCESS_READ);
    if (lock == 0)
        return report_failure(&w, dos_IoErr());
    w.levels.push_back(Level{lock, {}, 0, w.path.size()});
    if (w.levels.empty()) {
        dos_UnLock(lock);
        return false;
    }
    bool going = list_drawer(&w, &w.levels[0]);
    if (going)
        going = walk_levels(&w);
    unlock_levels(&w);
    return going && !break_requested();
}
