#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Kinds of tags. The tag-writing step passes ttAutomatic, ttAPEv2, ttID3v1 and ttID3v2; the others
// name the kinds that some formats carry of their own and are what ttAutomatic picks for them.
enum TTagType {
    ttNone,
    ttAutomatic,
    ttAPEv2,
    ttID3v1,
    ttID3v2,
    ttFlac,
    ttMP4,
    ttOpusVorbis,
    ttWAV,
    ttWMA
};

// How saving or removing tags went (TTags::SaveToFile, RemoveTagsFromFile).
enum class TTagResult {
    Ok,
    FileMissing,
    UnsupportedFile, // not a file whose tags can be read and written
    ReadOnly,
    WriteFailed,
};

// Format-independent field names; each kind maps them to its own frames, atoms or items.
namespace TagField {
inline const QString Artist = QStringLiteral("ARTIST");
inline const QString Album = QStringLiteral("ALBUM");
inline const QString Title = QStringLiteral("TITLE");
inline const QString Genre = QStringLiteral("GENRE");
inline const QString Year = QStringLiteral("YEAR");
inline const QString Comment = QStringLiteral("COMMENT");
inline const QString TrackNumber = QStringLiteral("TRACKNUMBER");
inline const QString TotalTracks = QStringLiteral("TOTALTRACKS");
inline const QString EncodedBy = QStringLiteral("ENCODEDBY");
inline const QString SoftwareSettings = QStringLiteral("SOFTWARESETTINGS");
} // namespace TagField

using TTagFieldList = QList<QPair<QString, QString>>;

// One set of tag fields with the operations of tag writing, over TagLib.
//
// Loading reads every kind present in the file and merges them, the richest kind first (ID3v2
// before APEv2 before ID3v1); a field keeps the first non-empty value found. Saving writes the held
// text fields as one kind and replaces that kind's text fields in the file; pictures and other
// binary frames stay, and the file's other kinds are left alone.
//
// Per kind: ID3v2 puts the track number with its total in TRCK, the year in the recording date
// (TDRC), the encoded-by field in TENC and the software settings in TSSE. APEv2 uses "Track"
// ("n/total") and "Year"; MP4 the trkn, ©day and ©too atoms; Vorbis comments TRACKNUMBER,
// TRACKTOTAL, DATE and ENCODER; WAV INFO chunks IART, INAM, IPRD, ICRD, ICMT, IGNR, IPRT, ITCH and
// ISFT. ID3v1 keeps what fits its fixed fields.
//
// ttAutomatic picks: MP3 (and other MPEG audio) ID3v2 and ID3v1, plus APEv2 when one is already
// there; ".aac" (ADTS) APEv2, plus ID3v2 or ID3v1 when already there; MP4/M4A atoms; Ogg Vorbis,
// Opus, Speex and FLAC Vorbis comments; WAV INFO and ID3 chunks; AIFF ID3; WMA attributes;
// Monkey's Audio, WavPack and Musepack APEv2; otherwise what TagLib uses for the format.
// A file whose format has a tag of its own (MP4, Ogg, FLAC, WMA) gets that tag for every kind;
// TagLib puts no APEv2 or ID3 tag into those.
class TTags
{
public:
    // Reads the file's tags, replacing the held fields. True when TagLib could read the file
    // (a file without any tag counts as read).
    bool LoadFromFile(const QString &fileName);
    bool Loaded() const { return m_loaded; }

    QString GetTag(const QString &name) const; // first field of that name, ignoring case
    void SetTag(const QString &name, const QString &value);
    // TTagResult::Ok when the kind was written.
    TTagResult SaveToFile(const QString &fileName, TTagType kind) const;

    void Clear();
    bool IsEmpty() const; // no field with a non-empty value
    const TTagFieldList &Fields() const { return m_fields; }

private:
    TTagFieldList m_fields;
    bool m_loaded = false;
};

// Removes tags of one kind from the file; ttAutomatic removes every kind the file holds. Kinds
// the format cannot hold count as removed. TTagResult::Ok on success.
TTagResult RemoveTagsFromFile(const QString &fileName, TTagType kind);

// The kinds present in the file (empty when TagLib cannot read it), for information and tests.
QList<TTagType> TagKindsInFile(const QString &fileName);

// The version of the TagLib the program was built with, e.g. "1.13.1".
QString TagLibVersion();
