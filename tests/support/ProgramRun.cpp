/*
 * Starts programs for tests under a prepared environment, waits for them and gathers the exit code
 * and output. RunProgram chains StartProgram, an optional callback on the running process, and
 * FinishProgram; callers may also use those two steps apart. A failure to start or to end in time
 * is recorded as a gtest failure rather than thrown.
 */
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

QProcessEnvironment QuelvoEnvironment(const QString &settingsDir, const QStringList &extra)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // LC_* variables are removed by prefix so that no category setting of the caller's overrides
    // the C.UTF-8 locale inserted below.
    for (const QString &name : e.keys()) {
        if (name.startsWith(QLatin1String("LC_")))
            e.remove(name);
    }
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "QUELVO_SETTINGS_DIR"})
        e.remove(QLatin1String(name));
    e.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    if (!settingsDir.isEmpty())
        e.insert(QStringLiteral("QUELVO_SETTINGS_DIR"), settingsDir);
    for (const QString &kv : extra)
        e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    return e;
}

QString QuelvoProgram()
{
    return QStringLiteral(QUELVO_TEST_BINARY);
}

bool StartProgram(QProcess &p, const QString &program, const QStringList &args,
                  const QProcessEnvironment &env, const QString &workDir)
{
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (p.waitForStarted(10000))
        return true;
    ADD_FAILURE() << program.toStdString() << " did not start: " << p.errorString().toStdString();
    return false;
}

TProgramRun FinishProgram(QProcess &p, int timeoutMs)
{
    TProgramRun run;
    // The caller may have waited for the end already; waitForFinished is false then.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << p.program().toStdString() << " did not end within " << timeoutMs << " ms";
        return run;
    }
    // An end by signal reports -1 instead of the exit code QProcess holds.
    run.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.Out = QString::fromUtf8(p.readAllStandardOutput());
    run.Err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

TProgramRun RunProgram(const QString &program, const QStringList &args,
                       const QProcessEnvironment &env, const QString &workDir,
                       const std::function<void(QProcess &)> &whileRunning, int timeoutMs)
{
    QProcess p;
    if (!StartProgram(p, program, args, env, workDir))
        return {};
    if (whileRunning)
        whileRunning(p);
    return FinishProgram(p, timeoutMs);
}
