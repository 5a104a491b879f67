// The report window: its tabs and header, opening another file with the
// same load address, saving the report, refused files, and the main
// window's "Binary file" entry that opens it.

#include "AddressSpace.h"
#include "BinaryViewDialog.h"
#include "FileFaults.h"
#include "MainWindowTester.h"
#include "SavedReport.h"
#include "TestFiles.h"

#include <QTabWidget>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(KORVANE_FIXTURE_DIR "/") + name;
}

// Compared as a whole, so a changed suffix or a changed order in the dialog's filter must be
// repeated here. The main window's own question uses a shorter filter, spelled out in
// menuEntryAsksWithoutAFile.
const QString kFilter = QStringLiteral(
    "Hỗ trợ (*.hex *.ihx *.bin *.elf *.axf *.out *.o *.so *.so.* *.a *.lib *.map);;Firmware (*.hex *.ihx *.bin);;"
    "ELF (*.elf *.axf *.out *.o *.so *.so.*);;Thư viện tĩnh (*.a *.lib);;Linker map (*.map);;Tất cả (*)");

// A report window whose file questions are answered by the test: an answer is queued in files, and
// what the dialog asked is read from files.asked.
struct View {
    // Declared before dialog and so destroyed after it, since the dialog holds an asker taken from
    // this object.
    FileAnswers files;
    BinaryViewDialog dialog;

    View() { dialog.setFileAsker(files.asker()); }

    QTabWidget *tabs() const { return dialog.findChild<QTabWidget *>(); }
    // findChild gives the first label it meets, so the header has to stay the first QLabel in the
    // dialog.
    QLabel *header() const { return dialog.findChild<QLabel *>(); }
    QStringList titles() const
    {
        QStringList t;
        for (int i = 0; i < tabs()->count(); ++i)
            t << tabs()->tabText(i);
        return t;
    }
    // The cast is not checked: i must be a valid tab index and the page a QPlainTextEdit.
    QString tabText(int i) const { return qobject_cast<QPlainTextEdit *>(tabs()->widget(i))->toPlainText(); }
    // Finds a button by its exact visible text, or gives nullptr. The tests that click the result
    // at once rely on construction() having the same texts.
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
};

QString copyTo(const QTemporaryDir &dir, const QString &from, const QString &name)
{
    const QString to = dir.filePath(name);
    // QFile::copy does not overwrite, so a file left by an earlier data row or test would
    // otherwise stay in place of the new one.
    QFile::remove(to);
    QFile::copy(from, to);
    return to;
}

// Gives nullptr for no window and also for more than one, so comparing the result with a known
// window proves as well that no second one was made.
BinaryViewDialog *reportWindow(MainWindowTester &t)
{
    const QList<BinaryViewDialog *> all = t.w()->findChildren<BinaryViewDialog *>();
    return all.size() == 1 ? all.first() : nullptr;
}

QAction *binaryFileAction(MainWindowTester &t)
{
    for (QAction *a : t.w()->findChildren<QAction *>()) {
        if (a->text() == QLatin1String("Binary file"))
            return a;
    }
    return nullptr;
}

} // namespace

class tst_BinaryView : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so settings stored by one cannot change
    // the next.
    void init() { TestSettings::clear(); }

    void construction();
    void showsTheReport();
    void errorLeavesNoTabs();
    void openOtherKeepsTheBase();
    void save_data();
    void save();
    void failedSaveIsReported();
    void saveOntoAFullDisk();
    void refusedFile();
    void analysisOutOfMemory();
    void menuEntryOpensTheReport();
    void menuEntryAsksWithoutAFile();
    void menuEntryOnTheEsp32Board();

private:
    TestSettings settings;
    // One folder for the whole run: tests must use different file names or remove what they leave.
    QTemporaryDir dir;
};

void tst_BinaryView::construction()
{
    View v;
    QCOMPARE(v.dialog.windowTitle(), QStringLiteral("Binary file"));
    QCOMPARE(v.dialog.size(), QSize(1100, 720));
    QVERIFY(v.dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(v.header()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(v.tabs()->count(), 0);
    for (const char *text : {"Mở file khác...", "Lưu báo cáo...", "Đóng"})
        QVERIFY2(v.button(QString::fromUtf8(text)), text);

    // Saving before anything was shown asks nothing.
    v.dialog.saveReport();
    QVERIFY(v.files.asked.isEmpty());
}

void tst_BinaryView::showsTheReport()
{
    View v;
    const QString path = fixture(QStringLiteral("fw.elf"));
    v.dialog.showFile(path, 0x08000000);
    // The expected text comes from the same analysis the dialog uses, so the comparisons with r
    // check the display and not the analysis. The literal header start and tab titles below are
    // what pin the content.
    const BinaryReport::Result r = BinaryReport::analyze(path, 0x08000000);
    QCOMPARE(v.dialog.windowTitle(), QStringLiteral("Binary file - fw.elf"));
    QCOMPARE(v.header()->text(), BinaryReport::headerHtml(path, r));
    QVERIFY(v.header()->text().startsWith(QStringLiteral("<b>fw.elf</b> &nbsp;—&nbsp; ELF (elf32-littlearm)<br>")));
    QCOMPARE(v.titles(), (QStringList{"Tổng quan", "Vùng nhớ (segment)", "Section", "Symbol"}));
    for (int i = 0; i < v.tabs()->count(); ++i) {
        auto *view = qobject_cast<QPlainTextEdit *>(v.tabs()->widget(i));
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("mono"));
        QVERIFY(view->isReadOnly());
        QCOMPARE(view->lineWrapMode(), QPlainTextEdit::NoWrap);
        // Tabs and pages share their order, tab i showing page i; the title check above has
        // already fixed the number of tabs at four.
        QCOMPARE(view->toPlainText(), r.pages.at(i).text);
    }
    // A wait cursor set during the analysis must be gone again, or it would stay over the whole
    // application.
    QVERIFY(!QApplication::overrideCursor());
}

void tst_BinaryView::errorLeavesNoTabs()
{
    View v;
    // A good file comes first, so that the zero tabs below prove the old ones were removed and not
    // just that none were added.
    v.dialog.showFile(fixture(QStringLiteral("fw.hex")), 0);
    QCOMPARE(v.tabs()->count(), 2);
    // The name holds characters that mean something in HTML. The header must show them escaped, as
    // "a&amp;b &lt;gone&gt;.elf", while the window title is plain text and keeps them as they are.
    const QString missing = dir.filePath(QStringLiteral("a&b <gone>.elf"));
    v.dialog.showFile(missing, 0);
    QCOMPARE(v.tabs()->count(), 0);
    QCOMPARE(v.dialog.windowTitle(), QStringLiteral("Binary file - a&b <gone>.elf"));
    QVERIFY2(v.header()->text().startsWith(QStringLiteral("<b>%1</b><br>Lỗi: Không mở được ")
                                               .arg(QDir::toNativeSeparators(missing).toHtmlEscaped())),
             qPrintable(v.header()->text()));
    v.dialog.saveReport();
    QVERIFY(v.files.asked.isEmpty());
}

void tst_BinaryView::openOtherKeepsTheBase()
{
    View v;
    // The base differs from 0x08000000, the main window's fallback, so a base that was lost on the
    // way to the next file would show.
    v.dialog.showFile(fixture(QStringLiteral("fw.elf")), 0x20000000);
    // No answer is queued, so the question counts as cancelled, but it is still recorded. The
    // title checked below must then still name the first file.
    v.button(QStringLiteral("Mở file khác..."))->click(); // cancelled
    QCOMPARE(v.files.asked.size(), 1);
    QCOMPARE(v.files.asked.at(0).kind, FileQuestion::Kind::OpenFile);
    QCOMPARE(v.files.asked.at(0).caption, QStringLiteral("Chọn file nhị phân"));
    QCOMPARE(v.files.asked.at(0).path, QFileInfo(fixture(QStringLiteral("fw.elf"))).absolutePath());
    QCOMPARE(v.files.asked.at(0).filter, kFilter);
    QCOMPARE(v.dialog.windowTitle(), QStringLiteral("Binary file - fw.elf"));

    v.files.answer(fixture(QStringLiteral("fw.bin")));
    v.dialog.openOther();
    QCOMPARE(v.dialog.windowTitle(), QStringLiteral("Binary file - fw.bin"));
    // An ELF file carries its own addresses, a .bin has none: the address in this report can come
    // from nowhere but the base given with the first file.
    QVERIFY(v.tabText(0).contains(QStringLiteral("Địa chỉ nạp : 0x20000000 (file .bin")));
}

// The proposed name drops the last suffix and no more, then adds "_report.txt": "app.rev2.hex"
// becomes "app.rev2_report.txt".
void tst_BinaryView::save_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("elf") << "fw.elf" << "fw.elf" << "fw_report.txt";
    QTest::newRow("two dots") << "fw.hex" << "app.rev2.hex" << "app.rev2_report.txt";
    // ELF is told by its content, so a name without suffix has a report.
    QTest::newRow("no suffix") << "fw.elf" << "firmware" << "firmware_report.txt";
}

void tst_BinaryView::save()
{
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(QString, proposed);
    // Works on a copy in the temporary folder, because the proposed path is in the folder of the
    // file shown.
    const QString path = copyTo(dir, fixture(source), name);
    View v;
    v.dialog.showFile(path, 0x08000000);
    const QString target = dir.filePath(QStringLiteral("saved.txt"));
    v.files.answer(target);
    v.button(QStringLiteral("Lưu báo cáo..."))->click();
    QCOMPARE(v.files.asked.size(), 1);
    const FileQuestion q = v.files.asked.at(0);
    QCOMPARE(q.kind, FileQuestion::Kind::SaveFile);
    QCOMPARE(q.caption, QStringLiteral("Lưu báo cáo"));
    QCOMPARE(q.path, QDir(QFileInfo(path).absolutePath()).filePath(proposed));
    QCOMPARE(q.filter, QStringLiteral("Text (*.txt)"));

    const QByteArray saved = readFile(target);
    QCOMPARE(saved, savedReport(path, BinaryReport::analyze(path, 0x08000000)));
    // One block per tab, in tab order, after an empty line.
    qsizetype at = 0;
    for (const QString &title : v.titles()) {
        // The search starts at the heading found last. A missing heading gives -1, one out of
        // order is not found from here on, and a repeated title finds itself again; all three fail
        // the check next > at. The first heading cannot be at 0 either, so some text must come
        // before it.
        const qsizetype next = saved.indexOf(QStringLiteral("\n\n===== %1 =====\n").arg(title).toUtf8(), at);
        QVERIFY2(next > at, qPrintable(title));
        at = next;
    }
    // The file is UTF-8 without a byte order mark.
    QVERIFY(!saved.startsWith("\xEF\xBB\xBF"));
    // The next data row saves to the same path, and a file left here could hide that its save
    // wrote nothing.
    QFile::remove(target);
}

// A target that cannot be written (here a folder) gives the warning with
// the reason; nothing is written.
void tst_BinaryView::failedSaveIsReported()
{
    View v;
    v.dialog.showFile(fixture(QStringLiteral("fw.hex")), 0);
    const QString folder = dir.filePath(QStringLiteral("a_folder"));
    QVERIFY(QDir().mkpath(folder));
    v.files.answer(folder);
    // Must exist before saveReport(): the warning is modal, and without someone to answer it the
    // call would not return.
    ModalAnswerer answerer(QMessageBox::Ok);
    v.dialog.saveReport();
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.at(0).text, QStringLiteral("Không ghi được %1: không phải file thường").arg(folder));
    QCOMPARE(answerer.boxes.at(0).icon, QMessageBox::Warning);
    QVERIFY(QFileInfo(folder).isDir());
}

// A report larger than the room left on the disk: the save, written piece
// by piece, fails with the system's reason and leaves the earlier file as
// it was, with nothing else beside it.
void tst_BinaryView::saveOntoAFullDisk()
{
#ifndef Q_OS_LINUX
    QSKIP("needs tmpfs or a file size limit");
#else
    View v;
    v.dialog.showFile(fixture(QStringLiteral("analysis/libc_nano.a")), 0);
    QVERIFY(v.tabs()->count() > 0);
    // Leaves 64 KiB of room, so the report of the library must stay larger than 65536 bytes for
    // the save to fail.
    FullDisk disk(64 * 1024);
    const QString path = disk.filePath(QStringLiteral("report.txt"));
    QVERIFY(writeFile(path, "earlier report"));
    v.files.answer(path);
    ModalAnswerer answerer(QMessageBox::Ok);
    {
        // The fault lasts until the closing brace, so the read-back and the listing below run
        // without it.
        const auto fault = disk.fault();
        v.dialog.saveReport();
    }
    QCOMPARE(answerer.boxes.size(), 1);
    const QString prefix = QStringLiteral("Không ghi được %1: ").arg(path);
    // The wording of the reason belongs to the system, so the check asks just that something
    // follows the prefix.
    QVERIFY2(answerer.boxes.first().text.startsWith(prefix) && answerer.boxes.first().text.size() > prefix.size(),
             qPrintable(answerer.boxes.first().text));
    QCOMPARE(readFile(path), QByteArray("earlier report"));
    // The list must hold the report alone: a temporary file left behind by the broken save would
    // show up here.
    QCOMPARE(disk.files(), QStringList{QStringLiteral("report.txt")});
#endif
}

// An analysis that runs out of memory on the GUI thread shows its error and
// no tab; the window lives on and shows the next file.
void tst_BinaryView::analysisOutOfMemory()
{
#if !defined(Q_OS_LINUX) || defined(KORVANE_ASAN)
    QSKIP("needs an address-space limit, which the address sanitizer does not bear");
#else
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    // 256 << 20 is 268435456 bytes, 256 MiB, but the file is sparse and takes hardly any disk
    // space.
    QVERIFY(writeSparseFile(big, qint64(256) << 20));
    View v;
    v.dialog.showFile(fixture(QStringLiteral("fw.hex")), 0);
    QVERIFY(v.tabs()->count() > 0);
    {
        // Room for 96 MiB more, well below the 256 MiB of the file. The limit ends with the
        // braces, so the checks and the next showFile() have memory again.
        AddressSpaceRoom room(quint64(96) << 20);
        v.dialog.showFile(big, 0);
    }
    QCOMPARE(v.tabs()->count(), 0);
    QVERIFY2(v.header()->text().endsWith(QStringLiteral("<br>Lỗi: Không đủ bộ nhớ để lập báo cáo của file này")),
             qPrintable(v.header()->text()));
    v.dialog.showFile(fixture(QStringLiteral("fw.hex")), 0);
    QCOMPARE(v.tabs()->count(), 2);
#endif
}

void tst_BinaryView::refusedFile()
{
#ifdef Q_OS_UNIX
    View v;
    const QString fifo = dir.filePath(QStringLiteral("fifo.hex"));
    // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here.
    // The file must be refused by its type before a plain open, or the test would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    v.dialog.showFile(fifo, 0);
    QCOMPARE(v.tabs()->count(), 0);
    QVERIFY(v.header()->text().endsWith(QStringLiteral(": không phải file thường")));
#else
    QSKIP("FIFOs are a POSIX matter");
#endif
}

void tst_BinaryView::menuEntryOpensTheReport()
{
    MainWindowTester t;
    QAction *entry = binaryFileAction(t);
    QVERIFY(entry);
    QVERIFY(entry->isEnabled());
    QVERIFY(!reportWindow(t));
    // The spaces around the path and the address are deliberate: both fields must be trimmed
    // before use.
    t.fileEdit()->setText(QStringLiteral("  %1  ").arg(fixture(QStringLiteral("fw.bin"))));
    t.loadAddrEdit()->setText(QStringLiteral(" 0x20000000 "));
    entry->trigger();
    BinaryViewDialog *view = reportWindow(t);
    QVERIFY(view);
    // The field names a file that exists, so the entry must open it without a question.
    QVERIFY(t.files.asked.isEmpty());
    QVERIFY(view->isVisible());
    QCOMPARE(view->parentWidget(), t.w());
    QCOMPARE(view->windowTitle(), QStringLiteral("Binary file - fw.bin"));
    auto *tabs = view->findChild<QTabWidget *>();
    // Looks up the first tab anew on each call, because showing a file again may replace the
    // pages; a kept page pointer could dangle.
    auto layout = [tabs] { return qobject_cast<QPlainTextEdit *>(tabs->widget(0))->toPlainText(); };
    QVERIFY(layout().contains(QStringLiteral("Địa chỉ nạp : 0x20000000 (file .bin")));

    // Reused, with the address read again; an unusable one falls back.
    for (const char *address : {"garbage", "0x100000000", ""}) {
        // The three are no number, one more than the largest 32-bit address 0xFFFFFFFF, and
        // nothing at all. The window showed 0x20000000 before the loop, so a value kept from the
        // last good address would be noticed.
        t.loadAddrEdit()->setText(QString::fromLatin1(address));
        entry->trigger();
        QCOMPARE(reportWindow(t), view);
        QVERIFY2(layout().contains(QStringLiteral("Địa chỉ nạp : 0x08000000 (file .bin")), address);
    }
    // The window asks through the main window's asker too.
    t.files.answer(fixture(QStringLiteral("fw.hex")));
    view->openOther();
    QCOMPARE(t.files.asked.size(), 1);
    QCOMPARE(view->windowTitle(), QStringLiteral("Binary file - fw.hex"));
}

void tst_BinaryView::menuEntryAsksWithoutAFile()
{
    MainWindowTester t;
    // A path to a file that does not exist counts as no file: the entry asks, and starts from an
    // empty path instead of this one.
    t.fileEdit()->setText(dir.filePath(QStringLiteral("not_there.hex")));
    binaryFileAction(t)->trigger(); // cancelled
    QCOMPARE(t.files.asked.size(), 1);
    QCOMPARE(t.files.asked.at(0).caption, QStringLiteral("Chọn file nhị phân"));
    QCOMPARE(t.files.asked.at(0).path, QString());
    QCOMPARE(t.files.asked.at(0).filter,
             QStringLiteral("Hỗ trợ (*.hex *.ihx *.bin *.elf *.axf *.out *.o *.so *.so.* *.a *.lib *.map);;Tất cả (*)"));
    // Cancelling must not leave an empty report window behind.
    QVERIFY(!reportWindow(t));

    t.fileEdit()->clear();
    t.files.answer(fixture(QStringLiteral("fw.map")));
    binaryFileAction(t)->trigger();
    QVERIFY(reportWindow(t));
    QCOMPARE(reportWindow(t)->windowTitle(), QStringLiteral("Binary file - fw.map"));
}

void tst_BinaryView::menuEntryOnTheEsp32Board()
{
    MainWindowTester t;
    // The file field still names fw.hex when the board changes. The title at the end must be
    // app.elf, which shows that on this board the entry takes its file from the table and not from
    // the field.
    t.fileEdit()->setText(fixture(QStringLiteral("fw.hex")));
    t.boardCombo()->setCurrentIndex(t.boardCombo()->findData(QStringLiteral("esp32")));
    const QString app = copyTo(dir, fixture(QStringLiteral("fw.elf")), QStringLiteral("app.elf"));
    t.espTable()->addFiles({app}, false);
    binaryFileAction(t)->trigger();
    QVERIFY(reportWindow(t));
    QCOMPARE(reportWindow(t)->windowTitle(), QStringLiteral("Binary file - app.elf"));
}

QTEST_MAIN(tst_BinaryView)
#include "tst_binaryview.moc"
