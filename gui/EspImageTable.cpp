#include "EspImageTable.h"

#include "CommandEngine.h"
#include "EspImage.h"
#include "FileAccess.h"
#include "Util.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// The order has to match the header labels set in the constructor, as these values are used
// directly as column indexes.
enum Column { FileColumn = 0, KindColumn, ChipColumn, AddressColumn, SizeColumn, InfoColumn };

constexpr int kPathRole = Qt::UserRole; // column 0: the row's identity
constexpr int kKindRole = Qt::UserRole + 1; // column 0: EspImage::Kind
// Same number as kPathRole, without a clash because the two are stored in different columns.
constexpr int kAutoRole = Qt::UserRole; // address column: chosen by the table

const QColor kInvalidColor(0xC6, 0x28, 0x28);

// Used for automatic app rows when no readable partition table in the list has an entry of type 0.
constexpr quint32 kDefaultAppAddress = 0x10000;

// Decimal with a K or M suffix, or "0x" hex; within the 32-bit space.
std::optional<quint32> parseAddress(const QString &text)
{
    const std::optional<quint64> value = util::parseNumber(text);
    // The range is checked before the cast, which would otherwise cut 0x100010000 down to 0x10000
    // and accept a wrong address.
    if (!value || *value > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(*value);
}

QString formatAddress(quint32 address)
{
    return util::hex32(address);
}

// Replaces control characters with '?' so that a path can be quoted in an error message: a name
// with a line break in it stays on one line. It works on its own copy, so the real path is not
// altered.
QString printable(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return text;
}

bool isAutoAddress(const QTreeWidgetItem *item)
{
    return item->data(AddressColumn, kAutoRole).toBool();
}

EspImage::Kind kindOf(const QTreeWidgetItem *item)
{
    return EspImage::Kind(item->data(FileColumn, kKindRole).toInt());
}

QString pathOf(const QTreeWidgetItem *item)
{
    return item->data(FileColumn, kPathRole).toString();
}

} // namespace

EspImageTable::EspImageTable(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *buttons = new QHBoxLayout;
    auto *addButton = new QPushButton(tr("Thêm file..."), this);
    addButton->setToolTip(tr("Chọn một hoặc nhiều file .bin. Chọn file app thì bootloader + partitions cùng thư mục "
                             "được thêm tự động."));
    auto *removeButton = new QPushButton(tr("Xóa dòng"), this);
    auto *clearButton = new QPushButton(tr("Xóa hết"), this);
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addWidget(clearButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("mono"));
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setHeaderLabels({tr("File"), tr("Loại"), tr("Chip"), tr("Địa chỉ"), tr("Kích thước"), tr("Thông tin")});
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setMinimumHeight(90);
    tree->setMaximumHeight(170);
    // As tall as its rows within those bounds, so the main window's log
    // keeps the rest.
    tree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    tree->setToolTip(tr("Tích = nạp file này. Double-click cột Địa chỉ để sửa."));
    layout->addWidget(tree);

    connect(addButton, &QPushButton::clicked, this, &EspImageTable::browse);
    connect(removeButton, &QPushButton::clicked, this, &EspImageTable::removeSelectedRows);
    connect(clearButton, &QPushButton::clicked, tree, &QTreeWidget::clear);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int column) {
        if (column == AddressColumn)
            tree->editItem(item, AddressColumn);
    });
    connect(tree, &QTreeWidget::itemChanged, this, &EspImageTable::onItemChanged);
}

void EspImageTable::removeSelectedRows()
{
    // Deleting an item also takes it out of the tree. The rows have no children, so no item in the
    // list can be deleted through another.
    qDeleteAll(tree->selectedItems());
    // The removed row may have been the partition table that set the app address; automatic app
    // rows then follow the next usable table or return to the default.
    recomputeAutoAddresses();
}

// Checks an address after an edit. A valid one is rewritten in the standard form and becomes the
// user's own, so recomputeAutoAddresses leaves it alone from then on. An invalid one stays visible
// in red with its automatic flag unchanged.
void EspImageTable::onItemChanged(QTreeWidgetItem *item, int column)
{
    if (column != AddressColumn || updating)
        return;
    // setText and setData emit itemChanged again; without the flag this handler would call itself.
    updating = true;
    const QString typed = item->text(AddressColumn);
    if (const std::optional<quint32> address = parseAddress(typed)) {
        item->setText(AddressColumn, formatAddress(*address));
        item->setData(AddressColumn, kAutoRole, false);
        item->setData(AddressColumn, Qt::ForegroundRole, QVariant());
    } else {
        item->setForeground(AddressColumn, QBrush(kInvalidColor));
        emit message(2, tr("Địa chỉ không hợp lệ: %1").arg(typed));
    }
    updating = false;
}

// Adds one row and returns it, or null when the path is already listed or the file cannot be
// opened. Callers rely on null to tell that nothing was added, and must call
// recomputeAutoAddresses themselves afterwards.
QTreeWidgetItem *EspImageTable::addOne(const QString &path, bool checked)
{
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (pathOf(tree->topLevelItem(i)) == fullPath)
            return nullptr;
    }

    // A FIFO or a device would block the window or read without end.
    QFile file(fullPath);
    QString reason;
    if (!FileAccess::openForReading(file, &reason)) {
        emit message(2, tr("Không mở được %1: %2").arg(fullPath, reason));
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    const EspImage::Info info = EspImage::analyze(bytes, fullPath);

    QString description;
    if (info.appDesc) {
        description = tr("%1 %2, IDF %3, %4")
                          .arg(info.appDesc->projectName, info.appDesc->version, info.appDesc->idfVersion,
                               info.appDesc->date);
    } else if (!info.partitions.isEmpty()) {
        description = tr("%1 phân vùng").arg(info.partitions.size());
    }
    if (info.header) {
        if (!description.isEmpty())
            description += QLatin1String(", ");
        description += QStringLiteral("%1 %2 %3")
                           .arg(EspImage::flashModeName(info.header->flashMode),
                                EspImage::flashSizeName(info.header->flashSizeFreq),
                                EspImage::flashFreqName(info.header->flashSizeFreq));
    }
    // For an unrecognised file the analyser's error replaces whatever description was built above.
    if (info.kind == EspImage::Kind::Unknown)
        description = info.error;

    const QString fileName = QFileInfo(fullPath).fileName();
    // Filling the cells emits itemChanged. Unguarded, an empty address could be reported as a
    // typing error and a proposed one marked as the user's.
    updating = true;
    auto *item = new QTreeWidgetItem(tree);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setText(FileColumn, fileName);
    item->setCheckState(FileColumn, checked ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(FileColumn, fullPath);
    item->setData(FileColumn, kPathRole, fullPath);
    item->setData(FileColumn, kKindRole, int(info.kind));
    item->setText(KindColumn, EspImage::kindName(info.kind));
    item->setText(ChipColumn, info.chip);
    item->setText(AddressColumn, info.loadAddress ? formatAddress(*info.loadAddress) : QString());
    // Without a proposed address the row starts as not automatic, so no later recompute fills it
    // in; the message below asks the user to type one.
    item->setData(AddressColumn, kAutoRole, info.loadAddress.has_value());
    item->setText(SizeColumn, QString::number(bytes.size()));
    item->setText(InfoColumn, description);
    updating = false;

    if (!info.loadAddress) {
        emit message(2, tr("%1: không nhận ra loại file ESP32 - double-click cột Địa chỉ để nhập địa chỉ nạp")
                            .arg(fileName));
    }
    return item;
}

void EspImageTable::addFiles(const QList<QString> &paths, bool withCompanions)
{
    for (const QString &path : paths) {
        QTreeWidgetItem *item = addOne(path, true);
        // Companions are looked up only for an app row that was really added; an app already in
        // the table does not trigger the search again.
        if (!withCompanions || !item || kindOf(item) != EspImage::Kind::App)
            continue;
        const QDir folder = QFileInfo(path).absoluteDir();
        const QStringList candidates =
            folder.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        QStringList added;
        for (const QString &name : candidates) {
            // Names are compared in lower case: "App.Bootloader.bin" matches by its ending,
            // "Partitions.bin" by its start. The "merged" test comes first, so
            // "bootloader_merged.bin" is left out.
            const QString lower = name.toLower();
            if (lower.contains(QLatin1String("merged")))
                continue;
            if (!lower.startsWith(QLatin1String("bootloader")) && !lower.startsWith(QLatin1String("partitions"))
                && !lower.endsWith(QLatin1String(".bootloader.bin"))
                && !lower.endsWith(QLatin1String(".partitions.bin")))
                continue;
            // Files already in the table give null here, so the message names only the rows this
            // search added.
            if (addOne(folder.filePath(name), true))
                added.append(name);
        }
        if (!added.isEmpty()) {
            emit message(1, tr("Tự thêm file cùng thư mục: %1 (bỏ tích nếu không muốn nạp)")
                                .arg(added.join(QLatin1String(", "))));
        }
    }
    // Runs after the whole loop because a partition table may be added later than the app whose
    // address it decides. It also has to precede the sort, which uses the address text.
    recomputeAutoAddresses();
    // Once, not kept sorted: the fixed-width address text sorts as the number.
    tree->sortItems(AddressColumn, Qt::AscendingOrder);
}

// Takes the app address from the first entry of type 0 in the first table that has one, and writes
// it to the automatic app rows. If that entry has offset 0x20000, those rows move to 0x20000.
// Tables in unchecked rows count too, and unreadable ones are passed over.
void EspImageTable::recomputeAutoAddresses()
{
    quint32 appAddress = kDefaultAppAddress;
    bool found = false;
    for (int i = 0; i < tree->topLevelItemCount() && !found; ++i) {
        const QTreeWidgetItem *item = tree->topLevelItem(i);
        if (kindOf(item) != EspImage::Kind::PartitionTable)
            continue;
        // Read again on every call: the table file may have been rebuilt.
        QFile file(pathOf(item));
        if (!FileAccess::openForReading(file, nullptr))
            continue;
        for (const EspImage::Partition &p : EspImage::parsePartitionTable(file.readAll(), 0)) {
            if (p.type == 0) {
                appAddress = p.offset;
                found = true;
                break;
            }
        }
    }

    updating = true;
    const QString text = formatAddress(appAddress);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        if (kindOf(item) == EspImage::Kind::App && isAutoAddress(item)) {
            item->setText(AddressColumn, text);
            // A rejected entry left the row automatic; its red goes with it.
            item->setData(AddressColumn, Qt::ForegroundRole, QVariant());
        }
    }
    updating = false;
}

// Builds the command from the checked rows in their present order. The first row with a bad
// address or path ends it with an empty string, so a partial command is never returned. The error
// pointer may be null.
QString EspImageTable::loadCommand(QString *error) const
{
    QStringList words;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tree->topLevelItem(i);
        if (item->checkState(FileColumn) != Qt::Checked)
            continue;
        const std::optional<quint32> address = parseAddress(item->text(AddressColumn));
        if (!address) {
            if (error) {
                *error = tr("%1: chưa có địa chỉ nạp hợp lệ (double-click cột Địa chỉ để nhập)")
                             .arg(item->text(FileColumn));
            }
            return QString();
        }
        const QString path = pathOf(item);
        // The path goes between double quotes in the command, so one that CommandEngine would not
        // take as a single word is refused here.
        if (!CommandEngine::isSafeWord(path)) {
            if (error) {
                *error = tr("%1: đường dẫn có dấu \", ký tự điều khiển hoặc bắt đầu bằng # nên không đưa vào lệnh "
                            "nạp được - đổi tên file hoặc thư mục")
                             .arg(printable(path));
            }
            return QString();
        }
        // Each row adds two words, the address and the quoted path; two checked rows give four
        // words after "loadbin".
        words << formatAddress(*address) << QLatin1Char('"') + path + QLatin1Char('"');
    }
    if (words.isEmpty()) {
        if (error)
            *error = tr("Chưa có file nào được tích để nạp. Bấm \"Thêm file...\" để chọn file .bin");
        return QString();
    }
    return QLatin1String("loadbin ") + words.join(QLatin1Char(' '));
}

QList<QString> EspImageTable::saveState() const
{
    QList<QString> state;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tree->topLevelItem(i);
        // The order is path, address, check mark, mode, and restoreState depends on it. All
        // markers are filled in one pass, so a "%2" inside a path is kept as text.
        state.append(QStringLiteral("%1|%2|%3|%4")
                         .arg(pathOf(item), item->text(AddressColumn),
                              item->checkState(FileColumn) == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"),
                              isAutoAddress(item) ? QStringLiteral("auto") : QStringLiteral("user")));
    }
    return state;
}

void EspImageTable::restoreState(const QList<QString> &state)
{
    tree->clear();
    for (const QString &entry : state) {
        const QStringList parts = entry.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        // Fewer than four fields cannot be a saved row, and the length computed for the address
        // below would drop under one.
        if (parts.size() < 4)
            continue;
        const QString path = parts.first();
        if (!QFileInfo::exists(path))
            continue;
        // Taken from both ends, so a '|' typed into the address survives.
        const QString mode = parts.at(parts.size() - 1);
        const bool checked = parts.at(parts.size() - 2) == QLatin1String("1");
        // What lies between the path and the last two fields is the address: "a.bin|1|2|1|user"
        // splits into five parts, and mid(1, 2) rejoined gives "1|2".
        const QString address = parts.mid(1, parts.size() - 3).join(QLatin1Char('|'));
        QTreeWidgetItem *item = addOne(path, checked);
        // Only user addresses are put back. Automatic rows keep what addOne has just found in the
        // file, which may differ from the saved text.
        if (item && mode == QLatin1String("user")) {
            updating = true;
            item->setText(AddressColumn, address);
            item->setData(AddressColumn, kAutoRole, false);
            updating = false;
        }
    }
    recomputeAutoAddresses();
}

void EspImageTable::browse()
{
    QSettings settings;
    const QStringList files =
        askFile(fileAsker, this,
                {FileQuestion::Kind::OpenFiles, tr("Chọn file .bin cho ESP32"),
                 settings.value(QStringLiteral("esp32/lastDir")).toString(), tr("ESP32 binary (*.bin);;Tất cả (*)")});
    if (files.isEmpty())
        return;
    // Stored only after a real choice, so cancelling keeps the folder remembered before.
    settings.setValue(QStringLiteral("esp32/lastDir"), QFileInfo(files.first()).absolutePath());
    addFiles(files, true);
}

// Gives the path of the current row, else of the first row, else an empty string. The check marks
// play no part.
QString EspImageTable::currentFile() const
{
    if (const QTreeWidgetItem *item = tree->currentItem())
        return pathOf(item);
    if (tree->topLevelItemCount() > 0)
        return pathOf(tree->topLevelItem(0));
    return QString();
}
