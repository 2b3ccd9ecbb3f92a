#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

// Running programs from the tests, the quelvo executable above all: one way to start them, wait
// for their end and collect what they wrote. Conditions on the running program (a child started,
// a file written) are waited for with Processes::WaitFor.

struct TProgramRun
{
    int Exit = -1; // -1: did not start, died by a signal or did not end in time
    QString Out;
    QString Err;
};

// The test's environment made fit for running quelvo: no display and no Qt platform (the
// unattended command line stays in the terminal), no language of the caller's (LANG and LC_ALL
// C.UTF-8: the English texts on a fresh settings folder), no settings folder of the caller's, and
// settingsDir as QUELVO_SETTINGS_DIR when given. extra: "NAME=value" entries, applied last.
QProcessEnvironment QuelvoEnvironment(const QString &settingsDir = {},
                                      const QStringList &extra = {});

// The quelvo executable of this build.
QString QuelvoProgram();

// Starts the program in workDir (empty: the test's own); false, with a test failure recorded,
// when it does not start.
bool StartProgram(QProcess &p, const QString &program, const QStringList &args,
                  const QProcessEnvironment &env, const QString &workDir = {});

// Waits for the end (unless the caller waited for it already) and collects standard output and
// error (unless they were redirected). A program still running after timeoutMs is killed and
// recorded as a test failure.
TProgramRun FinishProgram(QProcess &p, int timeoutMs = 180000);

// StartProgram, then whileRunning (when given) with the running process, then FinishProgram.
TProgramRun RunProgram(const QString &program, const QStringList &args,
                       const QProcessEnvironment &env, const QString &workDir = {},
                       const std::function<void(QProcess &)> &whileRunning = {},
                       int timeoutMs = 180000);
