/*
 * Sets the widget style, picks one stylesheet and runs it through preprocess(), which swaps
 * variable names for their values by plain text replacement before Qt parses the sheet.
 */
#include "Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStyleFactory>

#include <algorithm>
#include <utility>

void Theme::apply(QApplication &app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("style.qss"));
    if (!QFile::exists(path))
        path = QStringLiteral(":/style/light.qss");

    // An override that exists but cannot be read leaves the plain style: the
    // user asked for that file, not for the built-in one.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    app.setStyleSheet(preprocess(QString::fromUtf8(file.readAll())));
}

QString Theme::preprocess(const QString &text)
{
    static const QString kBegin = QStringLiteral("@define");
    static const QString kEnd = QStringLiteral("@enddefine");

    const qsizetype begin = text.indexOf(kBegin);
    const qsizetype end = text.indexOf(kEnd);
    // Without both markers in the right order the sheet is returned unchanged.
    if (begin < 0 || end < 0 || end < begin)
        return text;

    // The line " @accent  #1E6FD9 " gives accent and #1E6FD9. Blanks at the end are dropped, but a
    // semicolon would become part of the value.
    static const QRegularExpression declaration(QStringLiteral("^\\s*@([\\w-]+)\\s+(.+?)\\s*$"));
    QList<std::pair<QString, QString>> variables;
    const QStringList lines = text.mid(begin, end - begin).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = declaration.match(line);
        // Text behind the opening "@define" would otherwise make it look like a variable.
        if (!m.hasMatch() || m.captured(1) == QLatin1String("define"))
            continue;
        variables.append({QLatin1Char('@') + m.captured(1), m.captured(2)});
    }
    // Longest names first, so @accent-hover is not taken for @accent.
    std::sort(variables.begin(), variables.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });

    QString result = text.left(begin) + text.mid(end + kEnd.size());
    // Replacements run one after another over the whole text, so a value may itself contain a
    // variable that comes later in this order.
    for (const auto &[name, value] : std::as_const(variables))
        result.replace(name, value);
    return result;
}
