#pragma once

#include "firmware/FTPSession.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QTemporaryFile>

// Blocking FTP operations for the download run, on top of one FTP session:
// each starts a session operation and processes events until the session
// reports its outcome through the callbacks below, which also write the
// download's activity-log lines.
class FTPModule : public FTPStatusClass {
public:
    static constexpr int kStepTimeoutSeconds = 60;
    explicit FTPModule(int stepTimeoutSeconds = kStepTimeoutSeconds,
                       int stallSeconds = FTPSessionClass::kStallSeconds);
    ~FTPModule() override;
    FTPModule(FTPModule&&) = default;
    FTPModule& operator=(FTPModule&&) = default;

    bool FTPLogon();
    void FTPLogoff();
    bool FTPChangeDir(const QString& path);
    // The entries of the name list in their order, empty ones kept; nothing
    // when the listing failed.
    std::optional<QStringList> FTPGetDirectory();
    // Fetches a file into the session's local folder; true when it arrived
    // whole and is in place under its name.
    bool FTPGetFile(const QString& name);
    // Fetches the server's newest file of a kind when it is newer than the
    // newest local one; count grows by one for a kind that has a newer file.
    // An FPGA image is put in place only when it passes the loaders' file
    // check.
    bool FTPGetNewVersion(const QStringList& fileList, const QString& prefix, const QString& extension, int& count);
    // What came of a fetched file held for its check: in place, deleted
    // because it failed the check, or passed but unable to take its name,
    // which fails the transfer (its line is logged).
    enum class HeldFile { Placed, Rejected, NotPlaced };
    // Checks the fetched Intel HEX file; puts it in place when it passes and
    // deletes it otherwise.
    HeldFile FTPHexVerify();
    bool FTPGetNewHexVersion(const QStringList& fileList, const QString& prefix, int& count);
    // Checks the fetched FPGA image of the index with the loaders' file
    // check; puts it in place when it passes and deletes it otherwise.
    HeldFile FTPImageVerify(int index);

    // Ends the download at once (a close or a termination): the running
    // operation is aborted, the connection is dropped without a word to the
    // server, and every later one fails without traffic until the next run
    // is started.
    void stopDownload();
    bool downloadStopped() const { return m_stopped; }
    // A new run starts: the download may go on again.
    void clearStop() { m_stopped = false; }

    // The folder that every fetch of the run writes into (ends with "/").
    void setLocalFolder(const QString& folder);
    QString localFolder() const { return m_localFolder; }
    // The newest local revision digits of each scanned image, as the scan
    // left them when the run started.
    std::array<QString, 7> localRevisions;
    // Files that arrived whole, passed their check and are in place.
    int filesCopied = 0;

    // The entries of a name list, whatever its line ends.
    static QStringList splitNameList(const QString& list);
    // The index of the list's newest file of the kind (newestFile) when its
    // revision is above local, or -1.
    static qsizetype newestServerFile(const QStringList& fileList, const QString& prefix, const QString& extension,
                                      double local);

    std::unique_ptr<FTPSessionClass> Session;
    QString strFileName;
    static inline const QString kDefaultServer = QStringLiteral("ftp.tarvonix.com");
    static inline const QString kDefaultPassword = QStringLiteral("ftp@example.com");
    // Host or host:port, and the anonymous log-on's password; settings.
    QString FTPServer = kDefaultServer;
    QString FTPPassword = kDefaultPassword;

    // ---- Callbacks of the session --------------------------------------
    void Error_FTP(const QString& message) override;
    void Progress_FTP(qint64 byteCount) override;
    void Successful_FTP(FTPOutcome outcome, const QString& message) override;
    void Response_FTP(const QString& line) override;
    void Status_FTP(FTPStep step, const QString& message) override;

private:
    bool getFile(const QString& name, bool holdForCheck);
    bool getNewVersion(const QStringList& fileList, const QString& prefix, const QString& extension, int& count,
                       bool holdForCheck);
    // Renames the held file into place; a rename that fails logs the
    // failed transfer with the system's reason.
    bool putHeldFileInPlace();
    // Runs check on the held file; puts it in place when it passes and
    // deletes it otherwise, with the lines of the HEX check.
    HeldFile checkHeldFile(const std::function<bool(const QString& path)>& check);
    // Clears the completion flags; false once the download has been stopped.
    bool beginOperation();
    void waitForCompletion();

    int m_stepTimeoutSeconds;
    int m_stallSeconds;
    bool m_stopped = false;
    QString m_localFolder;
    std::unique_ptr<QTemporaryFile> m_held;
};

extern FTPModule FTP;
