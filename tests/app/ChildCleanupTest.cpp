// No tool outlives Quelvo: a quelvo process killed outright in the middle of a conversion takes
// its ffmpeg with it (the children carry a parent-death signal).
#include "support/Fixtures.h"
#include "support/Processes.h"
#include "support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(ChildCleanup, KillingQuelvoMidConversionLeavesNoFFmpeg)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString longClip = Fixtures::FlvMp3Long(20);
    ASSERT_FALSE(longClip.isEmpty());
    const QString input = Fixtures::CopyTo(longClip, tmp.path(), QStringLiteral("long.flv"));
    // ffmpeg at the input's real speed: the conversion takes 20 s.
    const QString slow = tmp.filePath(QStringLiteral("slow-ffmpeg"));
    QFile script(slow);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec '" + Fixtures::FfmpegPath().toUtf8() + "' -re \"$@\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("settings"))));

    QProcess quelvo;
    ASSERT_TRUE(
        StartProgram(quelvo, QuelvoProgram(),
                     {QStringLiteral("-AUTOCONVERT"), QStringLiteral("-AUTOCLOSE"),
                      QStringLiteral("-SILENT=2"), QStringLiteral("-FFMPEG=") + slow,
                      QStringLiteral("-OUTDIR=") + tmp.filePath(QStringLiteral("out")), input},
                     QuelvoEnvironment(tmp.filePath(QStringLiteral("settings"))), tmp.path()));
    const qint64 pid = quelvo.processId();

    // The conversion's ffmpeg (the analysis' ffmpeg ends within moments; this one runs 20 s). Its
    // output file (under a temporary, hidden name until it is done) is made once the analysis is
    // over.
    std::vector<qint64> ffmpeg;
    const QDir out(tmp.filePath(QStringLiteral("out")));
    ASSERT_TRUE(Processes::WaitFor(
        [&] {
            ffmpeg = Processes::LiveChildren(pid, QStringLiteral("ffmpeg"));
            return !ffmpeg.empty() && !out.entryList(QDir::Files | QDir::Hidden).isEmpty();
        },
        20000));

    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(quelvo.waitForFinished(10000));
    for (const qint64 child : ffmpeg) {
        EXPECT_TRUE(Processes::WaitFor([child] { return !Processes::Alive(child); }, 5000))
            << "ffmpeg " << child << " outlived quelvo";
        if (Processes::Alive(child))
            ::kill(pid_t(child), SIGKILL);
    }
}

} // namespace
