/*
 * The handlers for SIGINT, SIGTERM and SIGHUP only store the signal number in a sig_atomic_t.
 * sim_signals_check, called at waiting points, logs it and exits with 128 plus that number.
 * SA_RESETHAND restores the default action, so a second signal ends the process.
 */
#include "SimSignals.h"

#include "SimHost.h"
#include "sim_hooks.h"

#include <csignal>
#include <cstring>

namespace {

volatile std::sig_atomic_t pending = 0;

void Note(int signal) {
    pending = signal;
}

} // namespace

void sim_signals_install() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for console input returns, so the run can end.
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int sim_signal_pending() {
    return pending;
}

void sim_signals_check() {
    const int signal = pending;
    if (signal == 0)
        return;
    sim_log("Ended by signal %d (%s)\n", signal, strsignal(signal));
    sim_exit(128 + signal);
}
