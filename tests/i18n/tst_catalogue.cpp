// Every translated text in the sources must have its English in the English
// catalogue, with the same placeholders; lupdate is the extractor.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Compares the texts lupdate finds in the sources with the checked-in English and Vietnamese
// catalogues. initTestCase runs first: it extracts a fresh catalogue into a temporary folder and
// reads all three through readCatalogue into hashes, which the tests then only look at. Entries
// are matched by key(), made of context, source text and comment. Each test gathers all its
// failures in a list before it fails, so one run names every text to mend.
struct Message {
    QString context;
    QString source;
    QString comment;
    QString translation;
    bool finished = false;
};

// A zero character cannot occur in XML text, so it keeps the parts apart: "ab" with "c" and "a"
// with "bc" get different keys.
QString key(const Message &m)
{
    return m.context + QChar(0) + m.source + QChar(0) + m.comment;
}

// Sets *err only on failure and leaves it alone otherwise, so check it after each call before
// using the string again. When a key occurs twice, the later message wins.
QHash<QString, Message> readCatalogue(const QString &path, QString *err)
{
    QHash<QString, Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *err = file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            // Stored at the end tag, because the key needs the source and comment, which are read
            // after the start tag.
            if (xml.isEndElement() && xml.name() == QLatin1String("message"))
                messages.insert(key(current), current);
            continue;
        }
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            // Holds for the messages that follow, until the next context's name replaces it.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            current = Message();
            current.context = context;
        } else if (name == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            current.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            // lupdate marks entries that are unfinished or no longer used with a type attribute;
            // one without it counts as finished.
            current.finished = type.isEmpty();
            current.translation = xml.readElementText();
        }
    }
    // atEnd() is also true after a parse error, so only this check tells a broken file from a
    // complete one.
    if (xml.hasError())
        *err = xml.errorString();
    return messages;
}

// The result is a sorted set, so order and repeats do not matter: "%2 of %1, %1" gives %1 and %2.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("%(\\d+)"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    found.sort();
    found.removeDuplicates();
    return found;
}

QString describe(const Message &m)
{
    return QStringLiteral("%1: \"%2\"").arg(m.context, m.source);
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTextHasItsEnglish();
    void placeholdersMatch();
    void vietnameseCatalogueIsCurrent();

private:
    QHash<QString, Message> extracted;
    QHash<QString, Message> english;
    QHash<QString, Message> vietnamese;
    QTemporaryDir temp;
};

void TestCatalogue::initTestCase()
{
    const QDir root(QStringLiteral(KORVANE_SOURCE_DIR));
    QStringList dirs{root.filePath(QStringLiteral("core"))};
    if (root.exists(QStringLiteral("gui")))
        dirs << root.filePath(QStringLiteral("gui"));
    const QString out = temp.filePath(QStringLiteral("extracted.ts"));
    QProcess lupdate;
    lupdate.start(QStringLiteral(KORVANE_LUPDATE),
                  QStringList{QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none")} + dirs
                      + QStringList{QStringLiteral("-ts"), out});
    QVERIFY(lupdate.waitForFinished(120000));
    QCOMPARE(lupdate.exitCode(), 0);

    QString err;
    extracted = readCatalogue(out, &err);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    // With nothing extracted, the lookups below would pass without checking a single text.
    QVERIFY(!extracted.isEmpty());
    english = readCatalogue(root.filePath(QStringLiteral("resources/i18n/korvane_en.ts")), &err);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    vietnamese = readCatalogue(root.filePath(QStringLiteral("resources/i18n/korvane_vi.ts")), &err);
    QVERIFY2(err.isEmpty(), qPrintable(err));
}

void TestCatalogue::everyTextHasItsEnglish()
{
    QStringList missing;
    for (const Message &m : std::as_const(extracted)) {
        const auto it = english.constFind(key(m));
        if (it == english.cend() || !it->finished || it->translation.isEmpty())
            missing << describe(m);
    }
    // The order of a QHash can change from run to run; sorting keeps the report steady.
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("texts without English (run scripts/update-catalogues.sh, "
                                                          "then translate):\n")
                                           + missing.join(QLatin1Char('\n'))));
}

void TestCatalogue::placeholdersMatch()
{
    QStringList wrong;
    for (const Message &m : std::as_const(english)) {
        // Unfinished entries are skipped here; those still in the sources are reported by
        // everyTextHasItsEnglish.
        if (m.finished && placeholders(m.source) != placeholders(m.translation))
            wrong << describe(m);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestCatalogue::vietnameseCatalogueIsCurrent()
{
    QStringList missing;
    for (const Message &m : std::as_const(extracted)) {
        // Only the key has to exist: an unfinished translation passes, and entries whose text has
        // left the sources are not reported.
        if (!vietnamese.contains(key(m)))
            missing << describe(m);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("run scripts/update-catalogues.sh:\n")
                                           + missing.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
