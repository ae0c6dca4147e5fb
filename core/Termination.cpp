/*
 * Turns a termination request into ordinary window closes, or a direct quit when there is no main
 * window.
 */
#include "core/Termination.h"

#include "core/Platform.h"
#include "loader/LoadWindow.h"
#include "ui/MainWindow.h"

#include <QWidget>

namespace {
bool g_requested = false;
} // namespace

void Termination::request()
{
    // Set before the close, because the main window's close handler checks requested() to decide
    // whether to quit.
    g_requested = true;
    if (LoadWindow* loading = LoadWindow::existingInstance())
        loading->closeUnlessRunning();
    if (QWidget* window = mainWindowWidget())
        window->close();
    else
        Platform::quit();
}

bool Termination::requested() { return g_requested; }

void Termination::reset() { g_requested = false; }
