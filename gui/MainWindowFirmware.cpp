// The firmware panel and the operation buttons: choosing, dropping and
// loading the firmware file, and the lines of Flash, Erase, Verify, Run app,
// Info and Remove RDP.

#include "MainWindow.h"

#include "CommandEngine.h"
#include "EspImageTable.h"
#include "Util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace {

bool endsWithInsensitive(const QString &path, const char *suffix)
{
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// HEX files carry their own addresses; every other file gets the load address.
bool takesLoadAddress(const QString &path)
{
    return !endsWithInsensitive(path, ".hex") && !endsWithInsensitive(path, ".ihx");
}

} // namespace

// Builds the file part shared by the load, flash, verify and erase lines: the quoted path, then
// the load address for a file that does not carry its own. Nothing is checked here, so callers run
// checkFileArgs first. An empty address field adds just a trailing blank.
QString MainWindow::fileArgs() const
{
    const QString raw = fileEdit->text();
    QString args = CommandEngine::quoteWord(raw.trimmed());
    if (takesLoadAddress(raw))
        args += QLatin1Char(' ') + loadAddrEdit->text().trimmed();
    return args;
}

// Judges the file by its suffix alone, without opening it. A refusal also replaces the image
// summary and empties the segment tree, so the panel does not go on showing an earlier image. An
// empty path has no suffix and is refused as well.
bool MainWindow::checkFlashable()
{
    static const QStringList kFirmwareSuffixes = {QStringLiteral("hex"), QStringLiteral("ihx"),
                                                  QStringLiteral("ihex"), QStringLiteral("bin")};
    const QString path = fileEdit->text().trimmed();
    // suffix() is what follows the last dot, so app.v2.BIN gives BIN; it is lowered because the
    // list lookup is case-sensitive.
    if (kFirmwareSuffixes.contains(QFileInfo(path).suffix().toLower()))
        return true;
    onLog(2, tr("%1 không phải file firmware (.hex / .bin) nên không nạp được. Xem nội dung file bằng menu View > "
                "Binary file.")
                 .arg(QFileInfo(path).fileName()));
    imageInfoLabel->setText(tr("(không phải file firmware .hex / .bin)"));
    segmentTree->clear();
    return false;
}

// The file part of a line may only hold the path and an address.
bool MainWindow::checkFileArgs()
{
    const QString path = fileEdit->text().trimmed();
    QString reason;
    if (!CommandEngine::isSafeWord(path, &reason)) {
        refuse(tr("Không dùng được file %1 trong lệnh: %2").arg(path, reason));
        return false;
    }
    if (takesLoadAddress(fileEdit->text())) {
        const QString address = loadAddrEdit->text().trimmed();
        const std::optional<quint64> value = util::parseNumber(address);
        // An empty address passes and is simply left out of the line. Anything else must parse and
        // fit in 32 bits: 0xFFFFFFFF is accepted, 0x100000000 is refused.
        if (!address.isEmpty() && (!value || *value > 0xFFFFFFFFu)) {
            refuse(tr("Địa chỉ nạp không hợp lệ: %1").arg(address));
            return false;
        }
    }
    return true;
}

// Sends the "load" line for the path in the field, after browsing, a drop or an edited address. An
// empty field returns at once, before checkFlashable could report it as a wrong file.
void MainWindow::loadCurrentFile()
{
    const QString path = fileEdit->text().trimmed();
    if (path.isEmpty())
        return;
    // Set before the checks, so the address field follows the chosen file even when that file is
    // then refused.
    loadAddrEdit->setEnabled(!endsWithInsensitive(fileEdit->text(), ".hex"));
    if (checkFlashable() && checkFileArgs())
        run(QStringLiteral("load %1").arg(fileArgs()));
}

void MainWindow::browseFile()
{
    const QString current = fileEdit->text().trimmed();
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    // value(0) yields an empty string when the answer holds no file, which the test below takes as
    // a cancelled dialog.
    const QString file =
        askFile(environment.files, this,
                {FileQuestion::Kind::OpenFile, tr("Chọn firmware"), folder,
                 tr("Firmware (*.hex *.ihx *.bin);;Tất cả (*)")})
            .value(0);
    if (file.isEmpty())
        return;
    fileEdit->setText(QDir::toNativeSeparators(file));
    loadCurrentFile();
}

// The address is part of the "load" line, so a .bin must be loaded again when it changes. A HEX
// file ignores the field and needs no reload.
void MainWindow::onLoadAddressEdited()
{
    if (endsWithInsensitive(fileEdit->text(), ".bin"))
        loadCurrentFile();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// With an STM32 board the field holds one path, so just the first dropped file is used; with an
// ESP32 the file table can take them all.
void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    if (!isEsp32()) {
        fileEdit->setText(QDir::toNativeSeparators(urls.first().toLocalFile()));
        loadCurrentFile();
        return;
    }
    QList<QString> paths;
    // Each path is judged on its own: an unfit one is reported and skipped, and the others still
    // reach the table.
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        QString reason;
        if (CommandEngine::isSafeWord(path, &reason))
            paths.append(path);
        else
            refuse(tr("Không dùng được file %1 trong lệnh: %2").arg(path, reason));
    }
    if (!paths.isEmpty())
        espTable->addFiles(paths, true);
}

// The file table's "loadbin" line; the table itself refuses any path that
// could not stand as one word of it.
QString MainWindow::espLine(bool *ok)
{
    QString error;
    // An empty line is the table's sign of failure. Its error is shown here, so callers only have
    // to stop when ok is false.
    const QString line = espTable->loadCommand(&error);
    *ok = !line.isEmpty();
    if (!*ok)
        inform(error);
    return line;
}

// Collects the options that both boards share in a tail, then sends a single line. An unticked
// verify box with "auto" erase ends the line in "--erase auto --no-verify", followed by the
// after-flash choice if it has a value.
void MainWindow::onFlash()
{
    const QString erase = eraseCombo->currentData().toString();
    QString tail;
    if (!verifyCheck->isChecked())
        tail += QStringLiteral(" --no-verify");
    const QString after = afterCombo->currentData().toString();
    if (!after.isEmpty())
        tail += QLatin1Char(' ') + after;

    // Joining with a semicolon keeps the loading of the table's files and the flashing in one
    // engine line, in that order.
    if (isEsp32()) {
        bool ok = false;
        const QString line = espLine(&ok);
        if (ok)
            run(QStringLiteral("%1; flash --erase %2").arg(line, erase) + tail);
        return;
    }
    // With no file chosen the button asks for one first. browseFile already sends a "load" line of
    // its own, and the flash line then follows it; a cancelled dialog leaves the field empty and
    // ends here.
    if (fileEdit->text().trimmed().isEmpty()) {
        browseFile();
        if (fileEdit->text().trimmed().isEmpty())
            return;
    }
    if (checkFlashable() && checkFileArgs())
        run(QStringLiteral("flash %1 --erase %2").arg(fileArgs(), erase) + tail);
}

void MainWindow::onErase()
{
    const QString erase = eraseCombo->currentData().toString();
    // Mass erase comes first because it needs no firmware file and applies to both boards; the
    // user must confirm it.
    if (erase == QLatin1String("mass")) {
        if (confirm(tr("Xóa TOÀN BỘ flash?")))
            run(QStringLiteral("erase mass"));
        return;
    }
    if (isEsp32()) {
        inform(tr("ESP32: bootloader ROM tự xóa các sector cần thiết khi nạp.\nMuốn xóa toàn bộ flash thì chọn \"Mass "
                  "erase\" rồi bấm Xóa."));
        return;
    }
    // The load stands first in the same line, so the engine has been given the chosen file by the
    // time it reaches the erase.
    if (checkFlashable() && checkFileArgs())
        run(QStringLiteral("load %1; erase auto").arg(fileArgs()));
}

void MainWindow::onVerify()
{
    if (isEsp32()) {
        bool ok = false;
        const QString line = espLine(&ok);
        if (ok)
            run(line + QStringLiteral("; verify"));
        return;
    }
    if (checkFlashable() && checkFileArgs())
        run(QStringLiteral("verify %1").arg(fileArgs()));
}

// "go" is sent for one case: an STM32 on a serial link whose reset choice is "none". It jumps to
// the firmware without a reset, while ST-Link, ESP32 and the other reset choices send "run".
void MainWindow::onRunApp()
{
    const bool manualUart =
        !viaStLink && !isEsp32() && resetCombo->currentData().toString() == QLatin1String("none");
    run(manualUart ? QStringLiteral("go") : QStringLiteral("run"));
}

void MainWindow::onInfo()
{
    run(QStringLiteral("info"));
}

// Removing the protection wipes the whole flash, so the line is sent only after the user agrees.
void MainWindow::onRemoveRdp()
{
    if (confirm(tr("Gỡ Readout Protection sẽ XÓA TOÀN BỘ flash. Tiếp tục?"), QMessageBox::Warning))
        run(QStringLiteral("unprotect read"));
}
