#pragma once

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>
#include <optional>

// The program's one way of opening a file for reading. Only a regular file,
// or a link to one, is opened; a FIFO, a device node, a folder, a missing or
// an unreadable file gives nothing. The open never waits: it is made without
// blocking and the kind of file is checked again on the open handle, so a
// FIFO put in the file's place between the check and the open is refused too.
std::unique_ptr<QFile> openRegularFile(const QString& path);

// The file's bytes, or at most maxBytes of them when maxBytes is 0 or more;
// nothing when it does not open as above or a read fails.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes = -1);

// How the program writes the settings file, a configuration file and a PNG.
// The new file is written beside the final one and takes its place only once
// every byte is on the disk (QSaveFile, flushed and synced), and only where
// the name leads to a regular file, directly or through links, or to nothing
// yet: a FIFO, a device node, a socket or a folder under the name is never
// opened, written into or replaced, and the write fails with "not a regular
// file". The name is looked at when the file is opened and again just before
// the new file takes its place, so a node that appears while the file is
// being written is left alone as well. A write, flush, sync or rename that
// fails (a full file system, a file size limit, an I/O error) fails the
// commit: the name keeps what it had, the new file is removed, and
// errorString() gives the system's reason. (The download puts its files in
// place by a rename of its own, which replaces the name and never what a
// link leads to.)
class RegularFileWriter {
public:
    explicit RegularFileWriter(const QString& path) : m_file(path) {}

    bool open(QIODevice::OpenMode mode);
    // Where the new file's bytes go; it lives as long as the writer. A write
    // is whole or fails.
    QIODevice& device() { return m_file; }
    // Puts the new file in place; false, with errorString(), when it was not.
    bool commit();
    // Drops what was written; the name keeps what it had.
    void cancel();
    // Why the last open, write or commit failed.
    QString errorString() const { return m_reason.isEmpty() ? m_file.errorString() : m_reason; }

private:
    // The system writes what fits and tells why it stopped only at the next
    // write; that write is made at once, so the reason is kept.
    class File : public QSaveFile {
    public:
        using QSaveFile::QSaveFile;

    protected:
        qint64 writeData(const char* data, qint64 len) override;
    };

    bool fail(const QString& reason);

    File m_file;
    QString m_reason;
};
