#pragma once

#include <QProcess>
#include <QStringList>

// Runs a simulator program for a test (stm32_sim unless named): starts it,
// learns its pty path, follows its event lines and stops it so that it
// writes its files.
class SimProcess
{
public:
    explicit SimProcess(const QStringList &arguments = {});
    SimProcess(const QString &programName, const QStringList &arguments);
    ~SimProcess();

    bool start(QString *error = nullptr);
    QString pty() const { return slave; }
    // Waits for an event line containing text, counting from the first
    // event not yet matched by an earlier wait.
    bool waitForEvent(const QString &text, int timeoutMs = 5000);
    QStringList events();
    // SIGTERM, then waits for a clean exit.
    bool stop();
    // SIGKILL: it dies at once, its pty with it, as a pulled adapter does.
    void kill();

    static QString program(const QString &name = QStringLiteral("stm32_sim"));

private:
    bool readLines(int timeoutMs);

    QString name = QStringLiteral("stm32_sim");
    QStringList args;
    QProcess process;
    QString slave;
    QStringList lines;
    int matched = 0;
    QByteArray partial;
};
