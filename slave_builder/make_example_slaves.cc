// make_example_slaves.cc - writes the example slaves into a folder.
//
// Usage: make_example_slaves DIR
#include <cstdio>
#include <string>

#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_example_slaves DIR\n", stderr);
        return 2;
    }
    for (const ExampleSlave& example : example_slaves()) {
        const std::string path = std::string(argv[1]) + "/" + example.name + ".slave";
        if (!write_file(path, example.content)) {
            std::fprintf(stderr, "make_example_slaves: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
