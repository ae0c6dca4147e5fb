#pragma once

#include <QByteArray>
#include <QFile>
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
