#include "IntelHex.h"

#include "FileAccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

constexpr qint64 kReadChunk = 1 << 20;
constexpr int kMaxRecordBytes = 255 + 5;
// A record is at most 521 characters (":" and 260 bytes in hex digits); this
// leaves room for blanks around it and the line end. A line that runs on past
// it can never be a record, so the reader gives up on it there instead of
// holding the rest of the line, however long.
constexpr qint64 kMaxLineLength = 1024;
constexpr quint64 kAddressSpace = Q_UINT64_C(0x100000000);
constexpr char kDigits[] = "0123456789ABCDEF";

// Value of each character as a hex digit, 0xFF for every other character.
struct HexDigitTable {
    // Digit values stay at or below 15, so bit 7 alone marks a character that is not a hex digit;
    // readLine tests a pair of them at once.
    quint8 value[256];
    constexpr HexDigitTable()
        : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = 0xFF;
        for (int c = '0'; c <= '9'; ++c)
            value[c] = quint8(c - '0');
        for (int c = 'A'; c <= 'F'; ++c)
            value[c] = quint8(c - 'A' + 10);
        for (int c = 'a'; c <= 'f'; ++c)
            value[c] = quint8(c - 'a' + 10);
    }
};
constexpr HexDigitTable kHex;

// The white space QByteArray::trimmed removes.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QString hexByte(uint value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// Adds the data records of a file to an image. Consecutive records are
// collected in one open run kept outside the image, so the common case costs
// an append (or, for records that come last address first, a prepend)
// instead of a map search; every other record goes through
// MemoryImage::addData, which sees exactly the image it would have seen had
// each record been added on its own, so its checks and messages hold.
class SegmentAppender
{
public:
    explicit SegmentAppender(MemoryImage &image)
        : image(image)
    {
    }
    // Hands the open run back when parsing stops at a bad line, so the data read before it is not
    // lost.
    ~SegmentAppender() { close(); }

    bool add(quint32 address, const char *data, int size, QString *err)
    {
        if (size == 0)
            return true;
        // 64-bit, because a record ending at the top of the address space ends at 2^32, which a
        // quint32 cannot hold.
        const quint64 end = quint64(address) + quint64(size);
        // A record that would reach the next segment falls through to addData, which merges or
        // reports an overlap. With no next segment the ceiling is 2^32 + 1, so an end of exactly
        // 2^32 is still appended here and anything beyond it is left for addData to refuse.
        if (isOpen && quint64(address) == runEnd && end < ceiling) {
            run.append(data, size);
            runEnd = end;
            return true;
        }
        // The mirror case: a record ending where the run starts. The floor of -1 lets address 0
        // pass when no segment lies before.
        if (isOpen && end == runStart && qint64(address) > floor) {
            run.prepend(data, size);
            runStart = address;
            return true;
        }
        // The run must be back in the image before addData looks, or an overlap with it would go
        // unnoticed.
        close();
        if (!image.addData(address, QByteArray(data, size), err))
            return false;
        // Take the segment that now holds this record out as the open run.
        auto it = std::prev(image.segments.upperBound(address));
        // addData may have merged the record into an older segment, so the start comes from the
        // key and can lie below address.
        runStart = it.key();
        run = std::move(it.value());
        runEnd = quint64(runStart) + quint64(run.size());
        // erase returns the segment after the removed one, which gives the ceiling; its
        // predecessor gives the floor. Both hold while the run is open, since other additions to
        // the image first close it.
        it = image.segments.erase(it);
        // Stay strictly clear of the neighbours: touching one means a merge.
        ceiling = it == image.segments.end() ? kAddressSpace + 1 : quint64(it.key());
        floor = -1;
        if (it != image.segments.begin()) {
            const auto before = std::prev(it);
            floor = qint64(before.key()) + qint64(before.value().size());
        }
        isOpen = true;
        return true;
    }

    // Puts the open run back; it neither touches nor overlaps any segment.
    void close()
    {
        if (!isOpen)
            return;
        image.segments.insert(runStart, std::move(run));
        // Leaves a defined empty array after the move.
        run = QByteArray();
        isOpen = false;
    }

private:
    MemoryImage &image;
    bool isOpen = false;
    quint32 runStart = 0;
    quint64 runEnd = 0;
    quint64 ceiling = 0; // the start of the next segment
    qint64 floor = -1;   // the end of the segment before, -1 for none
    QByteArray run;
};

class HexReader
{
public:
    explicit HexReader(MemoryImage &image)
        : image(image)
        , appender(image)
    {
    }

    // One line as read, without its line feed. False with error set on a
    // bad line.
    bool readLine(const char *p, const char *e);
    // Call once after the last line; it closes the run and decides whether the input as a whole is
    // acceptable.
    bool finish(QString *err, HexParseStats *stats);

    QString error;

private:
    bool fail(const QString &specific)
    {
        error = QCoreApplication::translate("IntelHex", "Dòng %1: %2").arg(QString::number(lineCount), specific);
        return false;
    }
    bool record(const quint8 *bytes, int length);
    bool nonHex()
    {
        return fail(QCoreApplication::translate("IntelHex", "ký tự không phải hex hoặc số ký tự lẻ"));
    }
    // What a line holds before its hex digits.
    enum class LineStart { Blank, Digits, Bad };
    // Trims the line and counts it; for Digits p is left after the ':', for
    // Bad the error is set.
    LineStart startLine(const char *&p, const char *&e);
    // The first kMaxLineLength bytes of a line that goes on past them: the
    // checks its start can fail come first, in their usual order.
    bool rejectLongLine(const char *p, const char *e);

    MemoryImage &image;
    SegmentAppender appender;
    // Added to each data record's 16-bit address; stays in force until the next type 02 or 04
    // record.
    quint32 base = 0;
    bool eofSeen = false;
    qint64 lineCount = 0;
    qint64 dataRecords = 0;
    qint64 extLinearRecords = 0;
    qint64 extSegmentRecords = 0;
    bool hasStartSegment = false;
    bool hasStartLinear = false;
};

HexReader::LineStart HexReader::startLine(const char *&p, const char *&e)
{
    while (p < e && isBlank(*p))
        ++p;
    while (e > p && isBlank(e[-1]))
        --e;
    ++lineCount;
    if (p == e)
        return LineStart::Blank;
    if (eofSeen) {
        fail(QCoreApplication::translate("IntelHex", "có dữ liệu sau record EOF"));
        return LineStart::Bad;
    }
    if (*p != ':') {
        fail(QCoreApplication::translate("IntelHex", "thiếu dấu ':' ở đầu dòng"));
        return LineStart::Bad;
    }
    ++p;
    return LineStart::Digits;
}

bool HexReader::rejectLongLine(const char *p, const char *e)
{
    const LineStart start = startLine(p, e);
    if (start == LineStart::Bad)
        return false;
    if (start == LineStart::Digits && std::any_of(p, e, [](char c) { return kHex.value[uchar(c)] & 0x80; }))
        return nonHex();
    return fail(QCoreApplication::translate("IntelHex", "dòng dài hơn %1 ký tự - không thể là một record")
                    .arg(QString::number(kMaxLineLength)));
}

bool HexReader::readLine(const char *p, const char *e)
{
    if (e - p > kMaxLineLength)
        return rejectLongLine(p, p + kMaxLineLength);
    switch (startLine(p, e)) {
    case LineStart::Blank:
        return true;
    case LineStart::Bad:
        return false;
    case LineStart::Digits:
        break;
    }

    const qint64 chars = e - p;
    if (chars % 2 != 0)
        return nonHex();
    // Every character is checked, but only as many bytes as a valid record
    // can hold are kept; a longer line fails on its length below.
    const qint64 count = chars / 2;
    quint8 bytes[kMaxRecordBytes];
    for (qint64 i = 0; i < count; ++i) {
        const quint8 hi = kHex.value[uchar(p[2 * i])];
        const quint8 lo = kHex.value[uchar(p[2 * i + 1])];
        if ((hi | lo) & 0x80)
            return nonHex();
        if (i < kMaxRecordBytes)
            bytes[i] = quint8(hi << 4 | lo);
    }
    if (count < 5)
        return fail(QCoreApplication::translate("IntelHex", "record quá ngắn"));
    const int length = bytes[0];
    if (count != length + 5)
        return fail(QCoreApplication::translate("IntelHex", "độ dài khai báo %1 nhưng thực tế %2 byte")
                        .arg(QString::number(length), QString::number(count - 5)));
    uint sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bytes[i];
    if ((sum & 0xFF) != 0) {
        const uint last = bytes[count - 1];
        return fail(QCoreApplication::translate("IntelHex", "sai checksum (file: %1, đúng phải là: %2)")
                        .arg(hexByte(last), hexByte(0x100 - ((sum - last) & 0xFF))));
    }
    return record(bytes, length);
}

bool HexReader::record(const quint8 *bytes, int length)
{
    const quint8 type = bytes[3];
    const quint8 *data = bytes + 4;
    switch (type) {
    case 0x00: {
        ++dataRecords;
        // Cannot wrap: the highest base, 0xFFFF0000, plus 0xFFFF is 0xFFFFFFFF.
        const quint32 address = base + quint32(bytes[1] << 8 | bytes[2]);
        QString err;
        // The appender's message knows addresses but not lines; fail puts the line number in
        // front.
        if (!appender.add(address, reinterpret_cast<const char *>(data), length, &err))
            return fail(err);
        return true;
    }
    case 0x01:
        eofSeen = true;
        return true;
    case 0x02:
        if (length != 2)
            return fail(QCoreApplication::translate("IntelHex", "record 02 phải có 2 byte dữ liệu"));
        // Replaces the base, whichever type set it last: 0x1234 gives 0x12340.
        base = quint32(data[0] << 8 | data[1]) << 4;
        ++extSegmentRecords;
        return true;
    case 0x03:
        if (length != 4)
            return fail(QCoreApplication::translate("IntelHex", "record 03 phải có 4 byte dữ liệu"));
        // Noted for the statistics; the image's entry is left alone.
        hasStartSegment = true;
        return true;
    case 0x04:
        if (length != 2)
            return fail(QCoreApplication::translate("IntelHex", "record 04 phải có 2 byte dữ liệu"));
        // The upper half of the address: 0x0800 gives 0x08000000.
        base = quint32(data[0] << 8 | data[1]) << 16;
        ++extLinearRecords;
        return true;
    case 0x05:
        if (length != 4)
            return fail(QCoreApplication::translate("IntelHex", "record 05 phải có 4 byte dữ liệu"));
        // Big-endian; a later type 05 record overwrites an earlier one.
        image.entry = quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | quint32(data[3]);
        hasStartLinear = true;
        return true;
    default:
        return fail(QCoreApplication::translate("IntelHex", "loại record không hỗ trợ: %1").arg(hexByte(type)));
    }
}

bool HexReader::finish(QString *err, HexParseStats *stats)
{
    // Needed before the isEmpty test below, because an open run is not in the image and a file
    // with a single run would look empty.
    appender.close();
    // Filled before the final checks, so the counts are available even when the EOF record turns
    // out to be missing.
    if (stats) {
        const auto clamp = [](qint64 v) { return int(qMin<qint64>(v, std::numeric_limits<int>::max())); };
        stats->lines = clamp(lineCount);
        stats->dataRecords = clamp(dataRecords);
        stats->extLinearRecords = clamp(extLinearRecords);
        stats->extSegmentRecords = clamp(extSegmentRecords);
        stats->hasStartSegment = hasStartSegment;
        stats->hasStartLinear = hasStartLinear;
    }
    if (!eofSeen)
        error = QCoreApplication::translate("IntelHex", "Thiếu record EOF (:00000001FF) - file có thể bị cắt cụt");
    else if (image.segments.isEmpty())
        error = QCoreApplication::translate("IntelHex", "File HEX không chứa record dữ liệu nào");
    else
        return true;
    if (err)
        *err = error;
    return false;
}

// Appends one record line to out.
void appendRecord(QByteArray &out, quint8 type, quint16 address, const char *data, int size)
{
    // Colon, two digits for each byte of the largest record, CR LF; size must not exceed 255.
    char line[1 + 2 * kMaxRecordBytes + 2];
    char *p = line;
    quint8 sum = 0;
    auto put = [&p, &sum](quint8 b) {
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0xF];
        sum = quint8(sum + b);
    };
    *p++ = ':';
    put(quint8(size));
    put(quint8(address >> 8));
    put(quint8(address));
    put(type);
    for (int i = 0; i < size; ++i)
        put(quint8(data[i]));
    // The negated sum is the checksum: bytes 00 00 00 01 sum to 1, giving FF. It is computed
    // before put adds it to sum.
    put(quint8(-sum));
    *p++ = '\r';
    *p++ = '\n';
    out.append(line, p - line);
}

} // namespace

bool IntelHex::parse(QIODevice &device, MemoryImage &image, QString *err, HexParseStats *stats)
{
    HexReader reader(image);
    const auto failed = [&reader, err] {
        if (err)
            *err = reader.error;
        return false;
    };
    // Large blocks for big files; no more than needed for small ones.
    qint64 chunk = kReadChunk;
    if (!device.isSequential())
        chunk = qBound<qint64>(64, device.size() - device.pos() + 1, kReadChunk);
    QByteArray buffer(chunk, Qt::Uninitialized);
    qint64 held = 0; // bytes of an unfinished line at the front of buffer
    for (;;) {
        if (held == buffer.size())
            buffer.resize(buffer.size() * 2);
        const qint64 got = device.read(buffer.data() + held, buffer.size() - held);
        if (got <= 0)
            break;
        const char *p = buffer.constData();
        const char *end = p + held + got;
        while (const char *nl = static_cast<const char *>(memchr(p, '\n', size_t(end - p)))) {
            if (!reader.readLine(p, nl))
                return failed();
            p = nl + 1;
        }
        held = end - p;
        // A line already too long fails here, before the rest of it is read.
        if (held > kMaxLineLength) {
            reader.readLine(p, end);
            return failed();
        }
        memmove(buffer.data(), p, size_t(held));
    }
    if (held > 0 && !reader.readLine(buffer.constData(), buffer.constData() + held))
        return failed();
    return reader.finish(err, stats);
}

bool IntelHex::parseFile(const QString &path, MemoryImage &image, QString *err, HexParseStats *stats)
{
    QFile file(path);
    QString reason;
    if (!FileAccess::openForReading(file, &reason)) {
        if (err)
            *err = QCoreApplication::translate("IntelHex", "Không mở được %1: %2").arg(path, reason);
        return false;
    }
    return parse(file, image, err, stats);
}

QByteArray IntelHex::record(quint8 type, quint16 address, const QByteArray &data)
{
    if (data.size() > 255) {
        qWarning("IntelHex::record: %lld data bytes do not fit one record", qint64(data.size()));
        return QByteArray();
    }
    QByteArray out;
    appendRecord(out, type, address, data.constData(), int(data.size()));
    return out;
}

QByteArray IntelHex::write(const MemoryImage &image, int bytesPerRecord)
{
    // Zero would never advance; above 255 the length byte would wrap.
    if (bytesPerRecord < 1 || bytesPerRecord > 255) {
        qWarning("IntelHex::write: %d bytes per record is outside 1..255", bytesPerRecord);
        return QByteArray();
    }
    QByteArray out;
    const qint64 total = image.totalBytes();
    // An estimate of the record count for reserve: full data records, a short one and an address
    // record for each segment, one for each 64 KiB, then entry and EOF. Each costs 13 characters
    // besides its data: colon, length 2, address 4, type 2, checksum 2, CR LF. A low guess costs
    // only a reallocation.
    const qint64 records = total / bytesPerRecord + 2 * image.segments.size() + (total >> 16) + 2;
    out.reserve(qsizetype(total * 2 + records * 13 + 64));

    // Empty at first, so the first data record gets a type 04 record before it even when its upper
    // half is 0.
    std::optional<quint16> upperWritten;
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it) {
        const char *bytes = it.value().constData();
        const qint64 size = it.value().size();
        for (qint64 offset = 0; offset < size;) {
            const quint64 address = quint64(it.key()) + quint64(offset);
            const quint16 upper = quint16(address >> 16);
            const quint16 lower = quint16(address);
            // A record must not cross a 64 KiB boundary, as its address has 16 bits. At lower
            // 0xFFF8 with 16 bytes per record, 8 bytes go out here and the rest follow at 0x0000
            // under a new upper half.
            const int count = int(qMin<qint64>(qMin<qint64>(bytesPerRecord, 0x10000 - lower), size - offset));
            if (upperWritten != upper) {
                const char ext[2] = {char(upper >> 8), char(upper)};
                appendRecord(out, 0x04, 0, ext, 2);
                upperWritten = upper;
            }
            appendRecord(out, 0x00, lower, bytes + offset, count);
            offset += count;
        }
    }
    if (image.entry) {
        const quint32 e = *image.entry;
        const char start[4] = {char(e >> 24), char(e >> 16), char(e >> 8), char(e)};
        appendRecord(out, 0x05, 0, start, 4);
    }
    // Must come last, since readLine rejects records after EOF.
    appendRecord(out, 0x01, 0, nullptr, 0);
    return out;
}
