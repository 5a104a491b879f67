#pragma once

#include "BinaryReport.h"
#include "FileQuestion.h"

#include <QDialog>
#include <QString>

class QLabel;
class QTabWidget;

// The report of one binary file: a header with its name, format and
// summary, one tab of monospaced text per page, and buttons to open another
// file and to save the report as text.
class BinaryViewDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BinaryViewDialog(QWidget *parent = nullptr);

    // Where the window asks for file names; empty means the system's dialogs.
    void setFileAsker(FileAsker asker) { fileAsker = std::move(asker); }

    void showFile(const QString &path, quint32 base);
    void openOther();
    void saveReport();

private:
    void removeTabs();

    QLabel *header = nullptr;
    QTabWidget *tabs = nullptr;
    QString path;
    quint32 base = 0x08000000;
    BinaryReport::Result shown; // what the tabs hold, for the save
    FileAsker fileAsker;
};
