/*
 * Drives a SerialPlotDialog with text lines and millisecond timestamps, then checks the resulting
 * series, table, colours, time range and saved picture. Input goes through the dialog's own calls
 * (addLine, setNow, refreshTable, savePicture), while SerialPlotDialogTester reaches the widgets
 * inside it. Series are created by the lines themselves, so row and series indexes follow the
 * order in which names first appear. Colours and the time window persist through QSettings, which
 * is therefore state shared between tests and is cleared before each one. File questions are
 * answered by FileAnswers and message boxes by ModalAnswerer, both set up before the call that
 * needs them.
 */
#include "MainWindowTester.h"
#include "PlotWidget.h"
#include "SerialPlotDialogTester.h"

#include <QImage>
#include <QTableWidget>

namespace {

QColor choice(int index)
{
    return SerialPlotDialog::colorChoices().at(index).color;
}

} // namespace

class TestSerialPlotDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so a colour or window
    // stored by one cannot change the defaults expected by the next.
    void init() { TestSettings::clear(); }

    void firstLineCreatesSeries();
    void storedColours_data();
    void storedColours();
    void pickedColourIsStoredByName();
    void sixthSeriesStartsOverAtRed();
    void seriesStopAtTheCap_data();
    void seriesStopAtTheCap();
    void untickedRowHidesTheCurve();
    void clearKeepsSeries();
    void hiddenWindowStillCollects();
    void timeWindow_data();
    void timeWindow();
    void pause();
    void savePicture();
    void failedSaveIsReported();

private:
    TestSettings settings;
};

void TestSerialPlotDialog::firstLineCreatesSeries()
{
    FileAnswers files;
    SerialPlotDialog d(files.asker());
    SerialPlotDialogTester t(d);
    d.show();
    QTRY_COMPARE(t.statusLabel()->text(), QStringLiteral("Đang chờ dữ liệu số..."));

    d.addLine(1500, "temp: 25.3, hum: 60");
    d.addLine(1600, "no numbers here");
    // Brings the table up to date at once, so the value and status checks below need no waiting.
    d.refreshTable();
    QCOMPARE(t.table()->rowCount(), 2);
    QCOMPARE(t.table()->item(0, 0)->text(), QStringLiteral("temp"));
    QCOMPARE(t.table()->item(1, 0)->text(), QStringLiteral("hum"));
    QCOMPARE(t.table()->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(t.color(0), choice(0));
    QCOMPARE(t.color(1), choice(1));
    QCOMPARE(t.colorCombo(1)->currentText(), QStringLiteral("Xanh lá"));
    QCOMPARE(t.colorCombo(1)->count(), 5);
    QCOMPARE(t.value(0), QStringLiteral("25.3"));
    QCOMPARE(t.value(1), QStringLiteral("60"));
    // Two samples, not three lines: the line without numbers adds neither a series nor a sample.
    QCOMPARE(t.statusLabel()->text(), QStringLiteral("2 đường, 2 mẫu"));
    // Points carry seconds, so the 1500 ms timestamp becomes x = 1.5.
    QCOMPARE(t.plot()->seriesList().at(0).points, QList<QPointF>{QPointF(1.5, 25.3)});

    // The same names come back to the same series.
    d.addLine(1700, "hum=61 temp=26");
    QCOMPARE(t.table()->rowCount(), 2);
    // hum now comes first in the line and uses "=", yet it still lands in series 1: matching goes
    // by name, not by position.
    QCOMPARE(t.plot()->seriesList().at(1).points.constLast(), QPointF(1.7, 61));
}

void TestSerialPlotDialog::storedColours_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("stored colour wins") << "plot/color/temp" << QVariant(3) << 3;
    QTest::newRow("above the list clamps to the last") << "plot/color/temp" << QVariant(9) << 4;
    QTest::newRow("below the list clamps to red") << "plot/color/temp" << QVariant(-3) << 0;
    // Text converts to the integer 0, which is the index of red.
    QTest::newRow("not a number reads as red") << "plot/color/temp" << QVariant("blue") << 0;
    QTest::newRow("other names do not count") << "plot/color/Temp" << QVariant(3) << 0;
}

void TestSerialPlotDialog::storedColours()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    // Must be stored before addLine(), because the series takes its colour when the line creates
    // it.
    QSettings().setValue(key, stored);
    // The braces matter: with parentheses, this would declare a function taking a function, not a
    // dialog.
    SerialPlotDialog d{FileAsker()};
    SerialPlotDialogTester t(d);
    d.addLine(0, "temp: 1");
    QCOMPARE(t.color(0), choice(expected));
    QCOMPARE(t.colorCombo(0)->currentIndex(), expected);
}

void TestSerialPlotDialog::pickedColourIsStoredByName()
{
    {
        SerialPlotDialog d{FileAsker()};
        SerialPlotDialogTester t(d);
        // Bare numbers get the names "Data 1" and "Data 2" and take rows 0 and 1, so the acc
        // series below is row 2.
        d.addLine(0, "1 2");
        d.addLine(0, "acc [g]: 0.98");
        t.colorCombo(0)->setCurrentIndex(4);
        t.colorCombo(2)->setCurrentIndex(1);
        QCOMPARE(t.color(0), choice(4));
        // Names are percent-encoded in the key: a space becomes %20, and brackets become %5B and
        // %5D.
        QCOMPARE(QSettings().value(QStringLiteral("plot/color/Data%201")).toInt(), 4);
        QCOMPARE(QSettings().value(QStringLiteral("plot/color/acc%20%5Bg%5D")).toInt(), 1);
        // Only a picked colour is written; a default one leaves no key behind.
        QVERIFY(!QSettings().contains(QStringLiteral("plot/color/Data%202")));
    }
    // A fresh dialog, built after the first is destroyed, can know the colour only from the
    // settings. Its single bare number is "Data 1" again.
    SerialPlotDialog d{FileAsker()};
    SerialPlotDialogTester t(d);
    d.addLine(0, "9");
    QCOMPARE(t.color(0), choice(4));
}

void TestSerialPlotDialog::sixthSeriesStartsOverAtRed()
{
    SerialPlotDialog d{FileAsker()};
    SerialPlotDialogTester t(d);
    // Seven series over five colours: index 5 wraps to 0 and index 6 to 1.
    d.addLine(0, "1 2 3 4 5 6 7");
    QCOMPARE(t.table()->rowCount(), 7);
    QCOMPARE(t.color(4), choice(4));
    QCOMPARE(t.color(5), choice(0));
    QCOMPARE(t.color(6), choice(1));
}

void TestSerialPlotDialog::seriesStopAtTheCap_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QString>("last");
    QList<QByteArray> named;
    for (int i = 0; i < SerialPlotDialog::kMaxSeries + 8; ++i)
        named.append("n" + QByteArray::number(i) + ": " + QByteArray::number(i));
    // These names count from 0, so with a cap of 32 the last one kept is n31; the bare numbers
    // below count from 1 and end at "Data 32".
    QTest::newRow("a new name on every line") << named << "n31";
    QByteArray numbers;
    for (int i = 0; i < SerialPlotDialog::kMaxSeries + 8; ++i)
        numbers += QByteArray::number(i) + ' ';
    QTest::newRow("more numbers in a line than the cap") << QList<QByteArray>{numbers} << "Data 32";
}

// Names past the cap are dropped, once said in the status line; the series
// that exist keep taking samples.
void TestSerialPlotDialog::seriesStopAtTheCap()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QString, last);
    SerialPlotDialog d{FileAsker()};
    SerialPlotDialogTester t(d);
    d.show();
    for (const QByteArray &line : std::as_const(lines))
        d.addLine(0, line);
    d.refreshTable();
    const int cap = SerialPlotDialog::kMaxSeries;
    QCOMPARE(t.plot()->seriesList().size(), cap);
    QCOMPARE(t.table()->rowCount(), cap);
    QCOMPARE(t.plot()->seriesList().constLast().name, last);
    // Values dropped with their names are not counted as samples either.
    QCOMPARE(t.sampleCount(), cap);
    QCOMPARE(t.statusLabel()->text(), QStringLiteral("%1 đường (tối đa), %2 mẫu; các tên mới bị bỏ qua").arg(cap).arg(cap));

    // One line mixes a known name with a new one: the known series gets (1, 7), the new name is
    // dropped, and the count grows by one.
    d.addLine(1000, last.toUtf8() + ": 7 ignored: 8");
    QCOMPARE(t.plot()->seriesList().constLast().points.constLast(), QPointF(1, 7));
    QCOMPARE(t.sampleCount(), cap + 1);
}

void TestSerialPlotDialog::untickedRowHidesTheCurve()
{
    SerialPlotDialog d{FileAsker()};
    SerialPlotDialogTester t(d);
    d.addLine(0, "a: 1 b: 2");
    t.table()->item(1, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(t.plot()->seriesList().at(0).visible);
    QVERIFY(!t.plot()->seriesList().at(1).visible);
    QCOMPARE(t.table()->rowCount(), 2);
    t.table()->item(1, 0)->setCheckState(Qt::Checked);
    QVERIFY(t.plot()->seriesList().at(1).visible);
}

void TestSerialPlotDialog::clearKeepsSeries()
{
    SerialPlotDialog d{FileAsker()};
    SerialPlotDialogTester t(d);
    d.show();
    d.addLine(0, "a: 1 b: 2");
    // A colour other than the default, so the check after clearing shows that the pick survived.
    t.colorCombo(0)->setCurrentIndex(3);
    t.clearBtn()->click();
    QCOMPARE(t.value(0), QStringLiteral("-"));
    QCOMPARE(t.value(1), QStringLiteral("-"));
    QCOMPARE(t.statusLabel()->text(), QStringLiteral("2 đường, 0 mẫu"));
    d.addLine(10, "b: 5");
    d.refreshTable();
    QCOMPARE(t.table()->rowCount(), 2);
    QCOMPARE(t.value(1), QStringLiteral("5"));
    QCOMPARE(t.color(0), choice(3));
    QCOMPARE(t.statusLabel()->text(), QStringLiteral("2 đường, 1 mẫu"));
}

void TestSerialPlotDialog::hiddenWindowStillCollects()
{
    SerialPlotDialog d{FileAsker()};
    SerialPlotDialogTester t(d);
    d.addLine(0, "x: 3.25");
    QCOMPARE(t.plot()->seriesList().size(), 1);
    QCOMPARE(t.value(0), QString()); // the table waits until it is shown
    d.show();
    // Showing the window fills the table without another line or a refreshTable() call, so this
    // polls until the value appears.
    QTRY_COMPARE(t.value(0), QStringLiteral("3.25"));
    QCOMPARE(t.statusLabel()->text(), QStringLiteral("1 đường, 1 mẫu"));
}

void TestSerialPlotDialog::timeWindow_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("seconds");
    QTest::newRow("nothing stored: 30 s") << QVariant() << 30;
    QTest::newRow("whole history") << QVariant(0) << 0;
    QTest::newRow("5 minutes") << QVariant(300) << 300;
    QTest::newRow("no such item: the first") << QVariant(45) << 10;
    // A plain conversion would give 0, which is the whole-history item, so text has to be told
    // apart from a stored 0.
    QTest::newRow("not a number: the first") << QVariant("soon") << 10;
}

void TestSerialPlotDialog::timeWindow()
{
    QFETCH(QVariant, stored);
    QFETCH(int, seconds);
    // An invalid variant stands for an absent key, so nothing is written for that row.
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("plot/window"), stored);
    {
        SerialPlotDialog d{FileAsker()};
        SerialPlotDialogTester t(d);
        QCOMPARE(t.windowCombo()->currentData().toInt(), seconds);
        d.addLine(2000, "v: 1");
        d.setNow(100000);
        const PlotWidget::Range r = t.plot()->currentRange();
        QCOMPARE(r.x1, 100.0);
        // With 30 s the range starts at 100 - 30 = 70; with 0 it starts at the first sample, 2000
        // ms = 2.0.
        QCOMPARE(r.x0, seconds > 0 ? 100.0 - seconds : 2.0);

        // No data row starts at 60, so this is a real change of item each time and gets stored.
        t.windowCombo()->setCurrentIndex(t.windowCombo()->findData(60));
        QCOMPARE(t.plot()->currentRange().x0, 40.0);
    }
    QCOMPARE(QSettings().value(QStringLiteral("plot/window")).toInt(), 60);
}

void TestSerialPlotDialog::pause()
{
    SerialPlotDialog d{FileAsker()};
    SerialPlotDialogTester t(d);
    d.setNow(5000);
    t.pauseBtn()->click();
    QCOMPARE(t.pauseBtn()->text(), QStringLiteral("Tiếp tục"));
    d.addLine(9000, "v: 1");
    // The sample at 9 s is taken in, but the right edge stays at the 5 s where the pause began.
    QCOMPARE(t.plot()->currentRange().x1, 5.0);
    t.pauseBtn()->click();
    QCOMPARE(t.pauseBtn()->text(), QStringLiteral("Tạm dừng"));
    // Resuming jumps to 9 s without another setNow() or sample, so time kept advancing behind the
    // pause.
    QCOMPARE(t.plot()->currentRange().x1, 9.0);
}

void TestSerialPlotDialog::savePicture()
{
    FileAnswers files;
    SerialPlotDialog d(files.asker());
    SerialPlotDialogTester t(d);
    d.show();
    // The saved size is compared with a later grab of the plot, so the window should have its
    // layout before saving.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.addLine(0, "v: 1");

    // No answer is queued yet, which FileAnswers treats as a cancelled question.
    d.savePicture(); // cancelled
    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(files.asked.at(0).kind, FileQuestion::Kind::SaveFile);
    QCOMPARE(files.asked.at(0).caption, QStringLiteral("Lưu ảnh biểu đồ"));
    QCOMPARE(files.asked.at(0).path, QStringLiteral("plot.png"));
    QCOMPARE(files.asked.at(0).filter, QStringLiteral("Ảnh PNG (*.png)"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("graph.png"));
    files.answer(path);
    ModalAnswerer boxes;
    d.savePicture();
    // A successful save raises no message box.
    QVERIFY(boxes.boxes.isEmpty());
    QImage saved;
    QVERIFY(saved.load(path, "PNG"));
    QCOMPARE(saved.size(), t.plot()->grab().size());
}

void TestSerialPlotDialog::failedSaveIsReported()
{
    FileAnswers files;
    SerialPlotDialog d(files.asker());
    QTemporaryDir dir;
    // A folder in place of the file.
    files.answer(dir.path());
    // Has to exist before savePicture(), since the warning is raised and answered inside that
    // call.
    ModalAnswerer boxes;
    d.savePicture();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("Không ghi được %1").arg(QDir::toNativeSeparators(dir.path())));
    QCOMPARE(boxes.boxes.at(0).icon, QMessageBox::Warning);
}

// Supplies main() with a QApplication; the .moc include is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(TestSerialPlotDialog)
#include "tst_serialplotdialog.moc"
