#include "tests/sim/V7Device.h"

V7Device::V7Device() : V7Device(Config{}) {}

V7Device::V7Device(const Config& config) : m_config(config)
{
    m_mode = config.startInBootLoader ? Mode::BootLoader : Mode::Main;
}

void V7Device::receive(const QByteArray& bytes, int hostBaud, qint64 nowUs)
{
    if (bytes.isEmpty())
        return;
    m_wire.append({nowUs, hostBaud, bytes});
    // At another speed the device sees only framing errors.
    if (hostBaud != m_config.baud || m_config.silent)
        return;
    const qint64 byteUs = m_config.wireTime ? 10'000'000 / m_config.baud : 0;
    qint64 t = nowUs;
    for (char c : bytes) {
        t += byteUs;
        if (m_mode == Mode::Main)
            handleMainByte(c, t);
        else
            handleBootByte(c, t);
    }
}

void V7Device::handleMainByte(char c, qint64 nowUs)
{
    const bool afterSemicolon = m_afterSemicolon;
    m_afterSemicolon = c == ';';
    if (c == '=' && m_command.isEmpty()) {
        if (afterSemicolon || m_config.answerLoneEquals)
            reply(m_config.mainIdentity, nowUs);
        return;
    }
    if (c == ';') {
        const QString command = QString::fromLatin1(m_command + ';');
        m_command.clear();
        if (command != QLatin1String(";"))
            handleCommand(command, nowUs);
        return;
    }
    m_command += c;
    if (m_command.size() > 64)
        m_command.clear();
}

void V7Device::handleBootByte(char c, qint64 nowUs)
{
    if (c == '=')
        reply(m_config.bootIdentity, nowUs);
}

void V7Device::handleCommand(const QString& command, qint64 nowUs)
{
    const int count = ++m_commandCounts[command];
    if (m_config.scriptedReplies.contains(command)) {
        QList<QByteArray>& script = m_config.scriptedReplies[command];
        if (!script.isEmpty()) {
            const QByteArray raw = script.takeFirst();
            if (!raw.isEmpty())
                reply(raw, nowUs);
            return;
        }
    }
    if (count <= m_config.errorRepliesBeforeProper || !m_config.values.contains(command)) {
        reply("#;", nowUs);
        return;
    }
    QByteArray echo = command.toLatin1();
    echo.chop(1);
    reply(echo + m_config.values.value(command) + ';', nowUs);
}

void V7Device::reply(const QByteArray& bytes, qint64 nowUs)
{
    const QByteArray all = m_config.noiseBeforeReply + bytes;
    const qint64 byteUs = m_config.wireTime ? 10'000'000 / m_config.baud : 0;
    qint64 t = qMax(nowUs + m_config.latencyUs, m_lineFreeUs);
    for (char c : all) {
        t += byteUs;
        m_output.push_back({t, c});
        t += m_config.charGapUs;
    }
    m_lineFreeUs = t;
}

QByteArray V7Device::takeOutput(qint64 nowUs)
{
    QByteArray out;
    while (!m_output.empty() && m_output.front().dueUs <= nowUs) {
        out += m_output.front().byte;
        m_output.pop_front();
    }
    return out;
}

bool V7Device::outputDue(qint64 nowUs) const { return !m_output.empty() && m_output.front().dueUs <= nowUs; }

QByteArray V7Device::receivedAtDeviceSpeed() const
{
    QByteArray all;
    for (const WireChunk& chunk : m_wire) {
        if (chunk.baud == m_config.baud)
            all += chunk.bytes;
    }
    return all;
}
