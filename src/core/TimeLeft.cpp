/*
 * Estimates the wall-clock time left for a batch of conversions. TTimeLeftEstimator fades older
 * speed measurements by a half-life and lets the shown estimate fall at once but rise only
 * gradually. TBatchProgress keeps one record per list row as Waiting, Running or Finished, and
 * after Start and after each row event it recomputes the batch's total and done media seconds and
 * passes them to the estimator.
 */
#include "core/TimeLeft.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

TTimeLeftEstimator::TTimeLeftEstimator(TClock clock) : m_clock(std::move(clock)) {}

// Without an injected clock, one static timer started on the first call serves every instance, so
// times count from that first call.
qint64 TTimeLeftEstimator::Now() const
{
    if (m_clock)
        return m_clock();
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void TTimeLeftEstimator::Start(double totalMediaSeconds)
{
    // A zero total leaves the estimate empty until SetTotal gives a positive one.
    m_total = std::max(0.0, totalMediaSeconds);
    m_done = 0;
    m_unmeasured = 0;
    m_measuredAt = 0;
    m_weightedDone = 0;
    m_weightedTime = 0;
    m_startMs = Now();
    m_lastMs = m_startMs;
    m_shown.reset();
}

void TTimeLeftEstimator::SetTotal(double totalMediaSeconds)
{
    m_total = std::max(0.0, totalMediaSeconds);
}

void TTimeLeftEstimator::AddUnmeasured(double mediaSeconds)
{
    if (mediaSeconds > 0)
        m_unmeasured += mediaSeconds;
}

void TTimeLeftEstimator::Update(double doneMediaSeconds)
{
    const qint64 now = Now();
    // A clock that went backwards counts as no elapsed time.
    const double seconds = std::max<qint64>(0, now - m_lastMs) / 1000.0;
    m_lastMs = now;
    m_done = std::max(0.0, doneMediaSeconds);

    // Skipped seconds shorten the remainder but were not converted: they must not look like
    // speed. A done count that went back (a row's progress restarted) adds nothing.
    const double measured = std::max(0.0, m_done - m_unmeasured);
    // Example: done 30 with 10 unmeasured gives measured 20; with m_measuredAt at 15, 5 seconds
    // count as converted. If done then falls to 25, measured is 15, nothing is added and
    // m_measuredAt stays 20.
    const double converted = std::max(0.0, measured - m_measuredAt);
    m_measuredAt = std::max(m_measuredAt, measured);
    // Weights halve every m_halfLife seconds: with a half-life of 10 and 10 seconds elapsed, fade
    // is 0.5. A half-life of zero or less keeps no history, so speed comes from this interval
    // alone.
    const double fade = m_halfLife > 0 ? std::exp2(-seconds / m_halfLife) : 0.0;
    m_weightedDone = m_weightedDone * fade + converted;
    m_weightedTime = m_weightedTime * fade + seconds;

    const std::optional<double> raw = RawSecondsLeft();
    if (!raw) {
        m_shown.reset();
        return;
    }
    // The first estimate and any drop are shown at once.
    if (!m_shown || *raw <= *m_shown) {
        m_shown = raw;
        return;
    }
    // A rise is capped per elapsed second. Example with m_riseSeconds 2 and m_riseFraction 0.1:
    // shown 60, raw 100, one second later gives min(100, 60 + 2 + 6) = 68.
    const double rise = seconds * (m_riseSeconds + m_riseFraction * *m_shown);
    m_shown = std::min(*raw, *m_shown + rise);
}

std::optional<double> TTimeLeftEstimator::Speed() const
{
    // Empty until some converted seconds and some elapsed time have been weighed in.
    if (m_weightedDone <= 0 || m_weightedTime <= 0)
        return std::nullopt;
    return m_weightedDone / m_weightedTime;
}

std::optional<double> TTimeLeftEstimator::RawSecondsLeft() const
{
    if (m_total <= 0)
        return std::nullopt;
    const double remaining = std::max(0.0, m_total - m_done);
    // Nothing left gives 0 even while no speed is known.
    if (remaining == 0)
        return 0.0;
    const std::optional<double> speed = Speed();
    if (!speed)
        return std::nullopt;
    // Example: 120 media seconds left at a speed of 4 gives 30 seconds.
    return remaining / *speed;
}

std::optional<double> TTimeLeftEstimator::SecondsLeft() const
{
    return m_shown;
}

// ---------------------------------------------------------------------------------------------

TBatchProgress::TBatchProgress(TTimeLeftEstimator::TClock clock) : m_estimator(std::move(clock)) {}

void TBatchProgress::Start(const std::vector<TBatchRowPlan> &rows)
{
    // Rows are rebuilt from the plan; a negative planned length becomes 0, an unknown length.
    m_rows.clear();
    m_startCounter = 0;
    for (const TBatchRowPlan &plan : rows) {
        TRow row;
        row.Row = plan.Row;
        row.Planned = std::max(0.0, plan.Seconds);
        m_rows.push_back(row);
    }
    // Resets the estimator's timing; Feed then sets the real total.
    m_estimator.Start(0);
    Feed();
}

TBatchProgress::TRow *TBatchProgress::Find(int row)
{
    const auto it =
        std::find_if(m_rows.begin(), m_rows.end(), [row](const TRow &r) { return r.Row == row; });
    return it == m_rows.end() ? nullptr : &*it;
}

const TBatchProgress::TRow *TBatchProgress::Find(int row) const
{
    // Reuses the non-const lookup, which changes nothing.
    return const_cast<TBatchProgress *>(this)->Find(row);
}

// A row missing from the plan is appended with no planned length.
TBatchProgress::TRow &TBatchProgress::FindOrAdd(int row)
{
    if (TRow *found = Find(row))
        return *found;
    TRow added;
    added.Row = row;
    m_rows.push_back(added);
    return m_rows.back();
}

void TBatchProgress::RowStarted(int row)
{
    TRow &r = FindOrAdd(row);
    r.State = TRowState::Running;
    // A restarted row starts again from 0; the counter gives each start a later order than the one
    // before.
    r.Reached = 0;
    r.StartOrder = ++m_startCounter;
    Feed();
}

void TBatchProgress::RowProgress(int row, double doneSeconds, double durationSeconds)
{
    TRow &r = FindOrAdd(row);
    // Progress arriving after a row finished is ignored.
    if (r.State == TRowState::Finished)
        return;
    // Progress with no RowStarted before it counts as the row's start.
    if (r.State == TRowState::Waiting) {
        r.State = TRowState::Running;
        r.StartOrder = ++m_startCounter;
    }
    r.Reached = std::max(0.0, doneSeconds);
    // A non-positive duration keeps the length reported earlier.
    if (durationSeconds > 0)
        r.Reported = durationSeconds;
    Feed();
}

void TBatchProgress::RowFinished(int row, bool converted)
{
    TRow &r = FindOrAdd(row);
    if (r.State == TRowState::Finished)
        return;
    // The known length is the final length, else what the row reached.
    const double length = KnownLength(r);
    r.Final = length > 0 ? length : r.Reached;
    // Example: a skipped row of 300 seconds that reached 100 adds 200 unmeasured seconds, which
    // count as done without raising the speed.
    if (!converted)
        m_estimator.AddUnmeasured(r.Final - std::min(r.Reached, r.Final));
    r.State = TRowState::Finished;
    Feed();
}

double TBatchProgress::KnownLength(const TRow &row)
{
    // A length reported during the run wins over the planned one.
    return row.Reported > 0 ? row.Reported : row.Planned;
}

// The mean length of the rows whose length is known, finished ones by their final length; example:
// 200 and 400 give 300. No known length gives 0.
double TBatchProgress::UnknownLengthGuess() const
{
    double sum = 0;
    int count = 0;
    for (const TRow &r : m_rows) {
        const double length = r.State == TRowState::Finished ? r.Final : KnownLength(r);
        if (length <= 0)
            continue;
        sum += length;
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

void TBatchProgress::Feed()
{
    // Finished rows add their final length to total and done; waiting rows add only to the total;
    // running rows add what they reached, capped at their length.
    const double guess = UnknownLengthGuess();
    double total = 0;
    double done = 0;
    bool unknown = false;
    for (const TRow &r : m_rows) {
        if (r.State == TRowState::Finished) {
            total += r.Final;
            done += r.Final;
            continue;
        }
        double length = KnownLength(r);
        if (length <= 0) {
            // Without any guess the total is unknown, the estimator gets 0 and the estimate stays
            // empty.
            unknown = unknown || guess <= 0;
            length = std::max(guess, r.Reached);
        }
        total += length;
        if (r.State == TRowState::Running)
            done += std::min(r.Reached, length);
    }
    m_estimator.SetTotal(unknown ? 0.0 : total);
    m_estimator.Update(done);
}

std::vector<TBatchProgress::TRunningRow> TBatchProgress::Running() const
{
    std::vector<const TRow *> running;
    for (const TRow &r : m_rows)
        if (r.State == TRowState::Running)
            running.push_back(&r);
    // Sorted so rows come out in the order they started.
    std::sort(running.begin(), running.end(),
              [](const TRow *a, const TRow *b) { return a->StartOrder < b->StartOrder; });
    std::vector<TRunningRow> result;
    for (const TRow *r : running)
        result.push_back({r->Row, r->Reached, KnownLength(*r)});
    return result;
}

std::optional<TBatchProgress::TRunningRow> TBatchProgress::RunningRow(int row) const
{
    const TRow *r = Find(row);
    if (!r || r->State != TRowState::Running)
        return std::nullopt;
    return TRunningRow{r->Row, r->Reached, KnownLength(*r)};
}

std::optional<int> TBatchProgress::Percent() const
{
    const double total = TotalSeconds();
    if (total <= 0)
        return std::nullopt;
    const double done = std::min(DoneSeconds(), total);
    // The small addition keeps rounding error from dropping a whole percent at exact boundaries.
    const int percent = std::clamp(int(std::floor(done * 100 / total + 1e-9)), 0, 100);
    // A row of unknown length may have reached all it was counted with and still run.
    return FinishedCount() < RowCount() ? std::min(percent, 99) : percent;
}

int TBatchProgress::FinishedCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [](const TRow &r) { return r.State == TRowState::Finished; }));
}
