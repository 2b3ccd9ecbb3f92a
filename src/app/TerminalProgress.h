#pragma once

#include <QString>
#include <optional>
#include <vector>

// The progress line of a terminal run: every running file (its number, its name shortened to fit,
// its percent) and the batch (percent, time left), e.g.
//   [2/6] first video.flv 42 %  [3/6] second video.flv 17 %  |  All: 38 %, 2:14 left
// Widths are counted in terminal columns (East Asian wide characters take two, combining marks
// none), and control characters of a name are shown as "?" so a name cannot move the cursor or
// send an escape sequence to the terminal.

struct TTerminalRow
{
    QString Name; // the file name without its folder
    int FileNo = 0;
    int FileCount = 0;
    std::optional<int> Percent; // empty: the length is unknown; DoneSeconds is shown instead
    double DoneSeconds = 0;
};

struct TTerminalBatch
{
    std::optional<int> Percent;
    std::optional<double> SecondsLeft;
};

struct TTerminalTexts
{
    QString All = QStringLiteral("All:");         // Progress.TerminalAll
    QString TimeLeft = QStringLiteral("%s left"); // Progress.TerminalTimeLeft ("%s": the time)
};

// The line for the running rows and the batch, at most width columns wide (0 or less: no limit).
// Names are shortened in the middle first, then rows after the first make way for a "+N" count,
// and as the last resort the line is cut.
QString FormatTerminalProgress(const std::vector<TTerminalRow> &rows, const TTerminalBatch &batch,
                               int width, const TTerminalTexts &texts = {});

// "2:14" below an hour, "1:02:03" from an hour on; negative counts as 0.
QString TerminalDurationText(double seconds);
// Columns the text takes on a terminal.
int TerminalWidth(const QString &text);
// The text with control characters replaced by "?".
QString TerminalSafe(const QString &text);
// At most width columns: the start and the end of the name around "…" (nothing when width < 1).
QString ShortenMiddle(const QString &text, int width);
// The first columns of the text that fit into width.
QString CutToWidth(const QString &text, int width);
