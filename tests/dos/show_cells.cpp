// SHOWCELL.COM NAME: shows a saved text screen (4000 bytes of character and
// attribute pairs) with the cursor hidden, writes NAME's stem + ".RDY" once it
// is up, and ends at a key. The screen tests take their picture of DOSBox
// then. It runs on the same DOS layer as TINVEX.COM.
#include <string.h>

#include "keyboard/keyboard.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/video.h"

enum { SCREEN_BYTES = 80 * 25 * 2 };

static uint8_t screen[SCREEN_BYTES];

int main(int argc, char **argv) {
    if (argc < 2 || strlen(argv[1]) > 12) return 2;
    DosStream *in = stream_open(argv[1]);
    if (!in) return 2;
    const size_t got = stream_read(in, screen, sizeof screen);
    stream_close(in);
    if (got != sizeof screen) return 2;

    char ready[20];
    strcpy(ready, argv[1]);
    char *dot = strchr(ready, '.');
    if (dot) *dot = '\0';
    memcpy(ready + strlen(ready), ".RDY", 5);

    hook_keyboard();
    console_cursor_shape(CURSOR_NONE);
    video_store(bios_video_mode() == 7 ? 0xB000 : 0xB800, 0, screen, sizeof screen);
    DosStream *out = stream_open_text(ready, nullptr);
    if (out) {
        stream_write_text(out, "up\n");
        stream_close(out);
    }
    wait_key();
    console_set_attribute(0x07);
    console_clear();
    console_cursor_shape(CURSOR_NORMAL);
    unhook_keyboard();
    return 0;
}
