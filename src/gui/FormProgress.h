#pragma once

#include "convert/ConversionJob.h"
#include "convert/Progress.h"
#include "convert/TimeLeft.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TAppStrings;
struct TWindowState;
class QAction;
class QCheckBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// How far a batch is and how long it still takes, for every running row and for the whole batch.
// Lengths are media seconds: each row starts with the length the file list knows and takes the
// length the conversion reports once it has one. The batch's share follows the terminal run's
// rules (TBatchProgress): a row of unknown length counts as long as the average known row, and
// finished rows count with their whole length.
class TWindowBatchProgress
{
public:
    using TClock = TTimeLeftEstimator::TClock;

    explicit TWindowBatchProgress(TClock clock = {});

    struct TRowLength
    {
        int Row = -1;
        double Seconds = 0; // 0: unknown
    };
    // A new batch of these rows (the checked rows, in list order), slots of them converting at
    // once.
    void Start(const std::vector<TRowLength> &rows, int slots = 1);
    void RowStarted(int row);
    void Progress(const TProgressDisplay &display);
    // converted: ffmpeg ran through the row; a skipped or failed row counts as done but is kept
    // out of the measured speed.
    void RowFinished(int row, bool converted = true);

    int FileCount() const { return int(m_rows.size()); }
    int FinishedCount() const;
    // 0 ... 100: by media seconds, or by files when no length is known.
    int BatchPercent() const;
    // 0 ... 100 for a running row (0 while its length is unknown).
    int RowPercent(int row) const;
    // Wall-clock seconds left; empty while there is nothing to estimate from.
    std::optional<double> BatchSecondsLeft() const;
    std::optional<double> RowSecondsLeft(int row) const;

private:
    struct TRow
    {
        double Estimate = 0; // from the file list
        double Length = 0;   // reported by the conversion; 0 until then
        double Done = 0;
        bool Running = false;
        bool Finished = false;
        std::unique_ptr<TTimeLeftEstimator> TimeLeft;
        double Base = 0; // the length TimeLeft was started with
        double LengthOrEstimate() const { return Length > 0 ? Length : Estimate; }
    };

    TClock m_clock;
    std::map<int, TRow> m_rows;
    TBatchProgress m_batch; // the batch as the terminal run counts it
};

// Time left as "HH:MM:SS"; "--:--:--" while unknown.
QString TimeLeftText(const std::optional<double> &seconds);

// The progress window: which file of how many, input and output, time against length, size,
// bit rate, speed and the time left of the file being converted, its bar, the batch's bar and
// time left, Abort (Close when idle) and "Close after conversion". When several rows convert at
// once, each running row gets a line and a bar of its own; the detailed lines follow the row that
// has run longest.
class TFormProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TFormProgress(QWidget *parent = nullptr, TWindowBatchProgress::TClock clock = {});
    ~TFormProgress() override;

    void SetLang(const TAppStrings &strings);
    void ApplyWindowState(const TWindowState &state);
    void StoreWindowState(TWindowState &state) const;
    void SetStatusColors(const QColor &ok, const QColor &error);

    // A run begins with these rows, slots of them converting at once, or ends.
    void BeginRun(const std::vector<TWindowBatchProgress::TRowLength> &rows, int slots = 1);
    void EndRun(const QString &idleCaption);
    bool RunActive() const { return m_running; }

    // What the conversion reports.
    void ShowDisplay(const TProgressDisplay &report);
    // True for the row whose details the window shows (a report without a row is the newest
    // row's): with several rows running, only its reports name the run in window titles.
    bool IsDetailRow(int row) const;
    void SetInputFile(const QString &path);
    void SetOutputFile(const QString &path);
    void SetStatus(const QString &text, TStatusKind kind);
    void SetAbortCaption(const QString &caption);
    void RowStarted(int row, int fileNo, int fileCount, const QString &input);
    void RowFinished(int row, bool converted = true);

    bool CloseAfterConversion() const;
    const TWindowBatchProgress &Batch() const { return m_batch; }
    QPushButton *AbortButton() const { return m_btnAbort; }
    // The running rows' own lines, in the order they started.
    int RowLineCount() const { return int(m_rowViews.size()); }

Q_SIGNALS:
    // Abort was asked for: the button, Esc or closing the window during a run.
    void AbortRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    struct TRowView
    {
        int Row = -1;
        int FileNo = 0;
        int FileCount = 0;
        QString Input;
        QString Output;
        TProgressDisplay Display;
        QWidget *Box = nullptr; // the row's own line and bar (several rows at once)
        QLabel *Line = nullptr;
        QLabel *Numbers = nullptr;
        QProgressBar *Bar = nullptr;
    };

    QLabel *AddLine(QGridLayout *grid, int row, QLabel **desc, const char *name);
    void AbortOrClose();
    TRowView *View(int row);
    TRowView *DetailView();
    void ShowDetail();
    void ShowRowLine(const TRowView &view);
    void ShowBatch();
    void ShowStatusLine();
    void UpdateRowLines();
    void FitHeight();

    TWindowBatchProgress m_batch;
    bool m_running = false;
    int m_lastStartedRow = -1;
    std::vector<std::unique_ptr<TRowView>> m_rowViews; // in the order they started

    QLabel *m_lblStatusDesc = nullptr;
    QLabel *m_lblStatus = nullptr;
    QLabel *m_lblInputFileDesc = nullptr;
    QLabel *m_lblInputFile = nullptr;
    QLabel *m_lblOutputFileDesc = nullptr;
    QLabel *m_lblOutputFile = nullptr;
    QLabel *m_lblTimeDesc = nullptr;
    QLabel *m_lblTime = nullptr;
    QLabel *m_lblSizeDesc = nullptr;
    QLabel *m_lblSize = nullptr;
    QLabel *m_lblBitrateDesc = nullptr;
    QLabel *m_lblBitrate = nullptr;
    QLabel *m_lblSpeedDesc = nullptr;
    QLabel *m_lblSpeed = nullptr;
    QLabel *m_lblTimeLeftDesc = nullptr;
    QLabel *m_lblTimeLeft = nullptr;
    QLabel *m_lblProgress = nullptr;
    QProgressBar *m_pbFile = nullptr;
    QLabel *m_lblBatch = nullptr;
    QProgressBar *m_pbBatch = nullptr;
    QLabel *m_lblBatchTimeLeftDesc = nullptr;
    QLabel *m_lblBatchTimeLeft = nullptr;
    QWidget *m_rowsBox = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    int m_rowLinesKept = 0; // the row lines the window has room for (0: none shown)
    static constexpr int RowBarHeight = 10;
    QCheckBox *m_chCloseAfterConversion = nullptr;
    QPushButton *m_btnAbort = nullptr;
    QColor m_colorOK;
    QColor m_colorError;
    QString m_idleCaption;
    // The status the run set last; several rows at once show their counts instead.
    QString m_runStatus;
    TStatusKind m_runStatusKind = TStatusKind::Normal;
    QString m_filesFinishedText;
    QString m_filesInProgressText;
};
