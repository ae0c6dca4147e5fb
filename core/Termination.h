#pragma once

// A termination request (logout, kill) ends the program the way the user
// would: a loading window whose run has ended is closed, then the main
// window, whose close writes the settings. What runs at that moment (the
// start-up, a device operation, a firmware load) is not cut short: a load
// goes on to its end, and a close that must wait for an operation goes
// ahead once it has ended.
namespace Termination {
void request();
// Whether a termination request is being carried out.
bool requested();
// Tests start each case afresh.
void reset();
} // namespace Termination
