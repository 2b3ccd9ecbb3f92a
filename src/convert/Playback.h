#pragma once

#include "base/ConRun.h"
#include "convert/EncodingParams.h"
#include "convert/RowCommand.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <memory>

// Playing an input with ffplay: the parameters that apply the time range and the volume.

// The ffplay command for ep.fIn with ep's range and volume, both forms.
TCommandLine FFplayCommand(const TEncodingParams &ep, const QString &appName);

// The display text of the ffplay parameters; also stores the argument list in ep.ArgsFFplay.
QString GetFFplayParamsStr(TEncodingParams &ep, const QString &appName = QStringLiteral("Quelvo"));

// The runner's command for the playback composed in ep.
TConsoleCommand FFplayConsoleCommand(const TEncodingParams &ep);

// The one running playback: ffplay in its own window, its output dropped. Starting another, a
// conversion or the end of the program stops it (ClosePreview); the child gets SIGKILL when the
// program dies, like every tool the runner starts. Nothing waits for ffplay: a timer looks at it
// and Finished tells when it has ended by itself.
class TPreviewPlayer : public QObject
{
    Q_OBJECT
public:
    explicit TPreviewPlayer(QObject *parent = nullptr);
    ~TPreviewPlayer() override;

    // Stops a running playback, then starts the command. Empty when it runs, else why it could
    // not start (a missing ffplay, for one).
    QString Play(const TConsoleCommand &command, const QString &workDir = {});
    // Plays a row of the list: stops a running playback, composes the row's ffplay command on a
    // worker (the input's length and the time range or chapter range, the volume), then starts it.
    // Started or StartFailed tells how it went; a ClosePreview or a newer PlayRow meanwhile wins.
    void PlayRow(const TRowCommandRequest &request);
    bool IsComposing() const { return m_composing; }
    // Sends "q" and ends the child at once; nothing when none runs.
    void ClosePreview();
    bool Playing() const;
    qint64 Pid() const; // 0 when none runs

Q_SIGNALS:
    void Started(qint64 pid);
    void StartFailed(const QString &reason);
    void Finished(int exitCode);

private:
    void Look();
    void StopChild();

    std::unique_ptr<TConsoleChild> m_child;
    QTimer m_watch;
    int m_request = 0;
    bool m_composing = false;
    QThreadPool m_pool; // last: its destructor waits for a running composition
};
