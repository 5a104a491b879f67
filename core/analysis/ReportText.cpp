// The report window's header and the text file it saves; texts of the
// window's own "BinaryViewDialog" context.

#include "BinaryReport.h"
#include "ReportPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringEncoder>

namespace {

// Around each page in the saved text.
constexpr QStringView kTitleBefore = u"\n===== ";
constexpr QStringView kTitleAfter = u" =====\n";
constexpr QStringView kPageAfter = u"\n";

QString headerTemplate(const BinaryReport::Result &result)
{
    return result.error.isEmpty()
               ? QCoreApplication::translate("BinaryViewDialog", "<b>%1</b> &nbsp;—&nbsp; %2<br>%3")
               : QCoreApplication::translate("BinaryViewDialog", "<b>%1</b><br>Lỗi: %2");
}

QStringList headerValues(const QString &path, const BinaryReport::Result &result)
{
    if (!result.error.isEmpty())
        return {QDir::toNativeSeparators(path), result.error};
    return {QFileInfo(path).fileName(), result.format, result.summary};
}

QString fill(const QString &pattern, const QStringList &values)
{
    // One pass: a value holding "%2" stays as written.
    return values.size() == 2 ? pattern.arg(values.at(0), values.at(1))
                              : pattern.arg(values.at(0), values.at(1), values.at(2));
}

// Hands text to a device as UTF-8 a piece at a time, so that a report of any
// size is saved without a second copy of its pages.
class Utf8Output
{
public:
    Utf8Output(QIODevice &device, BinaryReport::LineEnd lineEnd)
        : device(device), crlf(lineEnd == BinaryReport::LineEnd::CrLf)
    {
        // A high surrogate held back from the piece before adds its bytes.
        buffer.resize(encoder.requiredSpace(kPiece + 1));
    }

    void write(QStringView text)
    {
        while (ok && !text.isEmpty()) {
            const QStringView piece = text.left(kPiece);
            text = text.mid(piece.size());
            const char *end = crlf ? encodeCrlf(piece) : encoder.appendToBuffer(buffer.data(), piece);
            const qint64 n = end - buffer.constData();
            ok = device.write(buffer.constData(), n) == n;
        }
    }

    bool ok = true;

private:
    // Each line feed becomes CR LF: two bytes where the encoding has room for
    // three.
    char *encodeCrlf(QStringView piece)
    {
        char *out = buffer.data();
        for (;;) {
            const qsizetype lineFeed = piece.indexOf(QLatin1Char('\n'));
            out = encoder.appendToBuffer(out, lineFeed < 0 ? piece : piece.left(lineFeed));
            if (lineFeed < 0)
                return out;
            *out++ = '\r';
            *out++ = '\n';
            piece = piece.mid(lineFeed + 1);
        }
    }

    static constexpr qsizetype kPiece = 32768;
    QIODevice &device;
    const bool crlf;
    QStringEncoder encoder{QStringEncoder::Utf8};
    QByteArray buffer;
};

} // namespace

QString BinaryReport::headerHtml(const QString &path, const Result &result)
{
    QStringList values = headerValues(path, result);
    for (QString &v : values)
        v = v.toHtmlEscaped();
    return fill(headerTemplate(result), values);
}

// The label's markup turned into lines, as the window shows it: breaks
// become line feeds, tags go, non-breaking spaces become blanks. Only the
// pattern is converted and the values go in afterwards, so a name such as
// "a&b <v2>.hex" is saved as it is, without entities or lost text.
QString BinaryReport::headerText(const QString &path, const Result &result)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString pattern = headerTemplate(result);
    pattern.replace(QLatin1String("<br>"), QLatin1String("\n"));
    pattern.remove(tags);
    pattern.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    return fill(pattern, headerValues(path, result)) + QLatin1Char('\n');
}

bool BinaryReport::writeSavedText(QIODevice &device, const QString &path, const Result &result, LineEnd lineEnd)
{
    Utf8Output out(device, lineEnd);
    out.write(headerText(path, result));
    for (const Page &page : result.pages) {
        out.write(kTitleBefore);
        out.write(page.title);
        out.write(kTitleAfter);
        out.write(page.text);
        out.write(kPageAfter);
    }
    return out.ok;
}

qsizetype BinaryReport::detail::savedBlockLength(const Page &page)
{
    return kTitleBefore.size() + page.title.size() + kTitleAfter.size() + page.text.size() + kPageAfter.size();
}
