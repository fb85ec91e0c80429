// reads_ahead_host.h - what the reads in flight take from the host: copies of a held folder,
// the spare descriptors or handles, the processors, and whether archives are read ahead.
//
// reads_ahead.cc holds the queue, the readers, the walk's thread and the inspection in order,
// alike on every host with threads; each platform file (reads_ahead_posix.cc,
// reads_ahead_win32.cc) defines these few functions for its system. Only those files include it.
#ifndef PELLMOR_SCAN_READS_AHEAD_HOST_H
#define PELLMOR_SCAN_READS_AHEAD_HOST_H

#include "scan/reads_ahead.h"
#include "scan/walk.h"
#include "slave/file_access.h"

/// Copies the walk's held folder into `copy`, which stays open once the walk closes its own;
/// false where the host gives no copy.
bool copy_held_folder(HeldFolder folder, HeldFolder* copy);

/// Closes a copy made by copy_held_folder.
void close_held_folder(HeldFolder copy);

/// The descriptors (or handles) the readers and the folders' copies may hold for `ahead`'s reads
/// in flight, and in `listing` the folders the walk lists ahead, from `options`. Fewer than 2:
/// the walk reads its files alone.
long reads_ahead_descriptors(const WalkOptions& options, const ReadAheadOptions& ahead,
                             WalkOptions* listing);

/// Readies the host's allocator for buffers read in one thread and freed in another.
void prepare_reads_ahead_memory();

/// The processors this process may run on.
unsigned host_processors();

/// The folders listed ahead for `ahead`'s reads in flight, where the host has room for them: as
/// many, at most twice the processors and at least 4. Alike on every host (reads_ahead.cc).
unsigned folders_listed_ahead(const ReadAheadOptions& ahead);

/// Whether the readers make archives' records (ReadAheadOptions::read_opened); where not, every
/// archive is left to the inspection, which reads it in place.
bool host_reads_archives_ahead();

#endif
