#include "core/FirmwareImage.h"

#include "core/Formats.h"

#include <QFile>

#include <climits>

namespace {
// Rows must stay in the order of the enum, because imageInfo uses its value as the index without a
// range check.
const FirmwareImageInfo kImages[] = {
    {FirmwareImage::MCU, "v7m", ".hex", "MCU"},
    {FirmwareImage::SVGA, "v7s", ".hex", "SVGA"},
    {FirmwareImage::FPGA0, "v7f00_", ".bin", "FPGA 0"},
    {FirmwareImage::FPGA1, "v7f01_", ".bin", "FPGA 1"},
    {FirmwareImage::FPGA2, "v7f02_", ".bin", "FPGA 2"},
    {FirmwareImage::FPGA3, "v7f03_", ".bin", "FPGA 3"},
    {FirmwareImage::FPGA4, "v7f04_", ".bin", "FPGA 4"},
    {FirmwareImage::FPGA5, "v7f05_", ".bin", "FPGA 5"},
};
} // namespace

const FirmwareImageInfo& imageInfo(FirmwareImage image) { return kImages[int(image)]; }

double fileRevision(const QString& digits)
{
    const double revision = leadingNumber(digits);
    // The value is tested, so 1000000000 gives 0 while 0000000135 still gives 135.
    return revision <= kLargestFileRevision ? revision : 0;
}

bool isBareFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return QFile::encodeName(name).size() <= NAME_MAX;
}

NewestFile newestFile(const QStringList& names, const QString& prefix, const QString& extension)
{
    NewestFile newest;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (!isBareFileName(name) || name.size() < prefix.size() + extension.size())
            continue;
        if (!name.startsWith(prefix, Qt::CaseInsensitive) || !name.endsWith(extension, Qt::CaseInsensitive))
            continue;
        const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - extension.size());
        if (fileRevision(digits) > fileRevision(newest.digits))
            newest = {i, digits};
    }
    return newest;
}
