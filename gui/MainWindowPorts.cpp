// The connection panel at work: board and interface choice, the port and
// probe lists kept current as devices come and go, and the Connect button.

#include "MainWindow.h"

#include "CommandEngine.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

constexpr int kMaxBaud = 100000000;

bool containsInsensitive(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

// Accepts plain decimal digits from 1 up to max, so "115200" passes while "0", "-5" and "0x10" do
// not. The ten-digit limit keeps the conversion far from overflowing qint64. Callers put the text
// into a command line as it stands.
bool isPlainNumber(const QString &text, qint64 max)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const qint64 value = text.toLongLong();
    return value > 0 && value <= max;
}

// A stacked widget is as tall as its tallest page; the pages out of view
// are made to ask for no height, so the stack fits the page it shows.
void fitHeightToCurrentPage(QStackedWidget *stack)
{
    for (int i = 0; i < stack->count(); ++i) {
        QWidget *page = stack->widget(i);
        QSizePolicy policy = page->sizePolicy();
        policy.setVerticalPolicy(i == stack->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
    }
}

} // namespace

bool MainWindow::isEsp32() const
{
    return boardCombo->currentData().toString() == QLatin1String("esp32");
}

// This is the panel's choice, whereas viaStLink describes the live link. The board is tested first
// because the interface box is merely hidden for an ESP32 and may still hold "stlink".
bool MainWindow::isStLink() const
{
    return !isEsp32() && ifaceCombo->currentData().toString() == QLatin1String("stlink");
}

// The box can be typed into, so its text is matched against the entries instead of trusting the
// current index. An entry shown as "COM5 - USB Serial" yields its stored name COM5; text that
// matches no entry is taken as a port name itself.
QString MainWindow::selectedPort() const
{
    const QString typed = portCombo->currentText().trimmed();
    for (int i = 0; i < portCombo->count(); ++i) {
        if (portCombo->itemText(i) == typed)
            return portCombo->itemData(i).toString();
    }
    return typed;
}

// Ports go first because refreshStLink reads the knownPorts that refreshPorts has just updated.
// Neither call is forced, so an unchanged device list costs no rebuild.
void MainWindow::rescanDevices()
{
    refreshPorts(false);
    refreshStLink(false);
}

// Compares the present ports with knownPorts, reports the differences, picks the port to select
// and rebuilds the box. The order matters: both the comparison and the selection depend on state
// that the later steps overwrite.
void MainWindow::refreshPorts(bool force)
{
    QList<PortEntry> ports = environment.ports();
    PortEnumerator::sortNatural(ports);
    QStringList names;
    names.reserve(ports.size());
    for (const PortEntry &port : std::as_const(ports))
        names.append(port.name);

    // Leaving the box alone when nothing changed also preserves what the user has typed. The first
    // scan always goes on, even with no ports, so that firstPortScan gets cleared.
    if (!force && !firstPortScan && names == knownPorts)
        return;

    QStringList added;
    for (const QString &name : std::as_const(names)) {
        if (!knownPorts.contains(name))
            added.append(name);
    }
    QStringList removed;
    for (const QString &name : std::as_const(knownPorts)) {
        if (!names.contains(name))
            removed.append(name);
    }
    // On the first scan every port would count as new, so nothing is reported.
    if (!firstPortScan) {
        for (const QString &name : std::as_const(added))
            onLog(1, tr("Phát hiện cổng mới: %1").arg(name));
        for (const QString &name : std::as_const(removed))
            onLog(2, tr("Cổng %1 đã bị rút").arg(name));
    }

    // The port of a live serial link wins, then the saved one on the first scan, then a single
    // newcomer, then the present choice. With COM3 selected, plugging in COM7 selects COM7, but
    // plugging in two ports at once keeps COM3.
    QString wanted;
    if (connected && !viaStLink)
        wanted = lastConnectPort;
    else if (firstPortScan)
        wanted = savedPort;
    else if (added.size() == 1)
        wanted = added.first();
    else
        wanted = selectedPort();
    // When the wanted port is not in the list, a port with USB ids is preferred: with COM1 lacking
    // them and COM4 having them, COM4 is chosen. Without such a port the first one is taken, and
    // with no ports the name stays empty.
    if (!containsInsensitive(names, wanted)) {
        wanted.clear();
        for (const PortEntry &port : std::as_const(ports)) {
            if (port.hasUsbIds) {
                wanted = port.name;
                break;
            }
        }
        if (wanted.isEmpty() && !ports.isEmpty())
            wanted = ports.first().name;
    }

    knownPorts = names;
    firstPortScan = false;

    // The selection had to be settled before this, since clearing loses the text that selectedPort
    // reads.
    portCombo->clear();
    for (const PortEntry &port : std::as_const(ports)) {
        const QString text =
            port.description.isEmpty() ? port.name : port.name + QLatin1String(" - ") + port.description;
        portCombo->addItem(text, port.name);
        portCombo->setItemData(portCombo->count() - 1, PortEnumerator::describe(port).trimmed(), Qt::ToolTipRole);
    }
    int current = -1;
    for (int i = 0; i < portCombo->count(); ++i) {
        if (portCombo->itemData(i).toString().compare(wanted, Qt::CaseInsensitive) == 0) {
            current = i;
            break;
        }
    }
    if (current >= 0)
        portCombo->setCurrentIndex(current);
    else
        portCombo->setEditText(QString());

    // Closes a serial link whose port has just vanished, provided the engine is idle.
    if (connected && !viaStLink && containsInsensitive(removed, lastConnectPort) && !busy)
        run(QStringLiteral("disconnect"));
}

// The number of probes alone decides whether anything changed; force rebuilds regardless, as when
// the user switches to ST-Link. Serial numbers are not gathered here: the "probes" line asks the
// engine for them, and onProbes fills the box.
void MainWindow::refreshStLink(bool force)
{
    const QList<StLinkUsbDevice> devices = environment.probes();
    const int n = int(devices.size());
    if (!force && n == stLinkCount)
        return;

    // A negative earlier count logs nothing, so probes found by a scan that starts from such a
    // count are not announced as new.
    if (n != stLinkCount && stLinkCount >= 0) {
        if (n > stLinkCount)
            onLog(1, tr("Phát hiện %1").arg(devices.last().model));
        else
            onLog(2, tr("ST-LINK đã bị rút"));
    }
    stLinkCount = n;
    stLinkModels.clear();
    for (const StLinkUsbDevice &device : devices)
        stLinkModels.append(device.model);

    if (n > 0) {
        // The hint is for a user set to serial who has no COM port but does have a probe. The flag
        // limits it to one showing.
        if (!isStLink() && !isEsp32() && knownPorts.isEmpty() && !swdHintShown) {
            swdHintShown = true;
            onLog(1, tr("Không có cổng COM nhưng có %1 -> chọn 'ST-Link (SWD)' ở mục Kết nối để nạp qua SWD")
                         .arg(devices.first().model));
        }
    } else if (connected && viaStLink && !busy) {
        run(QStringLiteral("disconnect"));
    }

    // While connected the probe box is left as it is, so the list is asked for or emptied only
    // without a link.
    if (isStLink() && !connected) {
        if (n > 0)
            run(QStringLiteral("probes"));
        else
            probeCombo->clear();
    }
}

void MainWindow::onProbes(const QStringList &rows)
{
    // The choice is read before the box is cleared, so it survives a refresh; the saved probe
    // steps in when there was none.
    QString keep = probeCombo->currentData().toString();
    if (keep.isEmpty())
        keep = savedProbe;

    probeCombo->clear();
    // The rows carry no model name. With exactly one probe the USB scan's model must be the right
    // one; with several there is no telling which belongs to which row, so a general name is used.
    const QString model = stLinkModels.size() == 1 ? stLinkModels.first() : QStringLiteral("ST-LINK");
    for (const QString &row : rows) {
        // A row reads serial|firmware|board, and value() gives an empty string for a missing
        // field. A board of "--" counts as unknown and adds no line to the tooltip.
        const QStringList parts = row.split(QLatin1Char('|'));
        const QString serial = parts.value(0);
        QString tip = tr("Firmware: %1").arg(parts.value(1));
        const QString board = parts.value(2);
        if (!board.isEmpty() && board != QLatin1String("--"))
            tip += tr("\nBoard: %1").arg(board);
        probeCombo->addItem(QStringLiteral("%1  SN %2").arg(model, serial), serial);
        probeCombo->setItemData(probeCombo->count() - 1, tip, Qt::ToolTipRole);
    }
    const int index = probeCombo->findData(keep);
    // Falls back to the first probe when the kept one is gone, or to no selection in an empty box.
    probeCombo->setCurrentIndex(index >= 0 ? index : (probeCombo->count() > 0 ? 0 : -1));
}

// Disables the after-flash choices that the link or board cannot carry out. It relies on the box's
// order: 0 leaves the chip alone, 1 is Go, 2 resets and runs.
void MainWindow::updateAfterOptions()
{
    // A live link counts for more than the panel's choice, which matters only while disconnected.
    const bool st = connected ? viaStLink : isStLink();
    const bool e = isEsp32();
    // QComboBox cannot disable a single entry itself, but the items of its standard model can.
    auto *model = qobject_cast<QStandardItemModel *>(afterCombo->model());
    QStandardItem *none = model->item(0);
    QStandardItem *go = model->item(1);

    none->setEnabled(!st);
    none->setToolTip(st ? tr("Không dùng được với ST-Link: mỗi thao tác xong, STM32_Programmer_CLI nhả SWD\nvà chip "
                             "tự chạy firmware. Chọn 'reset chạy app' để firmware chạy sạch từ đầu.")
                        : tr("Nạp xong để nguyên: chip vẫn ở bootloader, firmware chưa chạy.\nBấm 'Chạy app' hoặc tự "
                             "đưa BOOT0 = 0 rồi bấm RESET trên board."));
    // Disabling an entry does not deselect it, so a choice that has become unusable is moved to
    // the reset entry. The ESP32 branch below does the same for Go.
    if (st && afterCombo->currentIndex() == 0)
        afterCombo->setCurrentIndex(2);

    go->setEnabled(!e);
    go->setToolTip(e ? tr("ESP32 không có lệnh Go - dùng 'reset chạy app'")
                     : tr("Nhảy thẳng tới đầu flash (0x08000000) mà KHÔNG reset chip.\nUART: dùng được khi không nối "
                          "DTR/RTS, nhưng BOOT0 vẫn = 1 nên bấm RESET\nlà chip quay lại bootloader."));
    // Replaces the tooltip set above, whose advice about BOOT0 applies to STM32 boards.
    if (e) {
        none->setToolTip(tr("Nạp xong để chip nằm lại trong bootloader ROM, firmware chưa chạy.\nBấm 'Chạy app' hoặc "
                            "nút EN/RST trên board để chạy."));
        if (afterCombo->currentIndex() == 1)
            afterCombo->setCurrentIndex(2);
    }
}

void MainWindow::applyBoard()
{
    const bool e = isEsp32();
    ifaceCombo->setVisible(!e);
    resetLabel->setVisible(!e);
    resetCombo->setVisible(!e);
    rdpBtn->setVisible(!e);
    flashBaudLabel->setVisible(e);
    flashBaudCombo->setVisible(e);

    ifaceStack->setCurrentIndex(e ? 1 : (isStLink() ? 0 : 1));
    firmwareStack->setCurrentIndex(e ? 1 : 0);
    fitHeightToCurrentPage(firmwareStack);
    firmwareGroup->setTitle(e ? tr("Firmware ESP32 (.bin)") : tr("Firmware (.hex / .bin)"));
    memAddrEdit->setPlaceholderText(e ? QStringLiteral("0x0") : QStringLiteral("0x08000000"));

    const bool blocked = eraseCombo->blockSignals(true);
    const QString previous = eraseCombo->currentData().toString();
    eraseCombo->clear();
    if (e) {
        eraseCombo->addItem(tr("Xóa sector cần thiết (ROM tự làm)"), QStringLiteral("auto"));
        eraseCombo->addItem(tr("Mass erase"), QStringLiteral("mass"));
    } else {
        eraseCombo->addItem(tr("Xóa page cần thiết"), QStringLiteral("auto"));
        eraseCombo->addItem(tr("Mass erase"), QStringLiteral("mass"));
        eraseCombo->addItem(tr("Không xóa"), QStringLiteral("none"));
    }
    const int index = eraseCombo->findData(previous);
    eraseCombo->setCurrentIndex(index >= 0 ? index : 0);
    eraseCombo->blockSignals(blocked);

    updateAfterOptions();
    if (isStLink() && !connected)
        refreshStLink(true);
}

void MainWindow::onInterfaceChanged()
{
    ifaceStack->setCurrentIndex(isStLink() ? 0 : 1);
    updateAfterOptions();
    if (isStLink() && !connected)
        refreshStLink(true);
}

bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    // Plugging in one device can bring several of these messages. Starting a running QTimer
    // restarts it, so a burst leads to one timeout. The message still goes on to the base class.
    if (eventType == "windows_generic_MSG" && static_cast<MSG *>(message)->message == WM_DEVICECHANGE)
        debounceTimer->start();
#endif
    return QMainWindow::nativeEvent(eventType, message, result);
}

// One button serves both directions. The connected flag is not touched here; it changes in
// onConnection, once the engine reports.
void MainWindow::onConnectClicked()
{
    if (connected) {
        run(QStringLiteral("disconnect"));
        return;
    }
    const QString line = connectLine();
    if (!line.isEmpty())
        run(line);
}

// The "connect" line for the panel's choices, or empty when something is
// missing or unfit for a command line (the user has been told).
QString MainWindow::connectLine()
{
    // Both checks report the fault themselves, so the callers just return an empty line.
    auto checkBaud = [this](const QString &baud) {
        if (isPlainNumber(baud, kMaxBaud))
            return true;
        refuse(tr("Tốc độ baud không hợp lệ: %1").arg(baud));
        return false;
    };
    auto checkPort = [this](const QString &port) {
        QString reason;
        if (CommandEngine::isSafeWord(port, &reason))
            return true;
        refuse(tr("Không dùng được cổng %1: %2").arg(port, reason));
        return false;
    };

    if (isEsp32()) {
        const QString port = selectedPort();
        if (port.isEmpty()) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("Không tìm thấy cổng COM của board ESP32.\nCắm cáp USB rồi đợi vài giây, hoặc kiểm "
                                    "tra driver USB-UART (CP210x / CH340)."));
            return QString();
        }
        const QString baud = baudCombo->currentText().trimmed();
        const QString flashBaud = flashBaudCombo->currentText().trimmed();
        // The chain stops at the first failed check, so the user gets one message at a time.
        if (!checkPort(port) || !checkBaud(baud) || !checkBaud(flashBaud))
            return QString();
        // Stored only once the line is sure to be built; refreshPorts uses it to keep this port
        // selected and to notice its removal.
        lastConnectPort = port;
        return QStringLiteral("connect esp32 %1 %2 --flash-baud %3").arg(CommandEngine::quoteWord(port), baud, flashBaud);
    }

    if (isStLink()) {
        const QString mode = swdModeCombo->currentData().toString();
        QString line = QStringLiteral("connect stlink --mode %1").arg(mode);
        const QString freq = swdFreqCombo->currentText().trimmed();
        if (!freq.isEmpty()) {
            // An empty frequency is left out of the line; otherwise 1 to 100000 is accepted.
            if (!isPlainNumber(freq, 100000)) {
                refuse(tr("Tần số SWD không hợp lệ: %1").arg(freq));
                return QString();
            }
            line += QStringLiteral(" --freq ") + freq;
        }
        const QString serial = probeCombo->currentData().toString();
        // The serial is named only when there is more than one probe to choose from. It goes into
        // the line unquoted, hence the limit to letters and digits.
        if (!serial.isEmpty() && probeCombo->count() > 1) {
            static const QRegularExpression serialForm(QStringLiteral("^[A-Za-z0-9]+$"));
            if (!serialForm.match(serial).hasMatch()) {
                refuse(tr("Số serial của probe không hợp lệ: %1").arg(serial));
                return QString();
            }
            line += QStringLiteral(" --sn ") + serial;
        }
        if (mode == QLatin1String("ur"))
            line += QStringLiteral(" --reset hw");
        return line;
    }

    // What remains is an STM32 on a serial port. The reset choice is always written out, including
    // the "none" that onRunApp looks for.
    const QString port = selectedPort();
    if (port.isEmpty()) {
        QMessageBox::warning(this, windowTitle(),
                             tr("Không tìm thấy cổng COM đang hoạt động.\nCắm USB-UART / ST-Link rồi đợi vài giây, "
                                "hoặc kiểm tra driver trong Device Manager."));
        return QString();
    }
    const QString baud = baudCombo->currentText().trimmed();
    if (!checkPort(port) || !checkBaud(baud))
        return QString();
    lastConnectPort = port;
    return QStringLiteral("connect %1 %2 --reset %3").arg(CommandEngine::quoteWord(port), baud, resetCombo->currentData().toString());
}
