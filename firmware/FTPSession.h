#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class CurlMultiDriver;
class QTemporaryFile;
class QTimer;

// What an operation of the session came to when it succeeded.
enum class FTPOutcome { Connected, DirectoryChanged, NameListTransferred, FileTransferred, LoggedOff };
// The steps that the session describes while status reporting is on.
enum class FTPStep { Connecting, ChangingDirectory, Listing, Retrieving, LoggingOff };

// What an FTP session reports. Every operation that the session starts ends
// with exactly one call of Successful_FTP or Error_FTP; the other three are
// made only while status reporting is on. All calls come from the event loop,
// never from inside libcurl. The texts are for the log; what happened is in
// the values.
class FTPStatusClass {
public:
    virtual ~FTPStatusClass() = default;
    virtual void Error_FTP(const QString& message) = 0;
    virtual void Progress_FTP(qint64 byteCount) = 0;
    virtual void Successful_FTP(FTPOutcome outcome, const QString& message) = 0;
    // Each command sent (a password command as the bare word "PASS") and each reply line.
    virtual void Response_FTP(const QString& line) = 0;
    virtual void Status_FTP(FTPStep step, const QString& message) = 0;
};

// An FTP client session on libcurl's multi interface, driven from the event
// loop by a CurlMultiDriver. Every operation returns at once and reports its
// outcome later through the status object. Plain FTP only, passive data
// connections (PASV), binary retrieval.
class FTPSessionClass : public QObject {
public:
    explicit FTPSessionClass(FTPStatusClass* status);
    ~FTPSessionClass() override;

    // The server is "host" or "host:port" (port 21 by default).
    void SetLoginInfo(const QString& server, const QString& user, const QString& password);
    void SetStatusReporting(bool on) { m_statusReporting = on; }
    // A step (connecting, one reply, a stalled transfer) that gets no answer
    // for this long ends the operation.
    void SetTimeoutSeconds(int seconds);
    // A name list or file that brings fewer than bytes in any span of this
    // many seconds once its data have begun has stalled: its operation
    // ends like a cut transfer.
    void SetStallLimit(qint64 bytes, int seconds);
    void Logon();
    void SetServerDirectoryPathName(const QString& path) { m_serverDirectory = path; }
    void ChangeDir();
    bool UseNameList = false;
    void GetDirList();
    QString DirectoryFileList;
    void SetLocalDirectoryPathName(const QString& path) { m_localDirectory = path; }
    void AddFileName(const QString& name) { m_fileName = name; }
    // Retrieves the name added last into a temporary file in the local
    // directory; see takeRetrievedFile.
    void GetSingleFile();
    void Logoff();
    // Ends the running operation at once with Error_FTP(message): the
    // transfer and its connection are dropped and a retrieval's temporary
    // file goes. While no operation runs, a kept connection is dropped
    // and nothing is reported.
    void Abort(const QString& message);

    // The file that the last successful GetSingleFile wrote and synced to
    // disk, not yet in place. The caller renames it into place once it has
    // checked it, or drops it.
    std::unique_ptr<QTemporaryFile> takeRetrievedFile();
    // The system's reason when the last GetSingleFile failed on this machine
    // (its temporary file could not be made, written or synced); empty when
    // it did not fail here.
    QString localError() const { return m_localError; }

    // Whether server names a host and port and nothing else.
    static bool validServer(const QString& server);

    // The name list's cap: a longer listing ends its operation with an error.
    static constexpr qint64 kMaxNameListBytes = 1 << 20;
    static constexpr int kDefaultTimeoutSeconds = 20;
    static constexpr qint64 kStallBytes = 1000;
    static constexpr int kStallSeconds = 60;
    static inline const QString kTimedOut = QStringLiteral("Error: The connection timed out. Ending session.");

private:
    enum class Operation { None, Logon, ChangeDir, DirList, Retrieve, Logoff };

    // Starts a transfer of the operation on the given path below the server
    // root ("" for the log-in directory).
    void start(Operation operation, const QByteArray& path);
    void finish(int curlCode);
    // Ends the operation with an error without any traffic.
    void fail(const QString& message);
    // Shuts down every socket that libcurl holds for the session. libcurl
    // still closes them itself, but finds them dead: it says no QUIT into
    // them and waits for no answer.
    void dropConnections();
    // Whether libcurl keeps a live control connection for the next step.
    bool connectionUp() const;
    QByteArray directoryPath() const;

    friend struct FTPSessionCallbacks;
    void protocolLines(const char* data, size_t size, bool sent);
    bool received(const char* data, size_t size);
    // The stall rule: the data phase of a name list or retrieval begins at
    // the server's preliminary reply (or the first data), and every arrival
    // is noted with its time.
    void beginDataPhase();
    void noteArrival(qint64 bytes);
    void endDataPhase();
    // Ends the transfer when it has stalled, otherwise looks again when it
    // next could have.
    void checkStall();
    // Reports are held while libcurl runs and handed on once it has returned,
    // so that a report that processes events never re-enters libcurl.
    void report(std::function<void()> call);
    void deliverReports();

    FTPStatusClass* m_status;
    std::unique_ptr<CurlMultiDriver> m_driver;
    void* m_easy = nullptr;
    char m_errorBuffer[256] = {};

    QString m_server; // as set, for the connecting text
    QString m_host;
    int m_port = 21;
    QByteArray m_user, m_password;
    bool m_serverValid = false;
    bool m_statusReporting = false;
    int m_timeoutSeconds = kDefaultTimeoutSeconds;
    qint64 m_stallBytes = kStallBytes;
    int m_stallSeconds = kStallSeconds;
    QString m_serverDirectory;
    QString m_currentDirectory; // the directory the server accepted last
    QString m_pendingDirectory;
    QString m_localDirectory;
    QString m_fileName;

    Operation m_operation = Operation::None;
    bool m_loggedOn = false;
    QByteArray m_listing;
    bool m_listingTooLong = false;
    std::unique_ptr<QTemporaryFile> m_download;
    std::unique_ptr<QTemporaryFile> m_retrieved;
    bool m_writeFailed = false;
    QString m_localError;
    qint64 m_lastProgress = -1;

    struct Arrival {
        qint64 ms;    // since the data phase began
        qint64 total; // bytes by then
    };
    bool m_dataPhase = false;
    QElapsedTimer m_dataClock;
    qint64 m_arrived = 0;
    // The arrivals whose totals lie within the limit's bytes of the latest
    // one (the data phase's start counts as an arrival of none): unless
    // more data come, the transfer stalls a window after the first of them.
    std::deque<Arrival> m_arrivals;
    QTimer* m_stallTimer = nullptr;
    QSet<int> m_sockets;     // opened by libcurl for the session, not yet closed or dropped
    void* m_quote = nullptr; // the command list of the log-off
    bool m_quitSent = false;

    bool m_delivering = false;
    std::deque<std::function<void()>> m_reports;
};
