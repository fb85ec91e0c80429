// load.cc - loading a slave file whole into memory.
#include "slave/load.h"

#include <cstdlib>

#include "display/display.h"
#include "slave/file_access.h"

namespace {

void print_path_message(std::FILE* out, const char* message, const char* path) {
    std::fputs(message, out);
    print_path(out, path);
    std::fputs("\n\n", out);
}

}  // namespace

bool slave_size_allocated(std::uint64_t size) {
    // A size that cannot be held in memory on this host is an allocation failure.
    return size <= SLAVE_SIZE_LIMIT && size < SIZE_MAX;
}

std::int64_t file_size(std::FILE* out, std::FILE* file) {
    if (seek_file(file, 0, SEEK_END) != 0) {
        std::fputs("Couldn't determine filesize!\n\n", out);
        return -1;
    }
    const std::int64_t size = tell_file(file);
    if (seek_file(file, 0, SEEK_SET) != 0) {
        std::fputs("Couldn't seek to beginning of file!\n\n", out);
        return -1;
    }
    return size;
}

bool load_slave(std::FILE* out, const char* path, SlaveFile* slave) {
    slave->file = open_slave_file(path);
    if (slave->file == nullptr) {
        print_path_message(out, "Couldn't open file ", path);
        return false;
    }

    const std::int64_t size = file_size(out, slave->file);
    if (size < 0)
        return false;

    const auto wanted = static_cast<std::uint64_t>(size);
    if (slave_size_allocated(wanted))
        slave->buffer =
            static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(wanted) + 1, 1));
    if (slave->buffer == nullptr) {
        std::fputs("Couldn't allocate enough memory!\n\n", out);
        return false;
    }

    slave->size = static_cast<std::size_t>(size);
    advise_large_buffer(slave->buffer, slave->size + 1);
    // One item of the whole size: an empty file yields no item and fails here too.
    if (std::fread(slave->buffer, slave->size, 1, slave->file) != 1) {
        print_path_message(out, "Couldn't read file ", path);
        return false;
    }
    return true;
}

void release_slave(SlaveFile* slave) {
    std::free(slave->buffer);
    if (slave->file != nullptr)
        std::fclose(slave->file);
    *slave = SlaveFile{};
}
