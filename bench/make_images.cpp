// Writes the benchmark's images into a folder, with the number of entries
// each one's palette file must list (colours.txt: "name count").
//   make_images FOLDER [SIZE [NAME...]]
// Names given, only those images are written; the strips only when named.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "pcx_images.h"

namespace {

bool write(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: make_images FOLDER [SIZE [NAME...]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int size = argc > 2 ? atoi(argv[2]) : 8192;
    const struct {
        const char *name;
        bench::Kind kind;
        int width, height, bytes_per_line;
        bool noisy_padding, when_named;
    } images[] = {
        {"random", bench::RANDOM_INDICES, size, size, 0, false, false},
        {"photo", bench::PHOTO_LIKE, size, size, 0, false, false},
        {"flat", bench::FLAT_ART, size, size, 0, false, false},
        // Odd width, lines padded to an even length as encoders do.
        {"padded", bench::RANDOM_INDICES, size - 1, size, size, false, false},
        // A header whose lines are one pixel and 65534 bytes of padding,
        // every padding byte a single pixel of its own.
        {"padwide", bench::RANDOM_INDICES, 1, size / 8, 65535, true, false},
        // Tall and narrow (sprite strips), even and odd: the odd one pays for
        // a padding byte on every line.
        {"strip", bench::RANDOM_INDICES, 200, 10 * size, 0, false, true},
        {"oddstrip", bench::RANDOM_INDICES, 201, 10 * size, 202, false, true},
    };
    const auto wanted = [&](const char *name, bool when_named) {
        for (int i = 3; i < argc; ++i)
            if (strcmp(argv[i], name) == 0) return true;
        return argc <= 3 && !when_named;
    };
    std::string counts;
    uint64_t seed = 0;
    for (const auto &entry : images) {
        ++seed; // each image its own, whichever are written
        if (!wanted(entry.name, entry.when_named)) continue;
        const bench::Image image = bench::make_image(
            entry.kind, entry.width, entry.height, entry.bytes_per_line, seed, entry.noisy_padding);
        if (!write(folder + "/" + entry.name + ".pcx", image.bytes)) {
            perror(entry.name);
            return 1;
        }
        counts += std::string(entry.name) + " " + std::to_string(image.colours) + "\n";
        printf("%-8s %5dx%d  %6.1f MB\n", entry.name, entry.width, entry.height,
               image.bytes.size() / 1e6);
    }
    // A header that claims 32767x32767 pixels with 4 KB of data behind it.
    if (!wanted("claim", false))
        return write(folder + "/colours.txt", std::vector<uint8_t>(counts.begin(), counts.end()))
                   ? 0
                   : 1;
    bench::Image claim = bench::make_image(bench::RANDOM_INDICES, 4096, 1, 0, seed + 1);
    claim.bytes[8] = claim.bytes[10] = 0xFE;
    claim.bytes[9] = claim.bytes[11] = 0x7F;
    claim.bytes[66] = 0x00;
    claim.bytes[67] = 0x80;
    if (!write(folder + "/claim.pcx", claim.bytes)) {
        perror("claim");
        return 1;
    }
    printf("claim    32767x32767  %6.1f KB\n", claim.bytes.size() / 1e3);
    return write(folder + "/colours.txt", std::vector<uint8_t>(counts.begin(), counts.end())) ? 0
                                                                                              : 1;
}
