/*
 * Keeps the progress of a conversion run and shows it in a non-modal window. TWindowBatchProgress
 * holds, for each row, its planned or learnt length, the seconds done and a time-left estimator
 * while it runs, and passes the same events on to a batch tracker that yields the overall
 * percentage and time left. TFormProgress drives it: BeginRun, then RowStarted, ShowDisplay,
 * SetOutputFile and RowFinished for each row, then EndRun. The oldest running row fills the detail
 * block; while several rows run, each also gets its own line with a small bar, and the window
 * refits its fixed height as lines come and go. The Abort button, Esc and closing emit
 * AbortRequested during a run and only hide the window otherwise.
 */
#include "gui/FormProgress.h"

#include "base/Utils.h"
#include "settings/AppStrings.h"
#include "settings/WindowState.h"

#include "gui/StyledControls.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Batch accounting

TWindowBatchProgress::TWindowBatchProgress(TClock clock) : m_clock(clock), m_batch(std::move(clock))
{}

// Forgets every earlier row. A negative planned length is kept as 0 for the row but passed
// unchanged to the batch plan.
void TWindowBatchProgress::Start(const std::vector<TRowLength> &rows, int slots)
{
    m_rows.clear();
    std::vector<TBatchRowPlan> plan;
    for (const TRowLength &r : rows) {
        m_rows[r.Row].Estimate = std::max(0.0, r.Seconds);
        plan.push_back({r.Row, r.Seconds});
    }
    m_batch.Start(plan, slots);
}

// operator[] also creates a row missing from the plan. Base is the length or the estimate; when
// both are 0 the estimator stays unstarted until Progress learns a length.
void TWindowBatchProgress::RowStarted(int row)
{
    TRow &r = m_rows[row];
    r.Running = true;
    r.Finished = false;
    r.Done = 0;
    // A fresh estimator per start, so a restarted row begins its time-left clock anew.
    r.TimeLeft = std::make_unique<TTimeLeftEstimator>(m_clock);
    r.Base = r.LengthOrEstimate();
    if (r.Base > 0)
        r.TimeLeft->Start(r.Base);
    m_batch.RowStarted(row);
}

// Reports for unknown rows or rows not running (e.g. a late report after RowFinished) are ignored.
void TWindowBatchProgress::Progress(const TProgressDisplay &display)
{
    const auto it = m_rows.find(display.Row);
    if (it == m_rows.end() || !it->second.Running)
        return;
    TRow &r = it->second;
    if (display.DurationSeconds > 0)
        r.Length = display.DurationSeconds;
    const double length = r.LengthOrEstimate();
    // Without media seconds in the report, the bar's percentage of the known length stands in.
    const double done = display.DoneSeconds > 0 || display.DurationSeconds > 0
                            ? display.DoneSeconds
                            : length * std::clamp(display.BarPosition, 0, 100) / 100.0;
    // Done stays within [0, length]; with no length known it is 0.
    r.Done = length > 0 ? std::clamp(done, 0.0, length) : 0;
    if (r.TimeLeft && length > 0) {
        // The estimator keeps the length it was started with: the progress is scaled to it, so a
        // length learnt later corrects the estimate without restarting its clock.
        if (r.Base <= 0) {
            r.Base = length;
            r.TimeLeft->Start(r.Base);
        }
        // E.g. Base 100 s from the estimate, length learnt as 200 s and 50 s done: the estimator
        // gets 25, the same 25% of its base.
        r.TimeLeft->Update(r.Done * r.Base / length);
    }
    // Without a known length the batch still receives the raw seconds, never below 0.
    m_batch.RowProgress(display.Row, length > 0 ? r.Done : std::max(0.0, done), r.Length);
}

void TWindowBatchProgress::RowFinished(int row, bool converted)
{
    // Counts as finished for FinishedCount; dropping the estimator makes RowSecondsLeft give no
    // value.
    TRow &r = m_rows[row];
    r.Running = false;
    r.Finished = true;
    r.TimeLeft.reset();
    // ffmpeg reports the position it reached at its end, so a converted row has one.
    m_batch.RowFinished(row, converted && r.Done > 0);
}

int TWindowBatchProgress::FinishedCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [](const auto &entry) { return entry.second.Finished; }));
}

int TWindowBatchProgress::BatchPercent() const
{
    // When the batch tracker gives no percentage, finished rows are counted instead: 3 of 8 gives
    // 37 by integer division, an empty run 0.
    if (const std::optional<int> percent = m_batch.Percent())
        return *percent;
    return m_rows.empty() ? 0 : FinishedCount() * 100 / int(m_rows.size());
}

int TWindowBatchProgress::RowPercent(int row) const
{
    const auto it = m_rows.find(row);
    if (it == m_rows.end())
        return 0;
    const double length = it->second.LengthOrEstimate();
    // A finished row shows 100 even when its length was never known.
    if (it->second.Finished)
        return 100;
    // Rounded down, so 59.9 s of 200 s shows 29, and 100 only when done equals the length.
    return length > 0 ? std::clamp(int(std::floor(it->second.Done * 100 / length)), 0, 100) : 0;
}

std::optional<double> TWindowBatchProgress::BatchSecondsLeft() const
{
    return m_batch.SecondsLeft();
}

std::optional<double> TWindowBatchProgress::RowSecondsLeft(int row) const
{
    const auto it = m_rows.find(row);
    // No value for unknown or finished rows, or while the row's length is still unknown.
    if (it == m_rows.end() || !it->second.TimeLeft || it->second.Base <= 0)
        return std::nullopt;
    return it->second.TimeLeft->SecondsLeft();
}

QString TimeLeftText(const std::optional<double> &seconds)
{
    // An unknown time shows a placeholder; negative times count as 0 and fractions round up, so
    // 12.2 s shows as 13 s.
    if (!seconds)
        return QStringLiteral("--:--:--");
    return SecToTimeText(qint64(std::ceil(std::max(0.0, *seconds))));
}

// ---------------------------------------------------------------------------------------------
// The window

namespace {

// A one-line label that shortens its text in the middle instead of widening the window: paths
// can be longer than any screen.
class TElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // A width hint of 1 lets the layout give the label any width; only the height is kept.
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {1, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Draws the text itself, elided in the middle to the current width; text() keeps the full
        // string.
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, int(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

constexpr int DescriptionWidth = 111; // the descriptions end here; the values start at 125

void SetBold(QWidget *w)
{
    QFont font = w->font();
    font.setBold(true);
    w->setFont(font);
}

void SetTextColor(QWidget *w, const QColor &color)
{
    QPalette palette = w->palette();
    // An invalid colour restores the default text colour, so SetTextColor(w, {}) resets it.
    palette.setColor(QPalette::WindowText,
                     color.isValid() ? color : QPalette().windowText().color());
    w->setPalette(palette);
}

QProgressBar *NewBar(QWidget *parent, const char *name)
{
    auto *bar = new TProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    // The bars always show percentages.
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

} // namespace

TFormProgress::TFormProgress(QWidget *parent, TWindowBatchProgress::TClock clock)
    : QDialog(parent), m_batch(std::move(clock))
{
    setObjectName(QStringLiteral("FormProgress"));
    // The window has a title and a close button but no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    setMinimumWidth(600);
    // 600 and 213 are the width and height floors that ApplyWindowState and FitHeight keep as
    // well.
    resize(600, 213);

    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(3);
    grid->setColumnMinimumWidth(0, DescriptionWidth);
    grid->setColumnStretch(1, 1);
    int line = 0;
    m_lblStatus = AddLine(grid, line++, &m_lblStatusDesc, "lblStatus");
    m_lblInputFile = AddLine(grid, line++, &m_lblInputFileDesc, "lblInputFile");
    m_lblOutputFile = AddLine(grid, line++, &m_lblOutputFileDesc, "lblOutputFile");
    SetBold(m_lblOutputFile);
    m_lblTime = AddLine(grid, line++, &m_lblTimeDesc, "lblTime");
    m_lblSize = AddLine(grid, line++, &m_lblSizeDesc, "lblSize");
    m_lblBitrate = AddLine(grid, line++, &m_lblBitrateDesc, "lblBitrate");
    m_lblSpeed = AddLine(grid, line++, &m_lblSpeedDesc, "lblSpeed");
    SetBold(m_lblSpeed);
    SetTextColor(m_lblSpeed, QColor(51, 140, 71));
    m_lblTimeLeft = AddLine(grid, line++, &m_lblTimeLeftDesc, "lblTimeLeft");

    m_lblProgress = new QLabel(this);
    m_lblProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pbFile = NewBar(this, "pbFile");
    grid->addWidget(m_lblProgress, line, 0);
    grid->addWidget(m_pbFile, line++, 1);

    // The running rows' own lines, shown while more than one row converts.
    m_rowsBox = new QWidget(this);
    m_rowsBox->setObjectName(QStringLiteral("RunningRows"));
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 4, 0, 4);
    m_rowsLayout->setSpacing(2);
    m_rowsLayout->addStretch(1); // the rows stack at the top of the room kept for them
    m_rowsBox->hide();
    // The row lines span both columns, below the file bar and above the batch bar.
    grid->addWidget(m_rowsBox, line++, 0, 1, 2);

    m_lblBatch = new QLabel(this);
    m_lblBatch->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pbBatch = NewBar(this, "pbBatch");
    grid->addWidget(m_lblBatch, line, 0);
    grid->addWidget(m_pbBatch, line++, 1);
    m_lblBatchTimeLeft = AddLine(grid, line++, &m_lblBatchTimeLeftDesc, "lblBatchTimeLeft");
    outer->addLayout(grid);
    outer->addStretch(1);

    auto *bottom = new QHBoxLayout;
    m_chCloseAfterConversion = new QCheckBox(this);
    m_chCloseAfterConversion->setObjectName(QStringLiteral("chCloseAfterConversion"));
    m_chCloseAfterConversion->setChecked(true);
    m_btnAbort = new QPushButton(this);
    m_btnAbort->setObjectName(QStringLiteral("btnAbort"));
    m_btnAbort->setAutoDefault(false);
    m_btnAbort->setMinimumWidth(100);
    bottom->addWidget(m_chCloseAfterConversion);
    bottom->addStretch(1);
    bottom->addWidget(m_btnAbort);
    outer->addLayout(bottom);
    connect(m_btnAbort, &QPushButton::clicked, this, &TFormProgress::AbortOrClose);

    // The time-left lines show the placeholder until a run gives them values.
    m_lblTimeLeft->setText(TimeLeftText(std::nullopt));
    m_lblBatchTimeLeft->setText(TimeLeftText(std::nullopt));
    FitHeight();
}

TFormProgress::~TFormProgress() = default;

// Returns the value label and hands the description label back through desc; the value is elided,
// so long paths do not widen the window.
QLabel *TFormProgress::AddLine(QGridLayout *grid, int row, QLabel **desc, const char *name)
{
    *desc = new QLabel(this);
    (*desc)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *value = new TElidedLabel(this);
    value->setObjectName(QLatin1String(name));
    value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(*desc, row, 0);
    grid->addWidget(value, row, 1);
    return value;
}

void TFormProgress::SetLang(const TAppStrings &strings)
{
    const TProgressModuleStrings &p = strings.Progress;
    m_idleCaption = p.Caption;
    m_filesFinishedText = p.FilesFinished;
    m_filesInProgressText = p.FilesInProgress;
    // During a run the title and the Abort caption stay as the run set them; m_idleCaption is kept
    // for EndRun.
    if (!m_running)
        setWindowTitle(p.Caption);
    m_lblStatusDesc->setText(p.lblStatus);
    m_lblInputFileDesc->setText(p.lblInputFile);
    m_lblOutputFileDesc->setText(p.lblOutputFile);
    m_lblTimeDesc->setText(p.lblTime);
    m_lblSizeDesc->setText(p.lblSize);
    m_lblBitrateDesc->setText(p.lblBitrate);
    m_lblSpeedDesc->setText(p.lblSpeed);
    m_lblTimeLeftDesc->setText(p.lblTimeLeft);
    m_lblProgress->setText(p.lblProgress);
    m_lblBatch->setText(p.lblBatch);
    m_lblBatchTimeLeftDesc->setText(p.lblBatchTimeLeft);
    m_chCloseAfterConversion->setText(p.chCloseAfterConversion);
    if (!m_running)
        m_btnAbort->setText(strings.Main.Close);
}

void TFormProgress::ApplyWindowState(const TWindowState &state)
{
    // Only the width is restored, never below 600; FitHeight owns the height.
    resize(std::max(600, state.ProgressWidth), height());
    m_chCloseAfterConversion->setChecked(state.CloseAfterConversion);
}

void TFormProgress::StoreWindowState(TWindowState &state) const
{
    state.ProgressWidth = width();
    state.CloseAfterConversion = m_chCloseAfterConversion->isChecked();
}

void TFormProgress::SetStatusColors(const QColor &ok, const QColor &error)
{
    m_colorOK = ok;
    m_colorError = error;
}

bool TFormProgress::CloseAfterConversion() const
{
    return m_chCloseAfterConversion->isChecked();
}

void TFormProgress::BeginRun(const std::vector<TWindowBatchProgress::TRowLength> &rows, int slots)
{
    m_running = true;
    m_rowViews.clear();
    m_lastStartedRow = -1;
    m_batch.Start(rows, slots);
    // Room for every line the run can show at once, from its start: the window keeps its size
    // while rows come and go, so Abort never moves under the pointer.
    m_rowLinesKept = std::min<int>(std::max(slots, 1), int(rows.size()));
    if (m_rowLinesKept < 2)
        m_rowLinesKept = 0;
    TElidedLabel probe(QStringLiteral("Xy"));
    probe.setFont(font());
    // The 1 is the vertical spacing RowStarted gives each line's grid, between its label and its
    // bar.
    const int lineHeight = probe.sizeHint().height() + 1 + RowBarHeight;
    const QMargins margins = m_rowsLayout->contentsMargins();
    // E.g. 3 lines of 20 pixels with spacing 2 and margins 4 + 4 give 60 + 4 + 8 = 72 pixels.
    m_rowsBox->setMinimumHeight(m_rowLinesKept == 0
                                    ? 0
                                    : m_rowLinesKept * lineHeight +
                                          (m_rowLinesKept - 1) * m_rowsLayout->spacing() +
                                          margins.top() + margins.bottom());
    m_pbFile->setValue(0);
    m_lblTimeLeft->setText(TimeLeftText(std::nullopt));
    UpdateRowLines();
    ShowBatch();
}

void TFormProgress::EndRun(const QString &idleCaption)
{
    m_running = false;
    // The row views go, but m_rowLinesKept stays, so UpdateRowLines keeps the box the run showed.
    m_rowViews.clear();
    UpdateRowLines();
    ShowBatch();
    m_lblTimeLeft->setText(TimeLeftText(std::nullopt));
    m_lblBatchTimeLeft->setText(TimeLeftText(std::nullopt));
    // An empty caption returns to the idle caption of the current language.
    setWindowTitle(idleCaption.isEmpty() ? m_idleCaption : idleCaption);
}

TFormProgress::TRowView *TFormProgress::View(int row)
{
    // Row -1 stands for the row started last.
    if (row < 0)
        row = m_lastStartedRow;
    for (const auto &view : m_rowViews) {
        if (view->Row == row)
            return view.get();
    }
    return nullptr;
}

TFormProgress::TRowView *TFormProgress::DetailView()
{
    // The first view is the oldest row still running, and it fills the detail block.
    return m_rowViews.empty() ? nullptr : m_rowViews.front().get();
}

bool TFormProgress::IsDetailRow(int row) const
{
    // Row -1 again stands for the row started last.
    return !m_rowViews.empty() && m_rowViews.front()->Row == (row < 0 ? m_lastStartedRow : row);
}

void TFormProgress::RowStarted(int row, int fileNo, int fileCount, const QString &input)
{
    m_batch.RowStarted(row);
    m_lastStartedRow = row;
    auto view = std::make_unique<TRowView>();
    view->Row = row;
    view->FileNo = fileNo;
    view->FileCount = fileCount;
    view->Input = input;
    view->Display.Row = row;
    view->Box = new QWidget(m_rowsBox);
    auto *grid = new QGridLayout(view->Box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    view->Line = new TElidedLabel(view->Box);
    view->Numbers = new QLabel(view->Box);
    view->Bar = NewBar(view->Box, "pbRow");
    view->Bar->setMaximumHeight(RowBarHeight);
    view->Bar->setTextVisible(false);
    grid->addWidget(view->Line, 0, 0);
    grid->addWidget(view->Numbers, 0, 1);
    grid->addWidget(view->Bar, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    // An elided label may shrink to nothing; the line and its bar keep their full height so the
    // rows never draw over each other when the window fits its height.
    view->Box->setMinimumHeight(view->Line->sizeHint().height() + grid->verticalSpacing() +
                                view->Bar->maximumHeight());
    // Inserted before the trailing stretch, so the lines stack in start order at the top.
    m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, view->Box);
    m_rowViews.push_back(std::move(view));
    ShowRowLine(*m_rowViews.back());
    ShowStatusLine();
    UpdateRowLines();
    // The detail block changes only when the new row is the only running one; otherwise it keeps
    // following the older row.
    if (DetailView() == m_rowViews.back().get())
        ShowDetail();
    ShowBatch();
}

void TFormProgress::RowFinished(int row, bool converted)
{
    m_batch.RowFinished(row, converted);
    const auto it = std::find_if(m_rowViews.begin(), m_rowViews.end(),
                                 [row](const auto &view) { return view->Row == row; });
    if (it != m_rowViews.end()) {
        const bool wasDetail = it == m_rowViews.begin();
        // Deleting the box also removes its labels and bar, which are its children.
        delete (*it)->Box;
        m_rowViews.erase(it);
        // The finished row's numbers stay until another row takes the lines.
        if (wasDetail && DetailView())
            ShowDetail();
    }
    ShowStatusLine();
    UpdateRowLines();
    ShowBatch();
}

void TFormProgress::SetInputFile(const QString &path)
{
    // Each row brings its input along when it starts; before that the line shows the newest.
    if (m_rowViews.empty())
        m_lblInputFile->setText(path);
}

void TFormProgress::SetOutputFile(const QString &path)
{
    // The output belongs to the row started last; it reaches the detail block only when that row
    // is the detail row, and with no running row it goes straight to the label.
    TRowView *view = View(-1);
    if (!view) {
        m_lblOutputFile->setText(path);
        return;
    }
    view->Output = path;
    ShowRowLine(*view);
    if (view == DetailView())
        m_lblOutputFile->setText(path);
}

void TFormProgress::SetStatus(const QString &text, TStatusKind kind)
{
    // Kept even while several rows run, so it reappears once a single row remains.
    m_runStatus = text;
    m_runStatusKind = kind;
    ShowStatusLine();
}

void TFormProgress::ShowStatusLine()
{
    if (m_rowViews.size() > 1) {
        // Each row's own status names its file number as if it were the only one; the line
        // tells the batch instead: the files ended and the files on their way.
        const QString finished =
            QStringLiteral("%1 / %2").arg(m_batch.FinishedCount()).arg(m_batch.FileCount());
        // E.g. 2 of 10 files finished and 3 running give the finished text with "2 / 10", the
        // separator, then the in-progress text with 3.
        m_lblStatus->setText(m_filesFinishedText + u' ' + finished + QLatin1String("  ::::  ") +
                             FormatMsg(m_filesInProgressText, QString::number(m_rowViews.size())));
        SetTextColor(m_lblStatus, {});
        return;
    }
    m_lblStatus->setText(m_runStatus);
    switch (m_runStatusKind) {
    case TStatusKind::OK:
        SetTextColor(m_lblStatus, m_colorOK);
        break;
    case TStatusKind::Error:
        SetTextColor(m_lblStatus, m_colorError);
        break;
    case TStatusKind::Normal:
        SetTextColor(m_lblStatus, {});
        break;
    }
}

void TFormProgress::SetAbortCaption(const QString &caption)
{
    m_btnAbort->setText(caption);
}

void TFormProgress::ShowDisplay(const TProgressDisplay &report)
{
    // A report that names no row is the newest row's.
    TProgressDisplay display = report;
    // Work on a copy, so the caller's report keeps its row of -1.
    if (display.Row < 0)
        display.Row = m_lastStartedRow;
    m_batch.Progress(display);
    TRowView *view = View(display.Row);
    if (view) {
        // Compared before the view's display is overwritten.
        const bool newStatus = display.StatusText != view->Display.StatusText;
        view->Display = display;
        ShowRowLine(*view);
        if (view == DetailView()) {
            ShowDetail();
            // The status line follows the percentage; a status the run set after it (the row's
            // outcome) stays until the percentage moves on.
            if (newStatus && display.Percent > 0 && !display.StatusText.isEmpty())
                SetStatus(display.StatusText, TStatusKind::Normal);
            if (display.Percent > 0 && !display.Caption.isEmpty())
                setWindowTitle(display.Caption);
        }
    }
    ShowBatch();
}

void TFormProgress::ShowDetail()
{
    // Does nothing when no row runs, so the labels keep the last values.
    const TRowView *view = DetailView();
    if (!view)
        return;
    const TProgressDisplay &d = view->Display;
    m_lblInputFile->setText(view->Input);
    m_lblOutputFile->setText(view->Output);
    m_lblTime->setText(d.TimeText);
    m_lblSize->setText(d.SizeText);
    m_lblBitrate->setText(d.BitrateText);
    m_lblSpeed->setText(d.SpeedText);
    m_pbFile->setValue(std::clamp(d.BarPosition, 0, 100));
    m_lblTimeLeft->setText(TimeLeftText(m_batch.RowSecondsLeft(view->Row)));
}

void TFormProgress::ShowRowLine(const TRowView &view)
{
    // The output name once known, else the input; the tooltip always gives the input.
    const QString name = view.Output.isEmpty() ? view.Input : view.Output;
    view.Line->setText(
        QStringLiteral("%1 / %2   %3").arg(view.FileNo).arg(view.FileCount).arg(name));
    view.Line->setToolTip(view.Input);
    QStringList numbers;
    if (!view.Display.TimeText.isEmpty())
        numbers << view.Display.TimeText;
    if (!view.Display.SpeedText.isEmpty())
        numbers << view.Display.SpeedText;
    // The time left is always present, as the placeholder when it is unknown.
    numbers << TimeLeftText(m_batch.RowSecondsLeft(view.Row));
    view.Numbers->setText(numbers.join(QStringLiteral("   ")));
    view.Bar->setValue(std::clamp(view.Display.BarPosition, 0, 100));
}

void TFormProgress::ShowBatch()
{
    m_pbBatch->setValue(m_batch.BatchPercent());
    // QProgressBar replaces %p with the percentage, e.g. "3 / 8   37%".
    m_pbBatch->setFormat(
        QStringLiteral("%1 / %2   %p%").arg(m_batch.FinishedCount()).arg(m_batch.FileCount()));
    m_lblBatchTimeLeft->setText(TimeLeftText(m_batch.BatchSecondsLeft()));
}

void TFormProgress::UpdateRowLines()
{
    // Once a run has kept room for several lines the box stays, also after the run: the window
    // keeps the size it had while the run went on.
    const bool several = m_rowViews.size() > 1 || m_rowLinesKept > 1;
    // Nothing to do while a single line needs no box and the box is already hidden.
    if (!several && m_rowsBox->isHidden())
        return;
    m_rowsBox->setVisible(several);
    FitHeight();
    // Once the new lines have been laid out (their layout requests are queued), fit again.
    QTimer::singleShot(0, this, &TFormProgress::FitHeight);
}

void TFormProgress::FitHeight()
{
    // The rows' own layouts first: the outer one takes their size as they last computed it.
    for (const auto &view : m_rowViews)
        view->Box->layout()->activate();
    // The rows box and then the outer layout are invalidated and activated so that the size hint
    // includes lines just added or removed.
    m_rowsLayout->invalidate();
    m_rowsLayout->activate();
    layout()->invalidate();
    layout()->activate();
    // A fixed height: the user can change only the width, and the window never gets lower than
    // 213.
    setFixedHeight(std::max(213, layout()->sizeHint().height()));
}

void TFormProgress::AbortOrClose()
{
    // During a run the window stays open; AbortRequested asks the run to stop.
    if (m_running)
        Q_EMIT AbortRequested();
    else
        hide();
}

void TFormProgress::reject()
{
    // Esc reaches reject, so during a run it asks for an abort instead of only hiding the window.
    AbortOrClose();
}

void TFormProgress::closeEvent(QCloseEvent *event)
{
    // The close is always accepted and the window hides, but during a run the abort is requested
    // as well.
    if (m_running)
        Q_EMIT AbortRequested();
    event->accept();
}
