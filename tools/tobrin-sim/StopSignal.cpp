#include "StopSignal.h"

#include <pthread.h>

#include <initializer_list>

namespace TobrinSim {

namespace {

volatile std::sig_atomic_t gStop = 0;

extern "C" void onStopSignal(int signal) {
    if (!gStop)
        gStop = signal;
}

sigset_t stopSignals() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGPIPE);
    return s;
}

}  // namespace

void catchStopSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction a {};
        a.sa_handler = onStopSignal;
        sigemptyset(&a.sa_mask);
        a.sa_flags = SA_RESTART;  // writes and waits carry on; the loops look at the flag
        sigaction(signal, &a, nullptr);
    }
}

const volatile std::sig_atomic_t* stopFlag() { return &gStop; }

void requestStop(int signal) {
    if (!gStop)
        gStop = signal;
}

StopSignalsBlocked::StopSignalsBlocked() {
    const sigset_t s = stopSignals();
    pthread_sigmask(SIG_BLOCK, &s, &saved_);
}

StopSignalsBlocked::~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace TobrinSim
