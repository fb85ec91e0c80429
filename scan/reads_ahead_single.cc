// reads_ahead_single.cc - the walk with its files read ahead, for a build without threads: the
// walk's own road, each file opened and read by the visit when its turn comes, whatever the
// reads in flight asked for.
#include "scan/reads_ahead.h"

unsigned default_reads_in_flight() {
    return 1;
}

bool walk_folder_reading_ahead(const std::string& top, const WalkOptions& options,
                               const ReadAheadOptions& ahead, const ReadWanted& wanted,
                               const LoadedVisit& visit) {
    (void)ahead, (void)wanted;
    return walk_folder(top, options, [&](const WalkItem& item) { return visit(item, nullptr); });
}
