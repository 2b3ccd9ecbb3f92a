/*
 * Builds conversion snapshots for tests from freshly initialised application parameters, with
 * outputs sent to a custom folder; rows are then appended through AddJobRow, which keeps each
 * row's index and the list's row count in step.
 */
#include "support/JobSnapshot.h"

#include "settings/AppParams.h"
#include "settings/EncoderControls.h"
#include "support/Fixtures.h"

namespace Fixtures {

TConversionSnapshot JobSnapshot(const QString &programFolder, const QString &outDir)
{
    TAppParams params;
    InitAppParams(params, programFolder);
    TConversionSnapshot snapshot;
    snapshot.Tools = ResolveToolPaths(params);
    snapshot.MP3TagsToWrite = params.MP3TagsToWrite;
    snapshot.AACTagsToWrite = params.AACTagsToWrite;
    PrepareControls(snapshot.Controls);
    snapshot.Controls.Output.OutDirMode = odmCustom;
    snapshot.Controls.Output.OutDir = outDir;
    return snapshot;
}

void AddJobRow(TConversionSnapshot &snapshot, const QString &path)
{
    TJobRow row;
    // The index is the row count before the push: the third row added gets 2, and ListRowCount
    // then becomes 3.
    row.Row = int(snapshot.Rows.size());
    row.ValidRow = true;
    row.Path = path;
    snapshot.Rows.push_back(row);
    snapshot.ListRowCount = int(snapshot.Rows.size());
}

void AddFixtureCopies(TConversionSnapshot &snapshot, const QString &fixture, const QString &folder,
                      int count)
{
    for (int i = 0; i < count; ++i)
        AddJobRow(snapshot, CopyTo(fixture, folder,
                                   QStringLiteral("video %1.flv").arg(i + 1, 2, 10, QChar(u'0'))));
}

} // namespace Fixtures
