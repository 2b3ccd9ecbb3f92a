/*
 * Copies a cover picture from a source audio file to a converted output. ReadCover opens the
 * source through a read-only stream and dispatches on TagLib's concrete file type to pull out one
 * picture, preferring a front cover. ReadCoverWithFFmpeg pulls an attached-picture stream out with
 * ffprobe and ffmpeg for Matroska sources. WriteCover picks the tag format from the output's
 * extension, replaces any pictures there with the given one and saves. CopyCover runs these in
 * that order and reports the picture's size and the write outcome.
 */
#include "tags/CoverArt.h"

#include "base/ConRun.h"
#include "tags/Tags.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggfile.h>
#include <taglib/tfilestream.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <memory>

using namespace TagLib;

namespace {

ByteVector toBytes(const QByteArray &data)
{
    return ByteVector(data.constData(), static_cast<unsigned int>(data.size()));
}

QByteArray fromBytes(const ByteVector &data)
{
    return QByteArray(data.data(), qsizetype(data.size()));
}

TagLib::String toTagLib(const QString &s)
{
    // The text passes through UTF-8 in both directions, so every character survives.
    return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}

QString fromTagLib(const TagLib::String &s)
{
    // to8Bit(true) yields UTF-8, which fromStdString decodes.
    return QString::fromStdString(s.to8Bit(true));
}

QString lowerSuffix(const QString &fileName)
{
    // Only the part after the last dot is used, so song.tar.MP3 gives mp3; a name without a dot
    // gives an empty string.
    return QFileInfo(fileName).suffix().toLower();
}

// The MIME type of a picture by its first bytes, for sources that do not name it (MP4 names a
// format of its own, ffmpeg's attachment streams only a codec).
QString sniffMimeType(const QByteArray &data)
{
    // An empty string comes back when no signature matches, and callers keep that empty MIME type.
    if (data.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    if (data.startsWith("\xFF\xD8"))
        return QStringLiteral("image/jpeg");
    if (data.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    if (data.startsWith("BM"))
        return QStringLiteral("image/bmp");
    // WebP is a RIFF container whose form type sits at bytes 8 to 11.
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}

// ---------------------------------------------------------------- reading

std::optional<TCoverPicture> fromId3v2(ID3v2::Tag *tag)
{
    if (!tag)
        return std::nullopt;
    // Only APIC frames are looked at; frames that are not picture frames, or that carry no data,
    // are skipped.
    const ID3v2::FrameList frames = tag->frameListMap()["APIC"];
    ID3v2::AttachedPictureFrame *chosen = nullptr;
    for (auto *frame : frames) {
        auto *apic = dynamic_cast<ID3v2::AttachedPictureFrame *>(frame);
        if (!apic || apic->picture().isEmpty())
            continue;
        // The first usable picture is kept until a front cover appears, and the first front cover
        // is never replaced: for frames [back, front A, front B] the result is front A.
        if (!chosen || apic->type() == ID3v2::AttachedPictureFrame::FrontCover) {
            const bool wasFront =
                chosen && chosen->type() == ID3v2::AttachedPictureFrame::FrontCover;
            if (!wasFront)
                chosen = apic;
        }
    }
    if (!chosen)
        return std::nullopt;
    return TCoverPicture{fromBytes(chosen->picture()), fromTagLib(chosen->mimeType()),
                         fromTagLib(chosen->description())};
}

std::optional<TCoverPicture> fromFlacPictures(const List<FLAC::Picture *> &pictures)
{
    const FLAC::Picture *chosen = nullptr;
    for (const FLAC::Picture *picture : pictures) {
        if (picture->data().isEmpty())
            continue;
        // Same choice as for ID3v2: the first non-empty picture, replaced only by the first front
        // cover.
        if (!chosen || (picture->type() == FLAC::Picture::FrontCover &&
                        chosen->type() != FLAC::Picture::FrontCover))
            chosen = picture;
    }
    if (!chosen)
        return std::nullopt;
    return TCoverPicture{fromBytes(chosen->data()), fromTagLib(chosen->mimeType()),
                         fromTagLib(chosen->description())};
}

std::optional<TCoverPicture> fromMp4(MP4::File *file)
{
    MP4::Tag *tag = file->tag();
    if (!tag || !tag->contains("covr"))
        return std::nullopt;
    const MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    // Only the first non-empty covr entry is used. Its format field names the type, and a format
    // outside the four named ones falls back to sniffing.
    for (const auto &cover : covers) {
        if (cover.data().isEmpty())
            continue;
        TCoverPicture picture{fromBytes(cover.data()), {}, {}};
        switch (cover.format()) {
        case MP4::CoverArt::PNG:
            picture.MimeType = QStringLiteral("image/png");
            break;
        case MP4::CoverArt::JPEG:
            picture.MimeType = QStringLiteral("image/jpeg");
            break;
        case MP4::CoverArt::GIF:
            picture.MimeType = QStringLiteral("image/gif");
            break;
        case MP4::CoverArt::BMP:
            picture.MimeType = QStringLiteral("image/bmp");
            break;
        default:
            picture.MimeType = sniffMimeType(picture.Data);
            break;
        }
        return picture;
    }
    return std::nullopt;
}

std::optional<TCoverPicture> readFrom(File *file)
{
    // dynamic_cast picks the container. MP3, WAV, AIFF and TrueAudio pictures are read here only
    // from their ID3v2 tag.
    if (auto *f = dynamic_cast<MPEG::File *>(file))
        return f->hasID3v2Tag() ? fromId3v2(f->ID3v2Tag()) : std::nullopt;
    if (auto *f = dynamic_cast<MP4::File *>(file))
        return fromMp4(f);
    // FLAC pictures are looked for in the picture metadata blocks first, then in the Xiph comment.
    // When a Xiph comment exists its answer is returned as it is, so ID3v2 is read only for a file
    // without one.
    if (auto *f = dynamic_cast<FLAC::File *>(file)) {
        if (auto cover = fromFlacPictures(f->pictureList()))
            return cover;
        if (f->hasXiphComment())
            return fromFlacPictures(f->xiphComment()->pictureList());
        return f->hasID3v2Tag() ? fromId3v2(f->ID3v2Tag()) : std::nullopt;
    }
    if (auto *f = dynamic_cast<Ogg::File *>(file)) {
        // Vorbis, Opus and FLAC in Ogg keep pictures in the Xiph comment as FLAC picture blocks.
        auto *xiph = dynamic_cast<Ogg::XiphComment *>(f->tag());
        return xiph ? fromFlacPictures(xiph->pictureList()) : std::nullopt;
    }
    if (auto *f = dynamic_cast<RIFF::WAV::File *>(file))
        return f->hasID3v2Tag() ? fromId3v2(f->ID3v2Tag()) : std::nullopt;
    if (auto *f = dynamic_cast<RIFF::AIFF::File *>(file))
        return f->hasID3v2Tag() ? fromId3v2(f->tag()) : std::nullopt;
    if (auto *f = dynamic_cast<TrueAudio::File *>(file))
        return f->hasID3v2Tag() ? fromId3v2(f->ID3v2Tag()) : std::nullopt;
    return std::nullopt;
}

// ---------------------------------------------------------------- writing

FLAC::Picture *newFlacPicture(const TCoverPicture &picture)
{
    auto *p = new FLAC::Picture; // the file or comment it is added to owns it
    // The type is always front cover, whatever type the source picture had.
    p->setType(FLAC::Picture::FrontCover);
    p->setMimeType(toTagLib(picture.MimeType));
    p->setDescription(toTagLib(picture.Description));
    p->setData(toBytes(picture.Data));
    return p;
}

MP4::CoverArt::Format mp4Format(const TCoverPicture &picture)
{
    // An empty MIME type is sniffed from the data. image/jpg also counts as JPEG, and any other
    // type (WebP, for one) gives Unknown.
    const QString mime =
        picture.MimeType.isEmpty() ? sniffMimeType(picture.Data) : picture.MimeType.toLower();
    if (mime == QLatin1String("image/png"))
        return MP4::CoverArt::PNG;
    if (mime == QLatin1String("image/jpeg") || mime == QLatin1String("image/jpg"))
        return MP4::CoverArt::JPEG;
    if (mime == QLatin1String("image/gif"))
        return MP4::CoverArt::GIF;
    if (mime == QLatin1String("image/bmp"))
        return MP4::CoverArt::BMP;
    return MP4::CoverArt::Unknown;
}

bool writeMp3(MPEG::File &f, const TCoverPicture &picture)
{
    // With create set, a new ID3v2 tag is made when the file has none.
    ID3v2::Tag *tag = f.ID3v2Tag(true);
    // Every old APIC frame is removed, so the tag ends up with this one picture.
    tag->removeFrames("APIC");
    auto *apic = new ID3v2::AttachedPictureFrame; // the tag owns it
    apic->setType(ID3v2::AttachedPictureFrame::FrontCover);
    apic->setMimeType(
        toTagLib(picture.MimeType.isEmpty() ? sniffMimeType(picture.Data) : picture.MimeType));
    apic->setDescription(toTagLib(picture.Description));
    apic->setPicture(toBytes(picture.Data));
    tag->addFrame(apic);
    // Only the ID3v2 tag is saved, as version 2.4; no other tag is stripped and its content is not
    // copied into other tag kinds.
    return f.save(MPEG::File::ID3v2, File::StripNone, ID3v2::v4, File::DoNotDuplicate);
}

bool writeMp4(MP4::File &f, const TCoverPicture &picture)
{
    MP4::CoverArtList covers;
    covers.append(MP4::CoverArt(mp4Format(picture), toBytes(picture.Data)));
    // Setting covr replaces every existing cover with this single one.
    f.tag()->setItem("covr", MP4::Item(covers));
    return f.save();
}

// A FLAC metadata block carries its length in 24 bits.
constexpr unsigned int MaxFlacBlock = 0xFFFFFF;

bool writeFlac(FLAC::File &f, const TCoverPicture &picture)
{
    auto block = std::unique_ptr<FLAC::Picture>(newFlacPicture(picture));
    // The size is checked before removePictures, so a block over 16,777,215 bytes leaves the file
    // untouched; the unique_ptr frees the block on this return.
    if (block->render().size() > MaxFlacBlock)
        return false;
    f.removePictures();
    // release hands ownership to the file only after the check has passed.
    f.addPicture(block.release());
    return f.save();
}

bool writeOgg(File *file, const TCoverPicture &picture)
{
    auto *ogg = dynamic_cast<Ogg::File *>(file);
    auto *xiph = ogg ? dynamic_cast<Ogg::XiphComment *>(ogg->tag()) : nullptr;
    // A non-Ogg file, or an Ogg file whose tag is not a Xiph comment, fails here without changes.
    if (!xiph)
        return false;
    xiph->removeAllPictures();
    xiph->addPicture(newFlacPicture(picture));
    return ogg->save();
}

enum class TCoverKind { None, Mp3, Mp4, Flac, Ogg };

TCoverKind coverKindOf(const QString &fileName)
{
    // The kind comes from the extension alone; the content is checked later, when TagLib opens the
    // file.
    const QString ext = lowerSuffix(fileName);
    if (ext == QLatin1String("mp3"))
        return TCoverKind::Mp3;
    if (ext == QLatin1String("m4a") || ext == QLatin1String("mp4") || ext == QLatin1String("m4b"))
        return TCoverKind::Mp4;
    if (ext == QLatin1String("flac"))
        return TCoverKind::Flac;
    if (ext == QLatin1String("ogg") || ext == QLatin1String("oga") || ext == QLatin1String("opus"))
        return TCoverKind::Ogg;
    return TCoverKind::None;
}

bool isWritable(const QString &fileName)
{
    // Both must hold: QFileInfo reports the file writable, and at least one of the owner, group or
    // other write bits is set.
    constexpr auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileInfo info(fileName);
    return info.isWritable() && (info.permissions() & anyWrite);
}

template <class F>
TTagResult writeTyped(const QByteArray &name, bool (*write)(F &, const TCoverPicture &),
                      const TCoverPicture &picture)
{
    // false skips reading audio properties. Opened by name, TagLib opens for writing when it can,
    // and readOnly() tells when it could not.
    F f(name.constData(), false);
    if (!f.isValid())
        return TTagResult::UnsupportedFile;
    if (f.readOnly())
        return TTagResult::ReadOnly;
    // Any false from the writer, whether from FLAC's size check or a failed save, becomes
    // WriteFailed.
    return write(f, picture) ? TTagResult::Ok : TTagResult::WriteFailed;
}

} // namespace

std::optional<TCoverPicture> ReadCover(const QString &fileName)
{
    // A path that is not a regular file, such as a folder or a missing file, gives no cover.
    if (!QFileInfo(fileName).isFile())
        return std::nullopt;
    // Read through a read-only stream of its own: TagLib opens a named file for writing when it
    // may, and closing that tells folder watchers the source changed.
    FileStream stream(QFile::encodeName(fileName).constData(), true);
    if (!stream.isOpen())
        return std::nullopt;
    // The stream is declared before ref, so it is destroyed after ref and outlives every use
    // TagLib makes of it.
    FileRef ref(&stream, true, AudioProperties::Fast);
    if (ref.isNull() || !ref.file()->isValid())
        return std::nullopt;
    auto cover = readFrom(ref.file());
    // A source can leave the MIME type empty, for example an ID3v2 frame with an empty field. The
    // data's signature fills it in, and it may stay empty.
    if (cover && cover->MimeType.isEmpty())
        cover->MimeType = sniffMimeType(cover->Data);
    return cover;
}

bool IsMatroskaName(const QString &fileName)
{
    static const QStringList exts{QStringLiteral("mkv"), QStringLiteral("mka"),
                                  QStringLiteral("mk3d"), QStringLiteral("webm")};
    // The suffix is compared in lower case, so MKV and mkv both match.
    return exts.contains(lowerSuffix(fileName));
}

bool OutputHoldsCover(const QString &fileName)
{
    return coverKindOf(fileName) != TCoverKind::None;
}

TTagResult WriteCover(const QString &fileName, const TCoverPicture &picture)
{
    if (!QFileInfo(fileName).isFile())
        return TTagResult::FileMissing;
    const TCoverKind kind = coverKindOf(fileName);
    // An unsupported extension and an empty picture both give UnsupportedFile, and nothing is
    // opened for them.
    if (kind == TCoverKind::None || picture.Data.isEmpty())
        return TTagResult::UnsupportedFile;
    if (!isWritable(fileName))
        return TTagResult::ReadOnly;
    // encodeName converts the path to the file system's 8-bit encoding for TagLib's char file
    // names.
    const QByteArray name = QFile::encodeName(fileName);
    switch (kind) {
    case TCoverKind::Mp3:
        return writeTyped<MPEG::File>(name, writeMp3, picture);
    case TCoverKind::Mp4:
        return writeTyped<MP4::File>(name, writeMp4, picture);
    case TCoverKind::Flac:
        return writeTyped<FLAC::File>(name, writeFlac, picture);
    case TCoverKind::Ogg: {
        // Vorbis, Opus or FLAC in Ogg: TagLib tells them apart.
        FileRef ref(name.constData(), false);
        if (ref.isNull() || !ref.file()->isValid())
            return TTagResult::UnsupportedFile;
        if (ref.file()->readOnly())
            return TTagResult::ReadOnly;
        return writeOgg(ref.file(), picture) ? TTagResult::Ok : TTagResult::WriteFailed;
    }
    case TCoverKind::None:
        break;
    }
    return TTagResult::UnsupportedFile;
}

std::optional<TCoverPicture> ReadCoverWithFFmpeg(const QString &fileName, const TCoverTools &tools)
{
    // Both tools are needed, ffprobe to find the stream and ffmpeg to pull it out; any missing
    // piece means no cover.
    if (tools.FFprobePath.isEmpty() || tools.FFmpegPath.isEmpty() || !QFileInfo(fileName).isFile())
        return std::nullopt;
    TConsoleCommand probe;
    probe.Exe = tools.FFprobePath;
    // Asks for each stream's index and its attached_pic disposition, printed as JSON on standard
    // output.
    probe.Arguments = {QStringLiteral("-v"),
                       QStringLiteral("error"),
                       QStringLiteral("-show_entries"),
                       QStringLiteral("stream=index:stream_disposition=attached_pic"),
                       QStringLiteral("-of"),
                       QStringLiteral("json"),
                       QStringLiteral("-i"),
                       fileName};
    QStringList lines;
    const TConsoleRun probed = RunConsoleResult(probe, lines);
    if (!probed.Started() || probed.ExitCode != 0)
        return std::nullopt;
    // Output that is not a JSON object, or has no streams array, yields an empty array, and then
    // no stream matches.
    const QJsonArray streams = QJsonDocument::fromJson(lines.join(QLatin1Char('\n')).toUtf8())
                                   .object()
                                   .value(QStringLiteral("streams"))
                                   .toArray();
    int index = -1;
    for (const auto &value : streams) {
        const QJsonObject stream = value.toObject();
        const QJsonObject disposition = stream.value(QStringLiteral("disposition")).toObject();
        // The first stream flagged attached_pic == 1 is taken. A missing index gives -1, which the
        // next check rejects.
        if (disposition.value(QStringLiteral("attached_pic")).toInt() == 1) {
            index = stream.value(QStringLiteral("index")).toInt(-1);
            break;
        }
    }
    if (index < 0)
        return std::nullopt;

    // The attachment's one packet, written out as it is.
    const QTemporaryDir dir;
    // The temporary folder and the picture file in it are deleted when dir goes out of scope,
    // which is after the data has been read.
    if (!dir.isValid())
        return std::nullopt;
    const QString out = dir.filePath(QStringLiteral("cover.bin"));
    TConsoleCommand extract;
    extract.Exe = tools.FFmpegPath;
    // Copies one frame of that stream without re-encoding into a single image file. -update 1 lets
    // the image2 muxer write one plain file name instead of a numbered sequence, -nostdin keeps
    // ffmpeg off the console input, and -y overwrites.
    extract.Arguments = {QStringLiteral("-v"),
                         QStringLiteral("error"),
                         QStringLiteral("-nostdin"),
                         QStringLiteral("-y"),
                         QStringLiteral("-i"),
                         fileName,
                         QStringLiteral("-map"),
                         QStringLiteral("0:%1").arg(index),
                         QStringLiteral("-c"),
                         QStringLiteral("copy"),
                         QStringLiteral("-frames:v"),
                         QStringLiteral("1"),
                         QStringLiteral("-f"),
                         QStringLiteral("image2"),
                         QStringLiteral("-update"),
                         QStringLiteral("1"),
                         out};
    // lines is reused for the second run, and its content is not looked at.
    lines.clear();
    const TConsoleRun extracted = RunConsoleResult(extract, lines);
    if (!extracted.Started() || extracted.ExitCode != 0)
        return std::nullopt;
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    TCoverPicture picture;
    picture.Data = file.readAll();
    // An empty output file counts as no cover.
    if (picture.Data.isEmpty())
        return std::nullopt;
    // The MIME type comes from the bytes alone, since the probe names only a codec; it stays empty
    // for an unknown format.
    picture.MimeType = sniffMimeType(picture.Data);
    return picture;
}

TCoverResult CopyCover(const QString &sourceFile, const QString &outputFile,
                       const TCoverTools &tools)
{
    TCoverResult result;
    // An output that cannot hold a cover gets the default result, and the source is never read.
    if (!OutputHoldsCover(outputFile))
        return result;
    std::optional<TCoverPicture> cover = ReadCover(sourceFile);
    // Only Matroska keeps pictures TagLib cannot read; asking ffmpeg about every other source
    // without a cover would cost two tool starts per output.
    if (!cover && IsMatroskaName(sourceFile))
        cover = ReadCoverWithFFmpeg(sourceFile, tools);
    if (!cover)
        return result;
    // Bytes is set before the size check, so a TooLarge result still reports how big the picture
    // was.
    result.Bytes = cover->Data.size();
    if (result.Bytes > MaxCoverBytes) {
        result.Status = TCoverStatus::TooLarge;
        return result;
    }
    // Status tells only Copied from WriteFailed; TagResult keeps the detailed reason, such as
    // ReadOnly or UnsupportedFile.
    result.TagResult = WriteCover(outputFile, *cover);
    result.Status =
        result.TagResult == TTagResult::Ok ? TCoverStatus::Copied : TCoverStatus::WriteFailed;
    return result;
}
