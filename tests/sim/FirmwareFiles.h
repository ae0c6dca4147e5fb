#pragma once

#include <QByteArray>
#include <QMap>
#include <QtGlobal>

// Firmware files for tests and benchmarks.

// One Intel HEX record with its checksum, followed by CR LF.
QByteArray hexRecord(int type, quint16 address, const QByteArray& data);
// 16-byte data records for each run of bytes, with type 4 records where the
// upper address changes, and the end record.
QByteArray hexImage(const QMap<quint32, QByteArray>& runs);
// A run of n bytes whose values follow from seed.
QByteArray pattern(int n, int seed);
// An FPGA image of length bytes for index, with valid header fields.
QByteArray fpgaImageFile(int length, int index);
