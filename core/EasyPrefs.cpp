#include "core/EasyPrefs.h"

#include "core/Formats.h"
#include "core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <limits>

EasyPrefsModule EasyPrefs;

namespace {
// Names and values are single lines in the file; a line end inside one would
// split the pair.
QString oneLine(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

// LF, CR LF and a CR alone (older Mac editors) all end a line.
QStringList splitLines(const QByteArray& bytes)
{
    QStringList lines;
    const QString text = QString::fromUtf8(bytes);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF counts as one end. Taken as two, it would add an empty line and shift every later
        // name onto a value.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A last line without a line end still counts, while a closing line end adds no empty line.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}
} // namespace

EasyPrefsModule::EasyPrefsModule() : prefNames{QString()}, prefItems{QString()} {}

QString EasyPrefsModule::preferencesFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        return {};
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void EasyPrefsModule::InitPrefFile(const QString& fileName)
{
    const QString folder = preferencesFolder();
    if (folder.isEmpty())
        return;
    // Set before loading, so WritePrefsFile uses this path even when nothing could be read.
    prefFile = folder + fileName;
    QFile file(prefFile);
    if (file.exists()) {
        // Anything but a regular file counts as unreadable: the run goes on
        // with the defaults.
        const std::optional<QByteArray> bytes = readRegularFile(prefFile);
        if (!bytes)
            return;
        const QStringList lines = splitLines(*bytes);
        // Pairs are added to what the table already holds. With an odd number of lines, the last
        // name gets an empty value: three lines make two pairs.
        for (qsizetype i = 0; i < lines.size(); i += 2) {
            prefNames.append(lines[i]);
            prefItems.append(i + 1 < lines.size() ? lines[i + 1] : QString());
        }
        return;
    }
    // Opening a file does not create its folder, so the folder comes first.
    QDir().mkpath(folder);
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

qsizetype EasyPrefsModule::find(const QString& name) const
{
    // Starting at 1 keeps an empty name from matching the placeholder.
    for (qsizetype i = 1; i < prefNames.size(); ++i) {
        if (prefNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString EasyPrefsModule::GetPrefString(const QString& name, const QString& defaultValue) const
{
    const qsizetype i = find(name);
    return i < 0 ? defaultValue : prefItems[i];
}

qint64 EasyPrefsModule::GetPrefNumber(const QString& name, qint64 defaultValue) const
{
    // The fraction is cut off, so "12.9" gives 12 and "-12.9" gives -12. A stored text without a
    // leading number gives 0, not the default. Going through a double can round whole numbers
    // beyond 2^53.
    const double value = std::trunc(leadingNumber(GetPrefString(name, QString::number(defaultValue))));
    // Out-of-range values are clamped before the cast, whose result would otherwise be undefined.
    // The largest qint64 rounds up to 2^63 as a double, which no longer fits, so the upper test
    // must be strict.
    if (!(value > double(std::numeric_limits<qint64>::min())))
        return std::numeric_limits<qint64>::min();
    if (!(value < double(std::numeric_limits<qint64>::max())))
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

bool EasyPrefsModule::GetPrefBoolean(const QString& name, bool defaultValue) const
{
    // Any stored text other than "true" reads as false, "1" and "yes" included, even when the
    // default is true.
    return GetPrefString(name, defaultValue ? QStringLiteral("true") : QStringLiteral("false"))
               .compare(QLatin1String("true"), Qt::CaseInsensitive)
        == 0;
}

void EasyPrefsModule::SetPrefString(const QString& name, const QString& value)
{
    const qsizetype i = find(name);
    if (i >= 0) {
        // Only the value changes; the name keeps its stored spelling and place.
        prefItems[i] = value;
        return;
    }
    prefNames.append(name);
    prefItems.append(value);
}

void EasyPrefsModule::SetPrefNumber(const QString& name, qint64 value) { SetPrefString(name, QString::number(value)); }

void EasyPrefsModule::SetPrefBoolean(const QString& name, bool value)
{
    SetPrefString(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool EasyPrefsModule::WritePrefsFile()
{
    writeError.clear();
    if (prefFile.isEmpty()) {
        const QString folder = preferencesFolder();
        if (folder.isEmpty()) {
            writeError = QStringLiteral("No preferences folder");
            return false;
        }
        prefFile = folder + QStringLiteral("V7UtilPrefs");
    }
    QDir().mkpath(QFileInfo(prefFile).absolutePath());
    RegularFileWriter file(prefFile);
    // Unbuffered, so that a short write shows at once and the old file stays.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        writeError = file.errorString();
        return false;
    }
    QByteArray bytes;
    for (qsizetype i = 1; i < prefNames.size(); ++i) {
        bytes += oneLine(prefNames[i]).toUtf8() + '\n';
        bytes += oneLine(prefItems[i]).toUtf8() + '\n';
    }
    if (file.device().write(bytes) != bytes.size()) {
        writeError = file.errorString();
        file.cancel();
        return false;
    }
    if (!file.commit()) {
        writeError = file.errorString();
        return false;
    }
    return true;
}
