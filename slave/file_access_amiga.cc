// file_access_amiga.cc - opening and measuring a slave file on AmigaOS, through dos.
#include "slave/file_access.h"

#include <cerrno>

#include "amiga/layer.h"

namespace {

// Examine fills a FileInfoBlock, which must start on a longword.
alignas(4) unsigned char file_info[FILE_INFO_BLOCK_SIZE];

// dos's error for a drawer named where a file is wanted.
constexpr int ERROR_OBJECT_WRONG_TYPE = 212;

// Whether dos can lock `path` and calls it a file: a FileInfoBlock's entry type is below zero
// for a file. A directory is not one, nor is a device such as CON:, which opening would wait on.
// Where it is not, errno says why, as dos does.
bool is_file(const char* path) {
    const Bptr lock = dos_Lock(path, ACCESS_READ);
    if (lock == 0) {
        errno = dos_IoErr();
        return false;
    }
    const bool examined = dos_Examine(lock, file_info) != 0;
    errno = examined ? ERROR_OBJECT_WRONG_TYPE : dos_IoErr();
    dos_UnLock(lock);
    return examined && static_cast<std::int32_t>(long_at(file_info, FIB_DIR_ENTRY_TYPE)) < 0;
}

}  // namespace

// A Ctrl-C that came as the program started stops it before the slave is opened, measured and
// given memory: exec's allocation of a large buffer is no place a break can cut short.
std::FILE* open_slave_file(const char* path) {
    if (break_requested())
        return nullptr;
    return is_file(path) ? open_dos_file(path) : nullptr;
}

// The walk's file, opened from its drawer's lock as the current drawer, as another host's walk
// opens it from its folder. The walk passes over links, so none is ever followed here.
std::FILE* open_slave_file_in(HeldFolder folder, const char* name, bool) {
    const Bptr was = dos_CurrentDir(static_cast<Bptr>(folder));
    std::FILE* file = open_slave_file(name);
    dos_CurrentDir(was);
    return file;
}

// dos's Seek moves within a file of up to 2 GiB and gives the position it moved from.
int seek_file(std::FILE* file, std::int64_t offset, int whence) {
    if (offset < INT32_MIN || offset > INT32_MAX)
        return -1;
    const std::int32_t mode = whence == SEEK_END   ? OFFSET_END
                              : whence == SEEK_CUR ? OFFSET_CURRENT
                                                   : OFFSET_BEGINNING;
    return dos_Seek(dos_handle(file), static_cast<std::int32_t>(offset), mode) < 0 ? -1 : 0;
}

std::int64_t tell_file(std::FILE* file) {
    return dos_Seek(dos_handle(file), 0, OFFSET_CURRENT);
}

void advise_large_buffer(unsigned char*, std::size_t) {}
