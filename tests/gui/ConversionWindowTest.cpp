// Converting from the main window: the lock during a run, the statuses in the grid, the progress
// window, Abort from its three ways in, the after-conversion choice and -AUTOCONVERT with the
// window. The real ffmpeg converts media made for the test; a wrapper paced with -re makes a
// conversion that runs for 20 s, long enough to abort it with certainty.
#include "GuiTestUtil.h"

#include "base/AppInfo.h"
#include "filelist/FileList.h"
#include "gui/FormProgress.h"
#include "gui/WindowRunUi.h"
#include "support/LoopGapMeter.h"
#include "support/Processes.h"
#include "support/ProgramRun.h"
#include "support/TextFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <csignal>
#include <unistd.h>

using namespace GuiTest;

namespace {

// What the run did to the error window, recorded instead of shown.
struct TErrorWindowRecord
{
    QStringList Captions;
    QStringList Shown;
    bool Modal = false;
    std::function<void()> Closed;

    TErrorWindowHooks Hooks()
    {
        TErrorWindowHooks hooks;
        hooks.SetCaption = [this](const QString &caption) { Captions << caption; };
        hooks.Show = [this](const QString &caption, bool modal, std::function<void()> closed) {
            Shown << caption;
            Modal = modal;
            Closed = std::move(closed);
        };
        return hooks;
    }
};

// Notes whether a window was ever shown.
class TShowWatcher : public QObject
{
public:
    TShowWatcher(bool *shown, QObject *parent) : QObject(parent), m_shown(shown) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            *m_shown = true;
        return QObject::eventFilter(watched, event);
    }

private:
    bool *m_shown;
};

// ffmpeg slowed to real time by -re; stubborn: it also ignores "q" (no standard input), so only
// the kill after the grace time stops it.
QString SlowFFmpeg(const QString &folder, bool stubborn)
{
    const QString file =
        folder + (stubborn ? QStringLiteral("/stubborn-ffmpeg") : QStringLiteral("/slow-ffmpeg"));
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexec '" + Fixtures::FfmpegPath().toUtf8() + "' " +
            (stubborn ? "-nostdin " : "") + "-re \"$@\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return file;
}

std::vector<qint64> FfmpegChildren()
{
    return Processes::LiveChildren(::getpid(), QStringLiteral("ffmpeg"));
}

QString Text(const TFormProgress *form, const char *label)
{
    const auto *l = form->findChild<QLabel *>(QLatin1String(label));
    return l ? l->text() : QString();
}

// Converts into a folder of its own; nothing after the run unless a test asks.
void UseOutputFolder(TRunningWindow &w, const QString &folder)
{
    TMainControls &c = w.Session.Controls();
    c.Output.OutDirMode = odmCustom;
    c.Output.OutDir = folder;
}

// The temporary files ffmpeg writes into until an output is whole (hidden names).
QStringList TemporaryOutputs(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

// The built program with its window offscreen and the window's log in errFile.
bool StartLoggedWindow(QProcess &quelvo, const QStringList &args, const QString &settings,
                       const QString &folder, const QString &errFile)
{
    quelvo.setStandardErrorFile(errFile);
    return StartProgram(
        quelvo, QuelvoProgram(), args,
        QuelvoEnvironment(settings, {QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                     QStringLiteral("QT_LOGGING_RULES=quelvo.gui.debug=true")}),
        folder);
}

// The length ffprobe reads from the file, or -1 when it cannot read one.
double MediaSeconds(const QString &file)
{
    QProcess ffprobe;
    ffprobe.start(Fixtures::FfprobePath(),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), file});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = ffprobe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

bool WaitForRunEnd(TRunningWindow &w, int timeoutMs = 120000)
{
    return QTest::qWaitFor([&] { return !w.Window->ConversionRunning(); }, timeoutMs);
}

} // namespace

TEST(ConversionWindow, GoodAndCorruptRowsEndWithTheirStatusesWhileTheWindowIsLocked)
{
    TWindowEnv env;
    const QString in = env.Settings.path() + QStringLiteral("/in");
    QDir().mkpath(in);
    const QStringList files = {
        Fixtures::CopyTo(Fixtures::FlvMp3(), in, QStringLiteral("good.flv")),
        Fixtures::CopyTo(Fixtures::Corrupt(), in, QStringLiteral("bad.flv"))};
    TRunningWindow w(env, files);
    ASSERT_EQ(w.List().rowCount(), 2);
    const QString out = env.Settings.path() + QStringLiteral("/out");
    UseOutputFolder(w, out);
    // A failed row rules out the after-conversion choice.
    w.Session.Controls().AfterConversion = acPowerOff;
    TErrorWindowRecord errors;
    w.Window->RunUi()->SetErrorWindowHooks(errors.Hooks());
    QSignalSpy finished(w.Window.get(), &TFormMain::ConversionFinished);
    TFormProgress *progress = w.Window->ProgressWindow();

    w.Action("actConvert")->trigger();
    ASSERT_TRUE(w.Window->ConversionRunning());
    // Locked: nothing starts a second run or changes the list; the tray's items stay.
    for (const char *name : {"actConvert", "actAddFiles", "actClearFileList", "actCheckAll",
                             "actShowOptions", "actEsc"})
        EXPECT_FALSE(w.Action(name)->isEnabled()) << name;
    EXPECT_TRUE(w.Action("actShowHideMainWindow")->isEnabled());
    EXPECT_FALSE(w.Window->Grid()->isEnabled());
    EXPECT_FALSE(w.Window->Convert());
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }, 60000));
    EXPECT_EQ(progress->AbortButton()->text(), QStringLiteral("Abort"));

    ASSERT_TRUE(WaitForRunEnd(w));
    ASSERT_EQ(finished.size(), 1);
    const TConversionResult result = finished.at(0).at(0).value<TConversionResult>();
    ASSERT_EQ(result.Rows.size(), 2u);
    const int code = result.Rows[1].ExitCode;
    EXPECT_GT(code, 0);
    EXPECT_EQ(w.List().CellText(0, colStatus), QString());
    EXPECT_EQ(w.List().CellText(1, colStatus), QStringLiteral("Error (%1)").arg(code));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/good.mp3")));

    EXPECT_EQ(errors.Shown, QStringList{QStringLiteral("Errors (1)")});
    EXPECT_FALSE(errors.Modal);
    EXPECT_EQ(errors.Captions.value(0), QStringLiteral("Errors"));
    EXPECT_EQ(env.PowerOffs, 0);
    EXPECT_TRUE(w.Window->isVisible());
    // "Close after conversion" is checked by default.
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(progress->AbortButton()->text(), QStringLiteral("Close"));
    EXPECT_EQ(w.Window->windowTitle(), TProgressTexts::DefaultAppTitle());
    EXPECT_TRUE(w.Action("actConvert")->isEnabled());
    EXPECT_TRUE(w.Window->Grid()->isEnabled());
    EXPECT_FALSE(w.Action("actEsc")->isEnabled()); // EscExit is off
    EXPECT_TRUE(env.Warnings.isEmpty()) << env.Warnings.join(u'\n').toStdString();
}

TEST(ConversionWindow, AbortStopsFFmpegAndMarksTheRowAborted)
{
    const QString longClip = Fixtures::FlvMp3Long(20);
    ASSERT_FALSE(longClip.isEmpty());
    // Outside: what the program does on a termination signal (TerminationSignalAbortsTheRun...).
    enum class TWay { Button, Escape, CloseBox, Outside };
    struct TCase
    {
        TWay Way;
        bool Stubborn;
        const char *Name;
    };
    for (const TCase &c : {TCase{TWay::Button, false, "Abort button"},
                           TCase{TWay::Escape, true, "Esc, ffmpeg ignores q"},
                           TCase{TWay::CloseBox, false, "closing the progress window"},
                           TCase{TWay::Outside, true, "closed from outside"}}) {
        SCOPED_TRACE(c.Name);
        TWindowEnv env;
        const QString in = env.Settings.path() + QStringLiteral("/in");
        QDir().mkpath(in);
        const QString ffmpeg = SlowFFmpeg(env.Settings.path(), c.Stubborn);
        // Two conversions side by side, whatever the machine's cores: both running rows end
        // aborted, the third never starts.
        TRunningWindow w(env, {QStringLiteral("-FFMPEG=") + ffmpeg, QStringLiteral("-JOBS=2"),
                               Fixtures::CopyTo(longClip, in, QStringLiteral("first.flv")),
                               Fixtures::CopyTo(longClip, in, QStringLiteral("second.flv")),
                               Fixtures::CopyTo(longClip, in, QStringLiteral("third.flv"))});
        ASSERT_EQ(w.List().rowCount(), 3);
        UseOutputFolder(w, env.Settings.path() + QStringLiteral("/out"));
        w.Session.Controls().AfterConversion = acPowerOff;
        const QString ready = w.List().CellText(2, colStatus);
        TFormProgress *progress = w.Window->ProgressWindow();

        // The phase of a turn: the run shows its progress and has not been aborted yet.
        bool abortAsked = false;
        const TLoopGapMeter meter([&] { return progress->isVisible() && !abortAsked ? 1 : -1; });
        w.Action("actConvert")->trigger();
        // Both ffmpeg run and one has reported its time: the conversions are under way.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return FfmpegChildren().size() == 2 && !Text(progress, "lblTime").isEmpty(); },
            60000));
        QElapsedTimer sinceAbort;
        sinceAbort.start();
        abortAsked = true;
        switch (c.Way) {
        case TWay::Button:
            QTest::mouseClick(progress->AbortButton(), Qt::LeftButton);
            QTest::mouseClick(progress->AbortButton(), Qt::LeftButton); // twice: still one abort
            break;
        case TWay::Escape:
            QTest::keyClick(progress, Qt::Key_Escape);
            break;
        case TWay::CloseBox:
            progress->close();
            break;
        case TWay::Outside:
            w.Window->AbortRunAndClose();
            break;
        }
        // The job sends "q" at once and kills ffmpeg a second later; the bound is generous for a
        // busy machine, the input would take 20 s.
        EXPECT_TRUE(QTest::qWaitFor([] { return FfmpegChildren().empty(); }, 10000));
        EXPECT_LT(sinceAbort.elapsed(), 10000);
        ASSERT_TRUE(WaitForRunEnd(w, 60000));
        EXPECT_TRUE(FfmpegChildren().empty());

        // Aborted, or the part ffmpeg made before the "q" kept under a name of its own.
        for (const int row : {0, 1}) {
            const QString status = w.List().CellText(row, colStatus);
            EXPECT_TRUE(status == QStringLiteral("Aborted") ||
                        status.startsWith(QStringLiteral("partial output kept: ")))
                << status.toStdString();
        }
        EXPECT_EQ(w.List().CellText(2, colStatus), ready);
        EXPECT_EQ(env.PowerOffs, 0);
        if (c.Way == TWay::Outside) {
            // The close sequence ran once the run was over.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Window->isVisible(); }, 10000));
            EXPECT_TRUE(QFileInfo::exists(env.IniPath()));
        } else {
            EXPECT_TRUE(w.Window->isVisible());
        }
        EXPECT_EQ(TemporaryOutputs(env.Settings.path() + QStringLiteral("/out")), QStringList());
        // The window's event loop turned while the conversions ran.
        EXPECT_TRUE(meter.TurnedIn(1));
    }
}

TEST(ConversionWindow, AfterConversionChoiceClosesOrPowersOff)
{
    for (const int choice : {int(acDoNothing), int(acCloseApplication), int(acPowerOff)}) {
        SCOPED_TRACE(choice);
        TWindowEnv env;
        TRunningWindow w(env, {Fixtures::FlvMp3()});
        UseOutputFolder(w, env.Settings.path() + QStringLiteral("/out"));
        w.Session.Controls().AfterConversion = choice;
        w.Action("actConvert")->trigger();
        ASSERT_TRUE(WaitForRunEnd(w));
        EXPECT_EQ(w.List().CellText(0, colStatus), QString());
        EXPECT_EQ(env.PowerOffs, choice == acPowerOff ? 1 : 0);
        if (choice == acDoNothing) {
            QTest::qWait(50);
            EXPECT_TRUE(w.Window->isVisible());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Window->isVisible(); }, 10000));
        }
    }
}

// -AUTOCONVERT -AUTOCLOSE -SILENT=1 with the window: no progress window; the error window is
// shown modally and the program ends only once it has been closed.
TEST(ConversionWindow, AutoConvertRunsAndClosesTheWindowAfterTheErrorWindow)
{
    TWindowEnv env;
    const QString out = env.Settings.path() + QStringLiteral("/out");
    TSession session;
    TFormMain window(session, env.Hooks());
    TErrorWindowRecord errors;
    window.RunUi()->SetErrorWindowHooks(errors.Hooks());
    QSignalSpy finished(&window, &TFormMain::ConversionFinished);
    bool progressShown = false;
    window.ProgressWindow()->installEventFilter(new TShowWatcher(&progressShown, &window));
    window.Start({QStringLiteral("-AUTOCONVERT"), QStringLiteral("-AUTOCLOSE"),
                  QStringLiteral("-SILENT=1"), QStringLiteral("-OUTDIR=") + out, Fixtures::FlvMp3(),
                  Fixtures::Corrupt()},
                 env.Options());
    window.show();
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_FALSE(progressShown);
    EXPECT_EQ(errors.Shown, QStringList{QStringLiteral("Errors (1)")});
    EXPECT_TRUE(errors.Modal);
    QTest::qWait(50);
    EXPECT_TRUE(window.isVisible()); // held back by the error window
    ASSERT_TRUE(errors.Closed);
    errors.Closed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/") +
                                  QFileInfo(Fixtures::FlvMp3()).completeBaseName() +
                                  QStringLiteral(".mp3")));
}

// The program itself: an unattended run with the window ends with the terminal run's status.
TEST(ConversionWindow, UnattendedRunWithTheWindowEndsWithTheRunsExitStatus)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    struct TCase
    {
        QString Input;
        QString Silent;
        int Exit;
    };
    // A failing run with the window shows the error window modally and waits for the user to
    // close it (AutoConvertRunsAndClosesTheWindowAfterTheErrorWindow); -SILENT=2 leaves that window
    // out, so the failing run ends by itself.
    for (const TCase &c : {TCase{Fixtures::FlvMp3(), QStringLiteral("-SILENT=1"), 0},
                           TCase{Fixtures::Corrupt(), QStringLiteral("-SILENT=2"), 1}}) {
        QProcess quelvo;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0")); // asks for the window
        environment.insert(QStringLiteral("QUELVO_SETTINGS_DIR"), tmp.path());
        quelvo.setProcessEnvironment(environment);
        quelvo.start(QStringLiteral(QUELVO_TEST_BINARY),
                     {QStringLiteral("-AUTOCONVERT"), QStringLiteral("-AUTOCLOSE"), c.Silent,
                      QStringLiteral("-OUTDIR=") + tmp.path() + QStringLiteral("/out"), c.Input});
        ASSERT_TRUE(quelvo.waitForFinished(120000));
        EXPECT_EQ(quelvo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(quelvo.exitCode(), c.Exit) << quelvo.readAllStandardError().toStdString();
    }
}

// The program itself, its window converting a long input: the first termination signal aborts
// the run as the Abort button does (ffmpeg stopped, no temporary output left), the close sequence
// writes the settings and the program ends with the status of an aborted run; it does not wait
// for the run. A second signal, while the abort still waits for an ffmpeg that ignores "q", ends
// the program at once (its ffmpeg goes with it).
TEST(ConversionWindow, TerminationSignalAbortsTheRunAndClosesTheWindow)
{
    // 60 s at the input's pace.
    const QString longClip = Fixtures::FlvMp3Long(60);
    ASSERT_FALSE(longClip.isEmpty());
    for (const bool secondSignal : {false, true}) {
        SCOPED_TRACE(secondSignal ? "two signals" : "one signal");
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString input = Fixtures::CopyTo(longClip, tmp.path(), QStringLiteral("long.flv"));
        const QString ffmpeg = SlowFFmpeg(tmp.path(), secondSignal);
        const QString settings = tmp.filePath(QStringLiteral("settings"));
        ASSERT_TRUE(QDir().mkpath(settings));
        const QDir out(tmp.filePath(QStringLiteral("out")));
        const QString errFile = tmp.filePath(QStringLiteral("quelvo.err"));

        QProcess quelvo;
        ASSERT_TRUE(
            StartLoggedWindow(quelvo,
                              {QStringLiteral("-AUTOCONVERT"), QStringLiteral("-FFMPEG=") + ffmpeg,
                               QStringLiteral("-OUTDIR=") + out.path(), input},
                              settings, tmp.path(), errFile));
        const auto errors = [&errFile] { return TestFiles::ReadText(errFile); };
        const qint64 pid = quelvo.processId();
        // The conversion's ffmpeg runs and has begun its (hidden, temporary) output; for the
        // single signal it has written audio into it, so that there is a part to keep.
        std::vector<qint64> children;
        const bool converting = Processes::WaitFor(
            [&] {
                children = Processes::LiveChildren(pid, QStringLiteral("ffmpeg"));
                const QStringList temporary = TemporaryOutputs(out.path());
                return !children.empty() && !temporary.isEmpty() &&
                       (secondSignal || QFileInfo(out.filePath(temporary.constFirst())).size() > 0);
            },
            60000);
        if (!converting) {
            quelvo.kill();
            quelvo.waitForFinished(10000);
        }
        ASSERT_TRUE(converting) << errors().toStdString();

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
        if (secondSignal) {
            // The first one is being acted on: the abort waits a second before it kills ffmpeg.
            ASSERT_TRUE(Processes::WaitFor(
                [&] { return errors().contains(QStringLiteral("the run is aborted first")); },
                10000));
            ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
        }
        // ffmpeg gets "q", then the kill a second later; generous for a busy machine, far below
        // the 60 s the conversion would take.
        const bool ended = quelvo.waitForFinished(30000);
        if (!ended) {
            quelvo.kill();
            quelvo.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << "still running " << sinceSignal.elapsed() << " ms after the signal";
        for (const qint64 child : children)
            EXPECT_TRUE(Processes::WaitFor([child] { return !Processes::Alive(child); }, 5000))
                << "ffmpeg " << child << " outlived quelvo";
        if (secondSignal) {
            EXPECT_EQ(quelvo.exitStatus(), QProcess::CrashExit);
            continue;
        }
        EXPECT_EQ(quelvo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(quelvo.exitCode(), 1) << errors().toStdString(); // an aborted -AUTOCONVERT run
        // Nothing half-written: ffmpeg's temporary file is gone; what ffmpeg finished after its
        // "q" is kept as the whole, shorter file it is.
        EXPECT_EQ(TemporaryOutputs(out.path()), QStringList());
        for (const QString &kept : out.entryList(QDir::Files)) {
            const double seconds = MediaSeconds(out.filePath(kept));
            EXPECT_GT(seconds, 0) << kept.toStdString();
            EXPECT_LT(seconds, 55) << kept.toStdString(); // the input is 60 s
        }
        EXPECT_TRUE(QFileInfo(settings + QStringLiteral("/Quelvo.ini")).isFile());
        EXPECT_TRUE(QFileInfo(settings + QStringLiteral("/profiles/__Last.ini")).isFile());
    }
}

// An unattended window run stopped by a signal before or during its conversion is an aborted run
// for the caller: exit status 1, whether the signal came while the files were still being added
// or once the conversion ran.
TEST(ConversionWindow, SignalDuringTheAddingOfAnAutoConvertRunIsAFailure)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QStringList inputs;
    for (int i = 0; i < 150; ++i)
        inputs << Fixtures::CopyTo(Fixtures::FlvMp3(), tmp.path(),
                                   QStringLiteral("clip %1.flv").arg(i, 3, 10, QLatin1Char('0')));
    ASSERT_FALSE(inputs.contains(QString()));
    const QString settings = tmp.filePath(QStringLiteral("settings"));
    ASSERT_TRUE(QDir().mkpath(settings));
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QString errFile = tmp.filePath(QStringLiteral("quelvo.err"));

    QProcess quelvo;
    ASSERT_TRUE(StartLoggedWindow(
        quelvo,
        QStringList{QStringLiteral("-AUTOCONVERT"), QStringLiteral("-OUTDIR=") + out} + inputs,
        settings, tmp.path(), errFile));
    const auto errors = [&errFile] { return TestFiles::ReadText(errFile); };
    // The window follows the adding once its signal handling is in place.
    const bool adding = Processes::WaitFor(
        [&] { return errors().contains(QStringLiteral("adding files in the background")); }, 60000);
    if (!adding)
        quelvo.kill();
    ASSERT_TRUE(adding) << errors().toStdString();
    ASSERT_EQ(::kill(pid_t(quelvo.processId()), SIGTERM), 0);
    const bool ended = quelvo.waitForFinished(60000);
    if (!ended)
        quelvo.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(quelvo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quelvo.exitCode(), 1) << errors().toStdString();
    EXPECT_TRUE(TemporaryOutputs(out).isEmpty());
}

// The progress window with several rows at once: a line and a bar per running row, the details
// following the row that started first, the batch bar over all of them, and a status line that
// counts the files instead of naming one of them.
TEST(ConversionWindow, ProgressWindowShowsEveryRunningRow)
{
    qint64 now = 0;
    TFormProgress form(nullptr, [&now] { return now; });
    TAppStrings strings;
    form.SetLang(strings);
    form.BeginRun({{0, 100}, {1, 100}, {2, 200}}, 2);
    form.show();
    // Room for both conversions' lines from the start: the window keeps its height (and Abort
    // its place) while rows come and go.
    QCoreApplication::processEvents();
    const int height = form.height();
    form.RowStarted(0, 1, 3, QStringLiteral("/in/a.flv"));
    form.SetStatus(QStringLiteral("Please wait..."), TStatusKind::Normal);
    EXPECT_EQ(form.RowLineCount(), 1);
    EXPECT_FALSE(form.findChild<QWidget *>(QStringLiteral("RunningRows"))->isHidden());
    QCoreApplication::processEvents();
    EXPECT_EQ(form.height(), height);
    EXPECT_EQ(Text(&form, "lblStatus"), QStringLiteral("Please wait..."));
    form.RowStarted(1, 2, 3, QStringLiteral("/in/b.flv"));
    form.SetOutputFile(QStringLiteral("/out/b.mp3"));
    form.SetStatus(QStringLiteral("Please wait..."), TStatusKind::Normal);
    EXPECT_EQ(form.RowLineCount(), 2);
    EXPECT_FALSE(form.findChild<QWidget *>(QStringLiteral("RunningRows"))->isHidden());
    QCoreApplication::processEvents();
    EXPECT_EQ(form.height(), height);
    const QString twoRunning = QStringLiteral("Files finished: 0 / 3  ::::  2 in progress");
    EXPECT_EQ(Text(&form, "lblStatus"), twoRunning);

    TProgressDisplay a;
    a.Row = 0;
    a.BarPosition = 50;
    a.TimeText = QStringLiteral("00:00:50.00 / 00:01:40");
    a.DoneSeconds = 50;
    a.DurationSeconds = 100;
    a.Percent = 50;
    a.StatusText = QStringLiteral("Converting file: 1 / 3  ::::  Complete: 50 %");
    TProgressDisplay b = a;
    b.Row = 1;
    b.BarPosition = 25;
    b.Percent = 25;
    b.StatusText = QStringLiteral("Converting file: 2 / 3  ::::  Complete: 25 %");
    b.TimeText = QStringLiteral("00:00:25.00 / 00:01:40");
    b.DoneSeconds = 25;
    now = 10000;
    form.ShowDisplay(a);
    form.ShowDisplay(b);
    // The details are row 0's; row 1's output went to its own line only, and only row 0's
    // reports may name the run in the main window's title.
    EXPECT_TRUE(form.IsDetailRow(0));
    EXPECT_FALSE(form.IsDetailRow(1));
    EXPECT_EQ(Text(&form, "lblInputFile"), QStringLiteral("/in/a.flv"));
    EXPECT_EQ(Text(&form, "lblTime"), a.TimeText);
    EXPECT_EQ(form.findChild<QProgressBar *>(QStringLiteral("pbFile"))->value(), 50);
    // 50 s of media in 10 s: 50 s more for row 0's rest, and 75 s of 400 s done over the batch.
    EXPECT_EQ(Text(&form, "lblTimeLeft"), QStringLiteral("00:00:10"));
    EXPECT_EQ(form.findChild<QProgressBar *>(QStringLiteral("pbBatch"))->value(), 18);
    EXPECT_EQ(Text(&form, "lblBatchTimeLeft"), TimeLeftText(form.Batch().BatchSecondsLeft()));
    // 75 s of media in 10 s on two conversions: 3.75 s a second each. Row 2's 200 s follow row
    // 0's 50 s on its conversion.
    ASSERT_TRUE(form.Batch().BatchSecondsLeft());
    EXPECT_NEAR(*form.Batch().BatchSecondsLeft(), 250 / 3.75, 0.01);
    EXPECT_EQ(Text(&form, "lblStatus"), twoRunning);

    // Row 0 ends: the run sets its outcome, which shows once a single row is left.
    form.SetStatus(QStringLiteral("OK"), TStatusKind::OK);
    EXPECT_EQ(Text(&form, "lblStatus"), twoRunning);
    form.RowFinished(0);
    EXPECT_EQ(Text(&form, "lblStatus"), QStringLiteral("OK"));
    EXPECT_EQ(form.RowLineCount(), 1);
    EXPECT_TRUE(form.IsDetailRow(1));
    EXPECT_TRUE(form.IsDetailRow(-1)); // a report without a row is the newest row's
    EXPECT_EQ(Text(&form, "lblInputFile"), QStringLiteral("/in/b.flv"));
    EXPECT_EQ(Text(&form, "lblOutputFile"), QStringLiteral("/out/b.mp3"));
    EXPECT_EQ(form.Batch().FinishedCount(), 1);
    form.RowFinished(1);
    form.EndRun({});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Conversion"));
    QCoreApplication::processEvents();
    EXPECT_EQ(form.height(), height);
}

TEST(ConversionWindow, BatchTimeLeftFollowsLengthsLearntDuringTheRun)
{
    qint64 now = 0;
    TWindowBatchProgress batch([&now] { return now; });
    // The list knows only the first length; the second file reports its own once it runs.
    batch.Start({{4, 60}, {7, 0}});
    EXPECT_FALSE(batch.BatchSecondsLeft());
    batch.RowStarted(4);
    TProgressDisplay d;
    d.Row = 4;
    d.DurationSeconds = 60;
    d.DoneSeconds = 30;
    now = 5000;
    batch.Progress(d);
    // Until it reports, the second file counts as long as the first: 30 of 120 s in 5 s.
    EXPECT_EQ(batch.BatchPercent(), 25);
    EXPECT_NEAR(*batch.RowSecondsLeft(4), 5.0, 0.01);
    EXPECT_NEAR(*batch.BatchSecondsLeft(), 15.0, 0.01);
    d.DoneSeconds = 60;
    now = 10000;
    batch.Progress(d);
    batch.RowFinished(4, true);
    EXPECT_EQ(batch.BatchPercent(), 50);
    EXPECT_NEAR(*batch.BatchSecondsLeft(), 10.0, 0.01);
    batch.RowStarted(7);
    EXPECT_FALSE(batch.RowSecondsLeft(7)); // no length yet
    d.Row = 7;
    d.DurationSeconds = 120;
    d.DoneSeconds = 0;
    batch.Progress(d);
    d.DoneSeconds = 30;
    now = 15000;
    batch.Progress(d);
    // The second file lasts 120 s: 90 of 180 s done at 6 s of media a second, 15 s left.
    EXPECT_EQ(batch.BatchPercent(), 50);
    EXPECT_NEAR(*batch.RowSecondsLeft(7), 15.0, 0.01);
    EXPECT_NEAR(*batch.BatchSecondsLeft(), 15.0, 0.01);
    EXPECT_EQ(batch.FinishedCount(), 1);
    EXPECT_EQ(TimeLeftText(std::nullopt), QStringLiteral("--:--:--"));
    EXPECT_EQ(TimeLeftText(3725.2), QStringLiteral("01:02:06"));
}
