/*
 * Keeps one running count for the whole program. The constructor claims it or is refused, and the
 * destructor releases it and then runs the queued idle actions.
 */
#include "core/DeviceOperation.h"

#include "core/Platform.h"
#include "core/Prompts.h"

#include <vector>

namespace {
int g_running = 0;
std::vector<std::function<void()>> g_whenIdle;
std::function<void()> g_onStart;
} // namespace

DeviceOperation::DeviceOperation(Port port) : m_refused(g_running > 0)
{
    if (m_refused) {
        Platform::prompts().beep();
        return;
    }
    ++g_running;
    // The count is already raised, so an operation started inside this action is refused.
    if (port == Port::ReopenFirst && g_onStart)
        g_onStart();
}

void DeviceOperation::setOnStart(std::function<void()> action) { g_onStart = std::move(action); }

DeviceOperation::~DeviceOperation()
{
    // A refused object never raised the count and must not lower it.
    if (m_refused)
        return;
    if (--g_running == 0) {
        // Moved out first because an action may start an operation and queue more, which would
        // change the list being walked.
        auto actions = std::move(g_whenIdle);
        g_whenIdle.clear();
        for (auto& action : actions)
            action();
    }
}

bool DeviceOperation::running() { return g_running > 0; }

void DeviceOperation::whenIdle(std::function<void()> action)
{
    if (g_running == 0)
        action();
    else
        g_whenIdle.push_back(std::move(action));
}

void DeviceOperation::reset()
{
    g_running = 0;
    g_whenIdle.clear();
    g_onStart = nullptr;
}
