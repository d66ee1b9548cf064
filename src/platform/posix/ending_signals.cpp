// The handler of every signal that ends the program by default.
#include "platform/posix/ending_signals.h"

#include <errno.h>
#include <signal.h>

namespace {

// SIGINT is among them for runs where the keyboard is not in raw mode
// (standard input not a terminal).
const int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGSEGV, SIGPIPE, SIGALRM, SIGTERM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGSYS};
struct sigaction found_actions[NSIG];
bool installed;

enum { MAX_STEPS = 4 };
void (*volatile steps[MAX_STEPS])();
volatile sig_atomic_t step_count;

bool is_fault(int signal_number) {
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
           signal_number == SIGILL;
}

void on_ending_signal(int signal_number, siginfo_t *info, void *) {
    const int saved_errno = errno;
    for (int i = 0; i < step_count; ++i)
        steps[i]();
    // The action found at start takes over: the default one, or a
    // sanitizer's that reports the fault.
    sigaction(signal_number, &found_actions[signal_number], nullptr);
    // A fault comes back by itself when the faulting instruction runs
    // again, with its real details; a signal that was sent is sent again,
    // and arrives as soon as this handler returns.
    if (!is_fault(signal_number) || info == nullptr || info->si_code <= 0) raise(signal_number);
    errno = saved_errno;
}

} // namespace

void at_ending_signal(void (*undo)()) {
    for (int i = 0; i < step_count; ++i)
        if (steps[i] == undo) return;
    if (step_count < MAX_STEPS) {
        steps[step_count] = undo;
        step_count = step_count + 1;
    }
}

void block_ending_signals(sigset_t *before) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : ending_signals)
        if (!is_fault(signal_number) && signal_number != SIGTRAP && signal_number != SIGSYS)
            sigaddset(&set, signal_number);
    sigprocmask(SIG_BLOCK, &set, before);
}

void take_ending_signals() {
    if (installed) return;
    installed = true;
    for (int signal_number : ending_signals) {
        // The shell or nohup meant an ignored signal to stay ignored.
        struct sigaction found;
        if (sigaction(signal_number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;
        // A signal that another part of the process handles (a fuzzer's
        // timer, a host's SIGUSR1) does not end the program, so it is left
        // to that handler: undoing the run for it would remove a file still
        // being written. A fault ends the program whatever handler reports
        // it (a sanitizer's), so it is taken and handed on.
        if (found.sa_handler != SIG_DFL && !is_fault(signal_number)) continue;
        found_actions[signal_number] = found;
        struct sigaction action = {};
        action.sa_sigaction = on_ending_signal;
        action.sa_flags = SA_SIGINFO;
        // Nothing runs inside the ending: kill %1 of a stopped run sends
        // SIGCONT with SIGTERM, and a continue handler run on top of this one
        // would take the terminal again from the background and stop there.
        sigfillset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

void ignore_file_size_limit() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}
