#pragma once

#include <QProcess>
#include <QStringList>

// Runs the stm32_sim program for a test: starts it, learns its pty path,
// follows its event lines and stops it so that it writes its files.
class SimProcess
{
public:
    explicit SimProcess(const QStringList &arguments = {});
    ~SimProcess();

    bool start(QString *error = nullptr);
    QString pty() const { return slave; }
    // Waits for an event line containing text, counting from the first
    // event not yet matched by an earlier wait.
    bool waitForEvent(const QString &text, int timeoutMs = 5000);
    QStringList events();
    // SIGTERM, then waits for a clean exit.
    bool stop();

    static QString program();

private:
    bool readLines(int timeoutMs);

    QStringList args;
    QProcess process;
    QString slave;
    QStringList lines;
    int matched = 0;
    QByteArray partial;
};
