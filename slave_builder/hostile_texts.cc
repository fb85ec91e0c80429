// hostile_texts.cc - placing the hostile texts into slaves.
#include "slave_builder/hostile_texts.h"

#include <string>

std::string_view hostile_text(HostileKind kind, TextPlace place) {
    for (const HostileText& t : HOSTILE_TEXTS) {
        if (t.kind == kind && t.place == place)
            return t.text;
    }
    // An empty view, not an error, when the table has no text for the pair.
    return {};
}

void place_text(SlaveFixture& f, TextPlace place, std::string_view text) {
    const std::string s(text);
    switch (place) {
        case SUBDIR_TEXT:
            f.subdir_text = s;
            break;
        case NO_CACHE_TEXT:
            f.no_cache_text = s;
            break;
        case TITLE_TEXT:
            f.title_text = s;
            break;
        case COPYRIGHT_TEXT:
            f.copyright_text = s;
            break;
        case INFO_TEXT:
            f.info_text = s;
            break;
        case KICKSTART_NAME_TEXT:
            f.kickstart_name_text = s;
            break;
        case VERSION_TEXT:
            // Each zero byte is built by count, since a zero inside a literal would end the C
            // string there. The whole tail is replaced, and no header field points at this text.
            f.tail = std::string(1, '\0') + "$VER: " + s + std::string(1, '\0');
            break;
    }
}

SlaveFixture hostile_slave(HostileKind kind) {
    SlaveFixture f;
    f.header.version = 17;
    f.header.debug_key = 0x5F;
    f.header.exit_key = 0x45;
    // Only the fixture is filled here; build_slave later turns the header's texts into offsets,
    // while the version text stays in the tail.
    for (const HostileText& t : HOSTILE_TEXTS) {
        if (t.kind == kind)
            place_text(f, t.place, t.text);
    }
    return f;
}
