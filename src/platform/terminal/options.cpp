// The environment's say: NO_COLOR, COLORTERM, TERM and the variables by
// which terminals make themselves known, the locale, TERM=dumb.
#include "platform/terminal/options.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool utf8_locale() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale) {
        const char *codeset = nl_langinfo_l(CODESET, locale);
        const bool utf8 =
            codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
        freelocale(locale);
        return utf8;
    }
    // The locale named is not installed here; its name still says what
    // the terminal speaks.
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *name : names) {
        const char *value = getenv(name);
        if (value && *value) return strcasestr(value, "UTF-8") || strcasestr(value, "UTF8");
    }
    return false;
}

bool set(const char *name) {
    const char *value = getenv(name);
    return value && *value;
}

bool starts_with(const char *text, const char *start) {
    return strncmp(text, start, strlen(start)) == 0;
}

// TERM names the kind: screen, screen.xterm-256color, tmux-256color.
bool term_family(const char *term, const char *family) {
    if (!starts_with(term, family)) return false;
    const char next = term[strlen(family)];
    return next == '\0' || next == '-' || next == '.';
}

// Terminals that have 256 colours and an alternate screen whatever TERM
// says: each sets a variable of its own in the programs it runs.
bool known_terminal(const char *term) {
    const char *program = getenv("TERM_PROGRAM");
    return set("XTERM_VERSION") || set("VTE_VERSION") || set("KONSOLE_VERSION") ||
           set("WT_SESSION") || set("TMUX") || term_family(term, "tmux") ||
           term_family(term, "screen") ||
           (program &&
            (strcmp(program, "Apple_Terminal") == 0 || strcmp(program, "iTerm.app") == 0));
}

bool ends_with(const char *text, const char *end) {
    const size_t length = strlen(text), end_length = strlen(end);
    return length >= end_length && strcmp(text + length - end_length, end) == 0;
}

// TERM=xterm is what xterm, and most terminals that copy it, say by default,
// also where XTERM_VERSION does not reach (ssh, sudo); they all have the 256
// colours, and their named light grey is too light for the result box. Only
// an entry that names fewer colours says otherwise.
bool xterm_with_palette(const char *term) {
    return term_family(term, "xterm") && !ends_with(term, "-mono") && !ends_with(term, "-8color") &&
           !ends_with(term, "-16color") && !ends_with(term, "-88color");
}

// The switch every known terminal understands: save the cursor, take the
// alternate screen and clear it; and back, cursor restored.
const char known_enter[] = "\x1b[?1049h";
const char known_leave[] = "\x1b[?1049l";
static_assert(sizeof known_enter <= TERMINFO_SWITCH_SIZE &&
              sizeof known_leave <= TERMINFO_SWITCH_SIZE);

} // namespace

TerminalOptions terminal_options() {
    TerminalOptions options{};
    const char *term = getenv("TERM");
    options.shown = isatty(STDOUT_FILENO) && !(term && strcmp(term, "dumb") == 0);
    options.utf8 = utf8_locale();
    const char *colour_term = getenv("COLORTERM");
    options.truecolour = colour_term && (strcasecmp(colour_term, "truecolor") == 0 ||
                                         strcasecmp(colour_term, "24bit") == 0);
    const char *name = term ? term : "";
    options.palette256 =
        ends_with(name, "-256color") || xterm_with_palette(name) || known_terminal(name);
    // NO_COLOR asks for no colour whatever its value, even an empty one:
    // the program then finds a monochrome adapter.
    options.monochrome = getenv("NO_COLOR") != nullptr;
    return options;
}

void terminal_screen_switch(TerminalOptions *options) {
    options->enter_screen[0] = options->leave_screen[0] = '\0';
    const char *term = getenv("TERM");
    if (term && terminfo_screen_switch(term, options->enter_screen, options->leave_screen)) return;
    options->enter_screen[0] = options->leave_screen[0] = '\0';
    if (!known_terminal(term ? term : "")) return;
    memcpy(options->enter_screen, known_enter, sizeof known_enter);
    memcpy(options->leave_screen, known_leave, sizeof known_leave);
}

bool terminal_size(int fd, int *columns, int *rows) {
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
}
