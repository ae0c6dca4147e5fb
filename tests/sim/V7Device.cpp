#include "tests/sim/V7Device.h"

#include "tests/sim/ScreenBitmap.h"

#include <QtEndian>

#include <optional>

namespace {
bool sumsToZero(const QByteArray& block)
{
    quint8 sum = 0;
    for (char c : block)
        sum += quint8(c);
    return sum == 0;
}

quint32 bigEndian32(const QByteArray& b, int at) { return qFromBigEndian<quint32>(b.constData() + at); }
quint32 littleEndian32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
} // namespace

QByteArray V7Device::ImageRecord::stream() const
{
    QByteArray out;
    out.reserve(bytes.size());
    for (auto it = bytes.cbegin(); it != bytes.cend(); ++it)
        out += char(it.value());
    return out;
}

V7Device::V7Device() : V7Device(Config{}) {}

V7Device::V7Device(const Config& config) : m_config(config)
{
    setMode(config.startInBootLoader ? Mode::BootLoader : Mode::Main);
}

void V7Device::setMode(Mode mode)
{
    m_mode = mode;
    m_downloading = false;
    m_block.clear();
    // This mode has no "D" command to open an image, so entering it does.
    if (mode == Mode::FpgaPassThrough)
        beginImage(Target::FPGA);
}

void V7Device::receive(const QByteArray& bytes, int hostBaud, qint64 nowUs)
{
    if (bytes.isEmpty())
        return;
    m_wire.append({nowUs, hostBaud, bytes});
    // At another speed the device sees only framing errors.
    if (hostBaud != m_config.baud || m_config.silent)
        return;
    // Ten bit times per byte: 260 us at 38400 baud.
    const qint64 byteUs = m_config.wireTime ? 10'000'000 / m_config.baud : 0;
    qint64 t = nowUs;
    for (char c : bytes) {
        t += byteUs;
        // Events run before each byte, so a mode change can fall in the middle of a chunk. The
        // last byte time is updated afterwards, or the pass-through timeout would never see the
        // silence before this byte.
        runDueEvents(t);
        m_lastHostByteUs = t;
        if (m_vanished || t < m_deafUntilUs)
            continue;
        switch (m_mode) {
        case Mode::Main: handleMainByte(c, t); break;
        case Mode::BootLoader: handleBootByte(c, t); break;
        case Mode::SvgaPassThrough: handleSvgaByte(c, t); break;
        case Mode::FpgaPassThrough: handleFpgaByte(c, t); break;
        }
    }
}

void V7Device::runDueEvents(qint64 nowUs)
{
    // Silence ends pass-through only while no event is pending, so an exit already scheduled by a
    // final block keeps its own time.
    const bool passingThrough = m_mode == Mode::SvgaPassThrough || m_mode == Mode::FpgaPassThrough;
    if (passingThrough && m_config.passThroughTimeoutUs >= 0 && m_events.empty()
        && nowUs - m_lastHostByteUs > m_config.passThroughTimeoutUs)
        setMode(Mode::Main);
    while (!m_events.empty() && m_events.begin()->first <= nowUs) {
        auto action = std::move(m_events.begin()->second);
        m_events.erase(m_events.begin());
        action();
    }
}

void V7Device::applyRevisions(const QStringList& commands)
{
    for (const QString& command : commands) {
        if (m_config.revisionsAfterLoad.contains(command))
            m_config.values[command] = m_config.revisionsAfterLoad.value(command);
    }
}

void V7Device::restart(qint64 nowUs, qint64 afterUs, const QStringList& newRevisions)
{
    // Until the event runs, m_mode keeps its old value; the deaf time is what makes the device
    // ignore bytes meanwhile. Answers already queued still go out.
    m_deafUntilUs = nowUs + afterUs;
    at(m_deafUntilUs, [this, newRevisions] {
        setMode(Mode::Main);
        applyRevisions(newRevisions);
    });
}

void V7Device::handleMainByte(char c, qint64 nowUs)
{
    const bool afterSemicolon = m_afterSemicolon;
    m_afterSemicolon = c == ';';
    if (c == '=' && m_command.isEmpty()) {
        // "#RVM;=" gets an identity after the reply, while a lone "=" gets one only with
        // answerLoneEquals. Inside a command '=' is an ordinary character.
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
    // The longest command is a configuration write of 76 characters.
    if (m_command.size() > 128)
        m_command.clear();
}

void V7Device::beginImage(Target target)
{
    m_target = target;
    m_downloading = true;
    m_block.clear();
    m_blocksInImage = 0;
    // A new image discards the record of the last one for this target. m_blocksInSession is not
    // reset, so vanishAfterBlocks counts across images.
    m_records[int(target)] = ImageRecord{};
    // Copied, because the scripted answers are used up during the image and the next one starts
    // with the full set.
    switch (target) {
    case Target::MCU: m_faultsLeft = m_config.mcuFaults; break;
    case Target::SVGA: m_faultsLeft = m_config.svgaFaults; break;
    case Target::FPGA: m_faultsLeft = m_config.fpgaFaults; break;
    }
}

bool V7Device::collectBlock(char c, int length, qint64 nowUs)
{
    // A host that gave up on a block starts the next one after a pause.
    if (!m_block.isEmpty() && nowUs - m_lastBlockByteUs > m_config.blockGapResetUs)
        m_block.clear();
    m_lastBlockByteUs = nowUs;
    m_block += c;
    // True just when the block is complete; the caller must then clear m_block, or the next byte
    // would make it too long.
    return m_block.size() == length;
}

void V7Device::answerDataBlock(qint64 nowUs, const std::function<void(ImageRecord&)>& store)
{
    ImageRecord& record = m_records[int(m_target)];
    // With a limit of 3, three blocks are stored and the fourth gets no answer; queued output is
    // lost too.
    if (m_config.vanishAfterBlocks >= 0 && m_blocksInSession >= m_config.vanishAfterBlocks) {
        m_vanished = true;
        m_output.clear();
        return;
    }
    const qint64 at = nowUs + m_config.blockTimeUs;
    // Comes before the fault lookup, so a damaged block does not use up a scripted answer.
    if (!sumsToZero(m_block)) {
        ++record.refusedBlocks;
        reply("N", at);
        return;
    }
    // The key counts accepted blocks, so a resent block meets the same fault. With answers "N",
    // "N" for block 0, two sends are refused and the third gets "A".
    BlockFault* fault = m_faultsLeft.contains(m_blocksInImage) ? &m_faultsLeft[m_blocksInImage] : nullptr;
    const qint64 answerAt = at + (fault ? fault->delayUs : 0);
    QByteArray answer = "A";
    if (fault && !fault->answers.isEmpty())
        answer = fault->answers.takeFirst();
    // An empty scripted answer means silence and still counts as a refusal.
    if (!answer.isEmpty())
        reply(answer, answerAt);
    if (answer.compare("A", Qt::CaseInsensitive) != 0) {
        ++record.refusedBlocks;
        return;
    }
    store(record);
    ++record.dataBlocks;
    ++m_blocksInImage;
    ++m_blocksInSession;
}

void V7Device::handleBootByte(char c, qint64 nowUs)
{
    if (!m_downloading) {
        if (c == '=')
            reply(m_config.bootIdentity, nowUs);
        else if (c == 'D') {
            beginImage(Target::MCU);
            reply(m_config.downloadEcho, nowUs);
        }
        return;
    }
    if (!collectBlock(c, 133, nowUs))
        return;
    const QByteArray block = m_block;
    // A final block with a bad sum falls through to answerDataBlock(), which answers "N".
    if (block.startsWith(QByteArray::fromHex("FFFFFFF5")) && sumsToZero(block)) {
        m_block.clear();
        ++m_records[int(Target::MCU)].finalBlocks;
        reply("B", nowUs + m_config.blockTimeUs);
        restart(nowUs, m_config.restartUs, {QStringLiteral("#RVM;")});
        return;
    }
    answerDataBlock(nowUs, [&block](ImageRecord& record) {
        const quint32 address = bigEndian32(block, 0);
        for (int i = 0; i < 128; ++i)
            record.bytes[address + quint32(i)] = quint8(block[4 + i]);
    });
    m_block.clear();
}

void V7Device::handleSvgaByte(char c, qint64 nowUs)
{
    if (!m_downloading) {
        switch (c) {
        case 'U':
        case '=': reply(m_config.svgaIdentity, nowUs); break;
        case 'E': reply("A", nowUs + m_config.eraseUs); break;
        case 'D':
            beginImage(Target::SVGA);
            reply(m_config.downloadEcho, nowUs);
            break;
        default: break;
        }
        return;
    }
    if (!collectBlock(c, 517, nowUs))
        return;
    const QByteArray block = m_block;
    if (block.startsWith(QByteArray::fromHex("FFFFFF8F")) && sumsToZero(block)) {
        m_block.clear();
        ++m_records[int(Target::SVGA)].finalBlocks;
        reply("B", nowUs + m_config.blockTimeUs);
        // The board restarts; the main firmware takes the line back later
        // and reports the new revision after the next "#RST;".
        m_deafUntilUs = nowUs + m_config.passThroughExitUs;
        at(m_deafUntilUs, [this] {
            setMode(Mode::Main);
            m_svgaLoaded = true;
        });
        return;
    }
    answerDataBlock(nowUs, [&block](ImageRecord& record) {
        // The address is low byte first here, unlike in the boot loader: 00 00 00 1D is
        // 0x1D000000.
        const quint32 address = littleEndian32(block, 0);
        for (int i = 0; i < 512; ++i)
            record.bytes[address + quint32(i)] = quint8(block[4 + i]);
    });
    m_block.clear();
}

void V7Device::handleFpgaByte(char c, qint64 nowUs)
{
    if (!collectBlock(c, 531, nowUs))
        return;
    const QByteArray block = m_block;
    if (block.startsWith(QByteArray::fromHex("FFFF")) && sumsToZero(block)) {
        m_block.clear();
        ImageRecord& record = m_records[int(Target::FPGA)];
        ++record.finalBlocks;
        const QByteArray image = record.stream();
        // The index field ends at byte 356; a shorter image is filed under -1.
        const int index = image.size() >= 356 ? int(littleEndian32(image, 352)) : -1;
        m_loadedFpga[index] = image;
        reply("B", nowUs + m_config.blockTimeUs);
        m_deafUntilUs = nowUs + m_config.passThroughExitUs;
        // Unlike SVGA, the new revision counts from here, without "#RST;": index 3 updates
        // "#RVF03;".
        at(m_deafUntilUs, [this, index] {
            setMode(Mode::Main);
            applyRevisions({QStringLiteral("#RVF%1;").arg(index, 2, 10, QLatin1Char('0'))});
        });
        return;
    }
    answerDataBlock(nowUs, [&block](ImageRecord& record) {
        // Block number, low byte first: 01 00 puts the data at offset 512.
        const quint32 offset = quint32(quint8(block[0]) | quint8(block[1]) << 8) * 512;
        for (int i = 0; i < 512; ++i)
            record.bytes[offset + quint32(i)] = quint8(block[2 + i]);
    });
    m_block.clear();
}

void V7Device::handleCommand(const QString& command, qint64 nowUs)
{
    const int count = ++m_commandCounts[command];
    const auto flood = m_config.floodsBeforeReply.constFind(command);
    m_floodBeforeReply = flood != m_config.floodsBeforeReply.cend() && flood->sending == count ? flood->bytes : 0;
    if (handleConfigCommand(command, nowUs))
        return;
    if (handleTesterCommand(command, nowUs))
        return;
    if (command == QLatin1String("#LDM;")) {
        setMode(Mode::BootLoader);
        m_deafUntilUs = nowUs + m_config.bootEntryUs;
        return;
    }
    if (command == QLatin1String("#LDS;")) {
        setMode(Mode::SvgaPassThrough);
        if (!m_config.passThroughReply.isEmpty())
            reply(m_config.passThroughReply, nowUs);
        return;
    }
    if (command == QLatin1String("#LDF;")) {
        setMode(Mode::FpgaPassThrough);
        reply("D", nowUs);
        return;
    }
    if (command == QLatin1String("#RST;")) {
        QStringList revisions;
        if (std::exchange(m_svgaLoaded, false))
            revisions << QStringLiteral("#RVS;");
        restart(nowUs, m_config.restartUs, revisions);
        return;
    }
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

bool V7Device::handleTesterCommand(const QString& command, qint64 nowUs)
{
    if (command == QLatin1String("#BMP;")) {
        QByteArray bitmap = m_config.bitmap.isEmpty() ? screenBitmap() : m_config.bitmap;
        if (m_config.bitmapStopAfter >= 0)
            bitmap.truncate(m_config.bitmapStopAfter);
        reply(bitmap, nowUs);
        return true;
    }
    if (m_config.floods.contains(command)) {
        QByteArray flood(m_config.floods.value(command), Qt::Uninitialized);
        for (qsizetype i = 0; i < flood.size(); ++i)
            flood[i] = char(i & 0xFF);
        reply(flood, nowUs);
        return true;
    }
    return false;
}

void V7Device::reply(const QByteArray& bytes, qint64 nowUs)
{
    const QByteArray all = m_config.noiseBeforeReply + bytes;
    const qint64 byteUs = m_config.wireTime ? 10'000'000 / m_config.baud : 0;
    qint64 t = qMax(nowUs + m_config.latencyUs, m_lineFreeUs);
    if (const qint64 flood = std::exchange(m_floodBeforeReply, 0); flood > 0) {
        t += byteUs * flood;
        m_output.push_back({t, '\0', flood});
    }
    for (char c : all) {
        t += byteUs;
        m_output.push_back({t, c});
        t += m_config.charGapUs;
    }
    m_lineFreeUs = t;
}

QByteArray V7Device::takeOutput(qint64 nowUs)
{
    runDueEvents(nowUs);
    QByteArray out;
    if (m_vanished)
        return out;
    while (!m_output.empty() && m_output.front().dueUs <= nowUs) {
        out.append(qsizetype(m_output.front().repeat), m_output.front().byte);
        m_output.pop_front();
    }
    return out;
}

bool V7Device::outputDue(qint64 nowUs) const
{
    return !m_vanished && !m_output.empty() && m_output.front().dueUs <= nowUs;
}

QByteArray V7Device::receivedAtDeviceSpeed() const
{
    QByteArray all;
    // Includes bytes that arrived while the device was deaf or silent, since receive() writes the
    // log first.
    for (const WireChunk& chunk : m_wire) {
        if (chunk.baud == m_config.baud)
            all += chunk.bytes;
    }
    return all;
}

// ---- Configuration memory ---------------------------------------------------

QByteArray V7Device::defaultConfigMemory()
{
    QByteArray memory(kConfigBytes, '\0');
    // The i / 256 term shifts each page by 13, so equal offsets in neighbouring pages differ: 0xA5
    // at 0, 0xB2 at 256.
    for (int i = 0; i < kConfigBytes; ++i)
        memory[i] = char((i * 7 + i / 256 * 13 + 0xA5) & 0xFF);
    return memory;
}

namespace {
// Two hexadecimal digits at place at; -1 when they are not.
int hexByte(const QString& text, int at)
{
    bool ok = false;
    const int value = text.mid(at, 2).toInt(&ok, 16);
    return ok && text.mid(at, 2).size() == 2 ? value : -1;
}

QByteArray hex2(int value) { return QByteArray::number(value & 0xFF, 16).rightJustified(2, '0').toUpper(); }
} // namespace

bool V7Device::handleConfigCommand(const QString& command, qint64 nowUs)
{
    const bool read = command.startsWith(QLatin1String("#ER"));
    const bool write = command.startsWith(QLatin1String("#EW"));
    if (!read && !write)
        return false;
    if (m_config.vanishAfterConfigCommands >= 0 && m_configCommands >= m_config.vanishAfterConfigCommands) {
        m_vanished = true;
        m_output.clear();
        return true;
    }
    ++m_configCommands;

    // "#Ex" PP OO CC [data] SS ";": the fields must be hexadecimal, stay in the
    // memory and sum to 0 with the checksum.
    const int page = hexByte(command, 3), offset = hexByte(command, 5), count = hexByte(command, 7);
    const int dataChars = write ? 2 * count : 0;
    // The 12 characters are "#Ex", three fields, the checksum and ";". A range may not cross its
    // 256-byte page. "#ER000020E0;" reads 32 bytes at 0: 0x20 + 0xE0 is 256.
    bool valid = page >= 0 && page < 16 && offset >= 0 && count >= 1 && count <= 32 && offset + count <= 256
                 && command.size() == 12 + dataChars;
    QByteArray data;
    int sum = page + offset + count;
    // One pass more than there are data bytes: the last takes the checksum, which is summed but
    // not stored.
    for (int k = 0; valid && k < dataChars / 2 + 1; ++k) {
        const int value = hexByte(command, 9 + 2 * k);
        valid = value >= 0;
        sum += value;
        if (k < dataChars / 2)
            data += char(value);
    }
    if (!valid || sum % 256 != 0) {
        reply("#;", nowUs);
        return true;
    }

    const int block = configBlock(page, offset);
    auto& faults = read ? m_config.configReadFaults : m_config.configWriteFaults;
    // Each fault is used once, so a retry can succeed. A malformed command has returned by now and
    // uses up none.
    std::optional<ConfigFault> fault;
    if (faults.contains(block) && !faults[block].isEmpty())
        fault = faults[block].takeFirst();
    if (fault == ConfigFault::Silent)
        return true;
    if (fault == ConfigFault::ErrorReply) {
        reply("#;", nowUs);
        return true;
    }

    const int address = page * 256 + offset;
    QByteArray answer = command.left(9).toLatin1();
    if (read) {
        const QByteArray bytes = m_config.configMemory.mid(address, count);
        int replySum = page + offset + count;
        for (char b : bytes)
            replySum += quint8(b);
        QByteArray digits = bytes.toHex().toUpper();
        if (fault == ConfigFault::DroppedChar)
            digits.remove(digits.size() / 2, 1);
        if (fault == ConfigFault::NotHex)
            digits[0] = 'G';
        // The sum is of the true bytes, so damaged digits do not match it. A sum that is already 0
        // modulo 256 gives 256, which hex2() turns into "00".
        answer += digits + hex2(256 - replySum % 256 + (fault == ConfigFault::WrongChecksum ? 1 : 0));
        if (fault == ConfigFault::ExtraChar)
            answer += '0';
        if (m_config.configLowerCase)
            answer = answer.toLower();
    } else {
        // Of the remaining faults only WrongEnd touches a write, and the memory has changed by
        // then, so the host may see a bad answer to a write that took effect.
        m_config.configMemory.replace(address, count, data);
        m_configWrites.append(command);
        if (m_onConfigWrite)
            m_onConfigWrite();
    }
    reply(answer + (fault == ConfigFault::WrongEnd ? '.' : ';'), nowUs);
    return true;
}
