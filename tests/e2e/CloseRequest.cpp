/*
 * Opens a short-lived Xlib connection of its own, sends one WM_DELETE_WINDOW client message to the
 * given window and closes the connection again.
 */
#include "tests/e2e/CloseRequest.h"

// Xlib's macros (None, Bool, Status) clash with other headers: it stays in
// this file alone.
#include <X11/Xlib.h>

bool requestWindowClose(const QString& display, const QString& windowId)
{
    ::Display* connection = XOpenDisplay(display.toLatin1().constData());
    if (!connection)
        return false;
    const ::Window window = windowId.toULong();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    const bool sent = XSendEvent(connection, window, False, NoEventMask, &event) != 0;
    XFlush(connection);
    XCloseDisplay(connection);
    return sent;
}
