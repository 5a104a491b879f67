// The window's choices across runs and language restarts, the language
// switch, the About box, the report window and the serial monitor.

#include "MainWindow.h"

#include "BinaryViewDialog.h"
#include "EspImageTable.h"
#include "SerialMonitorDialog.h"
#include "Util.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QUrl>

namespace {

// Stored item data selects the item with exactly that data, else the first.
void selectData(QComboBox *combo, const QVariant &data)
{
    const int index = combo->findData(data);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

// Puts the stored choices back into the widgets. Keys and value types must stay in step with
// saveSettings, since a key missing from the store silently gives the default written here.
void MainWindow::loadSettings()
{
    QSettings s;
    {
        // Signals are held back so that restoring the selection does not run slots connected to
        // the combo while the widgets below still hold their old values. The former blocking state
        // is put back rather than false, so a block set by a caller survives.
        const bool blocked = ifaceCombo->blockSignals(true);
        selectData(ifaceCombo, s.value(QStringLiteral("iface"), QStringLiteral("stlink")).toString());
        ifaceCombo->blockSignals(blocked);
    }
    // Unlike selectData, setCurrentText has no fallback: in a combo that is not editable, a text
    // matching no item leaves the selection as it was.
    swdFreqCombo->setCurrentText(s.value(QStringLiteral("swdFreq"), QStringLiteral("4000")).toString());
    selectData(swdModeCombo, s.value(QStringLiteral("swdMode"), QStringLiteral("normal")).toString());
    // Only remembered here; probeCombo itself is not touched.
    savedProbe = s.value(QStringLiteral("probe")).toString();
    {
        const bool blocked = boardCombo->blockSignals(true);
        selectData(boardCombo, s.value(QStringLiteral("board"), QStringLiteral("stm32")).toString());
        boardCombo->blockSignals(blocked);
    }
    flashBaudCombo->setCurrentText(s.value(QStringLiteral("esp32/flashBaud"), QStringLiteral("460800")).toString());
    espTable->restoreState(s.value(QStringLiteral("esp32/files")).toStringList());
    memLenEdit->setText(s.value(QStringLiteral("memLen"), QStringLiteral("1K")).toString());
    showMemoryAction->setChecked(s.value(QStringLiteral("showMemory"), true).toBool());
    showLogAction->setChecked(s.value(QStringLiteral("showLog"), true).toBool());
    // Without a stored value the splitter keeps the sizes it already has.
    if (s.contains(QStringLiteral("bottomSplit")))
        bottomSplitter->restoreState(s.value(QStringLiteral("bottomSplit")).toByteArray());
    baudCombo->setCurrentText(s.value(QStringLiteral("baud"), QStringLiteral("115200")).toString());
    selectData(resetCombo, s.value(QStringLiteral("reset"), QStringLiteral("none")).toString());
    savedPort = s.value(QStringLiteral("port")).toString();
    fileEdit->setText(s.value(QStringLiteral("file")).toString());
    loadAddrEdit->setText(s.value(QStringLiteral("addr"), QStringLiteral("0x08000000")).toString());
    selectData(eraseCombo, s.value(QStringLiteral("erase"), QStringLiteral("auto")).toString());
    verifyCheck->setChecked(s.value(QStringLiteral("verify"), true).toBool());
    selectData(afterCombo, s.value(QStringLiteral("after"), QString()).toString());
    // geometryRestored changes only when a geometry was stored, and turns true only if Qt accepted
    // the data.
    if (s.contains(QStringLiteral("geometry")))
        geometryRestored = restoreGeometry(s.value(QStringLiteral("geometry")).toByteArray());
    // The version 0 must equal the one given to saveState in saveSettings; on a mismatch
    // restoreState returns false and leaves the layout alone.
    if (s.contains(QStringLiteral("state")))
        restoreState(s.value(QStringLiteral("state")).toByteArray(), 0);
}

void MainWindow::saveSettings()
{
    QSettings s;
    s.setValue(QStringLiteral("iface"), ifaceCombo->currentData().toString());
    s.setValue(QStringLiteral("board"), boardCombo->currentData().toString());
    s.setValue(QStringLiteral("esp32/flashBaud"), flashBaudCombo->currentText());
    s.setValue(QStringLiteral("esp32/files"), QStringList(espTable->saveState()));
    s.setValue(QStringLiteral("swdFreq"), swdFreqCombo->currentText());
    s.setValue(QStringLiteral("swdMode"), swdModeCombo->currentData().toString());
    // With no probe selected the data is empty and the key is left alone, so the last probe used
    // is still remembered after a run without one.
    const QString probe = probeCombo->currentData().toString();
    if (!probe.isEmpty())
        s.setValue(QStringLiteral("probe"), probe);
    s.setValue(QStringLiteral("memLen"), memLenEdit->text());
    s.setValue(QStringLiteral("showMemory"), showMemoryAction->isChecked());
    s.setValue(QStringLiteral("showLog"), showLogAction->isChecked());
    s.setValue(QStringLiteral("bottomSplit"), bottomSplitter->saveState());
    s.setValue(QStringLiteral("baud"), baudCombo->currentText());
    s.setValue(QStringLiteral("reset"), resetCombo->currentData().toString());
    s.setValue(QStringLiteral("port"), selectedPort());
    s.setValue(QStringLiteral("file"), fileEdit->text());
    s.setValue(QStringLiteral("addr"), loadAddrEdit->text());
    s.setValue(QStringLiteral("erase"), eraseCombo->currentData().toString());
    s.setValue(QStringLiteral("verify"), verifyCheck->isChecked());
    s.setValue(QStringLiteral("after"), afterCombo->currentData().toString());
    s.setValue(QStringLiteral("geometry"), saveGeometry());
    s.setValue(QStringLiteral("state"), saveState(0));
}

// Stores the new language, then ends the event loop with a code that whoever called exec() can
// tell from a normal exit.
void MainWindow::switchLanguage(const QString &code)
{
    QSettings s;
    // The fallback must name the language in use when nothing is stored: picking it then counts as
    // no change and returns without a restart.
    const QString current = s.value(QStringLiteral("language"), QStringLiteral("vi")).toString();
    if (current == code)
        return;
    if (busy) {
        inform(tr("Đang chạy thao tác, đợi xong rồi đổi ngôn ngữ."));
        // The menu already checked the refused entry; put the mark back.
        for (QAction *action : languageGroup->actions())
            action->setChecked(action->data().toString() == current);
        return;
    }
    // saveSettings does not write the language, so it is stored separately; both writes come
    // before the exit, so that the next window can load the current choices.
    s.setValue(QStringLiteral("language"), code);
    saveSettings();
    QCoreApplication::exit(kLanguageRestartCode);
}

void MainWindow::showAbout()
{
    QMessageBox box(this);
    box.setWindowTitle(tr("Giới thiệu"));
    box.setIconPixmap(QIcon(QStringLiteral(":/icons/logo.png")).pixmap(64, 64));
    box.setTextFormat(Qt::RichText);
    // The two-argument arg() fills both places in one pass, so a percent sign in the first text is
    // never taken for a place marker. qVersion() gives the Qt library loaded at run time, not the
    // one compiled against.
    box.setText(tr("<h3>Korvane %1</h3><p>Nạp firmware cho STM32 (ST-Link, UART bootloader) và ESP32 (bootloader ROM "
                   "qua cổng COM).</p><p>Xây dựng trên Qt %2, dùng theo giấy phép GNU LGPL v3. Văn bản giấy phép của "
                   "Qt và thư viện runtime MinGW nằm trong thư mục <i>licenses</i> cạnh chương trình.</p>")
                    .arg(QCoreApplication::applicationVersion(), QString::fromLatin1(qVersion())));

    // Resolved against the program's own folder, because the working directory may be anywhere.
    const QString licenses = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("licenses"));
    QPushButton *openLicenses = nullptr;
    if (QFileInfo(licenses).isDir())
        openLicenses = box.addButton(tr("Mở thư mục giấy phép"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Close);
    box.exec();
    // openLicenses stays null when the folder is absent; the null test keeps that from matching a
    // null clickedButton().
    if (openLicenses && box.clickedButton() == openLicenses)
        QDesktopServices::openUrl(QUrl::fromLocalFile(licenses));
}

// Takes the file from the panel of the selected board, and asks for one only if that path is empty
// or no longer exists.
void MainWindow::openBinaryView()
{
    QString path = isEsp32() ? espTable->currentFile() : fileEdit->text().trimmed();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        // value(0) turns an empty answer list into an empty path, which ends the call below.
        path = askFile(environment.files, this,
                       {FileQuestion::Kind::OpenFile, tr("Chọn file nhị phân"), QString(),
                        tr("Hỗ trợ (*.hex *.ihx *.bin *.elf *.axf *.out *.o *.so *.so.* *.a *.lib *.map);;Tất cả (*)")})
                   .value(0);
        if (path.isEmpty())
            return;
    }
    // Created on first use and then reused with a new file each time; the window owns it as its
    // parent.
    if (!binaryView) {
        binaryView = new BinaryViewDialog(this);
        binaryView->setFileAsker(environment.files);
    }
    const std::optional<quint64> address = util::parseNumber(loadAddrEdit->text().trimmed());
    // The range is tested before the cast, which would otherwise wrap: 0x100000000 would become 0.
    // Such a value, like text that does not parse, gives 0x08000000 instead.
    const quint32 base = address && *address <= 0xFFFFFFFFu ? quint32(*address) : 0x08000000u;
    binaryView->showFile(path, base);
    // show() does nothing for a dialog already open, so raise() and activateWindow() bring it to
    // the front.
    binaryView->show();
    binaryView->raise();
    binaryView->activateWindow();
}

// The port is read only when the monitor is created; later calls bring the same dialog forward and
// ignore a port changed in the panel since.
void MainWindow::openSerialMonitor()
{
    if (!serialMonitor) {
        // Over ST-LINK the connection panel names no COM port: the monitor
        // then takes its own last one.
        const QString port = isStLink() ? QString() : selectedPort();
        const SerialMonitorDialog::Environment env{environment.ports, environment.files};
        serialMonitor = new SerialMonitorDialog(port, env, this);
    }
    serialMonitor->show();
    serialMonitor->raise();
    serialMonitor->activateWindow();
}
