#pragma once

#include "MemoryImage.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

// Record counts of one Intel HEX file, for "hexinfo" and the HEX report.
struct HexParseStats {
    int lines = 0; // blank lines included
    int dataRecords = 0; // type 00
    int extLinearRecords = 0; // type 04
    int extSegmentRecords = 0; // type 02
    bool hasStartSegment = false; // type 03
    bool hasStartLinear = false; // type 05
};

// Intel HEX: a strict reader that stops at the first bad line and names it,
// and a writer. Stateless; runs on the caller's thread.
namespace IntelHex {

// Reads records from an open device to its end and adds their data to
// image (not cleared first). stats is filled only when the input was read
// to its end. On failure the data of the lines before the bad one stay in
// image. A line longer than any record can be fails before the rest of it
// is read, so a huge file without line feeds costs no more than a small one.
bool parse(QIODevice &device, MemoryImage &image, QString *err = nullptr, HexParseStats *stats = nullptr);
bool parseFile(const QString &path, MemoryImage &image, QString *err = nullptr, HexParseStats *stats = nullptr);

// The whole image as Intel HEX text with CR LF line ends. bytesPerRecord
// must be 1..255; anything else gives an empty array.
QByteArray write(const MemoryImage &image, int bytesPerRecord = 16);

// One record line: ":", length, address, type, data, checksum, CR LF; empty
// for more than 255 data bytes.
QByteArray record(quint8 type, quint16 address, const QByteArray &data);

} // namespace IntelHex

// Firmware files of either kind, told apart by the file name's suffix.
// Texts share the "IntelHex" translation context.
namespace Firmware {

enum class Format { Hex = 0, Bin = 1 };

// "hex", "ihx" and "ihex" (any case) are Intel HEX; everything else is raw
// binary. The file is never looked at.
Format detectFormat(const QString &path);

// Clears image and fills it from the file. A raw binary needs base; a HEX
// file ignores it. On success the image holds at least one byte.
bool load(const QString &path, std::optional<quint32> base, MemoryImage &image, QString *err = nullptr);

} // namespace Firmware
