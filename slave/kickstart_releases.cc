// kickstart_releases.cc - the Kickstart release that a kickstart image's file name stands for.
#include "slave/kickstart_releases.h"

namespace {

constexpr unsigned ANY_REVISION = 999;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// From the Kickstart version table of the Amiga ROM history published by Cloanto and on
// Wikipedia's "Kickstart (Amiga)" page. A release is decided by its version alone, but for 37,
// which holds two: 2.04 (37.175 for the A500 and A3000, 37.210 for the A500+) and 2.05 (37.299,
// 37.300 and 37.350, the A600's). 35 is the 1.3 of the A2024 monitor's ROMs, and 36 is called
// 2.0, though the A3000's beta ROMs 36.015 and 36.016 were shown as 1.4. 38 was never released;
// 44 and 45 (3.5 and 3.9) came on disk over a 3.1 ROM, so no image of theirs is a ROM's.
const KickstartRelease KICKSTART_RELEASES[] = {
    {30, 0, ANY_REVISION, "1.0"}, {31, 0, ANY_REVISION, "1.1"}, {32, 0, ANY_REVISION, "1.1"},
    {33, 0, ANY_REVISION, "1.2"}, {34, 0, ANY_REVISION, "1.3"}, {35, 0, ANY_REVISION, "1.3"},
    {36, 0, ANY_REVISION, "2.0"}, {37, 0, 298, "2.04"},         {37, 299, ANY_REVISION, "2.05"},
    {39, 0, ANY_REVISION, "3.0"}, {40, 0, ANY_REVISION, "3.1"}, {46, 0, ANY_REVISION, "3.1.4"},
    {47, 0, ANY_REVISION, "3.2"},
};

const std::size_t KICKSTART_RELEASE_COUNT =
    sizeof KICKSTART_RELEASES / sizeof KICKSTART_RELEASES[0];

const char* kickstart_release(const char* name) {
    constexpr char PREFIX[] = "kick";
    for (int i = 0; i < 4; ++i) {
        if (lower(name[i]) != PREFIX[i])
            return "";
    }
    const char* digits = name + 4;
    unsigned number = 0;
    for (int i = 0; i < 5; ++i) {
        if (!is_digit(digits[i]))
            return "";
        number = 10 * number + static_cast<unsigned>(digits[i] - '0');
    }
    if (digits[5] != '.' || digits[6] == '\0')
        return "";
    const unsigned version = number / 1000;
    const unsigned revision = number % 1000;
    for (const KickstartRelease& row : KICKSTART_RELEASES) {
        if (row.version == version && revision >= row.first_revision &&
            revision <= row.last_revision)
            return row.release;
    }
    return "";
}
