// reads_ahead_win32.cc - the walk with its files read ahead on Windows, which for now keeps the
// walk's own road: each file opened and read by the visit when its turn comes.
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
