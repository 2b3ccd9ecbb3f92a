/*
 * Adds real media files to a TFileList under each analysis mode and reads the resulting cells.
 * Streams, sizes, tags, chapters and status are checked, and chapter files are split into a file
 * row and chapter rows. Some inputs are generated here by running ffmpeg. Unreadable files and
 * missing analysis tools must still yield a listed "Ready" row. The last tests call the text and
 * size helpers directly with fixed values.
 */
#include "FileListTestUtil.h"

#include "filelist/FileListAdd.h"
#include "media/VideoFileInfo.h"

#include <QProcess>

using namespace FileListTest;

namespace {

// Media made here with the real ffmpeg: an MP3 with ID3 tags (TagLib reads them) and an MP4 with
// a single chapter.
QString RunFfmpeg(const QStringList &args)
{
    // Merged channels so that ffmpeg's error output reaches the returned text.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Fixtures::FfmpegPath(),
            QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + args);
    // Waits up to 120 seconds. An empty return means success; on a timeout or a non-zero exit
    // code, the output is returned with a marker.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAll()) + QStringLiteral(" (ffmpeg failed)");
    return {};
}

QString MakeTaggedMp3(const QString &path)
{
    // A 2-second 440 Hz tone encoded as MP3 with tags; the list is expected to show track "3/12"
    // as "3 / 12".
    const QString error =
        RunFfmpeg({"-f",        "lavfi",        "-i",        "sine=frequency=440:duration=2",
                   "-c:a",      "libmp3lame",   "-b:a",      "96k",
                   "-metadata", "title=Song",   "-metadata", "artist=Band",
                   "-metadata", "album=Record", "-metadata", "date=2001",
                   "-metadata", "genre=Jazz",   "-metadata", "track=3/12",
                   path});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return path;
}

QString MakeOneChapterF4v(const QString &path)
{
    const QString meta = path + QStringLiteral(".ffmeta");
    // One chapter from 0 to 2000 ms, in ffmpeg's metadata format; "-map_chapters 1" takes it from
    // that second input.
    MakeFile(meta, ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=Only\n");
    const QString error =
        RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-i", meta, "-map", "0:a",
                   "-map_chapters", "1", "-c:a", "aac", "-f", "mp4", path});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return path;
}

class FileListAnalysis : public ListFixture
{};

// Quick and full analysis must agree on the FLV/MP3 fixture, with a duration of about 5000 ms
// (±150).
TEST_F(FileListAnalysis, QuickAndFullAnalysisFillTheStreamColumns)
{
    for (TFileAnalysis mode : {faQuick, faFull}) {
        SCOPED_TRACE(int(mode));
        list.ClearFileList();
        SetMode(mode);
        list.AddToList(Fixtures::FlvMp3(), true);
        ASSERT_EQ(list.rowCount(), 1);
        EXPECT_NEAR(list.CellFloat(0, colDuration), 5000, 150);
        EXPECT_EQ(list.CellText(0, colAudioCodec), QStringLiteral("MP3"));
        EXPECT_EQ(list.CellInt(0, colAudioBitrate), 128);
        EXPECT_EQ(list.CellInt(0, colAudioChannels), 2);
        EXPECT_EQ(list.CellInt(0, colAudioSampling), 44100);
        EXPECT_GT(list.CellInt64(0, colAudioStreamSize), 0);
        EXPECT_TRUE(list.CellText(0, colAudio).startsWith(QLatin1String("MP3, 128 kbit/s")))
            << list.CellText(0, colAudio).toStdString();
        EXPECT_TRUE(list.CellText(0, colAudio).endsWith(QLatin1String(", Channels: 2")));
        EXPECT_TRUE(list.CellText(0, colVideo).contains(QLatin1String("160 x 120")))
            << list.CellText(0, colVideo).toStdString();
        // The size cell is the file's size on disk, and a plain file has menu 0 and stays active.
        EXPECT_EQ(list.CellInt64(0, colSize), QFileInfo(Fixtures::FlvMp3()).size());
        EXPECT_EQ(list.CellText(0, colStatus), QStringLiteral("Ready"));
        EXPECT_EQ(list.CellInt(0, colMenu), 0);
        EXPECT_TRUE(list.CellBool(0, colActive));
    }
}

TEST_F(FileListAnalysis, TagsOfTheSource)
{
    SetMode(faQuick, true);
    const QString mp3 = MakeTaggedMp3(Path(QStringLiteral("tagged.mp3")));
    // The .mp3 and the .mkv below are added with SetMode's second argument set to true.
    list.AddToList(mp3, true);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.CellText(0, colTagTitle), QStringLiteral("Song"));
    EXPECT_EQ(list.CellText(0, colTagArtist), QStringLiteral("Band"));
    EXPECT_EQ(list.CellText(0, colTagAlbum), QStringLiteral("Record"));
    EXPECT_EQ(list.CellText(0, colTagYear), QStringLiteral("2001"));
    EXPECT_EQ(list.CellText(0, colTagGenre), QStringLiteral("Jazz"));
    EXPECT_EQ(list.CellText(0, colTagTrackNo), QStringLiteral("3 / 12"));

    // Without analysis nothing is read.
    list.ClearFileList();
    // With faNone the file is still listed, but its tag cells stay empty and the duration is 0.
    SetMode(faNone, true);
    list.AddToList(mp3, true);
    EXPECT_TRUE(list.CellText(0, colTagTitle).isEmpty());
    EXPECT_EQ(list.CellFloat(0, colDuration), 0.0);
}

// TagLib reads no tag from an FLV or a Matroska file: their own metadata, as the MediaInfo
// analysis read it, fills the tag columns.
TEST_F(FileListAnalysis, ContainerTagsOfFilesTagLibCannotRead)
{
    for (TFileAnalysis mode : {faQuick, faFull}) {
        SCOPED_TRACE(int(mode));
        list.ClearFileList();
        SetMode(mode);
        list.AddToList(Fixtures::FlvMp3(), true);
        ASSERT_EQ(list.rowCount(), 1);
        EXPECT_EQ(list.CellText(0, colTagTitle), QString::fromUtf8(Fixtures::TagTitle));
        EXPECT_EQ(list.CellText(0, colTagArtist), QString::fromUtf8(Fixtures::TagArtist));
        EXPECT_EQ(list.CellText(0, colTagAlbum), QString::fromUtf8(Fixtures::TagAlbum));
        EXPECT_EQ(list.CellText(0, colTagYear), QString::fromUtf8(Fixtures::TagDate));
        EXPECT_EQ(list.CellText(0, colTagGenre), QString::fromUtf8(Fixtures::TagGenre));
        // The FLV fixture carries no track number, so that column stays empty.
        EXPECT_TRUE(list.CellText(0, colTagTrackNo).isEmpty());
    }

    const QString mkv = Path(QStringLiteral("tagged.mkv"));
    // Copies the fixture's audio into Matroska with no video, replacing the title and adding a
    // track. The artist must still come through from the source's metadata.
    const QString error = RunFfmpeg({"-i", Fixtures::FlvMp3(), "-vn", "-c:a", "copy", "-metadata",
                                     "track=3/12", "-metadata", "title=Other", mkv});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    list.ClearFileList();
    SetMode(faQuick, true);
    list.AddToList(mkv, true);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.CellText(0, colTagTitle), QStringLiteral("Other"));
    EXPECT_EQ(list.CellText(0, colTagArtist), QString::fromUtf8(Fixtures::TagArtist));
    EXPECT_EQ(list.CellText(0, colTagTrackNo), QStringLiteral("3 / 12"));

    // Without analysis nothing is read.
    list.ClearFileList();
    SetMode(faNone);
    list.AddToList(Fixtures::FlvMp3(), true);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_TRUE(list.CellText(0, colTagTitle).isEmpty());
    EXPECT_TRUE(list.CellText(0, colTagArtist).isEmpty());
}

TEST_F(FileListAnalysis, FileWithThreeChaptersIsSplit)
{
    const QString f4v = Fixtures::F4vChapters();
    const qint64 size = QFileInfo(f4v).size();
    for (TFileAnalysis mode : {faQuick, faFull}) {
        SCOPED_TRACE(int(mode));
        list.ClearFileList();
        SetMode(mode);
        list.AddToList(f4v, true);
        // One file row and three chapter rows. The file row is inactive, with menu 1 and chapter
        // count 3. Chapter i runs from i*3000 to (i+1)*3000 ms.
        ASSERT_EQ(list.rowCount(), 4);
        EXPECT_FALSE(list.CellBool(0, colActive));
        EXPECT_EQ(list.CellInt(0, colMenu), 1);
        EXPECT_EQ(list.CellInt(0, colChapterCount), 3);
        EXPECT_EQ(list.DisplayText(0, colMenu), QStringLiteral("Yes"));
        EXPECT_FALSE(list.IsChapterRow(0));
        const double fileDuration = list.CellFloat(0, colDuration);
        EXPECT_NEAR(fileDuration, 9000, 150);
        for (int i = 0; i < 3; ++i) {
            const int row = i + 1;
            SCOPED_TRACE(row);
            EXPECT_TRUE(list.IsChapterRow(row));
            EXPECT_TRUE(list.CellBool(row, colActive));
            EXPECT_EQ(list.CellInt(row, colNo), row + 1);
            EXPECT_EQ(list.CellInt(row, colChapterNo), i + 1);
            EXPECT_EQ(list.CellText(row, colChapterTitle),
                      QString::fromUtf8(Fixtures::ChapterTitles[i]));
            EXPECT_EQ(list.CellInt(row, colChapterStart), i * 3000);
            EXPECT_EQ(list.CellInt(row, colChapterEnd), (i + 1) * 3000);
            EXPECT_EQ(list.CellInt(row, colDuration), 3000);
            // Each chapter's size is estimated from its share of the duration, about a third of
            // the file (within 2%). Names are indented by eight spaces, and GetNgFullFileName
            // returns the path without them.
            EXPECT_EQ(list.CellInt64(row, colSize), EstimateChapterSize(size, fileDuration, 3000));
            EXPECT_NEAR(double(list.CellInt64(row, colSize)), size / 3.0, size * 0.02);
            EXPECT_EQ(list.CellText(row, colFileName), QStringLiteral("        f4v_chapters.f4v"));
            EXPECT_EQ(list.CellText(row, colFullFileName), QStringLiteral("        ") + f4v);
            EXPECT_EQ(list.GetNgFullFileName(row), f4v);
            EXPECT_EQ(list.CellText(row, colStatus), QStringLiteral("Ready"));
            EXPECT_EQ(list.DisplayText(row, colChapterStart),
                      QStringList({"00:00:00", "00:00:03", "00:00:06"})[i]);
        }
        // Its chapters keep the file on the list even without the file row.
        list.removeRows(0, 1);
        list.AddToList(f4v, true);
        EXPECT_EQ(list.rowCount(), 3);
    }
}

TEST_F(FileListAnalysis, NoSplitWithoutChaptersOrWhenSwitchedOff)
{
    const struct
    {
        TFileAnalysis mode;
        bool split;
    } cases[] = {{faQuick, false}, {faFull, false}, {faNone, true}};
    for (const auto &c : cases) {
        list.ClearFileList();
        SetMode(c.mode, false, c.split);
        list.AddToList(Fixtures::F4vChapters(), true);
        ASSERT_EQ(list.rowCount(), 1);
        EXPECT_TRUE(list.CellBool(0, colActive));
        EXPECT_EQ(list.CellInt(0, colMenu), 0);
        EXPECT_EQ(list.CellInt(0, colChapterCount), 0);
    }
    // A single chapter does not split.
    list.ClearFileList();
    SetMode(faQuick);
    list.AddToList(MakeOneChapterF4v(Path(QStringLiteral("one.f4v"))), true);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_TRUE(list.CellBool(0, colActive));
    EXPECT_EQ(list.CellInt(0, colMenu), 0);
}

TEST_F(FileListAnalysis, UnreadableMediaIsStillListed)
{
    for (TFileAnalysis mode : {faQuick, faFull}) {
        list.ClearFileList();
        SetMode(mode);
        // A zero-byte file and a corrupt file must both still be listed as Ready with empty stream
        // cells; the corrupt one's size is 64 * 1024 = 65536 bytes.
        list.AddToList(Fixtures::ZeroByte(), true);
        list.AddToList(Fixtures::Corrupt(), true);
        ASSERT_EQ(list.rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(list.CellText(row, colStatus), QStringLiteral("Ready"));
            EXPECT_TRUE(list.CellText(row, colAudioCodec).isEmpty());
            EXPECT_EQ(list.CellInt(row, colAudioBitrate), 0);
        }
        EXPECT_EQ(list.CellInt64(1, colSize), 64 * 1024);
    }
    // Missing tools leave the analysis empty as well.
    TFileListAddSettings s;
    s.FileAnalysis = faFull;
    s.MediaInfoDll = Path(QStringLiteral("no-such-lib.so"));
    s.FFmpegPath = Path(QStringLiteral("no-ffmpeg"));
    s.FFprobePath = Path(QStringLiteral("no-ffprobe"));
    list.ClearFileList();
    list.SetAddSettings(s);
    list.AddToList(Fixtures::F4vChapters(), true);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.CellFloat(0, colDuration), 0.0);
    EXPECT_EQ(list.CellText(0, colStatus), QStringLiteral("Ready"));
}

TEST(FileListCells, AudioCodecText)
{
    const struct
    {
        const char *codec, *profile, *shown;
    } cases[] = {
        {"MPEG Audio - Version 1", "Layer 3", "MP3"},
        {"MPEG Audio - Version 1", "Layer 2", "MPEG Audio - Version 1"},
        {"MPEG Audio - Version 2", "Layer 3", "MPEG Audio - Version 2"},
        {"MPEG Audio (MP3)", "", "MP3"},
        {"WMA - Version 2 (Windows Media Audio)", "", "WMA - Version 2"},
        {" AAC ", "LC", "AAC"},
        {"", "", ""},
    };
    // Only MPEG Version 1 with Layer 3, or a name ending in "(MP3)", becomes "MP3". Any other
    // parenthesised description is cut off, and the text is trimmed.
    for (const auto &c : cases)
        EXPECT_EQ(AudioCodecText(QString::fromUtf8(c.codec), QString::fromUtf8(c.profile)),
                  QString::fromUtf8(c.shown))
            << c.codec;
}

TEST(FileListCells, AudioAndVideoSummaries)
{
    auto info = std::make_unique<TVideoFileInfo>();
    const TFileListTexts texts;
    const struct
    {
        const char *codec;
        int bitrate;
        const char *mode;
        int channels;
        const char *summary;
    } cases[] = {
        {"AAC", 0, "", 0, "AAC"},
        {"", 128, "", 0, "128 kbit/s"},
        {"AAC", 128, "CBR", 2, "AAC, 128 kbit/s CBR, Channels: 2"},
        {"PCM", 1411, "", 2, "PCM, 1 411 kbit/s, Channels: 2"},
        {"", 0, "", 1, "Channels: 1"},
        {"AAC", -5, "VBR", 0, "AAC"},
        {"", 0, "", 0, ""},
    };
    // Parts are joined with ", ". Bitrate appears only when positive, with a space between
    // thousands (1411 becomes "1 411"), and the mode follows it. Channels appear only when above
    // 0.
    for (const auto &c : cases) {
        // The info is reset before each case, so fields from the previous case cannot carry over.
        ClearVideoFileInfo(*info);
        TAudioStreamInfo &a = info->AudioStreams[0];
        a.Codec = QString::fromUtf8(c.codec);
        a.Bitrate = c.bitrate;
        a.BitrateMode = QString::fromUtf8(c.mode);
        a.Channels = quint8(c.channels);
        EXPECT_EQ(AudioSummaryText(*info, texts), QString::fromUtf8(c.summary)) << c.summary;
    }

    ClearVideoFileInfo(*info);
    TVideoStreamInfo &v = info->VideoStreams[0];
    v.Codec = QStringLiteral("AVC");
    v.Bitrate = 1500;
    v.Width = 1920;
    v.Height = 1080;
    // The video summary is codec, bitrate and "width x height", with the same thousands spacing
    // (1920 becomes "1 920").
    EXPECT_EQ(VideoSummaryText(*info), QStringLiteral("AVC, 1 500 kbit/s, 1 920 x 1 080"));
    v.Codec.clear();
    v.Bitrate = -3;
    v.Height = 0;
    // A height of 0 drops the size, so with no codec and a negative bitrate the summary is empty.
    EXPECT_EQ(VideoSummaryText(*info), QString());
    v.Height = 480;
    v.Width = 640;
    EXPECT_EQ(VideoSummaryText(*info), QStringLiteral(", 640 x 480"));
}

TEST(FileListCells, ChapterSizeEstimate)
{
    const struct
    {
        qint64 fileSize;
        double duration;
        qint32 chapter;
        qint64 size;
    } cases[] = {
        {8000000, 240000, 60000, 2000000},
        {8000000, 240000, 240000, 0},
        {8000000, 240000, 300000, 0},
        {8000000, 0, 60000, 0},
        {0, 240000, 60000, 0},
        {8000000, 240000, -1, 0},
        {1000, 3000, 1000, 333},
        {1000, 3000, 2000, 667},
    };
    // The estimate is file size × chapter / duration, rounded: 8,000,000 × 60,000 / 240,000 gives
    // 2,000,000, and 1000 × 2000 / 3000 ≈ 666.7 gives 667. The result is 0 when the chapter is as
    // long as the file or longer, or when the duration, the size or the chapter is not positive.
    for (const auto &c : cases)
        EXPECT_EQ(EstimateChapterSize(c.fileSize, c.duration, c.chapter), c.size)
            << c.fileSize << " " << c.duration << " " << c.chapter;
}

} // namespace
