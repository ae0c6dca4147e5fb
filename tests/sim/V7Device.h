#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>

// A model of the V7 as seen from its serial line: the main firmware's
// command/response protocol, the MCU boot loader, and the SVGA board's boot
// block and the FPGA loader behind the main firmware's pass-through. It is
// fed what the host writes, with the host's line speed and the time, and
// queues its replies with the time at which they have arrived at the host.
class V7Device {
public:
    enum class Mode { Main, BootLoader, SvgaPassThrough, FpgaPassThrough };
    enum class Target { MCU, SVGA, FPGA };

    // Misbehaviour of one data block, by its position in the image (the
    // number of data blocks accepted before it).
    struct BlockFault {
        // The answers to its first attempts in place of the proper one; an
        // empty answer is none. The block counts as accepted on an "A".
        QList<QByteArray> answers;
        qint64 delayUs = 0; // added to every answer's latency
    };
    // A block refused n times before it is accepted.
    static BlockFault refused(int n) { return {QList<QByteArray>(n, "N"), 0}; }
    // A block not answered n times.
    static BlockFault unanswered(int n) { return {QList<QByteArray>(n, QByteArray()), 0}; }

    // Misbehaviour of a configuration memory command, answered in place of
    // the proper reply.
    enum class ConfigFault {
        Silent,        // no answer at all
        ErrorReply,    // "#;"
        WrongChecksum, // the checksum one too high
        DroppedChar,   // one data character lost on the line
        ExtraChar,     // one character too many before the ";"
        NotHex,        // a data character that is no hexadecimal digit
        WrongEnd,      // the right reply with another character in place of the ";"
    };
    // The configuration memory's size and the default contents: every byte
    // value, all hexadecimal letters included.
    static constexpr int kConfigBytes = 4096;
    static QByteArray defaultConfigMemory();
    // A block's number: page × 8 + offset / 32.
    static int configBlock(int page, int offset) { return page * 8 + offset / 32; }

    struct Config {
        int baud = 38400;               // the only speed at which the device understands the host
        bool startInBootLoader = false;
        QByteArray mainIdentity = "V7"; // the main firmware's answer to "="
        QByteArray bootIdentity = "v7"; // the boot loader's answer to "="
        // Values of the read commands; absent commands are answered "#;".
        QMap<QString, QByteArray> values{
            {"#RVM;", "01.35"},   {"#RVS;", "01.20"},   {"#RVF00;", "01.00"}, {"#RVF01;", "01.01"},
            {"#RVF02;", "01.02"}, {"#RVF03;", "01.03"}, {"#RVF04;", "01.04"},
        };
        // Raw replies that replace the proper one for a command (wrong length, garbage).
        QMap<QString, QList<QByteArray>> scriptedReplies;
        int errorRepliesBeforeProper = 0; // "#;" this many times per command first
        QByteArray noiseBeforeReply;      // sent in front of every reply
        bool silent = false;              // answers nothing at all
        bool answerLoneEquals = true;     // the main firmware answers "=" not preceded by ";"
        qint64 latencyUs = 2000;          // from the end of a command to the reply
        qint64 charGapUs = 0;             // between the characters of a reply
        bool wireTime = false;            // every byte costs 10 bits of line time

        // Boot loaders and pass-through.
        qint64 bootEntryUs = 300'000;          // "#LDM;" until the boot loader listens
        qint64 restartUs = 5'000'000;          // a restart until the main firmware answers
        qint64 passThroughExitUs = 8'000'000;  // a final block until the pass-through ends
        qint64 eraseUs = 3'000'000;            // the SVGA flash erase
        qint64 blockTimeUs = 0;                // device time per block, on top of the latency
        qint64 blockGapResetUs = 100'000;      // a pause that discards a partly received block
        QByteArray svgaIdentity = "V3";        // the boot block's answer to "U" and "="
        QByteArray downloadEcho = "D";         // the MCU boot loader's and boot block's answer to "D"
        qint64 passThroughTimeoutUs = -1;      // silence after which the main firmware takes the line back
        QByteArray passThroughReply;           // the answer to "#LDS;"
        // Read-command values once the loaded image runs (such as "#RVM;" → "01.36").
        QMap<QString, QByteArray> revisionsAfterLoad;
        QMap<int, BlockFault> mcuFaults, svgaFaults, fpgaFaults;
        int vanishAfterBlocks = -1;            // gone for good after this many accepted data blocks

        // Configuration memory, 16 pages of 256 bytes.
        QByteArray configMemory = defaultConfigMemory();
        bool configLowerCase = false; // "#ER" replies in lower case, echo included
        // Per block, the faults that answer its first reads or writes in turn.
        QMap<int, QList<ConfigFault>> configReadFaults, configWriteFaults;
        int vanishAfterConfigCommands = -1; // gone for good after this many "#ER"/"#EW" answered

        // Command tester and screen capture.
        QByteArray bitmap;                     // the answer to "#BMP;"; empty: the screen bitmap
        qint64 bitmapStopAfter = -1;           // the device stops after this many bytes of it
        QMap<QString, qint64> floods;          // commands answered with this many bytes, every value in turn
        // NUL bytes that arrive just before the reply to a command's sending
        // number `sending` (1 for the first), as a line gone wild would bring them.
        struct FloodBeforeReply {
            int sending = 1;
            qint64 bytes = 0;
        };
        QMap<QString, FloodBeforeReply> floodsBeforeReply;
    };

    struct WireChunk {
        qint64 timeUs;
        int baud;
        QByteArray bytes;
    };

    // What arrived of one kind of image.
    struct ImageRecord {
        QMap<quint32, quint8> bytes; // address (FPGA: file offset) → byte, last write wins
        int dataBlocks = 0;          // accepted data blocks
        int refusedBlocks = 0;       // blocks answered "N" (bad checksum or a fault)
        int finalBlocks = 0;         // accepted final blocks
        // The bytes in address order; for FPGA the file as it was received.
        QByteArray stream() const;
    };

    V7Device();
    explicit V7Device(const Config& config);

    Config& config() { return m_config; }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);

    // Bytes the host wrote at its line speed.
    void receive(const QByteArray& bytes, int hostBaud, qint64 nowUs);
    // Reply bytes that have arrived at the host by now.
    QByteArray takeOutput(qint64 nowUs);
    bool outputDue(qint64 nowUs) const;
    // When the next reply byte arrives at the host; -1 when none is queued.
    qint64 nextOutputUs() const { return m_output.empty() ? -1 : m_output.front().dueUs; }
    void discardOutput() { m_output.clear(); }

    // Everything the host wrote, with its speed and time.
    const QList<WireChunk>& wire() const { return m_wire; }
    // What the host wrote at the device's speed, in one piece.
    QByteArray receivedAtDeviceSpeed() const;
    void clearWire() { m_wire.clear(); }
    // The number of times each read command was answered.
    int commandCount(const QString& command) const { return m_commandCounts.value(command); }

    // The image of a kind last received; FPGA: the load in progress or last made.
    const ImageRecord& received(Target target) const { return m_records[int(target)]; }
    // Each FPGA image whose final block was accepted, by the index it carries.
    const QMap<int, QByteArray>& loadedFpgaImages() const { return m_loadedFpga; }
    // The configuration memory as the device holds it now.
    const QByteArray& configMemory() const { return m_config.configMemory; }
    // Every configuration write command that the device took, in order.
    const QStringList& configWrites() const { return m_configWrites; }
    // Calls back after each configuration write that changed the memory.
    void setOnConfigWrite(std::function<void()> hook) { m_onConfigWrite = std::move(hook); }

    // The device has gone (vanishAfterBlocks): it reads and answers nothing.
    bool vanished() const { return m_vanished; }
    // The line is back (an adapter plugged in again): the device reads and
    // answers again, in the state it was left in.
    void reappear() { m_vanished = false; }

private:
    void runDueEvents(qint64 nowUs);
    void at(qint64 timeUs, std::function<void()> action) { m_events.emplace(timeUs, std::move(action)); }
    void restart(qint64 nowUs, qint64 afterUs, const QStringList& newRevisions);
    void applyRevisions(const QStringList& commands);

    void handleMainByte(char c, qint64 nowUs);
    void handleBootByte(char c, qint64 nowUs);
    void handleSvgaByte(char c, qint64 nowUs);
    void handleFpgaByte(char c, qint64 nowUs);
    // Collects block bytes; true once a block of length bytes is complete.
    bool collectBlock(char c, int length, qint64 nowUs);
    // Answers a complete data block; stores its data through store when accepted.
    void answerDataBlock(qint64 nowUs, const std::function<void(ImageRecord&)>& store);
    // Starts taking blocks of an image.
    void beginImage(Target target);
    void handleCommand(const QString& command, qint64 nowUs);
    // "#ER" and "#EW"; false for any other command.
    bool handleConfigCommand(const QString& command, qint64 nowUs);

    // The screen capture and the flood commands; true when it answered.
    bool handleTesterCommand(const QString& command, qint64 nowUs);
    void reply(const QByteArray& bytes, qint64 nowUs);

    Config m_config;
    Mode m_mode = Mode::Main;
    QByteArray m_command;
    bool m_afterSemicolon = false;
    struct Pending {
        qint64 dueUs;
        char byte;
        qint64 repeat = 1; // a flood is one entry
    };
    std::deque<Pending> m_output;
    qint64 m_lineFreeUs = 0;
    QList<WireChunk> m_wire;
    QMap<QString, int> m_commandCounts;

    // Boot-loader state.
    bool m_downloading = false;      // after "D": bytes are blocks
    QByteArray m_block;
    qint64 m_lastBlockByteUs = 0;
    qint64 m_deafUntilUs = 0;
    qint64 m_lastHostByteUs = 0;        // restarting or entering a loader: nothing is heard
    int m_blocksInImage = 0;         // data blocks accepted since the loader was entered
    int m_blocksInSession = 0;
    QMap<int, BlockFault> m_faultsLeft;
    Target m_target = Target::MCU;   // the image the loader in use takes
    bool m_svgaLoaded = false;       // the board runs its new image after the next "#RST;"
    ImageRecord m_records[3];
    QMap<int, QByteArray> m_loadedFpga;
    bool m_vanished = false;
    QStringList m_configWrites;
    int m_configCommands = 0;
    qint64 m_floodBeforeReply = 0;   // NUL bytes the next reply brings in front
    QMap<int, int> m_configReadAttempts, m_configWriteAttempts;
    std::function<void()> m_onConfigWrite;
    std::multimap<qint64, std::function<void()>> m_events;
};
