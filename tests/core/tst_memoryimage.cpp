/*
 * Checks a sparse 32-bit memory image: how added bytes join or are refused by the segments already
 * there, how the image is summed up as text, and how it is cut into aligned blocks. Layouts are
 * written as start+size, such as 0x08000000+16, turned into an image by imageOf() and read back by
 * describe(), so one row states a whole layout. The bytes follow from their address, which exposes
 * a merge that puts data in the wrong place even when the layout is right. The tests share no
 * state; each builds its own image.
 */
#include "ImageRanges.h"
#include "MemoryImage.h"

#include <QRegularExpression>
#include <QTest>

using namespace testimage;

class TestMemoryImage : public QObject
{
    Q_OBJECT

private slots:
    void addData_data();
    void addData();
    void addEmptyChangesNothing();
    void summary_data();
    void summary();
    void emptyImage();
    void toBlocks_data();
    void toBlocks();
    void toBlocksRefusesBadArguments_data();
    void toBlocksRefusesBadArguments();
};

void TestMemoryImage::addData_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("error"); // empty: the add succeeds
    // Left empty on the refused rows, where addData() compares with the layout before instead.
    QTest::addColumn<QString>("after");

    // Touching is enough to merge: the segment ends where the new data starts, and one segment of
    // 32 bytes is left.
    QTest::newRow("append") << "0x08000000+16" << 0x08000010u << 16 << "" << "0x08000000+32";
    QTest::newRow("prepend") << "0x08000010+16" << 0x08000000u << 16 << "" << "0x08000000+32";
    QTest::newRow("three-way merge") << "0x08000000+16 0x08000020+16" << 0x08000010u << 16 << ""
                                     << "0x08000000+48";
    // The new bytes close the gap between both neighbours, 4 + 4 + 64 = 72. This row and the next
    // swap which neighbour is larger, and the result must not depend on that.
    QTest::newRow("three-way merge, larger segment after") << "0x100+4 0x108+64" << 0x104u << 4 << ""
                                                           << "0x100+72";
    QTest::newRow("three-way merge, larger segment before") << "0x100+64 0x144+4" << 0x140u << 4 << ""
                                                            << "0x100+72";
    QTest::newRow("gap after") << "0x08000000+16" << 0x08000020u << 16 << "" << "0x08000000+16 0x08000020+16";
    QTest::newRow("gap before") << "0x08000020+16" << 0x08000000u << 16 << "" << "0x08000000+16 0x08000020+16";
    QTest::newRow("between with gaps") << "0x100+4 0x200+4" << 0x180u << 4 << "" << "0x100+4 0x180+4 0x200+4";
    // The end is 0x100000000, one past the last 32-bit address and still allowed. An end kept in
    // 32 bits would wrap to 0.
    QTest::newRow("up to the top") << "" << 0xFFFFFFF0u << 16 << "" << "0xFFFFFFF0+16";
    QTest::newRow("joins a segment at the top") << "0xFFFFFFF8+8" << 0xFFFFFFF0u << 8 << "" << "0xFFFFFFF0+16";

    // The message names the first overlapping address and the segment that holds it, with its last
    // address included.
    QTest::newRow("inside previous")
        << "0x08000000+16" << 0x08000008u << 16
        << QString::fromUtf8("Dữ liệu chồng lấn tại 0x08000008 (đã có segment 0x08000000..0x0800000F)") << "";
    QTest::newRow("same start")
        << "0x08000000+16" << 0x08000000u << 1
        << QString::fromUtf8("Dữ liệu chồng lấn tại 0x08000000 (đã có segment 0x08000000..0x0800000F)") << "";
    // The data starts in free space and runs into a segment, so the address reported is the start
    // of that segment, 0x08000000, and not the start of the data.
    QTest::newRow("runs into next") << "0x08000000+16" << 0x07FFFFF0u << 32
                                    << QString::fromUtf8("Dữ liệu chồng lấn tại 0x08000000") << "";
    // The data could be appended to the first segment, but it reaches 0x08000020 and the next one
    // begins at 0x08000018. It must be refused before anything is joined.
    QTest::newRow("continues previous into next") << "0x08000000+16 0x08000018+8" << 0x08000010u << 16
                                                  << QString::fromUtf8("Dữ liệu chồng lấn tại 0x08000018") << "";
    // The data runs from 0xF0 to 0x2F0 and covers both segments; the lower one is reported.
    QTest::newRow("covers several") << "0x100+4 0x200+4" << 0xF0u << 0x200
                                    << QString::fromUtf8("Dữ liệu chồng lấn tại 0x00000100") << "";
    QTest::newRow("one past the top")
        << "" << 0xFFFFFFF0u << 17
        << QString::fromUtf8("Dữ liệu vượt quá không gian địa chỉ 32-bit tại 0xFFFFFFF0") << "";
}

void TestMemoryImage::addData()
{
    QFETCH(QString, before);
    QFETCH(quint32, address);
    QFETCH(int, size);
    QFETCH(QString, error);
    QFETCH(QString, after);

    MemoryImage image = imageOf(before);
    // Set beforehand to show that adding data leaves the entry point alone, whether it succeeds or
    // not.
    image.entry = 0x08000131;
    // A copy shares the segments; what is added to one must not reach it.
    const MemoryImage copy = image;
    QString err;
    const bool ok = image.addData(address, pattern(address, size), &err);
    // The copy was taken before the add, so it must still show the old layout, and below the old
    // bytes too.
    QCOMPARE(describe(copy), normalised(before));
    for (auto it = copy.segments.cbegin(); it != copy.segments.cend(); ++it)
        QCOMPARE(it.value(), pattern(it.key(), it.value().size()));
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(err, error);
    // A refused add changes nothing: the layout must be the one from before.
    QCOMPARE(describe(image), normalised(ok ? after : before));
    // Each segment is checked against the pattern for its own start address, which covers the old
    // and the new bytes of a merge alike.
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it)
        QCOMPARE(it.value(), pattern(it.key(), it.value().size()));
    QCOMPARE(image.entry, std::optional<quint32>(0x08000131));

    // Without a place for the message the outcome is the same.
    MemoryImage silent = imageOf(before);
    QCOMPARE(silent.addData(address, pattern(address, size), nullptr), ok);
    QCOMPARE(describe(silent), describe(image));
}

void TestMemoryImage::addEmptyChangesNothing()
{
    MemoryImage image = imageOf(QStringLiteral("0x08000000+16"));
    QString err;
    // With no bytes there is nothing to overlap, so this succeeds although the address is
    // occupied.
    QVERIFY(image.addData(0x08000008, QByteArray(), &err)); // inside a segment
    QVERIFY(image.addData(0xFFFFFFFF, QByteArray(), &err));
    QVERIFY(err.isEmpty());
    QCOMPARE(describe(image), normalised(QStringLiteral("0x08000000+16")));

    MemoryImage empty;
    QVERIFY(empty.addData(0, QByteArray()));
    QVERIFY(empty.segments.isEmpty());
}

void TestMemoryImage::summary_data()
{
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<bool>("hasEntry");
    QTest::addColumn<QString>("summary");
    QTest::newRow("one byte at zero") << "0x0+1" << false
                                      << QString::fromUtf8("1 segment, 1 byte, vùng 0x00000000..0x00000000");
    // The total counts stored bytes only, 0x1000 + 0x1400 = 9216, without the gap. The range shows
    // the last address, 0x08003C00 + 0x1400 - 1 = 0x08004FFF.
    QTest::newRow("two segments with entry")
        << "0x08000000+0x1000 0x08003C00+0x1400" << true
        << QString::fromUtf8("2 segment, 9216 byte, vùng 0x08000000..0x08004FFF, entry 0x08000131");
    QTest::newRow("ends at the top") << "0xFFFFFF00+256" << false
                                     << QString::fromUtf8("1 segment, 256 byte, vùng 0xFFFFFF00..0xFFFFFFFF");
}

void TestMemoryImage::summary()
{
    QFETCH(QString, ranges);
    QFETCH(bool, hasEntry);
    QFETCH(QString, summary);
    MemoryImage image = imageOf(ranges);
    if (hasEntry)
        image.entry = 0x08000131;
    QCOMPARE(image.summary(), summary);
}

void TestMemoryImage::emptyImage()
{
    MemoryImage image = imageOf(QStringLiteral("0xFFFFFFF0+16"));
    image.entry = 1;
    // The end address is exclusive and needs 64 bits: 0xFFFFFFF0 + 16 does not fit in 32.
    QCOMPARE(image.endAddress(), Q_UINT64_C(0x100000000));
    QCOMPARE(image.totalBytes(), qint64(16));
    image.clear();
    QCOMPARE(image.summary(), QString::fromUtf8("(ảnh rỗng)"));
    // clear() has to drop the entry point along with the segments.
    QVERIFY(!image.entry);
    QCOMPARE(image.minAddress(), 0u);
    QCOMPARE(image.endAddress(), Q_UINT64_C(0));
    QCOMPARE(image.totalBytes(), qint64(0));
    QVERIFY(image.toBlocks(256, 4).isEmpty());
}

void TestMemoryImage::toBlocks_data()
{
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<quint32>("blockSize");
    QTest::addColumn<quint32>("align");
    QTest::addColumn<QString>("blocks");

    // The data ends at 0x08000106. The start is rounded down to a multiple of 8, the first block
    // stops at the 256-byte boundary, and the 6 bytes left are rounded up to 8.
    QTest::newRow("filler at both ends") << "0x08000004+258" << 256u << 8u << "0x08000000+256 0x08000100+8";
    // A gap within one window is filled, not split: 0x08000000 to 0x08000014 makes 20 bytes.
    QTest::newRow("gap inside a window") << "0x08000000+4 0x08000010+4" << 256u << 4u << "0x08000000+20";
    QTest::newRow("gap between windows") << "0x08000000+4 0x08001000+4" << 256u << 4u
                                         << "0x08000000+4 0x08001000+4";
    QTest::newRow("three segments in a window, the last running on")
        << "0x0+4 0x10+4 0xF0+0x20" << 256u << 4u << "0x0+256 0x100+16";
    QTest::newRow("end rounded up") << "0x08000000+5" << 256u << 4u << "0x08000000+8";
    QTest::newRow("byte alignment") << "0x08000001+3" << 256u << 1u << "0x08000001+3";
    QTest::newRow("alignment of a whole block") << "0x08000010+4" << 16u << 16u << "0x08000010+16";
    QTest::newRow("last window of the space") << "0xFFFFFF00+256" << 256u << 4u << "0xFFFFFF00+256";
    // The start is rounded down to 0xFFFFFE00 and the end is 0x100000000, so the step past the
    // last window must not wrap round to 0.
    QTest::newRow("two windows up to the top") << "0xFFFFFE10+0x1F0" << 256u << 256u
                                               << "0xFFFFFE00+256 0xFFFFFF00+256";
    QTest::newRow("rounded up to the top") << "0xFFFFFFFA+6" << 256u << 8u << "0xFFFFFFF8+8";
    // Windows lie at multiples of the block size, here 0, 24, 48, 72 and 96. The last holds 4
    // bytes and is rounded up to 8.
    QTest::newRow("block size not a power of two") << "0x0+100" << 24u << 8u
                                                   << "0x0+24 0x18+24 0x30+24 0x48+24 0x60+8";
}

void TestMemoryImage::toBlocks()
{
    QFETCH(QString, ranges);
    QFETCH(quint32, blockSize);
    QFETCH(quint32, align);
    QFETCH(QString, blocks);

    const MemoryImage image = imageOf(ranges);
    const QList<MemoryImage::Block> cut = image.toBlocks(blockSize, align);
    QStringList shape;
    qint64 imageBytes = 0;
    for (const MemoryImage::Block &b : cut) {
        shape << rangeText(b.address, b.data.size());
        QCOMPARE(b.mask.size(), b.data.size());
        for (int i = 0; i < b.data.size(); ++i) {
            // Widened to 64 bits so that addresses near the top of the space compare without
            // wrapping.
            const quint64 at = quint64(b.address) + quint64(i);
            bool inImage = false;
            // Membership is worked out afresh from the segments for every byte, so the mask is
            // checked against the image and not against itself.
            for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it)
                inImage |= at >= it.key() && at < quint64(it.key()) + quint64(it.value().size());
            QCOMPARE(b.mask.at(i), char(inImage ? 1 : 0));
            // An image byte equals the low byte of its address; filler is 0xFF.
            QCOMPARE(quint8(b.data.at(i)), inImage ? quint8(at) : quint8(0xFF));
            imageBytes += inImage;
        }
    }
    QCOMPARE(shape.join(QLatin1Char(' ')), normalised(blocks));
    QCOMPARE(imageBytes, image.totalBytes()); // every byte lands in exactly one block
}

void TestMemoryImage::toBlocksRefusesBadArguments_data()
{
    QTest::addColumn<quint32>("blockSize");
    QTest::addColumn<quint32>("align");
    QTest::newRow("block size 0") << 0u << 4u;
    QTest::newRow("alignment 0") << 256u << 0u;
    // The block size has to be a multiple of the alignment, and 256 leaves a remainder of 1 on
    // division by 3.
    QTest::newRow("alignment does not divide") << 256u << 3u;
    QTest::newRow("alignment above block size") << 4u << 8u;
}

void TestMemoryImage::toBlocksRefusesBadArguments()
{
    QFETCH(quint32, blockSize);
    QFETCH(quint32, align);
    const MemoryImage image = imageOf(QStringLiteral("0x08000000+1024"));
    // This expects the warning as well as silencing it: the test fails if no message containing
    // toBlocks arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("toBlocks")));
    QVERIFY(image.toBlocks(blockSize, align).isEmpty());
}

QTEST_APPLESS_MAIN(TestMemoryImage)
#include "tst_memoryimage.moc"
