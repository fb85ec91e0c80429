// capture.cc - collects what a printing function writes to its stream.
#include "tests/capture.h"

std::string capture_output(const std::function<void(std::FILE*)>& print) {
    std::FILE* stream = std::tmpfile();
    if (stream == nullptr)
        return "<no temporary file>";
    print(stream);
    std::string text;
    std::rewind(stream);
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        text.append(chunk, got);
    std::fclose(stream);
    return text;
}
