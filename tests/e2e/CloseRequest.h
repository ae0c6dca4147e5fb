#pragma once

#include <QString>

// Asks a window on the display to close, the way a window manager's close
// box does (WM_DELETE_WINDOW); false when the display cannot be reached.
bool requestWindowClose(const QString& display, const QString& windowId);
