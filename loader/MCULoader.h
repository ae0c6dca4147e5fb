#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>

// Error codes held in MCULoader.m_dwErrorCode.
inline constexpr quint32 kNoStartCode = 0xE200000B;
inline constexpr quint32 kBadRecordLength = 0xE200001A;
inline constexpr quint32 kDryPassFailed = 0xE200001B;
inline constexpr quint32 kFpgaBlockRefused = 1;

// How the MCU and SVGA loaders pack Intel HEX records into blocks.
struct HexBlockLayout {
    int length;                 // bytes of a block: header, data, checksum
    int records;                // 16-byte records per block
    quint32 low, high;          // address window, both ends included
    bool mostSignificantFirst;  // byte order of the header's address
};

// The Intel HEX reader, the MCU loader, and the state that every firmware
// load shares: the SVGA and FPGA loaders work on these members too.
struct MCULoaderModule {
    // ---- Record cursor of the Intel HEX reader ------------------------
    std::unique_ptr<QFile> bs;
    std::array<quint8, 256> m_abData{};
    quint8 m_bcb = 0;
    quint32 m_dwAddress = 0;
    quint32 m_dwOffset = 0;
    quint16 m_wCheckSum = 0;
    bool m_fIsReadOK = false;
    bool m_fIsEndOfFile = false;
    quint32 m_dwcbRead = 0;
    qint64 m_dwcbSumOfAllFiles = 0;

    // ---- Run state of the loaders -------------------------------------
    quint32 m_dwErrorCode = 0;
    quint32 m_dwLoadAddress = 0;
    bool m_fComputingChecksum = false;
    quint32 m_dwOverallChecksum = 0;
    quint32 m_dwOverallCheckDWORD = 0;
    quint32 m_dwCurrentBlockRetries = 0;
    QString tcResponse;

    // The cursor holds a data record that belongs to the next block (it
    // did not follow on from the block before, or lies above the window).
    bool m_fRecordPending = false;
    // Address of the last record placed in the block being composed.
    quint32 m_dwLastPlacedAddress = 0;
    // The block loop ended before the image's end (a record fault or a
    // block not accepted): the image on the device is incomplete.
    bool m_fImageIncomplete = false;
    // What has been read of bs ahead of the reader.
    QByteArray m_readAhead;
    qsizetype m_readAheadPos = 0;
    static constexpr qint64 kReadAheadBytes = 64 * 1024;
    bool nextFileChar(char& c);

    // The bad-character box was shown in this pass over the file.
    bool m_fBadCharShown = false;
    // The bad character is reported as a log line, not a box (the
    // download's check, which nobody sits in front of).
    bool m_fBadCharInLog = false;

    // ---- Intel HEX reader ---------------------------------------------
    bool ReadNext();
    // The next character that is not a line end; kNoChar at the file's end.
    char ReadChar();
    static constexpr char kNoChar = 0;
    quint8 ReadByte();
    quint8 NibbleToBin(char c);
    quint16 ReadWord();
    bool Verify(const QString& path);
    bool ValidateIntelHex(const QString& name);
    // Puts the cursor in its starting state for a pass over the open file.
    void startFile();
    // Opens path into bs; false when there is no such file or it cannot be read.
    bool openImage(const QString& path);
    void closeImage();
    // Back to the start of the open file for another pass.
    void rewindImage();
    bool imageAtEnd() const;

    // Reads records until a block of the layout is full, a record does not
    // follow on from the one before, or the image ends. False when there is
    // no block: the image has ended, or a fault was logged (m_dwErrorCode).
    bool nextHexBlock(const HexBlockLayout& layout, QByteArray& block);

    // ---- MCU loader ---------------------------------------------------
    bool Load();
    bool Load2(const QString& fileName);
    bool EnterDownloadMode();
    bool ComposeBlock();
    bool VerifyOverallChecksum();
    bool WriteBlockToRadio(const QByteArray& block, quint32 count, const QString& expected);
    void ComposePostLoadReset();
};

extern MCULoaderModule MCULoader;
