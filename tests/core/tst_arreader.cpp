// The ar reader against ar itself on archives made by ar and llvm-ar and on
// newlib's libc_nano.a, and on hand-made archives for the damaged cases.

#include "ElfReader.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

QString fixture(const QString &name)
{
    // The macro must expand to a quoted string, because the path is built by joining adjacent
    // literals at compile time.
    return QStringLiteral(KORVANE_FIXTURE_DIR "/analysis/") + name;
}

// Hands back standard output alone, without the exit code or standard error. A run that prints
// nothing still fails matchesAr, since the archive's members would be compared with an empty
// listing.
QByteArray runAr(const QStringList &args)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("ar")), args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// One member header: name and size as given, padded to their fields.
QByteArray header(const QByteArray &name, const QByteArray &size, const QByteArray &end = "`\n")
{
    // leftJustified pads but does not cut, so a name over 16 characters would shift the later
    // fields. The widths add up to 16 + 12 + 6 + 6 + 8 + 10 + 2 = 60 bytes, and the offsets
    // expected in refused_data rely on that.
    QByteArray h = name.leftJustified(16, ' ');
    h += QByteArray("0").leftJustified(12, ' ') + QByteArray("0").leftJustified(6, ' ')
         + QByteArray("0").leftJustified(6, ' ') + QByteArray("644").leftJustified(8, ' ');
    h += size.leftJustified(10, ' ') + end;
    return h;
}

QByteArray member(const QByteArray &name, const QByteArray &data)
{
    // The size field holds the length without padding. Three data bytes give "3" in the header,
    // yet the member takes 60 + 3 + 1 = 64 bytes, so the next header starts at an even offset.
    QByteArray m = header(name, QByteArray::number(data.size())) + data;
    if (data.size() % 2)
        m += '\n';
    return m;
}

// Eight bytes long, which puts the first member header at offset 8.
const QByteArray kMagic("!<arch>\n");

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// of the same name. Each row then runs the test function once.
class tst_ArReader : public QObject
{
    Q_OBJECT

private slots:
    void matchesAr_data();
    void matchesAr();
    void members_data();
    void members();
    void refused_data();
    void refused();
};

void tst_ArReader::matchesAr_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("GNU ar rcs") << fixture(QStringLiteral("libgnu.a"));
    // GNU ar lists the BSD symbol index, which llvm-ar keeps under a "#1/"
    // name and hides from its own listing.
    if (QFile::exists(fixture(QStringLiteral("libbsd.a"))))
        QTest::newRow("llvm-ar --format=bsd") << fixture(QStringLiteral("libbsd.a"));
    // Added without an existence check, like libgnu.a, so both files are required. Only the BSD
    // archive may be absent.
    QTest::newRow("newlib libc_nano.a") << fixture(QStringLiteral("libc_nano.a"));
}

// Names as "ar t" lists them and the bytes of every member as "ar p" prints
// them, in archive order.
void tst_ArReader::matchesAr()
{
    QFETCH(QString, file);
    const QByteArray bytes = readFile(file);
    QVERIFY2(Ar::isArchive(bytes), qPrintable(file));
    QList<Ar::Member> members;
    QString error;
    QVERIFY2(Ar::parse(bytes, members, &error), qPrintable(error));

    // The listing ends in a line break, so a plain split would leave an empty last name that no
    // member matches.
    const QStringList names = QString::fromUtf8(runAr({QStringLiteral("t"), file})).split(QLatin1Char('\n'),
                                                                                           Qt::SkipEmptyParts);
    QStringList got;
    QByteArray all;
    for (const Ar::Member &m : members) {
        got << m.name;
        all += m.data;
    }
    QCOMPARE(got, names);
    // Keeps an archive that parses to next to nothing from passing.
    QVERIFY(members.size() > 2);
    // "ar p" prints every member's bytes one after another.
    QCOMPARE(all.size(), runAr({QStringLiteral("p"), file}).size());
    QCOMPARE(all, runAr({QStringLiteral("p"), file}));
}

void tst_ArReader::members_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("data");

    QTest::newRow("magic only") << kMagic << QStringList{} << QList<QByteArray>{};
    // 8 + 59 bytes leave the tail one byte short of a header, so it is ignored. The 60-byte tail
    // in refused_data is read as a header and rejected.
    QTest::newRow("67 bytes") << kMagic + QByteArray(59, ' ') << QStringList{} << QList<QByteArray>{};
    QTest::newRow("odd size padded")
        << kMagic + member("crc.o/", "abc") + member("b.o/", "xy") << QStringList{"crc.o", "b.o"}
        << QList<QByteArray>{"abc", "xy"};

    // The first entry with its slash and line break is 26 bytes long, so "/26" points at the start
    // of the second name and "/0" at the first.
    const QByteArray table = "first_long_member_name.o/\nsecond_long_member_name.o/\n";
    // The index members "/" and "/SYM64/" and the name table "//" do not appear in the result.
    // "/SYM64/" stands last here, so it has to be recognised by name and not by position.
    QTest::newRow("GNU index and long names")
        << kMagic + member("/", QByteArray(8, '\0')) + member("//", table) + member("/0", "one")
               + member("/26", "two") + member("/SYM64/", "idx")
        << QStringList{"first_long_member_name.o", "second_long_member_name.o"} << QList<QByteArray>{"one", "two"};
    // An offset past the 53-byte table costs the member its name but not its data, and parsing
    // still succeeds.
    QTest::newRow("long name offset beyond the table")
        << kMagic + member("//", table) + member("/999", "x") << QStringList{""} << QList<QByteArray>{"x"};
    QTest::newRow("slash and a letter stays whole")
        << kMagic + member("/abc", "x") << QStringList{"/abc"} << QList<QByteArray>{"x"};

    // "#1/20" says that the first 20 bytes of the member's data are its name. The 12-character
    // name is filled up with NULs, which must not show in the result, and "data" is what remains
    // of the 24 bytes.
    const QByteArray bsdName = QByteArray("a_bsd_name.o").leftJustified(20, '\0');
    QTest::newRow("BSD long name")
        << kMagic + member("__.SYMDEF SORTED", "idx") + member("#1/20", bsdName + "data")
        << QStringList{"a_bsd_name.o"} << QList<QByteArray>{"data"};
    // The explicit length 15 is needed because the literal contains NULs: 12 bytes of name field
    // and 3 of data. Unlike the plain "__.SYMDEF SORTED" header in the row above, this index is
    // listed.
    QTest::newRow("BSD index under a long name is a member")
        << kMagic + member("#1/12", QByteArray("__.SYMDEF\0\0\0tbl", 15)) << QStringList{"__.SYMDEF"}
        << QList<QByteArray>{"tbl"};
    // The claimed 50 bytes are limited to the 5 present, so all of them become the name and the
    // data is empty.
    QTest::newRow("BSD length beyond the data")
        << kMagic + member("#1/50", "short") << QStringList{"short"} << QList<QByteArray>{""};

    QTest::newRow("59 stray bytes after the last member")
        << kMagic + member("a.o/", "ab") + QByteArray(59, 'z') << QStringList{"a.o"} << QList<QByteArray>{"ab"};
}

void tst_ArReader::members()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, data);
    QList<Ar::Member> members;
    QString error;
    QVERIFY2(Ar::parse(bytes, members, &error), qPrintable(error));
    QStringList got;
    QList<QByteArray> gotData;
    for (const Ar::Member &m : members) {
        got << m.name;
        gotData << m.data;
    }
    QCOMPARE(got, names);
    QCOMPARE(gotData, data);
}

// membersKept is the number of members read before the damaged one, which stay in the list after
// the failure. Offsets in the messages point at the start of the offending header.
void tst_ArReader::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("membersKept");

    // With the 8-byte magic in front, the next header starts at 8 + 64 = 72.
    const QByteArray first = member("a.o/", "abc"); // 60 + 3 + 1 bytes
    // The literal is split after \x7F because the E of "ELF" is a hex digit and would otherwise be
    // taken into the escape.
    QTest::newRow("not an archive") << QByteArray("\x7F" "ELF not an archive")
                                    << QStringLiteral("Không phải archive (thiếu \"!<arch>\")") << 0;
    QTest::newRow("thin archive") << readFile(fixture(QStringLiteral("libthin.a")))
                                  << QStringLiteral("Thin archive (chỉ chứa đường dẫn) chưa được hỗ trợ") << 0;
    QTest::newRow("bad terminator at the second header")
        << kMagic + first + header("b.o/", "2", "X\n") + "xy"
        << QStringLiteral("Header member hỏng tại offset 72") << 1;
    QTest::newRow("60 stray bytes are a header")
        << kMagic + first + QByteArray(60, 'z') << QStringLiteral("Header member hỏng tại offset 72") << 1;
    QTest::newRow("size with a letter") << kMagic + first + header("b.o/", "1x") + "xy"
                                        << QStringLiteral("Kích thước member không hợp lệ tại offset 72") << 1;
    QTest::newRow("negative size") << kMagic + header("b.o/", "-2") + "xy"
                                   << QStringLiteral("Kích thước member không hợp lệ tại offset 8") << 0;
    // The size claims three bytes where two are left, one more than the data can give.
    QTest::newRow("size past the end") << kMagic + first + header("b.o/", "3") + "xy"
                                       << QStringLiteral("Kích thước member không hợp lệ tại offset 72") << 1;
    // Ten digits: far beyond the data, never wrapped into it.
    QTest::newRow("largest size field") << kMagic + header("b.o/", "9999999999") + "xy"
                                        << QStringLiteral("Kích thước member không hợp lệ tại offset 8") << 0;
}

void tst_ArReader::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(int, membersKept);
    QVERIFY(!bytes.isEmpty());
    // The list starts with a stale entry, so parse has to empty it even when it fails. Rows with
    // membersKept 0 would otherwise find one member.
    QList<Ar::Member> members{{QStringLiteral("stale"), {}}};
    QString error;
    QVERIFY(!Ar::parse(bytes, members, &error));
    QCOMPARE(error, message);
    // QCOMPARE needs the same type on both sides, hence the cast from the int column.
    QCOMPARE(members.size(), qsizetype(membersKept));
}

// Runs without a GUI application object. The .moc include below is needed because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ArReader)
#include "tst_arreader.moc"
