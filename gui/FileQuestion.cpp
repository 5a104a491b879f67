/*
 * Puts a file question to the caller's asker or, without one, to Qt's static file dialogs, and
 * gives every answer as a list.
 */
#include "FileQuestion.h"

#include <QFileDialog>

QStringList askWithFileDialog(QWidget *parent, const FileQuestion &question)
{
    switch (question.kind) {
    case FileQuestion::Kind::OpenFiles:
        return QFileDialog::getOpenFileNames(parent, question.caption, question.path, question.filter);
    case FileQuestion::Kind::SaveFile: {
        const QString file = QFileDialog::getSaveFileName(parent, question.caption, question.path, question.filter);
        // A cancelled dialog returns an empty string, which must become an empty list and not a
        // list holding one empty name.
        return file.isEmpty() ? QStringList() : QStringList{file};
    }
    case FileQuestion::Kind::OpenFile:
        break;
    }
    const QString file = QFileDialog::getOpenFileName(parent, question.caption, question.path, question.filter);
    return file.isEmpty() ? QStringList() : QStringList{file};
}

QStringList askFile(const FileAsker &asker, QWidget *parent, const FileQuestion &question)
{
    return asker ? asker(parent, question) : askWithFileDialog(parent, question);
}
