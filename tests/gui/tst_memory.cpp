// The memory panel: Whole flash, the hex view of a read, and saving it.

#include "FileFaults.h"
#include "MainWindowTester.h"
#include "TestFiles.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// As 7 is odd, any 256 bytes in a row are all different, so a shifted or missing stretch shows up.
// The seed moves every value: seed 0 gives 0, 7, 14 and seed 3 gives 3, 10, 17, with no index
// where the two agree.
QByteArray bytes(int size, int seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + seed) & 0xFF);
    return data;
}

} // namespace

class tst_Memory : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSettings::clear(); }

    void wholeFlash_data();
    void wholeFlash();
    void hexView();
    void save_data();
    void save();
    void saveToMissingFolder();
    void failedSaveKeepsOldFile();
    void saveOntoAFullDisk_data();
    void saveOntoAFullDisk();
    void saveRefusesATargetThatIsNotARegularFile_data();
    void saveRefusesATargetThatIsNotARegularFile();

private:
    TestSettings settings;
};

// base and kb are what the link reports; address and length are the texts expected in the edits,
// and line is the command Read sends. The edits show K, the command bytes: 64 * 1024 = 65536. A
// size of 0 falls back to 64K, sizes above 1024K are cut to it, and a base of 0 is an address like
// any other.
void tst_Memory::wholeFlash_data()
{
    QTest::addColumn<uint>("base");
    QTest::addColumn<uint>("kb");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("line");

    QTest::newRow("64K") << 0x08000000u << 64u << "0x08000000" << "64K" << "dump 0x08000000 65536";
    QTest::newRow("size unknown") << 0x08000000u << 0u << "0x08000000" << "64K" << "dump 0x08000000 65536";
    QTest::newRow("1M") << 0x08000000u << 1024u << "0x08000000" << "1024K" << "dump 0x08000000 1048576";
    QTest::newRow("2M is cut to what Read takes") << 0x08000000u << 2048u << "0x08000000" << "1024K"
                                                  << "dump 0x08000000 1048576";
    QTest::newRow("esp32 4M") << 0x0u << 4096u << "0x00000000" << "1024K" << "dump 0x00000000 1048576";
}

// Whatever the chip reports, Read takes what Whole flash fills in.
void tst_Memory::wholeFlash()
{
    QFETCH(uint, base);
    QFETCH(uint, kb);
    QFETCH(QString, address);
    QFETCH(QString, length);
    QFETCH(QString, line);

    MainWindowTester t;
    t.link(QStringLiteral("UART"), base, kb);
    t.wholeFlashBtn()->click();
    QCOMPARE(t.memAddrEdit()->text(), address);
    QCOMPARE(t.memLenEdit()->text(), length);
    // Whole flash only fills in the two edits; nothing goes out until Read is clicked.
    QVERIFY(t.sent.isEmpty());
    ModalAnswerer noBoxExpected;
    t.readBtn()->click();
    QCOMPARE(t.sent, QStringList{line});
    QVERIFY(noBoxExpected.boxes.isEmpty());
}

void tst_Memory::hexView()
{
    MainWindowTester t;
    // The panel is hidden first, so that the checks further down prove that a read brings it back.
    t.showMemoryAction()->setChecked(false);
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false just
    // because the window around it is not on screen.
    QVERIFY(t.memoryGroup()->isHidden());

    // The literal is split because a hex escape takes every hex digit that follows: "\xFFAB" would
    // be read as one number. The macro keeps the zero byte, so the data has 14 + 4 + 2 = 20 bytes.
    QByteArray data = QByteArrayLiteral("Hello, memory!\x00\x7F\x80\xFF") + QByteArrayLiteral("AB");
    t.w()->onMemoryRead(0x20000000u, data);
    const QStringList lines = t.memView()->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3); // two rows and the final line feed
    QCOMPARE(lines.at(0),
             QStringLiteral("20000000  48 65 6C 6C 6F 2C 20 6D  65 6D 6F 72 79 21 00 7F  Hello, memory!.."));
    // A missing byte takes three blanks, like "80 ", so four take 12. Row two holds 4 bytes, then
    // 4 missing, the blank between the halves and 8 missing, which puts its text in the same
    // column, 60, as in a full row.
    const QString missing4 = QString(12, QLatin1Char(' '));
    QCOMPARE(lines.at(1), QStringLiteral("20000010  80 FF 41 42 ") + missing4 + QStringLiteral(" ") + missing4 + missing4
                              + QStringLiteral(" ..AB"));
    QVERIFY(t.memInfoLabel()->text().startsWith(QStringLiteral("20 byte từ 0x20000000 (đọc lúc ")));
    QVERIFY(t.saveMemBtn()->isEnabled());
    QVERIFY(t.showMemoryAction()->isChecked());
    QVERIFY(!t.memoryGroup()->isHidden());

    // An empty read leaves nothing to save: the earlier dump must go from the view and the button
    // must be off again.
    t.w()->onMemoryRead(0x08000000u, QByteArray());
    QCOMPARE(t.memView()->toPlainText(), QString());
    QVERIFY(!t.saveMemBtn()->isEnabled());
}

// The suffix of the chosen name picks the format, whatever its case; names without .hex are
// written as raw bytes.
void tst_Memory::save_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hex");
    QTest::newRow("bin") << "out.bin" << false;
    QTest::newRow("hex") << "out.hex" << true;
    QTest::newRow("upper-case hex") << "OUT.HEX" << true;
    QTest::newRow("no suffix") << "out" << false;
}

void tst_Memory::save()
{
    QFETCH(QString, name);
    QFETCH(bool, hex);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    MainWindowTester t;
    const QByteArray data = bytes(40);
    t.w()->onMemoryRead(0x20000000u, data);

    ModalAnswerer answerer;
    // The answer has to be in place before the click, which asks for the file name at once.
    t.files.answer(path);
    t.saveMemBtn()->click();
    QCOMPARE(t.files.asked.size(), 1);
    const FileQuestion &asked = t.files.asked.first();
    QCOMPARE(asked.kind, FileQuestion::Kind::SaveFile);
    QCOMPARE(asked.path, QStringLiteral("dump_20000000.bin"));
    QCOMPARE(asked.caption, QStringLiteral("Lưu dữ liệu đã đọc"));
    QCOMPARE(asked.filter, QStringLiteral("Binary (*.bin);;Intel HEX (*.hex)"));
    QVERIFY(answerer.boxes.isEmpty());

    const QByteArray written = readFile(path);
    if (hex) {
        const QList<QByteArray> records = written.trimmed().split('\n');
        // 40 bytes split into records of 16, 16 and 8; the address record before them and the end
        // record after them make five.
        QCOMPARE(records.size(), 5);
        // Data records carry only the low 16 address bits, so this one sets the upper half,
        // 0x2000. Its checksum brings the byte sum to zero modulo 256: 02 + 04 + 20 = 26 in hex,
        // and 100 - 26 = DA.
        QCOMPARE(records.at(0).trimmed(), QByteArray(":020000042000DA"));
        QVERIFY(records.at(1).startsWith(":10000000" + data.left(16).toHex().toUpper()));
        // The last 8 bytes start at offset 32, hence address 0020. Only the start is compared,
        // which leaves the checksum out.
        QVERIFY(records.at(3).startsWith(":08002000" + data.mid(32).toHex().toUpper()));
        QCOMPARE(records.at(4).trimmed(), QByteArray(":00000001FF"));
    } else {
        QCOMPARE(written, data);
    }
    // The count is that of the bytes read, also when the file holds the longer HEX text.
    QCOMPARE(t.logTexts().last(),
             QStringLiteral("Đã lưu 40 byte vào %1").arg(QDir::toNativeSeparators(path)));
}

void tst_Memory::saveToMissingFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/dump.bin"));
    MainWindowTester t;
    t.w()->onMemoryRead(0x08000000u, bytes(16));
    ModalAnswerer answerer;
    QVERIFY(!t.writeMemoryFile(path));
    QCOMPARE(answerer.boxes.size(), 1);
    // Only the fixed part is compared, since the reason after the colon is not the same on every
    // system.
    QVERIFY(answerer.boxes.first().text.startsWith(QStringLiteral("Không ghi được %1: ").arg(path)));
    QVERIFY(!QFile::exists(path));
    QVERIFY(t.saveMemBtn()->isEnabled()); // the dump stays for another try
}

// A save that runs out of room must not leave the old file cut short.
void tst_Memory::failedSaveKeepsOldFile()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a file size limit");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dump.bin"));
    const QByteArray old = bytes(1000, 3);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    MainWindowTester t;
    t.w()->onMemoryRead(0x08000000u, bytes(256 * 1024));
    ModalAnswerer answerer;

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered: a process without privileges may not raise a hard limit
    // again, so the old value could not be put back.
    small.rlim_cur = 64 * 1024;
    // By default SIGXFSZ ends the process. When it is ignored, the write past 64 KiB returns an
    // error instead, which is the failure the save has to handle.
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = t.writeMemoryFile(path);
    // Limit and signal are restored before the first check, because a failing QVERIFY leaves the
    // function at once and later tests would run under the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    QVERIFY(!written);
    QCOMPARE(answerer.boxes.size(), 1);
    QVERIFY(answerer.boxes.first().text.startsWith(QStringLiteral("Không ghi được")));
    QCOMPARE(readFile(path), old);
    // The old dump must be the only file left, with no partly written one beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("dump.bin")});
#endif
}

void tst_Memory::saveOntoAFullDisk_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    // Files smaller than Qt's write buffer of 16 KiB fail only when it is
    // flushed.
    QTest::newRow("12 KiB as raw bytes") << "dump.bin" << 12 * 1024;
    // 4096 bytes make 256 records of 43 characters and a line end, 256 * 44 = 11264 bytes: more
    // than the 8 KiB given to FullDisk, yet less than the write buffer. 12 KiB make 768 records,
    // about 33 KiB, which overflow the buffer during the write.
    QTest::newRow("4 KiB as Intel HEX, 11 KiB of text") << "dump.hex" << 4 * 1024;
    QTest::newRow("12 KiB as Intel HEX, written at once") << "dump.hex" << 12 * 1024;
}

void tst_Memory::saveOntoAFullDisk()
{
#ifndef Q_OS_LINUX
    QSKIP("needs tmpfs or a file size limit");
#else
    QFETCH(QString, name);
    QFETCH(int, size);
    FullDisk disk(8 * 1024);
    const QString path = disk.filePath(name);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier dump");
    }
    MainWindowTester t;
    t.w()->onMemoryRead(0x08000000u, bytes(size));
    ModalAnswerer answerer;
    bool written = true;
    {
        // The fault lasts as long as this object, so the inner scope limits it to the save; the
        // checks below run without it.
        const auto fault = disk.fault();
        written = t.writeMemoryFile(path);
    }
    QVERIFY(!written);
    QCOMPARE(answerer.boxes.size(), 1);
    const QString prefix = QStringLiteral("Không ghi được %1: ").arg(path);
    // The size check demands a reason after the colon, so a late failure can't end in a message
    // without one.
    QVERIFY2(answerer.boxes.first().text.startsWith(prefix) && answerer.boxes.first().text.size() > prefix.size(),
             qPrintable(answerer.boxes.first().text));
    QCOMPARE(readFile(path), QByteArray("earlier dump"));
    QCOMPARE(disk.files(), QStringList{name});
    QVERIFY(!t.logTexts().join('\n').contains(QStringLiteral("Đã lưu")));
#endif
}

void tst_Memory::saveRefusesATargetThatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("node");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("device node") << "device";
}

// The device node is made in the test's own folder, so that a save which
// wrongly replaced it would harm nothing.
void tst_Memory::saveRefusesATargetThatIsNotARegularFile()
{
#ifndef Q_OS_LINUX
    QSKIP("needs FIFOs and device nodes");
#else
    QFETCH(QString, node);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dump.bin"));
    // Declared after dir and so destroyed before it, while the folder still exists.
    const SpecialTarget target(node, path);
    if (!target.isMade())
        QSKIP("cannot make the node here (a device node needs root)");
    MainWindowTester t;
    t.w()->onMemoryRead(0x08000000u, bytes(64));
    ModalAnswerer answerer;
    QVERIFY(!t.writeMemoryFile(path));
    // Opening a FIFO for writing normally waits for a reader, so the save has to find out what the
    // target is without such an open, or the window would hang.
    QVERIFY(!target.blockedAnOpen());
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("Không ghi được %1: không phải file thường").arg(path));
    QVERIFY(target.isIntact());
#endif
}

QTEST_MAIN(tst_Memory)
#include "tst_memory.moc"
