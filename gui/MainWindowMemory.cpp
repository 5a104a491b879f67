// The memory panel: "dump" lines for a range of chip memory, the hex view of
// what came back, and saving it as raw binary or Intel HEX.

#include "MainWindow.h"

#include "FileAccess.h"
#include "IntelHex.h"
#include "MemoryImage.h"
#include "Util.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>

namespace {

// The most that one "dump" line may read.
constexpr quint64 kMaxReadLength = 0x100000;

} // namespace

void MainWindow::onRead()
{
    if (memAddrEdit->text().trimmed().isEmpty()) {
        QMessageBox::information(this, windowTitle(),
                                 tr("Nhập địa chỉ cần đọc (vd 0x08000000), hoặc bấm \"Toàn bộ flash\"."));
        memAddrEdit->setFocus();
        return;
    }
    const std::optional<quint64> address = util::parseNumber(memAddrEdit->text());
    const std::optional<quint64> length = util::parseNumber(memLenEdit->text());
    if (address && *address <= 0xFFFFFFFFu && length && *length >= 1 && *length <= kMaxReadLength) {
        run(QStringLiteral("dump %1 %2").arg(util::hex32(*address), QString::number(*length)));
        return;
    }
    QMessageBox::warning(this, windowTitle(),
                         tr("Địa chỉ hoặc độ dài không hợp lệ.\nVí dụ: địa chỉ 0x08000000, độ dài 4K (tối đa 1M)."));
}

void MainWindow::onWholeFlash()
{
    memAddrEdit->setText(util::hex32(flashBase));
    quint64 kb = flashKB == 0 ? 64 : flashKB;
    // Chips with more flash than one read may take get its first part, so
    // that Read accepts what this button fills in.
    if (kb * 1024 > kMaxReadLength) {
        kb = kMaxReadLength / 1024;
        onLog(1, tr("Flash %1K lớn hơn giới hạn một lần đọc; điền %2K đầu tiên").arg(QString::number(flashKB),
                                                                                      QString::number(kb)));
    }
    memLenEdit->setText(QStringLiteral("%1K").arg(kb));
}

void MainWindow::onMemoryRead(uint addr, const QByteArray &data)
{
    memAddr = addr;
    memData = data;
    memView->setPlainText(util::hexDumpLines(addr, data));
    memInfoLabel->setText(tr("%1 byte từ %2 (đọc lúc %3)")
                              .arg(QString::number(data.size()), util::hex32(addr),
                                   QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    saveMemBtn->setEnabled(!data.isEmpty());
    showMemoryAction->setChecked(true);
}

void MainWindow::saveMemory()
{
    if (memData.isEmpty())
        return;
    const QString proposed = QStringLiteral("dump_%1.bin").arg(QString::number(memAddr, 16).toUpper());
    const QString path = askFile(environment.files, this,
                                 {FileQuestion::Kind::SaveFile, tr("Lưu dữ liệu đã đọc"), proposed,
                                  tr("Binary (*.bin);;Intel HEX (*.hex)")})
                             .value(0);
    if (!path.isEmpty())
        writeMemoryFile(path);
}

bool MainWindow::writeMemoryFile(const QString &path)
{
    QByteArray content = memData;
    if (Firmware::detectFormat(path) == Firmware::Format::Hex) {
        MemoryImage image;
        QString error;
        if (!image.addData(memAddr, memData, &error)) {
            QMessageBox::warning(this, windowTitle(), tr("Không ghi được %1: %2").arg(path, error));
            return false;
        }
        content = IntelHex::write(image, 16);
    }

    // The file appears only once it is complete: an old file of that name
    // stays as it was when anything fails.
    QString reason;
    if (!FileAccess::writeWhole(path, content, &reason)) {
        QMessageBox::warning(this, windowTitle(), tr("Không ghi được %1: %2").arg(path, reason));
        return false;
    }
    onLog(1, tr("Đã lưu %1 byte vào %2").arg(QString::number(memData.size()), QDir::toNativeSeparators(path)));
    return true;
}
