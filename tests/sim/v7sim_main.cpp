// Serves the device model on a pseudo-terminal, so that the program's real
// serial layer can be tested against it.
//
//   v7sim [--baud N] [--bootloader] [--identity TEXT] [--value CMD=VAL]...
//         [--absent CMD]... [--errors N] [--noise HEX] [--silent]
//         [--latency-us N] [--wire-time] [--link /dev/NAME] [--record FILE]
//         [--after-load CMD=VAL]... [--restart-ms N] [--pass-through-ms N]
//         [--block-time-us N] [--refuse-block TARGET:N:TIMES]...
//         [--vanish-after-blocks N] [--return-after-ms N] [--record-image FILE]
//         [--bitmap-stop-after N] [--bitmap-wrong-header] [--flood CMD=N]...
//         [--flood-before CMD=N[@K]]...
//         [--config-memory FILE] [--config-lower-case] [--config-record FILE]
//         [--config-fault R|W:BLOCK:KIND,...]...
//
// Prints "PTY <slave path>" once the terminal is ready. SIGUSR1 makes the
// device vanish (the terminal is closed), as does --vanish-after-blocks;
// with --return-after-ms it comes back that long after, on a new terminal
// behind the same link, as an adapter plugged in again;
// SIGTERM ends the program; SIGUSR2 inverts every byte of the configuration
// memory, as if the user had changed the settings at the front panel. --record-image writes the images received after
// each final block and at the end, one line per run of bytes:
// "MCU|SVGA|FPGAk <address hex> <bytes hex>". --config-memory gives the
// configuration memory's 4096 bytes; --config-record writes them after every
// configuration write. --config-fault answers the first reads (R) or writes
// (W) of a block (page × 8 + offset / 32) with faults: silent, error,
// checksum, drop, extra, nothex, end. --flood-before sends N NUL bytes just
// before the reply to the K-th sending of CMD (the first when @K is left
// out), such as --flood-before '#RVM;=60000000@2'.

#include "tests/sim/ScreenBitmap.h"
#include "tests/sim/V7Device.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <optional>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_vanish = 0;

void onStop(int) { g_stop = 1; }
void onVanish(int) { g_vanish = 1; }
volatile std::sig_atomic_t g_changeConfig = 0;
void onChangeConfig(int) { g_changeConfig = 1; }

// A new pseudo-terminal for the device. Holding the slave open keeps the
// master readable while the host has the port closed; the line starts raw,
// without echo.
bool openTerminal(int& master, int& slave, QString& slavePath)
{
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pty");
        return false;
    }
    slavePath = QString::fromLocal8Bit(ptsname(master));
    slave = ::open(slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

bool linkTerminal(const QString& link, const QString& slavePath)
{
    if (link.isEmpty())
        return true;
    ::unlink(link.toLocal8Bit().constData());
    if (::symlink(slavePath.toLocal8Bit().constData(), link.toLocal8Bit().constData()) != 0) {
        std::perror("symlink");
        return false;
    }
    return true;
}

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A number that changes whenever an image was taken whole.
int recordedImages(const V7Device& device)
{
    int n = 0;
    for (auto target : {V7Device::Target::MCU, V7Device::Target::SVGA, V7Device::Target::FPGA})
        n += device.received(target).finalBlocks;
    return n;
}

void writeRuns(QFile& file, const QByteArray& name, const QMap<quint32, quint8>& bytes)
{
    auto it = bytes.cbegin();
    while (it != bytes.cend()) {
        const quint32 start = it.key();
        QByteArray run;
        quint32 next = start;
        while (it != bytes.cend() && it.key() == next) {
            run += char(it.value());
            ++next;
            ++it;
        }
        file.write(name + ' ' + QByteArray::number(start, 16) + ' ' + run.toHex() + '\n');
    }
}

// Replaces path with bytes in one step, so readers never see a part.
void writeWhole(const QString& path, const QByteArray& bytes)
{
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(bytes);
    file.close();
    QFile::remove(path);
    file.rename(path);
}

std::optional<V7Device::ConfigFault> configFaultNamed(const QString& name)
{
    using F = V7Device::ConfigFault;
    static const QMap<QString, F> kinds{{"silent", F::Silent},   {"error", F::ErrorReply}, {"checksum", F::WrongChecksum},
                                        {"drop", F::DroppedChar}, {"extra", F::ExtraChar},  {"nothex", F::NotHex},
                                        {"end", F::WrongEnd}};
    if (!kinds.contains(name))
        return std::nullopt;
    return kinds.value(name);
}

// Reads the configuration options into config; false on a bad one.
bool readConfigOptions(const QCommandLineParser& parser, V7Device::Config& config)
{
    if (parser.isSet("config-memory")) {
        QFile file(parser.value("config-memory"));
        if (!file.open(QIODevice::ReadOnly) || file.size() != V7Device::kConfigBytes)
            return false;
        config.configMemory = file.readAll();
    }
    config.configLowerCase = parser.isSet("config-lower-case");
    for (const QString& entry : parser.values("config-fault")) {
        const QStringList parts = entry.split(u':');
        if (parts.size() != 3)
            return false;
        auto& faults = parts[0] == QLatin1String("W") ? config.configWriteFaults : config.configReadFaults;
        for (const QString& name : parts[2].split(u',')) {
            const auto fault = configFaultNamed(name);
            if (!fault)
                return false;
            faults[parts[1].toInt()].append(*fault);
        }
    }
    return true;
}

void writeImages(const V7Device& device, const QString& path)
{
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    writeRuns(file, "MCU", device.received(V7Device::Target::MCU).bytes);
    writeRuns(file, "SVGA", device.received(V7Device::Target::SVGA).bytes);
    const QMap<int, QByteArray>& fpga = device.loadedFpgaImages();
    for (auto it = fpga.cbegin(); it != fpga.cend(); ++it)
        file.write("FPGA" + QByteArray::number(it.key()) + " 0 " + it.value().toHex() + '\n');
    file.close();
    QFile::remove(path);
    file.rename(path);
}

int speedOf(const termios& tio)
{
    switch (cfgetospeed(&tio)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the V7 device model on a pseudo-terminal and prints \"PTY <path>\" once it is ready.\n"
        "SIGUSR1 makes the device vanish; SIGTERM ends the program."));
    parser.addHelpOption();
    parser.addOptions({
        {"baud", "Device speed.", "N", "38400"},
        {"bootloader", "Start in the MCU boot loader."},
        {"identity", "Main firmware's answer to \"=\".", "TEXT", "V7"},
        {"value", "Value of a read command, CMD=VAL.", "SPEC"},
        {"absent", "Read command answered \"#;\".", "CMD"},
        {"errors", "Error replies per command before a proper one.", "N", "0"},
        {"noise", "Hex bytes sent before every reply.", "HEX"},
        {"silent", "Answer nothing."},
        {"latency-us", "Reply latency.", "N", "2000"},
        {"wire-time", "Every byte costs 10 bits of line time."},
        {"link", "Symbolic link to create for the terminal.", "PATH"},
        {"record", "File that receives every chunk the host wrote.", "FILE"},
        {"after-load", "Value of a read command once the loaded image runs.", "CMD=VAL"},
        {"restart-ms", "Restart time of the device.", "N", "5000"},
        {"pass-through-ms", "Time from a final block to the end of the pass-through.", "N", "8000"},
        {"block-time-us", "Device time per block.", "N", "0"},
        {"no-download-echo", "The boot loaders leave \"D\" unanswered."},
        {"refuse-block", "Refuse data block N of MCU, SVGA or FPGA this many times.", "TARGET:N:TIMES"},
        {"vanish-after-blocks", "Vanish after this many accepted data blocks.", "N", "-1"},
        {"return-after-ms", "Come back this long after vanishing, on a new terminal.", "N", "-1"},
        {"record-image", "File that receives the images the device took.", "FILE"},
        {"bitmap-stop-after", "Stop the screen bitmap after this many bytes.", "N", "-1"},
        {"bitmap-wrong-header", "Answer \"#BMP;\" with a bitmap whose header is not the screen's."},
        {"flood", "Answer CMD with N bytes, every byte value in turn.", "CMD=N"},
        {"flood-before", "Send N NUL bytes just before the reply to the K-th sending of CMD (the first without @K).",
         "CMD=N[@K]"},
        {"config-memory", "The configuration memory's 4096 bytes at start.", "FILE"},
        {"config-lower-case", "Answer configuration reads in lower case."},
        {"config-record", "File that receives the configuration memory after every write.", "FILE"},
        {"config-fault", "Faults answering a configuration block's first commands.", "R|W:BLOCK:KIND,..."},
    });
    parser.process(app);

    V7Device::Config config;
    config.baud = parser.value("baud").toInt();
    config.startInBootLoader = parser.isSet("bootloader");
    config.mainIdentity = parser.value("identity").toLatin1();
    for (const QString& spec : parser.values("value")) {
        const qsizetype eq = spec.indexOf(u'=');
        if (eq > 0)
            config.values[spec.left(eq)] = spec.mid(eq + 1).toLatin1();
    }
    for (const QString& command : parser.values("absent"))
        config.values.remove(command);
    config.errorRepliesBeforeProper = parser.value("errors").toInt();
    config.noiseBeforeReply = QByteArray::fromHex(parser.value("noise").toLatin1());
    config.silent = parser.isSet("silent");
    config.latencyUs = parser.value("latency-us").toLongLong();
    config.wireTime = parser.isSet("wire-time");
    for (const QString& entry : parser.values("after-load")) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0)
            config.revisionsAfterLoad[entry.left(eq)] = entry.mid(eq + 1).toLatin1();
    }
    config.restartUs = parser.value("restart-ms").toLongLong() * 1000;
    config.passThroughExitUs = parser.value("pass-through-ms").toLongLong() * 1000;
    config.blockTimeUs = parser.value("block-time-us").toLongLong();
    if (parser.isSet("no-download-echo"))
        config.downloadEcho.clear();
    for (const QString& entry : parser.values("refuse-block")) {
        const QStringList parts = entry.split(u':');
        if (parts.size() != 3)
            continue;
        auto& faults = parts[0] == QLatin1String("SVGA")   ? config.svgaFaults
                       : parts[0] == QLatin1String("FPGA") ? config.fpgaFaults
                                                           : config.mcuFaults;
        faults[parts[1].toInt()] = V7Device::refused(parts[2].toInt());
    }
    config.vanishAfterBlocks = parser.value("vanish-after-blocks").toInt();
    config.bitmapStopAfter = parser.value("bitmap-stop-after").toLongLong();
    if (parser.isSet("bitmap-wrong-header"))
        config.bitmap = screenBitmapWithWrongHeader();
    for (const QString& entry : parser.values("flood")) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0)
            config.floods[entry.left(eq)] = entry.mid(eq + 1).toLongLong();
    }
    for (const QString& entry : parser.values("flood-before")) {
        const qsizetype eq = entry.lastIndexOf(u'=');
        if (eq <= 0)
            continue;
        const QStringList amount = entry.mid(eq + 1).split(u'@');
        config.floodsBeforeReply[entry.left(eq)] = {amount.size() > 1 ? amount[1].toInt() : 1, amount[0].toLongLong()};
    }
    if (!readConfigOptions(parser, config)) {
        std::fprintf(stderr, "v7sim: bad configuration option\n");
        return 1;
    }
    V7Device device(config);
    const QString configRecord = parser.value("config-record");
    if (!configRecord.isEmpty()) {
        writeWhole(configRecord, device.configMemory());
        device.setOnConfigWrite([&] { writeWhole(configRecord, device.configMemory()); });
    }
    const QString imageFile = parser.value("record-image");
    int imagesWritten = -1;

    int master = -1;
    int slave = -1;
    QString slavePath;
    if (!openTerminal(master, slave, slavePath))
        return 1;
    const QString link = parser.value("link");
    if (!linkTerminal(link, slavePath))
        return 2;
    const qint64 returnAfterUs = parser.value("return-after-ms").toLongLong() * 1000;
    QFile record(parser.value("record"));
    if (!record.fileName().isEmpty())
        record.open(QIODevice::WriteOnly | QIODevice::Truncate);

    // Replies leave when due, not up to the default 50 us of timer slack later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::signal(SIGTERM, onStop);
    std::signal(SIGINT, onStop);
    std::signal(SIGUSR1, onVanish);
    std::signal(SIGUSR2, onChangeConfig);
    std::printf("PTY %s\n", slavePath.toLocal8Bit().constData());
    std::fflush(stdout);

    bool vanished = false;
    qint64 vanishedAtUs = 0;
    while (!g_stop) {
        const int images = recordedImages(device);
        if (!imageFile.isEmpty() && images != imagesWritten) {
            writeImages(device, imageFile);
            imagesWritten = images;
        }
        if (g_changeConfig) {
            g_changeConfig = 0;
            for (char& byte : device.config().configMemory)
                byte = char(~byte);
            if (!configRecord.isEmpty())
                writeWhole(configRecord, device.configMemory());
        }
        if ((g_vanish || device.vanished()) && !vanished) {
            vanished = true;
            vanishedAtUs = nowUs();
            ::close(master);
            ::close(slave);
            if (!link.isEmpty())
                ::unlink(link.toLocal8Bit().constData());
        }
        if (vanished && returnAfterUs >= 0 && nowUs() - vanishedAtUs >= returnAfterUs) {
            if (!openTerminal(master, slave, slavePath) || !linkTerminal(link, slavePath))
                return 1;
            g_vanish = 0;
            device.reappear();
            vanished = false;
        }
        if (vanished) {
            usleep(10000);
            continue;
        }
        // Wake for the host's bytes, or when the next reply byte is due, so
        // that replies leave on time to the microsecond.
        qint64 waitUs = 1000;
        if (const qint64 due = device.nextOutputUs(); due >= 0)
            waitUs = std::clamp<qint64>(due - nowUs(), 0, 1000);
        pollfd p{master, POLLIN, 0};
        const timespec timeout{0, long(waitUs * 1000)};
        ::ppoll(&p, 1, &timeout, nullptr);
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            termios current{};
            tcgetattr(master, &current);
            const QByteArray bytes(buffer, n);
            const int baud = speedOf(current);
            device.receive(bytes, baud, nowUs());
            if (record.isOpen()) {
                record.write(QByteArray::number(baud) + ' ' + bytes.toHex() + '\n');
                record.flush();
            }
        }
        const QByteArray out = device.takeOutput(nowUs());
        if (!out.isEmpty()) {
            qsizetype done = 0;
            while (done < out.size()) {
                const ssize_t w = ::write(master, out.constData() + done, size_t(out.size() - done));
                if (w > 0) {
                    done += w;
                } else {
                    // Full: go on as soon as the host has read some.
                    pollfd writable{master, POLLOUT, 0};
                    ::poll(&writable, 1, 1);
                }
            }
        }
    }
    if (!link.isEmpty() && !vanished)
        ::unlink(link.toLocal8Bit().constData());
    if (!imageFile.isEmpty())
        writeImages(device, imageFile);
    return 0;
}
