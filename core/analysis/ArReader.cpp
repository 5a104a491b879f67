// Unix ar archives: GNU (symbol indexes "/" and "/SYM64/", long names in
// "//") and BSD ("__.SYMDEF" indexes, "#1/<length>" names in front of the
// data). Part of the ElfReader unit and its translation context.

#include "ElfReader.h"

#include <QCoreApplication>

namespace {

constexpr qsizetype kHeaderSize = 60;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool isSymbolIndex(const QString &rawName)
{
    return rawName == QLatin1String("/") || rawName == QLatin1String("/SYM64/")
           || rawName.startsWith(QLatin1String("__.SYMDEF"));
}

// A count written in decimal in a header name; what does not convert, or is
// negative, is 0.
quint64 nameNumber(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok && v > 0 ? quint64(v) : 0;
}

// Names from the long-name table. Many headers can point at one long name;
// the bytes copied into names never exceed the archive's size, and a name
// past that budget reads as empty.
class LongNames
{
public:
    explicit LongNames(qsizetype budget)
        : budget(budget)
    {
    }

    QString at(quint64 offset)
    {
        if (offset >= quint64(table.size()))
            return QString();
        const qsizetype from = qsizetype(offset);
        qsizetype to = table.indexOf('\n', from);
        if (to < 0)
            to = table.size();
        if (to - from > budget)
            return QString();
        budget -= to - from;
        return QString::fromUtf8(table.constData() + from, to - from);
    }

    QByteArray table;

private:
    qsizetype budget;
};

} // namespace

bool Ar::isArchive(const QByteArray &data)
{
    return data.startsWith("!<arch>\n");
}

bool Ar::parse(const QByteArray &data, QList<Member> &members, QString *error)
{
    members.clear();
    if (!isArchive(data)) {
        if (data.startsWith("!<thin>\n"))
            return fail(error, QCoreApplication::translate("ElfReader",
                                                           "Thin archive (chỉ chứa đường dẫn) chưa được hỗ trợ"));
        return fail(error, QCoreApplication::translate("ElfReader", "Không phải archive (thiếu \"!<arch>\")"));
    }
    const qsizetype size = data.size();
    LongNames longNames(size);
    if (size <= 8 + kHeaderSize - 1) // no room for one whole header
        return true;

    qsizetype p = 8;
    while (kHeaderSize <= size - p) {
        const char *header = data.constData() + p;
        if (header[58] != '`' || header[59] != '\n')
            return fail(error, QCoreApplication::translate("ElfReader", "Header member hỏng tại offset %1").arg(p));
        const QString rawName = QString::fromLatin1(header, 16).trimmed();
        bool sizeOk = false;
        const qint64 memberSize = QByteArray(header + 48, 10).trimmed().toLongLong(&sizeOk, 10);
        // Compared with what is left rather than added to p, so no size can
        // wrap past the end.
        if (!sizeOk || memberSize < 0 || quint64(memberSize) > quint64(size - p - kHeaderSize))
            return fail(error,
                        QCoreApplication::translate("ElfReader", "Kích thước member không hợp lệ tại offset %1").arg(p));
        const qsizetype dataAt = p + kHeaderSize;
        QByteArray bytes = data.mid(dataAt, qsizetype(memberSize));

        // The special names are told by the raw header name, so an index
        // stored under a BSD long name is an ordinary member.
        if (rawName == QLatin1String("//")) {
            longNames.table = bytes;
        } else if (!isSymbolIndex(rawName)) {
            QString name = rawName;
            if (rawName.size() > 1 && rawName.at(0) == QLatin1Char('/') && rawName.at(1) >= QLatin1Char('0')
                && rawName.at(1) <= QLatin1Char('9')) {
                name = longNames.at(nameNumber(rawName.mid(1)));
            } else if (rawName.startsWith(QLatin1String("#1/"))) {
                const qsizetype n = qsizetype(qMin(nameNumber(rawName.mid(3)), quint64(bytes.size())));
                name = QString::fromUtf8(bytes.constData(), n).remove(QChar(0));
                bytes = bytes.mid(n);
            }
            if (name.endsWith(QLatin1Char('/')))
                name.chop(1);
            members.append({name, bytes});
        }
        p = dataAt + qsizetype(memberSize);
        p += p & 1;
    }
    return true;
}
