// make_example_slaves.cc - writes the example slaves into a folder.
//
// Usage: make_example_slaves DIR
#include <vector>

#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"

int main(int argc, char** argv) {
    std::vector<NamedFile> files;
    for (const ExampleSlave& example : example_slaves())
        files.push_back({example.name + ".slave", example.content});
    return write_files_into_folder("make_example_slaves", argc, argv, files);
}
