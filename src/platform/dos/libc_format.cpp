// Formatted printing: %d %i %u %x %X %o %c %s %p %%, with the flags - 0 + and
// blank, a width and a precision (digits or *), and the lengths hh h l ll z.
// printf goes to standard output through DOS, each LF written as CR LF.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "platform/dos/dos_calls.h"

namespace {

// Where the formatted bytes go: the first size - 1 are kept, all are counted.
struct Output {
    char *buffer;
    size_t size;
    size_t length;
};

void put(Output &out, char c) {
    if (out.length + 1 < out.size) out.buffer[out.length] = c;
    ++out.length;
}

void put_repeated(Output &out, char c, int count) {
    for (; count > 0; --count)
        put(out, c);
}

struct Directive {
    bool left, zero, plus, blank;
    int width;
    int precision; // -1: none
};

// A field: sign or prefix, then zeros, then the digits or text.
void put_field(Output &out, const Directive &directive, const char *prefix, int zeros,
               const char *text, int length) {
    const int prefix_length = static_cast<int>(strlen(prefix));
    int pad = directive.width - prefix_length - zeros - length;
    if (pad < 0) pad = 0;
    if (!directive.left && !(directive.zero && directive.precision < 0))
        put_repeated(out, ' ', pad);
    for (const char *p = prefix; *p; ++p)
        put(out, *p);
    if (!directive.left && directive.zero && directive.precision < 0) put_repeated(out, '0', pad);
    put_repeated(out, '0', zeros);
    // The text in one copy, as far as it fits.
    const size_t room = out.length + 1 < out.size ? out.size - 1 - out.length : 0;
    memcpy(out.buffer + out.length, text,
           static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room);
    out.length += static_cast<size_t>(length);
    if (directive.left) put_repeated(out, ' ', pad);
}

void put_number(Output &out, const Directive &directive, uint64_t value, bool negative,
                unsigned base, bool upper) {
    char digits[24];
    int length = 0;
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Bases 8, 10 and 16 only; 32-bit values take the 32-bit path, so the
    // 64-bit helpers run only for 64-bit arguments.
    while (value != 0) {
        unsigned digit;
        if (value <= 0xFFFFFFFFu) {
            const uint32_t v = static_cast<uint32_t>(value);
            digit = v % base;
            value = v / base;
        } else {
            digit = static_cast<unsigned>(value % base);
            value /= base;
        }
        digits[length++] = set[digit];
    }
    // The digits stand reversed in the buffer.
    for (int i = 0; i < length / 2; ++i) {
        const char t = digits[i];
        digits[i] = digits[length - 1 - i];
        digits[length - 1 - i] = t;
    }
    int zeros = 0;
    if (directive.precision < 0 && length == 0)
        zeros = 1; // 0 printed as "0", but "%.0d" of 0 prints nothing
    else if (directive.precision > length)
        zeros = directive.precision - length;
    const char *prefix = negative ? "-" : directive.plus ? "+" : directive.blank ? " " : "";
    put_field(out, directive, prefix, zeros, digits, length);
}

enum Length { LENGTH_INT, LENGTH_CHAR, LENGTH_SHORT, LENGTH_LONG, LENGTH_LONG_LONG };

} // namespace

extern "C" int vsnprintf(char *buffer, size_t size, const char *format, va_list args) {
    Output out = {buffer, size, 0};
    for (const char *at = format; *at; ++at) {
        if (*at != '%') {
            put(out, *at);
            continue;
        }
        Directive directive = {false, false, false, false, 0, -1};
        for (;; ++at) {
            const char f = at[1];
            if (f == '-')
                directive.left = true;
            else if (f == '0')
                directive.zero = true;
            else if (f == '+')
                directive.plus = true;
            else if (f == ' ')
                directive.blank = true;
            else if (f != '#')
                break;
        }
        ++at;
        if (*at == '*') {
            directive.width = va_arg(args, int);
            if (directive.width < 0) {
                directive.left = true;
                directive.width = -directive.width;
            }
            ++at;
        } else {
            for (; *at >= '0' && *at <= '9'; ++at)
                directive.width = directive.width * 10 + (*at - '0');
        }
        if (*at == '.') {
            ++at;
            directive.precision = 0;
            if (*at == '*') {
                directive.precision = va_arg(args, int);
                if (directive.precision < 0) directive.precision = -1;
                ++at;
            } else {
                for (; *at >= '0' && *at <= '9'; ++at)
                    directive.precision = directive.precision * 10 + (*at - '0');
            }
        }
        Length length = LENGTH_INT;
        if (*at == 'h') {
            length = at[1] == 'h' ? (++at, LENGTH_CHAR) : LENGTH_SHORT;
            ++at;
        } else if (*at == 'l') {
            length = at[1] == 'l' ? (++at, LENGTH_LONG_LONG) : LENGTH_LONG;
            ++at;
        } else if (*at == 'z' || *at == 't' || *at == 'j') {
            length = *at == 'j' ? LENGTH_LONG_LONG : LENGTH_LONG;
            ++at;
        }
        const char conversion = *at;
        switch (conversion) {
        case 'd':
        case 'i': {
            int64_t v;
            if (length == LENGTH_LONG_LONG)
                v = va_arg(args, long long);
            else if (length == LENGTH_LONG)
                v = va_arg(args, long);
            else
                v = va_arg(args, int);
            if (length == LENGTH_SHORT)
                v = static_cast<short>(v);
            else if (length == LENGTH_CHAR)
                v = static_cast<signed char>(v);
            const bool negative = v < 0;
            const uint64_t magnitude =
                negative ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            put_number(out, directive, magnitude, negative, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uint64_t v;
            if (length == LENGTH_LONG_LONG)
                v = va_arg(args, unsigned long long);
            else if (length == LENGTH_LONG)
                v = va_arg(args, unsigned long);
            else
                v = va_arg(args, unsigned);
            if (length == LENGTH_SHORT)
                v = static_cast<unsigned short>(v);
            else if (length == LENGTH_CHAR)
                v = static_cast<unsigned char>(v);
            const unsigned base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
            Directive unsigned_spec = directive;
            unsigned_spec.plus = unsigned_spec.blank = false;
            put_number(out, unsigned_spec, v, false, base, conversion == 'X');
            break;
        }
        case 'p': {
            Directive pointer_spec = {directive.left, false, false, false, directive.width, 4};
            put_number(out, pointer_spec, reinterpret_cast<uintptr_t>(va_arg(args, void *)), false,
                       16, true);
            break;
        }
        case 'c': {
            const char c = static_cast<char>(va_arg(args, int));
            Directive char_spec = directive;
            char_spec.zero = false;
            put_field(out, char_spec, "", 0, &c, 1);
            break;
        }
        case 's': {
            const char *text = va_arg(args, const char *);
            if (!text) text = "(null)";
            int n = 0;
            while (text[n] && (directive.precision < 0 || n < directive.precision))
                ++n;
            Directive text_spec = directive;
            text_spec.zero = false;
            put_field(out, text_spec, "", 0, text, n);
            break;
        }
        case '%':
            put(out, '%');
            break;
        default:
            // An unknown conversion is shown as written; a lone % at the end
            // ends the text.
            if (conversion == '\0')
                --at;
            else {
                put(out, '%');
                put(out, conversion);
            }
            break;
        }
    }
    if (size > 0) buffer[out.length < size ? out.length : size - 1] = '\0';
    return static_cast<int>(out.length);
}

extern "C" int snprintf(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

extern "C" int printf(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Standard output is a DOS text device or file: lines end in CR LF.
    char line[2 * sizeof text];
    uint16_t length = 0;
    for (const char *at = text; *at; ++at) {
        if (*at == '\n') line[length++] = '\r';
        line[length++] = *at;
    }
    if (dos_write_handle(1, line, length) < 0) return -1;
    return n;
}
