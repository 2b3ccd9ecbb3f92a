// How honest the time left is on a real batch: a conversion job converts six Flash videos of
// 20 s to MP3 (arguments: file count, seconds per file) while the batch progress is fed from its
// signals as the terminal run feeds it; once with one conversion at a time and once with two
// (-JOBS=2). Afterwards the estimate shown when 20, 50, 80 and 90 % of the batch were done is set
// against the time the batch really still took.
#include "convert/TimeLeft.h"
#include "convert/ConversionJob.h"
#include "support/Fixtures.h"
#include "support/JobSnapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct TSample
{
    qint64 Ms = 0;
    double Done = 0;
    double Total = 0;
    std::optional<double> Estimate;
    std::optional<double> Speed;
};

// Converts the snapshot's rows, feeding the batch progress, and prints how far the estimate was
// from the time the batch really still took.
int MeasureBatch(QCoreApplication &app, const TConversionSnapshot &snapshot,
                 const std::vector<TBatchRowPlan> &plan, int fileCount, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    TBatchProgress batch([&clock] { return clock.elapsed(); });
    std::vector<TSample> samples;
    auto sample = [&] {
        samples.push_back({clock.elapsed(), batch.DoneSeconds(), batch.TotalSeconds(),
                           batch.SecondsLeft(), batch.Estimator().Speed()});
    };

    TConversionJob job(snapshot);
    QObject::connect(&job, &TConversionJob::RowChanged, &app, [&](const TRowOutcome &row) {
        if (row.State == TRowState::Analysing) {
            batch.RowStarted(row.Row);
            sample();
        } else if (row.IsFinal()) {
            batch.RowFinished(row.Row, row.State == TRowState::Done ||
                                           row.State == TRowState::DoneWithWarnings);
            sample();
        }
    });
    QObject::connect(
        &job, &TConversionJob::ProgressChanged, &app, [&](const TProgressDisplay &display) {
            if (!batch.RunningRow(display.Row))
                return;
            batch.RowProgress(display.Row, display.DoneSeconds, display.DurationSeconds);
            sample();
        });
    TConversionResult result;
    QObject::connect(&job, &TConversionJob::Finished, &app, [&](const TConversionResult &r) {
        result = r;
        QCoreApplication::quit();
    });

    batch.Start(plan, snapshot.SimultaneousConversions);
    job.Start();
    QCoreApplication::exec();
    const qint64 endMs = clock.elapsed();
    if (!result.Succeeded()) {
        std::fprintf(stderr, "the job did not convert every file\n");
        return 2;
    }

    std::printf("-JOBS=%d: %d files of %d s to MP3 in %lld ms (%.1f media seconds per second), "
                "%zu reports\n",
                snapshot.SimultaneousConversions, fileCount, seconds, endMs,
                fileCount * seconds * 1000.0 / double(endMs), samples.size());
    std::printf("%-6s %9s %13s %13s %8s %10s\n", "batch", "at (ms)", "estimate (s)",
                "real left (s)", "error", "speed (x)");
    for (const int percent : {20, 50, 80, 90}) {
        const TSample *at = nullptr;
        for (const TSample &s : samples)
            if (s.Total > 0 && s.Done * 100 >= percent * s.Total) {
                at = &s;
                break;
            }
        if (!at) {
            std::printf("%4d %%  never reported\n", percent);
            continue;
        }
        const double realLeft = (endMs - at->Ms) / 1000.0;
        if (!at->Estimate) {
            std::printf("%4d %% %9lld %13s %13.2f\n", percent, at->Ms, "none", realLeft);
            continue;
        }
        const double error = realLeft > 0 ? (*at->Estimate - realLeft) * 100 / realLeft : 0;
        std::printf("%4d %% %9lld %13.2f %13.2f %+7.0f%% %10.1f\n", percent, at->Ms, *at->Estimate,
                    realLeft, error, at->Speed.value_or(0));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int fileCount = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 6;
    const int seconds = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 20;
    QTemporaryDir tmp;
    const QString fixture = Fixtures::FlvMp3Long(seconds);
    if (!tmp.isValid() || fixture.isEmpty())
        return 2;

    TConversionSnapshot snapshot = Fixtures::JobSnapshot(QCoreApplication::applicationDirPath(),
                                                         tmp.filePath(QStringLiteral("out")));
    Fixtures::AddFixtureCopies(snapshot, fixture, tmp.filePath(QStringLiteral("in")), fileCount);
    std::vector<TBatchRowPlan> plan;
    for (const TJobRow &row : snapshot.Rows)
        plan.push_back({row.Row, double(seconds)}); // what the file list shows for the fixture

    // One conversion at a time, then two side by side (-JOBS=2): with two, the end of the batch
    // converts on one of them only.
    int status = 0;
    for (const int jobs : {1, 2}) {
        TConversionSnapshot run = snapshot;
        run.SimultaneousConversions = jobs;
        run.Controls.Output.OutDir = tmp.filePath(QStringLiteral("out%1").arg(jobs));
        status = std::max(status, MeasureBatch(app, run, plan, fileCount, seconds));
    }
    return status;
}
