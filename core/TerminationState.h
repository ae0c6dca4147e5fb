#pragma once

// Whether a termination request (logout, kill) is being carried out, so that
// nothing waits for a person who is not there. Only the termination path
// (app/Termination) sets it.
namespace Termination {
bool requested();
void setRequested(bool requested);
} // namespace Termination
