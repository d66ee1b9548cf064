// The model's clock and damage. Cell stores only widen each row's damaged
// span and compare the time; the front-end is called at frame time only.
#include "platform/pc/pc_clock.h"

#include <time.h>

#include "platform/pc/keyboard_port.h"
#include "platform/pc/pc_model.h"

namespace {

constexpr int64_t frame_interval_ns = 1000000000 / 60;
enum { ROW_BYTES = SCREEN_COLUMNS * 2, KEY_BATCH = 64 };

struct Clock {
    bool in_session;
    bool shown;
    bool ended; // the front-end has no more input
    int64_t last_frame;
    uint8_t changed_from[SCREEN_ROWS];
    uint8_t changed_to[SCREEN_ROWS];
};

Clock clock_state;

// A read of the vDSO's coarse clock: no system call, a few nanoseconds.
int64_t now_ns() {
    struct timespec now;
#ifdef CLOCK_MONOTONIC_COARSE
    // Some systems name the coarse clock but refuse it (emscripten's).
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
#endif
        clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void clear_damage() {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        clock_state.changed_from[row] = clock_state.changed_to[row] = 0;
}

void mark(int from, int to) {
    if (from < 0) from = 0;
    if (to > TEXT_BUFFER_SIZE) to = TEXT_BUFFER_SIZE;
    for (int row = from / ROW_BYTES; from < to; ++row) {
        const int row_end = (row + 1) * ROW_BYTES;
        const int first = from / 2 - row * SCREEN_COLUMNS;
        const int last = ((to < row_end ? to : row_end) + 1) / 2 - row * SCREEN_COLUMNS;
        uint8_t &span_from = clock_state.changed_from[row];
        uint8_t &span_to = clock_state.changed_to[row];
        if (span_from == span_to) {
            span_from = static_cast<uint8_t>(first);
            span_to = static_cast<uint8_t>(last);
        } else {
            if (first < span_from) span_from = static_cast<uint8_t>(first);
            if (last > span_to) span_to = static_cast<uint8_t>(last);
        }
        from = row_end;
    }
}

void take_keys() {
    uint8_t codes[KEY_BATCH];
    for (;;) {
        const int count = pc_front->take_keys(codes, KEY_BATCH);
        for (int i = 0; i < count; ++i)
            raise_key_interrupt(codes[i]);
        if (count < KEY_BATCH) return;
    }
}

void present() {
    pc_model_ready();
    FrontFrame frame;
    frame.text = pc_model.text;
    frame.video_mode = pc_model.video_mode;
    frame.cursor_column = pc_model.cursor_column;
    frame.cursor_row = pc_model.cursor_row;
    frame.cursor_visible = pc_model.cursor_visible;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        frame.changed_from[row] = clock_state.changed_from[row];
        frame.changed_to[row] = clock_state.changed_to[row];
    }
    clear_damage();
    pc_front->present(&frame);
}

// A frame: what changed goes out, the keys typed meanwhile come in.
void frame() {
    clock_state.last_frame = now_ns();
    present();
    take_keys();
}

} // namespace

void pc_changed(int from, int to) {
    mark(from, to);
    if (!clock_state.shown) return;
    const int64_t now = now_ns();
    if (now - clock_state.last_frame >= frame_interval_ns) frame();
}

bool pc_session_begin() {
    if (clock_state.in_session) return clock_state.shown;
    clock_state.in_session = true;
    clock_state.ended = false;
    clock_state.shown = pc_front->begin();
    mark(0, TEXT_BUFFER_SIZE);
    clock_state.last_frame = 0;
    return clock_state.shown;
}

void pc_session_end() {
    if (!clock_state.in_session) return;
    if (clock_state.shown) present();
    clock_state.in_session = false;
    clock_state.shown = false;
    pc_front->end();
}

bool pc_session_shown() {
    return clock_state.shown;
}

void pc_frame_now() {
    if (clock_state.shown) frame();
}

bool pc_sleep_for_keys() {
    if (!clock_state.shown) return false;
    while (!clock_state.ended) {
        switch (pc_front->wait_input()) {
        case FRONT_KEYS: {
            const uint32_t before = keyboard_controller.delivered;
            take_keys();
            if (keyboard_controller.delivered != before) return true;
            break;
        }
        case FRONT_REPAINT:
            // The front-end draws from the whole page, whatever the damage.
            present();
            break;
        case FRONT_ENDED:
            clock_state.ended = true;
            break;
        }
    }
    return false;
}

void pc_use_front_end(const FrontEnd *front_end) {
    pc_session_end();
    pc_front = front_end ? front_end : &pc_front_end;
}

void pc_clock_reset() {
    pc_session_end();
    clock_state.ended = false;
    clock_state.last_frame = 0;
    clear_damage();
}
