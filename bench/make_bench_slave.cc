// make_bench_slave.cc - writes one slave file for the benchmarks.
//
// Usage: make_bench_slave typical PATH
//        make_bench_slave FILLER SIZE PATH
//        make_bench_slave collection GAMES FOLDER
//        make_bench_slave games GAMES FOLDER
// FILLER is random, dollars, threes, dollar-ve, digits-3318 or near-magic; SIZE is in bytes; a
// collection holds four files a game, its slave among them, in FOLDER, which must exist; games
// are folders of a game's files each, one to be packed into one archive.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_slaves.h"

namespace {

int usage() {
    std::fputs(
        "usage: make_bench_slave typical PATH\n"
        "       make_bench_slave FILLER SIZE PATH\n"
        "       make_bench_slave collection GAMES FOLDER\n"
        "       make_bench_slave games GAMES FOLDER\n",
        stderr);
    return 2;
}

int cannot_write(const char* path) {
    std::fprintf(stderr, "make_bench_slave: cannot write %s\n", path);
    return 1;
}

// Closes `file` and turns the outcome of writing it into an exit status.
int written(std::FILE* file, bool ok, const char* path) {
    if (std::fclose(file) != 0 || !ok)
        return cannot_write(path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "typical") {
        std::FILE* file = std::fopen(argv[2], "wb");
        if (file == nullptr)
            return cannot_write(argv[2]);
        const Bytes slave = typical_slave();
        return written(file, std::fwrite(slave.data(), slave.size(), 1, file) == 1, argv[2]);
    }
    FillerKind kind;
    const bool collection = argc == 4 && std::string(argv[1]) == "collection";
    const bool games = argc == 4 && std::string(argv[1]) == "games";
    if (argc != 4 || (!collection && !games && !filler_by_name(argv[1], &kind)))
        return usage();
    char* end = nullptr;
    const unsigned long long size = std::strtoull(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0')
        return usage();
    if (collection)
        return write_bench_collection(argv[3], static_cast<unsigned>(size)) ? 0
                                                                            : cannot_write(argv[3]);
    if (games)
        return write_bench_games(argv[3], static_cast<unsigned>(size)) ? 0 : cannot_write(argv[3]);
    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr)
        return cannot_write(argv[3]);
    return written(file, write_bench_slave(file, kind, size), argv[3]);
}
