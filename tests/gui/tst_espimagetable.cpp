/*
 * Tests the table that collects ESP32 .bin files, works out what each one is and where it is
 * loaded, and turns the checked rows into a loadbin line. The helpers write generated firmware
 * into temporary folders, hand the paths to an EspImageTable and read the result back from its
 * cells, item data and message signal. One test passes the generated line on to CommandEngine to
 * prove that both sides agree on quoting and order. The rows also go through saveState, QSettings
 * and restoreState. QSettings is shared by all tests, so it is redirected once before the first
 * test and cleared before each case.
 */
#include "CommandEngine.h"
#include "EspImage.h"
#include "EspImageBuilder.h"
#include "EspImageTable.h"
#include "FileAnswers.h"
#include "FileFaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace espbuild;
using EspImage::Kind;

namespace {

using Messages = QList<QPair<int, QString>>;

QString vi(const char *text)
{
    return QString::fromUtf8(text);
}

// Contents by name, the way build folders hold them.
QByteArray contentFor(const QString &name)
{
    // Lower-casing lets a name such as BOOTLOADER.bin get the same bytes as its lower-case form,
    // which the test of names in any case needs.
    const QString lower = name.toLower();
    // This test must come before the bootloader one: "bootloader-merged.bin" contains both words
    // and has to hold a merged image.
    if (lower.contains("merged"))
        return merged(0x1000, esp32Bootloader(), defaultPartitionTable(), esp32App());
    if (lower.contains("bootloader"))
        return esp32Bootloader();
    if (lower.contains("partitions"))
        return defaultPartitionTable();
    if (lower.startsWith("boot_app0"))
        return QByteArray(0x2000, char(0xFF));
    if (lower.startsWith("notes"))
        return QByteArray("release notes, not firmware");
    return esp32App();
}

// A temporary directory, optionally with a subfolder whose name is part of the test. The files
// vanish with the object, so it has to stay alive as long as a table may read them again.
class Folder
{
public:
    explicit Folder(const QString &sub = QString())
        : dir(temp.path() + (sub.isEmpty() ? QString() : "/" + sub))
    {
        QDir().mkpath(dir);
    }
    // Opening with WriteOnly truncates, so writing a name twice replaces its contents; the
    // partition table test relies on that. A failed write aborts the run, so it cannot pass for a
    // fault in the table.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir + "/" + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QString write(const QString &name) const { return write(name, contentFor(name)); }
    // Builds the path without creating anything, which is how a test names a missing file or the
    // place for a FIFO.
    QString path(const QString &name) const { return dir + "/" + name; }

    // Must stay declared before dir: members are initialised in declaration order, and dir is
    // built from temp.path().
    QTemporaryDir temp;
    QString dir;
};

// Copies the level and text of each recorded message, so that a whole sequence can be compared at
// once and an extra message fails the test as well. Level 1 comes with companions that were added,
// level 2 with refusals and problems.
Messages messagesOf(const QSignalSpy &spy)
{
    Messages out;
    for (const QList<QVariant> &args : spy)
        out.append({args.at(0).toInt(), args.at(1).toString()});
    return out;
}

// "mono" is the object name the tree is looked up by; a tree with another name would give null
// here.
QTreeWidget *treeOf(EspImageTable &table)
{
    return table.findChild<QTreeWidget *>("mono");
}

QPushButton *button(EspImageTable &table, const QString &text)
{
    for (QPushButton *b : table.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    qFatal("no button %s", qPrintable(text));
    return nullptr;
}

// Reads from top to bottom, so comparing a column also checks the order of the rows.
QStringList column(EspImageTable &table, int col)
{
    QStringList out;
    QTreeWidget *tree = treeOf(table);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out.append(tree->topLevelItem(i)->text(col));
    return out;
}

// Finds the row by the file name shown in column 0 and takes the first match. A missing row ends
// the run instead of returning null. The pointer is good until that row is removed.
QTreeWidgetItem *row(EspImageTable &table, const QString &fileName)
{
    QTreeWidget *tree = treeOf(table);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == fileName)
            return tree->topLevelItem(i);
    qFatal("no row %s", qPrintable(fileName));
    return nullptr;
}

// Typing into the address cell, as the editor commits it.
void type(EspImageTable &table, const QString &fileName, const QString &text)
{
    // Setting the text of an item makes the tree emit itemChanged, as a committed edit does, so
    // the table's own handling of typed addresses runs.
    row(table, fileName)->setText(3, text);
}

bool isAuto(EspImageTable &table, const QString &fileName)
{
    // The user role of the address column holds whether the address was chosen by the table (true)
    // or not. Automatic rows may be moved by a partition table; the others stay put.
    return row(table, fileName)->data(3, Qt::UserRole).toBool();
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

class TestEspImageTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void appPullsItsCompanions_data();
    void appPullsItsCompanions();
    void rowsShowTheAnalysis();
    void addingAgainAddsNothing();
    void onlyTheAddressCellOpensAnEditor();
    void unreadableAndUnknownFiles();
    void specialFilesAreRefused();
    void typedAddress_data();
    void typedAddress();
    void partitionTableMovesAutomaticApps();
    void loadCommandIsReadAsPairs();
    void loadCommandErrors();
    void unsafePathsAreRefused_data();
    void unsafePathsAreRefused();
    void saveAndRestoreThroughTheSettings();
    void restoreDropsDeletedAndMalformedRows();
    void browseStartsInAndRemembersTheLastFolder();
    void currentFileAndRemoveAll();

private:
    // A member, so that the folder the settings are redirected to exists until the last test is
    // done.
    QTemporaryDir settingsDir;
};

void TestEspImageTable::initTestCase()
{
    // All of this must run before the first QSettings object is made: the default constructor
    // takes the organization and application names, and setPath applies to objects created
    // afterwards. Without it the tests would clear real user settings.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("korvane");
    QCoreApplication::setApplicationName("Korvane");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
}

void TestEspImageTable::init()
{
    QSettings().clear();
}

void TestEspImageTable::appPullsItsCompanions_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("pulled");

    // Adding the app brings in the bootloader and the partition table from its folder. Both merged
    // images stay out, although one has "bootloader" in its name, and so does the text file. The
    // rows are expected in address order: 0x1000, 0x8000, 0x10000.
    QTest::newRow("plain build, merged image skipped")
        << QStringList{"app.bin", "bootloader.bin", "partitions.bin", "app-merged.bin", "bootloader-merged.bin",
                       "notes.txt"}
        << "app.bin"
        << QStringList{"bootloader.bin", "partitions.bin", "app.bin"}
        << QStringList{"0x00001000", "0x00008000", "0x00010000"} << "bootloader.bin, partitions.bin";
    // Companions may carry the sketch name as a prefix. boot_app0.bin lies in the same folder and
    // is not pulled in.
    QTest::newRow("sketch build")
        << QStringList{"blink.ino.bin", "blink.ino.bootloader.bin", "blink.ino.partitions.bin",
                       "blink.ino.merged.bin", "boot_app0.bin"}
        << "blink.ino.bin" << QStringList{"blink.ino.bootloader.bin", "blink.ino.partitions.bin", "blink.ino.bin"}
        << QStringList{"0x00001000", "0x00008000", "0x00010000"}
        << "blink.ino.bootloader.bin, blink.ino.partitions.bin";
    QTest::newRow("names in any case")
        << QStringList{"FIRMWARE.BIN", "Partitions.bin", "BOOTLOADER.bin"} << "FIRMWARE.BIN"
        << QStringList{"BOOTLOADER.bin", "Partitions.bin", "FIRMWARE.BIN"}
        << QStringList{"0x00001000", "0x00008000", "0x00010000"} << "BOOTLOADER.bin, Partitions.bin";
    // Pulling starts from an app: a bootloader added by itself brings no neighbours and causes no
    // message.
    QTest::newRow("a bootloader pulls nothing")
        << QStringList{"app.bin", "bootloader.bin", "partitions.bin"} << "bootloader.bin"
        << QStringList{"bootloader.bin"} << QStringList{"0x00001000"} << QString();
}

void TestEspImageTable::appPullsItsCompanions()
{
    QFETCH(QStringList, files);
    QFETCH(QString, added);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, addresses);
    QFETCH(QString, pulled);

    Folder folder;
    for (const QString &name : files)
        folder.write(name);
    EspImageTable table;
    QSignalSpy spy(&table, &EspImageTable::message);
    // The true asks for companions. Tests that pass false get just the files they list, even with
    // others in the same folder.
    table.addFiles({folder.path(added)}, true);

    QCOMPARE(column(table, 0), rows);
    QCOMPARE(column(table, 3), addresses);
    Messages expected;
    if (!pulled.isEmpty())
        expected.append({1, vi("Tự thêm file cùng thư mục: %1 (bỏ tích nếu không muốn nạp)").arg(pulled)});
    QCOMPARE(messagesOf(spy), expected);
    for (const QString &name : rows)
        QCOMPARE(row(table, name)->checkState(0), Qt::Checked);
}

void TestEspImageTable::rowsShowTheAnalysis()
{
    Folder folder;
    const QString app = folder.write("app.bin");
    folder.write("bootloader.bin");
    folder.write("partitions.bin");
    // The name full.bin says nothing about its contents, so the merged kind in column 1 must come
    // from the bytes. They are kept in a variable for the size check below.
    const QByteArray fullBytes = merged(0x1000, esp32Bootloader(), defaultPartitionTable(), esp32App());
    const QString full = folder.write("full.bin", fullBytes);
    EspImageTable table;
    table.addFiles({app, full}, true);

    QCOMPARE(column(table, 0), (QStringList{"full.bin", "bootloader.bin", "partitions.bin", "app.bin"}));
    QCOMPARE(column(table, 1), (QStringList{vi("Ảnh gộp (toàn bộ flash)"), "Bootloader", vi("Bảng phân vùng"),
                                            vi("Ứng dụng (app)")}));
    // A partition table names no chip, so its cell stays empty.
    QCOMPARE(column(table, 2), (QStringList{"ESP32", "ESP32", "", "ESP32"}));
    QCOMPARE(column(table, 3), (QStringList{"0x00000000", "0x00001000", "0x00008000", "0x00010000"}));
    QCOMPARE(column(table, 4), (QStringList{QString::number(fullBytes.size()),
                                            QString::number(esp32Bootloader().size()), "3072",
                                            QString::number(esp32App().size())}));
    // The date has two blanks because the compiler's __DATE__ pads a one-digit day with a space;
    // collapsing blanks would break the match.
    QCOMPARE(column(table, 5), (QStringList{vi("3 phân vùng, DIO 4MB 40m"), "DIO 4MB 40m", vi("3 phân vùng"),
                                            "blink 1.2.3, IDF v5.1.2, Mar  4 2024, DIO 4MB 40m"}));

    QTreeWidgetItem *appRow = row(table, "app.bin");
    // Column 0 shows the bare file name and keeps the full native path under the user role and the
    // image kind, as an int, under the next role.
    QCOMPARE(appRow->data(0, Qt::UserRole).toString(), native(app));
    QCOMPARE(appRow->toolTip(0), native(app));
    QCOMPARE(appRow->data(0, Qt::UserRole + 1).toInt(), int(Kind::App));
    QCOMPARE(row(table, "partitions.bin")->data(0, Qt::UserRole + 1).toInt(), int(Kind::PartitionTable));
    QVERIFY(appRow->flags() & Qt::ItemIsUserCheckable);
    // Qt's editable flag covers the whole row, not one cell. Keeping the editor to the address
    // column is therefore a separate rule, tested in onlyTheAddressCellOpensAnEditor.
    QVERIFY(appRow->flags() & Qt::ItemIsEditable);
    QVERIFY(isAuto(table, "full.bin"));
}

void TestEspImageTable::addingAgainAddsNothing()
{
    Folder folder;
    const QString app = folder.write("app.bin");
    folder.write("bootloader.bin");
    EspImageTable table;
    table.addFiles({app}, true);
    // Created after the first add, because pulling in the bootloader sends a message of its own.
    QSignalSpy spy(&table, &EspImageTable::message);

    // addOne returns null when the file already has a row, so a caller has to check the result
    // before using it.
    QVERIFY(!table.addOne(app, true));
    // The same file by another spelling of its path is the same row.
    table.addFiles({folder.dir + "/./app.bin"}, true);
    QCOMPARE(column(table, 0), (QStringList{"bootloader.bin", "app.bin"}));
    QVERIFY(spy.isEmpty());
}

void TestEspImageTable::onlyTheAddressCellOpensAnEditor()
{
    Folder folder;
    EspImageTable table;
    QTreeWidgetItem *item = table.addOne(folder.write("app.bin"), true);
    QTreeWidget *tree = treeOf(table);
    // Emits the tree's signal directly, so the test needs no shown window and no mouse position.
    for (int col : {0, 1, 5})
        emit tree->itemDoubleClicked(item, col);
    // An open item editor is a line edit inside the tree, so finding none proves that no cell went
    // into editing.
    QVERIFY(!tree->findChild<QLineEdit *>());
    emit tree->itemDoubleClicked(item, 3);
    auto *editor = tree->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QString("0x00010000"));
}

void TestEspImageTable::unreadableAndUnknownFiles()
{
    Folder folder;
    const QString notes = folder.write("notes.bin");
    EspImageTable table;
    QSignalSpy spy(&table, &EspImageTable::message);

    // Never written, so opening it fails. The message is compared by its start, since the reason
    // after the colon comes from the system and can differ.
    const QString missing = folder.path("gone.bin");
    QVERIFY(!table.addOne(missing, true));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QVERIFY(spy.at(0).at(1).toString().startsWith(vi("Không mở được %1: ").arg(native(missing))));

    QTreeWidgetItem *item = table.addOne(notes, false);
    QVERIFY(item);
    QCOMPARE(item->text(1), vi("Không rõ"));
    // With an unknown kind there is no address to suggest: the cell is empty and not marked
    // automatic, which leaves it to the user.
    QCOMPARE(item->text(3), QString());
    QVERIFY(!isAuto(table, "notes.bin"));
    // The contents are plain text starting with 'r' (0x72), so the very first byte already rules
    // out an ESP image.
    QCOMPARE(item->text(5), vi("Không phải ESP image (byte đầu phải là 0xE9)"));
    // The second argument of addOne sets the check mark, unlike that of addFiles, which decides
    // about companions.
    QCOMPARE(item->checkState(0), Qt::Unchecked);
    QCOMPARE(messagesOf(spy).last(),
             qMakePair(2, vi("notes.bin: không nhận ra loại file ESP32 - double-click cột Địa chỉ để nhập địa chỉ nạp")));
}

// The table reads files on the window's thread: a FIFO would freeze the
// window in open() and /dev/zero would read until memory runs out.
void TestEspImageTable::specialFilesAreRefused()
{
#ifndef Q_OS_LINUX
    QSKIP("needs FIFOs and /dev/zero");
#else
    Folder folder;
    GuardedFifo fifo(folder.path("pipe.bin"));
    QVERIFY(fifo.isMade());
    EspImageTable table;
    QSignalSpy spy(&table, &EspImageTable::message);
    QVERIFY(!table.addOne(fifo.path(), true));
    // The device opens without an error and gives data without end, so it has to be refused for
    // being no regular file.
    QVERIFY(!table.addOne("/dev/zero", true));
    QVERIFY2(!fifo.rescued(), "the table blocked in open() on the FIFO");
    const QString refused = vi("Không mở được %1: không phải file thường");
    QCOMPARE(messagesOf(spy), (Messages{{2, refused.arg(native(fifo.path()))}, {2, refused.arg("/dev/zero")}}));
    QCOMPARE(treeOf(table)->topLevelItemCount(), 0);

    // A partition table that became a FIFO after it was added is passed over
    // when the application addresses are worked out again.
    const QString partitions = folder.write("partitions.bin", defaultPartitionTable(0x20000, 0x10));
    table.addFiles({partitions, folder.write("app.bin")}, false);
    // 0x20000 comes from the app slot in the partition table. It shows that the table was read
    // before the file is swapped below.
    QCOMPARE(row(table, "app.bin")->text(3), QString("0x00020000"));
    // The name must be free before a FIFO can be made there.
    QVERIFY(QFile::remove(partitions));
    GuardedFifo replaced(partitions);
    QVERIFY(replaced.isMade());
    table.recomputeAutoAddresses();
    QVERIFY2(!replaced.rescued(), "the table blocked in open() on the FIFO");
    // With the partition table passed over, no app slot is known and the address falls back to the
    // default 0x10000.
    QCOMPARE(row(table, "app.bin")->text(3), QString("0x00010000"));
#endif
}

void TestEspImageTable::typedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // empty: invalid

    // K counts 1024: 64 * 1024 = 65536 = 0x10000. The suffix works in lower case too: 1m is
    // 1048576 = 0x100000.
    QTest::newRow("64K") << "64K" << "0x00010000";
    QTest::newRow("1m") << "1m" << "0x00100000";
    QTest::newRow("hex with blanks around") << " 0x8000 " << "0x00008000";
    QTest::newRow("decimal") << "4096" << "0x00001000";
    QTest::newRow("top of the space") << "0xFFFFFFFF" << "0xFFFFFFFF";
    // The largest K value that fits in 32 bits: 4194303 * 1024 = 4294966272 = 0xFFFFFC00. One K
    // more is exactly 2^32 and is rejected below, so the range has to be checked after
    // multiplying.
    QTest::newRow("4194303K") << "4194303K" << "0xFFFFFC00";
    // Suffixes belong to decimal numbers; after 0x the K makes the whole entry invalid.
    QTest::newRow("no suffix after 0x") << "0x1000K" << QString();
    QTest::newRow("2^32") << "4294967296" << QString();
    QTest::newRow("4194304K") << "4194304K" << QString();
    QTest::newRow("9 hex digits") << "0x100000000" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("blank") << "   " << QString();
    QTest::newRow("negative") << "-5" << QString();
    QTest::newRow("junk") << "12abc" << QString();
}

void TestEspImageTable::typedAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    Folder folder;
    EspImageTable table;
    table.addFiles({folder.write("app.bin")}, false);
    // An earlier invalid entry: red until a valid one replaces it.
    type(table, "app.bin", "zz");
    // Created after the "zz" entry, so that its message is not counted with those of the row under
    // test.
    QSignalSpy spy(&table, &EspImageTable::message);
    type(table, "app.bin", typed);
    QTreeWidgetItem *item = row(table, "app.bin");

    if (!shown.isEmpty()) {
        // A valid entry is rewritten as 0x and eight hex digits, loses the red colour and stops
        // being automatic.
        QCOMPARE(item->text(3), shown);
        QVERIFY(!isAuto(table, "app.bin"));
        QVERIFY(!item->data(3, Qt::ForegroundRole).isValid());
        QVERIFY(spy.isEmpty());
    } else {
        // An invalid entry stays in the cell exactly as typed, blanks included, so the user can
        // correct it.
        QCOMPARE(item->text(3), typed);
        QVERIFY(isAuto(table, "app.bin")); // left as it was
        QCOMPARE(item->foreground(3), QBrush(QColor("#C62828")));
        QCOMPARE(messagesOf(spy), (Messages{{2, vi("Địa chỉ không hợp lệ: %1").arg(typed)}}));
    }
}

void TestEspImageTable::partitionTableMovesAutomaticApps()
{
    Folder folder;
    // Holds a data partition and no app, so it says nothing about where an app goes: the apps stay
    // at 0x10000 while it is the only table.
    const QString noApp = folder.write("partitions-data.bin",
                                       partitionTable({partitionEntry(1, 2, 0x9000, 0x6000, "nvs")}));
    const QString ota = folder.write("partitions.bin", defaultPartitionTable(0x20000, 0x10));
    const QString a = folder.write("a.bin");
    const QString b = folder.write("b.bin");
    const QString c = folder.write("c.bin");
    EspImageTable table;
    // The false matters here: the folder already holds partitions.bin, which must not come in
    // until it is added further down.
    table.addFiles({noApp, a, b, c}, false);
    type(table, "c.bin", "0x300000");
    type(table, "b.bin", "zz"); // rejected: the row stays automatic
    QCOMPARE(row(table, "a.bin")->text(3), QString("0x00010000"));
    QCOMPARE(row(table, "c.bin")->text(3), QString("0x00300000"));

    // The first table with an app partition decides, OTA slots included.
    table.addFiles({ota}, false);
    QCOMPARE(row(table, "a.bin")->text(3), QString("0x00020000"));
    // b.bin was left red by "zz" but still automatic, so the new table gives it an address and
    // clears the colour. c.bin has a valid typed address and keeps it.
    QCOMPARE(row(table, "b.bin")->text(3), QString("0x00020000"));
    QVERIFY(!row(table, "b.bin")->data(3, Qt::ForegroundRole).isValid());
    QCOMPARE(row(table, "c.bin")->text(3), QString("0x00300000"));

    // The table file is read again on each refresh.
    folder.write("partitions.bin", defaultPartitionTable(0x40000, 0x00));
    table.recomputeAutoAddresses();
    QCOMPARE(row(table, "a.bin")->text(3), QString("0x00040000"));

    // The button works on the selection, so it is cleared first to make the partition table the
    // one row removed. Four of the five rows remain.
    treeOf(table)->clearSelection();
    row(table, "partitions.bin")->setSelected(true);
    button(table, vi("Xóa dòng"))->click();
    QCOMPARE(treeOf(table)->topLevelItemCount(), 4);
    // The remaining table has no app partition, so the automatic rows go back to the default
    // address.
    QCOMPARE(row(table, "a.bin")->text(3), QString("0x00010000"));
    QCOMPARE(row(table, "b.bin")->text(3), QString("0x00010000"));
    QCOMPARE(row(table, "c.bin")->text(3), QString("0x00300000"));
}

void TestEspImageTable::loadCommandIsReadAsPairs()
{
    // Blanks and a ';' in the folder stay inside the quoted word.
    Folder folder("build; v2 (final)");
    const QString app = folder.write("app.bin");
    const QString boot = folder.write("bootloader.bin");
    const QString parts = folder.write("partitions.bin");
    EspImageTable table;
    table.addFiles({app}, true);

    QString error;
    // The pairs are an address and a quoted path, in ascending address order, although just the
    // app was named when adding.
    const QString line = table.loadCommand(&error);
    QCOMPARE(line, QString("loadbin 0x00001000 \"%1\" 0x00008000 \"%2\" 0x00010000 \"%3\"")
                       .arg(native(boot), native(parts), native(app)));
    QString tokenError;
    // A second statement is appended to show that the ';' between statements splits the line and
    // the one inside the quoted folder name does not: two statements, not three.
    const QList<QStringList> statements = CommandEngine::tokenize(line + "; flash --erase auto", &tokenError);
    QVERIFY(tokenError.isEmpty());
    QCOMPARE(statements.size(), 2);
    QCOMPARE(statements.first(),
             (QStringList{"loadbin", "0x00001000", native(boot), "0x00008000", native(parts), "0x00010000",
                          native(app)}));

    // The engine reads the line back into one image with the files in place.
    CommandEngine engine;
    QSignalSpy loaded(&engine, &CommandEngine::imageLoaded);
    QCOMPARE(engine.execute(line), 0);
    QCOMPARE(loaded.size(), 1);
    const QStringList rows = loaded.at(0).at(2).toStringList();
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows.at(0).startsWith("0x00001000|"));
    QVERIFY(rows.at(1).startsWith("0x00008000|"));
    QVERIFY(rows.at(2).startsWith("0x00010000|"));

    // Unchecked rows stay out; a typed address goes in as typed.
    row(table, "partitions.bin")->setCheckState(0, Qt::Unchecked);
    // 128K is 131072, so the cell and the line both show 0x00020000.
    type(table, "app.bin", "128K");
    QCOMPARE(table.loadCommand(nullptr),
             QString("loadbin 0x00001000 \"%1\" 0x00020000 \"%2\"").arg(native(boot), native(app)));
}

void TestEspImageTable::loadCommandErrors()
{
    // An empty table and a table with nothing checked give the same message.
    const QString noneChecked =
        vi("Chưa có file nào được tích để nạp. Bấm \"Thêm file...\" để chọn file .bin");
    EspImageTable table;
    QString error;
    QCOMPARE(table.loadCommand(&error), QString());
    QCOMPARE(error, noneChecked);

    Folder folder;
    // This checked row has no address. It stops the whole line, although app.bin beside it is
    // complete: the table does not quietly build a line with fewer files than are checked.
    table.addOne(folder.write("notes.bin"), true);
    table.addOne(folder.write("app.bin"), true);
    // Cleared before each call, so text left from an earlier error cannot make the comparison
    // pass.
    error.clear();
    QCOMPARE(table.loadCommand(&error), QString());
    QCOMPARE(error, vi("notes.bin: chưa có địa chỉ nạp hợp lệ (double-click cột Địa chỉ để nhập)"));
    // The error pointer may be null; the empty result alone then tells of the failure.
    QCOMPARE(table.loadCommand(nullptr), QString());

    // Unchecked rows are not examined, so the missing address no longer counts and the first
    // message returns.
    row(table, "notes.bin")->setCheckState(0, Qt::Unchecked);
    row(table, "app.bin")->setCheckState(0, Qt::Unchecked);
    error.clear();
    QCOMPARE(table.loadCommand(&error), QString());
    QCOMPARE(error, noneChecked);
}

void TestEspImageTable::unsafePathsAreRefused_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");

    // A quote in a path would close the quoted word early, and the engine would read the rest,
    // here "; erase mass ;", as statements of its own.
    QTest::newRow("double quote in the name") << QString() << "app\" ; erase mass ; \".bin";
    QTest::newRow("double quote in a folder") << "say \"hi\"" << "app.bin";
    QTest::newRow("line feed") << QString() << "app\nerase mass.bin";
    QTest::newRow("carriage return") << QString() << "app\r.bin";
    QTest::newRow("tab") << QString() << "app\t.bin";
    QTest::newRow("escape") << QString() << QString("app") + QChar(0x1B) + ".bin";
    // Built from a QChar because U+0085 takes two bytes in UTF-8. It is a control character above
    // the ASCII range, so a check for codes below 0x20 would miss it.
    QTest::newRow("C1 control") << QString() << QString("app") + QChar(0x85) + ".bin";
}

void TestEspImageTable::unsafePathsAreRefused()
{
#ifdef Q_OS_WIN
    QSKIP("Windows file names cannot hold these characters");
#endif
    QFETCH(QString, folder);
    QFETCH(QString, name);

    Folder dir(folder);
    const QString path = dir.write(name, esp32App());
    EspImageTable table;
    // The file can be added and shown; the refusal comes when the line is built.
    QVERIFY(table.addOne(path, true));
    QString error;
    QCOMPARE(table.loadCommand(&error), QString());
    QString shown = native(path);
    // The message shows each control character as '?', so "app\nerase mass.bin" appears as
    // "app?erase mass.bin" on one line. Quotes are shown as they are.
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control)
            c = '?';
    QCOMPARE(error, vi("%1: đường dẫn có dấu \", ký tự điều khiển hoặc bắt đầu bằng # nên không đưa vào lệnh nạp "
                       "được - đổi tên file hoặc thư mục")
                        .arg(shown));
}

void TestEspImageTable::saveAndRestoreThroughTheSettings()
{
    Folder folder;
    const QString boot = folder.write("bootloader.bin");
    const QString parts = folder.write("partitions.bin");
    const QString app = folder.write("app.bin");
    const QString notes = folder.write("notes.bin");
    QStringList saved;
    {
        // The first table is destroyed at the end of this block, so what the second one shows can
        // come from the stored settings alone.
        EspImageTable table;
        table.addFiles({boot, parts, app}, false);
        table.addOne(notes, true);
        row(table, "partitions.bin")->setCheckState(0, Qt::Unchecked);
        type(table, "app.bin", "0x20000");
        // The '|' is also the separator of the saved fields, so this row is saved with five parts
        // instead of four. Reading it back has to take the check mark and the auto/user word from
        // the end and keep everything between them and the path as the address.
        type(table, "notes.bin", "0x3|00000"); // invalid, kept as typed

        // A saved row is path, address, check mark as 1 or 0, and auto or user. The unknown file
        // is saved as user because it had no automatic address to begin with.
        saved = table.saveState();
        QCOMPARE(saved, (QStringList{native(boot) + "|0x00001000|1|auto", native(parts) + "|0x00008000|0|auto",
                                     native(app) + "|0x00020000|1|user", native(notes) + "|0x3|00000|1|user"}));
        QSettings().setValue("esp32/files", saved);
    }

    EspImageTable restored;
    QSignalSpy spy(&restored, &EspImageTable::message);
    restored.restoreState(QSettings().value("esp32/files").toStringList());
    QCOMPARE(restored.saveState(), saved);
    // Shown as saved, without validation or colour, until a line is built.
    QTreeWidgetItem *notesRow = row(restored, "notes.bin");
    QCOMPARE(notesRow->text(3), QString("0x3|00000"));
    QVERIFY(!notesRow->data(3, Qt::ForegroundRole).isValid());
    // Restoring examines the files again, so the unknown one is reported once more. The invalid
    // address brings no message of its own until loadCommand is called.
    QCOMPARE(messagesOf(spy), (Messages{{2, vi("notes.bin: không nhận ra loại file ESP32 - double-click cột Địa "
                                               "chỉ để nhập địa chỉ nạp")}}));
    QString error;
    QCOMPARE(restored.loadCommand(&error), QString());
    QCOMPARE(error, vi("notes.bin: chưa có địa chỉ nạp hợp lệ (double-click cột Địa chỉ để nhập)"));

    // A typed app address stays typed: a partition table does not move it.
    QCOMPARE(row(restored, "app.bin")->text(3), QString("0x00020000"));
    // The restored table does contain a partition table, so the user mark is what keeps 0x20000 in
    // place.
    QVERIFY(!isAuto(restored, "app.bin"));
}

void TestEspImageTable::restoreDropsDeletedAndMalformedRows()
{
    Folder folder;
    const QString gone = folder.write("bootloader.bin");
    const QString table = folder.write("partitions.bin", defaultPartitionTable(0x20000, 0x10));
    const QString app = folder.write("app.bin");
    QFile::remove(gone);

    EspImageTable restored;
    QSignalSpy spy(&restored, &EspImageTable::message);
    // The app is listed before the partition table that moves it, so addresses must be worked out
    // after the last row is in. The missing file and the entry with three parts are dropped
    // without a message.
    restored.restoreState({native(gone) + "|0x00001000|1|auto", "only|three|parts",
                           // The saved automatic address is stale: the table moves it.
                           native(app) + "|0x00010000|1|auto", native(table) + "|0x00008000|1|auto"});
    QVERIFY(spy.isEmpty());
    // Restored in saved order, not sorted.
    QCOMPARE(restored.saveState(),
             (QStringList{native(app) + "|0x00020000|1|auto", native(table) + "|0x00008000|1|auto"}));
}

void TestEspImageTable::browseStartsInAndRemembersTheLastFolder()
{
    // Two separate folders, so the one the question opens in cannot be confused with the one
    // remembered afterwards.
    Folder start("start");
    Folder picked;
    const QString app = picked.write("app.bin");
    picked.write("bootloader.bin");
    QSettings().setValue("esp32/lastDir", start.dir);

    EspImageTable table;
    FileAnswers files;
    // One answer for two questions: the second browse() below finds none left and counts as
    // cancelled.
    files.answer(app);
    table.setFileAsker(files.asker());
    table.browse();

    QCOMPARE(files.asked.size(), 1);
    const FileQuestion &asked = files.asked.first();
    QCOMPARE(asked.kind, FileQuestion::Kind::OpenFiles);
    QCOMPARE(asked.path, start.dir);
    QCOMPARE(asked.caption, vi("Chọn file .bin cho ESP32"));
    QCOMPARE(asked.filter, vi("ESP32 binary (*.bin);;Tất cả (*)"));
    // One file was picked, yet two rows appear: browsing pulls in companions as adding with true
    // does.
    QCOMPARE(column(table, 0), (QStringList{"bootloader.bin", "app.bin"}));
    QCOMPARE(QSettings().value("esp32/lastDir").toString(), QFileInfo(app).absolutePath());

    // A cancelled question changes nothing.
    table.browse();
    QCOMPARE(files.asked.size(), 2);
    QCOMPARE(column(table, 0), (QStringList{"bootloader.bin", "app.bin"}));
}

void TestEspImageTable::currentFileAndRemoveAll()
{
    Folder folder;
    EspImageTable table;
    QCOMPARE(table.currentFile(), QString());
    const QString boot = folder.write("bootloader.bin");
    const QString app = folder.write("app.bin");
    table.addFiles({app, boot}, false);
    // Without a current row the table falls back to the first one shown. That is the bootloader,
    // sorted to the top by its address although it was given second.
    treeOf(table)->setCurrentItem(nullptr);
    QCOMPARE(table.currentFile(), native(boot));
    treeOf(table)->setCurrentItem(row(table, "app.bin"));
    QCOMPARE(table.currentFile(), native(app));

    button(table, vi("Xóa hết"))->click();
    QCOMPARE(treeOf(table)->topLevelItemCount(), 0);
    // After removing all rows the answer is empty again, not the path of a row that is gone.
    QCOMPARE(table.currentFile(), QString());
}

QTEST_MAIN(TestEspImageTable)
#include "tst_espimagetable.moc"
