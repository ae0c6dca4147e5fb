#include "tests/fuzz/FuzzSupport.h"

#include "core/Platform.h"
#include "tests/support/VirtualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {
int g_argc = 1;
char g_name[] = "fuzz";
char* g_argv[] = {g_name, nullptr};
// Made once and never destroyed: Qt's own statics may be gone by the time
// the fuzzer exits.
QCoreApplication* g_app = nullptr;
std::unique_ptr<QTemporaryDir> g_scratch;
VirtualClock g_clock;
} // namespace

void FuzzSupport::initialise(bool gui)
{
    if (g_app)
        return;
    if (gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        g_app = new QGuiApplication(g_argc, g_argv);
    } else {
        g_app = new QCoreApplication(g_argc, g_argv);
    }
    // In memory where there is a tmpfs: the settings writer syncs every file.
    const QString shm = QStringLiteral("/dev/shm");
    g_scratch = QDir(shm).exists() ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/v7fuzz-XXXXXX"))
                                   : std::make_unique<QTemporaryDir>();
    if (!g_scratch->isValid())
        std::abort();
    Platform::setClock(&g_clock);
}

QString FuzzSupport::scratchFolder() { return g_scratch->path() + u'/'; }

QString FuzzSupport::writeScratchFile(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = scratchFolder() + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}
