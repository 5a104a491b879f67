#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// One question for a file name that a window asks: what the dialog would be
// asked with. The windows ask through a FileAsker, so a test can answer in
// place of a real dialog and see what was asked.
struct FileQuestion {
    enum class Kind { OpenFile, OpenFiles, SaveFile };

    Kind kind = Kind::OpenFile;
    QString caption;
    QString path; // the starting folder, or the proposed name of a save
    QString filter;
};

// The chosen files; empty when the user cancelled. Only OpenFiles gives more
// than one.
using FileAsker = std::function<QStringList(QWidget *parent, const FileQuestion &question)>;

// The system's file dialogs (QFileDialog's static calls).
QStringList askWithFileDialog(QWidget *parent, const FileQuestion &question);

// The asker itself, or the system's dialogs when it is empty.
QStringList askFile(const FileAsker &asker, QWidget *parent, const FileQuestion &question);
