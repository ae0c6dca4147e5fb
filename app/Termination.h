#pragma once

#include "core/TerminationState.h"

class QCoreApplication;

// A termination request (logout, kill) never waits for a person and never
// loses the settings. It writes the settings at once, as the close would;
// every prompt that is open, or opens later, is answered as Escape answers
// it ("Cancel" or "No", "OK" for a box that only informs), so whatever asked
// goes on as after that answer; then the main window closes as the user
// would close it. What runs at that moment is not cut short: a firmware load
// or a configuration transfer goes on to its end, and the close that waits
// for it writes the settings again.
namespace Termination {
// SIGTERM, SIGINT and SIGHUP request a termination from the event loop;
// any burst of them makes one request. Watching starts once a process.
void watchSignals(QCoreApplication& app);
void request();
// Tests start each case afresh.
void reset();
} // namespace Termination
