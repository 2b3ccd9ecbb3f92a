/*
 * Tests the naming of output files: SafeFileName and UniqueName on their own, then
 * GetOutputFileName against real files in a temporary folder. The fixture makes a "Video" folder
 * holding talk.flv. Name calls GetOutputFileName and keeps the whole result in m_last, so a test
 * reads the path from the return and Status, Action or Message from m_last. Files touched in a
 * test stay for the rest of it, so the order of steps decides which names are already taken.
 * Policy builds the window controls for one overwrite policy, folder mode and folder.
 */
#include "convert/OutputName.h"
#include "ConvertTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The one byte is written only so the file exists. A failed open ends this helper, not the calling
// test.
void Touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

class OutputName : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every path below lives in m_tmp, so nothing is made when it could not be created.
        ASSERT_TRUE(m_tmp.isValid());
        m_video = m_tmp.filePath("Video");
        QDir().mkpath(m_video);
        m_talk = m_video + "/talk.flv";
        Touch(m_talk);
    }

    // The result is stored before its path is returned, so each call replaces what m_last held.
    QString Name(const TOutputRow &row, const QString &ext, const TOutputControls &out = {},
                 const TOutputRunParams &run = {})
    {
        m_last = GetOutputFileName(row, ext, out, run);
        return m_last.Path;
    }
    QString Name(const QString &in, const QString &ext, const TOutputControls &out = {},
                 const TOutputRunParams &run = {})
    {
        // A plain row: not a chapter, with empty title and number.
        return Name(TOutputRow{in, false, {}, {}}, ext, out, run);
    }

    QTemporaryDir m_tmp;
    QString m_video, m_talk;
    TOutputName m_last;
};

// The default mode places the output beside the input and leaves the custom folder empty.
TOutputControls Policy(TOverwriteParams policy, int mode = odmSameAsInput, QString dir = {})
{
    TOutputControls out;
    out.OutputExists = policy;
    out.OutDirMode = mode;
    out.OutDir = dir;
    return out;
}

} // namespace

TEST(OutputNameText, SafeFileNameAndUniqueName)
{
    EXPECT_EQ(SafeFileName(R"(Q&A: Part 1? "a"*b/c\d<e>f|g)", "_"), "Q&A_ Part 1_ 'a'_b_c_d_e_f_g");
    EXPECT_EQ(SafeFileName("?:*", "_"), "___");
    EXPECT_EQ(SafeFileName("plain name", "-"), "plain name");

    QTemporaryDir tmp;
    const QString dotted = tmp.filePath("a.b");
    QDir().mkpath(dotted);
    // A free path comes back unchanged. The third argument is the counter width: 3 gives _001 and
    // 2 gives -01.
    EXPECT_EQ(UniqueName(dotted + "/file", "_", 3), dotted + "/file"); // free: itself
    Touch(dotted + "/file");
    // The dot in the folder name "a.b" is not taken for an extension, so the counter goes at the
    // very end.
    EXPECT_EQ(UniqueName(dotted + "/file", "_", 3), dotted + "/file_001"); // no extension
    Touch(dotted + "/x.tar.gz");
    // Only the last extension is split off, so the counter lands between ".tar" and ".gz".
    EXPECT_EQ(UniqueName(dotted + "/x.tar.gz", "-", 2), dotted + "/x.tar-01.gz");
}

TEST_F(OutputName, SameFolderAndRenameCounter)
{
    // With default controls the name is the input's base name with the new extension, in the
    // input's folder.
    EXPECT_EQ(Name(m_talk, ".mp3"), m_video + "/talk.mp3");
    EXPECT_TRUE(m_last.Status.isEmpty()); // set only when the output exists
    EXPECT_EQ(m_last.Action, TOutputNameAction::Use);

    Touch(m_video + "/talk.mp3");
    // An existing output under default controls gets the next free number.
    EXPECT_EQ(Name(m_talk, ".mp3"), m_video + "/talk_001.mp3");
    EXPECT_EQ(m_last.Status, "OK - Renamed");
    Touch(m_video + "/talk_001.mp3");
    EXPECT_EQ(Name(m_talk, ".mp3"), m_video + "/talk_002.mp3");
    // With _001 to _999 all present, the counter grows to four digits rather than giving up.
    for (int i = 2; i <= 999; ++i)
        Touch(m_video + QStringLiteral("/talk_%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(Name(m_talk, ".mp3"), m_video + "/talk_1000.mp3");

    // Overwrite and skip both return the plain name; skip is told apart only by its Action.
    EXPECT_EQ(Name(m_talk, ".mp3", Policy(opOverwrite)), m_video + "/talk.mp3");
    EXPECT_EQ(m_last.Status, "OK - Overwritten");
    EXPECT_EQ(m_last.Action, TOutputNameAction::Use);
    EXPECT_EQ(Name(m_talk, ".mp3", Policy(opSkip)), m_video + "/talk.mp3");
    EXPECT_EQ(m_last.Status, "Skipped");
    EXPECT_EQ(m_last.Action, TOutputNameAction::Skip);

    // The command line's policy wins over the window's.
    TOutputRunParams run;
    // The run's policy replaces the window's only when bOverwriteParams is set.
    run.bOverwriteParams = true;
    run.Overwrite = opSkip;
    Name(m_talk, ".mp3", Policy(opRename), run);
    EXPECT_EQ(m_last.Action, TOutputNameAction::Skip);

    // Repeated slashes are made single; the leading one stays.
    EXPECT_EQ(Name("/" + m_video + "//talk.flv", ".wav"), m_video + "/talk.wav");
}

TEST_F(OutputName, InputIsNeverOverwritten)
{
    const QString mp3 = m_video + "/song.mp3";
    Touch(mp3);
    // Extracting an MP3 from an MP3 in its own folder, overwrite policy: a numbered name.
    EXPECT_EQ(Name(mp3, ".mp3", Policy(opOverwrite)), m_video + "/song_001.mp3");
    EXPECT_EQ(m_last.Status, "OK - Overwritten");

    // The same file under another spelling of its folder (a link to it).
    const QString link = m_tmp.filePath("linked");
    ASSERT_TRUE(QFile::link(m_video, link));
    // The folder reached through the link, with a trailing "/.", is still found to hold the input;
    // the name keeps the link's spelling.
    EXPECT_EQ(Name(mp3, ".mp3", Policy(opOverwrite, odmCustom, link + "/.")),
              link + "/song_001.mp3");

    // A command-line output file that names the input.
    TOutputRunParams run;
    run.bAutoConvert = true;
    // A bare file name from the command line is placed in the input's folder, which here makes it
    // the input itself.
    run.OutFile = "song.mp3";
    run.bOverwriteParams = true;
    run.Overwrite = opOverwrite;
    EXPECT_EQ(Name(mp3, ".mp3", {}, run), m_video + "/song_001.mp3");
    // Another row's file is not this row's input: it may be overwritten.
    run.OutFile = mp3;
    // An absolute command-line name used for talk.flv names a file that is not its input, so the
    // name is used as given.
    EXPECT_EQ(Name(m_talk, ".mp3", {}, run), mp3);
}

TEST_F(OutputName, ChapterSuffix)
{
    // Numbers are padded to two digits ("3" → "03", "100" stays), and an empty or blank title
    // becomes "Chapter" with the number. Characters unfit for a name become "_". The "2nd half"
    // row shows a title starting with a digit used without the number.
    const struct
    {
        const char *title, *no, *expected;
    } cases[] = {
        {"Intro", "3", "talk - 03 - Intro.mp3"},
        {"2nd half", "3", "talk - 2nd half.mp3"},
        {"", "3", "talk - 03 - Chapter 03.mp3"},
        {"  ", "12", "talk - 12 - Chapter 12.mp3"},
        {"Q&A: Part 1?", "3", "talk - 03 - Q&A_ Part 1_.mp3"},
        {"?*", "1", "talk - 01 - __.mp3"},
        {"a/b", "100", "talk - 100 - a_b.mp3"},
    };
    for (const auto &k : cases) {
        const TOutputRow row{m_talk, true, QString::fromUtf8(k.title), QString::fromUtf8(k.no)};
        EXPECT_EQ(Name(row, ".mp3"), m_video + "/" + QString::fromUtf8(k.expected)) << k.title;
    }
}

TEST_F(OutputName, FolderModes)
{
    // Each fixed folder comes from its helper and the joined path is cleaned.
    EXPECT_EQ(Name(m_talk, ".mp3", Policy(opRename, odmDesktop)),
              QDir::cleanPath(DesktopFolder() + "/talk.mp3"));
    EXPECT_EQ(Name(m_talk, ".mp3", Policy(opRename, odmMyMusic)),
              QDir::cleanPath(MyMusicFolder() + "/talk.mp3"));
    EXPECT_EQ(Name(m_talk, ".mp3", Policy(opRename, odmMyDocuments)),
              QDir::cleanPath(MyDocumentsFolder() + "/talk.mp3"));
    const QString out = m_tmp.filePath("Out");
    // The custom folder is trimmed of blanks and of a trailing "/" or "/." before joining; an
    // empty one leaves only the root.
    EXPECT_EQ(Name(m_talk, ".wav", Policy(opRename, odmCustom, "  " + out + "/  ")),
              out + "/talk.wav");
    EXPECT_EQ(Name(m_talk, ".wav", Policy(opRename, odmCustom, out + "/.")), out + "/talk.wav");
    // An empty custom folder gives a name in the root folder.
    EXPECT_EQ(Name(m_talk, ".wav", Policy(opRename, odmCustom, "")), "/talk.wav");
}

TEST_F(OutputName, CommandLineFileAndFolder)
{
    const QString other = m_tmp.filePath("Other");
    QDir().mkpath(other);
    const QString talk2 = other + "/talk2.flv";
    Touch(talk2);

    TOutputRunParams run;
    run.bAutoConvert = true;
    run.OutFile = "all.mp3";
    // The command-line name keeps its own extension, whatever the format gives, and a bare name
    // lands in each input's folder.
    EXPECT_EQ(Name(m_talk, ".wav", {}, run), m_video + "/all.mp3"); // its extension stays
    EXPECT_EQ(Name(talk2, ".wav", {}, run), other + "/all.mp3");

    const QString outDir = m_tmp.filePath("D/Out");
    run.OutDir = outDir;
    // OutDir takes the place of the input's folder; the name is given before that folder exists.
    EXPECT_EQ(Name(m_talk, ".mp3", {}, run), outDir + "/all.mp3");
    QDir().mkpath(outDir);
    Touch(outDir + "/all.mp3");
    // A second input aimed at the same file meets it there and is numbered like any existing
    // output.
    EXPECT_EQ(Name(talk2, ".mp3", {}, run), outDir + "/all_001.mp3");
    EXPECT_EQ(m_last.Status, "OK - Renamed");

    // A chapter of the command-line file keeps the suffix rule.
    EXPECT_EQ(Name(TOutputRow{m_talk, true, "Intro", "2"}, ".mp3", {}, run),
              outDir + "/all - 02 - Intro.mp3");

    // Output folder alone: created when missing, extension replaced.
    run.OutFile.clear();
    // Without OutFile the input's base name is used, and the missing folder, two levels deep, is
    // made while naming.
    run.OutDir = m_tmp.filePath("New/Deep");
    EXPECT_EQ(Name(m_talk, ".mp3", {}, run), run.OutDir + "/talk.mp3");
    EXPECT_TRUE(QFileInfo(run.OutDir).isDir());
    EXPECT_EQ(m_last.Action, TOutputNameAction::Use);

    // Not unattended: the switches are ignored.
    run.bAutoConvert = false;
    EXPECT_EQ(Name(m_talk, ".mp3", {}, run), m_video + "/talk.mp3");
}

TEST_F(OutputName, OutputFolderCannotBeCreated)
{
    // A plain file as the parent makes creating the folder below it fail with the system's reason.
    const QString blocker = m_tmp.filePath("file.txt");
    Touch(blocker);
    TOutputRunParams run;
    run.bAutoConvert = true;
    run.OutDir = blocker + "/sub";
    // The failure returns an empty path, Stop, a message naming the folder and the reason, and
    // RequestClose.
    EXPECT_EQ(Name(m_talk, ".mp3", {}, run), "");
    EXPECT_EQ(m_last.Action, TOutputNameAction::Stop);
    EXPECT_EQ(m_last.Message,
              "Could not create the output folder \"" + run.OutDir + "\": Not a directory");
    EXPECT_TRUE(m_last.RequestClose);

    // A language's text goes through the message formatter: its escapes become line breaks, the
    // first "%s" takes the folder and the second the system's reason.
    TOutputNameTexts texts;
    texts.CantCreateDirectory = QStringLiteral("Cannot create:\\n%s\\t(%s)");
    EXPECT_EQ(GetOutputFileName(TOutputRow{m_talk, false, {}, {}}, ".mp3", {}, run, texts).Message,
              "Cannot create:\n" + run.OutDir + "\t(Not a directory)");

    run.Silent = 2; // no message: the driver's own folder test follows
    EXPECT_EQ(Name(m_talk, ".mp3", {}, run), run.OutDir + "/talk.mp3");
    // With Silent at 2 the same failure gives Use and the plain name instead of Stop.
    EXPECT_EQ(m_last.Action, TOutputNameAction::Use);
}
