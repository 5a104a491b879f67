#pragma once

#include <QList>
#include <QString>

class QIODevice;

// The report of any firmware-related file: it tells what the file is (Intel
// HEX, raw binary, ESP image, ELF, ar archive, GNU ld or armlink map) and
// lays it out as pages of monospaced text. Window-free; runs synchronously
// on the caller's thread. Texts use the "BinaryReport" translation context.
namespace BinaryReport {

struct Page {
    QString title;
    QString text; // lines ended by "\n"
};

struct Result {
    enum class Kind { Hex = 0, Bin = 1, Esp = 2, Elf = 3, Archive = 4, Map = 5, None = 6 };

    Kind kind = Kind::None;
    QString format; // one line
    QString summary; // one line
    QList<Page> pages;
    QString error; // when set, the only thing to show
};

// Files above 256 MiB are refused.
constexpr qint64 kMaxFileSize = 268435456;

// Classifies and reports the file at path; base places a raw binary image.
// Never fails by other means than error, running out of memory included.
// The saved text (writeSavedText) holds at most 16 characters for each byte
// of the file and 1 Mi more.
Result analyze(const QString &path, quint32 base);

// The error of an analysis that ran out of memory.
QString outOfMemoryError();

// The report window's header line as rich text, and as the plain text that
// begins the saved report.
QString headerHtml(const QString &path, const Result &result);
QString headerText(const QString &path, const Result &result);

enum class LineEnd { Lf, CrLf };

// The saved report: the header as plain text, then one "===== title ====="
// block per page, written to device as UTF-8 a piece at a time, so that no
// second copy of the pages is made. Both the window's save and the test
// tools write the file through here. False when the device refuses a write.
bool writeSavedText(QIODevice &device, const QString &path, const Result &result, LineEnd lineEnd = LineEnd::Lf);

} // namespace BinaryReport
