/*
 * Turns Intel HEX text into a map from absolute address to data bytes, in one pass over the lines.
 * A line has to pass the form, length and checksum tests before its type is looked at, and address
 * records move the base for the data that follows. The end record is required, and only blank
 * lines may come after it. On failure the records read so far stay in the map.
 */
#include "HexRecords.h"

#include <QList>

namespace HexRecords {

bool parse(const QByteArray &text, QMap<quint32, QByteArray> &records, QString *error)
{
    quint32 upper = 0;
    int lineNo = 0;
    bool ended = false;
    const QList<QByteArray> lines = text.split('\n');
    for (QByteArray line : lines) {
        ++lineNo;
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (ended || line.at(0) != ':' || line.size() % 2 == 0) {
            *error = QStringLiteral("line %1 is not a record").arg(lineNo);
            return false;
        }
        const QByteArray bytes = QByteArray::fromHex(line.mid(1));
        // fromHex skips characters that are not hex digits, so a byte count below half the digits
        // gives them away.
        if (bytes.size() * 2 != line.size() - 1 || bytes.size() < 5) {
            *error = QStringLiteral("line %1 is not a record").arg(lineNo);
            return false;
        }
        // With its checksum byte included a record sums to zero: 00 00 00 01 FF adds up to 0x100,
        // which wraps to 0x00.
        quint8 sum = 0;
        for (char b : bytes)
            sum = quint8(sum + quint8(b));
        const int count = quint8(bytes.at(0));
        if (sum != 0 || count + 5 != bytes.size()) {
            *error = QStringLiteral("line %1 has a bad checksum or length").arg(lineNo);
            return false;
        }
        const quint32 offset = (quint32(quint8(bytes.at(1))) << 8) | quint8(bytes.at(2));
        const int type = quint8(bytes.at(3));
        const QByteArray data = bytes.mid(4, count);
        switch (type) {
        case 0:
            records.insert(upper + offset, data);
            break;
        case 1:
            ended = true;
            break;
        case 2:
        case 4:
            if (count != 2) {
                *error = QStringLiteral("line %1 has a bad address record").arg(lineNo);
                return false;
            }
            // Bytes 08 00 in a type 4 record give 0x0800 << 16, so the base becomes 0x08000000.
            upper = ((quint32(quint8(data.at(0))) << 8) | quint8(data.at(1))) << (type == 2 ? 4 : 16);
            break;
        case 3:
        case 5:
            break;
        default:
            *error = QStringLiteral("line %1 has record type %2").arg(lineNo).arg(type);
            return false;
        }
    }
    if (!ended) {
        *error = QStringLiteral("no end-of-file record");
        return false;
    }
    return true;
}

} // namespace HexRecords
