#pragma once

#include <QHash>
#include <QObject>

#include <curl/curl.h>

#include <functional>
#include <vector>

class QSocketNotifier;
class QTimer;

// libcurl's multi interface on the event loop: its socket callback keeps a
// socket notifier for each socket it waits on, its timer callback arms one
// single-shot timer, and each of their events goes to
// curl_multi_socket_action. The driver knows nothing of protocols; its owner
// sets up the transfers and hears of their ends through the callbacks.
class CurlMultiDriver : public QObject {
public:
    explicit CurlMultiDriver(QObject* parent = nullptr);
    ~CurlMultiDriver() override;

    // Adding a transfer asks the timer callback for an immediate time-out,
    // whose action begins it.
    void add(CURL* easy);
    // Drops the transfer, finished or not; a running one takes its
    // connection with it.
    void remove(CURL* easy);
    // While libcurl runs, nothing may call into it again, and a callback of
    // libcurl's that wants to report has to hold its report until then.
    bool inCurl() const { return m_inCurl > 0; }
    // How long a transfer that waits on nothing, not even after a wake,
    // may stay so before idle is called.
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }

    // A transfer has ended with its result; the driver has removed it.
    // Called once libcurl has returned; must not destroy the driver.
    std::function<void(CURL* easy, CURLcode result)> finished;
    // Called last after each pass of libcurl; may destroy the driver.
    std::function<void()> passEnded;
    // A transfer has waited on nothing for the idle time-out.
    std::function<void()> idle;

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    friend struct CurlMultiCallbacks;

    // libcurl's socket callback: what it waits for on the socket (a
    // CURL_POLL_ value).
    void watchSocket(curl_socket_t fd, int what);
    // libcurl's timer callback: run the time-out action in ms, or never (-1).
    void armTimer(long ms);
    // Hands an event to libcurl (fd CURL_SOCKET_TIMEOUT for the timer), then
    // takes in what came of it.
    void socketAction(curl_socket_t fd, int eventMask);
    void readDone();
    void wakeIfIdle();

    CURLM* m_multi = nullptr;
    std::vector<CURL*> m_transfers;
    QTimer* m_timer = nullptr; // libcurl's
    QHash<curl_socket_t, Watch> m_watches;
    // Set once a transfer that waits on nothing has been woken; cleared
    // when libcurl names a socket again.
    bool m_woken = false;
    // Ends a woken transfer that still waits on nothing, not even a timer.
    QTimer* m_idleTimer = nullptr;
    int m_idleTimeoutMs = 20000;
    int m_inCurl = 0;
    bool m_destroying = false;
};
