/*
 * Tests cover-picture handling across audio formats. Audio-only outputs are made from one second
 * of the WAV fixture. Sources with a cover come from the fixtures or, for Ogg and Opus, from
 * WriteCover. CopyCover, WriteCover and ReadCover are checked for exact bytes, replacement, absent
 * covers, the size limit and read-only outputs. Files are placed in a temporary folder through
 * Fixtures::CopyTo.
 */
#include "tags/CoverArt.h"
#include "support/Fixtures.h"
#include "tags/Tags.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Md5(const QByteArray &bytes)
{
    // The hex MD5 is a short printable value, so a mismatch prints a digest instead of the whole
    // picture.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file yields an empty array rather than a failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An output as a conversion leaves it: audio only, no picture.
QString BareOutput(const QString &ext)
{
    QStringList args{QStringLiteral("-i"), Fixtures::Wav(), QStringLiteral("-t"),
                     QStringLiteral("1")};
    // The codec is chosen by extension; flac or any other extension gets no -c:a, leaving the
    // container's default encoder.
    if (ext == QLatin1String("mp3"))
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
    else if (ext == QLatin1String("m4a"))
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    else if (ext == QLatin1String("ogg"))
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis");
    else if (ext == QLatin1String("opus"))
        args << QStringLiteral("-c:a") << QStringLiteral("libopus");
    return Fixtures::Make(QStringLiteral("bare_output.") + ext, args);
}

TCoverPicture FixturePicture()
{
    return {FileBytes(Fixtures::CoverPng()), QStringLiteral("image/png"), QString()};
}

// ffmpeg cannot put a picture into Ogg: those sources get theirs from our own writer.
QString SourceWithCover(const QString &ext, const QString &folder)
{
    // mp3, m4a, flac and mka sources come from the fixtures. For ogg and opus, a bare output is
    // copied into folder as source.<ext> and the PNG fixture is written into it.
    if (ext != QLatin1String("ogg") && ext != QLatin1String("opus"))
        return Fixtures::AudioWithCover(ext);
    const QString path = Fixtures::CopyTo(BareOutput(ext), folder, QStringLiteral("source.") + ext);
    EXPECT_EQ(WriteCover(path, FixturePicture()), TTagResult::Ok) << path.toStdString();
    return path;
}

// Explicit ffprobe and ffmpeg paths for CopyCover; the later tests call it without them.
const TCoverTools Tools{Fixtures::FfprobePath(), Fixtures::FfmpegPath()};

} // namespace

// Every source kind into every output kind: the picture arrives byte for byte.
TEST(CoverArt, CopiedByteIdenticalBetweenEveryFormat)
{
    const QByteArray expected = Md5(FileBytes(Fixtures::CoverPng()));
    ASSERT_FALSE(expected.isEmpty());
    // 6 sources by 5 outputs make 30 copies, same-format pairs such as mp3 to mp3 included; mka
    // appears only as a source.
    const QStringList sources{QStringLiteral("mp3"), QStringLiteral("m4a"),  QStringLiteral("flac"),
                              QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("mka")};
    const QStringList outputs{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("flac"),
                              QStringLiteral("ogg"), QStringLiteral("opus")};
    QTemporaryDir dir;
    for (const QString &from : sources) {
        const QString source = SourceWithCover(from, dir.path());
        ASSERT_FALSE(source.isEmpty());
        for (const QString &to : outputs) {
            // Names the pair, e.g. "ogg -> mp3", in any failure of this iteration.
            SCOPED_TRACE((from + QStringLiteral(" -> ") + to).toStdString());
            const QString out =
                Fixtures::CopyTo(BareOutput(to), dir.path(), from + QStringLiteral("_out.") + to);
            // Each output is a fresh copy without a picture, asserted first so that a cover found
            // afterwards can only come from CopyCover.
            ASSERT_FALSE(ReadCover(out).has_value());
            const TCoverResult result = CopyCover(source, out, Tools);
            EXPECT_EQ(result.Status, TCoverStatus::Copied);
            // Bytes reports the copied picture's size, which must equal the PNG fixture's file
            // size.
            EXPECT_EQ(result.Bytes, FileBytes(Fixtures::CoverPng()).size());
            const auto cover = ReadCover(out);
            ASSERT_TRUE(cover.has_value());
            EXPECT_EQ(Md5(cover->Data), expected);
            EXPECT_EQ(cover->MimeType, QStringLiteral("image/png"));
            // The output is still a file TagLib reads, with its audio.
            TTags tags;
            EXPECT_TRUE(tags.LoadFromFile(out));
        }
    }
}

// A second copy replaces the cover rather than adding one, and the output's tags stay.
TEST(CoverArt, WritingReplacesTheCoverAndKeepsTheTags)
{
    QTemporaryDir dir;
    for (const QString &ext : {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("flac"),
                               QStringLiteral("ogg")}) {
        SCOPED_TRACE(ext.toStdString());
        const QString out =
            Fixtures::CopyTo(BareOutput(ext), dir.path(), QStringLiteral("o.") + ext);
        TTags tags;
        tags.SetTag(TagField::Title, QStringLiteral("Kept"));
        ASSERT_EQ(tags.SaveToFile(out, ttAutomatic), TTagResult::Ok);
        TCoverPicture first = FixturePicture();
        // A first cover with other bytes and another type: after the second write, ReadCover must
        // give the second picture's data, not the first's.
        first.Data = QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg");
        first.MimeType = QStringLiteral("image/jpeg");
        ASSERT_EQ(WriteCover(out, first), TTagResult::Ok);
        ASSERT_EQ(WriteCover(out, FixturePicture()), TTagResult::Ok);
        const auto cover = ReadCover(out);
        ASSERT_TRUE(cover.has_value());
        EXPECT_EQ(cover->Data, FixturePicture().Data);
        TTags again;
        ASSERT_TRUE(again.LoadFromFile(out));
        EXPECT_EQ(again.GetTag(TagField::Title), QStringLiteral("Kept"));
    }
}

TEST(CoverArt, NothingToCopyOrNowhereToPutIt)
{
    QTemporaryDir dir;
    const QString mp3 =
        Fixtures::CopyTo(BareOutput(QStringLiteral("mp3")), dir.path(), QStringLiteral("o.mp3"));
    // Sources without a picture: a WAV, a Flash video, a Matroska file without attachment.
    for (const QString &source :
         {Fixtures::Wav(), Fixtures::FlvMp3(), Fixtures::TwoAudioTracks()}) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_EQ(CopyCover(source, mp3, Tools).Status, TCoverStatus::NoCover);
    }
    EXPECT_FALSE(ReadCover(mp3).has_value());

    // WAV takes no cover: the output is not touched.
    const QString wav = Fixtures::CopyTo(Fixtures::Wav(), dir.path(), QStringLiteral("o.wav"));
    // The bytes are compared before and after to show that CopyCover wrote nothing into a format
    // that takes no cover, even from a source that has one.
    const QByteArray before = FileBytes(wav);
    EXPECT_FALSE(OutputHoldsCover(wav));
    EXPECT_EQ(CopyCover(Fixtures::AudioWithCover(QStringLiteral("mp3")), wav).Status,
              TCoverStatus::NoCover);
    EXPECT_EQ(FileBytes(wav), before);
}

TEST(CoverArt, ACoverOver16MegabytesIsLeftOutWithItsCause)
{
    QTemporaryDir dir;
    // ID3v2 holds a picture of any size (a FLAC block ends below 16 MB).
    const QString source =
        Fixtures::CopyTo(BareOutput(QStringLiteral("mp3")), dir.path(), QStringLiteral("big.mp3"));
    TCoverPicture big = FixturePicture();
    // Padding with 0x7f bytes makes the picture exactly MaxCoverBytes + 1 long, one byte over the
    // limit, which Bytes must then report.
    big.Data.append(QByteArray(int(MaxCoverBytes) + 1 - int(big.Data.size()), '\x7f'));
    ASSERT_EQ(WriteCover(source, big), TTagResult::Ok);

    const QString out =
        Fixtures::CopyTo(BareOutput(QStringLiteral("mp3")), dir.path(), QStringLiteral("o.mp3"));
    const TCoverResult result = CopyCover(source, out);
    EXPECT_EQ(result.Status, TCoverStatus::TooLarge);
    EXPECT_EQ(result.Bytes, MaxCoverBytes + 1);
    EXPECT_FALSE(ReadCover(out).has_value());
}

TEST(CoverArt, AReadOnlyOutputIsReportedNotChanged)
{
    QTemporaryDir dir;
    const QString out =
        Fixtures::CopyTo(BareOutput(QStringLiteral("m4a")), dir.path(), QStringLiteral("o.m4a"));
    // Read-only for owner, group and others, so the write fails with ReadOnly and the unchanged
    // bytes show the file was left alone.
    QFile::setPermissions(out, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = FileBytes(out);
    const TCoverResult result = CopyCover(Fixtures::AudioWithCover(QStringLiteral("mp3")), out);
    EXPECT_EQ(result.Status, TCoverStatus::WriteFailed);
    EXPECT_EQ(result.TagResult, TTagResult::ReadOnly);
    EXPECT_EQ(FileBytes(out), before);
}
