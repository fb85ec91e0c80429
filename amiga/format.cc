// format.cc - the printf conversions the program uses, for the AmigaOS layer's stdio.
#include "amiga/format.h"

#include <cstdint>

namespace {

enum Width { WIDTH_INT, WIDTH_LONG, WIDTH_LONG_LONG, WIDTH_SIZE };

constexpr char LOWER_DIGITS[] = "0123456789abcdef";
constexpr char UPPER_DIGITS[] = "0123456789ABCDEF";

// The most digits of a 64-bit number: 20 in decimal.
constexpr std::size_t MOST_DIGITS = 20;

// Divides *value by `divisor`, below 65536, and returns the remainder: a 16-bit part at a time,
// each a division of 32 bits, so that no 64-bit division is needed.
unsigned divide_small(std::uint64_t* value, std::uint32_t divisor) {
    const auto high = static_cast<std::uint32_t>(*value >> 32);
    const auto low = static_cast<std::uint32_t>(*value);
    const std::uint32_t high_quotient = high / divisor;
    std::uint32_t rest = ((high % divisor) << 16) | (low >> 16);
    const std::uint32_t middle_quotient = rest / divisor;
    rest = ((rest % divisor) << 16) | (low & 0xFFFF);
    const std::uint32_t low_quotient = rest / divisor;
    *value =
        (static_cast<std::uint64_t>(high_quotient) << 32) | (middle_quotient << 16) | low_quotient;
    return rest % divisor;
}

// The digits of `value` in base 10 or 16, written backwards from `end`; returns the first.
char* put_digits(char* end, std::uint64_t value, unsigned base, const char* digits) {
    do {
        *--end = digits[divide_small(&value, base)];
    } while (value != 0);
    return end;
}

struct Output {
    TextSink sink;
    int written;
};

void put(Output* out, const char* text, std::size_t n) {
    if (n == 0)
        return;
    out->sink.write(out->sink.context, text, n);
    out->written += static_cast<int>(n);
}

std::uint64_t unsigned_argument(std::va_list* args, Width width) {
    switch (width) {
        case WIDTH_LONG:
            return va_arg(*args, unsigned long);
        case WIDTH_LONG_LONG:
            return va_arg(*args, unsigned long long);
        case WIDTH_SIZE:
            return va_arg(*args, std::size_t);
        case WIDTH_INT:
            break;
    }
    return va_arg(*args, unsigned);
}

std::int64_t signed_argument(std::va_list* args, Width width) {
    switch (width) {
        case WIDTH_LONG:
            return va_arg(*args, long);
        case WIDTH_LONG_LONG:
            return va_arg(*args, long long);
        case WIDTH_SIZE:
            return static_cast<std::int64_t>(va_arg(*args, std::size_t));
        case WIDTH_INT:
            break;
    }
    return va_arg(*args, int);
}

// Writes `n` bytes of `text` within `width` columns: spaces before it, or after it when `left`.
void put_padded(Output* out, const char* text, std::size_t n, std::size_t width, bool left) {
    static constexpr char SPACES[] = "                ";
    std::size_t pad = width > n ? width - n : 0;
    if (left)
        put(out, text, n);
    while (pad > 0) {
        const std::size_t part = pad < sizeof SPACES - 1 ? pad : sizeof SPACES - 1;
        put(out, SPACES, part);
        pad -= part;
    }
    if (!left)
        put(out, text, n);
}

struct BufferSink {
    char* to;
    std::size_t room;  ///< bytes that may still be written, the closing zero's left out
};

void put_in_buffer(void* context, const char* text, std::size_t n) {
    auto* b = static_cast<BufferSink*>(context);
    const std::size_t part = n < b->room ? n : b->room;
    for (std::size_t i = 0; i < part; ++i)
        b->to[i] = text[i];
    b->to += part;
    b->room -= part;
}

}  // namespace

int format_text(TextSink sink, const char* format, std::va_list args) {
    Output out{sink, 0};
    std::va_list rest;
    va_copy(rest, args);
    const char* plain = format;
    const char* at = format;
    while (*at != '\0') {
        if (*at != '%') {
            ++at;
            continue;
        }
        put(&out, plain, static_cast<std::size_t>(at - plain));
        const char* conversion = at++;
        bool left = false;
        while (*at == '-') {
            left = true;
            ++at;
        }
        std::size_t columns = 0;
        if (*at == '*') {
            ++at;
            // A negative width from the arguments is the '-' flag with its magnitude, as in C.
            const int given = va_arg(rest, int);
            left = left || given < 0;
            columns = given < 0 ? 0 - static_cast<unsigned>(given) : static_cast<unsigned>(given);
        } else {
            while (*at >= '0' && *at <= '9')
                columns = columns * 10 + static_cast<std::size_t>(*at++ - '0');
        }
        // h and hh change nothing: the argument was promoted to int anyway.
        Width width = WIDTH_INT;
        while (*at == 'h')
            ++at;
        if (*at == 'l') {
            ++at;
            width = WIDTH_LONG;
            if (*at == 'l') {
                ++at;
                width = WIDTH_LONG_LONG;
            }
        } else if (*at == 'z') {
            ++at;
            width = WIDTH_SIZE;
        }
        char digits[1 + MOST_DIGITS];
        char* const end = digits + sizeof digits;
        switch (*at) {
            case 'd':
            case 'i': {
                const std::int64_t value = signed_argument(&rest, width);
                // The magnitude in unsigned arithmetic, so that the most negative value has one.
                const std::uint64_t magnitude =
                    value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
                char* first = put_digits(end, magnitude, 10, LOWER_DIGITS);
                if (value < 0)
                    *--first = '-';
                put_padded(&out, first, static_cast<std::size_t>(end - first), columns, left);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                const unsigned base = *at == 'u' ? 10 : 16;
                const char* const set = *at == 'X' ? UPPER_DIGITS : LOWER_DIGITS;
                const char* first = put_digits(end, unsigned_argument(&rest, width), base, set);
                put_padded(&out, first, static_cast<std::size_t>(end - first), columns, left);
                break;
            }
            case 'c': {
                const char c = static_cast<char>(va_arg(rest, int));
                put_padded(&out, &c, 1, columns, left);
                break;
            }
            case 's': {
                const char* text = va_arg(rest, const char*);
                std::size_t n = 0;
                while (text[n] != '\0')
                    ++n;
                put_padded(&out, text, n, columns, left);
                break;
            }
            case '%':
                put(&out, "%", 1);
                break;
            case '\0':
                // A '%' that ends the format takes no argument.
                put(&out, conversion, static_cast<std::size_t>(at - conversion));
                plain = at;
                continue;
            default:
                // Unknown: the conversion as written, and its argument used up as its length
                // says, so that the conversions after it take their own. The build refuses a
                // format that has one (amiga/check_formats.py).
                if (width == WIDTH_INT)
                    static_cast<void>(va_arg(rest, int));
                else
                    static_cast<void>(unsigned_argument(&rest, width));
                put(&out, conversion, static_cast<std::size_t>(at + 1 - conversion));
                break;
        }
        plain = ++at;
    }
    put(&out, plain, static_cast<std::size_t>(at - plain));
    va_end(rest);
    return out.written;
}

int format_to_buffer(char* to, std::size_t size, const char* format, std::va_list args) {
    BufferSink buffer{to, size > 0 ? size - 1 : 0};
    const int written = format_text(TextSink{put_in_buffer, &buffer}, format, args);
    if (size > 0)
        *buffer.to = '\0';
    return written;
}
