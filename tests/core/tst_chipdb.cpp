/*
 * Walks a chip's flash description through three steps: a PID looks up a ChipInfo, that ChipInfo
 * and a flash size in KB become a list of flash units, and the list turns address ranges into unit
 * indexes and a count of bytes outside. The lookup tests pin chosen rows, the answer for an
 * unknown PID and the number of known PIDs. The layout and range tests start from real lookups and
 * edge sizes, and two cases use altered or hand-made input. Tests share no state, so they can run
 * in any order.
 */
#include "ChipDb.h"

#include <QtTest>

// Makes the type usable as a test data column, since QTest keeps row values by meta-type.
Q_DECLARE_METATYPE(QList<quint32>)

class TestChipDb : public QObject
{
    Q_OBJECT

private slots:
    void lookupKnown_data();
    void lookupKnown();
    void lookupUnknown();
    void tableHasNoDuplicates();
    void layout_data();
    void layout();
    void layoutOfUnknownOrEmpty();
    void sectorsFor_data();
    void sectorsFor();
    void rangeInGapCountsOutside();
};

void TestChipDb::lookupKnown_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("sizeReg");
    QTest::addColumn<quint32>("defaultKB");
    QTest::addColumn<quint32>("pageSize");
    QTest::addColumn<int>("sectorCount");
    QTest::addColumn<quint32>("align");
    // A row has either a page size or a sector list: here page size 0 goes with 12 sectors, while
    // the paged rows give a size and 0 sectors.
    QTest::newRow("F405") << 0x413 << "STM32F405/407/415/417" << 0x1FFF7A22u << 1024u << 0u << 12 << 8u;
    QTest::newRow("F103 medium") << 0x410 << "STM32F10x medium-density" << 0x1FFFF7E0u << 128u << 1024u << 0 << 8u;
    QTest::newRow("first row") << 0x444 << "STM32F03xx4/6" << 0x1FFFF7CCu << 32u << 1024u << 0 << 8u;
    QTest::newRow("F413 own list") << 0x463 << "STM32F413/423" << 0x1FFF7A22u << 1536u << 0u << 16 << 8u;
    QTest::newRow("F72 list") << 0x452 << "STM32F72x/73x" << 0x1FF07A22u << 512u << 0u << 8 << 8u;
    QTest::newRow("L0 align 4") << 0x457 << "STM32L01x/02x" << 0x1FF8007Cu << 16u << 128u << 0 << 4u;
    QTest::newRow("H7A3 align 16") << 0x480 << "STM32H7A3/7B3" << 0x1FF1E880u << 2048u << 8192u << 0 << 16u;
    QTest::newRow("last row H72") << 0x483 << "STM32H72x/73x" << 0x1FF1E880u << 1024u << 131072u << 0 << 32u;
    QTest::newRow("G0 page") << 0x466 << "STM32G03x/04x" << 0x1FFF75E0u << 64u << 2048u << 0 << 8u;
}

void TestChipDb::lookupKnown()
{
    QFETCH(int, pid);
    QFETCH(QString, name);
    QFETCH(quint32, sizeReg);
    QFETCH(quint32, defaultKB);
    QFETCH(quint32, pageSize);
    QFETCH(int, sectorCount);
    QFETCH(quint32, align);
    const ChipInfo chip = ChipDb::lookup(quint16(pid));
    QVERIFY(chip.known);
    QCOMPARE(chip.pid, quint16(pid));
    QCOMPARE(chip.name, name);
    QCOMPARE(chip.flashBase, 0x08000000u);
    QCOMPARE(chip.flashSizeReg, sizeReg);
    QCOMPARE(chip.defaultFlashKB, defaultKB);
    QCOMPARE(chip.pageSize, pageSize);
    QCOMPARE(chip.sectorKB.size(), sectorCount);
    QCOMPARE(chip.writeAlign, align);
    // 1536 needs its own term because 1536 % 1024 is 512; the F413 list, with 16 sectors, adds up
    // to that.
    if (sectorCount > 0) {
        quint32 total = 0;
        for (quint32 kb : chip.sectorKB)
            total += kb;
        // Every sector list covers a whole number of MiB or the F72's 512 KiB.
        QVERIFY(total == 512 || total % 1024 == 0 || total == 1536);
    }
}

void TestChipDb::lookupUnknown()
{
    const ChipInfo chip = ChipDb::lookup(0x999);
    // An unknown PID still yields a usable record: the PID is echoed and base and alignment have
    // defaults, but sizes are zero, which makes layout() return nothing.
    QVERIFY(!chip.known);
    QCOMPARE(chip.pid, quint16(0x999));
    QCOMPARE(chip.name, QStringLiteral("STM32 (PID chưa có trong bảng)"));
    QCOMPARE(chip.flashBase, 0x08000000u);
    QCOMPARE(chip.flashSizeReg, 0u);
    QCOMPARE(chip.defaultFlashKB, 0u);
    QCOMPARE(chip.pageSize, 0u);
    QVERIFY(chip.sectorKB.isEmpty());
    QCOMPARE(chip.writeAlign, 8u);
}

void TestChipDb::tableHasNoDuplicates()
{
    int known = 0;
    // Tries each value up to 0xFFF inclusive, so a table row with a PID above that would not be
    // counted.
    for (int pid = 0; pid <= 0xFFF; ++pid) {
        const ChipInfo chip = ChipDb::lookup(quint16(pid));
        if (!chip.known)
            continue;
        ++known;
        QCOMPARE(chip.pid, quint16(pid));
        // layout() needs one of the two to cut the flash into units.
        QVERIFY(chip.pageSize > 0 || !chip.sectorKB.isEmpty());
    }
    // Counts PIDs that lookup() knows, so adding or dropping one in this range means changing the
    // number.
    QCOMPARE(known, 57);
}

void TestChipDb::layout_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<quint32>("flashKB");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("probe");         // index of a unit to check
    QTest::addColumn<quint32>("probeAddress");
    QTest::addColumn<quint32>("probeSize");
    QTest::addColumn<quint64>("lastEnd");   // address + size of the last unit
    QTest::newRow("F103 128K pages") << 0x410 << 128u << 128 << 127 << 0x0801FC00u << 1024u << Q_UINT64_C(0x08020000);
    QTest::newRow("F401 256K sectors") << 0x423 << 256u << 6 << 5 << 0x08020000u << 131072u << Q_UINT64_C(0x08040000);
    QTest::newRow("F401 small sector") << 0x423 << 256u << 6 << 3 << 0x0800C000u << 16384u << Q_UINT64_C(0x08040000);
    // The 12-sector list covers 1 MiB, so 2048 KB repeats it: unit 12 is a 16 KiB sector again, at
    // base + 0x100000, and indexes run on to 23.
    QTest::newRow("F469 list twice") << 0x434 << 2048u << 24 << 12 << 0x08100000u << 16384u << Q_UINT64_C(0x08200000);
    QTest::newRow("100K on 2K pages") << 0x466 << 100u << 50 << 49 << 0x08018800u << 2048u << Q_UINT64_C(0x08019000);
    // A size that is no multiple of the page is rounded up: 101 KB needs 51 pages of 2 KB, and the
    // last one ends at 102 KB.
    QTest::newRow("101K reaches beyond") << 0x466 << 101u << 51 << 50 << 0x08019000u << 2048u << Q_UINT64_C(0x08019800);
    // Sectors before the last add up to 128 KB, short of 200, so the 128 KB sector is included
    // whole and ends at 256 KB.
    QTest::newRow("F401 200K last sector reaches beyond") << 0x423 << 200u << 6 << 5 << 0x08020000u << 131072u
                                                          << Q_UINT64_C(0x08040000);
    QTest::newRow("F413 own list") << 0x463 << 1536u << 16 << 15 << 0x08160000u << 131072u << Q_UINT64_C(0x08180000);
}

void TestChipDb::layout()
{
    QFETCH(int, pid);
    QFETCH(quint32, flashKB);
    QFETCH(int, count);
    QFETCH(int, probe);
    QFETCH(quint32, probeAddress);
    QFETCH(quint32, probeSize);
    QFETCH(quint64, lastEnd);
    const QList<FlashSector> units = ChipDb::layout(ChipDb::lookup(quint16(pid)), flashKB);
    // Checked first because at(probe) and last() below need a list that is long enough.
    QCOMPARE(units.size(), count);
    QCOMPARE(units.at(probe).index, quint32(probe));
    QCOMPARE(units.at(probe).address, probeAddress);
    QCOMPARE(units.at(probe).size, probeSize);
    // Widened to 64 bits before adding, so the end address cannot wrap.
    QCOMPARE(quint64(units.last().address) + units.last().size, lastEnd);
    // Walks the units to prove they start at the flash base and leave no gap or overlap.
    quint64 expected = 0x08000000;
    for (int i = 0; i < units.size(); ++i) {
        QCOMPARE(units.at(i).index, quint32(i));
        QCOMPARE(quint64(units.at(i).address), expected);
        expected += units.at(i).size;
    }
}

void TestChipDb::layoutOfUnknownOrEmpty()
{
    QVERIFY(ChipDb::layout(ChipDb::lookup(0x999), 128).isEmpty());
    QVERIFY(ChipDb::layout(ChipDb::lookup(0x410), 0).isEmpty());
    // The F405 entry has page size 0, so without its sector list there is nothing to divide the
    // flash by.
    ChipInfo noList = ChipDb::lookup(0x413);
    noList.sectorKB.clear();
    QVERIFY(ChipDb::layout(noList, 1024).isEmpty());
}

using Ranges = QList<ChipDb::Range>;
Q_DECLARE_METATYPE(Ranges)

void TestChipDb::sectorsFor_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<quint32>("flashKB");
    QTest::addColumn<Ranges>("ranges");
    QTest::addColumn<QList<quint32>>("expected");
    QTest::addColumn<quint64>("outside");
    QTest::newRow("two in page 0") << 0x410 << 128u << Ranges{{0x08000000, 10}, {0x08000004, 2}} << QList<quint32>{0}
                                   << Q_UINT64_C(0);
    QTest::newRow("one byte into page 1") << 0x410 << 128u << Ranges{{0x08000000, 0x401}} << QList<quint32>{0, 1}
                                          << Q_UINT64_C(0);
    // The end is exclusive: 0x400 bytes stop at 0x080003FF, still in page 0, while 0x401 bytes in
    // the row above reach page 1.
    QTest::newRow("end on page boundary") << 0x410 << 128u << Ranges{{0x08000000, 0x400}} << QList<quint32>{0}
                                          << Q_UINT64_C(0);
    // Hits pages 4, 0 and 4 in that order; the result is sorted and names page 4 once.
    QTest::newRow("unsorted ranges give sorted set") << 0x410 << 128u
                                                     << Ranges{{0x08001000, 4}, {0x08000000, 4}, {0x08001002, 4}}
                                                     << QList<quint32>{0, 4} << Q_UINT64_C(0);
    QTest::newRow("beyond the last page") << 0x410 << 128u << Ranges{{0x08020000, 100}} << QList<quint32>{}
                                          << Q_UINT64_C(100);
    QTest::newRow("below the flash") << 0x410 << 128u << Ranges{{0x20000000, 8}} << QList<quint32>{} << Q_UINT64_C(8);
    // Four bytes lie before the flash, yet the count stays 0 because a range that touches a unit
    // adds nothing to it.
    QTest::newRow("below the flash, reaching in") << 0x410 << 128u << Ranges{{0x07FFFFFC, 8}} << QList<quint32>{0}
                                                  << Q_UINT64_C(0);
    QTest::newRow("last page running past the end") << 0x410 << 128u << Ranges{{0x0801FFF0, 0x100}}
                                                    << QList<quint32>{127} << Q_UINT64_C(0);
    // Start plus length is exactly 2^32, which would become 0 in 32-bit arithmetic and make the
    // range look empty.
    QTest::newRow("top of address space") << 0x410 << 128u << Ranges{{0xFFFFFF00, 0x100}} << QList<quint32>{}
                                          << Q_UINT64_C(0x100);
    // Sector 4 ends at 0x0801FFFF, so four bytes fall in it and four in sector 5.
    QTest::newRow("F4 sectors 4 and 5") << 0x413 << 1024u << Ranges{{0x0801FFFC, 8}} << QList<quint32>{4, 5}
                                        << Q_UINT64_C(0);
    QTest::newRow("no ranges") << 0x410 << 128u << Ranges{} << QList<quint32>{} << Q_UINT64_C(0);
}

void TestChipDb::sectorsFor()
{
    QFETCH(int, pid);
    QFETCH(quint32, flashKB);
    QFETCH(Ranges, ranges);
    QFETCH(QList<quint32>, expected);
    QFETCH(quint64, outside);
    // A value no row expects, to prove that sectorsFor() sets the count even when it is 0 and does
    // not add to it.
    quint64 counted = 12345;
    QCOMPARE(ChipDb::sectorsFor(ChipDb::layout(ChipDb::lookup(quint16(pid)), flashKB), ranges, &counted), expected);
    QCOMPARE(counted, outside);
    // The count pointer may be left out without changing the result.
    QCOMPARE(ChipDb::sectorsFor(ChipDb::layout(ChipDb::lookup(quint16(pid)), flashKB), ranges), expected);
}

void TestChipDb::rangeInGapCountsOutside()
{
    // The gap runs from 0x08000100 to 0x08000FFF; the tested layouts have none, so the list is
    // built by hand.
    const QList<FlashSector> units = {{0, 0x08000000, 0x100}, {1, 0x08001000, 0x100}};
    quint64 outside = 0;
    QCOMPARE(ChipDb::sectorsFor(units, {{0x08000800, 0x10}}, &outside), QList<quint32>{});
    QCOMPARE(outside, Q_UINT64_C(0x10));
    // Touching a unit counts nothing outside, even with bytes in the gap.
    QCOMPARE(ChipDb::sectorsFor(units, {{0x080000F0, 0x1000}}, &outside), (QList<quint32>{0, 1}));
    // The variable still held 0x10 from the call before, so 0 also shows that the count starts
    // afresh.
    QCOMPARE(outside, Q_UINT64_C(0));
}

// Runs on a QCoreApplication and needs no display. The moc include after it is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestChipDb)
#include "tst_chipdb.moc"
