#include "core/Termination.h"

#include "core/Platform.h"
#include "loader/LoadWindow.h"
#include "ui/Window1.h"

namespace {
bool g_requested = false;
} // namespace

void Termination::request()
{
    g_requested = true;
    if (LoadWindow* loading = LoadWindow::existingInstance())
        loading->closeUnlessRunning();
    if (Window1* window = Window1::existingInstance())
        window->close();
    else
        Platform::quit();
}

bool Termination::requested() { return g_requested; }

void Termination::reset() { g_requested = false; }
