/*
 * Picks a reader by file name suffix and fills a cleared image from it. HEX text carries its own
 * addresses and goes to IntelHex::parseFile; raw binary becomes one run of bytes placed at base.
 */
#include "IntelHex.h"

#include "FileAccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

Firmware::Format Firmware::detectFormat(const QString &path)
{
    // suffix() is the part after the last dot, so "fw.hex.bin" counts as binary.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("hex") || suffix == QLatin1String("ihx") || suffix == QLatin1String("ihex"))
        return Format::Hex;
    return Format::Bin;
}

bool Firmware::load(const QString &path, std::optional<quint32> base, MemoryImage &image, QString *err)
{
    image.clear();
    if (detectFormat(path) == Format::Hex)
        return IntelHex::parseFile(path, image, err);

    auto fail = [err](const QString &message) {
        if (err)
            *err = message;
        return false;
    };
    if (!base)
        return fail(QCoreApplication::translate(
            "IntelHex", "File .bin không chứa địa chỉ - cần chỉ định địa chỉ nạp (vd 0x08000000)"));
    QFile file(path);
    QString reason;
    if (!FileAccess::openForReading(file, &reason))
        return fail(QCoreApplication::translate("IntelHex", "Không mở được %1: %2").arg(path, reason));
    // Refuse a file that cannot fit before reading gigabytes of it.
    if (!file.isSequential() && !MemoryImage::fitsAddressSpace(*base, quint64(file.size()), err))
        return false;
    // A sequential file skipped the size check above; addData repeats it on the bytes really read.
    const QByteArray bytes = file.readAll();
    // addData accepts empty data as success, so an empty file has to be refused here.
    if (bytes.isEmpty())
        return fail(QCoreApplication::translate("IntelHex", "File %1 rỗng").arg(path));
    return image.addData(*base, bytes, err);
}
