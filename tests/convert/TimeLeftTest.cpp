// The time left of a batch, fed in simulated time: a batch runs on a simulated clock, rows start,
// report their position and end as a conversion run reports them, and every estimate is later set
// against the time the batch really still took.
#include "convert/TimeLeft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

struct TSimFile
{
    double Seconds = 60;     // media length
    bool LengthKnown = true; // in the file list and in ffmpeg's report
    bool Skipped = false;    // the output existed: nothing is converted
    double FailsAt = -1;     // ffmpeg fails at this fraction of the file
};

struct TSample
{
    double Time = 0; // simulated wall seconds since the start
    double DoneFraction = 0;
    std::optional<double> Estimate;
    std::optional<int> Percent;
    int Finished = 0;    // rows ended
    double RealLeft = 0; // filled after the run
};

// One batch in simulated time, `lanes` files at once. Speed: media seconds per wall second at a
// wall time. Each row is analysed for AnalysisSeconds before it converts (or is skipped), and
// ffmpeg reports its position every ReportSeconds.
struct TSimBatch
{
    std::vector<TSimFile> Files;
    int Lanes = 1;
    std::function<double(double)> Speed = [](double) { return 20.0; };
    double AnalysisSeconds = 0.5;
    double ReportSeconds = 0.5;
    // Called after every sample with the batch and the simulated clock.
    std::function<void(const TBatchProgress &, qint64)> Observe;

    std::vector<TSample> Run()
    {
        qint64 nowMs = 0;
        TBatchProgress batch([&nowMs] { return nowMs; });
        std::vector<TBatchRowPlan> plan;
        double total = 0;
        for (size_t i = 0; i < Files.size(); ++i) {
            plan.push_back({int(i), Files[i].LengthKnown ? Files[i].Seconds : 0.0});
            total += Files[i].Seconds;
        }
        batch.Start(plan, Lanes);

        struct TLane
        {
            int File = -1;
            double Position = 0;
            int AnalysisSteps = 0;
            int SinceReport = 0;
        };
        std::vector<TLane> lanes(size_t(std::max(1, Lanes)));
        size_t next = 0;
        double done = 0; // what really is done, for the samples
        std::vector<TSample> samples;
        const double step = 0.05;
        const int analysisSteps = int(std::lround(AnalysisSeconds / step));
        const int reportSteps = std::max(1, int(std::lround(ReportSeconds / step)));
        auto sample = [&] {
            samples.push_back({nowMs / 1000.0, done / total, batch.SecondsLeft(), batch.Percent(),
                               batch.FinishedCount(), 0});
            if (Observe)
                Observe(batch, nowMs);
        };
        for (int guard = 0; guard < 10000000; ++guard) {
            bool busy = false;
            for (TLane &lane : lanes) {
                if (lane.File < 0 && next < Files.size()) {
                    lane = TLane{int(next++), 0, analysisSteps, 0};
                    batch.RowStarted(lane.File);
                    sample();
                }
                busy = busy || lane.File >= 0;
            }
            if (!busy)
                break;
            nowMs += qint64(std::lround(step * 1000));
            const double now = nowMs / 1000.0;
            for (TLane &lane : lanes) {
                if (lane.File < 0)
                    continue;
                const TSimFile &file = Files[size_t(lane.File)];
                if (lane.AnalysisSteps > 0 || file.Skipped) {
                    if (--lane.AnalysisSteps <= 0 && file.Skipped) {
                        batch.RowFinished(lane.File, false);
                        done += file.Seconds;
                        lane.File = -1;
                        sample();
                    }
                    continue;
                }
                const double before = lane.Position;
                lane.Position = std::min(file.Seconds, lane.Position + Speed(now) * step);
                done += lane.Position - before;
                ++lane.SinceReport;
                const bool fails =
                    file.FailsAt >= 0 && lane.Position >= file.FailsAt * file.Seconds;
                if (fails || lane.Position >= file.Seconds) {
                    batch.RowProgress(lane.File, lane.Position,
                                      file.LengthKnown ? file.Seconds : 0.0);
                    batch.RowFinished(lane.File, !fails);
                    done += file.Seconds - lane.Position;
                    lane.File = -1;
                    sample();
                } else if (lane.SinceReport >= reportSteps) {
                    lane.SinceReport = 0;
                    batch.RowProgress(lane.File, lane.Position,
                                      file.LengthKnown ? file.Seconds : 0.0);
                    sample();
                }
            }
        }
        const double end = nowMs / 1000.0;
        for (TSample &s : samples)
            s.RealLeft = end - s.Time;
        EXPECT_EQ(batch.Percent(), 100);
        EXPECT_EQ(batch.SecondsLeft(), 0.0);
        return samples;
    }
};

// The first sample at or after the given share of the batch.
const TSample &At(const std::vector<TSample> &samples, double fraction)
{
    for (const TSample &s : samples)
        if (s.DoneFraction >= fraction)
            return s;
    return samples.back();
}

void ExpectWithin(const TSample &s, double tolerance)
{
    ASSERT_TRUE(s.Estimate.has_value()) << "no estimate at " << s.Time << " s";
    EXPECT_NEAR(*s.Estimate, s.RealLeft, tolerance * s.RealLeft)
        << "at " << s.Time << " s, " << s.DoneFraction * 100 << " % done";
}

// The shown estimate rises by at most one second plus a tenth of itself per second passed.
void ExpectNoJumpUp(const std::vector<TSample> &samples)
{
    const TSample *previous = nullptr;
    for (const TSample &s : samples) {
        if (previous && previous->Estimate && s.Estimate) {
            const double seconds = s.Time - previous->Time;
            const double allowed =
                *previous->Estimate + seconds * (1 + 0.1 * *previous->Estimate) + 1e-6;
            EXPECT_LE(*s.Estimate, allowed) << "at " << s.Time << " s";
        }
        if (s.Estimate)
            previous = &s;
    }
}

TEST(TimeLeft, EqualFilesAreEstimatedEarlyAndWell)
{
    struct TCase
    {
        const char *Name;
        int Files;
        double Seconds;
        double Speed;
        double Analysis; // the pause before each file
        int Lanes;
        double LateTolerance; // at 80 %; 0: not checked
    };
    const TCase cases[] = {
        {"fast files, short pauses", 10, 60, 20, 0.5, 1, 0.25},
        // Near the end the remainder is a few files, and where the last pause falls weighs more.
        {"pauses as long as the conversions", 8, 30, 15, 2.0, 1, 0.5},
        {"slow long files", 5, 600, 2, 1.0, 1, 0.25},
        // The measured speed counts the pause before each file, which the last files have behind
        // them: with files of 3 s it weighs.
        {"two files at once", 8, 60, 20, 0.5, 2, 0.3},
        // The last file runs alone where three ran at once.
        {"three at once, odd count", 7, 45, 10, 0.5, 3, 0.25},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSimBatch sim;
        sim.Files.assign(size_t(c.Files), TSimFile{c.Seconds});
        sim.Speed = [speed = c.Speed](double) { return speed; };
        sim.AnalysisSeconds = c.Analysis;
        sim.Lanes = c.Lanes;
        const std::vector<TSample> samples = sim.Run();
        ExpectWithin(At(samples, 0.2), 0.25);
        ExpectWithin(At(samples, 0.5), 0.25);
        if (c.LateTolerance > 0)
            ExpectWithin(At(samples, 0.8), c.LateTolerance);
        ExpectNoJumpUp(samples);
        // The percentage only grows.
        int last = 0;
        for (const TSample &s : samples) {
            ASSERT_TRUE(s.Percent.has_value());
            EXPECT_GE(*s.Percent, last);
            last = *s.Percent;
        }
    }
}

// When fewer files are left than convert at once, the last ones convert alone: the batch's speed
// of all conversions together would make the end look twice as near as it is with two slots.
TEST(TimeLeft, TheTailOfAParallelBatchIsNotRushed)
{
    struct TCase
    {
        const char *Name;
        int Files;
        double Seconds;
        double Speed; // of one conversion
        int Lanes;
    };
    const TCase cases[] = {
        {"three files on two slots", 3, 120, 4, 2},
        {"eight files on two slots", 8, 120, 4, 2},
        {"five files on two slots", 5, 90, 6, 2},
        {"four files on three slots", 4, 100, 5, 3},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSimBatch sim;
        sim.Files.assign(size_t(c.Files), TSimFile{c.Seconds});
        sim.Speed = [speed = c.Speed](double) { return speed; };
        sim.Lanes = c.Lanes;
        const std::vector<TSample> samples = sim.Run();
        ExpectWithin(At(samples, 0.2), 0.25);
        ExpectWithin(At(samples, 0.8), 0.25);
        ExpectNoJumpUp(samples);
        // The last file alone, half converted: half a file's time is left, not a share of it.
        const int lastRound = (c.Files - 1) / c.Lanes * c.Lanes;
        const double halfLast = (lastRound + (c.Files - lastRound) * 0.5) / c.Files;
        const TSample *tail = nullptr;
        for (const TSample &s : samples)
            if (!tail && s.Finished >= lastRound && s.DoneFraction >= halfLast)
                tail = &s;
        ASSERT_NE(tail, nullptr);
        EXPECT_NEAR(tail->RealLeft, c.Seconds / c.Speed / 2, 0.6);
        ExpectWithin(*tail, 0.25);
    }
}

// One conversion at a time: the work left by file changes nothing against the batch's done and
// total seconds alone.
TEST(TimeLeft, ASequentialBatchIsEstimatedAsBefore)
{
    qint64 mirrorMs = 0;
    TTimeLeftEstimator mirror([&mirrorMs] { return mirrorMs; });
    bool started = false;
    int compared = 0;
    TSimBatch sim;
    sim.Files.assign(6, TSimFile{60});
    sim.Files[2].Seconds = 150;
    sim.Speed = [](double now) { return now < 10 ? 25.0 : 12.0; };
    sim.Observe = [&](const TBatchProgress &batch, qint64 nowMs) {
        mirrorMs = nowMs;
        if (!started) {
            mirror.Start(batch.TotalSeconds());
            started = true;
        }
        mirror.SetTotal(batch.TotalSeconds());
        mirror.Update(batch.DoneSeconds());
        ASSERT_EQ(mirror.SecondsLeft().has_value(), batch.SecondsLeft().has_value());
        if (mirror.SecondsLeft()) {
            EXPECT_NEAR(*batch.SecondsLeft(), *mirror.SecondsLeft(), 1e-9) << "at " << nowMs;
            ++compared;
        }
    };
    sim.Run();
    EXPECT_GT(compared, 40);
}

TEST(TimeLeft, FollowsAChangeOfSpeedWithoutJumpingUp)
{
    // 30 files of 60 s: the first ten at 30x, then the machine gets busy and converts at 6x.
    TSimBatch sim;
    sim.Files.assign(30, TSimFile{60});
    double slowFrom = 0;
    sim.Speed = [&slowFrom](double now) { return slowFrom > 0 && now >= slowFrom ? 6.0 : 30.0; };
    // Ten files at 30x with 0.5 s pauses: 10 × (0.5 + 2) s.
    slowFrom = 25;
    const std::vector<TSample> samples = sim.Run();

    // Right after the change the estimate is too low and must rise, but only at the bounded
    // rate; a minute and a half after it the estimate has caught up.
    ExpectNoJumpUp(samples);
    bool rose = false;
    std::optional<double> before;
    for (const TSample &s : samples) {
        if (s.Time > slowFrom && before && s.Estimate && *s.Estimate > *before)
            rose = true;
        if (s.Time <= slowFrom)
            before = s.Estimate;
    }
    EXPECT_TRUE(rose);
    for (const TSample &s : samples) {
        if (s.Time < slowFrom + 90 || s.RealLeft < 20)
            continue;
        ExpectWithin(s, 0.25);
    }
}

TEST(TimeLeft, OneStallCannotMakeTheEstimateJumpUp)
{
    qint64 nowMs = 0;
    TTimeLeftEstimator estimator([&nowMs] { return nowMs; });
    estimator.Start(1000);
    EXPECT_FALSE(estimator.SecondsLeft());
    double done = 0;
    for (int i = 0; i < 20; ++i) {
        nowMs += 500;
        done += 10; // 20x
        estimator.Update(done);
    }
    ASSERT_TRUE(estimator.SecondsLeft());
    const double steady = *estimator.SecondsLeft();
    EXPECT_NEAR(steady, (1000 - done) / 20, 1);
    // ffmpeg stalls for 10 s (a network share): the measured speed halves, the raw estimate
    // doubles, yet the shown one rises by at most 1 s + 10 % per second.
    nowMs += 10000;
    estimator.Update(done);
    const double allowed = steady + 10 * (1 + 0.1 * steady);
    EXPECT_LE(*estimator.SecondsLeft(), allowed + 1e-6);
    EXPECT_GT(*estimator.SecondsLeft(), steady); // it does rise: the stall is real
    // Falling is never held back.
    nowMs += 500;
    estimator.Update(done + 400);
    EXPECT_LT(*estimator.SecondsLeft(), steady);
}

TEST(TimeLeft, UnknownLengthsCountAsTheAverageFile)
{
    // Rows 2 and 5 have no length in the list nor in ffmpeg's report; the files are as long as
    // the others, so the estimate is as good as with known lengths.
    TSimBatch sim;
    sim.Files.assign(8, TSimFile{60});
    sim.Files[1].LengthKnown = false;
    sim.Files[4].LengthKnown = false;
    const std::vector<TSample> samples = sim.Run();
    for (const double fraction : {0.2, 0.5, 0.8})
        ExpectWithin(At(samples, fraction), 0.25);
    for (const TSample &s : samples) {
        if (s.RealLeft > 0.01) {
            EXPECT_LT(s.Percent.value_or(0), 100) << "at " << s.Time << " s";
        }
    }
}

TEST(TimeLeft, NoLengthAtAllWaitsForTheFirstFile)
{
    TSimBatch sim;
    sim.Files.assign(5, TSimFile{60, false});
    const std::vector<TSample> samples = sim.Run();
    for (const TSample &s : samples) {
        if (s.Finished == 0) {
            EXPECT_FALSE(s.Percent.has_value()) << "at " << s.Time << " s";
            EXPECT_FALSE(s.Estimate.has_value()) << "at " << s.Time << " s";
        } else {
            EXPECT_TRUE(s.Percent.has_value()) << "at " << s.Time << " s";
        }
    }
    ExpectWithin(At(samples, 0.5), 0.25);
}

TEST(TimeLeft, SkippedAndFailedFilesCountAsDoneButNotAsSpeed)
{
    // The first three outputs exist and are skipped after their analysis; a later file fails
    // at a third of its length. Counted as speed, the skipped files would make the batch look
    // several times faster than it converts.
    TSimBatch sim;
    sim.Files.assign(10, TSimFile{120});
    for (int i = 0; i < 3; ++i)
        sim.Files[size_t(i)].Skipped = true;
    sim.Files[5].FailsAt = 1.0 / 3;
    sim.AnalysisSeconds = 0.2;
    const std::vector<TSample> samples = sim.Run();
    // 20 % of the work that is really converted: after the skipped files and a bit.
    const TSample &early = At(samples, 0.3 + 0.7 * 0.2);
    ExpectWithin(early, 0.25);
    ExpectWithin(At(samples, 0.8), 0.25);
    ExpectNoJumpUp(samples);
}

TEST(TimeLeft, RowsRunningAtOnceAddUpAndALengthFromFfmpegWins)
{
    qint64 nowMs = 0;
    TBatchProgress batch([&nowMs] { return nowMs; });
    batch.Start({{3, 100}, {7, 100}, {9, 0}}, 2);
    EXPECT_EQ(batch.Percent(), 0);
    batch.RowStarted(3);
    batch.RowStarted(7);
    // The average of the known rows stands in for row 9.
    EXPECT_EQ(batch.TotalSeconds(), 300);
    nowMs += 1000;
    batch.RowProgress(7, 20, 100);
    batch.RowProgress(3, 10, 50); // a time range: ffmpeg converts only 50 s of row 3
    EXPECT_DOUBLE_EQ(batch.DoneSeconds(), 30);
    EXPECT_DOUBLE_EQ(batch.TotalSeconds(), 50 + 100 + 75);
    const std::vector<TBatchProgress::TRunningRow> running = batch.Running();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0].Row, 3); // in the order they started
    EXPECT_EQ(running[0].LengthSeconds, 50);
    EXPECT_EQ(running[1].Row, 7);
    EXPECT_EQ(running[1].DoneSeconds, 20);
    // 30 s of media in 1 s on two conversions: 15 s a second each. Row 9 follows row 3, which has
    // 40 s to go, on its conversion; row 7's 80 s end earlier.
    ASSERT_TRUE(batch.SecondsLeft());
    EXPECT_NEAR(*batch.SecondsLeft(), (40 + 75) / 15.0, 0.01);

    batch.RowFinished(3, true);
    EXPECT_DOUBLE_EQ(batch.DoneSeconds(), 70);
    EXPECT_EQ(batch.FinishedCount(), 1);
    batch.RowStarted(9);
    nowMs += 1000;
    batch.RowProgress(9, 120, 0); // longer than its guess: it counts at least what it reached
    EXPECT_GE(batch.TotalSeconds(), 50 + 100 + 120);
    batch.RowFinished(9, true);
    batch.RowFinished(7, false);
    EXPECT_DOUBLE_EQ(batch.TotalSeconds(), 50 + 100 + 120);
    EXPECT_EQ(batch.Percent(), 100);
    EXPECT_EQ(batch.SecondsLeft(), 0.0);
}

} // namespace
