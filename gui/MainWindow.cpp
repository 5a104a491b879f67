#include "MainWindow.h"

#include "AddressEdit.h"
#include "CommandEngine.h"
#include "EspImageTable.h"
#include "WheelGuard.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kDebounceMs = 400;
constexpr int kPollMs = 2000;
// A step that reports nothing past its start for this long shows the bar
// as a busy indicator.
constexpr int kProgressStallMs = 1000;
// The stylesheet's padding is a group's inner room; the style's layout
// margins on top of it would cost the log several lines.
constexpr QMargins kGroupMargins(0, 0, 0, 0);

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(Environment(), parent)
{
}

MainWindow::MainWindow(const Environment &env, QWidget *parent)
    : QMainWindow(parent)
    , environment(env)
{
    if (!environment.ports)
        environment.ports = [] { return PortEnumerator::nativePorts(); };
    if (!environment.probes)
        environment.probes = [] { return StLinkProbe::presentDevices(); };

    setWindowTitle(QStringLiteral("Korvane"));
    setAcceptDrops(true);

    // Log lines are collected and drawn in batches (see flushLog).
    logFlushTimer = new QTimer(this);
    logFlushTimer->setSingleShot(true);
    logFlushTimer->setInterval(0);
    connect(logFlushTimer, &QTimer::timeout, this, &MainWindow::flushLog);

    progressStallTimer = new QTimer(this);
    progressStallTimer->setSingleShot(true);
    progressStallTimer->setInterval(kProgressStallMs);
    connect(progressStallTimer, &QTimer::timeout, this, &MainWindow::showProgressBusy);

    engine = new CommandEngine;
    engine->moveToThread(&worker);
    connect(&worker, &QThread::finished, engine, &QObject::deleteLater);
    connect(engine, &CommandEngine::logMessage, this, &MainWindow::onLog);
    connect(engine, &CommandEngine::progressChanged, this, &MainWindow::onProgress);
    connect(engine, &CommandEngine::busyChanged, this, &MainWindow::onBusy);
    connect(engine, &CommandEngine::connectionChanged, this, &MainWindow::onConnection);
    connect(engine, &CommandEngine::imageLoaded, this, &MainWindow::onImageLoaded);
    connect(engine, &CommandEngine::commandFinished, this, &MainWindow::onFinished);
    worker.start();

    buildUi();
    loadSettings();
    refreshPorts(true);

    debounceTimer = new QTimer(this);
    debounceTimer->setSingleShot(true);
    debounceTimer->setInterval(kDebounceMs);
    connect(debounceTimer, &QTimer::timeout, this, &MainWindow::rescanDevices);

    auto *pollTimer = new QTimer(this);
    pollTimer->setInterval(kPollMs);
    connect(pollTimer, &QTimer::timeout, this, &MainWindow::rescanDevices);
    pollTimer->start();

    applyBoard();
    refreshStLink(true);

    const QString file = fileEdit->text();
    if (!isEsp32() && !file.isEmpty() && QFileInfo::exists(file))
        loadCurrentFile();
}

// The engine is told to stop by a direct call from this thread, because a queued one would wait
// behind the very command it is meant to end.
MainWindow::~MainWindow()
{
    // Cancels the running command and drops every line still queued, so the
    // wait below ends as soon as the current back-end call returns.
    engine->requestShutdown();
    // quit() takes effect only when the worker is back in its event loop, and wait() blocks until
    // then. The join cannot be left out: destroying a QThread that is still running aborts the
    // program, and the worker is a member of this window.
    worker.quit();
    worker.wait();
    // Override cursors form a stack that belongs to the application, so one left behind would
    // outlive this window and show in the next.
    if (busyCursorSet)
        QApplication::restoreOverrideCursor();
}

// A plain show() keeps a restored geometry, which showMaximized() would override. Without one the
// window starts maximized, and the size set in buildUi is what it goes back to when the user
// un-maximizes it.
void MainWindow::showInitial()
{
    if (geometryRestored)
        show();
    else
        showMaximized();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (busy && !confirm(tr("Đang nạp dở. Thoát sẽ để flash ở trạng thái dở dang. Vẫn thoát?"),
                         QMessageBox::Question, &quitQuestion)) {
        event->ignore();
        return;
    }
    saveSettings();
    event->accept();
}

void MainWindow::buildUi()
{
    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("central"));
    new QVBoxLayout(central);

    buildConnectionGroup(central);
    buildFirmwareGroup(central);
    buildOperationsGroup(central);
    buildPanels(central);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("centralScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(central);
    setCentralWidget(scroll);
    WheelGuard::protect(scroll);

    chipButtons = {flashBtn, eraseBtn, verifyBtn, runAppBtn, infoBtn, rdpBtn, readBtn, wholeFlashBtn};

    buildMenus();
    statusBar()->showMessage(tr("Sẵn sàng"));
    resize(960, 760);
    connectUi();
    onBusy(false);
}

void MainWindow::buildConnectionGroup(QWidget *central)
{
    auto *group = new QGroupBox(tr("Kết nối"), central);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(kGroupMargins);

    row->addWidget(new QLabel(tr("Board"), group));
    boardCombo = new QComboBox(group);
    boardCombo->addItem(QStringLiteral("STM32"), QStringLiteral("stm32"));
    boardCombo->addItem(QStringLiteral("ESP32"), QStringLiteral("esp32"));
    boardCombo->setToolTip(tr("STM32: nạp qua ST-Link (SWD) hoặc UART bootloader.\nESP32 (cả S2/S3/C3/C6...): nạp qua "
                              "cổng COM bằng bootloader ROM của chip, board tự reset vào bootloader."));
    row->addWidget(boardCombo);

    ifaceCombo = new QComboBox(group);
    ifaceCombo->addItem(tr("ST-Link (SWD)"), QStringLiteral("stlink"));
    ifaceCombo->addItem(tr("UART (cổng COM)"), QStringLiteral("uart"));
    ifaceCombo->setToolTip(tr("ST-Link: nối SWDIO/SWCLK/GND, không cần BOOT0.\nUART: nối TX/RX vào PA10/PA9, BOOT0 = 1 "
                              "rồi reset chip."));
    row->addWidget(ifaceCombo);

    ifaceStack = new QStackedWidget(group);
    row->addWidget(ifaceStack, 1);

    auto *stLinkPage = new QWidget(ifaceStack);
    auto *stRow = new QHBoxLayout(stLinkPage);
    stRow->setContentsMargins(0, 0, 0, 0);
    stRow->addWidget(new QLabel(tr("Probe"), stLinkPage));
    probeCombo = new QComboBox(stLinkPage);
    probeCombo->setEditable(false);
    probeCombo->setMinimumWidth(200);
    probeCombo->setPlaceholderText(tr("Không tìm thấy ST-LINK"));
    stRow->addWidget(probeCombo, 2);
    probeRescanBtn = new QPushButton(tr("↻"), stLinkPage);
    probeRescanBtn->setObjectName(QStringLiteral("iconBtn"));
    probeRescanBtn->setToolTip(tr("Quét lại ST-LINK"));
    stRow->addWidget(probeRescanBtn);
    stRow->addWidget(new QLabel(QStringLiteral("kHz"), stLinkPage));
    swdFreqCombo = new QComboBox(stLinkPage);
    swdFreqCombo->setEditable(true);
    swdFreqCombo->addItems({QStringLiteral("4000"), QStringLiteral("1800"), QStringLiteral("950"),
                            QStringLiteral("480"), QStringLiteral("240"), QStringLiteral("100")});
    swdFreqCombo->setToolTip(tr("Tần số SWD (kHz). Dây dài / chập chờn thì giảm xuống."));
    stRow->addWidget(swdFreqCombo);
    stRow->addWidget(new QLabel(tr("Chế độ"), stLinkPage));
    swdModeCombo = new QComboBox(stLinkPage);
    swdModeCombo->addItem(tr("Normal"), QStringLiteral("normal"));
    swdModeCombo->addItem(tr("Under reset (cần nối NRST)"), QStringLiteral("ur"));
    swdModeCombo->addItem(tr("Hot plug (không reset chip)"), QStringLiteral("hotplug"));
    swdModeCombo->setToolTip(tr("Firmware tắt chân SWD hoặc chip đang ngủ sâu -> dùng 'Under reset' (nối NRST của "
                                "ST-LINK)."));
    stRow->addWidget(swdModeCombo, 2);
    ifaceStack->addWidget(stLinkPage);

    auto *uartPage = new QWidget(ifaceStack);
    auto *uRow = new QHBoxLayout(uartPage);
    uRow->setContentsMargins(0, 0, 0, 0);
    uRow->addWidget(new QLabel(tr("Cổng"), uartPage));
    portCombo = new QComboBox(uartPage);
    portCombo->setEditable(true);
    portCombo->setMinimumWidth(170);
    portCombo->lineEdit()->setPlaceholderText(tr("Không có cổng COM nào đang hoạt động"));
    uRow->addWidget(portCombo, 2);
    portRescanBtn = new QPushButton(tr("↻"), uartPage);
    portRescanBtn->setObjectName(QStringLiteral("iconBtn"));
    portRescanBtn->setToolTip(tr("Quét lại cổng"));
    uRow->addWidget(portRescanBtn);
    uRow->addWidget(new QLabel(tr("Baud"), uartPage));
    baudCombo = new QComboBox(uartPage);
    baudCombo->setEditable(true);
    baudCombo->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                         QStringLiteral("57600"), QStringLiteral("115200")});
    uRow->addWidget(baudCombo);
    flashBaudLabel = new QLabel(tr("Tốc độ nạp"), uartPage);
    uRow->addWidget(flashBaudLabel);
    flashBaudCombo = new QComboBox(uartPage);
    flashBaudCombo->setEditable(true);
    flashBaudCombo->addItems(
        {QStringLiteral("115200"), QStringLiteral("230400"), QStringLiteral("460800"), QStringLiteral("921600")});
    flashBaudCombo->setCurrentText(QStringLiteral("460800"));
    flashBaudCombo->setToolTip(tr("Baud khi ghi / đọc flash ESP32. Lỗi giữa chừng thì giảm xuống 115200."));
    uRow->addWidget(flashBaudCombo);
    resetLabel = new QLabel(tr("Reset"), uartPage);
    uRow->addWidget(resetLabel);
    resetCombo = new QComboBox(uartPage);
    resetCombo->addItem(tr("Thủ công (BOOT0 + nút RESET)"), QStringLiteral("none"));
    resetCombo->addItem(tr("DTR→NRST, RTS→BOOT0"), QStringLiteral("direct"));
    resetCombo->addItem(tr("DTR/RTS qua transistor đảo"), QStringLiteral("inverted"));
    uRow->addWidget(resetCombo, 2);
    ifaceStack->addWidget(uartPage);

    connectBtn = new QPushButton(tr("Kết nối", "nút kết nối"), group);
    row->addWidget(connectBtn);

    central->layout()->addWidget(group);

    connLabel = new QLabel(tr("Chưa kết nối"), central);
    connLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    central->layout()->addWidget(connLabel);
}

void MainWindow::buildFirmwareGroup(QWidget *central)
{
    firmwareGroup = new QGroupBox(tr("Firmware (.hex / .bin)"), central);
    firmwareGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *groupLayout = new QVBoxLayout(firmwareGroup);
    groupLayout->setContentsMargins(kGroupMargins);
    firmwareStack = new QStackedWidget(firmwareGroup);
    groupLayout->addWidget(firmwareStack);

    auto *filePage = new QWidget(firmwareStack);
    auto *pageLayout = new QVBoxLayout(filePage);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    auto *row = new QHBoxLayout;
    fileEdit = new QLineEdit(filePage);
    fileEdit->setPlaceholderText(tr("Chọn hoặc kéo-thả file .hex / .bin vào cửa sổ"));
    row->addWidget(fileEdit, 1);
    browseBtn = new QPushButton(tr("Chọn file..."), filePage);
    row->addWidget(browseBtn);
    reloadBtn = new QPushButton(tr("Load lại"), filePage);
    row->addWidget(reloadBtn);
    row->addWidget(new QLabel(tr("Địa chỉ"), filePage));
    loadAddrEdit = new AddressEdit(QStringLiteral("0x08000000"), filePage);
    loadAddrEdit->setToolTip(tr("Địa chỉ nạp cho file .bin (file .hex đã chứa địa chỉ)"));
    row->addWidget(loadAddrEdit);
    pageLayout->addLayout(row);

    imageInfoLabel = new QLabel(tr("(chưa load)"), filePage);
    pageLayout->addWidget(imageInfoLabel);

    segmentTree = new QTreeWidget(filePage);
    segmentTree->setObjectName(QStringLiteral("mono"));
    segmentTree->setHeaderLabels({tr("Bắt đầu"), tr("Kết thúc"), tr("Kích thước")});
    segmentTree->setRootIsDecorated(false);
    segmentTree->setMinimumHeight(64);
    segmentTree->setMaximumHeight(110);
    // As tall as its rows, within those bounds.
    segmentTree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    segmentTree->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    segmentTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    pageLayout->addWidget(segmentTree);
    firmwareStack->addWidget(filePage);

    espTable = new EspImageTable(firmwareStack);
    espTable->setFileAsker(environment.files);
    firmwareStack->addWidget(espTable);

    central->layout()->addWidget(firmwareGroup);
}

void MainWindow::buildOperationsGroup(QWidget *central)
{
    auto *group = new QGroupBox(tr("Thao tác"), central);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(kGroupMargins);

    auto *options = new QHBoxLayout;
    options->addWidget(new QLabel(tr("Xóa:"), group));
    eraseCombo = new QComboBox(group);
    // The board switch gives it other, longer labels.
    eraseCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    eraseCombo->addItem(tr("Xóa page cần thiết"), QStringLiteral("auto"));
    eraseCombo->addItem(tr("Mass erase"), QStringLiteral("mass"));
    eraseCombo->addItem(tr("Không xóa"), QStringLiteral("none"));
    options->addWidget(eraseCombo);
    verifyCheck = new QCheckBox(tr("Verify sau khi ghi"), group);
    verifyCheck->setChecked(true);
    options->addWidget(verifyCheck);
    afterCombo = new QComboBox(group);
    afterCombo->addItem(tr("Sau khi nạp: không chạy app"), QString());
    afterCombo->addItem(tr("Sau khi nạp: lệnh Go"), QStringLiteral("--go"));
    afterCombo->addItem(tr("Sau khi nạp: reset chạy app"), QStringLiteral("--run"));
    afterCombo->setItemData(2,
                            tr("Reset chip để firmware chạy từ đầu như lúc cấp nguồn (khuyên dùng).\nUART: cần "
                               "DTR→NRST, RTS→BOOT0. ST-Link: reset qua SWD."),
                            Qt::ToolTipRole);
    options->addWidget(afterCombo);
    options->addStretch();
    groupLayout->addLayout(options);

    auto *buttons = new QHBoxLayout;
    flashBtn = new QPushButton(tr("⚡ Nạp (Flash)"), group);
    flashBtn->setObjectName(QStringLiteral("flashBtn"));
    flashBtn->setMinimumHeight(34);
    buttons->addWidget(flashBtn, 2);
    eraseBtn = new QPushButton(tr("Xóa"), group);
    buttons->addWidget(eraseBtn);
    verifyBtn = new QPushButton(tr("Verify"), group);
    buttons->addWidget(verifyBtn);
    runAppBtn = new QPushButton(tr("Chạy app"), group);
    runAppBtn->setToolTip(tr("Cho firmware đang có trong flash chạy, không nạp gì thêm.\nST-Link: reset chip qua SWD. "
                             "UART: reset bằng DTR/RTS, hoặc lệnh Go nếu chọn reset Thủ công."));
    buttons->addWidget(runAppBtn);
    infoBtn = new QPushButton(tr("Info"), group);
    buttons->addWidget(infoBtn);
    rdpBtn = new QPushButton(tr("Gỡ RDP..."), group);
    buttons->addWidget(rdpBtn);
    cancelBtn = new QPushButton(tr("Hủy"), group);
    cancelBtn->setEnabled(false);
    buttons->addWidget(cancelBtn);
    groupLayout->addLayout(buttons);

    auto *progressRow = new QHBoxLayout;
    opLabel = new QLabel(group);
    opLabel->setMinimumWidth(80);
    progressRow->addWidget(opLabel);
    progressBar = new QProgressBar(group);
    progressBar->setValue(0);
    progressRow->addWidget(progressBar, 1);
    groupLayout->addLayout(progressRow);

    central->layout()->addWidget(group);
}

void MainWindow::buildPanels(QWidget *central)
{
    auto *layout = static_cast<QVBoxLayout *>(central->layout());

    showMemoryAction = new QAction(tr("Bộ nhớ"), this);
    showMemoryAction->setCheckable(true);
    showMemoryAction->setChecked(true);
    showMemoryAction->setToolTip(tr("Ẩn/hiện khung Bộ nhớ"));
    showLogAction = new QAction(tr("Nhật ký"), this);
    showLogAction->setCheckable(true);
    showLogAction->setChecked(true);
    showLogAction->setToolTip(tr("Ẩn/hiện khung Nhật ký"));
    clearLogAction = new QAction(tr("Xóa log"), this);

    auto *panelRow = new QHBoxLayout;
    auto addToolButton = [&](QAction *action) {
        auto *button = new QToolButton(central);
        button->setDefaultAction(action);
        panelRow->addWidget(button);
    };
    addToolButton(showMemoryAction);
    addToolButton(showLogAction);
    auto *separator = new QFrame(central);
    separator->setObjectName(QStringLiteral("vsep"));
    separator->setFixedWidth(1);
    panelRow->addWidget(separator);
    addToolButton(clearLogAction);
    panelRow->addStretch();
    layout->addLayout(panelRow);

    bottomSplitter = new QSplitter(Qt::Vertical, central);
    bottomSplitter->setChildrenCollapsible(false);

    memoryGroup = new QGroupBox(tr("Bộ nhớ"), bottomSplitter);
    auto *memLayout = new QVBoxLayout(memoryGroup);
    memLayout->setContentsMargins(kGroupMargins);
    auto *memRow = new QHBoxLayout;
    memRow->addWidget(new QLabel(tr("Địa chỉ"), memoryGroup));
    memAddrEdit = new AddressEdit(memoryGroup);
    memAddrEdit->setPlaceholderText(QStringLiteral("0x08000000"));
    memAddrEdit->setToolTip(tr("Địa chỉ bắt đầu đọc, vd 0x08000000 (đầu flash), 0x20000000 (SRAM)"));
    memRow->addWidget(memAddrEdit);
    memRow->addWidget(new QLabel(tr("Độ dài"), memoryGroup));
    memLenEdit = new QLineEdit(QStringLiteral("1K"), memoryGroup);
    memLenEdit->setMaximumWidth(80);
    memLenEdit->setToolTip(tr("Số byte cần đọc, vd 256, 4K, 64K, 0x400 (tối đa 1M)"));
    memRow->addWidget(memLenEdit);
    wholeFlashBtn = new QPushButton(tr("Toàn bộ flash"), memoryGroup);
    wholeFlashBtn->setToolTip(tr("Điền địa chỉ và dung lượng flash của chip đang kết nối"));
    memRow->addWidget(wholeFlashBtn);
    readBtn = new QPushButton(tr("Đọc"), memoryGroup);
    memRow->addWidget(readBtn);
    saveMemBtn = new QPushButton(tr("Lưu ra file..."), memoryGroup);
    saveMemBtn->setEnabled(false);
    memRow->addWidget(saveMemBtn);
    memInfoLabel = new QLabel(memoryGroup);
    memRow->addWidget(memInfoLabel, 1);
    memLayout->addLayout(memRow);
    memView = new QPlainTextEdit(memoryGroup);
    memView->setObjectName(QStringLiteral("mono"));
    memView->setReadOnly(true);
    memView->setLineWrapMode(QPlainTextEdit::NoWrap);
    memView->setMinimumHeight(80);
    memView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memView->setPlaceholderText(
        tr("Kết nối chip, nhập địa chỉ + độ dài rồi bấm Đọc để xem nội dung bộ nhớ"));
    memLayout->addWidget(memView);

    logGroup = new QGroupBox(tr("Nhật ký"), bottomSplitter);
    auto *logLayout = new QVBoxLayout(logGroup);
    logLayout->setContentsMargins(kGroupMargins);
    logView = new QPlainTextEdit(logGroup);
    logView->setObjectName(QStringLiteral("mono"));
    logView->setReadOnly(true);
    logView->document()->setMaximumBlockCount(kLogMaxBlocks);
    logView->setMinimumHeight(80);
    logView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    logLayout->addWidget(logView);

    bottomSplitter->addWidget(memoryGroup);
    bottomSplitter->addWidget(logGroup);
    layout->addWidget(bottomSplitter, 1);
}

void MainWindow::buildMenus()
{
    QMenu *viewMenu = menuBar()->addMenu(tr("View"));
    // Menus do not show the tooltips of their actions by default, so the one set below would go
    // unseen without this.
    viewMenu->setToolTipsVisible(true);
    binaryFileAction = viewMenu->addAction(QStringLiteral("Binary file"));
    binaryFileAction->setToolTip(tr("Xem layout file .hex/.bin, section/symbol của .elf/.o/.so/.a hoặc linker map .map "
                                    "(không cần kết nối chip)"));

    QMenu *languageMenu = menuBar()->addMenu(tr("Language"));
    languageGroup = new QActionGroup(this);
    languageGroup->setExclusive(true);
    // A default-constructed QSettings finds its store by the application's names, so those must be
    // set before the window is built. Without a stored choice the result is "vi", the language of
    // the source strings.
    const QString language = QSettings().value(QStringLiteral("language"), QStringLiteral("vi")).toString();
    // Each name is written in its own language and kept out of tr(), so users can find theirs
    // whichever language is active.
    const std::pair<const char *, const char *> languages[] = {{"Tiếng Việt", "vi"}, {"English", "en"}};
    for (const auto &[name, code] : languages) {
        QAction *action = languageMenu->addAction(QString::fromUtf8(name));
        action->setCheckable(true);
        action->setData(QString::fromLatin1(code));
        // setChecked does not emit triggered, the signal that switches the language, so marking
        // the current entry starts no switch. A stored code other than these two leaves both
        // entries unchecked.
        action->setChecked(language == QLatin1String(code));
        languageGroup->addAction(action);
    }

    // An action placed straight on the menu bar, so one click opens the monitor without a menu in
    // between.
    serialMonitorAction = menuBar()->addAction(tr("Tx/Rx"));
    serialMonitorAction->setToolTip(
        tr("Mở cửa sổ xem dữ liệu MCU gửi lên qua cổng COM và gửi dữ liệu xuống"));

    QMenu *helpMenu = menuBar()->addMenu(tr("Help"));
    aboutAction = helpMenu->addAction(tr("Giới thiệu..."));
    aboutQtAction = helpMenu->addAction(tr("Giới thiệu Qt..."));
}

void MainWindow::connectUi()
{
    connect(espTable, &EspImageTable::message, this, &MainWindow::onLog);
    connect(showMemoryAction, &QAction::toggled, memoryGroup, &QWidget::setVisible);
    connect(showLogAction, &QAction::toggled, logGroup, &QWidget::setVisible);
    connect(clearLogAction, &QAction::triggered, this, &MainWindow::clearLog);
    connect(languageGroup, &QActionGroup::triggered, this,
            [this](QAction *action) { switchLanguage(action->data().toString()); });
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(binaryFileAction, &QAction::triggered, this, &MainWindow::openBinaryView);
    connect(serialMonitorAction, &QAction::triggered, this, &MainWindow::openSerialMonitor);
    connect(aboutQtAction, &QAction::triggered, this, [this] { QMessageBox::aboutQt(this); });
    connect(portRescanBtn, &QPushButton::clicked, this, [this] { refreshPorts(true); });
    connect(probeRescanBtn, &QPushButton::clicked, this, [this] { run(QStringLiteral("probes")); });
    connect(ifaceCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onInterfaceChanged);
    connect(boardCombo, &QComboBox::currentIndexChanged, this, &MainWindow::applyBoard);
    connect(connectBtn, &QPushButton::clicked, this, &MainWindow::onConnectClicked);
    connect(browseBtn, &QPushButton::clicked, this, &MainWindow::browseFile);
    connect(reloadBtn, &QPushButton::clicked, this, &MainWindow::loadCurrentFile);
    connect(fileEdit, &QLineEdit::returnPressed, this, &MainWindow::loadCurrentFile);
    connect(loadAddrEdit, &QLineEdit::editingFinished, this, &MainWindow::onLoadAddressEdited);
    connect(flashBtn, &QPushButton::clicked, this, &MainWindow::onFlash);
    connect(eraseBtn, &QPushButton::clicked, this, &MainWindow::onErase);
    connect(verifyBtn, &QPushButton::clicked, this, &MainWindow::onVerify);
    connect(wholeFlashBtn, &QPushButton::clicked, this, &MainWindow::onWholeFlash);
    connect(readBtn, &QPushButton::clicked, this, &MainWindow::onRead);
    connect(saveMemBtn, &QPushButton::clicked, this, &MainWindow::saveMemory);
    connect(engine, &CommandEngine::memoryRead, this, &MainWindow::onMemoryRead);
    connect(runAppBtn, &QPushButton::clicked, this, &MainWindow::onRunApp);
    connect(infoBtn, &QPushButton::clicked, this, &MainWindow::onInfo);
    connect(rdpBtn, &QPushButton::clicked, this, &MainWindow::onRemoveRdp);
    connect(cancelBtn, &QPushButton::clicked, this, &MainWindow::cancel);
    connect(logView->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::onLogScrolled);
    connect(logView->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MainWindow::keepLogAtEnd);
    connect(engine, &CommandEngine::probesListed, this, &MainWindow::onProbes);
}

bool MainWindow::confirm(const QString &question, QMessageBox::Icon icon, QPointer<QMessageBox> *shown)
{
    // Destructive questions default to No: a stray Enter must not erase a chip.
    QMessageBox box(icon, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    if (shown)
        *shown = &box;
    return box.exec() == QMessageBox::Yes;
}

// Modal like confirm, so the caller goes on only after the user has dismissed the box.
void MainWindow::inform(const QString &text)
{
    QMessageBox::information(this, windowTitle(), text, QMessageBox::Ok);
}
