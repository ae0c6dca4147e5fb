#include "ui/LoadingCloseRequests.h"

#include "loader/LoadWindow.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
// The top bit of an event's type marks one that another client sent.
constexpr quint8 kSentEvent = 0x80;
constexpr quint8 kLongData = 32;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}
} // namespace

std::unique_ptr<LoadingCloseRequests> LoadingCloseRequests::install(QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return {};
    xcb_connection_t* connection = x11->connection();
    std::unique_ptr<LoadingCloseRequests> filter(
        new LoadingCloseRequests(window, atom(connection, "WM_PROTOCOLS"), atom(connection, "WM_DELETE_WINDOW")));
    qGuiApp->installNativeEventFilter(filter.get());
    return filter;
}

LoadingCloseRequests::LoadingCloseRequests(QWidget* window, quint32 protocols, quint32 deleteWindow)
    : m_window(window), m_protocols(protocols), m_deleteWindow(deleteWindow)
{
}

bool LoadingCloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~kSentEvent) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != kLongData || request->type != m_protocols || request->data.data32[0] != m_deleteWindow
        || request->window != xcb_window_t(m_window->internalWinId()))
        return false;
    const LoadWindow* loading = LoadWindow::existingInstance();
    if (!loading || !loading->isVisible())
        return false;
    // Outside the window system's event delivery.
    QWidget* window = m_window;
    QTimer::singleShot(0, window, [window] { window->close(); });
    return true;
}
