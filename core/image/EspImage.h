#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// ESP32-family .bin files: tells an application, a second-stage bootloader,
// a partition table, an OTA data file and a merged whole-flash image apart,
// suggests where each goes in flash and extracts the image header, segment
// table, application description and partition table. Stateless; reads only
// the bytes it is given, all fields little-endian.
namespace EspImage {

enum class Kind { App = 0, Bootloader = 1, PartitionTable = 2, OtaData = 3, MergedImage = 4, Unknown = 5 };

struct Segment {
    quint32 loadAddr = 0;
    quint32 dataOffset = 0; // from the start of the image that was parsed
    quint32 size = 0;
};

struct Header {
    quint8 segmentCount = 0;
    quint8 flashMode = 0;
    quint8 flashSizeFreq = 0; // size code in the high nibble, frequency in the low one
    quint32 entry = 0;
    quint16 chipId = 0xFFFF; // 0xFFFF until a header was parsed
    quint8 minChipRev = 0;
    bool hashAppended = false;
    QList<Segment> segments; // in file order
};

struct AppDesc {
    QString version;
    QString projectName;
    QString time;
    QString date;
    QString idfVersion;
    quint32 secureVersion = 0;
};

struct Partition {
    QString label;
    quint8 type = 0;
    quint8 subtype = 0;
    quint32 offset = 0;
    quint32 size = 0;
    quint32 flags = 0;
};

struct Info {
    Kind kind = Kind::Unknown;
    std::optional<Header> header;
    std::optional<AppDesc> appDesc;
    QList<Partition> partitions;
    std::optional<quint32> loadAddress; // suggested flash address; may be 0
    QString chip; // empty when unknown
    QString error; // why nothing was recognised
};

// Never fails: an unrecognised file comes back as Unknown with the header
// error and no address. Only the file name of path is looked at.
Info analyze(const QByteArray &bytes, const QString &path);

// The image header and its segment table. out is reset first; the fields
// read before a failure stay in it.
bool parseHeader(const QByteArray &bytes, Header &out, QString *error = nullptr);

// The description record at the first segment's data, if it is there.
std::optional<AppDesc> parseAppDesc(const QByteArray &bytes, const Header &header);

// Entries from start on, up to the first one without the entry magic and
// at most 96.
QList<Partition> parsePartitionTable(const QByteArray &bytes, qint64 start);

QString kindName(Kind kind);
QString chipName(quint16 chipId);
quint32 bootloaderAddress(quint16 chipId);
QString flashSizeName(quint8 sizeFreq);
QString flashModeName(quint8 mode);
QString flashFreqName(quint8 sizeFreq);
QString partitionTypeName(quint8 type, quint8 subtype);

} // namespace EspImage
