// The model's one clock, seen from a front-end that records what it is
// asked: frames at a rate and not per change, the damage of each frame,
// keys only at frame time, and the key wait's sleep in the front-end.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "keyboard/keyboard.h"
#include "platform/console.h"
#include "platform/pc/keyboard_port.h"
#include "platform/pc/pc_clock.h"
#include "platform/pc/pc_model.h"
#include "platform/video.h"

// Surely more than a frame's time (1/60 s) on the clock the model reads: its
// coarse clock moves a kernel tick at a time (up to 10 ms), so a sleep of
// 20 ms can read as 16.
constexpr useconds_t FRAME_PASSED_US = 40000;

namespace {

struct Recorder {
    bool shown;
    int begins, presents, ends, takes, waits;
    std::vector<uint8_t> keys;       // what take_keys hands over next
    std::vector<FrontInput> answers; // what the waits answer, in turn
    std::vector<FrontFrame> frames;  // the frames presented (text not kept)
    std::vector<uint8_t> last_text;  // the page of the last frame
    uint8_t mode;
};
Recorder rec;

const FrontEnd recording = {
    [] {
        ++rec.begins;
        return rec.shown;
    },
    [](const FrontFrame *frame) {
        ++rec.presents;
        rec.frames.push_back(*frame);
        rec.last_text.assign(frame->text, frame->text + TEXT_BUFFER_SIZE);
    },
    [](uint8_t *codes, int capacity) {
        ++rec.takes;
        int count = 0;
        while (count < capacity && !rec.keys.empty()) {
            codes[count++] = rec.keys.front();
            rec.keys.erase(rec.keys.begin());
        }
        return count;
    },
    [] {
        ++rec.waits;
        if (rec.answers.empty()) return FRONT_ENDED;
        const FrontInput answer = rec.answers.front();
        rec.answers.erase(rec.answers.begin());
        if (answer == FRONT_KEYS && rec.keys.empty()) rec.keys.push_back(0x1E);
        return answer;
    },
    [] { ++rec.ends; },
    [] { return rec.mode; },
};

class ClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rec = Recorder{};
        rec.shown = true;
        rec.mode = 3;
        pc_interrupts_reset();
        pc_use_front_end(&recording);
        pc_model_reset(3);
    }
    void TearDown() override {
        unhook_keyboard();
        pc_interrupts_reset();
        pc_use_front_end(nullptr);
        pc_model_reset(3);
        last_scancode = 0;
    }
    static void store(int column, int row, const char *text, uint8_t attribute) {
        uint8_t bytes[160];
        const size_t length = strlen(text);
        for (size_t i = 0; i < length; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(text[i]);
            bytes[2 * i + 1] = attribute;
        }
        video_store(COLOUR_TEXT_SEGMENT, static_cast<uint16_t>(((row - 1) * 80 + column - 1) * 2),
                    bytes, static_cast<uint16_t>(2 * length));
    }
};

TEST_F(ClockTest, ARunBeginsAtTheHookAndEndsWithALastFrameAtTheUnhook) {
    store(1, 1, "before", 0x07);
    EXPECT_EQ(rec.presents, 0) << "nothing is shown before the run takes the machine";
    hook_keyboard();
    EXPECT_EQ(rec.begins, 1);
    console_cursor_shape(CURSOR_NONE);
    usleep(FRAME_PASSED_US);
    store(1, 1, "x", 0x07);
    const int before_end = rec.presents;
    EXPECT_GE(before_end, 1);
    console_cursor_shape(CURSOR_NORMAL); // within the frame time
    unhook_keyboard();
    EXPECT_EQ(rec.presents, before_end + 1) << "the end shows what the last frame did not";
    EXPECT_TRUE(rec.frames.back().cursor_visible);
    EXPECT_EQ(rec.ends, 1);
}

TEST_F(ClockTest, ChangesAreShownAtAFrameRateNotPerChange) {
    hook_keyboard();
    // Twenty thousand changes of one cell, as fast as they come.
    for (int i = 0; i < 20000; ++i)
        store(1, 1, i % 2 ? "b" : "a", 0x07);
    EXPECT_LT(rec.presents, 200) << "frames, not changes";
    EXPECT_LT(rec.takes, 200) << "the front-end's keys are asked for at frame time only";
    // Once a frame's time has passed, a change is shown at once.
    usleep(FRAME_PASSED_US);
    const int before = rec.presents;
    store(1, 1, "c", 0x07);
    EXPECT_EQ(rec.presents, before + 1);
    EXPECT_EQ(rec.last_text[0], 'c');
}

TEST_F(ClockTest, EachFrameCarriesTheColumnsThatChangedInEachRow) {
    hook_keyboard();
    store(1, 1, "x", 0x07); // the first frame: everything
    ASSERT_EQ(rec.presents, 1);
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        EXPECT_EQ(rec.frames[0].changed_from[row], 0) << row;
        EXPECT_EQ(rec.frames[0].changed_to[row], SCREEN_COLUMNS) << row;
    }
    store(5, 3, "AB", 0x1F);
    store(79, 7, "CDE", 0x1F); // runs on into row 8
    console_move(1, 20);       // the cursor: no cells
    pc_frame_now();
    const FrontFrame &frame = rec.frames.back();
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        int from = 0, to = 0;
        if (row == 2) from = 4, to = 6;
        if (row == 6) from = 78, to = 80;
        if (row == 7) from = 0, to = 1;
        EXPECT_EQ(frame.changed_from[row], from) << row;
        EXPECT_EQ(frame.changed_to[row], to) << row;
    }
    EXPECT_EQ(frame.cursor_row, 19);
}

TEST_F(ClockTest, KeysComeInAtFrameTimeThroughTheProgramsVector) {
    hook_keyboard();
    store(1, 1, "x", 0x07); // a frame
    rec.keys = {0x1E, 0x9E};
    store(1, 1, "y", 0x07); // within the frame time: nobody is asked
    EXPECT_EQ(last_scancode, 0);
    usleep(FRAME_PASSED_US);
    store(1, 1, "z", 0x07);
    // Both bytes reach the handler; it notes the press, not the release.
    EXPECT_EQ(last_scancode, 0x1E);
    EXPECT_EQ(keyboard_controller.delivered, 2u);
}

TEST_F(ClockTest, TheKeyWaitShowsTheScreenThenSleepsInTheFrontEnd) {
    hook_keyboard();
    store(1, 1, "x", 0x07);
    pc_model.text[2] = 'Q'; // no word to the clock: the frame before the wait shows it anyway
    rec.answers = {FRONT_REPAINT, FRONT_KEYS};
    const int before = rec.presents;
    wait_key();
    EXPECT_EQ(rec.last_text[2], 'Q');
    EXPECT_EQ(rec.presents, before + 2) << "the frame before the wait, then the repaint";
    EXPECT_EQ(rec.waits, 2);
    EXPECT_EQ(keyboard_controller.data, 0x1E);
}

TEST_F(ClockTest, TheEndOfInputEndsThisWaitAndEveryOneAfter) {
    hook_keyboard();
    rec.answers = {FRONT_ENDED};
    for (int i = 0; i < 3; ++i) {
        wait_key();
        EXPECT_EQ(keyboard_controller.data, SCAN_NO_MORE_INPUT) << i;
    }
    EXPECT_EQ(rec.waits, 1) << "an ended input is not asked again";
}

TEST_F(ClockTest, ABatchRunDrawsNothingAndNeverWaits) {
    rec.shown = false;
    hook_keyboard();
    store(1, 1, "hello", 0x1F);
    wait_key();
    unhook_keyboard();
    EXPECT_EQ(rec.presents, 0);
    EXPECT_EQ(rec.waits, 0);
    EXPECT_EQ(rec.takes, 0);
    EXPECT_EQ(rec.ends, 1) << "the front-end is still told the run is over";
}

TEST_F(ClockTest, TheFrontEndNamesTheAdapterAtPowerOn) {
    rec.mode = 7;
    pc_model.ready = false;
    EXPECT_EQ(bios_video_mode(), 7);
    pc_model.ready = false;
    rec.mode = 3;
    EXPECT_EQ(bios_video_mode(), 3);
}

TEST_F(ClockTest, TheTextPageCanBeReadAtAnyTime) {
    store(3, 2, "hi", 0x4E);
    const uint8_t *page = pc_text_page();
    EXPECT_EQ(page[(80 + 2) * 2], 'h');
    EXPECT_EQ(page[(80 + 2) * 2 + 1], 0x4E);
    EXPECT_EQ(page[(80 + 3) * 2], 'i');
}

} // namespace
