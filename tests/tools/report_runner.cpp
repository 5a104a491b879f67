// Test tool: prints the text that the report window saves for FILE.
//
//   report_runner [--base ADDR] [--lang en] FILE
//
// ADDR places a raw binary (default 0x08000000). The text goes to standard
// output as UTF-8 with LF line breaks; the exit status is 0 for a report, 1
// when the analysis failed (the header with the error is printed), 2 when
// the output refused the text, 64 for bad options.

#include "BinaryReport.h"
#include "Util.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    quint32 base = 0x08000000;
    QTranslator translator;
    QString file;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--base") || a == QLatin1String("--lang")) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "report_runner: %s needs a value\n", qPrintable(a));
                return 64;
            }
            const QString value = args.at(++i);
            if (a == QLatin1String("--base")) {
                const std::optional<quint64> v = util::parseNumber(value);
                if (!v || *v > 0xFFFFFFFFu) {
                    std::fprintf(stderr, "report_runner: bad --base %s\n", qPrintable(value));
                    return 64;
                }
                base = quint32(*v);
            } else {
                if (!translator.load(QStringLiteral(":/i18n/korvane_%1.qm").arg(value))) {
                    std::fprintf(stderr, "report_runner: no catalogue for %s\n", qPrintable(value));
                    return 64;
                }
                QCoreApplication::installTranslator(&translator);
            }
        } else if (file.isEmpty() && a == QLatin1String("--") && i + 1 < args.size()) {
            file = args.at(++i);
        } else if (file.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            file = a;
        } else {
            std::fprintf(stderr, "usage: report_runner [--base ADDR] [--lang en] FILE\n");
            return 64;
        }
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: report_runner [--base ADDR] [--lang en] FILE\n");
        return 64;
    }

    const BinaryReport::Result result = BinaryReport::analyze(file, base);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || !BinaryReport::writeSavedText(out, file, result) || !out.flush()) {
        std::fprintf(stderr, "report_runner: cannot write the report\n");
        return 2;
    }
    return result.error.isEmpty() ? 0 : 1;
}
