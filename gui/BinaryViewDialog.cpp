#include "BinaryViewDialog.h"

#include "FileAccess.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <new>

BinaryViewDialog::BinaryViewDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Binary file"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1100, 720);

    auto *layout = new QVBoxLayout(this);
    header = new QLabel(this);
    header->setTextFormat(Qt::RichText);
    header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(header);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs, 1);

    auto *buttons = new QHBoxLayout;
    auto *openButton = new QPushButton(tr("Mở file khác..."), this);
    auto *saveButton = new QPushButton(tr("Lưu báo cáo..."), this);
    auto *closeButton = new QPushButton(tr("Đóng"), this);
    buttons->addWidget(openButton);
    buttons->addWidget(saveButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(openButton, &QPushButton::clicked, this, &BinaryViewDialog::openOther);
    connect(saveButton, &QPushButton::clicked, this, &BinaryViewDialog::saveReport);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void BinaryViewDialog::showFile(const QString &path, quint32 base)
{
    this->path = path;
    this->base = base;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    shown = BinaryReport::analyze(path, base);
    QApplication::restoreOverrideCursor();

    setWindowTitle(tr("Binary file - %1").arg(QFileInfo(path).fileName()));
    removeTabs();
    header->setText(BinaryReport::headerHtml(path, shown));
    if (!shown.error.isEmpty())
        return;
    // The views copy the pages once more; when that is more than the memory
    // left, the window shows the error rather than a part of the report.
    try {
        for (const BinaryReport::Page &page : std::as_const(shown.pages)) {
            auto view = std::make_unique<QPlainTextEdit>();
            view->setObjectName(QStringLiteral("mono"));
            view->setReadOnly(true);
            view->setLineWrapMode(QPlainTextEdit::NoWrap);
            view->setPlainText(page.text);
            tabs->addTab(view.release(), page.title);
        }
    } catch (const std::bad_alloc &) {
        removeTabs();
        shown = BinaryReport::Result();
        shown.error = BinaryReport::outOfMemoryError();
        header->setText(BinaryReport::headerHtml(path, shown));
    }
}

void BinaryViewDialog::removeTabs()
{
    while (tabs->count() > 0) {
        QWidget *page = tabs->widget(0);
        tabs->removeTab(0);
        delete page;
    }
}

void BinaryViewDialog::openOther()
{
    // The dialog starts in the folder of the file on show; before the first file there is no
    // folder to propose.
    const QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    const QString file =
        askFile(fileAsker, this,
                {FileQuestion::Kind::OpenFile, tr("Chọn file nhị phân"), folder,
                 tr("Hỗ trợ (*.hex *.ihx *.bin *.elf *.axf *.out *.o *.so *.so.* *.a *.lib *.map);;"
                    "Firmware (*.hex *.ihx *.bin);;ELF (*.elf *.axf *.out *.o *.so *.so.*);;"
                    "Thư viện tĩnh (*.a *.lib);;Linker map (*.map);;Tất cả (*)")})
            .value(0);
    // An empty answer keeps the present report. The new file is analysed with the same base as the
    // last one.
    if (!file.isEmpty())
        showFile(file, base);
}

void BinaryViewDialog::saveReport()
{
    if (tabs->count() == 0)
        return;
    const QFileInfo info(path);
    const QString proposed = QDir(info.absolutePath()).filePath(info.completeBaseName() + QLatin1String("_report.txt"));
    const QString target =
        askFile(fileAsker, this, {FileQuestion::Kind::SaveFile, tr("Lưu báo cáo"), proposed, tr("Text (*.txt)")})
            .value(0);
    if (target.isEmpty())
        return;

#ifdef Q_OS_WIN
    const BinaryReport::LineEnd lineEnd = BinaryReport::LineEnd::CrLf;
#else
    const BinaryReport::LineEnd lineEnd = BinaryReport::LineEnd::Lf;
#endif
    QString reason;
    // Written a piece at a time, without a second copy of the pages. Any
    // failed step is reported, the final write and sync included, so a full
    // disk never passes for a saved report.
    const auto write = [this, lineEnd](QIODevice &file) {
        return BinaryReport::writeSavedText(file, path, shown, lineEnd);
    };
    if (!FileAccess::writeStreamed(target, write, &reason))
        QMessageBox::warning(this, windowTitle(), tr("Không ghi được %1: %2").arg(target, reason));
}
