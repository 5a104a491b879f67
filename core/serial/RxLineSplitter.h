#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One received line: its bytes without CR or LF, and the time of the feed
// that brought its first byte (for an empty line, its line break).
struct RxLine {
    qint64 timeMs = 0;
    QByteArray data;
    bool terminated = false; // ended at CR or LF, not cut or flushed
};

// Turns a serial byte stream, delivered in arbitrary chunks, into lines.
// CR, LF and CR LF each end a line (also when CR and LF arrive in different
// chunks); a line is cut at maxLineLen bytes; a partial line is handed out
// once the stream has been quiet for idleFlushMs. The caller passes its own
// clock; the splitter never reads one.
class RxLineSplitter
{
public:
    void reset();
    QList<RxLine> feed(qint64 nowMs, const QByteArray &chunk);
    QList<RxLine> flushIfIdle(qint64 nowMs);
    QList<RxLine> flushAll();

    // Readable text of received or sent bytes: UTF-8, with control
    // characters and the characters that would start a new line in a text
    // view escaped, so a device cannot forge a log line.
    static QString toDisplayText(const QByteArray &bytes);
    // Upper-case hex bytes separated by single blanks.
    static QString toHex(const QByteArray &bytes);
    // The time column of the monitor log: seconds right-aligned in at least
    // 6 characters, a point and 3 digits of milliseconds.
    static QString formatTime(qint64 ms);

    QByteArray buf;
    qint64 startMs = 0;
    qint64 lastRxMs = 0;
    bool pendingCR = false;
    int idleFlushMs = 100;
    int maxLineLen = 4096;
};
