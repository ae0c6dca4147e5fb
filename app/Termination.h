#pragma once

#include "core/TerminationState.h"

class QCoreApplication;

// A termination request (logout, kill) never waits for a person and never
// loses the settings. It writes the settings at once, as the close would;
// every prompt that is open, or opens later, is answered as Escape answers
// it ("Cancel" or "No", "OK" for a box that only informs), so whatever asked
// goes on as after that answer; then the main window closes as the user
// would close it. What runs at that moment is cut short unless that would
// leave the device half-written: a firmware image whose blocks have begun
// and a configuration transfer go on to their end, then nothing new is asked
// of the device (no further image, restart wait or revision read); a device
// check (the start-up's, a version check, a link test, any speed search or
// revision read) ends before its next command, and one that has not begun
// never begins; a download and a screen capture end at once. The close that
// waits for them writes the settings again.
namespace Termination {
// SIGTERM, SIGINT and SIGHUP request a termination from the event loop;
// any burst of them makes one request. Watching starts once a process.
void watchSignals(QCoreApplication& app);
void request();
// Tests start each case afresh.
void reset();
} // namespace Termination
