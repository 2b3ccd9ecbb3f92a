#pragma once

#include "tags/Tags.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The cover picture of an audio file, read from and written into the tag its format holds it in,
// over TagLib: MP3 (and the other ID3v2 formats) an APIC frame, MP4/M4A the "covr" atom, FLAC a
// PICTURE block, Ogg Vorbis and Opus a METADATA_BLOCK_PICTURE comment. The picture's bytes are
// carried unchanged.

struct TCoverPicture
{
    QByteArray Data;
    QString MimeType; // "image/png", "image/jpeg", ...; empty when the source does not say
    QString Description;
};

// The largest cover that is copied into an output; a larger one is left out.
inline constexpr qint64 MaxCoverBytes = qint64(16) * 1024 * 1024;

// The file's front cover, or its first picture when none is marked as the front cover; nothing
// when the file has none or TagLib cannot read it.
std::optional<TCoverPicture> ReadCover(const QString &fileName);

// Whether an output of this name takes a cover, by its extension: .mp3, .m4a (.mp4, .m4b),
// .flac, .ogg, .oga, .opus. WAV and anything else take none.
bool OutputHoldsCover(const QString &fileName);

// Writes the picture as the file's only front cover (pictures already there are replaced); the
// file's other tags stay. A TTagResult (Tags.h): Ok when written, UnsupportedFile for a file
// that takes no cover.
TTagResult WriteCover(const QString &fileName, const TCoverPicture &picture);

// How copying a source's cover into an output went.
enum class TCoverStatus {
    Copied,
    NoCover,     // the source has none (or the output's format takes none): nothing to do
    TooLarge,    // larger than MaxCoverBytes: not copied
    WriteFailed, // the output could not take it; TagResult says why
};

struct TCoverResult
{
    TCoverStatus Status = TCoverStatus::NoCover;
    qint64 Bytes = 0;                      // size of the source's picture
    TTagResult TagResult = TTagResult::Ok; // the result of the write, for WriteFailed
};

// Where the picture of a source TagLib cannot read comes from (Matroska attachments): ffprobe
// and ffmpeg. Empty paths: none.
struct TCoverTools
{
    QString FFprobePath;
    QString FFmpegPath;
};

// Matroska and WebM by the extension (.mkv, .mka, .mk3d, .webm): the sources whose attachments
// are read through ffmpeg.
bool IsMatroskaName(const QString &fileName);

// Reads a Matroska (or other container's) attached picture through ffprobe and ffmpeg: the first
// stream marked as an attached picture, its packet written out unchanged.
std::optional<TCoverPicture> ReadCoverWithFFmpeg(const QString &fileName, const TCoverTools &tools);

// Copies the source's cover into the output, when the output's format takes one. The cover of a
// Matroska source is read through ffmpeg (when tools are given).
TCoverResult CopyCover(const QString &sourceFile, const QString &outputFile,
                       const TCoverTools &tools = {});
