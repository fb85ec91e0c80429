// kickstart_releases_test.cc - the release that each kickstart image's name stands for.
#include "slave/kickstart_releases.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ReleaseCase {
    const char* name;
    const char* release;
};

// The published ROMs, at least one of each row of the table and both sides of 37's two
// releases, then names of other forms and versions that no ROM has.
TEST(KickstartReleases, EachNameGivesItsRelease) {
    const ReleaseCase cases[] = {
        {"kick30000.A1000", "1.0"},
        {"kick31034.A1000", "1.1"},
        {"kick32034.A1000", "1.1"},
        {"kick33166.A1000", "1.2"},
        {"kick33180.A500", "1.2"},
        {"kick33192.A1000", "1.2"},
        {"kick34005.A500", "1.3"},
        {"kick35005.A2024", "1.3"},
        {"kick36015.A3000", "2.0"},
        {"kick36016.A3000", "2.0"},
        {"kick36028.A3000", "2.0"},
        {"kick37175.A500", "2.04"},
        {"kick37210.A500", "2.04"},
        {"kick37298.A500", "2.04"},
        {"kick37299.A600", "2.05"},
        {"kick37300.A600", "2.05"},
        {"kick37350.A600", "2.05"},
        {"kick39106.A1200", "3.0"},
        {"kick39106.A4000", "3.0"},
        {"kick40055.A3000", "3.1"},
        {"kick40060.CD32", "3.1"},
        {"kick40062.A3000", "3.1"},
        {"kick40063.A600", "3.1"},
        {"kick40068.A1200", "3.1"},
        {"kick40068.A4000", "3.1"},
        {"kick40070.A4000", "3.1"},
        {"kick46143.A1200", "3.1.4"},
        {"kick47096.A1200", "3.2"},
        {"KICK40063.A600", "3.1"},
        {"Kick34005.a500", "1.3"},
        {"kick40068.A1200.rom", "3.1"},
        // Versions that are no released ROM.
        {"kick29000.A1000", ""},
        {"kick38000.A3000", ""},
        {"kick44005.A1200", ""},
        {"kick45057.A1200", ""},
        {"kick48000.A1200", ""},
        // Names of another form.
        {"", ""},
        {"kick", ""},
        {"kick40063", ""},
        {"kick40063.", ""},
        {"kick4063.A600", ""},
        {"kick400630.A600", ""},
        {"kick4006x.A600", ""},
        {"kick 40063.A600", ""},
        {"rom40063.A600", ""},
        {"kick40063_A600", ""},
        {"kick40063A.600", ""},
    };
    for (const ReleaseCase& c : cases)
        EXPECT_EQ(std::string(kickstart_release(c.name)), c.release) << "'" << c.name << "'";
}

// The rows are sorted and do not overlap, so that no version and revision has two releases.
TEST(KickstartReleases, RowsAreInOrderAndApart) {
    for (std::size_t k = 0; k < KICKSTART_RELEASE_COUNT; ++k) {
        const KickstartRelease& row = KICKSTART_RELEASES[k];
        EXPECT_LE(row.first_revision, row.last_revision) << row.release;
        EXPECT_LE(row.last_revision, 999u) << row.release;
        if (k == 0)
            continue;
        const KickstartRelease& before = KICKSTART_RELEASES[k - 1];
        EXPECT_TRUE(before.version < row.version ||
                    (before.version == row.version && before.last_revision < row.first_revision))
            << before.release << " and " << row.release;
    }
}

}  // namespace
