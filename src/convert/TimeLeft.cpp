/*
 * Estimates the wall-clock time left for a batch of conversions and tracks the batch row by row.
 * TBatchProgress keeps each row's state and lengths. After every row event, its Feed method turns
 * them into the batch's done and total media seconds plus the work left per running and waiting
 * file, and hands these to TTimeLeftEstimator::Update. Measure fades older speed samples
 * exponentially. RawSecondsLeft then either spreads the remaining files over the slots at the
 * per-slot speed or divides the remainder by the batch speed. The shown value may fall at once but
 * rises only at a bounded rate.
 */
#include "convert/TimeLeft.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

TTimeLeftEstimator::TTimeLeftEstimator(TClock clock) : m_clock(std::move(clock)) {}

qint64 TTimeLeftEstimator::Now() const
{
    if (m_clock)
        return m_clock();
    // Without an injected clock, every estimator shares this one function-local timer started on
    // first use; only differences of Now are ever used, so the common origin does not matter.
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void TTimeLeftEstimator::Start(double totalMediaSeconds)
{
    m_total = std::max(0.0, totalMediaSeconds);
    m_done = 0;
    m_unmeasured = 0;
    m_measuredAt = 0;
    m_weightedDone = 0;
    m_weightedTime = 0;
    m_weightedSlotTime = 0;
    // The time before the next Update is weighted as if every slot had work, until an Update with
    // the work left says otherwise.
    m_busy = m_slots;
    m_left.reset();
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
    m_left.reset();
    Measure(doneMediaSeconds);
    m_busy = m_slots;
}

void TTimeLeftEstimator::Update(double doneMediaSeconds, const TWorkLeft &left)
{
    m_left = left;
    Measure(doneMediaSeconds);
    m_busy = BusySlots(left, m_slots);
}

void TTimeLeftEstimator::Measure(double doneMediaSeconds)
{
    const qint64 now = Now();
    // A clock that went back counts as no time passed.
    const double seconds = std::max<qint64>(0, now - m_lastMs) / 1000.0;
    m_lastMs = now;
    m_done = std::max(0.0, doneMediaSeconds);

    // Skipped seconds shorten the remainder but were not converted: they must not look like
    // speed. A done count that went back (a row's progress restarted) adds nothing.
    const double measured = std::max(0.0, m_done - m_unmeasured);
    const double converted = std::max(0.0, measured - m_measuredAt);
    m_measuredAt = std::max(m_measuredAt, measured);
    // Worked: with the 20 s half-life and 2 s since the last Update, fade = 2^-0.1 ≈ 0.933, so the
    // old sums lose about 7%; a half-life of 0 or less keeps only the newest interval.
    const double fade = m_halfLife > 0 ? std::exp2(-seconds / m_halfLife) : 0.0;
    m_weightedDone = m_weightedDone * fade + converted;
    m_weightedTime = m_weightedTime * fade + seconds;
    // The conversions that had work during the time passed, as the last Update left them; the
    // pauses between the files of a conversion count as its time, like in the batch's speed.
    m_weightedSlotTime = m_weightedSlotTime * fade + seconds * m_busy;

    const std::optional<double> raw = RawSecondsLeft();
    if (!raw) {
        m_shown.reset();
        return;
    }
    // A first estimate, or one lower than shown, is taken as it is.
    if (!m_shown || *raw <= *m_shown) {
        m_shown = raw;
        return;
    }
    // Worked: shown 100 s, raw 150 s, 2 s passed, defaults 1 and 0.1: rise = 2 * (1 + 10) = 22, so
    // 122 s is shown.
    const double rise = seconds * (m_riseSeconds + m_riseFraction * *m_shown);
    m_shown = std::min(*raw, *m_shown + rise);
}

std::optional<double> TTimeLeftEstimator::Speed() const
{
    if (m_weightedDone <= 0 || m_weightedTime <= 0)
        return std::nullopt;
    return m_weightedDone / m_weightedTime;
}

namespace {

// ffmpeg reports about twice a second; a file silent for longer may have stalled, and is not taken
// further than this.
constexpr double MaxSinceReport = 2.0;

double SinceReport(const TTimeLeftEstimator::TRunningFile &file)
{
    // A file with nothing left adds no silence, and the cap keeps a stalled file from being
    // credited with unbounded progress.
    return file.Seconds > 0 ? std::clamp(file.SinceReport, 0.0, MaxSinceReport) : 0.0;
}

} // namespace

std::optional<double> TTimeLeftEstimator::SlotSpeed() const
{
    if (m_weightedDone <= 0 || m_weightedSlotTime <= 0)
        return std::nullopt;
    // What the running files converted since their last reports is not counted yet; neither is
    // the time they took for it.
    double silent = 0;
    if (m_left)
        for (const TRunningFile &file : m_left->Running)
            silent += SinceReport(file);
    // Early in a batch the silence can be most of the time measured: the few seconds reported
    // then must not turn into a speed many times the real one.
    const double time = std::max(m_weightedSlotTime - silent, m_weightedSlotTime / 2);
    return m_weightedDone / time;
}

int TTimeLeftEstimator::BusySlots(const TWorkLeft &left, int slots)
{
    const int running = int(std::count_if(left.Running.begin(), left.Running.end(),
                                          [](const TRunningFile &f) { return f.Seconds > 0; }));
    // More files than slots may run for a moment (a file ends after the one that started after
    // it): each of them has a conversion of its own.
    const int capacity = std::max(slots, running);
    // Example: 2 slots, 3 running for a moment and 1 waiting gives capacity 3 and min(3, 4) = 3; 1
    // running and none waiting gives 1 even with 4 slots.
    return std::min(capacity, running + int(left.Waiting.size()));
}

double TTimeLeftEstimator::LongestChain(const TWorkLeft &left, int slots, double slotSpeed)
{
    // A min-heap of the media seconds at which each slot frees up; each waiting file goes, in
    // order, to the slot that frees first. Worked: 2 slots, running [10], waiting [5, 8]: heap {0,
    // 10}, 5 ends at 5, 8 ends at 5 + 8 = 13, so 13 is returned.
    std::priority_queue<double, std::vector<double>, std::greater<>> freeAt;
    double longest = 0;
    for (const TRunningFile &file : left.Running) {
        if (file.Seconds <= 0)
            continue;
        const double seconds =
            std::max(0.0, file.Seconds - SinceReport(file) * std::max(0.0, slotSpeed));
        freeAt.push(seconds);
        longest = std::max(longest, seconds);
    }
    // Slots with no running file are free at once.
    while (int(freeAt.size()) < slots)
        freeAt.push(0.0);
    for (const double seconds : left.Waiting) {
        const double end = freeAt.top() + std::max(0.0, seconds);
        freeAt.pop();
        freeAt.push(end);
        longest = std::max(longest, end);
    }
    return longest;
}

std::optional<double> TTimeLeftEstimator::RawSecondsLeft() const
{
    if (m_total <= 0)
        return std::nullopt;
    const double remaining = std::max(0.0, m_total - m_done);
    // All media done: zero left, without needing a speed.
    if (remaining == 0)
        return 0.0;
    if (m_left) {
        const std::optional<double> slotSpeed = SlotSpeed();
        const double chain = slotSpeed ? LongestChain(*m_left, m_slots, *slotSpeed) : 0.0;
        // A chain of 0 (no running or waiting work with length) falls back to the remainder at the
        // batch speed.
        if (chain > 0)
            return chain / *slotSpeed;
    }
    const std::optional<double> speed = Speed();
    if (!speed)
        return std::nullopt;
    return remaining / *speed;
}

std::optional<double> TTimeLeftEstimator::SecondsLeft() const
{
    return m_shown;
}

// ---------------------------------------------------------------------------------------------

TBatchProgress::TBatchProgress(TTimeLeftEstimator::TClock clock) : m_estimator(std::move(clock)) {}

void TBatchProgress::Start(const std::vector<TBatchRowPlan> &rows, int slots)
{
    m_rows.clear();
    m_estimator.SetSlots(slots);
    m_startCounter = 0;
    for (const TBatchRowPlan &plan : rows) {
        TRow row;
        row.Row = plan.Row;
        row.Planned = std::max(0.0, plan.Seconds);
        m_rows.push_back(row);
    }
    // The total starts unknown; Feed sets it from the rows just built.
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
    return const_cast<TBatchProgress *>(this)->Find(row);
}

TBatchProgress::TRow &TBatchProgress::FindOrAdd(int row)
{
    if (TRow *found = Find(row))
        return *found;
    TRow added;
    added.Row = row;
    m_rows.push_back(added);
    // The reference points into m_rows and is invalidated by a later push_back; each caller uses
    // it before any row is added again.
    return m_rows.back();
}

void TBatchProgress::RowStarted(int row)
{
    TRow &r = FindOrAdd(row);
    r.State = TRowState::Running;
    r.Reached = 0;
    r.StartOrder = ++m_startCounter;
    Feed();
}

void TBatchProgress::RowProgress(int row, double doneSeconds, double durationSeconds)
{
    TRow &r = FindOrAdd(row);
    // Events for a finished row are ignored; progress for a row still waiting starts it, giving it
    // the next start order.
    if (r.State == TRowState::Finished)
        return;
    if (r.State == TRowState::Waiting) {
        r.State = TRowState::Running;
        r.StartOrder = ++m_startCounter;
    }
    r.Reached = std::max(0.0, doneSeconds);
    // Feed turns this time into the row's SinceReport.
    r.ReportedMs = m_estimator.Now();
    // A duration of 0 keeps the last reported or planned length.
    if (durationSeconds > 0)
        r.Reported = durationSeconds;
    Feed();
}

void TBatchProgress::RowFinished(int row, bool converted)
{
    TRow &r = FindOrAdd(row);
    if (r.State == TRowState::Finished)
        return;
    const double length = KnownLength(r);
    // A row of unknown length ends with what it reached as its length.
    r.Final = length > 0 ? length : r.Reached;
    if (!converted)
        m_estimator.AddUnmeasured(r.Final - std::min(r.Reached, r.Final));
    r.State = TRowState::Finished;
    Feed();
}

double TBatchProgress::KnownLength(const TRow &row)
{
    return row.Reported > 0 ? row.Reported : row.Planned;
}

double TBatchProgress::UnknownLengthGuess() const
{
    double sum = 0;
    int count = 0;
    for (const TRow &r : m_rows) {
        // Finished rows count with the length they were counted with, so ended rows of unknown
        // length join the average.
        const double length = r.State == TRowState::Finished ? r.Final : KnownLength(r);
        if (length <= 0)
            continue;
        sum += length;
        ++count;
    }
    // No row with a length yet: 0, which Feed treats as unknown.
    return count > 0 ? sum / count : 0.0;
}

void TBatchProgress::Feed()
{
    const double guess = UnknownLengthGuess();
    double total = 0;
    double done = 0;
    bool unknown = false;
    TTimeLeftEstimator::TWorkLeft left;
    const qint64 now = m_estimator.Now();
    for (const TRow &r : m_rows) {
        if (r.State == TRowState::Finished) {
            total += r.Final;
            done += r.Final;
            continue;
        }
        double length = KnownLength(r);
        if (length <= 0) {
            // A row of unknown length makes the whole total unknown only while no average exists,
            // so the estimator then shows no time left and Percent is empty.
            unknown = unknown || guess <= 0;
            // A row that already ran past the average counts with what it reached.
            length = std::max(guess, r.Reached);
        }
        total += length;
        if (r.State == TRowState::Waiting) {
            left.Waiting.push_back(length);
            continue;
        }
        const double reached = std::min(r.Reached, length);
        done += reached;
        // Before its first report a running row has no silence to credit.
        const double since = r.Reached > 0 ? std::max<qint64>(0, now - r.ReportedMs) / 1000.0 : 0.0;
        left.Running.push_back({length - reached, since});
    }
    m_estimator.SetTotal(unknown ? 0.0 : total);
    m_estimator.Update(done, left);
}

std::vector<TBatchProgress::TRunningRow> TBatchProgress::Running() const
{
    std::vector<const TRow *> running;
    for (const TRow &r : m_rows)
        if (r.State == TRowState::Running)
            running.push_back(&r);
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
    // The 1e-9 keeps floor from turning an exact percent such as 30 into 29 through rounding in
    // done * 100 / total.
    const int percent = std::clamp(int(std::floor(done * 100 / total + 1e-9)), 0, 100);
    // A row of unknown length may have reached all it was counted with and still run.
    return FinishedCount() < RowCount() ? std::min(percent, 99) : percent;
}

int TBatchProgress::FinishedCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [](const TRow &r) { return r.State == TRowState::Finished; }));
}
