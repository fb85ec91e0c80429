// files.h - whole-file reads and writes for the tools and tests that make and check slaves.
#ifndef PELLMOR_SLAVE_BUILDER_FILES_H
#define PELLMOR_SLAVE_BUILDER_FILES_H

#include <cstdio>
#include <string>
#include <vector>

/// Writes the `content` bytes to `path`; returns false when that fails.
bool write_file(const std::string& path, const std::vector<unsigned char>& content);

/// Every byte of the file at `path`; empty when it cannot be read.
std::string read_file(const std::string& path);

/// Every byte left in `stream`, from its current position on.
std::string read_stream(std::FILE* stream);

/// A file to write into a folder: its name there and its bytes.
struct NamedFile {
    std::string name;
    std::vector<unsigned char> content;
};

/// The main of a tool `tool` whose one argument is a folder: writes `files` into it. Returns 0,
/// or 1 naming a file that could not be written, or 2 with the usage line for any other command
/// line.
int write_files_into_folder(const char* tool, int argc, char** argv,
                            const std::vector<NamedFile>& files);

#endif
