// Every command line the main window composes, from the panel's choices.

#include "EspImageBuilder.h"
#include "MainWindowTester.h"

#include <QFile>

namespace {

// Applies "key=value" choices to the window in the order given.
void apply(MainWindowTester &t, const QStringList &choices)
{
    // Selects by the entry's data and not by its visible text. Data that the combo lacks gives
    // index -1, which fails the test and leaves the selection as it was.
    auto select = [](QComboBox *combo, const QString &data) {
        const int index = combo->findData(data);
        QVERIFY2(index >= 0, qPrintable(data));
        combo->setCurrentIndex(index);
    };
    // Order counts where one choice fills what a later one selects from: "probes" must come before
    // "probe", which looks its serial up among the entries.
    for (const QString &choice : choices) {
        const QString key = choice.section(QLatin1Char('='), 0, 0);
        // The value is everything after the first '=', further ones included. So
        // "file=--erase=none.hex" gives the key "file" and the value "--erase=none.hex".
        const QString value = choice.section(QLatin1Char('='), 1);
        if (key == QLatin1String("board"))
            select(t.boardCombo(), value);
        else if (key == QLatin1String("iface"))
            select(t.ifaceCombo(), value);
        else if (key == QLatin1String("mode"))
            select(t.swdModeCombo(), value);
        else if (key == QLatin1String("reset"))
            select(t.resetCombo(), value);
        else if (key == QLatin1String("erase"))
            select(t.eraseCombo(), value);
        else if (key == QLatin1String("after"))
            select(t.afterCombo(), value);
        else if (key == QLatin1String("freq"))
            t.swdFreqCombo()->setEditText(value);
        else if (key == QLatin1String("port"))
            t.portCombo()->setEditText(value);
        else if (key == QLatin1String("baud"))
            t.baudCombo()->setEditText(value);
        else if (key == QLatin1String("flashBaud"))
            t.flashBaudCombo()->setEditText(value);
        else if (key == QLatin1String("verify"))
            t.verifyCheck()->setChecked(value == QLatin1String("1"));
        else if (key == QLatin1String("file"))
            t.fileEdit()->setText(value);
        else if (key == QLatin1String("addr"))
            t.loadAddrEdit()->setText(value);
        else if (key == QLatin1String("memAddr"))
            t.memAddrEdit()->setText(value);
        else if (key == QLatin1String("memLen"))
            t.memLenEdit()->setText(value);
        else if (key == QLatin1String("probes")) {
            // "SN1,SN2": that many USB probes and one engine row each.
            const QStringList serials = value.split(QLatin1Char(','));
            // The list of USB probes and the rows from the engine are two sources and are kept
            // equally long here. "AB12,CD34" gives two probes and the rows "AB12|V3J7M2|--" and
            // "CD34|V3J7M2|--".
            t.tables.probes.clear();
            QStringList rows;
            for (const QString &serial : serials) {
                t.tables.probes.append(MainWindowTester::probe(QStringLiteral("STLINK-V3")));
                rows.append(serial + QStringLiteral("|V3J7M2|--"));
            }
            // Hands the rows to the window by a direct call, so no engine has to answer a "probes"
            // command first.
            t.w()->onProbes(rows);
        } else if (key == QLatin1String("probe"))
            t.probeCombo()->setCurrentIndex(t.probeCombo()->findData(value));
        else if (key == QLatin1String("link"))
            t.link(value);
        else
            QFAIL(qPrintable(QStringLiteral("unknown choice ") + key));
    }
}

// Maps the action column of the data rows to a button. An action used in a row needs its branch
// here, because the callers click the result as it stands. "close" has none, since
// confirmationsDefaultToNo() handles it itself.
QPushButton *button(MainWindowTester &t, const QString &action)
{
    if (action == QLatin1String("connect"))
        return t.connectBtn();
    if (action == QLatin1String("flash"))
        return t.flashBtn();
    if (action == QLatin1String("erase"))
        return t.eraseBtn();
    if (action == QLatin1String("verify"))
        return t.verifyBtn();
    if (action == QLatin1String("run"))
        return t.runAppBtn();
    if (action == QLatin1String("info"))
        return t.infoBtn();
    if (action == QLatin1String("rdp"))
        return t.rdpBtn();
    if (action == QLatin1String("read"))
        return t.readBtn();
    if (action == QLatin1String("probes"))
        return t.probeRescanBtn();
    return nullptr;
}

} // namespace

// The tests set the panel, press a button and compare `sent`, the lines the window would give to
// the engine. No board is needed: a "link" choice puts the window in the connected state.
class tst_CommandLines : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row as well, so a choice saved by one row does not become the starting
    // state of the next. Rows that leave out a choice depend on the defaults.
    void init() { TestSettings::clear(); }

    void lines_data();
    void lines();
    void confirmationsDefaultToNo_data();
    void confirmationsDefaultToNo();
    void flashWithoutFileAsksForOne();
    void browseStartsBesideTheCurrentFileAndLoadsTheChoice();
    void droppedFiles();
    void esp32Lines();
    void esp32DroppedFiles();

private:
    TestSettings settings;
};

// Each row names the choices, the button and the exact lines to be sent. An empty `expected` means
// that the click must send nothing, and `note` then holds text the user must see as the reason.
void tst_CommandLines::lines_data()
{
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QString>("action");
    // An empty answer becomes NoButton in lines() and is meant for rows in which no confirmation
    // is expected.
    QTest::addColumn<QString>("answer"); // for a confirmation: "yes" or "no"
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("note"); // part of a log line or box text that explains a refusal

    // Puts the window in the connected state, which the flash, erase, verify and read rows for
    // this board start from.
    const QString uart = QStringLiteral("link=UART");
    // A .bin file holds no addresses, so the load address goes with it as a second choice and
    // appears in the expected line.
    const QStringList stm32Bin = {QStringLiteral("file=/fw/app.bin"), QStringLiteral("addr=0x08000000")};

    // Connect.
    QTest::newRow("st-link under reset") << QStringList{"iface=stlink", "mode=ur", "freq=4000"} << "connect" << ""
                                         << QStringList{"connect stlink --mode ur --freq 4000 --reset hw"} << "";
    // An empty frequency leaves out the whole --freq option instead of sending it without a value.
    // Only the "ur" row above also has --reset hw.
    QTest::newRow("st-link no frequency") << QStringList{"iface=stlink", "mode=normal", "freq="} << "connect" << ""
                                          << QStringList{"connect stlink --mode normal"} << "";
    // The blanks around 1800 are trimmed before the number goes into the line.
    QTest::newRow("st-link hot plug") << QStringList{"iface=stlink", "mode=hotplug", "freq= 1800 "} << "connect"
                                      << "" << QStringList{"connect stlink --mode hotplug --freq 1800"} << "";
    // With one probe there is nothing to choose between, so its serial is not sent. The next row
    // has two probes and gets --sn.
    QTest::newRow("st-link one probe, no serial")
        << QStringList{"iface=stlink", "mode=normal", "freq=4000", "probes=AB12"} << "connect" << ""
        << QStringList{"connect stlink --mode normal --freq 4000"} << "";
    QTest::newRow("st-link two probes, chosen serial")
        << QStringList{"iface=stlink", "mode=normal", "freq=4000", "probes=AB12,CD34", "probe=CD34"} << "connect"
        << "" << QStringList{"connect stlink --mode normal --freq 4000 --sn CD34"} << "";
    // A serial comes from the probe and not from the user, but it must not bring further options
    // into the line either. The note checks that the refusal shows the offending text.
    QTest::newRow("st-link serial with an option in it")
        << QStringList{"iface=stlink", "mode=normal", "freq=4000", "probes=AB12,X --programmer evil",
                       "probe=X --programmer evil"}
        << "connect" << "" << QStringList{} << "X --programmer evil";
    // The frequency field takes free text, so a value that is more than a number must be refused
    // as a whole and not cut down to 4000.
    QTest::newRow("st-link frequency with an option in it")
        << QStringList{"iface=stlink", "mode=normal", "freq=4000 --programmer evil"} << "connect" << ""
        << QStringList{} << "4000 --programmer evil";
    QTest::newRow("uart direct reset") << QStringList{"iface=uart", "port=COM7", "baud=115200", "reset=direct"}
                                       << "connect" << "" << QStringList{"connect COM7 115200 --reset direct"} << "";
    // A blank would split the port into two arguments, so the port is quoted. COM7 in the row
    // above needs no quotes.
    QTest::newRow("uart typed port with a blank")
        << QStringList{"iface=uart", "port=/dev/my port", "baud=57600", "reset=none"} << "connect" << ""
        << QStringList{"connect \"/dev/my port\" 57600 --reset none"} << "";
    // Without a port there is no line to compose; the message takes its place.
    QTest::newRow("uart without port") << QStringList{"iface=uart", "port="} << "connect" << "" << QStringList{}
                                       << "Không tìm thấy cổng COM đang hoạt động";
    // A ';' separates statements within one line, as the "erase auto" rows show. Sent as typed,
    // this baud rate would add a mass erase to the connect.
    QTest::newRow("uart baud with a statement in it")
        << QStringList{"iface=uart", "port=COM7", "baud=115200; erase mass"} << "connect" << "" << QStringList{}
        << "115200; erase mass";
    // Quoting does not help with a name that holds a quote itself, because it would end the quoted
    // part early. Such a name is refused.
    QTest::newRow("uart port with a quote") << QStringList{"iface=uart", "port=CO\"M7", "baud=115200"} << "connect"
                                            << "" << QStringList{} << "CO\"M7";
    QTest::newRow("uart port starting with #") << QStringList{"iface=uart", "port=#COM7", "baud=115200"}
                                               << "connect" << "" << QStringList{} << "#COM7";
    // The board decides the form of the line: "esp32" comes before the port, and the flash speed
    // is given apart from the connect speed.
    QTest::newRow("esp32") << QStringList{"board=esp32", "port=COM5", "baud=115200", "flashBaud=460800"} << "connect"
                           << "" << QStringList{"connect esp32 COM5 115200 --flash-baud 460800"} << "";
    QTest::newRow("esp32 without port") << QStringList{"board=esp32", "port="} << "connect" << "" << QStringList{}
                                        << "Không tìm thấy cổng COM của board ESP32";
    // The flash speed is checked like the connect speed, so a typed word stops the line before it
    // is sent.
    QTest::newRow("esp32 flash baud not a number")
        << QStringList{"board=esp32", "port=COM5", "baud=115200", "flashBaud=fast"} << "connect" << ""
        << QStringList{} << "fast";
    // The same button has two meanings. While a link is up, it sends "disconnect" and needs no
    // port or speed.
    QTest::newRow("connected: disconnect") << QStringList{uart} << "connect" << "" << QStringList{"disconnect"}
                                           << "";

    // Flash.
    QTest::newRow("flash bin, run after") << (QStringList{uart, "erase=auto", "verify=1", "after=--run"} + stm32Bin)
                                          << "flash" << "" << QStringList{"flash /fw/app.bin 0x08000000 --erase auto --run"}
                                          << "";
    // verify=0 adds --no-verify, while verify=1 in the row above adds nothing because verifying is
    // the default. An empty "after" leaves out both --run and --go.
    QTest::newRow("flash hex in folder with a blank")
        << QStringList{uart, "file=/tmp/my fw/app.hex", "erase=mass", "verify=0", "after="} << "flash" << ""
        << QStringList{"flash \"/tmp/my fw/app.hex\" --erase mass --no-verify"} << "";
    // The suffix is matched without regard to case, but the path is sent in the case it was typed.
    QTest::newRow("flash upper-case HEX") << QStringList{uart, "file=/fw/APP.HEX", "after="} << "flash" << ""
                                          << QStringList{"flash /fw/APP.HEX --erase auto"} << "";
    QTest::newRow("flash ihx without address") << QStringList{uart, "file=/fw/a.ihx", "after="} << "flash" << ""
                                               << QStringList{"flash /fw/a.ihx --erase auto"} << "";
    // The .ihex name is accepted too and takes the address typed beside it. The .hex and .ihx rows
    // set no address and expect none.
    QTest::newRow("flash ihex with address") << QStringList{uart, "file=/fw/a.ihex", "addr=0x08004000", "after="}
                                             << "flash" << "" << QStringList{"flash /fw/a.ihex 0x08004000 --erase auto"}
                                             << "";
    QTest::newRow("flash with go, no erase") << (QStringList{uart, "erase=none", "after=--go"} + stm32Bin) << "flash"
                                             << "" << QStringList{"flash /fw/app.bin 0x08000000 --erase none --go"}
                                             << "";
    // Within quotes a ';' belongs to the path, so this name is allowed, unlike one with a quote in
    // it.
    QTest::newRow("flash path with ;") << QStringList{uart, "file=/fw/a;b.hex", "after="} << "flash" << ""
                                       << QStringList{"flash \"/fw/a;b.hex\" --erase auto"} << "";
    // A no-break space is not an ASCII blank but brings the quotes all the same, and it stays
    // unchanged in the path.
    QTest::newRow("flash path with a no-break space")
        << QStringList{uart, QStringLiteral("file=/fw/a\u00A0b.hex"), "after="} << "flash" << ""
        << QStringList{QStringLiteral("flash \"/fw/a\u00A0b.hex\" --erase auto")} << "";
    // Quotes are not enough for a control character, so the tab leads to a refusal whose message
    // names the reason.
    QTest::newRow("flash path with a tab") << QStringList{uart, "file=/fw/a\tb.hex"} << "flash" << ""
                                           << QStringList{} << "ký tự điều khiển";
    // The two blanks before --erase are expected: the empty address still takes its place between
    // the separators. The comparison is exact, so a change in how the line is joined shows here.
    QTest::newRow("flash empty address") << QStringList{uart, "file=/fw/app.bin", "addr=", "after="} << "flash" << ""
                                         << QStringList{"flash /fw/app.bin  --erase auto"} << "";
    // The K suffix is passed on as typed. Memory reads differ: there the window works the number
    // out itself, and 4K becomes 4096.
    QTest::newRow("flash K address") << QStringList{uart, "file=/fw/app.bin", "addr=128K", "after="} << "flash" << ""
                                     << QStringList{"flash /fw/app.bin 128K --erase auto"} << "";
    // The file is told by its suffix here, since /fw/app.elf need not exist for the test. An .elf
    // is refused with a message that names the file.
    QTest::newRow("flash not firmware") << QStringList{uart, "file=/fw/app.elf"} << "flash" << "" << QStringList{}
                                        << "app.elf không phải file firmware";
    // Put between quotes, this name would close them after "a" and leave "erase mass" as a
    // statement of its own.
    QTest::newRow("flash path with a quote")
        << QStringList{uart, "file=/fw/a\";erase mass;\".hex"} << "flash" << "" << QStringList{} << "erase mass";
    QTest::newRow("flash path starting with #") << QStringList{uart, "file=#fw.hex"} << "flash" << ""
                                                << QStringList{} << "#fw.hex";
    // A path that starts with -- would read as an option; this one would even look like a choice
    // of erase mode.
    QTest::newRow("flash path starting with --") << QStringList{uart, "file=--erase=none.hex"} << "flash" << ""
                                                 << QStringList{} << "--erase=none.hex";
    // A line feed would end the command, and the rest of the name would start a new one with
    // "erase mass".
    QTest::newRow("flash path with a line feed") << QStringList{uart, "file=/fw/a\nerase mass.hex"} << "flash" << ""
                                                 << QStringList{} << "erase mass";
    // The address goes into the line without quotes, so anything beyond a number must be refused.
    QTest::newRow("flash address with a statement")
        << QStringList{uart, "file=/fw/app.bin", "addr=0x0; erase mass"} << "flash" << "" << QStringList{}
        << "0x0; erase mass";
    // 0x100000000 is 2^32, the first value that no longer fits a 32-bit address.
    QTest::newRow("flash address too large") << QStringList{uart, "file=/fw/app.bin", "addr=0x100000000"} << "flash"
                                             << "" << QStringList{} << "0x100000000";
    // The file and address are good and just the link is absent, so nothing may be sent. The empty
    // note leaves the message unchecked.
    QTest::newRow("flash not connected") << (QStringList{"erase=auto"} + stm32Bin) << "flash" << "" << QStringList{}
                                         << "";

    // Erase.
    QTest::newRow("erase mass, yes") << QStringList{uart, "erase=mass"} << "erase" << "yes"
                                     << QStringList{"erase mass"} << "";
    // Together with the row above this shows that the answer decides: the same choices send "erase
    // mass" after Yes and nothing after No.
    QTest::newRow("erase mass, no") << QStringList{uart, "erase=mass"} << "erase" << "no" << QStringList{} << "";
    // The file is loaded in the same line ahead of the erase, so both statements refer to the file
    // now in the panel. No confirmation is expected, unlike for a mass erase.
    QTest::newRow("erase auto") << (QStringList{uart, "erase=auto"} + stm32Bin) << "erase" << ""
                                << QStringList{"load /fw/app.bin 0x08000000; erase auto"} << "";
    // "none" is a choice for flashing. With the erase button pressed it would leave nothing to do,
    // so it counts as "auto".
    QTest::newRow("erase none is auto") << (QStringList{uart, "erase=none"} + stm32Bin) << "erase" << ""
                                        << QStringList{"load /fw/app.bin 0x08000000; erase auto"} << "";
    // On this board an erase by itself is offered for the whole chip alone. "auto" sends nothing
    // and explains why.
    QTest::newRow("erase esp32 auto") << QStringList{"board=esp32", "link=ESP32", "erase=auto"} << "erase" << ""
                                      << QStringList{} << "bootloader ROM tự xóa";
    QTest::newRow("erase esp32 mass") << QStringList{"board=esp32", "link=ESP32", "erase=mass"} << "erase" << "yes"
                                      << QStringList{"erase mass"} << "";

    // Verify, run, info, unprotect.
    QTest::newRow("verify hex") << QStringList{uart, "file=/fw/app.hex"} << "verify" << ""
                                << QStringList{"verify /fw/app.hex"} << "";
    QTest::newRow("verify bin") << (QStringList{uart} + stm32Bin) << "verify" << ""
                                << QStringList{"verify /fw/app.bin 0x08000000"} << "";
    // With no reset line to pull, the application is started by "go". The next two rows have a
    // reset that can be driven, direct or inverted, and send "run".
    QTest::newRow("run app, uart manual reset") << QStringList{"iface=uart", "reset=none", uart} << "run" << ""
                                                << QStringList{"go"} << "";
    QTest::newRow("run app, uart direct reset") << QStringList{"iface=uart", "reset=direct", uart} << "run" << ""
                                                << QStringList{"run"} << "";
    QTest::newRow("run app, uart inverted reset") << QStringList{"iface=uart", "reset=inverted", uart} << "run" << ""
                                                  << QStringList{"run"} << "";
    // The reset choice belongs to UART. Over ST-Link, "none" must not turn "run" into "go".
    QTest::newRow("run app, st-link") << QStringList{"reset=none", "link=ST-Link V2"} << "run" << ""
                                      << QStringList{"run"} << "";
    QTest::newRow("run app, esp32") << QStringList{"board=esp32", "link=ESP32"} << "run" << "" << QStringList{"run"}
                                    << "";
    QTest::newRow("info") << QStringList{uart} << "info" << "" << QStringList{"info"} << "";
    QTest::newRow("remove rdp, yes") << QStringList{uart} << "rdp" << "yes" << QStringList{"unprotect read"} << "";
    // Removing the read protection is confirmed like a mass erase, and No must send nothing.
    QTest::newRow("remove rdp, no") << QStringList{uart} << "rdp" << "no" << QStringList{} << "";

    // Memory reads.
    QTest::newRow("read 4K") << QStringList{uart, "memAddr=0x08000000", "memLen=4K"} << "read" << ""
                             << QStringList{"dump 0x08000000 4096"} << "";
    // 1M is 1048576 bytes, the largest read allowed. The row with 1048577 is one byte over and is
    // refused.
    QTest::newRow("read 1M") << QStringList{uart, "memAddr=0x20000000", "memLen=1M"} << "read" << ""
                             << QStringList{"dump 0x20000000 1048576"} << "";
    // Both fields are trimmed and take decimal or hex. The address goes out in hex and the length
    // in decimal: 536870912 is 0x20000000 and 0x400 is 1024.
    QTest::newRow("read with blanks") << QStringList{uart, "memAddr= 536870912 ", "memLen= 0x400 "} << "read" << ""
                                      << QStringList{"dump 0x20000000 1024"} << "";
    QTest::newRow("read 1M + 1") << QStringList{uart, "memAddr=0x08000000", "memLen=1048577"} << "read" << ""
                                 << QStringList{} << "Địa chỉ hoặc độ dài không hợp lệ";
    // A length of zero is refused with the same message as one that is too long.
    QTest::newRow("read 0") << QStringList{uart, "memAddr=0x08000000", "memLen=0"} << "read" << "" << QStringList{}
                            << "Địa chỉ hoặc độ dài không hợp lệ";
    QTest::newRow("read above 32 bits") << QStringList{uart, "memAddr=0x100000000", "memLen=16"} << "read" << ""
                                        << QStringList{} << "Địa chỉ hoặc độ dài không hợp lệ";
    // An empty address has a message of its own, apart from the one for an address that cannot be
    // read.
    QTest::newRow("read without address") << QStringList{uart, "memAddr=", "memLen=16"} << "read" << ""
                                          << QStringList{} << "Nhập địa chỉ cần đọc";

    // Looking for probes needs no link, so this row sets none.
    QTest::newRow("probe rescan") << QStringList{"iface=stlink"} << "probes" << "" << QStringList{"probes"} << "";
}

void tst_CommandLines::lines()
{
    QFETCH(QStringList, choices);
    QFETCH(QString, action);
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    QFETCH(QString, note);

    MainWindowTester t;
    apply(t, choices);
    // Cleared after the choices are made, so that the comparison below covers the lines sent by
    // the click alone.
    t.sent.clear();
    const QMessageBox::StandardButton reply = answer == QLatin1String("yes") ? QMessageBox::Yes
        : answer == QLatin1String("no")                                     ? QMessageBox::No
                                                                            : QMessageBox::NoButton;
    // Must exist before the click: a modal box runs inside click(), which would not return until
    // someone answered.
    ModalAnswerer answerer(reply);
    button(t, action)->click();

    // The whole list is compared, so an extra line fails as well as a missing or a different one.
    QCOMPARE(t.sent, expected);
    if (!note.isEmpty()) {
        // A reason may appear in the log or in a message box, depending on the action, so the note
        // is looked for in both.
        QStringList seen = t.logTexts();
        for (const auto &box : answerer.boxes)
            seen.append(box.text);
        QVERIFY2(seen.join(QLatin1Char('\n')).contains(note), qPrintable(seen.join(QLatin1String(" | "))));
    }
}

void tst_CommandLines::confirmationsDefaultToNo_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("choices");
    QTest::newRow("mass erase") << "erase" << QStringList{"link=UART", "erase=mass"};
    QTest::newRow("remove rdp") << "rdp" << QStringList{"link=UART"};
    // This question comes from closing the window and not from a button, so it needs no choices.
    QTest::newRow("close while busy") << "close" << QStringList{};
}

// Pressing Enter on a destructive question must not be a Yes.
void tst_CommandLines::confirmationsDefaultToNo()
{
    QFETCH(QString, action);
    QFETCH(QStringList, choices);

    MainWindowTester t;
    apply(t, choices);
    t.sent.clear();
    ModalAnswerer answerer;
    if (action == QLatin1String("close")) {
        // Busy is set by a direct call, so no job has to run. It is cleared again below, before
        // the window goes out of scope.
        t.w()->onBusy(true);
        t.w()->show();
        // close() returns false when the window ignores the close event, which shows that the
        // question was not taken as a Yes.
        QVERIFY(!t.w()->close());
        QVERIFY(t.w()->isVisible());
        t.w()->onBusy(false);
    } else {
        button(t, action)->click();
    }
    // One box, no more: a second question or a silent action would both be a change for the user.
    // `sent` must stay empty as the box got no Yes.
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().defaultButton, QMessageBox::No);
    QVERIFY(t.sent.isEmpty());
}

void tst_CommandLines::flashWithoutFileAsksForOne()
{
    MainWindowTester t;
    t.link(QStringLiteral("UART"));
    t.fileEdit()->clear();
    t.sent.clear();
    // No answer is queued, so the question counts as cancelled and the flash must end there
    // without a line.
    t.flashBtn()->click();
    QCOMPARE(t.files.asked.size(), 1);
    QCOMPARE(t.files.asked.first().caption, QStringLiteral("Chọn firmware"));
    QCOMPARE(t.files.asked.first().filter, QStringLiteral("Firmware (*.hex *.ihx *.bin);;Tất cả (*)"));
    QVERIFY(t.sent.isEmpty());
}

void tst_CommandLines::browseStartsBesideTheCurrentFileAndLoadsTheChoice()
{
    QTemporaryDir dir;
    // Neither path is created on disk. The start folder is worked out from the text in the field,
    // and the choice is loaded without a look at the file.
    const QString old = dir.filePath(QStringLiteral("old/app.hex"));
    const QString chosen = dir.filePath(QStringLiteral("new fw.hex"));
    MainWindowTester t;
    t.fileEdit()->setText(old);
    t.sent.clear();
    t.files.answer(chosen);
    t.browseBtn()->click();

    QCOMPARE(t.files.asked.size(), 1);
    QCOMPARE(t.files.asked.first().kind, FileQuestion::Kind::OpenFile);
    QCOMPARE(t.files.asked.first().path, dir.filePath(QStringLiteral("old")));
    QCOMPARE(t.fileEdit()->text(), QDir::toNativeSeparators(chosen));
    // Choosing a file sends "load" at once. The blank in "new fw.hex" brings the quotes.
    QCOMPARE(t.sent, QStringList{QStringLiteral("load \"%1\"").arg(QDir::toNativeSeparators(chosen))});
}

void tst_CommandLines::droppedFiles()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("one.hex"));
    const QString second = dir.filePath(QStringLiteral("two.hex"));
    const QString tricky = dir.filePath(QStringLiteral("a\";erase mass;\".hex"));

    MainWindowTester t;
    // One firmware fits the field, so the first of several dropped files is taken and the rest
    // give no line.
    t.drop({first, second, tricky});
    QCOMPARE(t.fileEdit()->text(), QDir::toNativeSeparators(first));
    QCOMPARE(t.sent, QStringList{QStringLiteral("load ") + first});

    // The name that would close the quotes and add a statement never reaches a line.
    t.sent.clear();
    // The refused name is first this time. The good one behind it is not taken instead, so nothing
    // is sent.
    t.drop({tricky, first});
    QVERIFY(t.sent.isEmpty());
    QVERIFY(t.logTexts().join(QLatin1Char('\n')).contains(QStringLiteral("erase mass")));
}

namespace {

// The file is closed, and so written out, when `file` goes out of scope on return. The caller can
// hand the path on at once.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace

void tst_CommandLines::esp32Lines()
{
    QTemporaryDir dir;
    // The window looks into these files, so they get real image content. Here a path alone is not
    // enough, unlike in the STM32 rows.
    const QString boot = writeFile(dir, QStringLiteral("bootloader.bin"), espbuild::esp32Bootloader());
    const QString table = writeFile(dir, QStringLiteral("partitions.bin"), espbuild::defaultPartitionTable());
    const QString app = writeFile(dir, QStringLiteral("app.bin"), espbuild::esp32App());

    MainWindowTester t;
    apply(t, {QStringLiteral("board=esp32"), QStringLiteral("link=ESP32")});
    t.sent.clear();
    {
        // An empty list says why in a box and sends nothing.
        ModalAnswerer answerer;
        t.flashBtn()->click();
        t.verifyBtn()->click();
        QVERIFY(t.sent.isEmpty());
        // One box for each of the two clicks: flash and verify check the list separately.
        QCOMPARE(answerer.boxes.size(), 2);
        QVERIFY(answerer.boxes.first().text.startsWith(QStringLiteral("Chưa có file nào được tích để nạp")));
    }

    // Just the application is added, yet the expected line also holds the bootloader and the
    // partition table. They are found beside it in the same folder and get their places at 0x1000
    // and 0x8000.
    t.espTable()->addFiles({app}, true);
    const QString files = QStringLiteral("loadbin 0x00001000 \"%1\" 0x00008000 \"%2\" 0x00010000 \"%3\"")
                              .arg(QDir::toNativeSeparators(boot), QDir::toNativeSeparators(table),
                                   QDir::toNativeSeparators(app));
    apply(t, {QStringLiteral("erase=auto"), QStringLiteral("verify=1"), QStringLiteral("after=--run")});
    t.flashBtn()->click();
    apply(t, {QStringLiteral("erase=mass"), QStringLiteral("verify=0"), QStringLiteral("after=")});
    t.flashBtn()->click();
    t.verifyBtn()->click();
    // Each line repeats the full loadbin part, so an action does not depend on what an earlier one
    // loaded. As on STM32, verify=0 adds --no-verify and an empty "after" adds nothing.
    QCOMPARE(t.sent, (QStringList{files + QStringLiteral("; flash --erase auto --run"),
                                  files + QStringLiteral("; flash --erase mass --no-verify"),
                                  files + QStringLiteral("; verify")}));
}

void tst_CommandLines::esp32DroppedFiles()
{
    QTemporaryDir dir;
    const QString app = writeFile(dir, QStringLiteral("app.bin"), espbuild::esp32App());
    const QString boot = writeFile(dir, QStringLiteral("boot loader.bin"), espbuild::esp32Bootloader());
    const QString tricky = writeFile(dir, QStringLiteral("x\";erase mass;\".bin"), espbuild::esp32App("x"));

    MainWindowTester t;
    apply(t, {QStringLiteral("board=esp32")});
    // On this board a drop may bring several files. The refused one is in the middle, to show that
    // the files after it are still taken.
    t.drop({boot, tricky, app});
    const QStringList rows = t.espTable()->saveState();
    // Two rows for three files: the name with the quote is left out, and the blank in "boot
    // loader.bin" is no obstacle.
    QCOMPARE(rows.size(), 2);
    QVERIFY(!rows.join(QLatin1Char('\n')).contains(QStringLiteral("erase mass")));
    // The files go to the table and not to the field for a single firmware, and adding them sends
    // no command.
    QVERIFY(t.fileEdit()->text().isEmpty());
    QVERIFY(t.sent.isEmpty());
}

QTEST_MAIN(tst_CommandLines)
#include "tst_commandlines.moc"
