#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <deque>

// A model of the V7 as seen from its serial line: the main firmware's
// command/response protocol and the boot loaders. It is fed what the host
// writes, with the host's line speed and the time, and queues its replies
// with the time at which they have arrived at the host.
class V7Device {
public:
    enum class Mode { Main, BootLoader };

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
    };

    struct WireChunk {
        qint64 timeUs;
        int baud;
        QByteArray bytes;
    };

    V7Device();
    explicit V7Device(const Config& config);

    Config& config() { return m_config; }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

    // Bytes the host wrote at its line speed.
    void receive(const QByteArray& bytes, int hostBaud, qint64 nowUs);
    // Reply bytes that have arrived at the host by now.
    QByteArray takeOutput(qint64 nowUs);
    bool outputDue(qint64 nowUs) const;
    void discardOutput() { m_output.clear(); }

    // Everything the host wrote, with its speed and time.
    const QList<WireChunk>& wire() const { return m_wire; }
    // What the host wrote at the device's speed, in one piece.
    QByteArray receivedAtDeviceSpeed() const;
    void clearWire() { m_wire.clear(); }
    // The number of times each read command was answered.
    int commandCount(const QString& command) const { return m_commandCounts.value(command); }

private:
    void handleMainByte(char c, qint64 nowUs);
    void handleBootByte(char c, qint64 nowUs);
    void handleCommand(const QString& command, qint64 nowUs);
    void reply(const QByteArray& bytes, qint64 nowUs);

    Config m_config;
    Mode m_mode = Mode::Main;
    QByteArray m_command;
    bool m_afterSemicolon = false;
    struct Pending {
        qint64 dueUs;
        char byte;
    };
    std::deque<Pending> m_output;
    qint64 m_lineFreeUs = 0;
    QList<WireChunk> m_wire;
    QMap<QString, int> m_commandCounts;
};
