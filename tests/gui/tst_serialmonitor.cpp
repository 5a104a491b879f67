// The serial monitor on a real pseudo-terminal: the test plays the device on
// the master side.

#include "FileAccess.h"
#include "MainWindowTester.h"
#include "PtyPair.h"
#include "SerialMonitorTester.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// QSKIP returns from the function it stands in, so this belongs in the test function itself,
// before anything that uses the pty; in a helper the test would carry on.
#define REQUIRE_PTY(pty) \
    if (!(pty).ok())     \
    QSKIP("no pseudo-terminal on this system")

// An entry without a description is listed under its bare name, one with a description as "name -
// description".
PortEntry port(const QString &name, const QString &description = QString())
{
    PortEntry p;
    p.name = name;
    p.description = description;
    return p;
}

// One monitor window on a port table, answering its file questions; the
// window deletes itself when closed.
class Monitor
{
public:
    explicit Monitor(QList<PortEntry> initial = {}, const QString &preferred = QString())
        : ports(std::move(initial))
    {
        SerialMonitorDialog::Environment env;
        // The window asks again at every scan and gets the table as it is then, so a test changes
        // ports and clicks rescan. The lambda holds this, so the Monitor has to outlive its
        // window, which the destructor sees to.
        env.ports = [this] { return ports; };
        env.files = files.asker();
        // The window is not shown here; tests that need layout, scrolling or painting show it
        // themselves.
        window = new SerialMonitorDialog(preferred, env);
    }
    // The window may already have deleted itself after a close. The QPointer is then null and the
    // delete does nothing.
    ~Monitor() { delete window; }

    SerialMonitorTester t() const { return SerialMonitorTester(window); }

    // Opens the pty's slave at the current settings.
    bool open(const PtyPair &pty)
    {
        // Replaces the whole table by the pty, so after the rescan it is the one port to choose.
        // The open button is a toggle: called while a port is open, this would close it instead.
        ports = {port(pty.slaveName, QStringLiteral("pty"))};
        t().rescanBtn()->click();
        t().openBtn()->click();
        return t().isOpen();
    }

    // The same with the window on screen, as a flood meets it.
    bool openShown(const PtyPair &pty)
    {
        window->show();
        return open(pty);
    }

    QList<PortEntry> ports;
    FileAnswers files;
    QPointer<SerialMonitorDialog> window;
};

// What the window writes to the port goes out as the event loop runs.
QByteArray written(const PtyPair &pty, qsizetype count)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Stops when enough bytes are there or after 5 seconds, and returns what has arrived. Too few
    // or too many bytes then show up in the caller's comparison, and a test does not hang.
    while (out.size() < count && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        out += pty.drain();
    }
    return out;
}

// Plays a device at 2 Mbaud: stream goes out at 200,000 bytes a second, in
// 2 ms slices of 400 bytes; true once the window has counted all of it.
bool sendAt2Mbaud(const PtyPair &pty, const SerialMonitorTester &t, const QByteArray &stream)
{
    // Set by the device thread and read by the waiting main thread, hence atomic. It stays false
    // when a send fails, and the wait then runs into its time limit.
    std::atomic<bool> written{false};
    // The device needs its own thread: the window reads in the main thread's event loop, and a
    // sender in that same thread would hold up the reading it depends on.
    std::unique_ptr<QThread> device(QThread::create([&] {
        QElapsedTimer clock;
        clock.start();
        for (qsizetype at = 0; at < stream.size(); at += 400) {
            // One byte takes 5000 ns at 200,000 bytes a second, so the slice at offset 400 is due
            // after 2 ms. Slices are timed from the start and not from one another, so a late one
            // is caught up and the average rate holds.
            while (clock.nsecsElapsed() < qint64(at) * 5000)
                QThread::usleep(200);
            if (!pty.send(stream.mid(at, 400)))
                return;
        }
        written = true;
    }));
    device->start();
    // Runs the event loop while waiting, so the window can read. The byte count is compared with
    // the stream's size, so the monitor must not have received anything before.
    const bool counted = QTest::qWaitFor([&] { return written && t.rxBytes() == stream.size(); }, 60000);
    // The thread uses stream, pty and written by reference, so it has to end before this function
    // returns, also after a timeout.
    device->wait();
    return counted;
}

// Matched against the first ten characters of a log line: seconds with three decimals, filled up
// with blanks on the left.
const QRegularExpression kTimeColumn(QStringLiteral("^ *\\d+\\.\\d{3}$"));

} // namespace

// The tests use the dialog's own widgets through SerialMonitorTester, whose log() gives whole
// lines and entries() the same lines without the time column.
class TestSerialMonitor : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row, so stored settings of one
    // do not change the defaults another expects.
    void init() { TestSettings::clear(); }

    void logLineLayout_data();
    void logLineLayout();
    void receivesLinesAndPrompts();
    void receivedBytesStayPlainText();
    void hexView();
    void send_data();
    void send();
    void emptySend();
    void portVanishesWhileOpen();
    void closeHandsOutThePartialLine();
    void stallDoesNotCutALine();
    void openRefusals_data();
    void openRefusals();
    void portThatDoesNotOpen();
    void portList();
    void settingsPersist();
    void autoScroll();
    void logKeepsTheNewestLines();
    void logKeepsNoUndoHistory();
    void saveLog();
    void failedSaveIsReported();
    void graphButtonShowsThePlotter();
    void mainWindowOpensOneMonitor();
    void feedAt2MbaudLosesNothing();
    void newNameOnEveryLine();

private:
    TestSettings settings;
};

void TestSerialMonitor::logLineLayout_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("line");
    // Time takes ten columns, then two blanks, the direction and two blanks: the text starts in
    // column 16. 1234 ms becomes "1.234" behind five blanks.
    QTest::newRow("received") << qint64(1234) << "RX" << "     1.234  RX  text";
    // A negative time leaves time and direction blank, so the text still lines up with the row
    // above it.
    QTest::newRow("hex continuation") << qint64(-1) << "" << QString(16, QLatin1Char(' ')) + "text";
    QTest::newRow("note") << qint64(61000) << "--" << "    61.000  --  text";
}

void TestSerialMonitor::logLineLayout()
{
    QFETCH(qint64, ms);
    QFETCH(QString, direction);
    QFETCH(QString, line);
    Monitor m;
    // Goes straight to the log, so neither a port nor a pty is needed.
    m.t().appendLine(ms, direction, QStringLiteral("text"));
    QCOMPARE(m.t().log(), QStringList{line});
}

void TestSerialMonitor::receivesLinesAndPrompts()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    Monitor m;
    QVERIFY(m.open(pty));
    const SerialMonitorTester t = m.t();
    QCOMPARE(t.entries(), QStringList{"--  Đã mở " + pty.slaveName + " @ 115200 baud, 8N1"});
    QCOMPARE(t.openBtn()->text(), QStringLiteral("Đóng cổng"));
    // Port, baud and format are locked while the port is open, as they take effect when it is
    // opened.
    QVERIFY(!t.portCombo()->isEnabled() && !t.baudCombo()->isEnabled() && !t.formatCombo()->isEnabled());
    QVERIFY(t.sendEdit()->isEnabled() && t.sendBtn()->isEnabled());

    // 18 bytes: 10 of text, CR LF, a lone LF and 5 more of text. CR LF counts as one line break,
    // so the lone LF ends an empty line, which is logged too.
    QVERIFY(pty.send("temp: 25.3\r\n\nhum=6"));
    QTRY_COMPARE(t.statsLabel()->text(), QStringLiteral("RX: 18 byte   TX: 0 byte"));
    QCOMPARE(t.rxBytes(), 18);
    // "hum=6" has been counted but has no line break yet, so it is held back until the idle time
    // has passed.
    QCOMPARE(t.entries().mid(1), QStringList({"RX  temp: 25.3", "RX  "}));
    // A prompt without a line break shows once the device is quiet.
    QTRY_COMPARE(t.entries().mid(1), QStringList({"RX  temp: 25.3", "RX  ", "RX  hum=6"}));
    for (const QString &line : t.log())
        QVERIFY2(kTimeColumn.match(line.left(10)).hasMatch(), qPrintable(line));

    QCOMPARE(t.plot().table()->rowCount(), 2);
    // One sample from the full line and one from the prompt: a line handed out by the idle flush
    // reaches the plotter like any other.
    QCOMPARE(t.plot().sampleCount(), 2);
    QCOMPARE(t.plot().plot()->seriesList().at(1).points.constLast().y(), 6.0);
}

void TestSerialMonitor::receivedBytesStayPlainText()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    Monitor m;
    QVERIFY(m.open(pty));
    const SerialMonitorTester t = m.t();
    // Markup, an entity, a paragraph separator and a fake log line.
    QVERIFY(pty.send("<b>x</b>&lt;\xe2\x80\xa9     9.999  --  Đã đóng\x1b[2J\n"));
    QTRY_COMPARE(t.log().size(), 2);
    QCOMPARE(t.entries().at(1), QStringLiteral("RX  <b>x</b>&lt;\\u2029     9.999  --  Đã đóng\\x1B[2J"));
}

void TestSerialMonitor::hexView()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    Monitor m;
    const SerialMonitorTester t = m.t();
    // Set before opening, so that the first bytes already arrive in the hex view.
    t.hexCheck()->setChecked(true);
    QVERIFY(m.open(pty));
    QByteArray chunk = "v: 1\nv: 2\n";
    chunk += QByteArray(30, 'x');
    QVERIFY(pty.send(chunk));
    // 40 bytes at 16 a row make rows of 16, 16 and 8, and with the opening note four lines. The
    // first row holds the 10 bytes of text and six of the x.
    QTRY_COMPARE(t.log().size(), 4);
    QCOMPARE(t.rxBytes(), 40);
    const QStringList log = t.log();
    QCOMPARE(log.size(), 4);
    QVERIFY(kTimeColumn.match(log.at(1).left(10)).hasMatch());
    QCOMPARE(log.at(1).mid(10), QStringLiteral("  RX  76 3A 20 31 0A 76 3A 20 32 0A 78 78 78 78 78 78"));
    // Only the first row of a chunk has a time and direction; the others begin with 16 blanks.
    QCOMPARE(log.at(2), QString(16, QLatin1Char(' ')) + QStringLiteral("78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78"));
    QCOMPARE(log.at(3), QString(16, QLatin1Char(' ')) + QStringLiteral("78 78 78 78 78 78 78 78"));
    // The lines inside still reach the plotter.
    QCOMPARE(t.plot().sampleCount(), 2);
}

void TestSerialMonitor::send_data()
{
    // The index in the line ending box: 0 adds nothing, 1 LF, 2 CR and 3 both.
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no ending") << 0 << false << "hello" << QByteArray("hello") << "TX  hello";
    QTest::newRow("LF") << 1 << false << "hello" << QByteArray("hello\n") << "TX  hello\\x0A";
    QTest::newRow("CR") << 2 << false << "hello" << QByteArray("hello\r") << "TX  hello\\x0D";
    QTest::newRow("CR+LF") << 3 << false << "hello" << QByteArray("hello\r\n") << "TX  hello\\x0D\\x0A";
    // The hex box changes how the sent bytes are logged, not how the typed text is read: "AT" with
    // LF goes out as three bytes and is logged as 41 54 0A.
    QTest::newRow("hex view logs the bytes, sends the text")
        << 1 << true << "AT" << QByteArray("AT\n") << "TX  41 54 0A";
    // One character but two bytes on the wire, and the TX counter below counts the bytes.
    QTest::newRow("sent as UTF-8") << 0 << false << "é" << QByteArray("\xc3\xa9") << "TX  é";
}

void TestSerialMonitor::send()
{
    QFETCH(int, ending);
    QFETCH(bool, hex);
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QFETCH(QString, logged);

    PtyPair pty;
    REQUIRE_PTY(pty);
    Monitor m;
    const SerialMonitorTester t = m.t();
    t.lineEndCombo()->setCurrentIndex(ending);
    t.hexCheck()->setChecked(hex);
    QVERIFY(m.open(pty));
    t.sendEdit()->setText(text);
    // Return in the edit sends just as the button does; the button is used in the test of empty
    // sends.
    QTest::keyClick(t.sendEdit(), Qt::Key_Return);
    // Has to come first: it runs the event loop, without which the bytes would not leave the
    // window.
    QCOMPARE(written(pty, wire.size()), wire);
    QCOMPARE(t.txBytes(), wire.size());
    QCOMPARE(t.entries().constLast(), logged);
    QCOMPARE(t.statsLabel()->text(), QStringLiteral("RX: 0 byte   TX: %1 byte").arg(wire.size()));
    // The edit is emptied after a send, ready for the next command.
    QVERIFY(t.sendEdit()->text().isEmpty());
}

void TestSerialMonitor::emptySend()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    Monitor m;
    const SerialMonitorTester t = m.t();
    // Without an ending an empty text comes to zero bytes: nothing is written, counted or logged,
    // and the opening note remains the one entry.
    t.lineEndCombo()->setCurrentIndex(0);
    QVERIFY(m.open(pty));
    t.sendBtn()->click();
    QCOMPARE(t.txBytes(), 0);
    QCOMPARE(t.log().size(), 1);

    // With an ending the same empty edit has something to send, a bare line break, which many
    // devices take as Enter.
    t.lineEndCombo()->setCurrentIndex(1);
    t.sendBtn()->click();
    QCOMPARE(written(pty, 1), QByteArray("\n"));
    QCOMPARE(t.txBytes(), 1);

    // Closed: nothing is sent.
    t.openBtn()->click();
    t.sendEdit()->setText(QStringLiteral("x"));
    // The edit is disabled while the port is closed and would not take a key press, so its signal
    // is raised directly. The handler itself has to refuse, and the typed text must survive that.
    QMetaObject::invokeMethod(t.sendEdit(), "returnPressed");
    QCOMPARE(t.txBytes(), 1);
    QCOMPARE(t.sendEdit()->text(), QStringLiteral("x"));
}

void TestSerialMonitor::portVanishesWhileOpen()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    Monitor m;
    const SerialMonitorTester t = m.t();
    QVERIFY(m.open(pty));
    QVERIFY(pty.send("partial"));
    QTRY_COMPARE(t.rxBytes(), 7);
    // Closing the master hangs up the line, which the open slave sees as a device pulled out.
    pty.closeMaster();
    QTRY_VERIFY(!t.isOpen());
    // The text received before the loss is logged first, although its line was not finished, and
    // the note with the reason comes after it.
    QCOMPARE(t.entries().mid(1), QStringList({"RX  partial", "--  Đã đóng " + pty.slaveName
                                                                  + ": mất kết nối (thiết bị bị rút?)"}));
    QCOMPARE(t.openBtn()->text(), QStringLiteral("Mở cổng"));
    QVERIFY(t.portCombo()->isEnabled() && t.baudCombo()->isEnabled() && t.formatCombo()->isEnabled());
    QVERIFY(!t.sendEdit()->isEnabled() && !t.sendBtn()->isEnabled());
    // The hung-up line reports no more: the log stays as it is.
    QTest::qWait(100);
    // The opening note, the partial line and the closing note; a repeated error report would add
    // to them.
    QCOMPARE(t.log().size(), 3);
}

void TestSerialMonitor::closeHandsOutThePartialLine()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    Monitor m;
    const SerialMonitorTester t = m.t();
    QVERIFY(m.open(pty));
    QVERIFY(pty.send("x: 5"));
    QTRY_COMPARE(t.rxBytes(), 4);
    // The click has to follow directly on the wait above. With time to spare the idle flush would
    // hand the line out, and the close would have nothing left to do.
    t.openBtn()->click(); // before the idle flush
    QCOMPARE(t.entries().mid(1), QStringList({"RX  x: 5", "--  Đã đóng " + pty.slaveName}));
    // The value 5 is plotted as well, since the last line goes the same way as a complete one.
    QCOMPARE(t.plot().sampleCount(), 1);

    // Reopening starts the splitter afresh; the counters keep counting.
    QVERIFY(m.open(pty));
    // The line break in front must not bring "x: 5" back: it ends an empty line, and only "x: 6"
    // adds a sample. The six bytes here and the four from before make the 10 counted below.
    QVERIFY(pty.send("\nx: 6\n"));
    QTRY_COMPARE(t.entries().constLast(), QStringLiteral("RX  x: 6"));
    QCOMPARE(t.plot().sampleCount(), 2);
    QCOMPARE(t.rxBytes(), 10);
}

void TestSerialMonitor::stallDoesNotCutALine()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    Monitor m;
    const SerialMonitorTester t = m.t();
    QVERIFY(m.open(pty));
    QVERIFY(pty.send("x: 12"));
    QTRY_COMPARE(t.rxBytes(), 5);
    // The rest of the line arrives while the window is busy for longer than
    // the idle time; the idle tick then runs before the port's notice.
    QVERIFY(pty.send("34\n"));
    // msleep blocks this thread together with its event loop, where qWait would let the window
    // read the rest in the meantime.
    QThread::msleep(300);
    // Were the line cut here, the log would show "x: 12" and "34" as two lines and the plotter
    // would get 12 instead of 1234. The tick has to take in what is waiting at the port before it
    // decides that the device is quiet.
    t.idleTick();
    QTRY_COMPARE(t.rxBytes(), 8);
    QTRY_COMPARE(t.entries().mid(1), QStringList{"RX  x: 1234"});
    QCOMPARE(t.plot().sampleCount(), 1);
}

void TestSerialMonitor::openRefusals_data()
{
    QTest::addColumn<bool>("withPort");
    QTest::addColumn<QString>("baud");
    // The text of the message box; empty when opening is expected to succeed.
    QTest::addColumn<QString>("box");
    QTest::newRow("no port") << false << "115200"
                             << "Chưa có cổng COM. Cắm USB-UART (hoặc board có cổng COM ảo) rồi bấm ↻.\n"
                                "Lưu ý: ST-LINK/V2 loại USB stick không có cổng COM.";
    QTest::newRow("zero") << true << "0" << "Baud không hợp lệ: 0";
    QTest::newRow("negative") << true << "-9600" << "Baud không hợp lệ: -9600";
    QTest::newRow("letters") << true << "fast" << "Baud không hợp lệ: fast";
    // Digits throughout, but above 2147483647, so the conversion to int fails.
    QTest::newRow("beyond int") << true << "3000000000" << "Baud không hợp lệ: 3000000000";
    // The blanks are removed when the text is read as a number, as the opening note with 57600
    // shows.
    QTest::newRow("blanks around are fine") << true << " 57600 " << "";
}

void TestSerialMonitor::openRefusals()
{
    QFETCH(bool, withPort);
    QFETCH(QString, baud);
    QFETCH(QString, box);
    PtyPair pty;
    REQUIRE_PTY(pty);
    // The table is passed to the constructor, so the port is listed without a rescan.
    Monitor m(withPort ? QList<PortEntry>{port(pty.slaveName)} : QList<PortEntry>{});
    const SerialMonitorTester t = m.t();
    t.baudCombo()->setCurrentText(baud);
    // Has to exist before the click: a message box is modal and would otherwise wait for a user.
    ModalAnswerer boxes;
    t.openBtn()->click();
    QCOMPARE(t.isOpen(), box.isEmpty());
    QCOMPARE(boxes.boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(boxes.boxes.at(0).text, box);
        // Having no port is a normal state and gets an information box; an unusable baud rate is a
        // wrong entry and gets a warning.
        QCOMPARE(boxes.boxes.at(0).icon, withPort ? QMessageBox::Warning : QMessageBox::Information);
        QVERIFY(t.log().isEmpty());
    } else {
        QCOMPARE(t.entries(), QStringList{"--  Đã mở " + pty.slaveName + " @ 57600 baud, 8N1"});
    }
}

void TestSerialMonitor::portThatDoesNotOpen()
{
    Monitor m({port(QStringLiteral("/dev/korvane-no-such-port"))});
    const SerialMonitorTester t = m.t();
    // A failure of the port itself is written to the log and not shown in a box, so no
    // ModalAnswerer is set up here.
    t.openBtn()->click();
    QVERIFY(!t.isOpen());
    QCOMPARE(t.log().size(), 1);
    // The reason between the checked beginning and end comes from the system and is left open.
    QVERIFY2(t.entries().at(0).startsWith(QStringLiteral("--  Không mở được /dev/korvane-no-such-port: ")),
             qPrintable(t.entries().at(0)));
    QVERIFY(t.entries().at(0).endsWith(QStringLiteral(" (cổng có thể đang được tool khác hoặc cửa sổ chính dùng)")));
    QCOMPARE(t.openBtn()->text(), QStringLiteral("Mở cổng"));
    t.openBtn()->click(); // may try again
    // The failed attempt left the button as it was, so the second click tries to open again and
    // adds its own line.
    QCOMPARE(t.log().size(), 2);
}

void TestSerialMonitor::portList()
{
    const QList<PortEntry> three{port(QStringLiteral("COM10"), QStringLiteral("USB")), port(QStringLiteral("COM2")),
                                 port(QStringLiteral("COM9"))};
    {
        Monitor m(three, QStringLiteral("COM9"));
        const SerialMonitorTester t = m.t();
        QCOMPARE(t.portCombo()->count(), 3);
        // Sorted by number, not by character: plain string order would put COM10 before COM2. The
        // table itself is given unsorted.
        QCOMPARE(t.portCombo()->itemText(0), QStringLiteral("COM2"));
        QCOMPARE(t.portCombo()->itemText(2), QStringLiteral("COM10 - USB"));
        QCOMPARE(t.portCombo()->currentData().toString(), QStringLiteral("COM9"));
        // A rescan keeps the chosen port when it is still there.
        t.portCombo()->setCurrentIndex(2);
        // Index 1 of the table is COM2, though it stands first in the box. COM10 therefore moves
        // from entry 2 to entry 1, and the selection has to follow the port and not the index.
        m.ports.removeAt(1);
        t.rescanBtn()->click();
        QCOMPARE(t.portCombo()->count(), 2);
        QCOMPARE(t.portCombo()->currentData().toString(), QStringLiteral("COM10"));
    }
    {
        // Without a preferred port the last monitor's port is taken.
        Monitor m(three);
        // The monitor before this one ended with COM10 selected, and that name was stored.
        QCOMPARE(m.t().portCombo()->currentData().toString(), QStringLiteral("COM10"));
    }
    {
        Monitor m(three, QStringLiteral("COM77"));
        // COM77 is not in the list, so the first entry, COM2, is selected.
        QCOMPARE(m.t().portCombo()->currentIndex(), 0);
    }
    {
        Monitor m({}, QStringLiteral("COM9"));
        // With nothing to select the box shows its placeholder, even though a port was asked for.
        QCOMPARE(m.t().portCombo()->currentIndex(), -1);
        QCOMPARE(m.t().portCombo()->placeholderText(), QStringLiteral("Không có cổng COM nào đang hoạt động"));
    }
    // An empty port list stores no port: the last one stays.
    QCOMPARE(QSettings().value(QStringLiteral("monitor/port")).toString(), QStringLiteral("COM2"));
}

void TestSerialMonitor::settingsPersist()
{
    {
        Monitor m;
        const SerialMonitorTester t = m.t();
        // The settings were cleared by init(), so these are the built-in defaults.
        QCOMPARE(t.baudCombo()->currentText(), QStringLiteral("115200"));
        QCOMPARE(t.formatCombo()->currentText(), QStringLiteral("8N1"));
        QCOMPARE(t.lineEndCombo()->currentData().toString(), QStringLiteral("\n"));
        QVERIFY(!t.hexCheck()->isChecked());
        QVERIFY(t.autoScrollCheck()->isChecked());
        QCOMPARE(t.statsLabel()->text(), QStringLiteral("RX: 0 byte   TX: 0 byte"));

        // Typed with a leading blank to show that the text is stored as entered; blanks are dealt
        // with on opening.
        t.baudCombo()->setCurrentText(QStringLiteral(" 250000"));
        t.formatCombo()->setCurrentIndex(2);
        t.lineEndCombo()->setCurrentIndex(3);
        t.hexCheck()->setChecked(true);
        t.autoScrollCheck()->setChecked(false);
    }
    QSettings s;
    QCOMPARE(s.value(QStringLiteral("monitor/baud")).toString(), QStringLiteral(" 250000"));
    // The format is stored as the parity's value and the line ending as its characters, not as box
    // indexes, so a changed order of entries would not alter their meaning.
    QCOMPARE(s.value(QStringLiteral("monitor/format")).toInt(), int(QSerialPort::OddParity));
    QCOMPARE(s.value(QStringLiteral("monitor/lineEnd")).toString(), QStringLiteral("\r\n"));
    // The monitor had no ports, so there was no choice to store.
    QVERIFY(!s.contains(QStringLiteral("monitor/port")));
    {
        Monitor m;
        const SerialMonitorTester t = m.t();
        QCOMPARE(t.baudCombo()->currentText(), QStringLiteral(" 250000"));
        QCOMPARE(t.formatCombo()->currentText(), QStringLiteral("8O1"));
        QCOMPARE(t.lineEndCombo()->currentIndex(), 3);
        QVERIFY(t.hexCheck()->isChecked());
        QVERIFY(t.autoScrollCheck()->isChecked()); // not stored
    }
    // Neither value matches an entry: 7 is no parity of QSerialPort and LF CR is not offered. Both
    // boxes then take their first entry, which for the line ending is not the default of LF.
    s.setValue(QStringLiteral("monitor/format"), 7);
    s.setValue(QStringLiteral("monitor/lineEnd"), QStringLiteral("\n\r"));
    Monitor m;
    QCOMPARE(m.t().formatCombo()->currentIndex(), 0);
    QCOMPARE(m.t().lineEndCombo()->currentIndex(), 0);
}

void TestSerialMonitor::autoScroll()
{
    Monitor m;
    const SerialMonitorTester t = m.t();
    m.window->show();
    // The scroll bar gets its range from the laid-out view, so the window has to be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(m.window));
    for (int i = 0; i < 200; ++i)
        t.appendLine(i, QStringLiteral("RX"), QString::number(i));
    QScrollBar *bar = t.logView()->verticalScrollBar();
    // The positions used below only mean something if 5 is clearly not the bottom.
    QVERIFY(bar->maximum() > 10);
    QCOMPARE(bar->value(), bar->maximum());

    // Scrolled up with auto-scroll off: the view stays.
    t.autoScrollCheck()->setChecked(false);
    bar->setValue(5);
    t.appendLine(1, QStringLiteral("RX"), QStringLiteral("more"));
    // Whoever has scrolled up to read keeps their place while lines go on arriving.
    QCOMPARE(bar->value(), 5);
    // At the bottom it follows, also with auto-scroll off.
    bar->setValue(bar->maximum());
    t.appendLine(1, QStringLiteral("RX"), QStringLiteral("more"));
    QCOMPARE(bar->value(), bar->maximum());
    // Auto-scroll on brings the newest line into view from anywhere.
    t.autoScrollCheck()->setChecked(true);
    bar->setValue(5);
    // Switching the box on does not have to scroll by itself; the next line does, even from
    // position 5.
    t.appendLine(1, QStringLiteral("RX"), QStringLiteral("more"));
    QCOMPARE(bar->value(), bar->maximum());
}

void TestSerialMonitor::logKeepsTheNewestLines()
{
    Monitor m;
    const SerialMonitorTester t = m.t();
    QStringList texts;
    for (int i = 0; i < SerialMonitorDialog::kMaxLogBlocks + 7; ++i)
        texts.append(QString::number(i));
    // Two batches, so the limit has to hold across calls and not just within one. Seven lines too
    // many push out 0 to 6, which makes 7 the oldest.
    t.appendBatch(texts.mid(0, 30000));
    t.appendBatch(texts.mid(30000));
    QStringList log = t.entries();
    QCOMPARE(log.size(), SerialMonitorDialog::kMaxLogBlocks);
    QCOMPARE(log.constFirst(), QStringLiteral("RX  7"));
    QCOMPARE(log.constLast(), "RX  " + texts.constLast());
    t.appendLine(2, QStringLiteral("--"), QStringLiteral("note"));
    log = t.entries();
    QCOMPARE(log.size(), SerialMonitorDialog::kMaxLogBlocks);
    // A single line obeys the same limit: the note pushes out 7.
    QCOMPARE(log.constFirst(), QStringLiteral("RX  8"));
}

// Every append and trim would be an undo step: the history would grow with
// the received data and outlive the trimmed lines.
void TestSerialMonitor::logKeepsNoUndoHistory()
{
    Monitor m;
    const SerialMonitorTester t = m.t();
    const QTextDocument *doc = t.logView()->document();
    QStringList texts;
    for (int i = 0; i < SerialMonitorDialog::kMaxLogBlocks / 2; ++i)
        texts.append(QString::number(i));
    // Three halves go half a log over the limit, so old lines are trimmed as well as new ones
    // added.
    for (int round = 0; round < 3; ++round)
        t.appendBatch(texts);
    t.appendLine(1, QStringLiteral("--"), QStringLiteral("note"));
    QCOMPARE(t.log().size(), SerialMonitorDialog::kMaxLogBlocks);
    QCOMPARE(doc->availableUndoSteps(), 0);

    // Emptying the document must not switch the history back on, so appending and checking are
    // repeated after it.
    t.clearBtn()->click();
    t.appendBatch(texts);
    QCOMPARE(doc->availableUndoSteps(), 0);
    QVERIFY(!doc->isUndoRedoEnabled());
}

void TestSerialMonitor::saveLog()
{
    Monitor m;
    const SerialMonitorTester t = m.t();
    t.appendLine(1234, QStringLiteral("RX"), QStringLiteral("température 21"));
    t.appendLine(-1, QString(), QStringLiteral("0A"));

    // No answer has been prepared, so the file question counts as cancelled. It is still recorded,
    // which lets its caption, suggested name and filter be checked.
    t.saveBtn()->click(); // cancelled
    QCOMPARE(m.files.asked.size(), 1);
    QCOMPARE(m.files.asked.at(0).kind, FileQuestion::Kind::SaveFile);
    QCOMPARE(m.files.asked.at(0).caption, QStringLiteral("Lưu dữ liệu"));
    QCOMPARE(m.files.asked.at(0).path, QStringLiteral("serial_log.txt"));
    QCOMPARE(m.files.asked.at(0).filter, QStringLiteral("Text (*.txt)"));
    // A cancelled save leaves no note in the log.
    QCOMPARE(t.log().size(), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    // Queued before the click, as the question is asked and answered while the click is handled.
    m.files.answer(path);
    t.saveBtn()->click();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Written as UTF-8 with the columns of the view, lines joined by LF and none after the last.
    // The note about saving is added afterwards and so is not in the file.
    QCOMPARE(file.readAll(), QByteArray("     1.234  RX  temp\xc3\xa9rature 21\n                0A"));
    QCOMPARE(t.entries().constLast(), "--  Đã lưu vào " + QDir::toNativeSeparators(path));

    // Clearing empties the log only.
    t.clearBtn()->click();
    QVERIFY(t.log().isEmpty());
}

void TestSerialMonitor::failedSaveIsReported()
{
    Monitor m;
    const SerialMonitorTester t = m.t();
    t.appendLine(1, QStringLiteral("RX"), QStringLiteral("x"));
    QTemporaryDir dir;
    // A folder exists but cannot be written as a file, which makes the save fail without depending
    // on access rights.
    m.files.answer(dir.path()); // a folder, not a file
    ModalAnswerer boxes;
    t.saveBtn()->click();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.at(0).icon, QMessageBox::Warning);
    QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("Không ghi được %1: %2").arg(dir.path(), FileAccess::notRegularFileReason()));
    // The log is untouched by the failure: no note claims that it was saved.
    QCOMPARE(t.log().size(), 1);
}

void TestSerialMonitor::graphButtonShowsThePlotter()
{
    Monitor m;
    const SerialMonitorTester t = m.t();
    // The plot window exists from the start and is merely hidden, so samples can reach it before
    // the button is first clicked.
    QVERIFY(!t.plotDialog()->isVisible());
    t.plotBtn()->click();
    QVERIFY(t.plotDialog()->isVisible());
    // Being a child of the monitor, it is deleted together with it.
    QCOMPARE(t.plotDialog()->parent(), m.window.data());
    t.plotDialog()->close(); // only hides
    QVERIFY(!t.plotDialog()->isVisible());
    QVERIFY(m.window);
}

void TestSerialMonitor::mainWindowOpensOneMonitor()
{
    MainWindowTester::Tables tables;
    tables.ports = {MainWindowTester::port(QStringLiteral("COM3")), MainWindowTester::port(QStringLiteral("COM7"))};
    MainWindowTester mw(tables);
    mw.ifaceCombo()->setCurrentIndex(mw.ifaceCombo()->findData(QStringLiteral("uart")));
    // Selects COM7, so the monitor's port can be told apart from the first entry.
    mw.portCombo()->setCurrentIndex(1);
    QAction *action = nullptr;
    // The action is found by its text in the menu bar, so renaming it has to be followed here.
    for (QAction *a : mw.w()->menuBar()->actions()) {
        if (a->text() == QStringLiteral("Tx/Rx"))
            action = a;
    }
    QVERIFY(action && action->isEnabled());

    action->trigger();
    // Searches again on each call, since monitors come and go during the test.
    auto monitors = [&] { return mw.w()->findChildren<SerialMonitorDialog *>(); };
    QCOMPARE(monitors().size(), 1);
    QPointer<SerialMonitorDialog> first = monitors().at(0);
    QVERIFY(first->isVisible());
    QCOMPARE(SerialMonitorTester(first).portCombo()->currentData().toString(), QStringLiteral("COM7"));
    action->trigger();
    QCOMPARE(monitors().size(), 1);
    // The second trigger brought back the same window and did not replace it by a new one.
    QCOMPARE(monitors().at(0), first.data());

    // Closed, it deletes itself; the next one takes the port selected now.
    first->close();
    // The window deletes itself later from the event loop, so its pointer is null only after some
    // waiting.
    QTRY_VERIFY(!first);
    mw.portCombo()->setCurrentIndex(0);
    action->trigger();
    QCOMPARE(monitors().size(), 1);
    QCOMPARE(SerialMonitorTester(monitors().at(0)).portCombo()->currentData().toString(), QStringLiteral("COM3"));
    monitors().at(0)->close();
    QTRY_VERIFY(monitors().isEmpty());

    // Over ST-LINK the monitor takes its own last port.
    QSettings().setValue(QStringLiteral("monitor/port"), QStringLiteral("COM7"));
    mw.ifaceCombo()->setCurrentIndex(mw.ifaceCombo()->findData(QStringLiteral("stlink")));
    action->trigger();
    QCOMPARE(SerialMonitorTester(monitors().at(0)).portCombo()->currentData().toString(), QStringLiteral("COM7"));
}

// 200,000 bytes a second, the rate of 2 Mbaud, through the pty into the
// window: every byte is counted and every line becomes a sample.
void TestSerialMonitor::feedAt2MbaudLosesNothing()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    Monitor m;
    const SerialMonitorTester t = m.t();
    // Shown, so that painting the log competes with the reading as it does in use.
    QVERIFY(m.openShown(pty));

    // The lines come to 213,560 bytes, a little over one second at this rate, and carry two values
    // each: 24000 samples in two series.
    constexpr int kLines = 12000;
    QByteArray stream;
    for (int i = 0; i < kLines; ++i)
        stream += "adc: " + QByteArray::number(i % 4096) + ", t=" + QByteArray::number(i) + "\n";
    QVERIFY(sendAt2Mbaud(pty, t, stream));
    QCOMPARE(t.rxBytes(), stream.size());
    QCOMPARE(t.plot().sampleCount(), 2 * kLines);
    QCOMPARE(t.plot().plot()->seriesList().size(), 2);
    // The last line is "adc: 3807, t=11999", 19 bytes with its line break. The last 20 bytes
    // therefore begin with the break before it, and the split gives an empty part, the line and an
    // empty part: index 1. The retry gives the log time to catch up with the byte counter.
    QTRY_COMPARE(t.entries().constLast(), "RX  " + QString::fromLatin1(stream.right(20).split('\n').at(1)));
}

// A device that invents a name on every line: the plotter stops at its cap
// of series while the port and the log take every byte.
void TestSerialMonitor::newNameOnEveryLine()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    Monitor m;
    const SerialMonitorTester t = m.t();
    QVERIFY(m.openShown(pty));
    // The plot window is open as well, so its table and curves have to keep up with the new names.
    t.plotBtn()->click();

    constexpr int kLines = 3000;
    QByteArray stream;
    for (int i = 0; i < kLines; ++i)
        stream += "n" + QByteArray::number(i) + "_" + QByteArray::number(i % 100) + ": " + QByteArray::number(i) + "\n";
    QVERIFY(sendAt2Mbaud(pty, t, stream));
    const int cap = SerialPlotDialog::kMaxSeries;
    // The cap holds for the plot and the table alike, and the names beyond it are reported in the
    // status text checked below.
    QCOMPARE(t.plot().plot()->seriesList().size(), cap);
    QCOMPARE(t.plot().table()->rowCount(), cap);
    QTRY_VERIFY(t.plot().statusLabel()->text().endsWith(QStringLiteral("các tên mới bị bỏ qua")));
    // Every byte reached the log (a line that a stall cut in two still
    // joins up).
    const auto received = [&t] {
        QString text;
        for (const QString &entry : t.entries()) {
            // Takes received lines alone, leaving out notes such as the opening one; the four
            // characters cut off are the direction and its two blanks.
            if (entry.startsWith(QLatin1String("RX  ")))
                text += entry.mid(4);
        }
        return text;
    };
    // Both sides are compared without line breaks, so the place of a cut does not matter but the
    // order and number of the bytes do. This needs the whole stream to fit into the log, whose
    // oldest lines are dropped at its limit.
    QTRY_COMPARE(received(), QString::fromLatin1(QByteArray(stream).replace('\n', "")));
}

QTEST_MAIN(TestSerialMonitor)
#include "tst_serialmonitor.moc"
