/*
 * Checks how serial ports are ordered by name, printed as a line, and reconciled with a second
 * list of ports that are present. Apart from the last test, the inputs are entries built by
 * port(), so those results do not depend on the hardware. The last one reads the ports of the
 * machine it runs on and therefore asserts only order and count.
 */
#include "PortEnumerator.h"

#include <QTest>

// Needed for PortEntry, and a list of it, to serve as test data columns. It has to stand outside
// any namespace.
Q_DECLARE_METATYPE(PortEntry)

namespace {

// The ids are taken as int so that -1 can mean none while 0 stays a usable id. A negative vid
// leaves hasUsbIds as the entry's default, and pid is then ignored.
PortEntry port(const QString &name, const QString &description = QString(), const QString &manufacturer = QString(),
               int vid = -1, int pid = -1)
{
    PortEntry p;
    p.name = name;
    p.description = description;
    p.manufacturer = manufacturer;
    if (vid >= 0) {
        p.vid = quint16(vid);
        p.pid = quint16(pid);
        p.hasUsbIds = true;
    }
    return p;
}

QStringList names(const QList<PortEntry> &ports)
{
    QStringList out;
    for (const PortEntry &p : ports)
        out << p.name;
    return out;
}

} // namespace

class TestPortEnumerator : public QObject
{
    Q_OBJECT

private slots:
    void naturalLess_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        // The expected result with the arguments swapped. Both columns false means the two names
        // rank as equal.
        QTest::addColumn<bool>("greater");

        QTest::newRow("COM2 < COM10") << "COM2" << "COM10" << true << false;
        QTest::newRow("COM9 < COM10") << "COM9" << "COM10" << true << false;
        QTest::newRow("case ignored") << "com3" << "COM3" << false << false;
        QTest::newRow("leading zeros ignored") << "COM01" << "COM1" << false << false;
        QTest::newRow("prefix first") << "COM" << "COM1" << true << false;
        QTest::newRow("empty first") << "" << "COM1" << true << false;
        QTest::newRow("both empty") << "" << "" << false << false;
        QTest::newRow("same run, more after") << "COM1" << "COM1a" << true << false;
        QTest::newRow("after equal runs") << "tty1a" << "tty1b" << true << false;
        // A letter against a digit compares by character code, and '1' (0x31) comes before 'A'
        // (0x41), so COM1 is first.
        QTest::newRow("letters before digits by code") << "COMA" << "COM1" << false << true;
        // These have 21 digits, more than a 64-bit integer can hold, so digit runs cannot be
        // compared by converting them.
        QTest::newRow("long numbers") << "COM123456789012345678901" << "COM123456789012345678910" << true << false;
        QTest::newRow("equal runs of same length") << "COM12" << "COM21" << true << false;
        QTest::newRow("ttyUSB2 < ttyUSB10") << "ttyUSB2" << "ttyUSB10" << true << false;
        // The digits are 2 against 1 and 0, so 2 must rank below 10, as it does with ASCII digits.
        QTest::newRow("arabic-indic digits are digits") << QString::fromUtf8("COM\u0662") << QString::fromUtf8("COM\u0661\u0660")
                                                        << true << false;
    }

    void naturalLess()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QFETCH(bool, greater);
        QCOMPARE(PortEnumerator::naturalLess(a, b), less);
        QCOMPARE(PortEnumerator::naturalLess(b, a), greater);
    }

    void sortNaturalIsStable()
    {
        // com2, COM2 and COM02 rank as equal, so they must keep the order they came in; the
        // descriptions tell them apart.
        QList<PortEntry> ports{port("COM10"), port("com2", "first"), port("COM1"), port("COM2", "second"),
                               port("COM02", "third")};
        PortEnumerator::sortNatural(ports);
        QCOMPARE(names(ports), (QStringList{"COM1", "com2", "COM2", "COM02", "COM10"}));
        QCOMPARE(ports.at(1).description, QString("first"));
        QCOMPARE(ports.at(3).description, QString("third"));
    }

    void describe_data()
    {
        QTest::addColumn<PortEntry>("port");
        QTest::addColumn<QString>("text");

        QTest::newRow("usb ids and manufacturer")
            << port("COM3", "STLink Virtual COM Port", "STMicroelectronics", 0x0483, 0x374B)
            << "  COM3            0483:374b  STLink Virtual COM Port (STMicroelectronics)";
        // A manufacturer that brings its own parentheses does not get a second pair. Without USB
        // ids a dash fills their column.
        QTest::newRow("manufacturer already in parentheses")
            << port("COM4", "USB Serial", "(Standard port types)") << "  COM4            -          USB Serial (Standard port types)";
        // With no texts the line ends at the dash, without trailing blanks.
        QTest::newRow("no ids, no texts") << port("COM7") << "  COM7            -";
        QTest::newRow("long name not cut")
            << port("ttyACM_very_long_name", "D", QString(), 0x1a86, 0x7523) << "  ttyACM_very_long_name  1a86:7523  D";
        QTest::newRow("small ids padded") << port("COM1", "D", "M", 0x1, 0x2) << "  COM1            0001:0002  D (M)";
        // Texts holding %1 or %2 must come through untouched, which rules out filling the line by
        // one arg() after another.
        QTest::newRow("placeholder-like texts kept") << port("COM%1", "%2 port", "%3") << "  COM%1           -          %2 port (%3)";
    }

    void describe()
    {
        QFETCH(PortEntry, port);
        QFETCH(QString, text);
        QCOMPARE(PortEnumerator::describe(port), text);
    }

    void mergePresent_data()
    {
        QTest::addColumn<QList<PortEntry>>("reported");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("descriptions");

        // Shared by the rows below. COM3 stands before COM1 on purpose of the checks: results keep
        // this order and are not sorted.
        const QList<PortEntry> reported{port("COM3", "USB A"), port("COM1", "Built-in"), port("COM5", "Gone")};
        const QString serial = QString::fromUtf8("Cổng nối tiếp");
        QTest::newRow("unlisted port left out")
            << reported << int(PortEnumerator::PresentListState::Read) << QStringList{"COM1", "COM3"}
            << QStringList{"COM3", "COM1"} << QStringList{"USB A", "Built-in"};
        // The reported port comes first and the one known only from the list follows, in upper
        // case and with a generic description.
        QTest::newRow("list-only port added in upper case")
            << reported << int(PortEnumerator::PresentListState::Read) << QStringList{"com9", "COM1"}
            << QStringList{"COM1", "COM9"} << QStringList{"Built-in", serial};
        QTest::newRow("case-insensitive match, no duplicate")
            << reported << int(PortEnumerator::PresentListState::Read) << QStringList{"com3"}
            << QStringList{"COM3"} << QStringList{"USB A"};
        // NULs and blanks are cut before comparing, so three spellings become one COM4, and
        // entries with nothing left are dropped.
        QTest::newRow("trailing NULs and blanks, duplicates")
            << QList<PortEntry>{} << int(PortEnumerator::PresentListState::Read)
            << QStringList{QString("COM4") + QChar(0) + QChar(0), " COM4 ", "com4", QString(QChar(0)), "  "}
            << QStringList{"COM4"} << QStringList{serial};
        // When the list does not exist, the reported ports go as well and the names passed in are
        // ignored.
        QTest::newRow("no list: nothing present")
            << reported << int(PortEnumerator::PresentListState::Missing) << QStringList{"COM1"} << QStringList{}
            << QStringList{};
        // A list that could not be read proves nothing about the ports, so all reported ones are
        // kept.
        QTest::newRow("unreadable list: every reported port")
            << reported << int(PortEnumerator::PresentListState::Unreadable) << QStringList{}
            << QStringList{"COM3", "COM1", "COM5"} << QStringList{"USB A", "Built-in", "Gone"};
    }

    void mergePresent()
    {
        QFETCH(QList<PortEntry>, reported);
        // The state travels through the table as an int and is cast back for the call.
        QFETCH(int, state);
        QFETCH(QStringList, present);
        QFETCH(QStringList, names);
        QFETCH(QStringList, descriptions);

        const QList<PortEntry> merged =
            PortEnumerator::mergePresent(reported, PortEnumerator::PresentListState(state), present);
        // The leading :: picks the helper function, since the fetched column of the same name
        // hides it here.
        QCOMPARE(::names(merged), names);
        QStringList texts;
        for (const PortEntry &p : merged)
            texts << p.description;
        QCOMPARE(texts, descriptions);
        // Entries made from the list alone are recognised by the generic description. They carry a
        // name and nothing else: no manufacturer, no USB ids and origin 0.
        for (const PortEntry &p : merged) {
            if (p.description == QString::fromUtf8("Cổng nối tiếp")) {
                QVERIFY(p.manufacturer.isEmpty());
                QVERIFY(!p.hasUsbIds);
                QCOMPARE(p.origin, 0);
            }
        }
    }

    void mergeKeepsUsbIds()
    {
        const QList<PortEntry> merged = PortEnumerator::mergePresent(
            {port("COM3", "D", "M", 0x0483, 0x374B)}, PortEnumerator::PresentListState::Read, {"COM3"});
        QCOMPARE(merged.size(), 1);
        QVERIFY(merged.first().hasUsbIds);
        QCOMPARE(merged.first().vid, quint16(0x0483));
        QCOMPARE(merged.first().pid, quint16(0x374B));
        QCOMPARE(merged.first().manufacturer, QString("M"));
    }

    // The system list of this machine, whatever it holds, comes back sorted.
    void listIsSorted()
    {
        const QList<PortEntry> ports = PortEnumerator::list(PortEnumerator::Options());
        // Asks only that no port ranks below the one before it, so names that rank as equal may
        // follow each other.
        for (qsizetype i = 1; i < ports.size(); ++i)
            QVERIFY(!PortEnumerator::naturalLess(ports.at(i).name, ports.at(i - 1).name));
        // With default options no port may be filtered out or added.
        QCOMPARE(ports.size(), PortEnumerator::nativePorts().size());
    }
};

QTEST_GUILESS_MAIN(TestPortEnumerator)
#include "tst_portenumerator.moc"
