/*
 * Reruns the current gtest test as the user nobody when the effective uid is root, using setpriv
 * to drop uid, gid and supplementary groups. It then checks the child's output for one passed
 * test. Under any other effective uid it returns an empty result at once.
 */
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

TNobodyRun RerunAsNobodyIfRoot()
{
    TNobodyRun run;
    if (::geteuid() != 0)
        return run;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        run.SkipReason = QStringLiteral("running as root and setpriv is missing: the permission "
                                        "checks cannot run as an ordinary user");
        return run;
    }
    // The child runs this same test binary filtered to Suite.Name, so only this one test runs
    // again, now without root.
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp")); // root's may be closed to others
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QStringLiteral("/tmp"));
    child.start(setpriv, {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                          QStringLiteral("--clear-groups"), QStringLiteral("--"),
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=") + name});
    // Done is set before the wait, so the caller returns even when the child timed out and a
    // failure was recorded instead.
    run.Done = true;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the run as nobody did not end: " << name.toStdString();
        return run;
    }
    const QString output = QString::fromUtf8(child.readAll());
    // Exit code 0 alone would also hold if the filter matched nothing, so the gtest summary for
    // one passed test is required too.
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        output.contains(QStringLiteral("[  PASSED  ] 1 test."));
    EXPECT_TRUE(passed) << "as nobody:\n" << output.toStdString();
    return run;
}
