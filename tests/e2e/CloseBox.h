#pragma once

#include <QString>

// Asks a window to close as the window manager does when the user clicks its
// close box: a WM_DELETE_WINDOW message (the private X server has no window
// manager that would draw the box). False when the display cannot be reached.
bool pressCloseBox(const QString& display, const QString& window);
