#include "core/TerminationState.h"

#include <csignal>

namespace {
bool g_requested = false;
volatile std::sig_atomic_t g_signalled = 0;
} // namespace

bool Termination::requested() { return g_requested; }

void Termination::setRequested(bool requested) { g_requested = requested; }

void Termination::noteSignal() { g_signalled = 1; }

bool Termination::underway() { return g_requested || g_signalled != 0; }

void Termination::clear()
{
    g_requested = false;
    g_signalled = 0;
}
