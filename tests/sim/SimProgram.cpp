/*
 * Shared main-program part of the simulators: parses numbers, prints protocol lines and serves a
 * board on a pty until a signal arrives. serve() sets up the link and handlers, announces the pty,
 * blocks in run(), then saves the requested files and removes the link.
 */
#include "SimProgram.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

// A signal handler gets no context argument, so it finds the server here. Null outside a run, when
// signals do nothing.
SimPtyServer *server = nullptr;

void onSignal(int)
{
    if (server)
        server->stop();
}

} // namespace

bool SimProgram::number(const QString &text, quint32 *out)
{
    bool ok = false;
    *out = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toUInt(&ok, 16)
                                                                      : text.toUInt(&ok, 10);
    return ok;
}

void SimProgram::say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Into a pipe stdout is block-buffered; without the flush a waiting parent would not see the
    // line.
    std::fflush(stdout);
}

int SimProgram::fail(const QString &text)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(text));
    return 2;
}

int SimProgram::serve(SimPtyServer &pty, const Board &board, const QString &linkPath, const QString &flashOut,
                      const QString &transcriptOut)
{
    // A link left by an earlier run would make symlink() fail, so it is removed first.
    if (!linkPath.isEmpty()) {
        ::unlink(linkPath.toLocal8Bit().constData());
        if (::symlink(pty.slavePath().toLocal8Bit().constData(), linkPath.toLocal8Bit().constData()) != 0)
            return fail(QStringLiteral("cannot link %1").arg(linkPath));
    }

    server = &pty;
#ifdef __linux__
    // A test that dies without stopping its simulator takes it along.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGHUP, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    board.device->setEventHandler([show = board.showEvent](const QString &text) {
        if (!show || show(text))
            say(QStringLiteral("event ") + text);
    });
    // Announced only after the handlers are in place, so a parent that stops the program at once
    // still gets its files.
    say(QStringLiteral("pty ") + pty.slavePath());

    pty.run();
    server = nullptr;
    board.device->setEventHandler({});

    int status = 0;
    QString error;
    // A failed save sets the exit status but does not keep the transcript from being saved.
    if (!flashOut.isEmpty() && !board.saveFlash(flashOut, &error))
        status = fail(error);
    if (!transcriptOut.isEmpty() && !board.device->transcript().save(transcriptOut, &error))
        status = fail(error);
    if (!linkPath.isEmpty())
        ::unlink(linkPath.toLocal8Bit().constData());
    say(QStringLiteral("exit"));
    return status;
}
