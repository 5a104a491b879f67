#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>

// Builds ESP32-family .bin files laid out the way the vendor's build tools
// write them: image header, segments, checksum byte and appended SHA-256,
// application description, partition tables closed by their MD5 entry, and
// merged whole-flash images. Test-side only.
namespace espbuild {

struct Seg {
    quint32 addr;
    QByteArray data;
};

inline void putU16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

inline void putU32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(quint8(v >> (8 * i))));
}

// A text field of fixed width, zero-padded (not terminated when full).
inline QByteArray field(const QByteArray &text, int width)
{
    QByteArray f = text.left(width);
    f.append(QByteArray(width - f.size(), '\0'));
    return f;
}

// Only the 24-byte header.
inline QByteArray header(quint16 chipId, quint8 segmentCount, quint8 flashMode = 2, quint8 sizeFreq = 0x20,
                         quint32 entry = 0x40081000, bool hashAppended = true, quint8 minRev = 0)
{
    QByteArray b;
    b.append(char(0xE9));
    b.append(char(segmentCount));
    b.append(char(flashMode));
    b.append(char(sizeFreq));
    putU32(b, entry);
    b.append(char(0xEE)); // wp pin: unused
    b.append(QByteArray(3, '\0')); // drive settings
    putU16(b, chipId);
    b.append(char(minRev));
    putU16(b, 0); // min/max revision (full), not read
    putU16(b, 0xFFFF);
    b.append(QByteArray(4, '\0')); // reserved
    b.append(char(hashAppended ? 1 : 0));
    return b;
}

inline QByteArray segment(const Seg &s)
{
    QByteArray b;
    putU32(b, s.addr);
    putU32(b, quint32(s.data.size()));
    return b + s.data;
}

// A whole image: header, segments, padding and checksum to a 16-byte
// boundary, then the SHA-256 of everything before it.
inline QByteArray image(quint16 chipId, const QList<Seg> &segs, quint8 flashMode = 2, quint8 sizeFreq = 0x20)
{
    QByteArray b = header(chipId, quint8(segs.size()), flashMode, sizeFreq);
    quint8 checksum = 0xEF;
    for (const Seg &s : segs) {
        b += segment(s);
        for (char c : s.data)
            checksum ^= quint8(c);
    }
    while ((b.size() + 1) % 16 != 0)
        b.append('\0');
    b.append(char(checksum));
    return b + QCryptographicHash::hash(b, QCryptographicHash::Sha256);
}

// The 256-byte application description that starts an app's first segment.
inline QByteArray appDesc(const QByteArray &version, const QByteArray &project, const QByteArray &time,
                          const QByteArray &date, const QByteArray &idf, quint32 secureVersion = 0)
{
    QByteArray b;
    putU32(b, 0xABCD5432);
    putU32(b, secureVersion);
    b.append(QByteArray(8, '\0'));
    b += field(version, 32);
    b += field(project, 32);
    b += field(time, 16);
    b += field(date, 16);
    b += field(idf, 32);
    b.append(QByteArray(112, '\0'));
    return b;
}

inline QByteArray partitionEntry(quint8 type, quint8 subtype, quint32 offset, quint32 size, const QByteArray &label,
                                 quint32 flags = 0)
{
    QByteArray b;
    b.append(char(0xAA));
    b.append(char(0x50));
    b.append(char(type));
    b.append(char(subtype));
    putU32(b, offset);
    putU32(b, size);
    b += field(label, 16);
    putU32(b, flags);
    return b;
}

// Entries, the MD5 entry (EB EB, 14 bytes 0xFF, MD5 of the entries) and
// erased flash up to the table's 0xC00 bytes.
inline QByteArray partitionTable(const QList<QByteArray> &entries)
{
    QByteArray b;
    for (const QByteArray &e : entries)
        b += e;
    QByteArray md5Line("\xEB\xEB", 2);
    md5Line.append(QByteArray(14, char(0xFF)));
    md5Line += QCryptographicHash::hash(b, QCryptographicHash::Md5);
    b += md5Line;
    b.append(QByteArray(qMax(0, int(0xC00 - b.size())), char(0xFF)));
    return b;
}

// The usual single-factory layout of a 4 MB board.
inline QByteArray defaultPartitionTable(quint32 appOffset = 0x10000, quint8 appSubtype = 0x00)
{
    return partitionTable({partitionEntry(1, 0x02, 0x9000, 0x6000, "nvs"),
                           partitionEntry(1, 0x01, 0xF000, 0x1000, "phy_init"),
                           partitionEntry(0, appSubtype, appOffset, 0x100000, appSubtype ? "ota_0" : "factory")});
}

inline QByteArray esp32Bootloader()
{
    return image(0, {{0x3FFF0030, QByteArray(0x40, '\x11')},
                     {0x40078000, QByteArray(0x60, '\x22')},
                     {0x40080400, QByteArray(0x30, '\x33')}});
}

// An ESP32 application: flash-mapped data with the description first,
// internal RAM code and flash-mapped code.
inline QByteArray esp32App(const QByteArray &project = "blink", const QByteArray &version = "1.2.3")
{
    const QByteArray rodata = appDesc(version, project, "10:20:30", "Mar  4 2024", "v5.1.2") + QByteArray(64, 'r');
    return image(0, {{0x3F400020, rodata},
                     {0x3FFB0000, QByteArray(0x20, 'd')},
                     {0x40080000, QByteArray(0x40, 'i')},
                     {0x400D0020, QByteArray(0x80, 'c')}});
}

// Bootloader, partition table and app at their addresses in one flash
// image, gaps erased.
inline QByteArray merged(quint32 bootloaderAt, const QByteArray &bootloader, const QByteArray &table,
                         const QByteArray &app)
{
    QByteArray b(0x10000, char(0xFF));
    b.replace(bootloaderAt, bootloader.size(), bootloader);
    b.replace(0x8000, table.size(), table);
    return b + app;
}

} // namespace espbuild
