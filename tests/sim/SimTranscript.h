#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The bytes that crossed a simulated serial link, in order. Consecutive
// chunks in one direction merge into one entry, so the same exchange gives
// the same transcript whether it came in one write or in many.
class SimTranscript
{
public:
    struct Entry
    {
        enum Kind { FromHost, FromDevice, Note };
        Kind kind = Note;
        QByteArray bytes;
        QString note;
    };

    void fromHost(const QByteArray &bytes);
    void fromDevice(const QByteArray &bytes);
    void note(const QString &text);
    void clear() { entries.clear(); }

    QList<Entry> entries;

    // All bytes of one direction, concatenated.
    QByteArray hostBytes() const;
    QByteArray deviceBytes() const;

    // One line per entry: "> 7F" from the host, "< 79" from the device,
    // "# text" for notes.
    QString text() const;
    bool save(const QString &path, QString *error = nullptr) const;

private:
    void append(Entry::Kind kind, const QByteArray &bytes);
};
