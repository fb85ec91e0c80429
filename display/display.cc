// display.cc - how the texts that come from outside reach the output.
//
// The conversions write into the caller's memory and print_* show a text a piece at a time
// through a buffer on the stack, which the Windows console's side turns into UTF-16 in a buffer on
// its own stack, so that showing texts costs no allocation and pulls in nothing of the C++ library
// at run time.
#include "display/display.h"

#include <cstring>

namespace {

// A long text is shown a piece at a time: this many of its bytes.
constexpr std::size_t TEXT_PIECE = 1024;

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

char* put_hex(char* shown, unsigned char c) {
    *shown++ = '<';
    *shown++ = HEX_DIGITS[c >> 4];
    *shown++ = HEX_DIGITS[c & 0xF];
    *shown++ = '>';
    return shown;
}

// A C0 byte, DEL or a C1 byte, as less shows it.
char* put_control(char* shown, unsigned char c) {
    if (c >= 0x80)
        return put_hex(shown, c);
    *shown++ = '^';
    *shown++ = c == 0x7F ? '?' : static_cast<char>(c + 0x40);
    return shown;
}

bool is_plain(unsigned char c) {
    return c == '\t' || (c >= 0x20 && c < 0x7F);
}

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// <U+XXXX>, for a code point below U+10000 that a terminal would obey as a control.
char* put_code_point(char* shown, char32_t c) {
    *shown++ = '<';
    *shown++ = 'U';
    *shown++ = '+';
    for (int shift = 12; shift >= 0; shift -= 4)
        *shown++ = HEX_DIGITS[(c >> shift) & 0xF];
    *shown++ = '>';
    return shown;
}

// The blocks of letters that a terminal gives two columns: East Asian Wide and Fullwidth.
constexpr CodeRange WIDE_LETTERS[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool in_ranges(char32_t c, const CodeRange (&ranges)[N]) {
    if (c < ranges[0].first)
        return false;
    for (const CodeRange& r : ranges) {
        if (c >= r.first && c <= r.last)
            return true;
    }
    return false;
}

bool is_wide(char32_t c) {
    return in_ranges(c, WIDE_LETTERS);
}

// The end of a path's next piece from `at` on: at most TEXT_PIECE bytes, and before the first
// byte of a valid UTF-8 sequence that would run past the piece, so that every piece is shown as
// it is in the whole path. Only a sequence starting in the three bytes before the end can; a
// byte of no valid sequence is shown alone wherever the piece ends.
std::size_t path_piece_end(const unsigned char* path, std::size_t at, std::size_t n) {
    if (n - at <= TEXT_PIECE)
        return n;
    const std::size_t end = at + TEXT_PIECE;
    for (std::size_t start = end - 3; start < end; ++start) {
        if (start + utf8_sequence_length(path + start, n - start) > end)
            return start;
    }
    return end;
}

void print_text(std::FILE* out, const char* text, Display display, LineFeeds line_feeds) {
    // A report whose output is gone stops here, however many texts are left to print.
    if (std::ferror(out))
        return;
    if (display == DISPLAY_BYTES) {
        std::fputs(text, out);
        return;
    }
    const std::size_t n = std::strlen(text);
    char shown[MOST_SHOWN_PER_BYTE * TEXT_PIECE];
    for (std::size_t at = 0; at < n && !std::ferror(out); at += TEXT_PIECE) {
        const std::size_t piece = n - at < TEXT_PIECE ? n - at : TEXT_PIECE;
        write_to_terminal(out, shown,
                          show_slave_text(text + at, piece, display, line_feeds, shown));
    }
}

}  // namespace

std::size_t utf8_sequence_length(const unsigned char* text, std::size_t n) {
    const unsigned char lead = text[0];
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (n < length || text[1] < low || text[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!is_continuation(text[i]))
            return 0;
    }
    return length;
}

// Asked once for each of the two standard streams, on its first text: the answer holds for the
// whole run, and a report of many kickstart names would otherwise ask the host for every one.
Display stream_display(std::FILE* out) {
    const int stream = out == stdout ? 0 : out == stderr ? 1 : -1;
    if (stream < 0)
        return DISPLAY_BYTES;
    static bool asked[2];
    static Display known[2];
    if (!asked[stream]) {
        known[stream] = terminal_display(out);
        asked[stream] = true;
    }
    return known[stream];
}

std::size_t show_slave_text(const char* text, std::size_t n, Display display, LineFeeds line_feeds,
                            char* shown) {
    if (display == DISPLAY_BYTES) {
        std::memcpy(shown, text, n);
        return n;
    }
    char* end = shown;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_plain(c) || (c == '\n' && line_feeds == LINE_FEEDS_KEPT)) {
            *end++ = text[i];
        } else if (c < 0xA0) {
            end = put_control(end, c);
        } else if (display == DISPLAY_UTF8) {
            *end++ = static_cast<char>(0xC0 | (c >> 6));
            *end++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *end++ = text[i];
        }
    }
    return static_cast<std::size_t>(end - shown);
}

std::size_t show_path(const char* path, std::size_t n, Display display, char* shown) {
    if (display == DISPLAY_BYTES) {
        std::memcpy(shown, path, n);
        return n;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(path);
    char* end = shown;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = bytes[i];
        std::size_t length = 1;
        if (is_plain(c)) {
            *end++ = path[i];
        } else if (c < 0x80 || (display == DISPLAY_TERMINAL && c < 0xA0)) {
            end = put_control(end, c);
        } else if (display == DISPLAY_TERMINAL) {
            *end++ = path[i];
        } else {
            length = utf8_sequence_length(bytes + i, n - i);
            if (length == 0) {
                end = put_hex(end, c);
                length = 1;
            } else if (c == 0xC2 && bytes[i + 1] < 0xA0) {
                // U+0080 to U+009F, which a terminal obeys as it would the C1 byte itself.
                end = put_hex(put_hex(end, c), bytes[i + 1]);
            } else if (const char32_t point = utf8_code_point(bytes + i, length);
                       is_bidi_control(point)) {
                end = put_code_point(end, point);
            } else {
                std::memcpy(end, path + i, length);
                end += length;
            }
        }
        i += length;
    }
    return static_cast<std::size_t>(end - shown);
}

std::size_t show_cell(const char* value, std::size_t n, Display display, char* shown) {
    if (display == DISPLAY_BYTES) {
        std::memcpy(shown, value, n);
        return n;
    }
    // A path's rules, piece by piece between the tabs, which are shown as less shows them.
    char* end = shown;
    std::size_t at = 0;
    while (at <= n) {
        const void* tab = std::memchr(value + at, '\t', n - at);
        const std::size_t stop =
            tab != nullptr ? static_cast<std::size_t>(static_cast<const char*>(tab) - value) : n;
        end += show_path(value + at, stop - at, display, end);
        if (stop == n)
            break;
        end = put_control(end, '\t');
        at = stop + 1;
    }
    return static_cast<std::size_t>(end - shown);
}

std::size_t show_slave_cell(const char* value, std::size_t n, Display display, char* shown) {
    if (display == DISPLAY_BYTES) {
        std::memcpy(shown, value, n);
        return n;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(value);
    char* end = shown;
    std::size_t i = 0;
    while (i < n) {
        std::size_t length = utf8_sequence_length(bytes + i, n - i);
        if (length == 0)
            length = 1;  // no record holds such a text: shown by the path's rules
        const char32_t point = length > 1 ? utf8_code_point(bytes + i, length) : bytes[i];
        if (point == '\t') {
            end = put_control(end, '\t');
        } else if (point <= 0xFF && (length > 1 || point < 0x80)) {
            // The slave's own byte, shown as the report shows it.
            const char byte = static_cast<char>(point);
            end += show_slave_text(&byte, 1, display, LINE_FEEDS_SHOWN, end);
        } else if (display == DISPLAY_TERMINAL) {
            for (std::size_t k = 0; k < length; ++k)
                end = put_hex(end, bytes[i + k]);
        } else {
            end += show_path(value + i, length, display, end);
        }
        i += length;
    }
    return static_cast<std::size_t>(end - shown);
}

std::size_t width_of_columns_setting(const char* value) {
    if (value == nullptr || *value == '\0')
        return 0;
    std::size_t width = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        width = width * 10 + static_cast<std::size_t>(*c - '0');
        // A terminal's width is a 16-bit count on every host.
        if (width > 65535)
            return 0;
    }
    return width;
}

std::size_t fit_columns(const char* shown, std::size_t n, Display display, std::size_t columns,
                        std::size_t* used) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(shown);
    std::size_t taken = 0;
    std::size_t i = 0;
    while (i < n) {
        std::size_t length = display == DISPLAY_UTF8 ? utf8_sequence_length(bytes + i, n - i) : 1;
        if (length == 0)
            length = 1;
        const std::size_t width = length > 1 && is_wide(utf8_code_point(bytes + i, length)) ? 2 : 1;
        if (taken + width > columns)
            break;
        taken += width;
        i += length;
    }
    *used = taken;
    return i;
}

bool is_bidi_control(char32_t c) {
    return in_ranges(c, BIDI_CONTROLS);
}

char32_t utf8_code_point(const unsigned char* text, std::size_t length) {
    if (length == 1)
        return text[0];
    char32_t c = text[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (text[i] & 0x3F);
    return c;
}

void print_slave_text(std::FILE* out, const char* text, Display display) {
    print_text(out, text, display, LINE_FEEDS_SHOWN);
}

void print_info_text(std::FILE* out, const char* text, Display display) {
    print_text(out, text, display, LINE_FEEDS_KEPT);
}

void print_path(std::FILE* out, const char* path, Display display) {
    if (std::ferror(out))
        return;
    if (display == DISPLAY_BYTES) {
        std::fputs(path, out);
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(path);
    const std::size_t n = std::strlen(path);
    char shown[MOST_SHOWN_PER_BYTE * TEXT_PIECE];
    for (std::size_t at = 0; at < n && !std::ferror(out);) {
        const std::size_t end = path_piece_end(bytes, at, n);
        write_to_terminal(out, shown, show_path(path + at, end - at, display, shown));
        at = end;
    }
}

void print_path(std::FILE* out, const char* path) {
    print_path(out, path, stream_display(out));
}
