#pragma once

// Answers a window's file questions in place of a real dialog, one prepared
// answer per question (none left: the user cancelled), and keeps what was
// asked.

#include "FileQuestion.h"

#include <QList>
#include <QStringList>

class FileAnswers
{
public:
    QList<FileQuestion> asked;
    QList<QStringList> answers;

    void answer(const QString &file) { answers.append(QStringList{file}); }
    void answer(const QStringList &files) { answers.append(files); }

    FileAsker asker()
    {
        return [this](QWidget *, const FileQuestion &question) {
            asked.append(question);
            return answers.isEmpty() ? QStringList() : answers.takeFirst();
        };
    }
};
