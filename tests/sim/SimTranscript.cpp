/*
 * Records link traffic as a list of entries and renders it as text. Both directions go through
 * append(), which ignores empty chunks and joins neighbours of the same kind; notes are added
 * directly. The text form and the per-direction byte strings are built from the list on each call.
 */
#include "SimTranscript.h"

#include <QSaveFile>

void SimTranscript::append(Entry::Kind kind, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Host chunks 7F and 00 in a row become one entry, shown as "> 7F 00". A note between them
    // would keep them apart.
    if (!entries.isEmpty() && entries.last().kind == kind) {
        entries.last().bytes.append(bytes);
        return;
    }
    Entry e;
    e.kind = kind;
    e.bytes = bytes;
    entries.append(e);
}

void SimTranscript::fromHost(const QByteArray &bytes)
{
    append(Entry::FromHost, bytes);
}

void SimTranscript::fromDevice(const QByteArray &bytes)
{
    append(Entry::FromDevice, bytes);
}

void SimTranscript::note(const QString &text)
{
    Entry e;
    e.kind = Entry::Note;
    e.note = text;
    entries.append(e);
}

QByteArray SimTranscript::hostBytes() const
{
    QByteArray all;
    for (const Entry &e : entries) {
        if (e.kind == Entry::FromHost)
            all += e.bytes;
    }
    return all;
}

QByteArray SimTranscript::deviceBytes() const
{
    QByteArray all;
    for (const Entry &e : entries) {
        if (e.kind == Entry::FromDevice)
            all += e.bytes;
    }
    return all;
}

QString SimTranscript::text() const
{
    QString out;
    for (const Entry &e : entries) {
        switch (e.kind) {
        case Entry::FromHost:
            out += QLatin1String("> ") + QString::fromLatin1(e.bytes.toHex(' ').toUpper());
            break;
        case Entry::FromDevice:
            out += QLatin1String("< ") + QString::fromLatin1(e.bytes.toHex(' ').toUpper());
            break;
        case Entry::Note:
            out += QLatin1String("# ") + e.note;
            break;
        }
        out += QLatin1Char('\n');
    }
    return out;
}

bool SimTranscript::save(const QString &path, QString *error) const
{
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit(), so a failed write leaves an existing file as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text().toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
