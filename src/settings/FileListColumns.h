#pragma once

#include <QString>
#include <QtGlobal>

// The columns of the file list, in their initial order. The enum value is the column's index in
// the model.
enum TNgColumn : int {
    colNo,
    colActive,
    colIcon,
    colFullFileName,
    colFileName,
    colDirectory,
    colSize,
    colDuration,
    colMenu,
    colChapterCount,
    colChapterNo,
    colChapterTitle,
    colChapterStart,
    colChapterEnd,
    colTagArtist,
    colTagTrackNo,
    colTagTitle,
    colTagAlbum,
    colTagYear,
    colTagGenre,
    colAudio,
    colAudioCodec,
    colAudioCodecID,
    colAudioProfile,
    colAudioBitrate,
    colAudioChannels,
    colAudioSampling,
    colAudioStreamSize,
    colVideo,
    colStatus,
    colStatusInt,
    colFileType,
    colLoudness, // came later: last, so stored column states keep their indexes
    NgColumnCount
};

// What a cell holds. Integer cells hold an int, Number cells a 64-bit size (colSize,
// colAudioStreamSize), a duration in milliseconds (colDuration, a double) or a loudness in LUFS
// (colLoudness, a double; empty until measured).
enum class TCellType { Integer, Boolean, Text, Number };

inline constexpr int NgDefaultColumnWidth = 80; // width of columns without their own width
inline constexpr int NgInternalColumnTag = 100; // tag of the columns the user never sees

// The fixed layout of one column.
struct TNgColumnDef
{
    TNgColumn Column;
    const char *Name;    // "colSize"
    const char *Caption; // English header caption; empty for picture-only and internal columns
    TCellType CellType;
    bool Visible; // initial visibility
    int Width;    // initial width in pixels
    int Tag;      // NgInternalColumnTag for internal columns, else 0
};

const TNgColumnDef &NgColumnDef(int column); // column must be in 0 .. NgColumnCount-1
int NgColumnByName(const QString &name);     // -1 when no column has that name (case ignored)

// Saved state of one column in the settings.
struct TColumnInfo
{
    QString Name;
    qint32 Index = 0;
    qint32 Position = 0;
    qint32 Tag = 0;
    QString TagString;
    bool Visible = true;
    qint32 Width = 0;
};

// "Position,Width,1|0", the form in which a column's state is stored.
QString ColumnInfoToIniStr(const TColumnInfo &info);

// Parses a stored column state: blanks removed, exactly three integers separated by ",".
// On success position, width and visibility (third part non-zero) go into info; otherwise info is
// left untouched and false is returned.
bool ngTryIniStrToColumnInfo(const QString &text, TColumnInfo &info);
