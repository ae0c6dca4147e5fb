#pragma once

// Whether a termination request (logout, kill) is being carried out, so that
// nothing waits for a person who is not there. Only the termination path
// (app/Termination) sets it.
namespace Termination {
bool requested();
void setRequested(bool requested);
// The signal handler's part, async-signal-safe: a termination signal came.
// Its request runs later, from the event loop.
void noteSignal();
// True once a termination signal has come or a request was made. The device
// checks ask this: they run no events for seconds, so the request itself
// may not run before their next command, but the signal is seen at once.
bool underway();
// Neither a signal nor a request; tests start each case afresh.
void clear();
} // namespace Termination
