#include "ProgrammerStandin.h"
#include "StLinkSession.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// The macro has to expand to a string literal, since `QStringLiteral` builds the string at compile
// time.
const QString kProgrammer = QStringLiteral(KORVANE_STANDIN_CLI);

// A connected back-end on the stand-in, with its log and progress recorded.
struct Rig {
    // The PID picks the simulated chip. The default 0x413 has 1024 KB of flash in 12 uneven
    // sectors; tests that want uniform 1 KiB pages pass 0x410, and 0x482 is a chip the database
    // lacks.
    explicit Rig(int pid = 0x413)
        : standin(pid)
    {
        standin.install();
        // Level and text are joined as "level|text", so one string comparison covers both. The
        // tests see 0 for trace lines, 1 for normal messages and 2 for warnings.
        session.logCallback = [this](int level, const QString &text) {
            logs << QStringLiteral("%1|%2").arg(level).arg(text);
        };
        // Progress is kept as "done/total label", for example "0/320 Ghi", so first and last
        // entries can be compared as plain text.
        session.progressCallback = [this](qint64 done, qint64 total, const QString &label) {
            progress << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(label);
        };
        // The session only gets a pointer, so a test cancels by setting `cancel` in this same
        // `Rig`, from another thread if need be.
        session.cancelFlag = &cancel;
    }

    bool connect(StLinkOptions options = StLinkOptions())
    {
        if (options.programmer.isEmpty())
            options.programmer = kProgrammer;
        const bool ok = session.connectChip(options);
        standin.clearRuns();
        logs.clear();
        progress.clear();
        return ok;
    }

    // The operation's arguments of each run, the connection arguments cut off.
    QList<QStringList> operations() const
    {
        // Two arguments are cut because a default connection passes exactly `-c port=SWD`. With a
        // frequency or a hardware reset there are three, so tests using those compare
        // `standin.runs()` in full instead.
        QList<QStringList> ops;
        for (const QStringList &args : standin.runs())
            ops << args.mid(2);
        return ops;
    }

    ProgrammerStandin standin;
    StLinkSession session;
    std::atomic<bool> cancel{false};
    QStringList logs;
    QStringList progress;
};

// Adds the parts in the order given; each pair is a start address and its bytes.
MemoryImage imageOf(const QList<QPair<quint32, QByteArray>> &parts)
{
    MemoryImage image;
    for (const auto &part : parts)
        image.addData(part.first, part.second);
    return image;
}

// Gives repeatable test data: with seed 1 the bytes run 1, 8, 15 and so on. As 7 is odd, all 256
// values appear before the sequence repeats, and different seeds tell two parts of an image apart.
QByteArray pattern(int size, int seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with `_data` supplies the rows for
// the slot of the same name without it. `QVERIFY` and `QCOMPARE` return from the slot on failure,
// so anything that must be undone or joined has to come before them.
class TestStLinkSession : public QObject
{
    Q_OBJECT

private slots:
    // Uses a bare session without callbacks or cancel flag: the flash base is already known before
    // connecting, while the size is still 0.
    void initialState()
    {
        StLinkSession s;
        QCOMPARE(s.kind(), QString("ST-Link (SWD)"));
        QVERIFY(!s.isConnected());
        QCOMPARE(s.infoText(), QString::fromUtf8("Chưa kết nối"));
        QCOMPARE(s.flashBase(), 0x08000000u);
        QCOMPARE(s.flashKB(), 0u);
    }

    // Results are whole KiB, so 1.5 MBytes becomes 1.5 * 1024 = 1536. Point and comma both work as
    // the decimal mark.
    void parseFlashSize_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("kib"); // -1: not understood

        QTest::newRow("MBytes") << "1 MBytes" << 1024;
        QTest::newRow("KBytes") << "512 KBytes" << 512;
        QTest::newRow("any case, no blank") << "128kbytes" << 128;
        QTest::newRow("decimal MBytes") << "1.5 MBytes" << 1536;
        QTest::newRow("decimal comma") << "1,5 MBytes" << 1536;
        QTest::newRow("half a MByte") << "0.5 MBytes" << 512;
        QTest::newRow("trailing zeros") << "2.000 MBytes" << 2048;
        QTest::newRow("KBytes before MBytes") << "1 MBytes (1024 KBytes)" << 1024;
        // Half a KiB cannot be given as a whole number of KiB, so it is refused rather than
        // rounded to 0 or 1.
        QTest::newRow("fraction of a KiB") << "0.5 KBytes" << -1;
        QTest::newRow("fraction without whole part") << ".5 MBytes" << -1;
        // 4194304 * 1024 is 4294967296, one more than a `quint32` can hold. The overflow must be
        // refused, not wrapped round to 0.
        QTest::newRow("2^32 KiB") << "4194304 MBytes" << -1;
        QTest::newRow("too many digits") << "99999999999 KBytes" << -1;
        // Zero counts as not understood, so a caller never takes it for a real flash size.
        QTest::newRow("zero") << "0 KBytes" << -1;
        QTest::newRow("no unit") << "1024" << -1;
    }

    void parseFlashSize()
    {
        QFETCH(QString, value);
        QFETCH(int, kib);
        const std::optional<quint32> parsed = StLinkSession::parseFlashSizeKB(value);
        // A negative `kib` stands for an empty result. If the two disagree the slot returns here,
        // so the next comparison only sees rows that expect a value.
        QCOMPARE(parsed.has_value(), kib >= 0);
        if (parsed)
            QCOMPARE(int(*parsed), kib);
    }

    void identity_data()
    {
        QTest::addColumn<int>("pid");
        QTest::addColumn<int>("freq");
        QTest::addColumn<QJsonValue>("sizeText");
        QTest::addColumn<QString>("info");
        QTest::addColumn<int>("flashKB");

        QTest::newRow("sector chip, frequency given")
            << 0x413 << 4000 << QJsonValue(QJsonValue::Undefined)
            << QString::fromUtf8("Chip: STM32F405xx/F407xx/F415xx/F417xx (PID 0x413), Cortex-M4\n"
                                 "ST-LINK: SN 066DFF485457725187092515, FW V2J37M26, điện áp 3.27V, SWD 4000 kHz\n"
                                 "Flash: 1024 KB tại 0x08000000, sector không đều (12 sector)")
            << 1024;
        QTest::newRow("page chip, default frequency")
            << 0x410 << 0 << QJsonValue(QJsonValue::Undefined)
            << QString::fromUtf8("Chip: STM32F101/F102/F103 Medium-density (PID 0x410), Cortex-M3\n"
                                 "ST-LINK: SN 066DFF485457725187092515, FW V2J37M26, điện áp 3.27V, SWD tần số mặc định\n"
                                 "Flash: 128 KB tại 0x08000000, page 1024 byte")
            << 128;
        // Without a size line the 1024 KB come from the chip database, so the text is the same as
        // if the programmer had reported them.
        QTest::newRow("no size line: database default")
            << 0x413 << 0 << QJsonValue(QJsonValue::Null)
            << QString::fromUtf8("Chip: STM32F405xx/F407xx/F415xx/F417xx (PID 0x413), Cortex-M4\n"
                                 "ST-LINK: SN 066DFF485457725187092515, FW V2J37M26, điện áp 3.27V, SWD tần số mặc định\n"
                                 "Flash: 1024 KB tại 0x08000000, sector không đều (12 sector)")
            << 1024;
        // The reported size wins over the database default, and the sector list grows with it:
        // 2048 KB gives 24 sectors where 1024 KB gives 12.
        QTest::newRow("2 MiB on the F4 list: 24 sectors")
            << 0x413 << 0 << QJsonValue("2 MBytes")
            << QString::fromUtf8("Chip: STM32F405xx/F407xx/F415xx/F417xx (PID 0x413), Cortex-M4\n"
                                 "ST-LINK: SN 066DFF485457725187092515, FW V2J37M26, điện áp 3.27V, SWD tần số mặc định\n"
                                 "Flash: 2048 KB tại 0x08000000, sector không đều (24 sector)")
            << 2048;
        // The name, core and size can still be shown from the programmer's output, but with no
        // database entry there is no page or sector layout. The last line tells the user who will
        // choose the sectors.
        QTest::newRow("chip missing from the database, decimal size")
            << 0x482 << 0 << QJsonValue("1.5 MBytes")
            << QString::fromUtf8("Chip: STM32U575/STM32U585 (PID 0x482), Cortex-M33\n"
                                 "ST-LINK: SN 066DFF485457725187092515, FW V2J37M26, điện áp 3.27V, SWD tần số mặc định\n"
                                 "Flash: 1536 KB tại 0x08000000\n"
                                 "PID chưa có trong ChipDb -> erase auto do STM32_Programmer_CLI tự chọn sector khi ghi")
            << 1536;
        // Neither source knows the size here, so it stays 0, and connecting must succeed all the
        // same.
        QTest::newRow("missing chip without size line")
            << 0x482 << 0 << QJsonValue(QJsonValue::Null)
            << QString::fromUtf8("Chip: STM32U575/STM32U585 (PID 0x482), Cortex-M33\n"
                                 "ST-LINK: SN 066DFF485457725187092515, FW V2J37M26, điện áp 3.27V, SWD tần số mặc định\n"
                                 "Flash: 0 KB tại 0x08000000\n"
                                 "PID chưa có trong ChipDb -> erase auto do STM32_Programmer_CLI tự chọn sector khi ghi")
            << 0;
    }

    void identity()
    {
        QFETCH(int, pid);
        QFETCH(int, freq);
        QFETCH(QJsonValue, sizeText);
        QFETCH(QString, info);
        Rig rig(pid);
        // This has to happen before connecting, because the size is read from the output of the
        // connection run.
        if (!sizeText.isUndefined())
            rig.standin.set("sizeText", sizeText);
        StLinkOptions options;
        options.programmer = kProgrammer;
        options.freqKHz = freq;
        // Calls the session directly because `Rig::connect` would clear the logs and runs compared
        // below.
        QVERIFY2(rig.session.connectChip(options), qPrintable(rig.session.lastError));
        QVERIFY(rig.session.isConnected());
        QCOMPARE(rig.session.infoText(), info);
        QTEST(int(rig.session.flashKB()), "flashKB");
        // The whole info text is logged as one entry, line breaks included, after the line naming
        // the programmer.
        QCOMPARE(rig.logs, (QStringList{QString::fromUtf8("1|Kết nối ST-LINK (SWD) qua %1").arg(kProgrammer), "1|" + info}));
        QVERIFY(rig.progress.isEmpty());
        // A frequency of 0 means the default, so no `freq=` argument is passed at all.
        const QStringList expected = freq ? QStringList{"-c", "port=SWD", QString("freq=%1").arg(freq)}
                                          : QStringList{"-c", "port=SWD"};
        // Chip, probe and flash details must all come from a single run of the programmer.
        QCOMPARE(rig.standin.runs(), QList<QStringList>{expected});
    }

    // Known failures keep the programmer's own message and add a hint on what to check. Others
    // report only the exit code.
    void connectFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error");

        QTest::newRow("no probe")
            << "no-probe"
            << QString::fromUtf8("No debug probe detected. - kiểm tra ST-LINK đã cắm và không bị chương trình khác "
                                 "(CubeIDE, OpenOCD) chiếm");
        QTest::newRow("no target")
            << "no-target"
            << QString::fromUtf8("No STM32 target found! If your product embeds Debug Authentication, please perform "
                                 "a discovery - kiểm tra dây SWDIO/SWCLK/GND, nguồn cho chip; nếu firmware tắt SWD thì "
                                 "thử chế độ 'Under reset' (cần nối NRST)");
        QTest::newRow("other failure, no hint") << "exit3" << QString::fromUtf8("STM32_Programmer_CLI thoát với mã 3");
        // A missing Device ID and an unreadable one share this text, since neither lets the chip
        // be identified.
        const QString noId = QString::fromUtf8("STM32_Programmer_CLI không trả về Device ID - chip không phản hồi qua SWD?");
        QTest::newRow("no Device ID line") << "no-device-id" << noId;
        QTest::newRow("Device ID that does not parse") << "bad-device-id" << noId;
    }

    void connectFailures()
    {
        QFETCH(QString, scenario);
        Rig rig;
        rig.standin.setScenario("connect", scenario);
        QVERIFY(!rig.connect());
        QVERIFY(!rig.session.isConnected());
        QTEST(rig.session.lastError, "error");
        // A failed attempt must leave the info text as it was before any connection.
        QCOMPARE(rig.session.infoText(), QString::fromUtf8("Chưa kết nối"));
    }

    void connectWithoutProgrammer()
    {
        Rig rig;
        const QByteArray oldPath = qgetenv("PATH");
        // With `PATH` pointing nowhere, a programmer installed on the test machine cannot be
        // picked up in place of the missing one.
        qputenv("PATH", "/nonexistent");
        StLinkOptions options;
        options.programmer = rig.standin.path("missing");
        const bool ok = rig.session.connectChip(options);
        // Restored before the first check, because a failing `QVERIFY` returns at once and would
        // leave the broken `PATH` to the tests that follow.
        qputenv("PATH", oldPath);
        QVERIFY(!ok);
        QVERIFY2(rig.session.lastError.startsWith(QString::fromUtf8("Không tìm thấy ")), qPrintable(rig.session.lastError));
        // No log line and no run: the search fails before anything is announced or started.
        QVERIFY(rig.logs.isEmpty());
        QVERIFY(rig.standin.runs().isEmpty());
    }

    // The names only select the call in the test below. "erase none" is listed because it too
    // needs a connection, although it runs nothing when there is one.
    void notConnected_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *op : {"erase mass", "erase none", "eraseRange", "write", "verify", "read", "go", "runApp",
                               "unprotectRead"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }

    void notConnected()
    {
        QFETCH(QString, operation);
        Rig rig;
        StLinkSession &s = rig.session;
        const MemoryImage image = imageOf({{0x08000000, "abc"}});
        QByteArray out;
        // Starts as true so that only a call that really returned false can pass the check below.
        bool ok = true;
        if (operation == "erase mass")
            ok = s.erase(EraseMass, nullptr);
        else if (operation == "erase none")
            ok = s.erase(EraseNone, nullptr);
        else if (operation == "eraseRange")
            ok = s.eraseRange(0x08000000, 1);
        else if (operation == "write")
            ok = s.write(image);
        else if (operation == "verify")
            ok = s.verify(image);
        else if (operation == "read")
            ok = s.read(0x08000000, 4, out);
        else if (operation == "go")
            ok = s.go(0x08000000);
        else if (operation == "runApp")
            ok = s.runApp();
        else
            ok = s.unprotectRead();
        // Each operation must stop before it starts the programmer and leave the common text in
        // `lastError`.
        QVERIFY(!ok);
        QCOMPARE(s.lastError, FlashBackend::notConnectedText());
        QVERIFY(rig.standin.runs().isEmpty());
    }

    void unprotectWriteRefused()
    {
        Rig rig;
        const QString text = QString::fromUtf8("Gỡ write protection qua ST-LINK khác nhau theo dòng chip - hãy dùng "
                                               "STM32CubeProgrammer (tab Option bytes)");
        // The refusal is the same before and after connecting, so this operation gives its own
        // text here rather than the not-connected one.
        QVERIFY(!rig.session.unprotectWrite());
        QCOMPARE(rig.session.lastError, text);
        QVERIFY(rig.connect());
        QVERIFY(!rig.session.unprotectWrite());
        QCOMPARE(rig.session.lastError, text);
        QVERIFY(rig.standin.runs().isEmpty());
    }

    void massErase()
    {
        Rig rig;
        // The flash is filled with zeros first, so the 0xFF found afterwards can only come from
        // the erase. The size matches the 1024 KB of the default chip.
        QVERIFY(rig.standin.setFlash(QByteArray(1024 * 1024, '\0')));
        QVERIFY(rig.connect());
        QVERIFY(rig.session.erase(EraseMass, nullptr));
        QCOMPARE(rig.operations(), (QList<QStringList>{{"-e", "all"}}));
        QCOMPARE(rig.standin.flash(), QByteArray(1024 * 1024, char(0xFF)));
        QCOMPARE(rig.progress.first(), QString("0/1 Mass erase"));
        QCOMPARE(rig.progress.last(), QString("1/1 Mass erase"));
        QCOMPARE(rig.logs.size(), 2);
        QCOMPARE(rig.logs.at(0), QString::fromUtf8("1|Mass erase toàn bộ flash qua SWD..."));
        // The duration varies from run to run, so only the form of the line is checked.
        QVERIFY2(QRegularExpression("^1\\|Mass erase xong sau \\d+ ms$").match(rig.logs.at(1)).hasMatch(),
                 qPrintable(rig.logs.at(1)));
    }

    // The image's address ranges are turned into sector numbers, each listed once and in rising
    // order, and all are erased in one run.
    void eraseAutoTouchedSectors()
    {
        Rig rig;
        QVERIFY(rig.connect());
        // F4 sectors: 0 at 0x08000000 (16 KiB), 5 at 0x08020000 and 6 at 0x08040000 (128 KiB each).
        const MemoryImage image = imageOf({{0x08000000, pattern(16)}, {0x08000100, pattern(8)},
                                           {0x0803FFF0, pattern(0x20)}});
        // The first two parts both lie in sector 0, which must appear only once. The third runs
        // from 0x0803FFF0 up to, but not including, 0x08040010, so it touches the end of sector 5
        // and the start of sector 6.
        QVERIFY(rig.session.erase(EraseAuto, &image));
        QCOMPARE(rig.operations(), (QList<QStringList>{{"-e", "0", "5", "6"}}));
        QCOMPARE(rig.logs.at(0), QString::fromUtf8("1|Xóa 3 page/sector: 0 5 6"));
        QVERIFY(QRegularExpression(QString::fromUtf8("^1\\|Xóa xong sau \\d+ ms$")).match(rig.logs.at(1)).hasMatch());
        QCOMPARE(rig.progress.first(), QString::fromUtf8("0/1 Xóa"));
        QCOMPARE(rig.progress.last(), QString::fromUtf8("1/1 Xóa"));
    }

    // 30 KiB on 1 KiB pages is 30 indexes. The command must carry all of them, while the log stops
    // after 24 (0 to 23) and counts the other 6.
    void eraseAutoListsTwentyFourIndexes()
    {
        Rig rig(0x410); // 1 KiB pages
        QVERIFY(rig.connect());
        const MemoryImage image = imageOf({{0x08000000, pattern(30 * 1024)}});
        QVERIFY(rig.session.erase(EraseAuto, &image));
        QStringList all{"-e"};
        for (int i = 0; i < 30; ++i)
            all << QString::number(i);
        QCOMPARE(rig.operations(), QList<QStringList>{all});
        QCOMPARE(rig.logs.at(0), QString::fromUtf8("1|Xóa 30 page/sector: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 "
                                                   "18 19 20 21 22 23 ... (+6)"));
    }

    // Data outside the known flash is no error: erase returns true, warns twice and runs nothing,
    // as no page is left to erase.
    void eraseAutoOutsideFlash()
    {
        Rig rig(0x410);
        QVERIFY(rig.connect());
        const MemoryImage image = imageOf({{0x09000000, pattern(100)}});
        QVERIFY(rig.session.erase(EraseAuto, &image));
        QVERIFY(rig.standin.runs().isEmpty());
        QCOMPARE(rig.logs, (QStringList{QString::fromUtf8("2|100 byte nằm ngoài vùng flash đã biết - không xóa phần đó"),
                                        QString::fromUtf8("2|Không có page nào cần xóa")}));
    }

    // Erase auto works out its sectors from the image, so a null image is refused, while mass
    // erase and erase none accept it.
    void eraseAutoNeedsImage()
    {
        Rig rig;
        QVERIFY(rig.connect());
        QVERIFY(!rig.session.erase(EraseAuto, nullptr));
        QCOMPARE(rig.session.lastError, QString::fromUtf8("Erase auto cần firmware đã load"));
        QVERIFY(rig.standin.runs().isEmpty());
    }

    // For a chip the database lacks, erase auto leaves erasing to the
    // programmer's download, once.
    void eraseAutoUnknownChipHandsOverToWrite()
    {
        Rig rig(0x482);
        QVERIFY(rig.connect());
        const MemoryImage image = imageOf({{0x08000000, pattern(64)}});
        // Erase auto only leaves a note for the next write here, so it succeeds without a run.
        QVERIFY(rig.session.erase(EraseAuto, &image));
        QVERIFY(rig.standin.runs().isEmpty());
        QCOMPARE(rig.logs, QStringList{QString::fromUtf8("1|Chip chưa có trong ChipDb - để STM32_Programmer_CLI tự xóa "
                                                         "sector khi ghi")});
        // The first write uses up the note and lets the programmer erase; the second must skip
        // erasing again.
        QVERIFY(rig.session.write(image));
        QVERIFY(rig.session.write(image));
        QVERIFY(rig.session.erase(EraseAuto, &image));
        // Erase none takes back the note the erase auto before it left, so the third write skips
        // erasing as well.
        QVERIFY(rig.session.erase(EraseNone, &image));
        QVERIFY(rig.session.write(image));
        const QList<QStringList> ops = rig.operations();
        QCOMPARE(ops.size(), 3);
        // Two arguments, `-d` and the file, mean no `--skipErase`. The checks below use
        // `value(2)`, which gives an empty string instead of failing an assertion when there is no
        // third argument.
        QCOMPARE(ops.at(0).size(), 2);
        QCOMPARE(ops.at(1).value(2), QString("--skipErase"));
        QCOMPARE(ops.at(2).value(2), QString("--skipErase"));
    }

    void eraseNoneRunsNothing()
    {
        Rig rig;
        QVERIFY(rig.connect());
        QVERIFY(rig.session.erase(EraseNone, nullptr));
        QVERIFY(rig.standin.runs().isEmpty());
        QVERIFY(rig.logs.isEmpty());
    }

    // An empty `operation` marks a refused range, and `result` then holds the error instead of the
    // log line.
    void eraseRange_data()
    {
        QTest::addColumn<int>("pid");
        QTest::addColumn<uint>("address");
        QTest::addColumn<uint>("length");
        QTest::addColumn<QStringList>("operation"); // empty: refused
        QTest::addColumn<QString>("result");        // log line or error

        // 0x401 bytes from 0x08000400 end just after 0x08000800. Page 1 covers 0x400 to 0x7FF, so
        // the one extra byte brings in page 2.
        QTest::newRow("pages") << 0x410 << 0x08000400u << 0x401u << QStringList{"-e", "1", "2"}
                               << QString::fromUtf8("1|Xóa 2 page/sector");
        QTest::newRow("not in flash") << 0x410 << 0x09000000u << 16u << QStringList{}
                                      << QString::fromUtf8("Vùng 0x09000000 không nằm trong flash");
        // Without a layout an address cannot be turned into a sector, so only mass erase remains
        // for such a chip.
        QTest::newRow("chip not in the database") << 0x482 << 0x08000000u << 16u << QStringList{}
                                                  << QString::fromUtf8("Chip chưa có trong ChipDb - chỉ dùng được 'erase mass'");
    }

    void eraseRange()
    {
        QFETCH(int, pid);
        QFETCH(uint, address);
        QFETCH(uint, length);
        QFETCH(QStringList, operation);
        QFETCH(QString, result);
        Rig rig(pid);
        QVERIFY(rig.connect());
        const bool ok = rig.session.eraseRange(address, length);
        QCOMPARE(ok, !operation.isEmpty());
        if (ok) {
            QCOMPARE(rig.operations(), QList<QStringList>{operation});
            QCOMPARE(rig.logs, QStringList{result});
        } else {
            QCOMPARE(rig.session.lastError, result);
            QVERIFY(rig.standin.runs().isEmpty());
        }
    }

    // The image reaches the programmer as one hex file with both parts, so a single run is enough.
    // Erasing is a separate step, hence `--skipErase`.
    void writeProgramsTheImage()
    {
        Rig rig(0x410);
        QVERIFY(rig.connect());
        const QByteArray first = pattern(300, 3);
        const QByteArray second = pattern(20, 9);
        const MemoryImage image = imageOf({{0x08000000, first}, {0x08001000, second}});
        QVERIFY(rig.session.write(image));

        const QList<QStringList> ops = rig.operations();
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops.first().size(), 3);
        QCOMPARE(ops.first().at(0), QString("-d"));
        QCOMPARE(QFileInfo(ops.first().at(1)).fileName(), QString("firmware.hex"));
        // The path was recorded while the programmer ran; once `write` has returned, the file must
        // be gone.
        QVERIFY2(!QFileInfo::exists(ops.first().at(1)), "the temporary folder is removed");
        QCOMPARE(ops.first().at(2), QString("--skipErase"));

        const QByteArray flash = rig.standin.flash();
        QCOMPARE(flash.left(300), first);
        // The 0x1000 - 300 = 3796 bytes between the parts must stay erased; writing may not fill
        // the gap.
        QCOMPARE(flash.mid(300, 0x1000 - 300), QByteArray(0x1000 - 300, char(0xFF)));
        QCOMPARE(flash.mid(0x1000, 20), second);

        // The total counts the image's bytes, 300 + 20 = 320, without the gap.
        QCOMPARE(rig.progress.first(), QString("0/320 Ghi"));
        QCOMPARE(rig.progress.last(), QString("320/320 Ghi"));
        QCOMPARE(rig.logs.first(), QString("1|Ghi 320 byte qua SWD..."));
        QVERIFY2(QRegularExpression("^1\\|Ghi xong 320 byte trong \\d+\\.\\d\\d s$").match(rig.logs.last()).hasMatch(),
                 qPrintable(rig.logs.last()));
    }

    // Verify reads parts together when at most 4096 bytes lie between them. At 4096 it takes one
    // read of 50 + 4096 + 50 = 4196 bytes. One byte more splits it, and the second read starts at
    // offset 50 + 4097 = 4147, which is 0x1033.
    void verifyReadRanges_data()
    {
        QTest::addColumn<uint>("gap");
        QTest::addColumn<QStringList>("uploads"); // address and length of each -u group
        QTest::newRow("gap of 4096 read along") << 4096u << QStringList{"0x08000000", "4196"};
        QTest::newRow("gap of 4097 split") << 4097u << QStringList{"0x08000000", "50", "0x08001033", "50"};
    }

    void verifyReadRanges()
    {
        QFETCH(uint, gap);
        QFETCH(QStringList, uploads);
        Rig rig(0x410);
        QVERIFY(rig.connect());
        const MemoryImage image = imageOf({{0x08000000, pattern(50, 1)}, {0x08000000 + 50 + gap, pattern(50, 2)}});
        QVERIFY(rig.session.write(image));
        // Drops what the write recorded, so the checks below see only the verify.
        rig.standin.clearRuns();
        rig.logs.clear();
        rig.progress.clear();

        QVERIFY2(rig.session.verify(image), qPrintable(rig.session.lastError));
        const QList<QStringList> ops = rig.operations();
        QCOMPARE(ops.size(), 1);
        QStringList groups;
        // Each read takes four arguments: `-u`, address, length and target file. Split reads still
        // share one run, and the files are numbered r0.bin, r1.bin by position.
        for (qsizetype i = 0; i < ops.first().size(); i += 4) {
            QCOMPARE(ops.first().at(i), QString("-u"));
            QCOMPARE(QFileInfo(ops.first().at(i + 3)).fileName(), QString("r%1.bin").arg(i / 4));
            groups << ops.first().at(i + 1) << ops.first().at(i + 2);
        }
        QCOMPARE(groups, uploads);
        // Progress counts the bytes read, gap included, while the log line counts the 100 bytes of
        // the image in both rows.
        const qint64 read = gap == 4096 ? 4196 : 100;
        QCOMPARE(rig.progress.last(), QString("%1/%1 Verify").arg(read));
        QCOMPARE(rig.logs, (QStringList{QString::fromUtf8("1|Verify 100 byte (đọc lại qua SWD)..."), "1|Verify OK"}));
    }

    void verifyMismatchNamesAddressAndBytes()
    {
        Rig rig(0x410);
        QVERIFY(rig.connect());
        // Fixes the byte at offset 0x10 to a known value, so the expected message can name it.
        QByteArray bytes = pattern(64);
        bytes[0x10] = char(0x12);
        const MemoryImage image = imageOf({{0x08000000, bytes}});
        QVERIFY(rig.session.write(image));
        // Changes one byte of the simulated flash after the write, so the compare must find
        // exactly 0x08000010. A mismatch is a result about the contents, and the connection stays
        // up.
        QByteArray flash = rig.standin.flash();
        flash[0x10] = char(0xFF);
        QVERIFY(rig.standin.setFlash(flash));

        QVERIFY(!rig.session.verify(image));
        QCOMPARE(rig.session.lastError, QString::fromUtf8("VERIFY SAI tại 0x08000010: flash = 0xFF, file = 0x12"));
        QVERIFY(rig.session.isConnected());
    }

    // Comparing nothing would trivially succeed, so an empty image is an error and nothing is
    // read.
    void verifyEmptyImageFails()
    {
        Rig rig;
        QVERIFY(rig.connect());
        QVERIFY(!rig.session.verify(MemoryImage()));
        QCOMPARE(rig.session.lastError, QString::fromUtf8("Firmware rỗng - không có gì để verify"));
        QVERIFY(rig.standin.runs().isEmpty());
    }

    // The programmer itself reports success of a kind here, but half the data is missing: 126 of
    // 252 bytes. Verify must report the short length rather than a wrong byte.
    void verifyShortReadBack()
    {
        Rig rig(0x410);
        QVERIFY(rig.connect());
        rig.standin.setScenario("upload", "short-read");
        QVERIFY(!rig.session.verify(imageOf({{0x08000000, pattern(252)}})));
        QCOMPARE(rig.session.lastError, QString::fromUtf8("Đọc lại tại 0x08000000 chỉ được 126/252 byte"));
    }

    // The whole 128 KB flash is filled, and the read must return exactly the 4096 bytes from
    // offset 0x100 through one run and its file.
    void readReturnsFlashBytes()
    {
        Rig rig(0x410);
        const QByteArray content = pattern(128 * 1024, 5);
        QVERIFY(rig.standin.setFlash(content));
        QVERIFY(rig.connect());
        QByteArray out;
        QVERIFY(rig.session.read(0x08000100, 4096, out));
        QCOMPARE(out, content.mid(0x100, 4096));
        const QList<QStringList> ops = rig.operations();
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops.first().mid(0, 3), (QStringList{"-u", "0x08000100", "4096"}));
        QCOMPARE(QFileInfo(ops.first().at(3)).fileName(), QString("read.bin"));
        QCOMPARE(rig.progress.last(), QString::fromUtf8("4096/4096 Đọc"));
    }

    // A short file gives its own count, half of 4096. A failure of the programmer is passed on as
    // it stands, without the prefix other operations add.
    void readFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("protect");
        QTest::addColumn<QString>("error");
        QTest::newRow("short file") << "short-read" << false << QString::fromUtf8("Chỉ đọc được 2048/4096 byte");
        QTest::newRow("runner error unwrapped") << "" << true << "Data read failed: read-out protection is active";
    }

    void readFailures()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, protect);
        Rig rig(0x410);
        QVERIFY(rig.connect());
        // Both settings come after connecting, so only the read is affected.
        rig.standin.setScenario("upload", scenario);
        rig.standin.set("rdp", protect);
        QByteArray out;
        QVERIFY(!rig.session.read(0x08000000, 4096, out));
        QTEST(rig.session.lastError, "error");
        QVERIFY(rig.session.isConnected());
    }

    // Failures of the programmer carry the operation's prefix.
    void failuresWrapRunnerError_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("mass erase") << "erase" << QString::fromUtf8("Mass erase thất bại: ");
        QTest::newRow("sector erase") << "erase-sectors" << QString::fromUtf8("Xóa sector thất bại: ");
        QTest::newRow("write") << "download" << QString::fromUtf8("Ghi thất bại: ");
        QTest::newRow("verify") << "upload" << QString::fromUtf8("Đọc lại flash thất bại: ");
        QTest::newRow("go") << "go" << QString::fromUtf8("Lệnh Go thất bại: ");
        QTest::newRow("run") << "reset" << QString::fromUtf8("Reset thất bại: ");
        QTest::newRow("readout unprotect") << "rdu" << QString::fromUtf8("Gỡ RDP thất bại: ");
    }

    void failuresWrapRunnerError()
    {
        QFETCH(QString, operation);
        QFETCH(QString, prefix);
        Rig rig;
        QVERIFY(rig.connect());
        // The programmer reports two errors in this scenario, and the expected text shows that the
        // last one is kept.
        rig.standin.setScenario(operation == "erase-sectors" ? "erase" : operation, "two-errors");
        const MemoryImage image = imageOf({{0x08000000, pattern(16)}});
        bool ok = true;
        if (operation == "erase")
            ok = rig.session.erase(EraseMass, nullptr);
        else if (operation == "erase-sectors")
            ok = rig.session.eraseSectors({0, 1});
        else if (operation == "download")
            ok = rig.session.write(image);
        else if (operation == "upload")
            ok = rig.session.verify(image);
        else if (operation == "go")
            ok = rig.session.go(0x08000000);
        else if (operation == "reset")
            ok = rig.session.runApp();
        else
            ok = rig.session.unprotectRead();
        QVERIFY(!ok);
        QCOMPARE(rig.session.lastError, prefix + "second reason");
        QVERIFY2(rig.session.isConnected(), "a failed operation keeps the chip connected");
    }

    // Starting code at an address is one `-g` run without progress, and the session remains usable
    // afterwards.
    void goStaysConnected()
    {
        Rig rig;
        QVERIFY(rig.connect());
        QVERIFY(rig.session.go(0x08000200));
        QCOMPARE(rig.operations(), (QList<QStringList>{{"-g", "0x08000200"}}));
        QCOMPARE(rig.logs, QStringList{"1|Go -> 0x08000200"});
        QVERIFY(rig.session.isConnected());
        QVERIFY(rig.progress.isEmpty());
    }

    // "HW" in capitals shows that the reset mode is matched regardless of case. Hardware reset
    // changes both the connection arguments and the final option, so whole argument lists are
    // compared.
    void runApp_data()
    {
        QTest::addColumn<QString>("reset");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("log");
        QTest::newRow("software") << "sw" << QStringList{"-c", "port=SWD", "-rst"}
                                  << QString::fromUtf8("1|Reset (software) để chạy app");
        QTest::newRow("hardware") << "HW" << QStringList{"-c", "port=SWD", "reset=HWrst", "-hardRst"}
                                  << QString::fromUtf8("1|Reset cứng (NRST) để chạy app");
    }

    void runApp()
    {
        QFETCH(QString, reset);
        QFETCH(QStringList, arguments);
        Rig rig;
        StLinkOptions options;
        options.reset = reset;
        QVERIFY(rig.connect(options));
        QVERIFY(rig.session.runApp());
        QCOMPARE(rig.standin.runs(), QList<QStringList>{arguments});
        QFETCH(QString, log);
        QCOMPARE(rig.logs, QStringList{log});
        QVERIFY(rig.session.isConnected());
    }

    // Removing the protection wipes the flash. The fill of 'x' makes that visible, since the last
    // read must return 0xFF and not the old bytes.
    void unprotectReadErasesFlash()
    {
        Rig rig(0x410);
        rig.standin.set("rdp", true);
        QVERIFY(rig.standin.setFlash(QByteArray(128 * 1024, 'x')));
        QVERIFY(rig.connect());
        QByteArray out;
        // Connecting works on a protected chip, but reading does not. The exact log comparison
        // below also shows that this failed read logs nothing.
        QVERIFY(!rig.session.read(0x08000000, 16, out));
        QVERIFY(rig.session.unprotectRead());
        QCOMPARE(rig.logs, (QStringList{QString::fromUtf8("2|Readout Unprotect: TOÀN BỘ flash sẽ bị xóa"),
                                        QString::fromUtf8("1|Đã gỡ RDP")}));
        QVERIFY(rig.session.read(0x08000000, 16, out));
        QCOMPARE(out, QByteArray(16, char(0xFF)));
    }

    void cancelKillsRunningWrite()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.standin.setScenario("download", "hang");
        // `write` blocks this thread until the programmer ends, so the flag has to be set from a
        // second one. The 300 ms give the hanging download time to start.
        std::thread canceller([&rig] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            rig.cancel.store(true);
        });
        const bool ok = rig.session.write(imageOf({{0x08000000, pattern(16)}}));
        // Joined before any check: a failing `QVERIFY` would return and destroy a joinable
        // `std::thread`, which ends the whole program.
        canceller.join();
        QVERIFY(!ok);
        QCOMPARE(rig.session.lastError, QString::fromUtf8("Ghi thất bại: ") + FlashBackend::cancelledText());
        const QList<qint64> pids = rig.standin.runPids();
        QCOMPARE(pids.size(), 1);
        // Signal 0 sends nothing and only tests whether the process exists. `ESRCH` means it is
        // gone and has been reaped too, as a zombie would still be found.
        QVERIFY(::kill(pid_t(pids.first()), 0) == -1 && errno == ESRCH);
    }

    void traceShowsCommandAndOutput()
    {
        Rig rig;
        // Tracing adds the command line and the programmer's output as level 0 entries. Those of
        // the connection are cleared by `connect`, so index 1 belongs to the go command, right
        // after its own message.
        rig.session.setTrace(true);
        QVERIFY(rig.connect());
        QVERIFY(rig.session.go(0x08000000));
        QCOMPARE(rig.logs.at(1), QString("0|$ STM32_Programmer_CLI -c port=SWD -g 0x08000000"));
        QVERIFY(rig.logs.contains("0|Start operation achieved successfully"));
    }
};

// Runs on a `QCoreApplication`, so no display is needed. The moc file has to be included below
// because the `Q_OBJECT` class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStLinkSession)
#include "tst_stlinksession.moc"
