// Faithfulness of the simulated ROM loader: esptool-js, an independent
// client, under Node against esp_sim on its pty (esptool_flash.mjs with our
// Web Serial stand-in): sync, chip detection, MAC, flash id, baud change and
// a compressed write that the simulated flash then holds.

#include "SimProcess.h"
#include "TestFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// About as compressible as code, with the SLIP specials in it.
QByteArray firmware(int size, quint32 seed)
{
    // A linear congruential generator drives the bytes, so a given size and seed yield the same
    // image on every run. One step adds one to three bytes, so the loop may pass the requested
    // size by up to two before the final cut.
    QByteArray b;
    quint32 x = seed;
    while (b.size() < size) {
        x = x * 1664525u + 1013904223u;
        // The top three bits choose: 0 adds the pair C0 DB, 1 to 3 add three equal bytes, 4 to 7 a
        // single byte. For x = 0x20500000 that is 0x05 three times.
        b.append((x >> 29) == 0 ? QByteArray("\xC0\xDB", 2) : QByteArray(x >> 31 ? 1 : 3, char(x >> 20)));
    }
    b.truncate(size);
    return b;
}

} // namespace

class TestEsptoolJs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeThroughEsptoolJs_data();
    void writeThroughEsptoolJs();

private:
    QTemporaryDir dir;
    QString node;
};

void TestEsptoolJs::initTestCase()
{
    QVERIFY(dir.isValid());
    node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // Skipping here skips the whole class: Qt Test runs no test function once initTestCase() has
    // skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("npm")).isEmpty() || node.isEmpty())
        QSKIP("npm or node is not installed: the esptool-js check is skipped (scripts/setup.sh installs them)");
    const QString manifest = QStringLiteral(KORVANE_NPM_DIR "/node_modules/esptool-js/package.json");
    // With node and npm present, a missing package is a failure rather than a skip.
    QVERIFY2(QFile::exists(manifest),
             "esptool-js " KORVANE_ESPTOOL_JS_VERSION " is missing from " KORVANE_NPM_DIR
             ": the esptooljs_install test installs it (run it, or ctest, first)");
    const QJsonObject package = QJsonDocument::fromJson(readFile(manifest)).object();
    QCOMPARE(package.value(QStringLiteral("version")).toString(), QStringLiteral(KORVANE_ESPTOOL_JS_VERSION));
}

void TestEsptoolJs::writeThroughEsptoolJs_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("bootAddress");
    // Chip found by the magic word after GET_SECURITY_INFO is refused, and by
    // the chip id in it.
    QTest::newRow("ESP32") << "esp32" << "ESP32" << quint32(0x1000);
    QTest::newRow("ESP32-S3") << "esp32s3" << "ESP32-S3" << quint32(0x0);
}

void TestEsptoolJs::writeThroughEsptoolJs()
{
    QFETCH(QString, chip);
    QFETCH(QString, name);
    QFETCH(quint32, bootAddress);

    // The sizes, 17185 and 172035 bytes, are odd, so neither image ends on a word boundary. Even
    // at 0x1000 the boot image ends at 0x5321, well below the application at 0x10000.
    const QByteArray boot = firmware(0x4321, 5);
    const QByteArray app = firmware(0x2A003, 6);
    const QString bootFile = dir.filePath(QStringLiteral("boot.bin"));
    const QString appFile = dir.filePath(QStringLiteral("app.bin"));
    QVERIFY(writeFile(bootFile, boot) && writeFile(appFile, app));

    // The chip name keeps the two rows' sockets and flash dumps apart; boot.bin and app.bin are
    // simply rewritten with the same bytes.
    const QString lines = dir.filePath(QStringLiteral("lines-%1.sock").arg(chip));
    const QString flashOut = dir.filePath(QStringLiteral("flash-%1.bin").arg(chip));
    SimProcess sim(QStringLiteral("esp_sim"), {QStringLiteral("--chip"), chip, QStringLiteral("--lines-stream"), lines,
                                               QStringLiteral("--flash-out"), flashOut});
    QVERIFY(sim.start());

    QProcess p;
    // Error output goes to the test's own stderr, so it cannot mix with the JSON line taken from
    // stdout below.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(node, {QStringLiteral(KORVANE_SOURCE_DIR "/tests/sim/esptool_flash.mjs"), QStringLiteral("--modules"),
                   QStringLiteral(KORVANE_NPM_DIR "/node_modules"), QStringLiteral("--pty"), sim.pty(),
                   QStringLiteral("--lines"), lines, QStringLiteral("--baud"), QStringLiteral("115200"),
                   QStringLiteral("--flash-baud"), QStringLiteral("921600"), QStringLiteral("--file"),
                   QStringLiteral("0x%1=%2").arg(bootAddress, 0, 16).arg(bootFile), QStringLiteral("--file"),
                   QStringLiteral("0x10000=%1").arg(appFile)});
    QVERIFY(p.waitForFinished(60000));
    // Trimming removes the closing newline, which would otherwise leave an empty last element.
    // split() returns at least one element, so last() is valid even when the script printed
    // nothing; the empty result then fails the next check.
    const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split('\n');
    const QJsonObject result = QJsonDocument::fromJson(out.last()).object();
    QVERIFY2(p.exitCode() == 0 && !result.isEmpty(), out.last().constData());
    QCOMPARE(result.value(QStringLiteral("chip")).toString(), name);
    QCOMPARE(result.value(QStringLiteral("mac")).toString(), QStringLiteral("24:0a:c4:12:34:56"));
    QCOMPARE(quint32(result.value(QStringLiteral("flashId")).toDouble()), quint32(0x1640EF));
    QCOMPARE(result.value(QStringLiteral("baud")).toInt(), 921600);
    QCOMPARE(result.value(QStringLiteral("verified")).toInt(), 2);

    QVERIFY2(sim.waitForEvent(QStringLiteral("IO0 low at boot -> loader")), qPrintable(sim.events().join(" / ")));
    QVERIFY(sim.waitForEvent(QStringLiteral("baud 921600")));
    QVERIFY(sim.stop());
    // The dump is read after sim.stop(), and compared at the same addresses the script was given.
    const QByteArray flash = readFile(flashOut);
    QVERIFY(flash.mid(int(bootAddress), boot.size()) == boot);
    QVERIFY(flash.mid(0x10000, app.size()) == app);
}

QTEST_GUILESS_MAIN(TestEsptoolJs)
#include "tst_esptooljs.moc"
