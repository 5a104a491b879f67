/*
 * Checks how firmware files become a memory image. The suffix of the path selects the format:
 * Intel HEX brings its own addresses and entry point, while anything else is raw bytes placed at
 * an address given by the caller. The tests load generated files and fixtures and compare the
 * image's segments, its entry and the error texts. A load, successful or not, must leave nothing
 * of the image's earlier contents.
 */
#include "ImageRanges.h"
#include "IntelHex.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace testimage;

namespace {

// The macro has to expand to a string literal, because it is joined with "/" at compile time.
QString fixture(const char *name)
{
    return QStringLiteral(KORVANE_FIXTURE_DIR "/") + QLatin1String(name);
}

} // namespace

class TestFirmware : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and every data row, so a temporary folder that
    // could not be made fails the test before a file is written.
    void init();
    void detectFormat_data();
    void detectFormat();
    void loadBinary_data();
    void loadBinary();
    void binaryNeedsAnAddress();
    void hexIgnoresTheAddress();
    void binaryAndHexOfOneFirmwareAgree();
    void loadReplacesTheImage();
    void tooLargeBinaryIsNotRead();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir dir;
};

void TestFirmware::init()
{
    QVERIFY(dir.isValid());
}

QString TestFirmware::write(const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // QVERIFY returns without a value and so cannot be used in a function that returns a path.
    // qFatal ends the whole run instead, so no test goes on with a half-written file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestFirmware::detectFormat_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("hex");
    QTest::newRow("upper case") << "fw.HEX" << true;
    QTest::newRow("ihx") << "fw.ihx" << true;
    QTest::newRow("mixed case ihex") << "dir/fw.IHex" << true;
    QTest::newRow("bin") << "fw.bin" << false;
    // Only the last suffix counts, and only that of the file name: neither .hex before .bak nor a
    // folder called out.hex makes a file HEX.
    QTest::newRow("backup of a hex") << "fw.hex.bak" << false;
    // There is no third result: an unknown or missing suffix falls back to Bin.
    QTest::newRow("s-record") << "fw.s19" << false;
    QTest::newRow("no suffix") << "fw" << false;
    QTest::newRow("trailing dot") << "fw." << false;
    QTest::newRow("folder named like a hex") << "out.hex/fw" << false;
}

void TestFirmware::detectFormat()
{
    QFETCH(QString, path);
    QFETCH(bool, hex);
    QCOMPARE(Firmware::detectFormat(path), hex ? Firmware::Format::Hex : Firmware::Format::Bin);
}

void TestFirmware::loadBinary_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size"); // -1: the file does not exist
    QTest::addColumn<quint32>("base");
    QTest::addColumn<QString>("error"); // %1 stands for the path
    QTest::addColumn<QString>("segments");

    QTest::newRow("at flash") << "app.bin" << 100 << 0x08000000u << "" << "0x08000000+100";
    // Sixteen bytes from 0xFFFFFFF0 end with 0xFFFFFFFF, the last 32-bit address, and are still
    // accepted. The next-but-one row adds one byte and is refused without any segment.
    QTest::newRow("up to the top") << "top.bin" << 16 << 0xFFFFFFF0u << "" << "0xFFFFFFF0+16";
    QTest::newRow("any suffix is raw") << "notes.txt" << 7 << 0x08000000u << "" << "0x08000000+7";
    QTest::newRow("one past the top") << "top.bin" << 17 << 0xFFFFFFF0u
                                      << QString::fromUtf8("Dữ liệu vượt quá không gian địa chỉ 32-bit tại 0xFFFFFFF0")
                                      << "";
    // The %2 in the file name guards the message: if the path were inserted first and a later
    // arg() call followed, part of the path would be replaced.
    QTest::newRow("empty, path with %2") << "empty%2.bin" << 0 << 0u << QString::fromUtf8("File %1 rỗng") << "";
    QTest::newRow("missing, path with %2")
        << "gone%2.bin" << -1 << 0u << QString::fromUtf8("Không mở được %1: No such file or directory") << "";
}

void TestFirmware::loadBinary()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(quint32, base);
    QFETCH(QString, error);
    QFETCH(QString, segments);

    // A size of -1 marks a missing file, so it is raised to 0 to keep the pattern length valid.
    const QByteArray bytes = pattern(base, qMax(size, 0));
    const QString path = size < 0 ? dir.filePath(name) : write(name, bytes);
    MemoryImage image;
    QString err;
    const bool ok = Firmware::load(path, base, image, &err);
    // Plain replacement puts the path into the expected text, so a %2 inside the path is left as
    // it is.
    QCOMPARE(err, error.isEmpty() ? QString() : QString(error).replace(QLatin1String("%1"), path));
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(describe(image), normalised(segments));
    // first() needs a segment to exist, so the bytes are compared only after a successful load.
    if (ok)
        QCOMPARE(image.segments.first(), bytes);
}

void TestFirmware::binaryNeedsAnAddress()
{
    // The message comes before any look at the file, which does not exist.
    MemoryImage image;
    QString err;
    QVERIFY(!Firmware::load(dir.filePath(QStringLiteral("missing.bin")), std::nullopt, image, &err));
    QCOMPARE(err, QString::fromUtf8("File .bin không chứa địa chỉ - cần chỉ định địa chỉ nạp (vd 0x08000000)"));
    // The error pointer is optional: a failing load must cope with nullptr.
    QVERIFY(!Firmware::load(dir.filePath(QStringLiteral("missing.bin")), std::nullopt, image, nullptr));
}

void TestFirmware::hexIgnoresTheAddress()
{
    MemoryImage image;
    QString err;
    // The address 0x1000 is passed on purpose and must have no effect; the image starts where the
    // file says.
    QVERIFY2(Firmware::load(fixture("fw.hex"), 0x1000u, image, &err), qPrintable(err));
    QCOMPARE(image.minAddress(), 0x08000000u);
    QVERIFY(image.entry);

    // This record is valid on its own: 01 + 11 + EE is 0x100, whose low byte is 0. Only the
    // closing EOF record is missing, so the error is about that. No address is given, which is
    // fine for a HEX suffix.
    const QString bad = write(QStringLiteral("bad.ihx"), ":0100000011EE\n");
    QVERIFY(!Firmware::load(bad, std::nullopt, image, &err));
    QCOMPARE(err, QString::fromUtf8("Thiếu record EOF (:00000001FF) - file có thể bị cắt cụt"));
}

void TestFirmware::binaryAndHexOfOneFirmwareAgree()
{
    MemoryImage fromHex;
    MemoryImage fromBin;
    QString err;
    QVERIFY2(Firmware::load(fixture("fw.hex"), std::nullopt, fromHex, &err), qPrintable(err));
    QVERIFY2(Firmware::load(fixture("fw.bin"), 0x08000000u, fromBin, &err), qPrintable(err));
    // Comparing the segments covers both addresses and bytes. The entry is left out because raw
    // binary has no place for one.
    QCOMPARE(fromBin.segments, fromHex.segments);
    QVERIFY(!fromBin.entry);
}

void TestFirmware::loadReplacesTheImage()
{
    MemoryImage image = imageOf(QStringLiteral("0x20000000+8"));
    // The entry is set by hand so that a value surviving the load would be noticed.
    image.entry = 0x20000001;
    QString err;
    QVERIFY(Firmware::load(write(QStringLiteral("a.bin"), "abcd"), 0x08000000u, image, &err));
    QCOMPARE(describe(image), normalised(QStringLiteral("0x08000000+4")));
    QVERIFY(!image.entry);

    // A failed load leaves no trace of the earlier image either.
    image = imageOf(QStringLiteral("0x20000000+8"));
    // The file does not exist, so the load fails early, and yet the segment at 0x20000000 has to
    // be gone.
    QVERIFY(!Firmware::load(dir.filePath(QStringLiteral("none.bin")), 0u, image, &err));
    QVERIFY(image.segments.isEmpty());
}

void TestFirmware::tooLargeBinaryIsNotRead()
{
    // A sparse file of 4 GiB: reading it whole would take seconds and 4 GiB
    // of memory before the address check could refuse it.
    const QString path = dir.filePath(QStringLiteral("huge.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The size is 2 to the power of 32. Cut to 32 bits it would be 0, so the check has to work
    // with a wider type to refuse it.
    if (!file.resize(Q_INT64_C(0x100000000)))
        QSKIP("the temporary folder cannot hold a sparse 4 GiB file");
    file.close();

    MemoryImage image;
    QString err;
    QVERIFY(!Firmware::load(path, 0x10u, image, &err));
    QCOMPARE(err, QString::fromUtf8("Dữ liệu vượt quá không gian địa chỉ 32-bit tại 0x00000010"));
    QVERIFY(image.segments.isEmpty());
}

QTEST_GUILESS_MAIN(TestFirmware)
#include "tst_firmware.moc"
