// capture.cc - collects what a printing function writes to its stream.
#include "tests/capture.h"

#include "tests/run_pellmor.h"

std::string capture_output(const std::function<void(std::FILE*)>& print) {
    // A file in this test process's own folder rather than tmpfile(), which on Windows makes
    // its file in the root folder of the current drive: that may be refused, and test
    // processes running side by side were seen to clash there under Wine.
    static int serial = 0;
    const std::string path = scratch_path("capture" + std::to_string(++serial));
    std::FILE* stream = std::fopen(path.c_str(), "w+b");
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
    std::remove(path.c_str());
    return text;
}
