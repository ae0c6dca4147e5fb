#include "core/TerminationState.h"

namespace {
bool g_requested = false;
} // namespace

bool Termination::requested() { return g_requested; }

void Termination::setRequested(bool requested) { g_requested = requested; }
