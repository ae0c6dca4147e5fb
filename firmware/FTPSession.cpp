#include "firmware/FTPSession.h"

#include "firmware/CurlMultiDriver.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

#include <curl/curl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
constexpr long kLongestTimerMs = 24L * 3600 * 1000;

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

    // Close-on-exec from the start: a program started from here (the
    // desktop's opener) must hold no connection of the session.
    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address)
    {
        const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd != CURL_SOCKET_BAD)
            static_cast<FTPSessionClass*>(self)->m_sockets.insert(fd);
        return fd;
    }

    // Every socket that openSocket made comes back here, also from the
    // clean-up of the connection cache.
    static int closeSocket(void* self, curl_socket_t fd)
    {
        static_cast<FTPSessionClass*>(self)->m_sockets.remove(fd);
        return ::close(fd);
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

FTPSessionClass::FTPSessionClass(FTPStatusClass* status)
    : m_status(status), m_driver(std::make_unique<CurlMultiDriver>())
{
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &FTPSessionClass::checkStall);

    m_driver->setIdleTimeoutMs(m_timeoutSeconds * 1000);
    m_driver->finished = [this](CURL*, CURLcode code) { finish(int(code)); };
    m_driver->passEnded = [this] {
        checkStall();
        deliverReports();
    };
    m_driver->idle = [this] { Abort(kTimedOut); };
    m_easy = curl_easy_init();
}

FTPSessionClass::~FTPSessionClass()
{
    m_stallTimer->stop();
    // libcurl's clean-up would say QUIT into a live connection and wait up
    // to the step time-out for the answer.
    dropConnections();
    if (m_operation != Operation::None)
        m_driver->remove(easyOf(m_easy));
    curl_easy_cleanup(easyOf(m_easy));
    // Closes the cached connection, whose QUIT now fails at once.
    m_driver.reset();
    curl_slist_free_all(static_cast<curl_slist*>(m_quote));
}

void FTPSessionClass::SetTimeoutSeconds(int seconds)
{
    m_timeoutSeconds = seconds;
    m_driver->setIdleTimeoutMs(seconds * 1000);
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
        m_status->Status_FTP(FTPStep::Connecting,
                             QStringLiteral("Connecting to ") + m_server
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
        m_status->Status_FTP(FTPStep::ChangingDirectory, QStringLiteral("Changing to directory ") + m_serverDirectory);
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
        m_status->Status_FTP(FTPStep::Listing, QStringLiteral("Getting the file list"));
    m_listing.clear();
    m_listingTooLong = false;
    DirectoryFileList.clear();
    const QByteArray path = directoryPath();
    start(Operation::DirList, path.isEmpty() ? path : path + '/');
}

void FTPSessionClass::GetSingleFile()
{
    m_localError.clear();
    if (!m_loggedOn) {
        fail(QStringLiteral("Error: Not logged on."));
        return;
    }
    if (m_statusReporting)
        m_status->Status_FTP(FTPStep::Retrieving, QStringLiteral("Retrieving ") + m_fileName);
    m_retrieved.reset();
    QString folder = m_localDirectory;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    m_download = std::make_unique<QTemporaryFile>(folder + QStringLiteral(".v7download-XXXXXX"));
    if (!m_download->open()) {
        m_localError = m_download->errorString();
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
        m_status->Status_FTP(FTPStep::LoggingOff, QStringLiteral("Logging off"));
    m_loggedOn = false;
    m_quitSent = false;
    if (!connectionUp()) {
        // The connection has gone already: nothing to say to the server.
        report([this] { m_status->Successful_FTP(FTPOutcome::LoggedOff, QStringLiteral("Logoff Complete.")); });
        QTimer::singleShot(0, this, [this] { deliverReports(); });
        return;
    }
    // libcurl says QUIT before it changes directory, and after a refused
    // change it would change again behind the QUIT. An absolute path taken
    // without CWD (see start) leaves QUIT the last word.
    start(Operation::Logoff, "%2F");
}

void FTPSessionClass::SetStallLimit(qint64 bytes, int seconds)
{
    m_stallBytes = bytes;
    m_stallSeconds = seconds;
}

void FTPSessionClass::Abort(const QString& message)
{
    // Between operations (a close inside the delivery of a step's report)
    // the connection that libcurl keeps for the next one goes too.
    dropConnections();
    if (m_operation == Operation::None)
        return;
    // Removed before its end, the transfer takes its connection with it;
    // libcurl closes that without a word to the server, so nothing waits.
    m_driver->remove(easyOf(m_easy));
    m_operation = Operation::None;
    endDataPhase();
    m_download.reset();
    fail(message);
}

void FTPSessionClass::dropConnections()
{
    for (const int fd : std::as_const(m_sockets))
        ::shutdown(fd, SHUT_RDWR);
    // Dead now, whenever libcurl gets round to closing them.
    m_sockets.clear();
}

bool FTPSessionClass::connectionUp() const
{
    // Between steps libcurl holds no data connection: a live socket is the
    // control connection. libcurl keeps that after a step that went well
    // and also after one that the server refused (a file's size or content,
    // a folder, a listing), and the next step goes on over it. It closes it
    // itself after a step that lost it, timed out or ended its data early
    // (a cut file, a write that failed here).
    return m_operation == Operation::None && !m_sockets.isEmpty();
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
        m_driver->remove(easyOf(m_easy));
        m_operation = Operation::None;
    }
    CURL* easy = easyOf(m_easy);
    const QByteArray url = "ftp://" + m_host.toLatin1() + ':' + QByteArray::number(m_port) + '/' + path;
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &FTPSessionCallbacks::openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &FTPSessionCallbacks::closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD,
                     long(operation == Operation::Logoff ? CURLFTPMETHOD_NOCWD : CURLFTPMETHOD_SINGLECWD));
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
    m_driver->add(easy);
}

void FTPSessionClass::finish(int curlCode)
{
    const Operation operation = m_operation;
    m_operation = Operation::None;
    endDataPhase();
    const auto code = CURLcode(curlCode);

    if (code == CURLE_OK && !(operation == Operation::Retrieve && m_writeFailed)) {
        FTPOutcome outcome;
        QString message;
        switch (operation) {
        case Operation::Logon:
            m_loggedOn = true;
            outcome = FTPOutcome::Connected;
            message = QStringLiteral("Connected to Tarvonix server.");
            break;
        case Operation::ChangeDir:
            m_currentDirectory = m_pendingDirectory;
            outcome = FTPOutcome::DirectoryChanged;
            message = QStringLiteral("Directory Change Complete.");
            break;
        case Operation::DirList:
            DirectoryFileList = QString::fromLatin1(m_listing);
            outcome = FTPOutcome::NameListTransferred;
            message = QStringLiteral("The file list has been transferred.");
            break;
        case Operation::Retrieve: {
            // On disk before it can take its name, so that a crash or a
            // power cut never leaves a firmware file with holes in it.
            bool written = m_download->flush();
            if (!written) {
                m_localError = m_download->errorString();
            } else if (::fsync(m_download->handle()) != 0) {
                written = false;
                m_localError = QString::fromLocal8Bit(std::strerror(errno));
            }
            if (!written) {
                m_download.reset();
                report([this] { m_status->Error_FTP(QStringLiteral("Error: The file could not be written.")); });
                return;
            }
            m_retrieved = std::move(m_download);
            outcome = FTPOutcome::FileTransferred;
            message = QStringLiteral("File Transfer Complete.");
            break;
        }
        case Operation::Logoff:
            outcome = FTPOutcome::LoggedOff;
            message = QStringLiteral("Logoff Complete.");
            break;
        case Operation::None:
            return;
        }
        report([this, outcome, message] { m_status->Successful_FTP(outcome, message); });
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
    if (!m_dataPhase || m_driver->inCurl())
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
            m_localError = m_download->errorString();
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
    if (m_delivering || m_driver->inCurl())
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
