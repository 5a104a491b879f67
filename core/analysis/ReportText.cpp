// The report window's header and the text file it saves; texts of the
// window's own "BinaryViewDialog" context.

#include "BinaryReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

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

QString BinaryReport::savedText(const QString &path, const Result &result)
{
    QString text = headerText(path, result);
    for (const Page &page : result.pages) {
        text += QLatin1String("\n===== ") + page.title + QLatin1String(" =====\n");
        text += page.text;
        text += QLatin1Char('\n');
    }
    return text;
}
