#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target needs: an application object, a virtual clock and
// silent dialogs, and a scratch folder for the files the readers open.
namespace FuzzSupport {
// Sets up the process once; gui makes a QGuiApplication (fonts, text
// documents) instead of a QCoreApplication.
void initialise(bool gui);
// A folder of this process's own, ending with "/".
QString scratchFolder();
// Replaces the file name in the scratch folder with bytes; returns its path.
QString writeScratchFile(const QString& name, const uint8_t* data, size_t size);
} // namespace FuzzSupport
