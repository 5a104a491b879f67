#pragma once

#include "FileQuestion.h"

#include <QList>
#include <QString>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

// The ESP32 board's list of .bin files to flash, each at its own address.
// It suggests addresses from the file kinds and from a partition table in
// the list, pulls the bootloader and partition table beside an app, and
// composes the "loadbin" line for the checked rows.
class EspImageTable : public QWidget
{
    Q_OBJECT

public:
    explicit EspImageTable(QWidget *parent = nullptr);

    void addFiles(const QList<QString> &paths, bool withCompanions);
    // Null when the file is already listed or cannot be read.
    QTreeWidgetItem *addOne(const QString &path, bool checked);
    void recomputeAutoAddresses();

    // Empty, with the reason in error, when no line can be built.
    QString loadCommand(QString *error) const;

    // One "path|address|checked|auto-or-user" string per row.
    QList<QString> saveState() const;
    void restoreState(const QList<QString> &state);

    // Where browse() asks for files; empty means the system's dialog.
    void setFileAsker(FileAsker asker) { fileAsker = std::move(asker); }
    void browse();
    QString currentFile() const;

signals:
    void message(int level, const QString &text);

private:
    void onItemChanged(QTreeWidgetItem *item, int column);
    void removeSelectedRows();

    FileAsker fileAsker;
    QTreeWidget *tree = nullptr;
    bool updating = false; // the table is writing cells itself
};
