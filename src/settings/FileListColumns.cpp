/*
 * Describes the file-list columns in a compile-time table indexed by TNgColumn, and stores each
 * column's saved state as text. NgColumnDef reads the table by index and NgColumnByName finds an
 * entry by its Name. ColumnInfoToIniStr and ngTryIniStrToColumnInfo write and read the
 * "Position,Width,Visible" string. Only those three values go into the string; Name, Index, Tag
 * and TagString are not part of it.
 */
#include "settings/FileListColumns.h"

#include <QStringList>
#include <array>

namespace {

// Shorthand so that columns without their own width fit on one line of the table.
constexpr int W = NgDefaultColumnWidth;
using enum TCellType;

// Entry order must match the enum (checked below). Visible and Width are only the initial state,
// and internal columns carry NgInternalColumnTag with an empty caption.
constexpr std::array<TNgColumnDef, NgColumnCount> ColumnDefs{{
    {colNo, "colNo", "No", Integer, true, 40, 0},
    {colActive, "colActive", "", Boolean, true, 34, 0},
    {colIcon, "colIcon", "", Integer, true, 24, 0},
    {colFullFileName, "colFullFileName", "Full file name", Text, false, 280, 0},
    {colFileName, "colFileName", "File", Text, true, 220, 0},
    {colDirectory, "colDirectory", "Directory", Text, true, 180, 0},
    {colSize, "colSize", "Size", Number, true, 70, 0},
    {colDuration, "colDuration", "Duration", Number, true, 70, 0},
    {colMenu, "colMenu", "Menu", Integer, false, 60, 0},
    {colChapterCount, "colChapterCount", "Chapters", Integer, false, W, 0},
    {colChapterNo, "colChapterNo", "Chapter No", Integer, false, 60, 0},
    {colChapterTitle, "colChapterTitle", "Chapter title", Text, false, 140, 0},
    {colChapterStart, "colChapterStart", "Chapter start", Integer, false, W, 0},
    {colChapterEnd, "colChapterEnd", "Chapter end", Integer, false, W, 0},
    {colTagArtist, "colTagArtist", "Artist", Text, false, W, 0},
    {colTagTrackNo, "colTagTrackNo", "Track No", Text, false, 60, 0},
    {colTagTitle, "colTagTitle", "Title", Text, false, W, 0},
    {colTagAlbum, "colTagAlbum", "Album", Text, false, W, 0},
    {colTagYear, "colTagYear", "Year", Text, false, 50, 0},
    {colTagGenre, "colTagGenre", "Genre", Text, false, W, 0},
    {colAudio, "colAudio", "Audio", Text, false, 200, 0},
    {colAudioCodec, "colAudioCodec", "Audio codec", Text, true, W, 0},
    {colAudioCodecID, "colAudioCodecID", "Audio codec ID", Text, false, W, 0},
    {colAudioProfile, "colAudioProfile", "Audio profile", Text, false, W, 0},
    {colAudioBitrate, "colAudioBitrate", "Audio bitrate [kbit/s]", Integer, true, W, 0},
    {colAudioChannels, "colAudioChannels", "Channels", Integer, true, W, 0},
    {colAudioSampling, "colAudioSampling", "Sampling [Hz]", Integer, false, W, 0},
    {colAudioStreamSize, "colAudioStreamSize", "Audio stream size", Number, false, W, 0},
    {colVideo, "colVideo", "Video", Text, false, 120, 0},
    {colStatus, "colStatus", "Status", Text, true, 90, 0},
    {colStatusInt, "colStatusInt", "", Integer, false, W, NgInternalColumnTag},
    {colFileType, "colFileType", "", Integer, false, W, NgInternalColumnTag},
    {colLoudness, "colLoudness", "Loudness", Number, false, W, 0},
}};

// The table is indexed by the enum; a misplaced entry would silently shift every column.
constexpr bool DefsInEnumOrder()
{
    for (int i = 0; i < NgColumnCount; ++i) {
        if (ColumnDefs[i].Column != i)
            return false;
    }
    return true;
}
// Turns any reordering or gap in the table into a build error instead of a shifted column.
static_assert(DefsInEnumOrder());

} // namespace

const TNgColumnDef &NgColumnDef(int column)
{
    // The range is the caller's precondition; Q_ASSERT checks it in debug builds only.
    Q_ASSERT(column >= 0 && column < NgColumnCount);
    return ColumnDefs[column];
}

// Searches the table in order, ignoring letter case, so "COLSIZE" gives colSize and an unknown
// name gives -1.
int NgColumnByName(const QString &name)
{
    for (const TNgColumnDef &def : ColumnDefs) {
        if (name.compare(QLatin1String(def.Name), Qt::CaseInsensitive) == 0)
            return def.Column;
    }
    return -1;
}

QString ColumnInfoToIniStr(const TColumnInfo &info)
{
    // Example: Position 3, Width 120, visible gives "3,120,1"; hidden gives "3,120,0".
    return QStringLiteral("%1,%2,%3").arg(info.Position).arg(info.Width).arg(info.Visible ? 1 : 0);
}

bool ngTryIniStrToColumnInfo(const QString &text, TColumnInfo &info)
{
    QString compact = text;
    // Removing the blanks first lets " 3, 120 ,1 " parse like "3,120,1".
    compact.remove(QLatin1Char(' '));
    const QStringList parts = compact.split(QLatin1Char(','));
    // "3,120" and "3,120,1,0" both fail here, and an empty part such as "3,,1" fails in toInt
    // below.
    if (parts.size() != 3)
        return false;
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    // info is written only after all three parts have parsed, so any failure leaves it unchanged;
    // negative numbers are accepted as they are.
    info.Position = values[0];
    info.Width = values[1];
    // Any non-zero value counts as visible, so "2,80,5" gives Visible true.
    info.Visible = values[2] != 0;
    return true;
}
