#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QFile;

// The file check of an FPGA image: its length field holds the file's
// length less the header, its index field names the image, and its blocks
// fit the block number. Reads the open file's two fields.
bool fpgaImageFileFits(QFile& file, qint64 index);
// The same check of the image file at path; false when it cannot be read.
bool checkFpgaImageFile(const QString& path, qint64 index);

// Loads FPGA image Globals.m_FPGA_ix from its binary image file through the
// main firmware's FPGA pass-through. Works on MCULoader's state as well.
struct FPGALoaderModule {
    quint32 m_dwHighLoadAddress = 0; // length of the file last checked
    quint16 m_dwBlockCurrent = 0;    // number of the block to compose next

    bool Load();
    bool Verify(const QString& name);
    bool Load2(const QString& name);
    bool EnterDownloadMode();
    bool ComposeBlock();
    bool WriteBlockToRadio(const QByteArray& block, quint32 count, const QString& expected);
    void ComposePostLoadReset();
};

extern FPGALoaderModule FPGALoader;
