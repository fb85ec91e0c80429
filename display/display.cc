// display.cc - how the texts that come from outside reach the output.
#include "display/display.h"

#include <algorithm>

#include "display/terminal.h"

namespace {

// A long slave text is shown piece by piece, so that no copy of its whole size is made.
constexpr std::size_t TEXT_PIECE = 65536;

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// The most bytes that one byte is shown as: <XX>.
constexpr std::size_t MOST_SHOWN_PER_BYTE = 4;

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

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when there is
// none: no overlong form, no surrogate, nothing beyond U+10FFFF, nothing cut short.
std::size_t utf8_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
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
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

// Asked once for each of the two standard streams: the answer holds for the whole run, and a
// report of many kickstart names would otherwise ask the host for every one.
Display display_of(std::FILE* out) {
    if (out == stdout) {
        static const Display display = terminal_display(stdout);
        return display;
    }
    if (out == stderr) {
        static const Display display = terminal_display(stderr);
        return display;
    }
    return DISPLAY_BYTES;
}

}  // namespace

std::string shown_slave_text(std::string_view text, Display display) {
    if (display == DISPLAY_BYTES)
        return std::string(text);
    std::string shown(text.size() * MOST_SHOWN_PER_BYTE, '\0');
    char* end = shown.data();
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (is_plain(c) || c == '\n') {
            *end++ = byte;
        } else if (c < 0xA0) {
            end = put_control(end, c);
        } else if (display == DISPLAY_UTF8) {
            *end++ = static_cast<char>(0xC0 | (c >> 6));
            *end++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *end++ = byte;
        }
    }
    shown.resize(static_cast<std::size_t>(end - shown.data()));
    return shown;
}

std::string shown_path(std::string_view path, Display display) {
    if (display == DISPLAY_BYTES)
        return std::string(path);
    std::string shown(path.size() * MOST_SHOWN_PER_BYTE, '\0');
    char* end = shown.data();
    std::size_t i = 0;
    while (i < path.size()) {
        const auto c = static_cast<unsigned char>(path[i]);
        std::size_t length = 1;
        if (is_plain(c)) {
            *end++ = path[i];
        } else if (c < 0x80 || (display == DISPLAY_TERMINAL && c < 0xA0)) {
            end = put_control(end, c);
        } else if (display == DISPLAY_TERMINAL) {
            *end++ = path[i];
        } else {
            length = utf8_length(path.substr(i));
            const auto next = static_cast<unsigned char>(length == 2 ? path[i + 1] : 0);
            if (length == 0) {
                end = put_hex(end, c);
                length = 1;
            } else if (c == 0xC2 && next < 0xA0) {
                // U+0080 to U+009F, which a terminal obeys as it would the C1 byte itself.
                end = put_hex(put_hex(end, c), next);
            } else {
                end = std::copy_n(path.data() + i, length, end);
            }
        }
        i += length;
    }
    shown.resize(static_cast<std::size_t>(end - shown.data()));
    return shown;
}

std::u16string utf16_of(std::string_view utf8) {
    std::u16string utf16;
    utf16.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t length = utf8_length(utf8.substr(i));
        if (length == 0) {
            utf16 += u'\uFFFD';
            ++i;
            continue;
        }
        // The lead byte's payload bits, then six from each continuation byte.
        constexpr unsigned char LEAD_MASK[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        char32_t code = static_cast<unsigned char>(utf8[i]) & LEAD_MASK[length];
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (code < 0x10000) {
            utf16 += static_cast<char16_t>(code);
        } else {
            code -= 0x10000;
            utf16 += static_cast<char16_t>(0xD800 + (code >> 10));
            utf16 += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        }
        i += length;
    }
    return utf16;
}

bool names_utf8_locale(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* value : {lc_all, lc_ctype, lang}) {
        if (value == nullptr || *value == '\0')
            continue;
        // language_territory.codeset@modifier, or a bare codeset.
        std::string_view name(value);
        name = name.substr(0, name.find('@'));
        const std::size_t dot = name.find('.');
        const std::string_view codeset =
            dot == std::string_view::npos ? name : name.substr(dot + 1);
        std::string lower;
        for (const char c : codeset)
            lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return lower == "utf-8" || lower == "utf8";
    }
    return false;
}

void print_slave_text(std::FILE* out, const char* text) {
    // A report whose output is gone stops here, however many texts are left to print.
    if (std::ferror(out))
        return;
    const Display display = display_of(out);
    if (display == DISPLAY_BYTES) {
        std::fputs(text, out);
        return;
    }
    std::string_view rest(text);
    while (!rest.empty() && !std::ferror(out)) {
        const std::string_view piece = rest.substr(0, TEXT_PIECE);
        write_to_terminal(out, shown_slave_text(piece, display));
        rest.remove_prefix(piece.size());
    }
}

void print_path(std::FILE* out, const char* path) {
    const Display display = display_of(out);
    if (display == DISPLAY_BYTES) {
        std::fputs(path, out);
        return;
    }
    write_to_terminal(out, shown_path(path, display));
}
