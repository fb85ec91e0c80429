// files.cc - whole-file reads and writes for the tools and tests that make and check slaves.
#include "slave_builder/files.h"

bool write_file(const std::string& path, const std::vector<unsigned char>& content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // One item of the whole size is written, so a result of 1 means that every byte was taken.
    // Empty content skips the call, since fwrite returns 0 for a size of zero and that would read
    // as failure.
    const bool written =
        content.empty() || std::fwrite(content.data(), content.size(), 1, file) == 1;
    // fclose comes first so that the file is closed after a failed write too; buffered bytes may
    // fail to reach the file only at this point.
    return std::fclose(file) == 0 && written;
}

std::string read_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::string();
    std::string text = read_stream(file);
    std::fclose(file);
    return text;
}

std::string read_stream(std::FILE* stream) {
    std::string text;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        text.append(chunk, got);
    return text;
}

int write_files_into_folder(const char* tool, int argc, char** argv,
                            const std::vector<NamedFile>& files) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", tool);
        return 2;
    }
    // Stops at the first failure; files already written stay in the folder.
    for (const NamedFile& file : files) {
        const std::string path = std::string(argv[1]) + "/" + file.name;
        if (!write_file(path, file.content)) {
            std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
            return 1;
        }
    }
    return 0;
}
