#include "tests/e2e/CloseBox.h"

#include <xcb/xcb.h>

#include <QThread>

#include <cstdlib>
#include <cstring>

namespace {
// After the message, the window gets a few property changes of no meaning
// to it, as a desktop sends a window events of its own around a close: Qt
// 6.4 can leave an event its reader thread queued unhandled until the next
// one comes, and without a window manager nothing else would come.
constexpr int kFollowUps = 10;
constexpr int kFollowUpMs = 100;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}
} // namespace

bool pressCloseBox(const QString& display, const QString& window)
{
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window.toULong());
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    bool sent = xcb_flush(connection) > 0;
    const xcb_atom_t followUp = atom(connection, "_V7_TEST_FOLLOW_UP");
    for (uint32_t i = 0; i < kFollowUps && sent; ++i) {
        QThread::msleep(kFollowUpMs);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, event.window, followUp, XCB_ATOM_CARDINAL, 32, 1, &i);
        sent = xcb_flush(connection) > 0;
    }
    xcb_disconnect(connection);
    return sent;
}
