#include "gui/WindowRunUi.h"

#include "core/Session.h"
#include "filelist/FileList.h"
#include "gui/FileGrid.h"
#include "gui/MainWindow.h"

#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace {

qint64 RangeMs(int h, int m, int s, int ms)
{
    return ((qint64(h) * 60 + m) * 60 + s) * 1000 + ms;
}

// The part of a row a run converts, in media seconds: a chapter row its chapter, any other row
// the time range of the encoder settings within the file. 0 when the length is unknown.
double RowLengthSeconds(const TFileList &list, int row, const TEncoderControls &c)
{
    const double durationMs = list.CellFloat(row, colDuration);
    if (durationMs <= 0)
        return 0;
    if (list.IsChapterRow(row))
        return durationMs / 1000.0;
    const qint64 start =
        c.TimeStart ? RangeMs(c.TimeStartH, c.TimeStartM, c.TimeStartS, c.TimeStartMs) : 0;
    qint64 end = qint64(durationMs);
    if (c.TimeEnd)
        end = std::min(end, RangeMs(c.TimeEndH, c.TimeEndM, c.TimeEndS, c.TimeEndMs));
    return std::max<qint64>(0, end - std::max<qint64>(0, start)) / 1000.0;
}

} // namespace

TWindowConversionUi::TWindowConversionUi(TSession &session, TFormMain &main,
                                         TFormProgress &progress, TRunUiHooks hooks,
                                         QObject *parent)
    : QObject(parent), m_session(session), m_main(main), m_progress(progress),
      m_hooks(std::move(hooks))
{
    if (!m_hooks.PowerOff)
        m_hooks.PowerOff = [] { SystemPowerOff(); };
}

std::vector<TWindowBatchProgress::TRowLength> TWindowConversionUi::CheckedRowLengths() const
{
    const TFileList &list = m_session.FileList();
    const TEncoderControls &encoder = m_session.Controls().Encoder;
    std::vector<TWindowBatchProgress::TRowLength> rows;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.CellBool(row, colActive))
            rows.push_back({row, RowLengthSeconds(list, row, encoder)});
    }
    return rows;
}

void TWindowConversionUi::DisableAll()
{
    m_waitingForErrorWindow = false;
    m_afterErrorWindow.clear();
    m_main.DisableAll();
    m_progress.BeginRun(CheckedRowLengths(), RunSimultaneousConversions(m_session.Params()));
}

void TWindowConversionUi::EnableAll()
{
    m_main.EnableAll();
}

void TWindowConversionUi::ClosePreview()
{
    if (m_hooks.ClosePreview)
        m_hooks.ClosePreview();
}

void TWindowConversionUi::ShowProgressWindow()
{
    m_progress.show();
    m_progress.raise();
}

void TWindowConversionUi::ProgressChanged(const TProgressDisplay &display)
{
    m_progress.ShowDisplay(display);
    // With several rows converting, their reports would take turns in the title.
    if (display.Percent > 0 && !display.AppTitle.isEmpty() && m_progress.IsDetailRow(display.Row))
        m_main.setWindowTitle(display.AppTitle);
}

void TWindowConversionUi::ProgressInputFile(const QString &path)
{
    m_progress.SetInputFile(path);
}

void TWindowConversionUi::ProgressOutputFile(const QString &path)
{
    m_progress.SetOutputFile(path);
}

void TWindowConversionUi::ProgressStatus(const QString &text, TStatusKind kind)
{
    m_progress.SetStatus(text, kind);
}

void TWindowConversionUi::SetAbortCaption(const QString &caption)
{
    m_progress.SetAbortCaption(caption);
}

void TWindowConversionUi::RunFinished(const QString &appTitle, const QString &progressCaption)
{
    m_main.setWindowTitle(appTitle);
    m_progress.EndRun(progressCaption);
    if (m_progress.CloseAfterConversion())
        m_progress.hide();
}

void TWindowConversionUi::RowChanged(const TRowOutcome &row)
{
    if (row.State == TRowState::Analysing) {
        m_progress.RowStarted(row.Row, row.FileNo, row.FileCount, row.Input);
        // Brings the row into sight without scrolling sideways.
        QTableView *view = m_main.Grid()->View();
        view->scrollTo(view->model()->index(row.Row, std::max(0, view->columnAt(0))));
        return;
    }
    // The driver has written the status into the list; the grid shows it from there.
    if (row.IsFinal())
        m_progress.RowFinished(row.Row, row.ExitCode == 0);
}

void TWindowConversionUi::ShowWarning(const QString &text)
{
    if (m_hooks.Warning)
        m_hooks.Warning(text);
}

void TWindowConversionUi::SetErrorWindowCaption(const QString &caption)
{
    if (m_errorWindow.SetCaption)
        m_errorWindow.SetCaption(caption);
}

void TWindowConversionUi::ShowErrorWindow(const QString &caption, bool modal)
{
    if (!m_errorWindow.Show)
        return;
    if (!modal) {
        m_errorWindow.Show(caption, false, [] {});
        return;
    }
    m_waitingForErrorWindow = true;
    m_errorWindow.Show(caption, true, [this] { ErrorWindowClosed(); });
}

void TWindowConversionUi::ErrorWindowClosed()
{
    if (!m_waitingForErrorWindow)
        return;
    m_waitingForErrorWindow = false;
    const std::vector<std::function<void()>> steps = std::move(m_afterErrorWindow);
    m_afterErrorWindow.clear();
    for (const auto &step : steps)
        step();
}

void TWindowConversionUi::AfterErrorWindow(std::function<void()> step)
{
    if (m_waitingForErrorWindow)
        m_afterErrorWindow.push_back(std::move(step));
    else
        step();
}

void TWindowConversionUi::HideMainAndProgress()
{
    // The main window is closed right after this, which hides it; hidden already, its closing
    // would not count as the last window closing and the program would not end.
    AfterErrorWindow([this] { m_progress.hide(); });
}

void TWindowConversionUi::CloseMainWindow()
{
    // The driver is still inside its end-of-run slot: the window closes on the next turn of the
    // event loop, when the run is over for everybody.
    AfterErrorWindow([this] { QTimer::singleShot(0, &m_main, [this] { m_main.close(); }); });
}

void TWindowConversionUi::PowerOff()
{
    m_hooks.PowerOff();
}
