// kickstart_releases.h - the Kickstart release that a kickstart image's file name stands for.
//
// A slave names the images it needs as the loader's files `kickVVRRR.MODEL` (`kick40063.A600`:
// version 40, revision 63, for the A600). The release a version and revision are, the "3.1" a
// user knows, comes from one table here, which the record gives and the report may show.
#ifndef PELLMOR_SLAVE_KICKSTART_RELEASES_H
#define PELLMOR_SLAVE_KICKSTART_RELEASES_H

#include <cstddef>

/// One row of the table: the revisions `first_revision` to `last_revision` of Kickstart
/// `version` are the release `release`.
struct KickstartRelease {
    unsigned version;
    unsigned first_revision;
    unsigned last_revision;
    const char* release;
};

/// The table of Kickstart ROM versions, by version and then revision.
extern const KickstartRelease KICKSTART_RELEASES[];
extern const std::size_t KICKSTART_RELEASE_COUNT;

/// The release of the kickstart image named `name` ("3.1" for "kick40063.A600"), or "" for a
/// name not of the form `kickVVRRR.MODEL` ("kick" in any case, five digits, a dot, a model of
/// one character or more) or a version and revision the table lacks.
const char* kickstart_release(const char* name);

#endif
