// The settings file: whatever is read is written back so that reading the
// written file gives the same table, and writing that again the same bytes.

#include "core/EasyPrefs.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>

namespace {
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::initialise(false);
    // The folder and the variable must be in place before the first input, so that InitPrefFile
    // turns the bare name into the scratch file the fuzz bytes are written to.
    QDir().mkpath(FuzzSupport::scratchFolder() + QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FuzzSupport::scratchFolder() + QStringLiteral("config")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("config/V7UtilPrefs"), data, size);

    // A fresh module drops the table left by the input before, since one process runs many inputs.
    EasyPrefs = EasyPrefsModule{};
    EasyPrefs.InitPrefFile(QStringLiteral("V7UtilPrefs"));
    const QStringList names = EasyPrefs.prefNames;
    const QStringList items = EasyPrefs.prefItems;
    if (names.size() != items.size())
        __builtin_trap();
    // These lookups only put each stored value through number and boolean parsing; their results
    // are dropped.
    for (const QString& name : names) {
        EasyPrefs.GetPrefNumber(name, 0);
        EasyPrefs.GetPrefBoolean(name, false);
    }
    if (!EasyPrefs.WritePrefsFile())
        __builtin_trap();
    const QByteArray written = fileBytes(path);

    // Starting from an empty module again means that a match below can come only from the written
    // file.
    EasyPrefs = EasyPrefsModule{};
    EasyPrefs.InitPrefFile(QStringLiteral("V7UtilPrefs"));
    if (EasyPrefs.prefNames != names || EasyPrefs.prefItems != items)
        __builtin_trap();
    if (!EasyPrefs.WritePrefsFile() || fileBytes(path) != written)
        __builtin_trap();
    return 0;
}
