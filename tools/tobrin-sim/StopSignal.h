// Ctrl-C (SIGINT), SIGTERM and SIGPIPE (the reader of its output went away:
// `tobrin-sim | head`) stop a run of the host between two frames, so that
// what it has written so far is kept as whole files. The handlers only set
// a flag; the run loops read it.
#pragma once

#include <csignal>

namespace TobrinSim {

// Installs the handlers. A signal that was ignored when the host started (a
// background job of a shell without job control ignores SIGINT) stays
// ignored.
void catchStopSignals();

// 0, or the signal that asked the run to stop. The process then exits with
// 128 + that number (130 for SIGINT, 143 for SIGTERM, 141 for SIGPIPE), as
// a shell reports a command the signal ended.
const volatile std::sig_atomic_t* stopFlag();

// Asks to stop as the signal would (used when a child the host waited for,
// gnuplot, was ended by Ctrl-C, which the host does not see meanwhile).
void requestStop(int signal);

// Blocks the stop signals on the calling thread while it lives, so that the
// threads it starts (a fleet's workers) inherit the mask and the handler
// runs on the thread that reads the flag.
class StopSignalsBlocked {
public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

}  // namespace TobrinSim
