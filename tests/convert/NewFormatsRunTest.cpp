// Whole runs of the driver into each format that came after MP3, WAV and the extracted stream:
// a tagged file and a file with chapters go through the real ffmpeg and TagLib; ffprobe checks
// each output's codec and length, TagLib reads its tags back.
#include "ConvertTestUtil.h"
#include "DriverRun.h"
#include "convert/Driver.h"
#include "convert/TagWriting.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "settings/OutputFormats.h"
#include "support/Fixtures.h"
#include "support/TextFiles.h"
#include "tags/Tags.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One instance of the suite: the format value set on the encoder controls, the file extension the
// outputs get, and the codec name ffprobe has to report for them.
struct TFormatCase
{
    // Goes into m_controls.Encoder.OutputFormat and into ModernFormatCodec, which gives the "-c:a"
    // value the tests look for in tags and in the batch script.
    int Format;
    const char *Ext;   // with the dot
    const char *Codec; // ffprobe's codec name of the output
};

// Lets gtest print a parameter by its extension in failure messages instead of as raw bytes.
std::ostream &operator<<(std::ostream &os, const TFormatCase &c)
{
    return os << c.Ext;
}

// Holds what ProbeFile reads from ffprobe's JSON; a failed or timed-out probe leaves every field
// at its default, so the tests' expectations fail instead of crashing.
struct TProbe
{
    // The codec of the first audio stream only; it stays empty when the file has no audio stream.
    QString Codec;
    // Comes from format.duration, which ffprobe writes as a JSON string; a missing value becomes
    // 0.
    double Seconds = 0;
    int AudioStreams = 0;
    // Attached pictures such as cover art count as video streams, so the expectation of zero
    // checks that no picture went into the output.
    int VideoStreams = 0; // pictures included
};

TProbe ProbeFile(const QString &file)
{
    QProcess p;
    p.start(Fixtures::FfprobePath(),
            {"-v", "error", "-show_streams", "-show_format", "-of", "json", file});
    // The result is not checked: on a timeout the output read below is partial, does not parse as
    // JSON, and gives an empty object.
    p.waitForFinished(60000);
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    TProbe r;
    r.Seconds = root["format"].toObject()["duration"].toString().toDouble();
    for (const QJsonValue v : root["streams"].toArray()) {
        const QJsonObject s = v.toObject();
        if (s["codec_type"] == "video")
            ++r.VideoStreams;
        if (s["codec_type"] != "audio")
            continue;
        // The post-increment counts every audio stream, but only the first one, seen while the
        // count is still zero, sets Codec.
        if (r.AudioStreams++ == 0)
            r.Codec = s["codec_name"].toString();
    }
    return r;
}

// The length of the source's decoded audio, which the output must keep.
double AudioSeconds(const QString &file, const QString &scratchWav)
{
    QProcess p;
    // "-vn" drops video and pictures, and "-y" lets later calls reuse the same scratch path; the
    // length of the decoded WAV is what gets compared, not the source container's own duration.
    p.start(Fixtures::FfmpegPath(), {"-v", "error", "-y", "-i", file, "-vn", scratchWav});
    p.waitForFinished(60000);
    return ProbeFile(scratchWav).Seconds;
}

class NewFormatsRun : public ::testing::TestWithParam<TFormatCase>
{
protected:
    // The order matters: the params are set under the temporary folder before the tool paths are
    // resolved from them, and the add settings are set before any file goes into the list.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        InitAppParams(m_params, m_tmp.path());
        m_tools = ResolveToolPaths(m_params);
        PrepareControls(m_controls);
        // A custom output folder, so the OutDir that Run sets decides where the outputs go.
        m_controls.Output.OutDirMode = odmCustom;
        m_controls.Encoder.OutputFormat = GetParam().Format;
        m_list.SetAddSettings(FileListAddSettingsFromAppParams(m_params));
        m_driver.SetUi(&m_ui);
        QDir().mkpath(Path("in"));
        // The copied names "tagged" and "talk" are the ones Outputs builds the expected paths
        // from.
        m_tagged = Fixtures::CopyTo(Fixtures::FlvMp3(), Path("in"), QStringLiteral("tagged.flv"));
        m_chapters =
            Fixtures::CopyTo(Fixtures::F4vChapters(), Path("in"), QStringLiteral("talk.f4v"));
        // Its file row comes checked and gives one output; with the three chapter rows, each run
        // makes four files.
        m_list.AddToList(m_tagged, true);
        m_list.AddToList(m_chapters, true); // the chapter rows come checked, the file row not
    }

    QString Path(const char *name) const { return m_tmp.filePath(QString::fromUtf8(name)); }

    // Runs the checked rows into the folder and returns it.
    QString Run(const char *folder)
    {
        const QString out = Path(folder);
        m_controls.Output.OutDir = out;
        // EXPECT is used because gtest's ASSERT macros only work in functions returning void; an
        // empty optional is replaced by a default result so the checks that follow still run and
        // report.
        const std::optional<TConversionResult> run = ConvertTest::ConvertToEnd(m_driver);
        EXPECT_TRUE(run);
        const TConversionResult r = run.value_or(TConversionResult());
        EXPECT_TRUE(r.Succeeded());
        EXPECT_EQ(r.ErrorCount, 0);
        EXPECT_EQ(r.WarningCount, 0);
        return out;
    }

    // The output of the tagged file and of the three chapters, in that order.
    QStringList Outputs(const QString &out) const
    {
        const QString ext = QString::fromUtf8(GetParam().Ext);
        // For example, with ".opus" the first chapter gives "<out>/talk - 01 - <first chapter
        // title>.opus"; arg(i + 1, 2, 10, '0') pads the number to two digits.
        QStringList files{out + QStringLiteral("/tagged") + ext};
        for (int i = 0; i < 3; ++i)
            files << out +
                         QStringLiteral("/talk - %1 - %2")
                             .arg(i + 1, 2, 10, QLatin1Char('0'))
                             .arg(QString::fromUtf8(Fixtures::ChapterTitles[i])) +
                         ext;
        return files;
    }

    QTemporaryDir m_tmp;
    TAppParams m_params;
    TToolPaths m_tools;
    TMainControls m_controls;
    TFileList m_list;
    TErrorLog m_log;
    // m_driver takes references to the members above it, so it has to stay declared after them, or
    // it would be given members that are not constructed yet.
    TConversionDriver m_driver{m_list, m_controls, m_params, m_tools, m_log};
    TConversionUi m_ui;
    QString m_tagged;
    QString m_chapters;
};

TEST_P(NewFormatsRun, CodecLengthChaptersAndCopiedTags)
{
    const QString out = Run("copy");
    const QStringList files = Outputs(out);
    // Exactly four files, so no temporary file or extra picture file is left beside the outputs;
    // the message lists what the folder does hold.
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), files.size())
        << QDir(out).entryList(QDir::Files).join(u' ').toStdString();
    // The tagged output keeps its source's decoded length, and each fixture chapter lasts 3 s; all
    // are checked to within 0.05 s.
    const double lengths[] = {AudioSeconds(m_tagged, Path("reference.wav")), 3.0, 3.0, 3.0};
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        // A missing output ends the whole test, as there would be nothing to probe.
        ASSERT_TRUE(QFileInfo::exists(files[i]));
        const TProbe p = ProbeFile(files[i]);
        EXPECT_EQ(p.Codec, QString::fromUtf8(GetParam().Codec));
        EXPECT_EQ(p.AudioStreams, 1);
        EXPECT_EQ(p.VideoStreams, 0);
        EXPECT_NEAR(p.Seconds, lengths[i], 0.05);
    }
    TTagRec tags;
    // With the default tag settings, the source's title, artist and album have to be copied into
    // the output.
    ReadFileTags(files[0], tags);
    EXPECT_EQ(tags.Title, QString::fromUtf8(Fixtures::TagTitle));
    EXPECT_EQ(tags.Artist, QString::fromUtf8(Fixtures::TagArtist));
    EXPECT_EQ(tags.Album, QString::fromUtf8(Fixtures::TagAlbum));
}

TEST_P(NewFormatsRun, CustomTagsWithAutoNumberingAndNoMetadata)
{
    m_controls.Tags.TagSettings = tsCustom;
    m_controls.Tags.Artist = QStringLiteral("Panel Artist");
    m_controls.Tags.Title.clear(); // chapters get their own titles
    m_controls.Tags.AutoNumbering = true;
    m_controls.Tags.AddEncoderInfo = true;
    // Every output has to carry the panel artist and the encoder settings.
    const QStringList custom = Outputs(Run("custom"));
    struct TExpected
    {
        QString Title, TrackNo, TrackCount;
    };
    // The tagged file has no title because the panel title is cleared, and it is numbered 1 with a
    // count of 5; each chapter gets its own title, its position as number and no count.
    const TExpected expected[] = {{{}, "1", "5"},
                                  {Fixtures::ChapterTitles[0], "1", {}},
                                  {Fixtures::ChapterTitles[1], "2", {}},
                                  {Fixtures::ChapterTitles[2], "3", {}}};
    for (int i = 0; i < custom.size(); ++i) {
        SCOPED_TRACE(custom[i].toStdString());
        TTagRec tags;
        ReadFileTags(custom[i], tags);
        EXPECT_EQ(tags.Artist, QStringLiteral("Panel Artist"));
        EXPECT_EQ(tags.Title, expected[i].Title);
        EXPECT_EQ(tags.TrackNo, expected[i].TrackNo);
        EXPECT_EQ(tags.TrackCount, expected[i].TrackCount);
        EXPECT_TRUE(tags.EncoderSettings.contains(QStringLiteral("-c:a ") +
                                                  ModernFormatCodec(GetParam().Format)))
            << tags.EncoderSettings.toStdString();
    }

    // A second run in the same fixture, into another folder, with all metadata turned off.
    m_controls.Tags.TagSettings = tsNoMetadata;
    for (const QString &file : Outputs(Run("none"))) {
        SCOPED_TRACE(file.toStdString());
        TTags tags;
        // The file has to load, so an empty tag set means no fields were written, not that reading
        // failed.
        EXPECT_TRUE(tags.LoadFromFile(file));
        EXPECT_TRUE(tags.IsEmpty()) << tags.Fields().size();
    }
}

// The batch script holds the same commands: run by the shell, it makes the same outputs.
TEST_P(NewFormatsRun, BatchScriptMakesTheSameOutputs)
{
    const QString out = Path("script-out");
    m_controls.Output.OutDir = out;
    const QString script = Path("convert.sh");
    // The callback saves the batch script instead of converting; BatchWritten confirms the script
    // was written.
    const std::optional<TConversionResult> run = ConvertTest::RunDriverToEnd(
        m_driver, [&] { return m_driver.SaveBatchScript(script, TBatchFormat::Script); });
    ASSERT_TRUE(run);
    ASSERT_TRUE(run->BatchWritten);
    const QString codec = QStringLiteral("-c:a ") + ModernFormatCodec(GetParam().Format);
    EXPECT_TRUE(TestFiles::ReadText(script).contains(codec));

    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {script});
    // Closing stdin means anything in the script that reads input gets end of file instead of
    // waiting until the timeout.
    sh.closeWriteChannel();
    ASSERT_TRUE(sh.waitForFinished(120000));
    // Only the codec is checked here; the other tests cover length and tags.
    for (const QString &file : Outputs(out)) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(ProbeFile(file).Codec, QString::fromUtf8(GetParam().Codec));
    }
}

const TFormatCase FormatCases[] = {{ofOpus, ".opus", "opus"},
                                   {ofFlac, ".flac", "flac"},
                                   {ofAac, ".m4a", "aac"},
                                   {ofVorbis, ".ogg", "vorbis"}};

INSTANTIATE_TEST_SUITE_P(Formats, NewFormatsRun, ::testing::ValuesIn(FormatCases),
                         [](const testing::TestParamInfo<TFormatCase> &param) {
                             // Skipping the leading dot gives test names like "opus" and "m4a",
                             // since gtest names cannot hold a dot.
                             return std::string(param.param.Ext + 1);
                         });

} // namespace
