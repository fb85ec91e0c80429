// reads_ahead.h - a folder walk whose files are opened and read ahead of their inspection, by a
// small pool of threads, and given back in the walk's own order.
//
// The walk runs in a thread of its own, so that the next folders are listed while files are
// read; the readers take the files it gives in order and load each with the loader the report
// uses, and inspect it where asked, or make an archive's records, from a copy of the descriptor
// of the folder it was listed in, held until its last file is read. What one inspecting thread is
// given is exactly what walk_folder gives, item for item and error for error: only when each call
// is made changes. Two bounds hold it: the bytes of the files read and not yet inspected (a file
// larger than the bound is read alone), and the descriptors it holds beside the walk's own, taken
// from what the process may still open. With one read in flight, or where the host cannot spare the
// descriptors, it is walk_folder itself. One implementation for hosts with threads (reads_ahead.cc,
// with the host's side in reads_ahead_posix.cc or reads_ahead_win32.cc, which reads no archive
// ahead) and one without (reads_ahead_single.cc), chosen by the build.
#ifndef PELLMOR_SCAN_READS_AHEAD_H
#define PELLMOR_SCAN_READS_AHEAD_H

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "scan/record.h"
#include "scan/walk.h"
#include "slave/load.h"

/// The bytes of files read and not yet inspected, past which no other file is read ahead; a
/// file this large or larger is read only once every file before it has been inspected.
inline constexpr std::size_t READ_AHEAD_BYTES = std::size_t{64} << 20;

/// The most reads in flight that --jobs takes.
inline constexpr unsigned MOST_READS_IN_FLIGHT = 256;

/// The reads in flight where none are asked for: twice the processors, and never fewer than 8,
/// since a read waits on the disk or the share far more than it works.
unsigned default_reads_in_flight();

/// A file of the walk as a reader left it: the loader's result and what it took, the buffer and
/// the size it measured; the file itself is closed once read, to spare its descriptor. A file
/// read by ReadAheadOptions::read_opened holds the records it made instead (`records_made`), and
/// one read whole and inspected by ReadAheadOptions::inspect_read its one record, its buffer
/// given back.
struct LoadedFile {
    LoadResult result;
    SlaveFile slave;
    bool records_made = false;
    std::vector<SlaveRecord> records;
};

/// How a file of the walk is read ahead: not at all, and the visit opens it itself from the
/// folder its item holds, which stays open until the visit returns; whole, by the loader; or
/// into records by ReadAheadOptions::read_opened.
enum ReadWay { READ_NONE, READ_WHOLE, READ_OPENED };

using ReadWanted = std::function<ReadWay(const WalkItem&)>;

/// Makes the records of the file `path` of the walk, just opened as `file` (null where it could
/// not be, errno saying why), which it closes, into `records`, holding at most `bound` bytes
/// and saying in `held` how many it holds. False where it would hold more or `stopping` is
/// set: the visit then reads the file itself. Called from the readers' threads.
using OpenedRead = std::function<bool(const std::string& path, std::FILE* file, std::size_t bound,
                                      const std::atomic<bool>& stopping,
                                      std::vector<SlaveRecord>* records, std::size_t* held)>;

/// Makes the record of the file `path` of the walk from its load, `loaded`, as the visit would
/// make it from the same load; the inspection may change the loaded bytes. Called from the
/// readers' threads and the inspecting thread's.
using ReadInspection = std::function<SlaveRecord(const std::string& path, LoadedFile* loaded)>;

/// Called for each item in walk order, with the file's load where it was read ahead, else null;
/// returns false to end the walk at once.
using LoadedVisit = std::function<bool(const WalkItem&, LoadedFile*)>;

struct ReadAheadOptions {
    unsigned reads_in_flight = 1;  ///< 1: walk_folder's own road, one file at a time
    std::size_t byte_bound = READ_AHEAD_BYTES;
    OpenedRead read_opened;  ///< for the files wanted READ_OPENED; where unset, none are
    /// Where set, each file read whole is inspected where it was read, so that the inspections
    /// spread over the readers, and the visit is given its record alone.
    ReadInspection inspect_read;
};

/// Walks the folder `top` as walk_folder does, with the files `wanted` takes read ahead, and
/// gives each item to `visit` from the calling thread. Returns false when `visit` ended it; every
/// thread has ended by then.
bool walk_folder_reading_ahead(const std::string& top, const WalkOptions& options,
                               const ReadAheadOptions& ahead, const ReadWanted& wanted,
                               const LoadedVisit& visit);

#endif
