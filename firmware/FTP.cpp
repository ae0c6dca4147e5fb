#include "firmware/FTP.h"

#include "core/Clock.h"
#include "core/FirmwareImage.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "loader/FPGALoader.h"
#include "loader/IntelHexReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

FTPModule FTP;

namespace {
constexpr int kHexAttempts = 3;

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void refreshTimeStamp()
{
    if (Globals.statusSink)
        Globals.statusSink->UpdateTimeStamp();
}

QString quoted(const QString& text) { return u'"' + text + u'"'; }

// The line of a failed transfer; a cause on this machine adds the system's
// reason, since nothing else would tell it.
QString unableToCopy(const QString& name, const QString& reason = {})
{
    QString line = QStringLiteral("Unable to copy file ") + quoted(name);
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    return line;
}

// Sessions hold socket notifiers and a timer: end them while the event
// loop's machinery still exists.
void endSessionAtExit() { FTP.Session.reset(); }

// The image whose files' names start with prefix, or -1.
int imageOfPrefix(const QString& prefix)
{
    // FPGA5 is included although it is not scanned, so a result must be bounded before it indexes
    // localRevisions.
    for (int image = 0; image <= int(FirmwareImage::FPGA5); ++image) {
        if (sameText(prefix, QLatin1String(imageInfo(image).prefix)))
            return image;
    }
    return -1;
}
} // namespace

FTPModule::FTPModule(int stepTimeoutSeconds, int stallSeconds)
    : m_stepTimeoutSeconds(stepTimeoutSeconds), m_stallSeconds(stallSeconds)
{
}

FTPModule::~FTPModule() = default;

void FTPModule::setLocalFolder(const QString& folder)
{
    m_localFolder = folder;
    if (Session)
        Session->SetLocalDirectoryPathName(folder);
}

void FTPModule::waitForCompletion()
{
    // Every operation of the session ends with one of the two reports.
    Platform::clock().waitUntil([] { return Globals.FTPDone || Globals.FTPError; });
}

bool FTPModule::beginOperation()
{
    // Must run before the operation starts: a flag left from the previous step would end the next
    // wait at once.
    Globals.FTPDone = false;
    Globals.FTPError = false;
    return !m_stopped;
}

void FTPModule::stopDownload()
{
    // Set before the abort, so whatever runs because of it already sees the download as stopped
    // and getFile() adds no failure line.
    m_stopped = true;
    if (Session)
        Session->Abort(QStringLiteral("Error: The download was stopped."));
}

bool FTPModule::FTPLogon()
{
    if (m_stopped)
        return false;
    // Registers the exit routine once, however many log-ons follow; without an application object
    // the next log-on tries again.
    static bool cleanupRegistered = false;
    if (!cleanupRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(endSessionAtExit);
        cleanupRegistered = true;
    }
    m_held.reset();
    // Ends the old session before the new one is built; assigning alone would have both alive for
    // a moment.
    Session.reset();
    Session = std::make_unique<FTPSessionClass>(this);
    Session->SetLoginInfo(FTPServer, QStringLiteral("anonymous"), FTPPassword);
    Session->SetStatusReporting(true);
    Session->SetTimeoutSeconds(m_stepTimeoutSeconds);
    Session->SetStallLimit(FTPSessionClass::kStallBytes, m_stallSeconds);
    beginOperation();
    Session->Logon();
    waitForCompletion();
    return !Globals.FTPError;
}

void FTPModule::FTPLogoff()
{
    // Does not wait for the outcome, which reaches the log later through the callbacks.
    if (beginOperation() && Session)
        Session->Logoff();
}

bool FTPModule::FTPChangeDir(const QString& path)
{
    Session->SetServerDirectoryPathName(path);
    if (!beginOperation())
        return false;
    Session->ChangeDir();
    waitForCompletion();
    return !Globals.FTPError;
}

std::optional<QStringList> FTPModule::FTPGetDirectory()
{
    if (!beginOperation())
        return std::nullopt;
    Session->UseNameList = true;
    Session->GetDirList();
    waitForCompletion();
    if (Globals.FTPError)
        return std::nullopt;
    return splitNameList(Session->DirectoryFileList);
}

bool FTPModule::FTPGetFile(const QString& name) { return getFile(name, false); }

bool FTPModule::getFile(const QString& name, bool holdForCheck)
{
    m_held.reset();
    if (!beginOperation())
        return false;
    Globals.FTPFile = name;
    Session->AddFileName(name);
    Session->GetSingleFile();
    waitForCompletion();
    if (Globals.FTPError) {
        // A stopped download ends without further words.
        if (!m_stopped)
            Globals.SetStatusText(unableToCopy(name, Session->localError()), false);
        return false;
    }
    m_held = Session->takeRetrievedFile();
    if (!m_held)
        return false;
    return holdForCheck || putHeldFileInPlace();
}

bool FTPModule::putHeldFileInPlace()
{
    std::unique_ptr<QTemporaryFile> file = std::move(m_held);
    const QString name = Globals.FTPFile;
    file->close();
    // A temporary file is private to its owner; the firmware file gets the
    // permissions that any new file of the user's gets.
    const QByteArray source = QFile::encodeName(file->fileName());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(source.constData(), 0666 & ~mask);
    // rename() replaces an older file of the name in one step.
    const QByteArray target = QFile::encodeName(m_localFolder + name);
    if (std::rename(source.constData(), target.constData()) != 0) {
        const int error = errno;
        Globals.SetStatusText(unableToCopy(name, QString::fromLocal8Bit(std::strerror(error))), false);
        return false;
    }
    file->setAutoRemove(false);
    ++filesCopied;
    return true;
}

bool FTPModule::FTPGetNewVersion(const QStringList& fileList, const QString& prefix, const QString& extension,
                                 int& count)
{
    const int image = imageOfPrefix(prefix);
    if (image < kFirstFpgaImage)
        return getNewVersion(fileList, prefix, extension, count, false);
    // A server that does not tell sizes can end a cut transfer as complete:
    // only the image's own fields show that it arrived whole.
    if (!getNewVersion(fileList, prefix, extension, count, true))
        return false;
    const HeldFile held = FTPImageVerify(image - kFirstFpgaImage);
    // One that could not take its name has logged its failed transfer.
    if (held == HeldFile::Rejected)
        Globals.SetStatusText(unableToCopy(strFileName), false);
    return held == HeldFile::Placed;
}

QStringList FTPModule::splitNameList(const QString& list)
{
    QString lines = list;
    // Pairs go first: otherwise "a\r\nb" would become three entries, with an empty one in the
    // middle, instead of two.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(u'\r', u'\n');
    return lines.split(u'\n');
}

qsizetype FTPModule::newestServerFile(const QStringList& fileList, const QString& prefix, const QString& extension,
                                      double local)
{
    // A listing may pad its entries.
    QStringList names;
    names.reserve(fileList.size());
    for (const QString& entry : fileList)
        names.append(entry.trimmed());
    const NewestFile newest = newestFile(names, prefix, extension);
    return newest.index >= 0 && fileRevision(newest.digits) > local ? newest.index : -1;
}

bool FTPModule::getNewVersion(const QStringList& fileList, const QString& prefix, const QString& extension,
                              int& count, bool holdForCheck)
{
    // FPGA 5 is never scanned: any revision on the server is newer.
    const int image = imageOfPrefix(prefix);
    const double local = image >= 0 && image < kScannedImageCount ? fileRevision(localRevisions[image]) : 0;
    const qsizetype chosen = newestServerFile(fileList, prefix, extension, local);
    if (chosen < 0)
        return false;
    // Grows before the fetch, so it counts newer files found, even if the copy then fails;
    // filesCopied counts those in place.
    ++count;
    // The list keeps its entries untrimmed, while the match was made on the trimmed text.
    strFileName = fileList[chosen].trimmed();
    return getFile(strFileName, holdForCheck);
}

FTPModule::HeldFile FTPModule::FTPHexVerify() { return checkHeldFile(checkIntelHexFile); }

FTPModule::HeldFile FTPModule::FTPImageVerify(int index)
{
    return checkHeldFile([index](const QString& path) { return checkFpgaImageFile(path, index); });
}

FTPModule::HeldFile FTPModule::checkHeldFile(const std::function<bool(const QString& path)>& check)
{
    if (!m_held)
        return HeldFile::Rejected;
    const QString name = strFileName;
    m_held->close();
    const bool passed = check(m_held->fileName());
    if (passed) {
        Globals.SetStatusText(quoted(name) + QStringLiteral(" verification succeeded"), true);
        return putHeldFileInPlace() ? HeldFile::Placed : HeldFile::NotPlaced;
    }
    Globals.SetStatusText(quoted(name) + QStringLiteral(" verification failed"), false);
    const QString path = m_held->fileName();
    m_held->setAutoRemove(false);
    m_held.reset();
    if (std::remove(QFile::encodeName(path).constData()) == 0) {
        Globals.SetStatusText(QStringLiteral("Deleted file ") + quoted(name), false);
    } else {
        const int error = errno;
        Globals.SetStatusText(QStringLiteral("Delete failed on ") + quoted(name) + QStringLiteral(". Error ")
                                  + QString::number(error) + u'.',
                              false);
    }
    return HeldFile::Rejected;
}

bool FTPModule::FTPGetNewHexVersion(const QStringList& fileList, const QString& prefix, int& count)
{
    int attempts = 0;
    while (true) {
        int attemptCount = count;
        if (!getNewVersion(fileList, prefix, QStringLiteral(".hex"), attemptCount, true)) {
            if (attempts == 0)
                count = attemptCount;
            return true;
        }
        if (attempts == 0)
            count = attemptCount;
        // A file that passed but could not take its name is a failed
        // transfer: fetching it again would not help.
        if (FTPHexVerify() != HeldFile::Rejected)
            return true;
        ++attempts;
        if (attempts == kHexAttempts) {
            Globals.SetStatusText(unableToCopy(strFileName), false);
            return true;
        }
    }
}

void FTPModule::Error_FTP(const QString& message)
{
    refreshTimeStamp();
    // Ends the running wait at its next look at the flags.
    Globals.FTPError = true;
    Globals.SetStatusText(message, true);
}

// Leaves the flags alone, so the step goes on.
void FTPModule::Progress_FTP(qint64) { refreshTimeStamp(); }

void FTPModule::Successful_FTP(FTPOutcome outcome, const QString& message)
{
    refreshTimeStamp();
    Globals.FTPDone = true;
    switch (outcome) {
    // Logged when the transfer ends, before any check or rename of the file.
    case FTPOutcome::FileTransferred:
        Globals.SetStatusText(QStringLiteral("Copied ") + quoted(Globals.FTPFile) + QStringLiteral(" from Tarvonix"),
                              false);
        break;
    case FTPOutcome::Connected:
    case FTPOutcome::LoggedOff:
        Globals.SetStatusText(message, false);
        break;
    case FTPOutcome::DirectoryChanged:
    case FTPOutcome::NameListTransferred:
        Globals.SetStatusText(message, true);
        break;
    }
}

void FTPModule::Response_FTP(const QString& line)
{
    refreshTimeStamp();
    if (line.isEmpty())
        return;
    // The first RETR line of a run is replaced by the target folder; mRETR, cleared when the run
    // is started, lets later ones through as they are.
    if (sameText(line.left(4), QLatin1String("RETR")) && !Globals.mRETR) {
        Globals.SetStatusText(QStringLiteral("Copying files to ") + quoted(m_localFolder), false);
        Globals.mRETR = true;
        return;
    }
    Globals.SetStatusText(line, true);
}

void FTPModule::Status_FTP(FTPStep step, const QString& message)
{
    refreshTimeStamp();
    Globals.SetStatusText(message, step != FTPStep::Connecting);
}
