/*
 * Builds the ffplay command line for previewing an input and runs that preview as a single child
 * process. FFplayCommand applies the start offset, duration and volume from TEncodingParams;
 * GetFFplayParamsStr stores the argument list in ep, from which FFplayConsoleCommand makes the
 * runner's command. TPreviewPlayer holds at most one child: PlayRow composes a row's command on a
 * one-thread pool and starts it back on the object's thread, a request counter drops compositions
 * that were overtaken, and a 250 ms timer polls for the child ending by itself.
 */
#include "convert/Playback.h"

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

TCommandLine FFplayCommand(const TEncodingParams &ep, const QString &appName)
{
    TCommandLine cmd;
    cmd.space().arg(QStringLiteral("-i")).space().path(ep.fIn).space();
    // Zero or negative offsets and durations add nothing, so ffplay plays from the start or to the
    // end.
    if (ep.StartOffsetMs > 0)
        cmd.arg(QStringLiteral("-ss")).space().arg(MsToSecStr4(ep.StartOffsetMs)).space();
    if (ep.DurationMs > 0)
        cmd.opt(QStringLiteral("-t"), MsToSecStr4(ep.DurationMs));
    // A volume of 100 adds no filter.
    if (ep.AudioVolume != 100)
        cmd.opt(QStringLiteral("-af"), QStringLiteral("volume=") + VolumeToStr(ep.AudioVolume))
            .space();
    cmd.space()
        .arg(QStringLiteral("-sn"))
        .space()
        .arg(QStringLiteral("-window_title"))
        .space()
        .quoted(appName + QStringLiteral(" - ") + QFileInfo(ep.fIn).fileName() +
                QStringLiteral(" - Press Q to exit!"));
    return cmd;
}

QString GetFFplayParamsStr(TEncodingParams &ep, const QString &appName)
{
    const TCommandLine cmd = FFplayCommand(ep, appName);
    ep.ArgsFFplay = cmd.args();
    return cmd.text();
}

TConsoleCommand FFplayConsoleCommand(const TEncodingParams &ep)
{
    // Uses whatever ArgsFFplay holds, so the arguments must have been stored first, as
    // GetFFplayParamsStr does.
    return {ep.ffplay, ep.ArgsFFplay};
}

TPreviewPlayer::TPreviewPlayer(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, &TPreviewPlayer::Look);
}

TPreviewPlayer::~TPreviewPlayer()
{
    ClosePreview();
}

QString TPreviewPlayer::Play(const TConsoleCommand &command, const QString &workDir)
{
    StopChild();
    if (command.Exe.isEmpty() || !QFileInfo(command.Exe).isFile())
        return QStringLiteral("no such program: \"%1\"").arg(command.Exe);
    // ffplay reports on its terminal all the time; nobody reads it here.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    try {
        m_child = TConsoleChild::Start(command.Exe, command.Arguments, workDir, devNull);
    } catch (const std::exception &e) {
        if (devNull >= 0)
            ::close(devNull);
        return QString::fromLocal8Bit(e.what());
    }
    if (devNull >= 0)
        ::close(devNull);
    m_watch.start();
    return {};
}

void TPreviewPlayer::PlayRow(const TRowCommandRequest &request)
{
    ClosePreview();
    const int id = ++m_request;
    m_composing = true;
    // Drops compositions still queued; with one thread at most one more can be running, and the id
    // check discards its result.
    m_pool.clear();
    m_pool.start([this, id, request] {
        const TRowCommand command = ComposeRowCommand(request);
        // Queued with this as context, so the start and the signals happen on the object's thread,
        // not on the worker.
        QMetaObject::invokeMethod(
            this,
            [this, id, command] {
                if (id != m_request)
                    return; // stopped, or another row asked for, meanwhile
                m_composing = false;
                const QString error = Play(FFplayConsoleCommand(command.Ep));
                if (error.isEmpty())
                    Q_EMIT Started(Pid());
                else
                    Q_EMIT StartFailed(error);
            },
            Qt::QueuedConnection);
    });
}

void TPreviewPlayer::ClosePreview()
{
    ++m_request; // a playback still being composed does not start
    m_composing = false;
    StopChild();
}

void TPreviewPlayer::StopChild()
{
    m_watch.stop();
    if (!m_child)
        return;
    // Asks ffplay to quit, then kills it anyway and waits up to 2 s, so the old child is gone
    // before a new one starts.
    m_child->Write(ToOemText(QStringLiteral("q")));
    m_child->Kill();
    m_child->WaitFinished(2000);
    m_child.reset();
}

bool TPreviewPlayer::Playing() const
{
    return m_child && !m_child->Finished();
}

qint64 TPreviewPlayer::Pid() const
{
    return Playing() ? m_child->Pid() : 0;
}

void TPreviewPlayer::Look()
{
    if (!m_child || !m_child->Finished())
        return;
    // The exit code is read before the child object is released.
    const int exitCode = m_child->ExitCode();
    m_watch.stop();
    m_child.reset();
    Q_EMIT Finished(exitCode);
}
