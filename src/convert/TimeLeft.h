#pragma once

#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

// The time left for a batch, from the media seconds still to convert and the speed measured so
// far. The clock is injected so a test can feed a batch without waiting for it.
//
// The speed is media seconds per wall second over a window that fades out older time (half of
// the weight is older than about 20 s), so it is there from the first progress report, follows a
// change of speed within a minute, and includes the pauses between files, which recur. The shown
// estimate falls freely but rises by no more than a bounded rate, so one slow report cannot make
// it jump up.
//
// With several conversions at once the batch's speed is that of all of them together, which the
// end of the batch does not keep: when fewer files are left than conversions run, the last ones
// convert alone. Told the work left file by file, the estimator measures the speed of one
// conversion (the batch's speed over the conversions that had work) and spreads the files still
// to convert over the conversions as they free up: the longest of these chains is the time left.
class TTimeLeftEstimator
{
public:
    using TClock = std::function<qint64()>; // monotonic milliseconds

    // What is still to convert, file by file.
    struct TRunningFile
    {
        double Seconds = 0; // media seconds still to go as of its last report
        // Wall seconds since that report, while it converts (0 before its first report): the
        // files report one after the other, and the one that reported last must not make the
        // others look further behind than they are.
        double SinceReport = 0;
    };
    struct TWorkLeft
    {
        std::vector<TRunningFile> Running;
        std::vector<double> Waiting; // the lengths of the files not begun, in the order they begin
    };

    // No clock: the monotonic clock of the process.
    explicit TTimeLeftEstimator(TClock clock = {});

    // A new batch whose files last totalMediaSeconds in all.
    void Start(double totalMediaSeconds);
    // How many conversions run at once (1 by default; at least 1).
    void SetSlots(int slots) { m_slots = std::max(1, slots); }
    int Slots() const { return m_slots; }
    // Media seconds converted so far over the whole batch: the finished files (their full length,
    // also when they failed or were skipped) plus what the running files have reached. Without
    // the work left by file, the remainder is taken as converted at the batch's speed throughout.
    void Update(double doneMediaSeconds);
    void Update(double doneMediaSeconds, const TWorkLeft &left);
    // Wall-clock seconds left as of the last Update; empty until there is enough to estimate
    // from, or while the batch length is unknown (0).
    std::optional<double> SecondsLeft() const;

    // The batch length changed (a file's real length became known, or it ended shorter).
    void SetTotal(double totalMediaSeconds);
    // Media seconds that the next Update counts as done without their being converted (a file
    // skipped, or the part a failed file did not reach): they shorten the remainder but are
    // kept out of the measured speed.
    void AddUnmeasured(double mediaSeconds);

    double Total() const { return m_total; }
    double Done() const { return m_done; }
    // Measured media seconds per wall second; empty before anything was converted.
    std::optional<double> Speed() const;
    // The same for one conversion: over the conversions that had work to do.
    std::optional<double> SlotSpeed() const;
    // Media seconds until the last file is done when the files are spread over the slots as
    // they free up, the waiting files in their order; a running file has gone on converting at
    // slotSpeed since its last report.
    static double LongestChain(const TWorkLeft &left, int slots, double slotSpeed);
    // The clock the estimator measures with, in milliseconds.
    qint64 Now() const;

    // How fast older measurements fade: their weight halves every halfLifeSeconds (20 s).
    void SetHalfLifeSeconds(double seconds) { m_halfLife = seconds; }
    // How fast the shown estimate may rise: per wall second by riseSeconds (1 s) plus
    // riseFraction (0.1) of itself.
    void SetRiseLimit(double riseSeconds, double riseFraction)
    {
        m_riseSeconds = riseSeconds;
        m_riseFraction = riseFraction;
    }

private:
    void Measure(double doneMediaSeconds);
    std::optional<double> RawSecondsLeft() const;
    static int BusySlots(const TWorkLeft &left, int slots);

    TClock m_clock;
    double m_total = 0;
    double m_done = 0;
    double m_unmeasured = 0;       // of m_done
    double m_measuredAt = 0;       // m_done - m_unmeasured at the last Update
    double m_weightedDone = 0;     // faded sums of converted media seconds ...
    double m_weightedTime = 0;     // ... and of the wall seconds they took
    double m_weightedSlotTime = 0; // ... and of the seconds the busy conversions spent on them
    int m_slots = 1;
    int m_busy = 1;                  // conversions with work since the last Update
    std::optional<TWorkLeft> m_left; // as of the last Update
    qint64 m_startMs = 0;
    qint64 m_lastMs = 0;
    std::optional<double> m_shown;
    double m_halfLife = 20;
    double m_riseSeconds = 1;
    double m_riseFraction = 0.1;
};

// A batch as rows: the planned length of each row from the file list, what the running rows
// have reached, how the rows ended. It keeps a TTimeLeftEstimator fed with the batch's done and
// total media seconds and answers what a progress view shows.
//
// Lengths: a row's length is what ffmpeg's run reports for it (a time range or chapter can make
// it shorter than the file), else the planned one. A row of unknown length counts as long as the
// average row of known length, and at least as long as it has reached; when it ends, what it
// reached is its length. A row that ends without being converted (skipped, failed) counts with
// its whole length as done, kept out of the measured speed.
struct TBatchRowPlan
{
    int Row = -1;
    double Seconds = 0; // 0 or less: unknown
};

class TBatchProgress
{
public:
    explicit TBatchProgress(TTimeLeftEstimator::TClock clock = {});

    // slots: how many rows convert at once.
    void Start(const std::vector<TBatchRowPlan> &rows, int slots = 1);
    // Rows the plan did not name are added with an unknown length.
    void RowStarted(int row);
    // doneSeconds of durationSeconds (0: unknown) reached by a running row.
    void RowProgress(int row, double doneSeconds, double durationSeconds);
    // converted: the row's media was converted (ffmpeg ran through it); false for a row that was
    // skipped or failed.
    void RowFinished(int row, bool converted);

    struct TRunningRow
    {
        int Row = -1;
        double DoneSeconds = 0;
        double LengthSeconds = 0; // 0: unknown
    };
    // The running rows in the order they started.
    std::vector<TRunningRow> Running() const;
    std::optional<TRunningRow> RunningRow(int row) const;

    double DoneSeconds() const { return m_estimator.Done(); }
    double TotalSeconds() const { return m_estimator.Total(); } // 0: unknown
    // 0 ... 100, rounded down (100 only when every row ended); empty while the length of the
    // batch is unknown.
    std::optional<int> Percent() const;
    std::optional<double> SecondsLeft() const { return m_estimator.SecondsLeft(); }
    int RowCount() const { return int(m_rows.size()); }
    int FinishedCount() const;

    TTimeLeftEstimator &Estimator() { return m_estimator; }

private:
    enum class TRowState { Waiting, Running, Finished };
    struct TRow
    {
        int Row = -1;
        double Planned = 0;  // from the plan; 0 unknown
        double Reported = 0; // from the running row's progress; 0 unknown
        double Reached = 0;
        qint64 ReportedMs = 0; // when Reached was reported
        double Final = 0;      // a finished row's length as counted
        TRowState State = TRowState::Waiting;
        qint64 StartOrder = 0;
    };

    TRow *Find(int row);
    const TRow *Find(int row) const;
    TRow &FindOrAdd(int row);
    static double KnownLength(const TRow &row);
    double UnknownLengthGuess() const;
    void Feed();

    TTimeLeftEstimator m_estimator;
    std::vector<TRow> m_rows;
    qint64 m_startCounter = 0;
};
