#include "core/DeviceOperation.h"

#include "core/Platform.h"
#include "core/Prompts.h"

#include <QPointer>

#include <vector>

namespace {
struct IdleAction {
    QPointer<const QObject> context;
    std::function<void()> action;
};

int g_running = 0;
std::vector<IdleAction> g_whenIdle;
std::function<bool()> g_onStart;
} // namespace

DeviceOperation::DeviceOperation(Port port) : m_refused(g_running > 0)
{
    if (m_refused) {
        Platform::prompts().beep();
        return;
    }
    ++g_running;
    if (port == Port::ReopenFirst)
        m_portNotOpened = !reopenPort();
}

void DeviceOperation::setOnStart(std::function<bool()> action) { g_onStart = std::move(action); }

DeviceOperation::~DeviceOperation()
{
    if (m_refused)
        return;
    if (--g_running == 0) {
        auto actions = std::move(g_whenIdle);
        g_whenIdle.clear();
        for (IdleAction& waiting : actions) {
            if (waiting.context)
                waiting.action();
        }
    }
}

bool DeviceOperation::running() { return g_running > 0; }

bool DeviceOperation::reopenPort() { return !g_onStart || g_onStart(); }

void DeviceOperation::whenIdle(const QObject* context, std::function<void()> action)
{
    if (g_running == 0)
        action();
    else
        g_whenIdle.push_back({context, std::move(action)});
}

void DeviceOperation::reset()
{
    g_running = 0;
    g_whenIdle.clear();
    g_onStart = nullptr;
}
