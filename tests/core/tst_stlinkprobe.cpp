/*
 * Checks how ST-LINK probes are told from other USB devices, from two sources: Windows-style
 * instance ids and a sysfs tree. matchInstanceId judges one id, devicesFromInstanceIds applies
 * such a judgement to a list, and presentDevicesIn reads vendor and product files below a given
 * folder. Each match gives the product id and a model name. No probe has to be plugged in, since
 * the ids are literals and the tree is built in a temporary folder.
 */
#include "StLinkProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestStLinkProbe : public QObject
{
    Q_OBJECT

private slots:
    void matchInstanceId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("pid"); // -1: no match
        QTest::addColumn<QString>("model");

        QTest::newRow("V2") << "USB\\VID_0483&PID_3748\\066DFF485457" << 0x3748 << "ST-LINK/V2";
        QTest::newRow("V2-1 lower case") << "usb\\vid_0483&pid_374b\\0671ff" << 0x374B << "ST-LINK/V2-1";
        QTest::newRow("V3 loader") << "USB\\VID_0483&PID_374D\\X" << 0x374D << "STLINK-V3 (loader)";
        QTest::newRow("V3PWR") << "USB\\VID_0483&PID_3757\\X" << 0x3757 << "STLINK-V3PWR";
        QTest::newRow("V1") << "USB\\VID_0483&PID_3744\\5&1" << 0x3744 << "ST-LINK/V1";
        QTest::newRow("other product of the vendor") << "USB\\VID_0483&PID_5740\\X" << -1 << "";
        QTest::newRow("other vendor") << "USB\\VID_1A86&PID_3748\\X" << -1 << "";
        // The MI_ part marks one interface of a device that has an id of its own. Accepting it
        // would count the same probe again.
        QTest::newRow("interface of a composite device") << "USB\\VID_0483&PID_374B&MI_02\\6&2" << -1 << "";
        QTest::newRow("not a USB id") << "HID\\VID_0483&PID_3748\\X" << -1 << "";
        QTest::newRow("nothing after the product id") << "USB\\VID_0483&PID_3748" << -1 << "";
        QTest::newRow("id not at the start") << "XUSB\\VID_0483&PID_3748\\X" << -1 << "";
    }

    void matchInstanceId()
    {
        QFETCH(QString, id);
        QFETCH(int, pid);
        QFETCH(QString, model);
        const std::optional<StLinkUsbDevice> device = StLinkProbe::matchInstanceId(id);
        QCOMPARE(device.has_value(), pid >= 0);
        if (device) {
            QCOMPARE(int(device->pid), pid);
            QCOMPARE(device->model, model);
        }
    }

    void devicesKeepOrderAndDuplicates()
    {
        const QList<StLinkUsbDevice> devices = StLinkProbe::devicesFromInstanceIds(
            {"USB\\VID_0483&PID_374E\\A", "USB\\VID_046D&PID_C52B\\B", "USB\\VID_0483&PID_3748\\C",
             "USB\\VID_0483&PID_374E\\A"});
        // The id of vendor 046D falls out, and the repeated 374E id stays in twice, so the result
        // is 374E, 3748, 374E in input order.
        QCOMPARE(devices.size(), 3);
        QCOMPARE(devices.at(0).pid, quint16(0x374E));
        QCOMPARE(devices.at(1).model, QString("ST-LINK/V2"));
        QCOMPARE(devices.at(2).model, QString("STLINK-V3"));
        QVERIFY(StLinkProbe::devicesFromInstanceIds({}).isEmpty());
    }

#ifndef Q_OS_WIN
    // A sysfs tree as the kernel lays it out: devices carry idVendor and
    // idProduct, their interfaces and the root hubs' ports do not.
    void sysfsDevices()
    {
        QTemporaryDir root;
        auto device = [&root](const QString &name, const QByteArray &vid, const QByteArray &pid) {
            QDir(root.path()).mkpath(name);
            // A null array means that the file is not created at all, which is how interfaces and
            // the half-described device 1-3 are built.
            if (!vid.isNull()) {
                QFile v(root.filePath(name + "/idVendor"));
                QVERIFY(v.open(QIODevice::WriteOnly));
                v.write(vid + '\n');
            }
            if (!pid.isNull()) {
                QFile p(root.filePath(name + "/idProduct"));
                QVERIFY(p.open(QIODevice::WriteOnly));
                p.write(pid + '\n');
            }
        };
        device("usb1", "1d6b", "0002");
        device("1-1", "0483", "374b");
        device("1-1:1.0", QByteArray(), QByteArray());
        device("1-2", "0483", "5740");
        device("1-3", "0483", QByteArray());
        device("2-4", "0483", "3754");

        const QList<StLinkUsbDevice> devices = StLinkProbe::presentDevicesIn(root.path());
        // Only 1-1 and 2-4 remain: usb1 has another vendor, 5740 is no probe, 1-3 lacks its
        // product id and 1-1:1.0 has neither file. The order expected is that of the folder names.
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices.at(0).pid, quint16(0x374B));
        QCOMPARE(devices.at(0).model, QString("ST-LINK/V2-1"));
        QCOMPARE(devices.at(1).pid, quint16(0x3754));

        QVERIFY(StLinkProbe::presentDevicesIn(root.filePath("missing")).isEmpty());
    }
#endif
};

QTEST_GUILESS_MAIN(TestStLinkProbe)
#include "tst_stlinkprobe.moc"
