#include "CommandEngine.h"
#include "PortEnumerator.h"
#include "ProgrammerStandin.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The engine's log lines as "level|text", the command echo left out.
QStringList logLines(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &args : spy) {
        if (args.at(0).toInt() != 4)
            lines << QStringLiteral("%1|%2").arg(args.at(0).toInt()).arg(args.at(1).toString());
    }
    return lines;
}

} // namespace

class TestLinkCommands : public QObject
{
    Q_OBJECT

private slots:
    void ports_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("ports") << "ports";
        QTest::newRow("ports --native lists the same") << "ports --native";
    }

    // Whatever this machine has, "ports" prints exactly the sorted descriptions.
    void ports()
    {
        QFETCH(QString, line);
        QList<PortEntry> expected = PortEnumerator::nativePorts();
        PortEnumerator::sortNatural(expected);
        QStringList described;
        for (const PortEntry &p : expected)
            described << PortEnumerator::describe(p);

        CommandEngine engine;
        QSignalSpy log(&engine, &CommandEngine::logMessage);
        QCOMPARE(engine.execute(line), 0);
        const QString text = expected.isEmpty() ? QString::fromUtf8("Không tìm thấy cổng serial nào")
                                                : described.join('\n');
        QCOMPARE(logLines(log), QStringList{"5|" + text});
    }

    void probesListsEveryProbe()
    {
        ProgrammerStandin standin;
        standin.install();
        standin.setProbes({{"066DFF485457", "V2J37M26", "NUCLEO-F401RE"},
                           {"0035003F3133", "V3J7M2", "--"},
                           {"49FF6E064989", "V2J29S7", QString()}});

        CommandEngine engine;
        QSignalSpy log(&engine, &CommandEngine::logMessage);
        QSignalSpy listed(&engine, &CommandEngine::probesListed);
        QCOMPARE(engine.execute(QStringLiteral("probes --programmer \"%1\"").arg(ProgrammerStandin::program())), 0);
        QCOMPARE(logLines(log), QStringList{QString::fromUtf8("5|ST-LINK đang cắm:\n"
                                                             "  SN 066DFF485457  FW V2J37M26  (NUCLEO-F401RE)\n"
                                                             "  SN 0035003F3133  FW V3J7M2\n"
                                                             "  SN 49FF6E064989  FW V2J29S7")});
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().first().toStringList(),
                 (QStringList{"066DFF485457|V2J37M26|NUCLEO-F401RE", "0035003F3133|V3J7M2|--", "49FF6E064989|V2J29S7|"}));
    }

    void probesNoneAttached()
    {
        ProgrammerStandin standin;
        standin.install();
        standin.setProbes({});
        CommandEngine engine;
        QSignalSpy log(&engine, &CommandEngine::logMessage);
        QSignalSpy listed(&engine, &CommandEngine::probesListed);
        QCOMPARE(engine.execute(QStringLiteral("probes --programmer=%1").arg(ProgrammerStandin::program())), 0);
        QCOMPARE(logLines(log), QStringList{QString::fromUtf8("5|Không tìm thấy ST-LINK nào")});
        QCOMPARE(listed.size(), 1);
        QVERIFY(listed.first().first().toStringList().isEmpty());
    }

    void probesFailures_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("programmer not found") << false << QString::fromUtf8("Không tìm thấy ");
        QTest::newRow("programmer cannot run") << true << QString::fromUtf8("Không chạy được ");
    }

    void probesFailures()
    {
        QFETCH(bool, exists);
        QFETCH(QString, errorStart);
        QTemporaryDir dir;
        const QString path = dir.filePath("STM32_Programmer_CLI");
        if (exists) {
            QFile file(path); // a regular file that is not executable
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QByteArray oldPath = qgetenv("PATH");
        const QByteArray oldVar = qgetenv("STM32_PROGRAMMER_CLI");
        qputenv("PATH", dir.path().toLocal8Bit());
        qunsetenv("STM32_PROGRAMMER_CLI");

        CommandEngine engine;
        QSignalSpy log(&engine, &CommandEngine::logMessage);
        QSignalSpy listed(&engine, &CommandEngine::probesListed);
        const int result = engine.execute(QStringLiteral("probes --programmer \"%1\"").arg(path));
        qputenv("PATH", oldPath);
        if (!oldVar.isEmpty())
            qputenv("STM32_PROGRAMMER_CLI", oldVar);

        QCOMPARE(result, 2);
        const QStringList lines = logLines(log);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("3|" + errorStart), qPrintable(lines.first()));
        QCOMPARE(listed.size(), 1);
        QVERIFY(listed.first().first().toStringList().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLinkCommands)
#include "tst_linkcommands.moc"
