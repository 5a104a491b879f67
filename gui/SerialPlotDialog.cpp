/*
 * Turns the numbers in received serial lines into samples of named series and shows them in a plot
 * and a side table. addLine parses a line, ensureSeries finds or creates the series for each name,
 * and the sample goes to the plot, which holds the data. Row i of the table stands for series i of
 * the plot, so both must grow together and in the same order. Values in the table are not updated
 * per sample but by a timer that calls refreshTable. Colours and the time window are kept in
 * QSettings between runs.
 */
#include "SerialPlotDialog.h"

#include "FileAccess.h"
#include "LineValueParser.h"
#include "PlotWidget.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kRefreshMs = 200;
constexpr int kDefaultWindow = 30;

const QString kWindowKey = QStringLiteral("plot/window");

// "plot/color/" and the name's UTF-8 bytes percent-encoded (letters, digits
// and - . _ ~ kept).
QString settingsKey(const QString &name)
{
    // Encoding matters because QSettings reads a slash in a key as a group separator: "a/b" is
    // stored under "plot/color/a%2Fb" and stays one key.
    return QStringLiteral("plot/color/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(28, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(1, 1, 26, 12), 3, 3);
    // Painting ends before the pixmap is copied into the icon, so no painter is still active on
    // it.
    p.end();
    return QIcon(pixmap);
}

} // namespace

const QList<SerialPlotDialog::ColorChoice> &SerialPlotDialog::colorChoices()
{
    // Built once, on the first call. The position in this list is what gets stored per series
    // name, so reordering or removing entries changes remembered colours. QT_TR_NOOP only marks
    // the names; tr() translates them when a row is built.
    static const QList<ColorChoice> choices{
        {QT_TR_NOOP("Đỏ"), QColor(0xD3, 0x2F, 0x2F)},
        {QT_TR_NOOP("Xanh lá"), QColor(0x2E, 0x9E, 0x44)},
        {QT_TR_NOOP("Xanh dương"), QColor(0x1E, 0x6F, 0xD9)},
        {QT_TR_NOOP("Vàng"), QColor(0xC9, 0x8F, 0x00)},
        {QT_TR_NOOP("Tím"), QColor(0x8E, 0x44, 0xD6)},
    };
    return choices;
}

SerialPlotDialog::SerialPlotDialog(const FileAsker &fileAsker, QWidget *parent)
    : QDialog(parent)
    , files(fileAsker)
{
    setWindowTitle(tr("Biểu đồ"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1100, 600);

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("Hiện"), this));
    windowCombo = new QComboBox(this);
    // The item data is the window in seconds, and 0 belongs to the entry for the whole recording.
    // The stored setting is matched against these numbers, not against the entry's position.
    windowCombo->addItem(tr("10 giây"), 10);
    windowCombo->addItem(tr("30 giây"), 30);
    windowCombo->addItem(tr("1 phút"), 60);
    windowCombo->addItem(tr("5 phút"), 300);
    windowCombo->addItem(tr("Toàn bộ"), 0);
    windowCombo->setToolTip(tr("Khoảng thời gian hiện trên trục X (tính tới hiện tại)"));
    bar->addWidget(windowCombo);
    pauseBtn = new QPushButton(tr("Tạm dừng"), this);
    pauseBtn->setCheckable(true);
    pauseBtn->setToolTip(tr("Đứng hình biểu đồ để xem; dữ liệu vẫn được thu"));
    bar->addWidget(pauseBtn);
    clearBtn = new QPushButton(tr("Xóa"), this);
    bar->addWidget(clearBtn);
    saveBtn = new QPushButton(tr("Lưu ảnh..."), this);
    bar->addWidget(saveBtn);
    bar->addStretch();
    statusLabel = new QLabel(this);
    bar->addWidget(statusLabel);
    layout->addLayout(bar);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    plot = new PlotWidget(splitter);
    seriesTable = new QTableWidget(0, 3, splitter);
    seriesTable->setHorizontalHeaderLabels({tr("Dữ liệu"), tr("Màu"), tr("Giá trị")});
    seriesTable->verticalHeader()->hide();
    seriesTable->setSelectionMode(QAbstractItemView::NoSelection);
    seriesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    seriesTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    seriesTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    seriesTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    seriesTable->setToolTip(tr("Bỏ tích để ẩn đường; chọn màu cho từng đường"));
    splitter->addWidget(plot);
    splitter->addWidget(seriesTable);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({800, 300});
    layout->addWidget(splitter, 1);

    connect(windowCombo, &QComboBox::currentIndexChanged, this,
            [this] { plot->setWindowSeconds(windowCombo->currentData().toDouble()); });
    // Pausing touches the plot and the button text alone; addLine keeps adding samples and
    // counting them meanwhile.
    connect(pauseBtn, &QPushButton::toggled, this, [this](bool checked) {
        plot->setPaused(checked);
        pauseBtn->setText(checked ? tr("Tiếp tục") : tr("Tạm dừng"));
    });
    connect(clearBtn, &QPushButton::clicked, this, [this] {
        plot->clear();
        sampleCount = 0;
        refreshTable();
    });
    connect(saveBtn, &QPushButton::clicked, this, &SerialPlotDialog::savePicture);
    // refreshTable also changes items when it writes the latest values into column 2, so changes
    // outside the checkbox column are dropped here. The row number is used directly as the series
    // index.
    connect(seriesTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->tableWidget() != seriesTable || item->column() != 0)
            return;
        plot->setSeriesVisible(item->row(), item->checkState() == Qt::Checked);
    });

    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMs);
    connect(refreshTimer, &QTimer::timeout, this, &SerialPlotDialog::refreshTable);
    refreshTimer->start();

    bool ok = false;
    // A missing key gives 30 seconds. A stored value that is no number, or one not offered such as
    // 45, finds no entry and falls back to the first, 10 seconds.
    const int stored = QSettings().value(kWindowKey, kDefaultWindow).toInt(&ok);
    const int index = ok ? windowCombo->findData(stored) : -1;
    windowCombo->setCurrentIndex(index >= 0 ? index : 0);
    // Needed although the combo box is connected: it already stands on entry 0 after being filled,
    // so choosing 0 again emits no signal and the plot would not be told.
    plot->setWindowSeconds(windowCombo->currentData().toDouble());
    refreshTable();
}

SerialPlotDialog::~SerialPlotDialog()
{
    QSettings().setValue(kWindowKey, windowCombo->currentData().toInt());
}

void SerialPlotDialog::addLine(qint64 ms, const QByteArray &bytes)
{
    const QList<LineValue> values = LineValueParser::parse(bytes);
    for (const LineValue &v : values) {
        // A refused name skips just its own value; later values of the same line are still added.
        // Values of one line share one time, for example 1500 ms becomes 1.5 s.
        const int index = ensureSeries(v.name);
        if (index < 0)
            continue;
        plot->addSample(index, double(ms) / 1000.0, v.value);
        ++sampleCount;
    }
}

void SerialPlotDialog::setNow(qint64 ms)
{
    plot->setNow(double(ms) / 1000.0);
}

int SerialPlotDialog::ensureSeries(const QString &name)
{
    // Known names are looked up before the cap is tested, so existing series keep receiving
    // samples when the plot is full.
    const int found = plot->seriesIndex(name);
    if (found >= 0)
        return found;
    if (plot->seriesList().size() >= kMaxSeries) {
        namesIgnored = true;
        return -1;
    }
    const int count = int(colorChoices().size());
    // Without a stored choice the colours go round: with five colours the sixth series gets 5 % 5
    // = 0, the first colour again.
    const int fallback = int(plot->seriesList().size() % count);
    // The clamp keeps at() within the list whatever the settings hold: 9 becomes 4, -3 becomes 0,
    // and text that is no number reads as 0.
    const int choice = std::clamp(QSettings().value(settingsKey(name), fallback).toInt(), 0, count - 1);
    // The series must exist before its row is added, because addTableRow reads the name and colour
    // back from the plot.
    const int index = plot->addSeries(name, colorChoices().at(choice).color);
    addTableRow(index);
    return index;
}

void SerialPlotDialog::addTableRow(int row)
{
    // Filling the cells would otherwise fire itemChanged and run the visibility handler on a
    // half-built row. The earlier blocking state is put back at the end.
    const bool blocked = seriesTable->blockSignals(true);
    const PlotWidget::Series &s = plot->seriesList().at(row);
    seriesTable->insertRow(row);

    auto *nameItem = new QTableWidgetItem(s.name);
    nameItem->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    nameItem->setCheckState(Qt::Checked);
    seriesTable->setItem(row, 0, nameItem);
    seriesTable->setItem(row, 2, new QTableWidgetItem);

    auto *combo = new QComboBox;
    for (const ColorChoice &choice : colorChoices())
        combo->addItem(swatch(choice.color), tr(choice.name), choice.color);
    const int current = combo->findData(s.color);
    combo->setCurrentIndex(current >= 0 ? current : 0);
    // The handler below outlives the reference s, so it captures a copy of the name and looks the
    // series up again at each change.
    const QString name = s.name;
    // Connected after the current colour is set, so building a row does not write a setting; a
    // later change of the selection does.
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, name](int index) {
        const int series = plot->seriesIndex(name);
        if (series < 0)
            return;
        plot->setSeriesColor(series, combo->itemData(index).value<QColor>());
        QSettings().setValue(settingsKey(name), index);
    });
    seriesTable->setCellWidget(row, 1, combo);
    seriesTable->blockSignals(blocked);
}

void SerialPlotDialog::refreshTable()
{
    // The timer keeps running while the dialog is hidden, and this makes those ticks cheap. Once
    // shown, the table catches up at the next tick.
    if (!isVisible())
        return;
    const QList<PlotWidget::Series> &all = plot->seriesList();
    for (int i = 0; i < all.size() && i < seriesTable->rowCount(); ++i) {
        QTableWidgetItem *item = seriesTable->item(i, 2);
        if (!item)
            continue;
        const QList<QPointF> &points = all.at(i).points;
        // Six significant digits: 1234567 shows as 1.23457e+06. A series without points shows a
        // dash.
        item->setText(points.isEmpty() ? QStringLiteral("-") : QString::number(points.constLast().y(), 'g', 6));
    }
    const QString lines = QString::number(all.size());
    const QString samples = QString::number(sampleCount);
    if (all.isEmpty())
        statusLabel->setText(tr("Đang chờ dữ liệu số..."));
    else if (namesIgnored)
        statusLabel->setText(tr("%1 đường (tối đa), %2 mẫu; các tên mới bị bỏ qua").arg(lines, samples));
    else
        statusLabel->setText(tr("%1 đường, %2 mẫu").arg(lines, samples));
}

void SerialPlotDialog::savePicture()
{
    const QStringList chosen = askFile(
        files, this,
        FileQuestion{FileQuestion::Kind::SaveFile, tr("Lưu ảnh biểu đồ"), QStringLiteral("plot.png"), tr("Ảnh PNG (*.png)")});
    if (chosen.isEmpty())
        return;
    const QString path = chosen.constFirst();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    // The picture is encoded in memory first, and the file is written only when that worked, so a
    // failed encoding leaves the chosen file untouched.
    if (!plot->grab().save(&buffer, "PNG") || !FileAccess::writeWhole(path, bytes, &reason))
        QMessageBox::warning(this, windowTitle(), tr("Không ghi được %1").arg(QDir::toNativeSeparators(path)));
}
