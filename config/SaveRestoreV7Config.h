#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <functional>
#include <optional>
#include <utility>

class QIODevice;

// What a configuration file's reader takes in: the file's bytes, read once,
// and the place of the next byte. Both reading passes run over the same bytes.
struct ConfigInput {
    QByteArray bytes;
    qsizetype pos = 0;
};

// The configuration memory and its transfer blocks.
inline constexpr int kConfigPages = 16;
inline constexpr int kConfigPageBytes = 256;
inline constexpr int kConfigMemoryBytes = kConfigPages * kConfigPageBytes;
inline constexpr int kConfigBlockBytes = 32;
// A configuration file is about 11 KB; anything far larger is not one.
inline constexpr qint64 kMaxConfigFileBytes = 1024 * 1024;

// Saving the device's configuration memory to a configuration file and
// restoring it from one: the file's lines and CRC, the memory commands and
// their exchange, and the two operations. One copy of the state, shared by
// save and restore; only one of them runs at a time.
struct SaveRestoreV7ConfigModule {
    // ---- The file's lines ------------------------------------------------
    // Feeds the text's bytes to the running CRC (Globals.m_dwCrc32).
    void CalcCrc32(const QByteArray& text);
    // Writes one line and CR LF to filestream; the CRC is fed first.
    bool WriteLine(const QString& text);
    bool SaveCreationTime();
    bool SaveV7UtilRevisionInfo();
    bool SaveFirmwareRevisionInfo();
    // YYYYMMDDTHHMMSS.V7Config from the local time.
    static QString CreateTimeStampedFilename();

    // Reads the next line into strLine; false once the input has ended.
    bool GetLine();
    bool IsCrc32() const;
    bool DoCrcLine();
    bool IsMem();
    bool DoMemLine(bool write);
    bool ParseMem2Line(int& page, int& offset, int& count, std::array<quint8, kConfigBlockBytes + 1>& data);
    bool ParseByte(QStringView field, int& value) const;
    static bool HexPairToBin(QStringView pair, quint8& value);
    static bool NibbleToBin(QChar c, int& value);
    static bool isDigit(QChar c);

    // ---- The memory transfer ---------------------------------------------
    static QString FormatERCommand(quint8 page, quint8 offset, quint8 count);
    static QString FormatEWCommand(quint8 page, quint8 offset, quint8 count, const quint8* data);
    static QString ByteArrayToHex(const quint8* data, quint8 count);
    // The device's reply ending in ";", or empty text when none came in time.
    QString SendCommandGetResponse(const QString& command);
    void ResetMcu();
    // Reads the whole memory into the 128 data lines and writes the CRC line.
    bool SaveEEPROMData();
    // One pass over FileInstream: the verify pass (false) or the write pass.
    bool RestoreData(bool write);

    // Whether the pass just run found the file whole and unchanged: a matching
    // CRC line with no data line after it, every data line accepted, and each
    // page's lines filling it without gap or overlap from offset 0.
    bool fileVerified() const;
    // True once an exchange found the port gone; the operation ends at once.
    bool m_portGone = false;

    // ---- The operations (with the progress window and the dialogs) --------
    bool Save();
    bool Restore();

    // ---- State -----------------------------------------------------------
    QIODevice* filestream = nullptr;
    std::optional<ConfigInput> FileInstream;
    QString strLine;
    qint64 m_wLines = 0;
    bool m_fCrcLineFound = false;
    bool m_fCrcVerified = false;
    bool m_oldMemLineFormat = false;
    QString m_ErrorText;
    std::array<std::array<quint8, kConfigPageBytes>, kConfigPages> m_bytearray{};
    std::array<quint16, kConfigPages> m_maxOffset{};
    // Per page, the (offset, count) of each data line accepted in the pass.
    std::array<QList<std::pair<int, int>>, kConfigPages> m_pageLines;
    bool m_fDataLineRefused = false;
    // The pass ended at a CRC line that was malformed or did not match; its
    // message has been shown.
    bool m_fCrcLineRefused = false;

private:
    void startPass();
    bool pagesCovered() const;
    // Sends one block's command until a reply passes check; false after the
    // last attempt or once the port is gone.
    bool exchangeBlock(const QString& command, const std::function<bool(const QString&)>& check,
                       QString& reply);
    bool writeBlocks();
    // The output file's last error code.
    int filestreamError() const;
};

extern SaveRestoreV7ConfigModule SaveRestoreV7Config;
