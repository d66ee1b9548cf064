// The string and memory functions of the small C library. GCC also calls
// memcpy, memset and memmove by itself.
#include <string.h>

extern "C" {

size_t strlen(const char *text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

char *strcpy(char *to, const char *from) {
    char *out = to;
    while ((*out++ = *from++) != '\0') {
    }
    return to;
}

int strcmp(const char *a, const char *b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

char *strchr(const char *text, int character) {
    const char c = static_cast<char>(character);
    for (;; ++text) {
        if (*text == c) return const_cast<char *>(text);
        if (!*text) return nullptr;
    }
}

void *memchr(const void *bytes, int value, size_t size) {
    const unsigned char *at = static_cast<const unsigned char *>(bytes);
    const unsigned char v = static_cast<unsigned char>(value);
    for (; size > 0; --size, ++at)
        if (*at == v) return const_cast<unsigned char *>(at);
    return nullptr;
}

// memcpy and memset are one string instruction each (ES is DS in this
// program, as GCC assumes); memmove and memcmp are plain loops in a form GCC
// does not turn back into calls of themselves (see the build flags).
void *memcpy(void *to, const void *from, size_t size) {
    void *out = to;
    asm volatile("rep movsb" : "+D"(out), "+S"(from), "+c"(size) : : "memory");
    return to;
}

void *memmove(void *to, const void *from, size_t size) {
    unsigned char *out = static_cast<unsigned char *>(to);
    const unsigned char *in = static_cast<const unsigned char *>(from);
    if (out < in) {
        while (size-- > 0)
            *out++ = *in++;
    } else {
        while (size-- > 0)
            out[size] = in[size];
    }
    return to;
}

void *memset(void *bytes, int value, size_t size) {
    void *out = bytes;
    asm volatile("rep stosb" : "+D"(out), "+c"(size) : "a"(value) : "memory");
    return bytes;
}

int memcmp(const void *a, const void *b, size_t size) {
    const unsigned char *x = static_cast<const unsigned char *>(a);
    const unsigned char *y = static_cast<const unsigned char *>(b);
    for (; size > 0; --size, ++x, ++y)
        if (*x != *y) return *x - *y;
    return 0;
}
}
