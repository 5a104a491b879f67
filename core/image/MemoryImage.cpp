#include "MemoryImage.h"

#include "Util.h"

#include <QVarLengthArray>

#include <cstring>

namespace {

constexpr quint64 kAddressSpace = Q_UINT64_C(0x100000000);

quint64 segmentEnd(QMap<quint32, QByteArray>::const_iterator it)
{
    return quint64(it.key()) + quint64(it.value().size());
}

} // namespace

void MemoryImage::clear()
{
    segments.clear();
    entry.reset();
}

quint32 MemoryImage::minAddress() const
{
    return segments.isEmpty() ? 0 : segments.firstKey();
}

quint64 MemoryImage::endAddress() const
{
    return segments.isEmpty() ? 0 : segmentEnd(std::prev(segments.cend()));
}

qint64 MemoryImage::totalBytes() const
{
    qint64 total = 0;
    for (const QByteArray &bytes : segments)
        total += bytes.size();
    return total;
}

QString MemoryImage::summary() const
{
    if (segments.isEmpty())
        return tr("(ảnh rỗng)");
    QString text = tr("%1 segment, %2 byte, vùng %3..%4")
                       .arg(QString::number(segments.size()), QString::number(totalBytes()),
                            util::hex32(minAddress()), util::hex32(endAddress() - 1));
    if (entry)
        text += QStringLiteral(", entry %1").arg(util::hex32(*entry));
    return text;
}

bool MemoryImage::fitsAddressSpace(quint32 address, quint64 size, QString *err)
{
    if (size <= kAddressSpace - address)
        return true;
    if (err)
        *err = tr("Dữ liệu vượt quá không gian địa chỉ 32-bit tại %1").arg(util::hex32(address));
    return false;
}

bool MemoryImage::addData(quint32 address, const QByteArray &data, QString *err)
{
    if (data.isEmpty())
        return true;
    const quint64 end = quint64(address) + quint64(data.size());
    auto fail = [err](const QString &message) {
        if (err)
            *err = message;
        return false;
    };
    if (!fitsAddressSpace(address, quint64(data.size()), err))
        return false;

    // Bytes that join a segment go onto it without copying it: QByteArray
    // grows at either end in amortised constant time, so an image built back
    // to front costs no more than one built front to back. Where new bytes
    // join two segments, the smaller one is copied onto the larger.
    auto next = segments.upperBound(address);
    const bool hasNext = next != segments.end();
    if (next != segments.begin()) {
        auto prev = std::prev(next);
        const quint64 prevEnd = segmentEnd(prev);
        if (address < prevEnd)
            return fail(tr("Dữ liệu chồng lấn tại %1 (đã có segment %2..%3)")
                            .arg(util::hex32(address), util::hex32(prev.key()), util::hex32(prevEnd - 1)));
        if (address == prevEnd) {
            if (hasNext && next.key() < end)
                return fail(tr("Dữ liệu chồng lấn tại %1").arg(util::hex32(next.key())));
            if (hasNext && next.key() == end && next.value().size() > prev.value().size()) {
                QByteArray bytes = std::move(next.value());
                bytes.prepend(data);
                bytes.prepend(prev.value());
                prev.value() = std::move(bytes);
                segments.erase(next);
                return true;
            }
            prev.value().append(data);
            if (hasNext && next.key() == end) {
                prev.value().append(next.value());
                segments.erase(next);
            }
            return true;
        }
    }
    if (!hasNext || next.key() > end) {
        segments.insert(address, data);
        return true;
    }
    if (next.key() == end) {
        QByteArray bytes = std::move(next.value());
        bytes.prepend(data);
        segments.erase(next);
        segments.insert(address, std::move(bytes));
        return true;
    }
    return fail(tr("Dữ liệu chồng lấn tại %1").arg(util::hex32(next.key())));
}

QList<MemoryImage::Block> MemoryImage::toBlocks(quint32 blockSize, quint32 align) const
{
    QList<Block> blocks;
    // A zero size would never advance; an alignment that does not divide the
    // size would let blocks cross their window.
    if (blockSize == 0 || align == 0 || blockSize % align != 0) {
        qWarning("MemoryImage::toBlocks: block size %u is not a non-zero multiple of alignment %u", blockSize,
                 align);
        return blocks;
    }

    // Segments are sorted and apart, so the windows they touch come in
    // address order: a block is finished as soon as a piece of a later
    // window turns up, with no map of windows built first.
    struct Piece {
        quint64 address;
        const char *bytes;
        quint64 length;
    };
    QVarLengthArray<Piece, 4> pieces; // those of the current window
    quint64 window = 0;
    const auto finish = [&] {
        if (pieces.isEmpty())
            return;
        const quint64 start = pieces.first().address - pieces.first().address % align;
        const quint64 lastEnd = pieces.last().address + pieces.last().length;
        const quint64 end = qMin((lastEnd + align - 1) / align * align, window + blockSize);
        Block block;
        block.address = quint32(start);
        block.data = QByteArray(qsizetype(end - start), char(0xFF));
        block.mask = QByteArray(qsizetype(end - start), char(0));
        for (const Piece &p : pieces) {
            const qsizetype offset = qsizetype(p.address - start);
            memcpy(block.data.data() + offset, p.bytes, size_t(p.length));
            memset(block.mask.data() + offset, 1, size_t(p.length));
        }
        blocks.append(std::move(block));
        pieces.clear();
    };

    blocks.reserve(qsizetype(quint64(totalBytes()) / blockSize) + 2 * segments.size());
    for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
        const quint64 segEnd = segmentEnd(it);
        const char *bytes = it.value().constData();
        quint64 at = it.key();
        while (at < segEnd) {
            const quint64 base = at - at % blockSize;
            if (base != window) {
                finish();
                window = base;
            }
            const quint64 pieceEnd = qMin(segEnd, base + blockSize);
            pieces.append(Piece{at, bytes + (at - it.key()), pieceEnd - at});
            at = pieceEnd;
        }
    }
    finish();
    return blocks;
}
