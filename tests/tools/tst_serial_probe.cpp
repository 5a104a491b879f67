// The test-only serial probe: one answer per command line, each closed by
// ".", for the splitter, the value parser, the text helpers and the plot.

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// The directory is pasted in front of the name at compile time, so the build must define
// KORVANE_BIN_DIR as a string literal.
QString probePath()
{
    return QStringLiteral(KORVANE_BIN_DIR "/serial_probe");
}

// Each call starts a fresh process, so no series, pending bytes or pause carries over from one
// test row to the next. If the start fails, exitCode is left untouched and the marker line makes a
// comparison with expected output fail.
QStringList runProbe(const QStringList &arguments, const QByteArray &input, int *exitCode = nullptr)
{
    QProcess p;
    p.start(probePath(), arguments);
    if (!p.waitForStarted())
        return {QStringLiteral("<not started>")};
    p.write(input);
    // Ends the probe's standard input once the queued bytes are written; a reader that runs to end
    // of input would otherwise keep waiting.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Without the chop, the final newline would add an empty last entry to the split list.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    // Splitting an empty string gives one empty entry, not none, and options() relies on isEmpty()
    // for a silent run.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

// Empty bytes give an empty word, which a command would not count as an argument; the rows write
// "-" for empty data instead.
QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex().toUpper();
}

} // namespace

class TestSerialProbe : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with answers() by the _data suffix and runs answers() once per row.
    void answers_data();
    void answers();
    void rendersOffscreen();
    void options();
};

void TestSerialProbe::answers_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("output");

    // The LF that opens the third feed belongs to the CR before it and yields no extra line. "def"
    // then waits: idle 299 is 99 after its feed at 200 and gives nothing, idle 300 reaches 100 and
    // releases it with flag 0, still stamped 200.
    QTest::newRow("splitter across feeds")
        << QByteArray("feed 500 6162630D0A6465660A\nfeed 100 6162630D\nfeed 200 0A646566\nidle 299\nidle 300\n"
                      "flush\n")
        << QStringList{"line 500 1 616263", "line 500 1 646566", ".", "line 100 1 616263", ".", ".", ".",
                       "line 200 0 646566", ".", "."};
    // LF then CR is two line ends, and the CR still absorbs the LF of feed 9 across an empty feed.
    // Of 4097 bytes, 4096 come out as an unterminated line; reset drops the last one, so flush has
    // nothing to give.
    QTest::newRow("empty lines, the cut and reset")
        << "feed 7 0A0D\nfeed 8 -\nfeed 9 0A\nfeed 10 " + hex(QByteArray(4097, 'A')) + "\nreset\nflush\n"
        << QStringList{"line 7 1 -", "line 7 1 -", ".", ".", ".",
                       "line 10 0 " + QString::fromLatin1(hex(QByteArray(4096, 'A'))), ".", ".", "."};
    // Rejected numbers use up no position: 1e999 overflows a double, so -5 becomes Data 1. Values
    // print with 17 significant digits, hence 25.300000000000001.
    QTest::newRow("values named and positional")
        << "parse " + hex("temp: 25.3, hum: 60") + "\nparse " + hex("1e999 -5 .5") + "\nparse -\nparse "
               + hex(QByteArray(4000, '1') + ".1. 5") + "\n"
        << QStringList{"value temp\t25.300000000000001", "value hum\t60", ".", "value Data 1\t-5",
                       "value Data 2\t0.5", ".", ".", "value Data 1\t5", "."};
    // Times are padded to ten characters, but a longer one such as 1000000.000 is kept whole.
    QTest::newRow("texts")
        << "display " + hex("A\tB\x1b\x7f") + "\ndisplay " + hex("x\xe2\x80\xa9y") + "\nhex 0AFF\nhex -\ntime 1234\n"
               "time 0\ntime 1000000000\n"
        << QStringList{"text A\tB\\x1B\\x7F", ".", "text x\\u2029y", ".", "text 0A FF", ".", "text ", ".",
                       "text      1.234", ".", "text      0.000", ".", "text 1000000.000", "."};
    // The y range gains 8% of its span on both sides: 5 to 100 spans 95, so 7.6 is added to each
    // end. A single value gets 1 either way, 5 giving 4 to 6. Samples taken during a pause are
    // kept and count once it ends.
    QTest::newRow("plot range, pause and visibility")
        << QByteArray("plot range\nplot series temp\nplot series hum\nplot sample 0 1 5\nplot sample 1 1 1e+308\n"
                      "plot range\nplot visible 1 0\nplot range\nplot pause 1\nplot sample 0 9 100\nplot now 12\n"
                      "plot range\nplot pause 0\nplot window 0\nplot range\nplot clear\nplot range\n")
        << QStringList{"range -30 0 -0.080000000000000002 1.0800000000000001", ".", "index 0", ".", "index 1", ".",
                       ".", ".", "range -29 1 -8.0000000000000001e+306 1.0800000000000001e+308", ".", ".",
                       "range -29 1 4 6", ".", ".", ".", ".", "range -29 1 4 6", ".", ".", ".",
                       "range 1 12 -2.6000000000000005 107.59999999999999", ".", ".", "range 2 12 -0.080000000000000002 "
                                                                          "1.0800000000000001", "."};
    QTest::newRow("ticks of a paint")
        // The second size leaves under 20 pixels of plot: the paint draws no tick.
        << QByteArray("plot series s\nplot sample 0 0 0\nplot sample 0 30 100\nplot ticks 900 600\n"
                      "plot ticks 400 40\n")
        << QStringList{"index 0", ".", ".", ".", "ystep 10", "ytick 0 0", "ytick 10 10", "ytick 20 20",
                       "ytick 30 30", "ytick 40 40", "ytick 50 50", "ytick 60 60", "ytick 70 70", "ytick 80 80",
                       "ytick 90 90", "ytick 100 100", "xstep 5", "xtick 0 0", "xtick 5 5", "xtick 10 10",
                       "xtick 15 15", "xtick 20 20", "xtick 25 25", "xtick 30 30", ".", "ystep 50", "xstep 10",
                       "."};
    // The two samples are neighbouring doubles, about 2.2e-16 apart, so adding the step of 2e-17
    // to 1 leaves it at 1. Each distinct position is expected just once.
    QTest::newRow("ticks below the resolution of the range")
        << QByteArray("plot series s\nplot sample 0 0 1\nplot sample 0 1 1.0000000000000002\nplot ticks 900 600\n")
        << QStringList{"index 0", ".", ".", ".", "ystep 2.0000000000000001e-17", "ytick 1 1.000000",
                       "ytick 1.0000000000000002 1.000000", "xstep 5", "xtick -25 -25", "xtick -20 -20",
                       "xtick -15 -15", "xtick -10 -10", "xtick -5 -5", "xtick 0 0", "."};
    // A series index is valid only once that series exists: sample 0 fails before "plot series s",
    // and visible 1 fails after it. A blank line counts as a command and gets its own error and
    // ".".
    QTest::newRow("bad commands, and the next line still runs")
        << QByteArray("bogus\nfeed 1 ABC\nfeed x 00\nfeed 1 0G\nparse\nplot sample 0 1 2\nplot series s\n"
                      "plot sample 0 one 2\nplot pause 2\nplot visible 1 1\nplot render 0 10\n"
                      "plot render 16384 16384\nplot nothing\n\nhex 41\n")
        << QStringList{"error unknown command: bogus", ".", "error bad hex: ABC", ".", "error bad time: x", ".",
                       "error bad hex: 0G", ".", "error wrong number of words", ".", "error bad integer: 0", ".",
                       "index 0", ".", "error bad number: one", ".", "error bad flag: 2", ".",
                       "error bad integer: 1", ".", "error bad integer: 0", ".", "error picture too large", ".",
                       "error unknown command: plot nothing", ".", "error unknown command: ", ".", "text 41", "."};
}

void TestSerialProbe::answers()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, output);
    int exitCode = -1;
    QCOMPARE(runProbe({}, input, &exitCode), output);
    // Rejected commands do not change the exit status; the row of bad commands must end with 0
    // too.
    QCOMPARE(exitCode, 0);
}

void TestSerialProbe::rendersOffscreen()
{
    const QStringList out = runProbe({}, "plot render 400 40\nplot render 600 300\nplot series s\nplot sample 0 -5 1\n"
                                         "plot sample 0 0 2\nplot render 600 300\n");
    // Six commands give four answer lines and six dots. The size is checked first because the
    // fixed indexes below depend on it: 2 is the empty plot, 8 the one with samples.
    QCOMPARE(out.size(), 10);
    QCOMPARE(out.at(0), QStringLiteral("rendered 0")); // too small: background only
    const QRegularExpression rendered(QStringLiteral("^rendered (\\d+)$"));
    const QRegularExpressionMatch empty = rendered.match(out.at(2));
    const QRegularExpressionMatch drawn = rendered.match(out.at(8));
    QVERIFY(empty.hasMatch() && drawn.hasMatch());
    QVERIFY(empty.captured(1).toLongLong() > 0);
    // Only a difference is required, not a larger number or an exact one.
    QVERIFY(drawn.captured(1).toLongLong() != empty.captured(1).toLongLong());
}

void TestSerialProbe::options()
{
    int exitCode = -1;
    QCOMPARE(runProbe({QStringLiteral("--lang"), QStringLiteral("en")}, "plot render 600 300\n", &exitCode).size(), 2);
    QCOMPARE(exitCode, 0);
    // A refused language stops the run before any command is answered, so not even a "." appears.
    QVERIFY(runProbe({QStringLiteral("--lang"), QStringLiteral("xx")}, "hex 41\n", &exitCode).isEmpty());
    QCOMPARE(exitCode, 64);
    runProbe({QStringLiteral("--verbose")}, "", &exitCode);
    QCOMPARE(exitCode, 64);
}

// The test process needs no GUI application of its own, since the drawing happens in the probe.
QTEST_GUILESS_MAIN(TestSerialProbe)
#include "tst_serial_probe.moc"
