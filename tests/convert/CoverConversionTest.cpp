// The cover step of a run: after the encode and the tags, the source's picture goes into the
// output byte for byte; "Copy cover" off and "No metadata" leave none, and a cover over 16 MB is
// left out with a word in the log. The real ffmpeg converts media it made for the test.
#include "DriverRun.h"
#include "convert/Driver.h"
#include "convert/TagWriting.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "support/Fixtures.h"
#include "tags/CoverArt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace {

QByteArray Md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The codec types of the file's streams as ffprobe sees them ("audio", "video").
QStringList StreamTypes(const QString &file)
{
    QProcess probe;
    probe.start(Fixtures::FfprobePath(),
                {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"),
                 QStringLiteral("json"), QStringLiteral("-show_streams"), file});
    probe.waitForFinished(60000);
    QStringList types;
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput())
                                   .object()
                                   .value(QStringLiteral("streams"))
                                   .toArray();
    for (const auto &stream : streams)
        types << stream.toObject().value(QStringLiteral("codec_type")).toString();
    return types;
}

class CoverConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        InitAppParams(m_params, m_tmp.path());
        m_params.AcceptAllMediaFiles = true;
        m_tools = ResolveToolPaths(m_params);
        PrepareControls(m_controls);
        m_controls.Output.OutDirMode = odmCustom;
        m_controls.Output.OutDir = Path(QStringLiteral("out"));
        m_list.SetAddSettings(FileListAddSettingsFromAppParams(m_params));
        m_driver.SetUi(&m_ui);
        QDir().mkpath(Path(QStringLiteral("in")));
    }

    QString Path(const QString &name) const { return m_tmp.filePath(name); }

    void Add(const QString &fixture, const QString &name)
    {
        m_list.AddToList(Fixtures::CopyTo(fixture, Path(QStringLiteral("in")), name), true);
    }

    TConversionResult Run()
    {
        const std::optional<TConversionResult> result = ConvertTest::ConvertToEnd(m_driver);
        if (!result)
            ADD_FAILURE() << "the run did not start";
        return result.value_or(TConversionResult());
    }

    QTemporaryDir m_tmp;
    TAppParams m_params;
    TToolPaths m_tools;
    TMainControls m_controls;
    TFileList m_list;
    TErrorLog m_log;
    TConversionDriver m_driver{m_list, m_controls, m_params, m_tools, m_log};
    TConversionUi m_ui;
};

} // namespace

// MP3, M4A, FLAC and Matroska sources with a PNG cover, to every output format that holds a
// cover and as their own stream: the cover's bytes arrive unchanged.
TEST_F(CoverConversionTest, TheSourcesCoverReachesTheOutputByteForByte)
{
    const QByteArray expected = Md5(FileBytes(Fixtures::CoverPng()));
    struct TCase
    {
        const char *source;
        int format;
        const char *output;
    };
    const TCase cases[] = {
        {"mp3", ofMp3, "with_cover_mp3.mp3"},        {"m4a", ofMp3, "with_cover_m4a.mp3"},
        {"mka", ofMp3, "with_cover_mka.mp3"},        {"m4a", ofExtract, "with_cover_m4a.m4a"},
        {"flac", ofExtract, "with_cover_flac.flac"}, {"mp3", ofOpus, "with_cover_mp3.opus"},
        {"m4a", ofFlac, "with_cover_m4a.flac"},      {"flac", ofAac, "with_cover_flac.m4a"},
        {"mka", ofVorbis, "with_cover_mka.ogg"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.output);
        m_list.ClearFileList();
        const QString ext = QString::fromLatin1(c.source);
        Add(Fixtures::AudioWithCover(ext),
            QStringLiteral("with_cover_") + ext + QLatin1Char('.') + ext);
        m_controls.Encoder.OutputFormat = c.format;
        const TConversionResult r = Run();
        ASSERT_TRUE(r.Succeeded());
        EXPECT_EQ(r.WarningCount, 0);
        const QString out = Path(QStringLiteral("out/")) + QString::fromLatin1(c.output);
        const auto cover = ReadCover(out);
        ASSERT_TRUE(cover.has_value()) << out.toStdString();
        EXPECT_EQ(Md5(cover->Data), expected);
        TTagRec tags;
        ReadFileTags(out, tags);
        EXPECT_EQ(tags.Title, QString::fromUtf8(Fixtures::TagTitle));
    }
}

// "Copy cover" off: the encode itself (-vn) leaves the picture out, so the output holds audio
// alone. "No metadata": neither tags nor cover, whatever the check box says.
TEST_F(CoverConversionTest, CopyCoverOffAndNoMetadataLeaveNoCover)
{
    Add(Fixtures::AudioWithCover(QStringLiteral("mp3")), QStringLiteral("song.mp3"));
    for (const auto &[format, name] :
         {std::pair{int(ofMp3), "song.mp3"}, std::pair{int(ofFlac), "song.flac"},
          std::pair{int(ofOpus), "song.opus"}}) {
        SCOPED_TRACE(name);
        const QString out = Path(QStringLiteral("out/")) + QString::fromLatin1(name);
        m_controls.Encoder.OutputFormat = format;
        m_controls.Tags.TagSettings = tsCopyFromSource;

        m_controls.Encoder.CopyCover = false;
        ASSERT_TRUE(Run().Succeeded());
        EXPECT_FALSE(ReadCover(out).has_value());
        EXPECT_EQ(StreamTypes(out), QStringList{QStringLiteral("audio")});
        TTagRec tags;
        ReadFileTags(out, tags);
        EXPECT_EQ(tags.Title, QString::fromUtf8(Fixtures::TagTitle));

        QFile::remove(out);
        m_controls.Encoder.CopyCover = true;
        m_controls.Tags.TagSettings = tsNoMetadata;
        ASSERT_TRUE(Run().Succeeded());
        EXPECT_FALSE(ReadCover(out).has_value());
        EXPECT_EQ(StreamTypes(out), QStringList{QStringLiteral("audio")});
        ReadFileTags(out, tags);
        EXPECT_EQ(tags, TTagRec());
    }
}

// A cover over 16 MB: the output is made and tagged without it, and the log says why.
TEST_F(CoverConversionTest, ACoverOver16MegabytesIsLoggedNotCopied)
{
    const QString source = Fixtures::CopyTo(Fixtures::AudioWithCover(QStringLiteral("mp3")),
                                            Path(QStringLiteral("in")), QStringLiteral("big.mp3"));
    TCoverPicture big{FileBytes(Fixtures::CoverPng()), QStringLiteral("image/png"), QString()};
    big.Data.append(QByteArray(int(MaxCoverBytes) + 1 - int(big.Data.size()), '\x7f'));
    ASSERT_EQ(WriteCover(source, big), TTagResult::Ok);
    m_list.AddToList(source, true);

    const TConversionResult r = Run();
    ASSERT_TRUE(r.Succeeded());
    EXPECT_EQ(r.WarningCount, 1);
    const QString out = Path(QStringLiteral("out/big.mp3"));
    EXPECT_FALSE(ReadCover(out).has_value());
    const QString text = m_log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("The output \"") + out +
                              QStringLiteral("\" was made without the cover picture of its "
                                             "source: at 16 777 217 bytes the picture is larger "
                                             "than 16 MB.")))
        << text.toStdString();
}

// Audio files of extensions outside the media list convert like any other once listed.
TEST_F(CoverConversionTest, AudioFilesOfOtherTypesConvert)
{
    for (const QString &ext : {QStringLiteral("aif"), QStringLiteral("wv"), QStringLiteral("spx")})
        Add(Fixtures::AudioOfType(ext), QStringLiteral("sound_") + ext + QLatin1Char('.') + ext);
    ASSERT_EQ(m_list.rowCount(), 3);
    ASSERT_TRUE(Run().Succeeded());
    for (const char *name : {"sound_aif.mp3", "sound_wv.mp3", "sound_spx.mp3"}) {
        SCOPED_TRACE(name);
        const QString out = Path(QStringLiteral("out/")) + QString::fromLatin1(name);
        EXPECT_EQ(StreamTypes(out), QStringList{QStringLiteral("audio")});
    }
}
