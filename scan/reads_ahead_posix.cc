// reads_ahead_posix.cc - the host's side of the reads in flight on POSIX hosts: a folder's
// descriptor copied with F_DUPFD_CLOEXEC, the spare descriptors counted under RLIMIT_NOFILE,
// the processors of the affinity mask, and archives decoded by the readers.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>

#include "scan/reads_ahead_host.h"

namespace {

// Descriptors left to the walk (the folder it is in, the one it lists and the copy a listing
// takes, or two on its way back from the top) and to the inspecting thread (an archive, or the
// head of the queue it reads itself), with room to spare.
constexpr long WALK_DESCRIPTORS = 8;

// Buffers of at least this many bytes are mapped of their own, glibc's first threshold.
constexpr int MAPPED_BUFFER_SIZE = 128 << 10;

// Above this many descriptors the process may open, the spare ones are not counted.
constexpr long COUNTED_DESCRIPTORS = 4096;

// The descriptors the process may still open beside those it has, less the walk's own; at most
// `wanted`.
long spare_descriptors(long wanted) {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > COUNTED_DESCRIPTORS)
        return wanted;
    const long most = static_cast<long>(limit.rlim_cur);
    long open = 0;
    for (int fd = 0; fd < most; ++fd)
        open += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    return std::min(wanted, most - open - WALK_DESCRIPTORS);
}

}  // namespace

bool copy_held_folder(HeldFolder folder, HeldFolder* copy) {
    *copy = fcntl(static_cast<int>(folder), F_DUPFD_CLOEXEC, 0);
    return *copy >= 0;
}

void close_held_folder(HeldFolder copy) {
    close(static_cast<int>(copy));
}

long reads_ahead_descriptors(const WalkOptions& options, const ReadAheadOptions& ahead,
                             WalkOptions* listing) {
    // A descriptor for each read and for each of as many folders' copies, and a third of them
    // for the folders the walk lists ahead.
    const long spare = spare_descriptors(3 * static_cast<long>(ahead.reads_in_flight));
    *listing = options;
    listing->folders_ahead =
        spare >= 6 ? std::min(static_cast<unsigned>(spare / 3), folders_listed_ahead(ahead)) : 0;
    return spare - static_cast<long>(listing->folders_ahead);
}

void prepare_reads_ahead_memory() {
#if defined(__GLIBC__)
    // glibc raises its threshold for mapping a block of its own to the size of each mapped
    // block freed, and then keeps the files' buffers in the readers' arenas once they are
    // inspected: a fixed threshold gives each large buffer back to the system when it is freed,
    // so that the bound of bytes in flight bounds the memory too.
    mallopt(M_MMAP_THRESHOLD, MAPPED_BUFFER_SIZE);
#endif
}

unsigned host_processors() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

bool host_reads_archives_ahead() {
    return true;
}
