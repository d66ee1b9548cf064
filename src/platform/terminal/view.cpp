// The view of a terminal smaller than the PC screen: which window it
// follows, where it stands, and whether its corner says what is missing.
#include "platform/terminal/view.h"

#include <string.h>

namespace {

// The corners and edges of single, double and mixed box-drawing frames in
// code page 437; an edge may have another line meeting it.
constexpr uint8_t top_left[] = {0xDA, 0xC9, 0xD6, 0xD5};
constexpr uint8_t top_right[] = {0xBF, 0xBB, 0xB7, 0xB8};
constexpr uint8_t bottom_left[] = {0xC0, 0xC8, 0xD3, 0xD4};
constexpr uint8_t bottom_right[] = {0xD9, 0xBC, 0xBD, 0xBE};
constexpr uint8_t across[] = {0xC4, 0xCD, 0xC2, 0xC1, 0xD1, 0xD2, 0xCB, 0xCF, 0xD0, 0xCA};
constexpr uint8_t down[] = {0xB3, 0xBA, 0xC3, 0xB4, 0xC6, 0xB5, 0xC7, 0xB6, 0xCC, 0xB9};

template <size_t N> bool one_of(uint8_t character, const uint8_t (&set)[N]) {
    for (const uint8_t member : set)
        if (member == character) return true;
    return false;
}

uint8_t character_at(const FrontFrame *frame, int column, int row) {
    return frame->text[(row * FRONT_COLUMNS + column) * 2];
}

// The frame whose top left corner is at (left, top), if one is.
bool frame_from(const FrontFrame *frame, int left, int top, ViewWindow *window) {
    int right = left + 1;
    while (right < FRONT_COLUMNS && one_of(character_at(frame, right, top), across))
        ++right;
    if (right == FRONT_COLUMNS || !one_of(character_at(frame, right, top), top_right)) return false;
    int bottom = top + 1;
    while (bottom < FRONT_ROWS && one_of(character_at(frame, left, bottom), down))
        ++bottom;
    if (bottom == FRONT_ROWS || !one_of(character_at(frame, left, bottom), bottom_left))
        return false;
    for (int row = top + 1; row < bottom; ++row)
        if (!one_of(character_at(frame, right, row), down)) return false;
    for (int column = left + 1; column < right; ++column)
        if (!one_of(character_at(frame, column, bottom), across)) return false;
    if (!one_of(character_at(frame, right, bottom), bottom_right)) return false;
    *window = {left, top, right, bottom};
    return true;
}

// The first cell of one axis: the least that shows the window with a cell
// around it and its shadow (two columns and a row more on the far sides),
// else the least that shows its frame, else its start; within the screen.
int first_cell(int shown, int screen, int from, int to, int before, int after) {
    const int area_from = from - before < 0 ? 0 : from - before;
    const int area_to = to + after >= screen ? screen - 1 : to + after;
    int first = from;
    if (area_to - area_from < shown)
        first = area_to - shown + 1;
    else if (to - from < shown)
        first = to - shown + 1;
    if (first > screen - shown) first = screen - shown;
    return first < 0 ? 0 : first;
}

// What shows of a cell: its character, else a background (in monochrome
// reverse video or an underline); hidden cells show nothing.
bool cell_shows(uint8_t character, uint8_t attribute, bool mono) {
    const bool blank = character == 0 || character == ' ' || character == 0xFF;
    if (!mono) return !blank || (attribute & 0x70) != 0;
    if ((attribute & 0x77) == 0) return false;
    return !blank || (attribute & 0x77) == 0x70 || (attribute & 0x07) == 1;
}

bool anything_outside(const FrontFrame *frame, const ViewPlace *place, int columns, int rows) {
    const bool mono = frame->video_mode == 7;
    for (int row = 0; row < FRONT_ROWS; ++row) {
        const bool row_in = row >= place->first_row && row < place->first_row + rows;
        for (int column = 0; column < FRONT_COLUMNS; ++column) {
            if (row_in && column >= place->first_column && column < place->first_column + columns)
                continue;
            const int at = (row * FRONT_COLUMNS + column) * 2;
            if (cell_shows(frame->text[at], frame->text[at + 1], mono)) return true;
        }
    }
    return false;
}

} // namespace

bool view_topmost_window(const FrontFrame *frame, ViewWindow *window) {
    bool found = false;
    int smallest = 0;
    for (int top = 0; top + 1 < FRONT_ROWS; ++top) {
        for (int left = 0; left + 1 < FRONT_COLUMNS; ++left) {
            ViewWindow here;
            if (!one_of(character_at(frame, left, top), top_left) ||
                !frame_from(frame, left, top, &here))
                continue;
            const int area = (here.right - here.left + 1) * (here.bottom - here.top + 1);
            if (found && area >= smallest) continue;
            *window = here;
            smallest = area;
            found = true;
        }
    }
    return found;
}

ViewPlace view_place(int columns, int rows, const FrontFrame *frame) {
    ViewPlace place = {0, 0, nullptr, 0, 0};
    if (columns >= FRONT_COLUMNS && rows >= FRONT_ROWS) return place;
    if (columns >= FRONT_COLUMNS && rows == FRONT_ROWS - 1) {
        // The notice row is left out, so that the status line with the
        // palette file's name stays, unless a visible cursor stands in it
        // (the blank screen at the end of a run, where the shell's prompt
        // will go).
        place.first_row = frame->cursor_visible && frame->cursor_row == 0 ? 0 : 1;
        return place;
    }
    const int shown_columns = columns < FRONT_COLUMNS ? columns : FRONT_COLUMNS;
    const int shown_rows = rows < FRONT_ROWS ? rows : FRONT_ROWS;
    ViewWindow window;
    const bool followed = view_topmost_window(frame, &window);
    if (followed) {
        place.first_column =
            first_cell(shown_columns, FRONT_COLUMNS, window.left, window.right, 1, 2);
        place.first_row = first_cell(shown_rows, FRONT_ROWS, window.top, window.bottom, 1, 2);
    }
    if (!anything_outside(frame, &place, shown_columns, shown_rows)) return place;
    const int length = static_cast<int>(strlen(view_note_text));
    const int short_length = static_cast<int>(strlen(view_short_note_text));
    if (short_length > shown_columns) return place;
    place.note = length <= shown_columns ? view_note_text : view_short_note_text;
    place.note_column = shown_columns - (length <= shown_columns ? length : short_length);
    // The top row, unless the window's frame is there and not on the bottom.
    const auto on_frame = [&](int row) {
        const int pc_row = place.first_row + row;
        return followed && pc_row >= window.top && pc_row <= window.bottom;
    };
    place.note_row = on_frame(0) && !on_frame(shown_rows - 1) ? shown_rows - 1 : 0;
    return place;
}
