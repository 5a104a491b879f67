// The stylesheet's variables, the built-in sheet and the compiled-in pictures.

#include "Theme.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStyle>
#include <QSvgRenderer>
#include <QTest>

// Checks the stylesheet preprocessor first on small strings, then on the sheet compiled into the
// program, and last through the running application. The preprocessor cuts out a block between
// @define and @enddefine and puts the declared values in place of the @names.
class tst_Theme : public QObject
{
    Q_OBJECT

private slots:
    void preprocess_data();
    void preprocess();
    void builtInSheet();
    void applySetsStyleAndSheet();
    void pictures();
};

void tst_Theme::preprocess_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");

    QTest::newRow("no variables") << "QLabel { color: @text; }" << "QLabel { color: @text; }";
    // Without a complete block in the right order the text must come back unchanged, with its
    // @names left in place.
    QTest::newRow("end before begin") << "@enddefine\n@define\n@text red\nQLabel { color: @text; }"
                                      << "@enddefine\n@define\n@text red\nQLabel { color: @text; }";
    QTest::newRow("no end") << "@define\n@text red\nx @text" << "@define\n@text red\nx @text";
    // The cut runs from @define through @enddefine. The line breaks on either side stay, hence the
    // empty line inside the comment.
    QTest::newRow("block removed, surroundings kept")
        << "/*\n@define\n  @text   red\n@enddefine\n*/\nQLabel { color: @text; }"
        << "/*\n\n*/\nQLabel { color: red; }";
    // Replacing @btn-bg first would turn @btn-bg-hover into "#111-hover", so longer names have to
    // be handled before their prefixes.
    QTest::newRow("longer name first") << "@define\n@btn-bg #111\n@btn-bg-hover #222\n@enddefine"
                                          "a: @btn-bg; b: @btn-bg-hover;"
                                       << "a: #111; b: #222;";
    // The blanks and the CR after 4px are not part of the value, while the CRLF after @enddefine
    // lies outside the block and stays.
    QTest::newRow("trailing blanks and CR") << "@define\r\n@gap   4px  \r\n@enddefine\r\nmargin: @gap;"
                                            << "\r\nmargin: 4px;";
    QTest::newRow("a variable named define is ignored") << "@define\n@define x\n@a 1\n@enddefine@define @a"
                                                        << "@define 1";
    QTest::newRow("value with blanks") << "@define\n@font \"Consolas\", monospace\n@enddefine f: @font;"
                                       << " f: \"Consolas\", monospace;";
    // @a has no value on its own line and stays as it is. Reading on into the next line would
    // wrongly give it "@b 2".
    QTest::newRow("lines that declare nothing") << "@define\n/* colours */\n\n@a\n@b 2\n@enddefine@a @b"
                                                << "@a 2";
}

void tst_Theme::preprocess()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(Theme::preprocess(input), output);
}

void tst_Theme::builtInSheet()
{
    QFile file(QStringLiteral(":/style/light.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression declaration(QStringLiteral("^\\s*@([\\w-]+)\\s+(.+?)\\s*$"));
    const qsizetype begin = text.indexOf(QStringLiteral("@define"));
    const qsizetype end = text.indexOf(QStringLiteral("@enddefine"));
    // indexOf() gives -1 for a missing marker, so this also proves that both exist. The block
    // cannot start the file, because a comment opens before it.
    QVERIFY(begin > 0 && end > begin);
    QStringList names;
    for (const QString &line : text.mid(begin, end - begin).split(QLatin1Char('\n'))) {
        const QString name = declaration.match(line).captured(1);
        if (!name.isEmpty() && name != QLatin1String("define"))
            names.append(name);
    }
    // The count and the first and last names are fixed here, so adding, removing or reordering
    // variables in the sheet means updating these lines.
    QCOMPARE(names.size(), 22);
    QCOMPARE(names.first(), QStringLiteral("bg"));
    QCOMPARE(names.last(), QStringLiteral("btn-padding"));

    const QString sheet = Theme::preprocess(text);
    // A misspelt or undeclared variable would leave its @ behind. This also means the sheet may
    // not use that character anywhere else outside the block.
    QVERIFY(!sheet.contains(QLatin1Char('@')));
    QVERIFY(sheet.startsWith(QStringLiteral("/*")));
    QVERIFY(sheet.contains(QStringLiteral("QPushButton#flashBtn:hover {\n    background: #3a85e0;")));
    QVERIFY(sheet.contains(QStringLiteral("font-family: \"Consolas\", \"Cascadia Mono\", monospace;")));
    QVERIFY(sheet.contains(QStringLiteral("image: url(:/style/check.svg);")));
}

void tst_Theme::applySetsStyleAndSheet()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // The test needs a folder without its own style.qss, since the checks below are about the
    // built-in sheet.
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/style.qss")));
    Theme::apply(*app);
    const QString sheet = app->styleSheet();
    QVERIFY(sheet.contains(QStringLiteral("QGroupBox::title")));
    QVERIFY(!sheet.contains(QStringLiteral("@enddefine")));
    app->setStyleSheet(QString()); // the sheet wraps the style it is applied to
    QCOMPARE(app->style()->name(), QStringLiteral("fusion"));
}

void tst_Theme::pictures()
{
    const QImage logo(QStringLiteral(":/icons/logo.png"));
    // A picture that is missing or fails to load gives a null image of size 0 x 0, so this check
    // covers loading too.
    QCOMPARE(logo.size(), QSize(256, 256));
    QVERIFY(logo.hasAlphaChannel());
    QSvgRenderer arrow(QStringLiteral(":/style/arrow-down.svg"));
    // A valid renderer shows that the file was found and parsed as SVG; the default size comes
    // from the drawing itself.
    QVERIFY(arrow.isValid());
    QCOMPARE(arrow.defaultSize(), QSize(10, 6));
    QSvgRenderer check(QStringLiteral(":/style/check.svg"));
    QVERIFY(check.isValid());
    QCOMPARE(check.defaultSize(), QSize(12, 12));
}

QTEST_MAIN(tst_Theme)
#include "tst_theme.moc"
