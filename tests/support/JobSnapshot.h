#pragma once

#include "convert/ConversionJob.h"

#include <QString>

// The conversion snapshot the tests and the benchmarks hand to a job, beside the media fixtures.
namespace Fixtures {

// A snapshot as a fresh installation in programFolder would take it: the tools it finds (beside
// the program or on PATH), the default tag kinds and controls, and the outputs in outDir. No rows.
TConversionSnapshot JobSnapshot(const QString &programFolder, const QString &outDir);

// Adds the file as a checked row after the snapshot's rows; the list grows with it.
void AddJobRow(TConversionSnapshot &snapshot, const QString &path);

// Copies the fixture count times into folder ("video 01.flv", "video 02.flv", ...) and adds each
// copy as a row.
void AddFixtureCopies(TConversionSnapshot &snapshot, const QString &fixture, const QString &folder,
                      int count);

} // namespace Fixtures
