// display.h - how the texts that come from outside reach the output.
//
// Every byte that the program prints but did not write itself comes from the slave file (its
// texts), from the path or another argument, or from the program's name as it was started. Each
// such text reaches its stream through one of the printers here, so that how it is shown is decided
// in one place. A stream that is no terminal gets every byte as it is. A terminal is shown the
// bytes it would obey as text instead, in the notation of less (^[ for ESC, <9B> for a C1 byte),
// and under a UTF-8 locale it is sent the slave's ISO-8859-1 letters in UTF-8 and shown the
// controls that reorder text by their code points (<U+202E>). Only the info text's line feeds reach
// a terminal as line breaks: every other text is one line of the report.
#ifndef PELLMOR_DISPLAY_DISPLAY_H
#define PELLMOR_DISPLAY_DISPLAY_H

#include <cstddef>
#include <cstdio>

#include "display/terminal.h"

/// How `out` shows the texts from outside: the host is asked once for standard output and once
/// for standard error, on the first call for each, and every other stream is DISPLAY_BYTES.
Display stream_display(std::FILE* out);

/// Writes `text`, a zero-terminated text of one line read from the slave file, to `out` as
/// `display` shows it: on a terminal a line feed too is shown (^J). Writes nothing once a write
/// to `out` has failed.
void print_slave_text(std::FILE* out, const char* text, Display display);

/// The same for the slave's info text, whose line feeds are its line breaks and stay.
void print_info_text(std::FILE* out, const char* text, Display display);

/// Writes `path`, a path, another argument or the program's name as given on the command line,
/// which is one line, to `out` as `display` shows it. Writes nothing once a write to `out` has
/// failed.
void print_path(std::FILE* out, const char* path, Display display);

/// The same, as `out`'s stream_display shows it.
void print_path(std::FILE* out, const char* path);

/// The most bytes that one byte of a text is shown as: <XX>, or <U+061C> for the two bytes of
/// U+061C.
inline constexpr std::size_t MOST_SHOWN_PER_BYTE = 4;

/// The length of the well-formed UTF-8 sequence that starts the `n` bytes at `text`, or 0 when
/// there is none: no overlong form, no surrogate, nothing beyond U+10FFFF, nothing cut short.
std::size_t utf8_sequence_length(const unsigned char* text, std::size_t n);

/// The code point of the well-formed UTF-8 sequence of `length` bytes at `text`, as
/// utf8_sequence_length measured it.
char32_t utf8_code_point(const unsigned char* text, std::size_t length);

/// A run of code points, both ends included.
struct CodeRange {
    char32_t first;
    char32_t last;
};

/// The controls that make a terminal lay out the text around them in another direction, so that
/// a name shows reversed: the marks (U+061C, U+200E, U+200F), the embeddings and overrides and
/// the isolates. A terminal is never sent them, and JSON always escapes them.
inline constexpr CodeRange BIDI_CONTROLS[] = {
    {0x061C, 0x061C},
    {0x200E, 0x200F},
    {0x202A, 0x202E},
    {0x2066, 0x2069},
};

/// Whether `c` is one of BIDI_CONTROLS.
bool is_bidi_control(char32_t c);

/// Whether the line feeds of a slave text are line breaks: only the info text's are.
enum LineFeeds {
    LINE_FEEDS_SHOWN,  ///< a text of one line, whose line feed a terminal is shown as ^J
    LINE_FEEDS_KEPT,   ///< the info text, whose line feeds stay
};

/// Writes to `shown` the bytes shown for the `n` bytes of ISO-8859-1 text from a slave at
/// `text`, under `display`, and returns how many it wrote; `shown` has room for
/// MOST_SHOWN_PER_BYTE * n. Tab stays, and so does line feed under LINE_FEEDS_KEPT; other C0
/// bytes, DEL and C1 bytes become ^X, ^? and <XX>; under DISPLAY_UTF8 the bytes A0 to FF become
/// the letters they stand for, encoded in UTF-8.
std::size_t show_slave_text(const char* text, std::size_t n, Display display, LineFeeds line_feeds,
                            char* shown);

/// The same for the `n` bytes of a path, an argument or the program's name, which is one line: a
/// line feed is shown as ^J. Under DISPLAY_UTF8 valid UTF-8 stays as it is, but for the code
/// points U+0080 to U+009F, which are shown by their bytes, and the bidirectional controls, which
/// are shown by their code points (<U+202E>), and every byte that is no part of valid UTF-8 is
/// shown as <XX>; under DISPLAY_TERMINAL only bytes 80 to 9F are. A UTF-8 sequence cut by the end
/// of the `n` bytes counts as no valid UTF-8.
std::size_t show_path(const char* path, std::size_t n, Display display, char* shown);

/// The same for the `n` bytes of a value in a table cell, which is one line of one column: as
/// show_path, but a tab too is shown (^I), so that no value forges a line or a column.
std::size_t show_cell(const char* value, std::size_t n, Display display, char* shown);

/// The same for the `n` bytes of a value in a table cell that is a slave's ISO-8859-1 text
/// held in UTF-8 (as a record holds it), so that a cell shows the slave's letters as the report
/// does: each code point up to U+00FF is shown as show_slave_text shows that byte of the slave
/// (under DISPLAY_TERMINAL the byte itself, under DISPLAY_UTF8 the letter; a C1 control as
/// <85>), and a tab too is shown (^I). A code point beyond U+00FF, which no slave text holds, is
/// shown as show_cell shows it, or under DISPLAY_TERMINAL by its bytes (<E2><80><A6>).
std::size_t show_slave_cell(const char* value, std::size_t n, Display display, char* shown);

/// The length of the longest start of the `n` bytes at `shown`, a text made by show_cell for a
/// terminal of `display`, that takes at most `columns` columns of it, never cutting a letter;
/// stores the columns it takes in `used`. Under DISPLAY_UTF8 a wide letter (CJK, fullwidth
/// forms, emoji) takes two columns and every other letter one; under DISPLAY_TERMINAL every byte
/// is a letter of one column.
std::size_t fit_columns(const char* shown, std::size_t n, Display display, std::size_t columns,
                        std::size_t* used);

#endif
