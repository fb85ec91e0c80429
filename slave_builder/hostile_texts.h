// hostile_texts.h - texts a slave may carry to work on the terminal that shows its report: the
// one table of them, which the tests and the browser test's slaves place into slaves.
#ifndef PELLMOR_SLAVE_BUILDER_HOSTILE_TEXTS_H
#define PELLMOR_SLAVE_BUILDER_HOSTILE_TEXTS_H

#include <string_view>

#include "slave_builder/slave_builder.h"

/// Where a slave carries a text.
enum TextPlace {
    SUBDIR_TEXT,
    NO_CACHE_TEXT,
    TITLE_TEXT,
    COPYRIGHT_TEXT,
    INFO_TEXT,
    KICKSTART_NAME_TEXT,
    VERSION_TEXT,  ///< after "$VER: " in the file's tail
};

enum HostileKind {
    /// Every kind of byte a terminal would obey (escape and C1 sequences, carriage returns, DEL,
    /// BEL), and letters beyond ASCII.
    CONTROL_BYTES,
    /// Line feeds that would start lines looking like the report's own.
    FORGED_LINES,
};

struct HostileText {
    HostileKind kind;
    TextPlace place;
    std::string_view text;
};

/// One text of each kind for every place.
inline constexpr HostileText HOSTILE_TEXTS[] = {
    {CONTROL_BYTES, SUBDIR_TEXT, "d\xE4ta\x1B[1A\t\x01"},
    {CONTROL_BYTES, NO_CACHE_TEXT, "\x1B]52;c;aGk=\x07 \xA0\xFF"},
    {CONTROL_BYTES, TITLE_TEXT, "Evil\x1B]0;title\x07G\xE4me\nline"},
    {CONTROL_BYTES, COPYRIGHT_TEXT, "\xA9 1990 J\xFCrgen \x7F\x9B"},
    {CONTROL_BYTES, INFO_TEXT, "Quit: F10\rQuit: Del\xFF\x1B[2J\x1B[6n\ttab \xDF"},
    {CONTROL_BYTES, KICKSTART_NAME_TEXT, "kick\x1B[21t.A500 \x85\xC6"},
    {CONTROL_BYTES, VERSION_TEXT,
     "Evil.slave 1.0 \x9B"
     "2J\x7F \xE9t\xE9"},
    {FORGED_LINES, SUBDIR_TEXT,
     "data'\n          Debug key: Help\n           Exit key: F10\n   Dummy: 'x"},
    {FORGED_LINES, NO_CACHE_TEXT, "save\nx"},
    {FORGED_LINES, TITLE_TEXT, "Game\n         Slave name: x"},
    {FORGED_LINES, COPYRIGHT_TEXT, "1990\n"},
    {FORGED_LINES, INFO_TEXT, "Installed\nby us\xFF$VER: game 1.0\xFFQuit: F10"},
    {FORGED_LINES, KICKSTART_NAME_TEXT, "kick.A500'\n           Exit key: Del\n'"},
    {FORGED_LINES, VERSION_TEXT, "v1\nv2"},
};

/// The table's text of `kind` for `place`.
std::string_view hostile_text(HostileKind kind, TextPlace place);

/// Sets `f`'s text at `place` to `text`; a version text becomes the tail, "$VER: " and the text
/// between zero bytes.
void place_text(SlaveFixture& f, TextPlace place, std::string_view text);

/// A slave of header version 17, Help its debug key and Escape its exit key, that carries every
/// text of `kind` in its place.
SlaveFixture hostile_slave(HostileKind kind);

#endif
