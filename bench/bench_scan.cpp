// The scan alone, over an image held in memory: no file, no process, no
// screen. The fast scan and the plain one, on each kind of image.
#include <benchmark/benchmark.h>
#include <string.h>

#include "image/pcx_header.h"
#include "image/scan.h"
#include "pcx_images.h"
#include "platform/pc/pc_model.h"
#include "screen/progress.h"

namespace {

const int SIZE = 4096;

const bench::Image &image_of(int which) {
    static const bench::Image images[] = {
        bench::make_image(bench::RANDOM_INDICES, SIZE, SIZE, 0, 1),
        bench::make_image(bench::PHOTO_LIKE, SIZE, SIZE, 0, 2),
        bench::make_image(bench::FLAT_ART, SIZE, SIZE, 0, 3),
        bench::make_image(bench::RANDOM_INDICES, SIZE - 1, SIZE, SIZE, 4),
        bench::make_image(bench::RANDOM_INDICES, 1, SIZE / 16, 65535, 5, true),
    };
    return images[which];
}

void scan(benchmark::State &state, int which, void (*scan_image)(DosStream *)) {
    const bench::Image &image = image_of(which);
    const uint8_t *data = image.bytes.data() + 128;
    const uint8_t *end = image.bytes.data() + image.bytes.size();
    memcpy(pcx_header.raw, image.bytes.data(), 128);
    decode_header(&pcx_header);
    pc_model_reset(3);
    for (auto _ : state) {
        reset_scan();
        reset_progress();
        set_scan_report(advance_progress);
        // A stream over the bytes in memory with nothing to refill from.
        DosStream stream{data, end, -1, STREAM_READ_BINARY, false, true};
        scan_image(&stream);
        benchmark::DoNotOptimize(used_colours.count);
    }
    if (used_colours.count != image.colours)
        state.SkipWithError("the scan found a different number of colours");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (end - data));
    state.counters["colours"] = used_colours.count;
}

} // namespace

BENCHMARK_CAPTURE(scan, random_fast, 0, scan_image_fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, random_plain, 0, scan_image_plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, photo_fast, 1, scan_image_fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, photo_plain, 1, scan_image_plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, flat_fast, 2, scan_image_fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, flat_plain, 2, scan_image_plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, padded_fast, 3, scan_image_fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, padded_plain, 3, scan_image_plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, padwide_fast, 4, scan_image_fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, padwide_plain, 4, scan_image_plain)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
