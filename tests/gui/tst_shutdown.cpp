// The window with its real engine on the worker thread: lines run in order,
// Cancel stops a running line, and closing or destroying the window while
// lines run or wait never hangs.

#include "MainWindowTester.h"

#include <QElapsedTimer>

namespace {

constexpr int kLongSleep = 600000; // ten minutes, the longest "sleep"

} // namespace

class tst_Shutdown : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSettings::clear(); }

    void linesRunInOrder();
    void cancelEndsTheRunningLine();
    void destroyWithLinesQueued();
    void closeWhileBusy();
    void quitQuestionWithdrawnWhenTheWorkEnds();

private:
    TestSettings settings;
};

void tst_Shutdown::linesRunInOrder()
{
    MainWindowTester t({}, true);
    t.run(QStringLiteral("sleep 100"));
    t.run(QStringLiteral("help sleep"));
    QTRY_COMPARE(t.status(), QStringLiteral("OK: help sleep"));
    QVERIFY(!t.busy());
    const QStringList log = t.logTexts();
    QCOMPARE(log.size(), 1); // echoes are hidden
    QVERIFY(log.first().startsWith(QStringLiteral("sleep <ms>")));
    QVERIFY(!QApplication::overrideCursor());
}

void tst_Shutdown::cancelEndsTheRunningLine()
{
    MainWindowTester t({}, true);
    t.run(QStringLiteral("sleep %1").arg(kLongSleep));
    QTRY_VERIFY(t.busy());
    QVERIFY(t.cancelBtn()->isEnabled());
    t.cancelBtn()->click();
    QTRY_VERIFY(!t.busy());
    QCOMPARE(t.status(), QStringLiteral("Đã hủy"));
    QVERIFY(!t.cancelBtn()->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

// Each queued line would clear the cancel flag and sleep ten minutes; the
// destructor must drop them instead of waiting for them.
void tst_Shutdown::destroyWithLinesQueued()
{
    auto t = std::make_unique<MainWindowTester>(MainWindowTester::Tables(), true);
    for (int i = 0; i < 3; ++i)
        t->run(QStringLiteral("sleep %1").arg(kLongSleep));
    QTRY_VERIFY(t->busy());
    t.reset();
    QVERIFY(!QApplication::overrideCursor());
}

void tst_Shutdown::closeWhileBusy()
{
    auto t = std::make_unique<MainWindowTester>(MainWindowTester::Tables(), true);
    t->w()->show();
    t->run(QStringLiteral("sleep %1").arg(kLongSleep));
    t->run(QStringLiteral("sleep %1").arg(kLongSleep));
    QTRY_VERIFY(t->busy());
    {
        ModalAnswerer yes(QMessageBox::Yes);
        QVERIFY(t->w()->close());
        QCOMPARE(yes.boxes.size(), 1);
    }
    QVERIFY(QSettings().contains(QStringLiteral("iface")));
    t.reset();
}

// The user asked to close while a line ran and has not answered yet; the
// line ends (here: cancelled from elsewhere) and the window closes.
void tst_Shutdown::quitQuestionWithdrawnWhenTheWorkEnds()
{
    auto t = std::make_unique<MainWindowTester>(MainWindowTester::Tables(), true);
    t->w()->show();
    t->run(QStringLiteral("sleep %1").arg(kLongSleep));
    QTRY_VERIFY(t->busy());

    QStringList asked;
    bool leftOpen = false;
    QElapsedTimer sinceIdle;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (asked.isEmpty()) {
            asked.append(box->text());
            t->engine()->cancelFlag.exchange(true);
        }
        if (t->busy())
            return;
        if (!sinceIdle.isValid())
            sinceIdle.start();
        // Long after the work ended the question is still there: give up.
        if (sinceIdle.elapsed() > 10000) {
            leftOpen = true;
            box->reject();
        }
    });
    watch.start();
    const bool closed = t->w()->close();
    watch.stop();

    QCOMPARE(asked, QStringList{QStringLiteral("Đang nạp dở. Thoát sẽ để flash ở trạng thái dở dang. Vẫn thoát?")});
    QVERIFY(!leftOpen);
    QVERIFY(closed);
    QVERIFY(!t->w()->isVisible());
    QVERIFY(!t->busy());
    QVERIFY(QSettings().contains(QStringLiteral("iface")));
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(tst_Shutdown)
#include "tst_shutdown.moc"
