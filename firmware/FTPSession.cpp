#include "firmware/FTPSession.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTimer>

#include <curl/curl.h>

namespace {
// How soon to ask libcurl again while it names no socket to wait on.
constexpr long kIdlePollMs = 1;
constexpr long kLongestTimerMs = 24L * 3600 * 1000;

CURLM* multiOf(void* p) { return static_cast<CURLM*>(p); }
CURL* easyOf(void* p) { return static_cast<CURL*>(p); }

// A path component as it goes into the URL: its Latin-1 bytes, escaped.
QByteArray escaped(const QString& component)
{
    const QByteArray bytes = component.toLatin1();
    char* out = curl_easy_escape(nullptr, bytes.constData(), int(bytes.size()));
    const QByteArray result(out);
    curl_free(out);
    return result;
}

QString reply(const char* text) { return QString::fromLatin1(text); }
} // namespace

// The C callbacks that libcurl calls, with its exact signatures.
struct FTPSessionCallbacks {
    static size_t write(char* data, size_t size, size_t count, void* self)
    {
        const size_t bytes = size * count;
        return static_cast<FTPSessionClass*>(self)->received(data, bytes) ? bytes : 0;
    }

    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        auto* session = static_cast<FTPSessionClass*>(self);
        if (type == CURLINFO_HEADER_OUT)
            session->protocolLines(data, size, true);
        else if (type == CURLINFO_HEADER_IN)
            session->protocolLines(data, size, false);
        return 0;
    }

    static int progress(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
    {
        auto* session = static_cast<FTPSessionClass*>(self);
        if (session->m_operation == FTPSessionClass::Operation::Retrieve && now != session->m_lastProgress) {
            session->m_lastProgress = now;
            if (session->m_statusReporting) {
                const qint64 count = now;
                session->report([session, count] { session->m_status->Progress_FTP(count); });
            }
        }
        return 0;
    }
};

FTPSessionClass::FTPSessionClass(FTPStatusClass* status) : m_status(status)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &FTPSessionClass::drive);
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &FTPSessionClass::checkStall);

    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
}

FTPSessionClass::~FTPSessionClass()
{
    m_destroying = true;
    m_timer->stop();
    m_stallTimer->stop();
    if (m_operation != Operation::None)
        curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
    curl_easy_cleanup(easyOf(m_easy));
    // Closes the cached connection, which says QUIT when it is still open.
    curl_multi_cleanup(multiOf(m_multi));
    curl_slist_free_all(static_cast<curl_slist*>(m_quote));
}

bool FTPSessionClass::validServer(const QString& server)
{
    // A host name or IPv4 address, optionally ":" and a port; no scheme,
    // user, path or anything else that libcurl would read as part of a URL.
    static const QRegularExpression form(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,252}[A-Za-z0-9])?(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch match = form.match(server);
    if (!match.hasMatch())
        return false;
    if (match.hasCaptured(1)) {
        const int port = match.captured(1).toInt();
        return port >= 1 && port <= 65535;
    }
    return true;
}

void FTPSessionClass::SetLoginInfo(const QString& server, const QString& user, const QString& password)
{
    m_server = server;
    m_serverValid = validServer(server);
    m_host = server.section(u':', 0, 0);
    m_port = server.contains(u':') ? server.section(u':', 1).toInt() : 21;
    m_user = user.toLatin1();
    m_password = password.toLatin1();
}

QByteArray FTPSessionClass::directoryPath() const
{
    // An absolute server path starts with an escaped "/", so that the
    // server is asked to change to it in one step.
    QByteArray path;
    const QStringList parts = m_currentDirectory.split(u'/', Qt::SkipEmptyParts);
    if (m_currentDirectory.startsWith(u'/'))
        path = "%2F";
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += '/';
        path += escaped(parts[i]);
    }
    return path;
}

void FTPSessionClass::Logon()
{
    if (m_statusReporting)
        m_status->Status_FTP(QStringLiteral("Connecting to ") + m_server
                             + QStringLiteral(". Please be patient, this takes a few seconds."));
    if (!m_serverValid) {
        fail(QStringLiteral("Error: The server name is not a host name with an optional port."));
        return;
    }
    m_currentDirectory.clear();
    m_loggedOn = false;
    start(Operation::Logon, QByteArray());
}

void FTPSessionClass::ChangeDir()
{
    if (!m_loggedOn) {
        fail(QStringLiteral("Error: Not logged on."));
        return;
    }
    if (m_statusReporting)
        m_status->Status_FTP(QStringLiteral("Changing to directory ") + m_serverDirectory);
    m_pendingDirectory = m_serverDirectory;
    const QString previous = m_currentDirectory;
    m_currentDirectory = m_serverDirectory;
    const QByteArray path = directoryPath();
    m_currentDirectory = previous;
    start(Operation::ChangeDir, path.isEmpty() ? path : path + '/');
}

void FTPSessionClass::GetDirList()
{
    if (!m_loggedOn) {
        fail(QStringLiteral("Error: Not logged on."));
        return;
    }
    if (m_statusReporting)
        m_status->Status_FTP(QStringLiteral("Getting the file list"));
    m_listing.clear();
    m_listingTooLong = false;
    DirectoryFileList.clear();
    const QByteArray path = directoryPath();
    start(Operation::DirList, path.isEmpty() ? path : path + '/');
}

void FTPSessionClass::GetSingleFile()
{
    if (!m_loggedOn) {
        fail(QStringLiteral("Error: Not logged on."));
        return;
    }
    if (m_statusReporting)
        m_status->Status_FTP(QStringLiteral("Retrieving ") + m_fileName);
    m_retrieved.reset();
    QString folder = m_localDirectory;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    m_download = std::make_unique<QTemporaryFile>(folder + QStringLiteral(".v7download-XXXXXX"));
    if (!m_download->open()) {
        m_download.reset();
        fail(QStringLiteral("Error: Cannot write into the folder ") + m_localDirectory);
        return;
    }
    m_writeFailed = false;
    m_lastProgress = -1;
    const QByteArray path = directoryPath();
    start(Operation::Retrieve, (path.isEmpty() ? path : path + '/') + escaped(m_fileName));
}

void FTPSessionClass::Logoff()
{
    if (m_statusReporting)
        m_status->Status_FTP(QStringLiteral("Logging off"));
    m_loggedOn = false;
    m_quitSent = false;
    if (!m_connected) {
        // The connection has gone already: nothing to say to the server.
        report([this] { m_status->Successful_FTP(QStringLiteral("Logoff Complete.")); });
        QTimer::singleShot(0, this, [this] { deliverReports(); });
        return;
    }
    start(Operation::Logoff, directoryPath().isEmpty() ? QByteArray() : directoryPath() + '/');
}

void FTPSessionClass::SetStallLimit(qint64 bytes, int seconds)
{
    m_stallBytes = bytes;
    m_stallSeconds = seconds;
}

void FTPSessionClass::Abort(const QString& message)
{
    if (m_operation == Operation::None)
        return;
    // Removed before its end, the transfer takes its connection with it;
    // libcurl closes that without a word to the server, so nothing waits.
    curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
    m_operation = Operation::None;
    m_connected = false;
    endDataPhase();
    m_download.reset();
    watchSockets();
    fail(message);
}

std::unique_ptr<QTemporaryFile> FTPSessionClass::takeRetrievedFile() { return std::move(m_retrieved); }

void FTPSessionClass::fail(const QString& message)
{
    // Reported from the event loop, like every other outcome.
    report([this, message] { m_status->Error_FTP(message); });
    QTimer::singleShot(0, this, [this] { deliverReports(); });
}

void FTPSessionClass::start(Operation operation, const QByteArray& path)
{
    if (m_operation != Operation::None) {
        curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
        m_operation = Operation::None;
    }
    CURL* easy = easyOf(m_easy);
    const QByteArray url = "ftp://" + m_host.toLatin1() + ':' + QByteArray::number(m_port) + '/' + path;
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(m_timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(m_timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &FTPSessionCallbacks::debug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &FTPSessionCallbacks::write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &FTPSessionCallbacks::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    curl_easy_setopt(easy, CURLOPT_NOBODY, long(operation != Operation::DirList && operation != Operation::Retrieve));
    curl_easy_setopt(easy, CURLOPT_DIRLISTONLY, long(operation == Operation::DirList && UseNameList));
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, long(operation == Operation::Logoff));
    curl_slist_free_all(static_cast<curl_slist*>(m_quote));
    m_quote = nullptr;
    if (operation == Operation::Logoff)
        m_quote = curl_slist_append(nullptr, "QUIT");
    curl_easy_setopt(easy, CURLOPT_QUOTE, static_cast<curl_slist*>(m_quote));

    m_errorBuffer[0] = '\0';
    endDataPhase();
    m_operation = operation;
    curl_multi_add_handle(multiOf(m_multi), easy);
    m_timer->start(0);
}

void FTPSessionClass::drive()
{
    if (m_inCurl || m_destroying)
        return;
    int running = 0;
    ++m_inCurl;
    curl_multi_perform(multiOf(m_multi), &running);
    --m_inCurl;
    readDone();
    watchSockets();
    checkStall();
    deliverReports();
}

void FTPSessionClass::watchSockets()
{
    // libcurl names the sockets it waits on after every call; notifiers
    // follow that set, so a closed socket is never watched.
    fd_set readSet, writeSet, errorSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&errorSet);
    int maxFd = -1;
    curl_multi_fdset(multiOf(m_multi), &readSet, &writeSet, &errorSet, &maxFd);

    for (auto it = m_watches.begin(); it != m_watches.end();) {
        const int fd = int(it.key());
        if (fd > maxFd || (!FD_ISSET(fd, &readSet) && !FD_ISSET(fd, &writeSet))) {
            for (QSocketNotifier* notifier : {it->read, it->write}) {
                if (notifier) {
                    notifier->setEnabled(false);
                    notifier->deleteLater();
                }
            }
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
    for (int fd = 0; fd <= maxFd; ++fd) {
        const bool wantRead = FD_ISSET(fd, &readSet);
        const bool wantWrite = FD_ISSET(fd, &writeSet);
        if (!wantRead && !wantWrite)
            continue;
        Watch& watch = m_watches[fd];
        if (wantRead && !watch.read) {
            watch.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(watch.read, &QSocketNotifier::activated, this, &FTPSessionClass::drive);
        }
        if (wantWrite && !watch.write) {
            watch.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            connect(watch.write, &QSocketNotifier::activated, this, &FTPSessionClass::drive);
        }
        if (watch.read)
            watch.read->setEnabled(wantRead);
        if (watch.write)
            watch.write->setEnabled(wantWrite);
    }

    long timeoutMs = -1;
    curl_multi_timeout(multiOf(m_multi), &timeoutMs);
    // Between a PASV reply and the data connection's connect libcurl names
    // no socket and a long time-out, though it would go on at once: while it
    // names nothing, ask it again soon.
    if (m_operation != Operation::None && maxFd < 0)
        timeoutMs = timeoutMs < 0 ? kIdlePollMs : qMin(timeoutMs, kIdlePollMs);
    if (timeoutMs < 0)
        m_timer->stop();
    else
        m_timer->start(int(qMin<long>(timeoutMs, kLongestTimerMs)));
}

void FTPSessionClass::readDone()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multiOf(m_multi), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const CURLcode code = message->data.result;
        curl_multi_remove_handle(multiOf(m_multi), message->easy_handle);
        finish(int(code));
    }
}

void FTPSessionClass::finish(int curlCode)
{
    const Operation operation = m_operation;
    m_operation = Operation::None;
    endDataPhase();
    const auto code = CURLcode(curlCode);
    // libcurl keeps the control connection after a transfer that went well
    // and closes it after a failure; the log-off closes it in any case.
    m_connected = code == CURLE_OK && operation != Operation::Logoff;

    if (code == CURLE_OK && !(operation == Operation::Retrieve && m_writeFailed)) {
        QString message;
        switch (operation) {
        case Operation::Logon:
            m_loggedOn = true;
            message = QStringLiteral("Connected to Tarvonix server.");
            break;
        case Operation::ChangeDir:
            m_currentDirectory = m_pendingDirectory;
            message = QStringLiteral("Directory Change Complete.");
            break;
        case Operation::DirList:
            DirectoryFileList = QString::fromLatin1(m_listing);
            message = QStringLiteral("The file list has been transferred.");
            break;
        case Operation::Retrieve:
            if (!m_download->flush()) {
                m_download.reset();
                report([this] { m_status->Error_FTP(QStringLiteral("Error: The file could not be written.")); });
                return;
            }
            m_retrieved = std::move(m_download);
            message = QStringLiteral("File Transfer Complete.");
            break;
        case Operation::Logoff:
            message = QStringLiteral("Logoff Complete.");
            break;
        case Operation::None:
            return;
        }
        report([this, message] { m_status->Successful_FTP(message); });
        return;
    }

    m_download.reset();
    if (operation == Operation::Logon)
        m_loggedOn = false;
    QString message;
    if (code == CURLE_OPERATION_TIMEDOUT)
        message = kTimedOut;
    else if (operation == Operation::DirList && m_listingTooLong)
        message = QStringLiteral("Error: The file list is longer than %1 bytes.").arg(kMaxNameListBytes);
    else if (operation == Operation::Retrieve && m_writeFailed)
        message = QStringLiteral("Error: The file could not be written.");
    else {
        message = QStringLiteral("Error: ") + reply(curl_easy_strerror(code));
        if (m_errorBuffer[0])
            message += QStringLiteral(" (") + reply(m_errorBuffer).trimmed() + u')';
    }
    report([this, message] { m_status->Error_FTP(message); });
}

void FTPSessionClass::beginDataPhase()
{
    m_dataPhase = true;
    m_dataClock.start();
    m_arrived = 0;
    m_arrivals = {{0, 0}};
}

void FTPSessionClass::noteArrival(qint64 bytes)
{
    if (!m_dataPhase)
        beginDataPhase();
    m_arrived += bytes;
    m_arrivals.push_back({m_dataClock.elapsed(), m_arrived});
    while (m_arrivals.size() > 1 && m_arrivals.front().total <= m_arrived - m_stallBytes)
        m_arrivals.pop_front();
}

void FTPSessionClass::endDataPhase()
{
    m_dataPhase = false;
    m_arrivals.clear();
    m_stallTimer->stop();
}

void FTPSessionClass::checkStall()
{
    if (!m_dataPhase || m_inCurl)
        return;
    const qint64 stallsAt = m_arrivals.front().ms + qint64(m_stallSeconds) * 1000;
    const qint64 left = stallsAt - m_dataClock.elapsed();
    if (left > 0) {
        m_stallTimer->start(int(qMin<qint64>(left, kLongestTimerMs)));
        return;
    }
    Abort(QStringLiteral("Error: The transfer has stalled: fewer than %1 bytes in %2 seconds.")
              .arg(m_stallBytes)
              .arg(m_stallSeconds));
}

bool FTPSessionClass::received(const char* data, size_t size)
{
    if (m_operation == Operation::DirList || m_operation == Operation::Retrieve)
        noteArrival(qint64(size));
    if (m_operation == Operation::DirList) {
        if (m_listing.size() + qint64(size) > kMaxNameListBytes) {
            m_listingTooLong = true;
            return false;
        }
        m_listing.append(data, qsizetype(size));
        return true;
    }
    if (m_operation == Operation::Retrieve && m_download) {
        if (m_download->write(data, qint64(size)) != qint64(size)) {
            m_writeFailed = true;
            return false;
        }
        return true;
    }
    return true;
}

void FTPSessionClass::protocolLines(const char* data, size_t size, bool sent)
{
    const QStringList lines =
        QString::fromLatin1(data, qsizetype(size)).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (QString line : lines) {
        if (line.isEmpty())
            continue;
        // The preliminary reply to NLST or RETR: the data follow.
        if (!sent && !m_dataPhase && (m_operation == Operation::DirList || m_operation == Operation::Retrieve)
            && (line.startsWith(QLatin1String("125")) || line.startsWith(QLatin1String("150"))))
            beginDataPhase();
        if (!m_statusReporting)
            continue;
        // The password never leaves the session.
        if (sent && line.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive))
            line = QStringLiteral("PASS");
        // Closing the connection after the log-off says QUIT once more into
        // a connection that the server has ended: not worth a line.
        if (sent && m_operation == Operation::Logoff && line == QLatin1String("QUIT")) {
            if (m_quitSent)
                continue;
            m_quitSent = true;
        }
        report([this, line] { m_status->Response_FTP(line); });
    }
}

void FTPSessionClass::report(std::function<void()> call) { m_reports.push_back(std::move(call)); }

void FTPSessionClass::deliverReports()
{
    if (m_delivering || m_inCurl)
        return;
    m_delivering = true;
    QPointer<FTPSessionClass> alive(this);
    while (alive && !m_reports.empty()) {
        auto call = std::move(m_reports.front());
        m_reports.pop_front();
        call();
    }
    if (alive)
        m_delivering = false;
}
