// The server's name list on arbitrary bytes: its entries, and for each kind
// of file the newest one on the server. A chosen name must be bare, of the
// kind, and of the highest revision in the list.

#include "core/FirmwareImage.h"
#include "core/Formats.h"
#include "firmware/FTP.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::initialise(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The session takes the listing as Latin-1.
    const QString list = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList entries = FTPModule::splitNameList(list);
    for (const QString& entry : entries) {
        if (entry.contains(u'\r') || entry.contains(u'\n'))
            __builtin_trap();
        isBareFileName(entry.trimmed());
    }
    for (int image = 0; image <= int(FirmwareImage::FPGA5); ++image) {
        const QString prefix = QLatin1String(imageInfo(image).prefix);
        const QString extension = QLatin1String(imageInfo(image).extension);
        const qsizetype chosen = FTPModule::newestServerFile(entries, prefix, extension, 0);
        if (chosen < 0)
            continue;
        if (chosen >= entries.size())
            __builtin_trap();
        const QString name = entries[chosen].trimmed();
        if (!isBareFileName(name) || !name.startsWith(prefix, Qt::CaseInsensitive)
            || !name.endsWith(extension, Qt::CaseInsensitive) || name.size() < prefix.size() + extension.size())
            __builtin_trap();
        const double revision = leadingNumber(name.mid(prefix.size(), name.size() - prefix.size() - extension.size()));
        if (!(revision > 0))
            __builtin_trap();
        // Nothing newer of the kind is left behind, and a local file of the
        // chosen revision stops the fetch.
        if (FTPModule::newestServerFile(entries, prefix, extension, revision) >= 0)
            __builtin_trap();
    }
    return 0;
}
