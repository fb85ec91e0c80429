// reads_ahead_win32.cc - the host's side of the reads in flight on Windows: a folder's handle
// copied with DuplicateHandle, a budget under the C runtime's streams, the processors of every
// group, and archives left to the inspection.
#include <stdio.h>

#include <algorithm>

#include "scan/reads_ahead_host.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Streams left to the standard ones and to the inspecting thread (an archive, or the head of
// the queue it reads itself), with room to spare.
constexpr long WALK_DESCRIPTORS = 8;

// The streams the C runtime may hold at once, less those kept for the standard ones and the
// inspection; at most `wanted`. The system's handles are not so bounded, but each copy of a
// folder is counted with the streams all the same, so that the queue holds no more of them.
long spare_descriptors(long wanted) {
    return std::min(wanted, static_cast<long>(_getmaxstdio()) - WALK_DESCRIPTORS);
}

}  // namespace

bool copy_held_folder(HeldFolder folder, HeldFolder* copy) {
    const HANDLE process = GetCurrentProcess();
    HANDLE handle;
    if (!DuplicateHandle(process, reinterpret_cast<HANDLE>(folder), process, &handle, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    *copy = reinterpret_cast<HeldFolder>(handle);
    return true;
}

void close_held_folder(HeldFolder copy) {
    CloseHandle(reinterpret_cast<HANDLE>(copy));
}

long reads_ahead_descriptors(const WalkOptions& options, const ReadAheadOptions& ahead,
                             WalkOptions* listing) {
    // A stream for each read and a handle for each of as many folders' copies. The folders
    // listed ahead hold handles and no stream, so they take nothing from these: one handle each
    // until the walk comes to it, and one search handle more for each thread while it lists, at
    // most 64 and 64 at 256 reads in flight.
    *listing = options;
    listing->folders_ahead = folders_listed_ahead(ahead);
    return spare_descriptors(2 * static_cast<long>(ahead.reads_in_flight));
}

void prepare_reads_ahead_memory() {}

// The processors this process may run on, in every group.
unsigned host_processors() {
    const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? static_cast<unsigned>(active) : 1;
}

// An archive is left to the inspection, which reads it in place.
bool host_reads_archives_ahead() {
    return false;
}
