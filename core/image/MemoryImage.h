#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A sparse firmware image: maximal runs of consecutive bytes keyed by start
// address, plus an optional entry address. A value type; copies share bytes.
class MemoryImage
{
    Q_DECLARE_TR_FUNCTIONS(MemoryImage)

public:
    struct Block {
        quint32 address = 0;
        QByteArray data; // 0xFF where the image has no byte
        QByteArray mask; // 1 where the byte comes from the image
    };

    QMap<quint32, QByteArray> segments;
    std::optional<quint32> entry;

    void clear();
    quint32 minAddress() const;
    quint64 endAddress() const;
    qint64 totalBytes() const;
    QString summary() const;

    bool addData(quint32 address, const QByteArray &data, QString *err = nullptr);
    // The first check of addData, for callers that know a size before they
    // have the bytes: size bytes at address must end at or below 2^32.
    static bool fitsAddressSpace(quint32 address, quint64 size, QString *err = nullptr);

    // Blocks never cross a multiple of blockSize; each starts and ends on a
    // multiple of align. blockSize must be a non-zero multiple of align;
    // other arguments give an empty list.
    QList<Block> toBlocks(quint32 blockSize, quint32 align) const;
};
