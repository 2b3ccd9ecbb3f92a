#pragma once

#include "convert/ConversionJob.h"
#include "convert/RowOutcome.h"

#include <QString>

// What the front ends show of a row of a run, made from its outcome and the language's texts:
// the file list's status column, the progress window's status line and the terminal's line of a
// finished file all read it from here.

// The row's status: "" while it is begun or converted to a free name, "Please wait..." while it
// converts, "OK - Renamed", "OK - Overwritten", "Skipped", "Error", "Error (3)" (ffmpeg's exit
// code), "Aborted", or the kept part's name and lengths.
QString RowStatusText(const TRowOutcome &row, const TDriverTexts &texts);

// The colour of the status line: a row that ended well, a row that failed or was aborted, and
// everything before (a row skipped before it converted among them).
TStatusKind RowStatusKind(const TRowOutcome &row);

// A finished row in a line of its own: its status, "OK" when it has none.
QString RowResultText(const TRowOutcome &row, const TDriverTexts &texts);
