// Adding files with the probe helper (the built quelvo) in place of the ffmpeg and ffprobe starts:
// the rows are those the tools give, and a session hands the helper on unless -FFMPEG= named an
// ffmpeg of the user's own.
#include "../filelist/FileListTestUtil.h"
#include "core/Session.h"
#include "media/ProbeClient.h"

#include <QTemporaryDir>
#include <memory>

namespace {

// Builds a client whose program is the test build of the helper; it is shared so the copied
// settings and the start count checked at the end all see one client.
std::shared_ptr<TProbeClient> HelperClient()
{
    TProbeClient::TOptions options;
    options.Program = QStringLiteral(QUELVO_TEST_BINARY);
    return std::make_shared<TProbeClient>(options);
}

// Compares all NgColumnCount cells; the streamed column index makes a failure name the column that
// differs.
void ExpectSameCells(const TNgRowCells &expected, const TNgRowCells &actual)
{
    for (int column = 0; column < NgColumnCount; ++column)
        EXPECT_EQ(expected[column], actual[column]) << "column " << column;
}

} // namespace

TEST(ProbeAdd, RowsEqualThoseOfTheTools)
{
    TFileListAddSettings tools = FileListTest::ToolSettings(faFull);
    tools.SplitChapters = true;
    tools.AcceptAllMediaFiles = true;
    // The helper settings are a copy of the tool settings, so Probe is the only difference between
    // the two readings.
    TFileListAddSettings helper = tools;
    helper.Probe = HelperClient();
    const TFileListTexts texts;

    // The corrupt and zero-byte fixtures are included, so failing input must also give the same
    // rows from both paths.
    for (const QString &file :
         {Fixtures::FlvMp3(), Fixtures::FlvAac(), Fixtures::F4vChapters(),
          Fixtures::TwoAudioTracks(), Fixtures::Wav(), Fixtures::Corrupt(), Fixtures::ZeroByte()}) {
        SCOPED_TRACE(file.toStdString());
        const TFileRowsData expected = AnalyseFileForList(file, true, tools, texts);
        const TFileRowsData actual = AnalyseFileForList(file, true, helper, texts);
        ExpectSameCells(expected.FileRow, actual.FileRow);
        // ASSERT ends this file's checks when the counts differ, so the loop never indexes past
        // the helper's chapter rows.
        ASSERT_EQ(expected.ChapterRows.size(), actual.ChapterRows.size());
        for (size_t i = 0; i < expected.ChapterRows.size(); ++i)
            ExpectSameCells(expected.ChapterRows[i], actual.ChapterRows[i]);
    }
    // The chapters came from the helper, not from a row-less reading.
    EXPECT_EQ(AnalyseFileForList(Fixtures::F4vChapters(), true, helper, texts).ChapterRows.size(),
              3u);
    // Eight readings went through this one client; the test expects the helper to have been
    // started only once for all of them.
    EXPECT_EQ(helper.Probe->HelperStarts(), 1);
}

TEST(ProbeAdd, TheSessionUsesTheHelperUnlessFFmpegWasNamed)
{
    QTemporaryDir dir;
    const QString ffmpegCopy = dir.filePath(QStringLiteral("my-ffmpeg"));
    // The copy gives -FFMPEG= a path of its own, distinct from the ffmpeg the fixtures point to.
    ASSERT_TRUE(QFile::copy(Fixtures::FfmpegPath(), ffmpegCopy));
    TSessionOptions options;
    options.ProgramDir = dir.filePath(QStringLiteral("program"));
    options.SettingsDir = dir.filePath(QStringLiteral("settings"));
    options.ProbeHelper = QStringLiteral(QUELVO_TEST_BINARY);
    {
        TSession session;
        // With no arguments the session takes the helper from the options; EXPECT_EQ on shared
        // pointers compares identity, so tool paths and add settings must hold that same client.
        session.Start({}, options);
        ASSERT_TRUE(session.Params().ProbeHelper);
        EXPECT_EQ(session.ToolPaths().Probe, session.Params().ProbeHelper);
        EXPECT_EQ(session.FileList().AddSettings().Probe, session.Params().ProbeHelper);
        EXPECT_EQ(session.Params().ProbeHelper->Options().Program, options.ProbeHelper);
    }
    {
        TSession session;
        // Naming an ffmpeg leaves both Probe fields empty, so adding files goes back to the tools.
        session.Start({QStringLiteral("-FFMPEG=") + ffmpegCopy}, options);
        EXPECT_EQ(session.ToolPaths().FFmpeg, ffmpegCopy);
        EXPECT_FALSE(session.ToolPaths().Probe);
        EXPECT_FALSE(session.FileList().AddSettings().Probe);
    }
}
