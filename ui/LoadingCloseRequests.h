#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <memory>

class QWidget;

// The desktop's close request for the main window while the application-
// modal loading window is open. The toolkit drops a close request of a
// window that a modal window blocks, so it is caught on its way in and
// handed to the window's own close, which waits for the load like any close
// during an operation.
class LoadingCloseRequests : public QAbstractNativeEventFilter {
public:
    // The filter for window, installed; none where the windows are not on an
    // X server.
    static std::unique_ptr<LoadingCloseRequests> install(QWidget* window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    LoadingCloseRequests(QWidget* window, quint32 protocols, quint32 deleteWindow);

    QPointer<QWidget> m_window;
    const quint32 m_protocols;
    const quint32 m_deleteWindow;
};
