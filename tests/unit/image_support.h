// Helpers for tests that feed the image code a file made of given bytes.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/files.h"

struct TempFolder {
    std::string path;
    TempFolder() {
        char pattern[] = "/tmp/tinvex-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() {
        const std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0) perror("rm");
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::string read_file(const std::string &path) {
    std::string text;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, got);
        fclose(f);
    }
    return text;
}

// A 128-byte header with the fields the program reads.
inline std::vector<uint8_t> pcx_header_bytes(int xmax, int ymax, int bytes_per_line = 0,
                                             uint8_t version = 5, uint8_t planes = 1) {
    std::vector<uint8_t> h(128, 0);
    h[0] = 0x0A;
    h[1] = version;
    h[2] = 1;
    h[3] = 8;
    h[8] = static_cast<uint8_t>(xmax);
    h[9] = static_cast<uint8_t>(xmax >> 8);
    h[10] = static_cast<uint8_t>(ymax);
    h[11] = static_cast<uint8_t>(ymax >> 8);
    h[65] = planes;
    h[66] = static_cast<uint8_t>(bytes_per_line);
    h[67] = static_cast<uint8_t>(bytes_per_line >> 8);
    return h;
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
