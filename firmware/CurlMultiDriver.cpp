#include "firmware/CurlMultiDriver.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

namespace {
constexpr long kLongestTimerMs = 24L * 3600 * 1000;

// libcurl's global state is set up once and lives as long as the process:
// a driver may still end in a post routine or at exit.
void initialiseCurl()
{
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}
} // namespace

// The C callbacks that libcurl calls, with its exact signatures.
struct CurlMultiCallbacks {
    static int socket(CURL*, curl_socket_t fd, int what, void* self, void*)
    {
        static_cast<CurlMultiDriver*>(self)->watchSocket(fd, what);
        return 0;
    }

    static int timer(CURLM*, long ms, void* self)
    {
        static_cast<CurlMultiDriver*>(self)->armTimer(ms);
        return 0;
    }
};

CurlMultiDriver::CurlMultiDriver(QObject* parent) : QObject(parent)
{
    initialiseCurl();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        if (idle)
            idle();
    });

    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMultiCallbacks::socket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMultiCallbacks::timer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

CurlMultiDriver::~CurlMultiDriver()
{
    m_destroying = true;
    m_timer->stop();
    m_idleTimer->stop();
    for (CURL* easy : m_transfers)
        curl_multi_remove_handle(m_multi, easy);
    // Closes the cached connections, with the protocol's good-bye where
    // it has one.
    curl_multi_cleanup(m_multi);
}

void CurlMultiDriver::add(CURL* easy)
{
    m_woken = false;
    m_idleTimer->stop();
    m_transfers.push_back(easy);
    ++m_inCurl;
    curl_multi_add_handle(m_multi, easy);
    --m_inCurl;
}

void CurlMultiDriver::remove(CURL* easy)
{
    // Its socket and timer callbacks drop the notifiers and the timer.
    ++m_inCurl;
    curl_multi_remove_handle(m_multi, easy);
    --m_inCurl;
    m_transfers.erase(std::remove(m_transfers.begin(), m_transfers.end(), easy), m_transfers.end());
    m_idleTimer->stop();
}

void CurlMultiDriver::watchSocket(curl_socket_t fd, int what)
{
    if (m_destroying)
        return;
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (!wantRead && !wantWrite) {
        // libcurl no longer waits on the socket, and may close it next. The
        // notifiers are switched off at once, so that a closed descriptor is
        // never watched, and deleted later, since this may run inside one of
        // their own activations.
        const auto it = m_watches.constFind(fd);
        if (it == m_watches.constEnd())
            return;
        for (QSocketNotifier* notifier : {it->read, it->write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        m_watches.erase(it);
        return;
    }
    m_woken = false;
    m_idleTimer->stop();
    Watch& watch = m_watches[fd];
    if (wantRead && !watch.read) {
        watch.read = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this, [this, fd] { socketAction(fd, CURL_CSELECT_IN); });
    }
    if (wantWrite && !watch.write) {
        watch.write = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this, [this, fd] { socketAction(fd, CURL_CSELECT_OUT); });
    }
    if (watch.read)
        watch.read->setEnabled(wantRead);
    if (watch.write)
        watch.write->setEnabled(wantWrite);
}

void CurlMultiDriver::armTimer(long ms)
{
    if (m_destroying)
        return;
    if (ms < 0)
        m_timer->stop();
    else
        m_timer->start(int(qMin(ms, kLongestTimerMs)));
}

void CurlMultiDriver::socketAction(curl_socket_t fd, int eventMask)
{
    if (m_inCurl || m_destroying)
        return;
    int running = 0;
    ++m_inCurl;
    curl_multi_socket_action(m_multi, fd, eventMask, &running);
    --m_inCurl;
    readDone();
    wakeIfIdle();
    if (passEnded)
        passEnded();
}

void CurlMultiDriver::readDone()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message does not outlive the removal.
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        remove(easy);
        if (finished)
            finished(easy, code);
    }
}

void CurlMultiDriver::wakeIfIdle()
{
    // libcurl 7.88 can leave a running transfer waiting on no socket: when
    // the PASV reply is read in the same pass that sent PASV, it sets up the
    // data connection but connects it only when the transfer next runs, and
    // the only timer it leaves is the step's time-out. Unpausing is libcurl's
    // own way to have a transfer run again: it asks the timer callback for
    // an immediate time-out, whose action connects the data connection and
    // names its socket. The wake comes once each time a transfer is left
    // without a socket, so it is never a poll; in any other such state it
    // only makes libcurl look at the transfer once more.
    if (m_transfers.empty() || m_inCurl || !m_watches.isEmpty())
        return;
    if (!m_woken) {
        m_woken = true;
        ++m_inCurl;
        for (CURL* easy : m_transfers) {
            curl_easy_pause(easy, CURLPAUSE_ALL);
            curl_easy_pause(easy, CURLPAUSE_CONT);
        }
        --m_inCurl;
    } else if (!m_timer->isActive() && !m_idleTimer->isActive()) {
        m_idleTimer->start(m_idleTimeoutMs);
    }
}
