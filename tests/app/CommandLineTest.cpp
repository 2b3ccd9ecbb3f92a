/*
 * Unit tests of the command-line parser, run without starting the program. Each test builds fresh
 * app params in a temporary folder with file analysis off, then feeds argument lists through Parse
 * and checks what ParseRunParams stored: run switches, tool paths, file list rows or encoder
 * controls from a profile. Parse always writes into the same m_params, m_list and m_controls, so a
 * later call in one test sees what earlier calls left behind. Hooks let a test count profile
 * loads, catch the default-settings action, or take the file names so a TFileAdder can add them
 * instead. IsUnattendedCommandLine is tested on its own, without the fixture.
 */
#include "core/CommandLine.h"
#include "core/FileListAdd.h"
#include "core/Profiles.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Truncates and writes; true only when the open succeeds and every byte is written. The default
// "x" makes a small non-empty placeholder file.
bool WriteFile(const QString &file, const QByteArray &bytes = "x")
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        InitAppParams(m_params, m_tmp.path());
        m_params.FileAnalysis = faNone; // the rows are what matters here, not their analysis
        // The profile test saves a profile here and then loads it by bare name, so this folder
        // must exist first.
        QDir().mkpath(m_params.ProfilesDir);
        PrepareControls(m_controls);
    }

    // Parses into the fixture's own members. Nothing is reset between calls; the tool and profile
    // tests rely on that to show a rejected value leaves the earlier one in place.
    void Parse(const QStringList &args, const TRunParamsHooks &hooks = {})
    {
        ParseRunParams(args, m_params, m_list, m_controls, DefaultAutoText, hooks);
    }

    QString Path(const char *name) const { return m_tmp.filePath(QString::fromUtf8(name)); }

    QTemporaryDir m_tmp;
    TAppParams m_params;
    TFileList m_list;
    TMainControls m_controls;
};

// One command line and the checks to run on the run parameters it produces.
struct TSwitchCase
{
    QStringList Args;
    std::function<void(const TRunParams &)> Check;
};

TEST_F(CommandLineTest, SwitchesAreStoredWhateverTheirCase)
{
    // From the cases below: the last value of a repeated switch wins. A value the switch does not
    // take ("YES", "3") leaves the default, so Silent stays 0. -OUTDIR loses the surrounding
    // blanks, the quotes and a trailing "/.".
    const std::vector<TSwitchCase> cases = {
        {{"-autoconvert", "-AutoClose"},
         [](const TRunParams &r) {
             EXPECT_TRUE(r.bAutoConvert);
             EXPECT_TRUE(r.bAutoClose);
         }},
        {{"-OVERWRITE=0"}, [](const TRunParams &r) { EXPECT_EQ(r.Overwrite, opRename); }},
        {{"-overwrite=true"}, [](const TRunParams &r) { EXPECT_EQ(r.Overwrite, opOverwrite); }},
        {{"-OVERWRITE=Skip"}, [](const TRunParams &r) { EXPECT_EQ(r.Overwrite, opSkip); }},
        {{"-OVERWRITE=2", "-OVERWRITE=rename"},
         [](const TRunParams &r) {
             EXPECT_TRUE(r.bOverwriteParams);
             EXPECT_EQ(r.Overwrite, opRename); // the later one wins
         }},
        {{"-OVERWRITE=YES"}, [](const TRunParams &r) { EXPECT_FALSE(r.bOverwriteParams); }},
        {{"-SILENT"}, [](const TRunParams &r) { EXPECT_EQ(r.Silent, 1); }},
        {{"-silent=noerrors"}, [](const TRunParams &r) { EXPECT_EQ(r.Silent, 2); }},
        {{"-SILENT=2", "-SILENT=FALSE"}, [](const TRunParams &r) { EXPECT_EQ(r.Silent, 0); }},
        {{"-SILENT=3"}, [](const TRunParams &r) { EXPECT_EQ(r.Silent, 0); }},
        {{"  -OUTDIR=/Music/\"My Talks\"/.  "},
         [](const TRunParams &r) { EXPECT_EQ(r.OutDir, QStringLiteral("/Music/My Talks")); }},
        {{"-OutFile=\"Best Of.mp3\""},
         [](const TRunParams &r) { EXPECT_EQ(r.OutFile, QStringLiteral("Best Of.mp3")); }},
        {{"-OUTFILE=all.mp3"},
         [](const TRunParams &r) {
             EXPECT_EQ(r.OutFile, QStringLiteral("all.mp3"));
             EXPECT_FALSE(r.bAutoConvert); // stored; naming uses it only with -AUTOCONVERT
         }},
    };
    for (const TSwitchCase &c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        // Reset before each case so one case's switches cannot leak into the next. The list is not
        // reset, so the row check after the loop covers every case: switches alone never add rows.
        m_params.RunParams = TRunParams();
        Parse(c.Args);
        c.Check(m_params.RunParams);
    }
    EXPECT_EQ(m_list.rowCount(), 0);
}

TEST_F(CommandLineTest, ToolSwitchesTakeOnlyExistingFiles)
{
    QDir().mkpath(Path("tools/FFmpeg"));
    ASSERT_TRUE(WriteFile(Path("tools/FFmpeg/ffmpeg")));
    ASSERT_TRUE(WriteFile(Path("tools/FFmpeg/ffprobe")));
    ASSERT_TRUE(WriteFile(Path("my ffmpeg")));

    // Cleared so that the next check shows the quoted path was stored, rather than a value left
    // over from setup.
    m_params.ffmpeg.clear();
    // Double quotes are removed wherever they stand; the switch's case does not matter.
    Parse({QStringLiteral("-ffmpeg=\"") + Path("my ffmpeg") + u'"'});
    EXPECT_EQ(m_params.ffmpeg, Path("my ffmpeg"));
    Parse({QStringLiteral("-FFMPEG=") + Path("missing")});
    EXPECT_EQ(m_params.ffmpeg, Path("my ffmpeg"));
    Parse({QStringLiteral("-FFPLAY=") + Path("missing")});
    // A missing file is not stored; this only checks that ffplay did not take the missing path.
    EXPECT_NE(m_params.ffplay, Path("missing"));

    m_params.ffprobe.clear();
    Parse({QStringLiteral("-TOOLS=") + Path("tools") + QStringLiteral("/.")});
    EXPECT_EQ(m_params.ToolsDir, Path("tools"));
    EXPECT_EQ(m_params.ffmpeg, Path("tools/FFmpeg/ffmpeg"));
    // ffprobe exists under tools/FFmpeg too, yet only ffmpeg is filled in by -TOOLS.
    EXPECT_TRUE(m_params.ffprobe.isEmpty()); // found later by the resolver, not here

    Parse({QStringLiteral("-TOOLS=") + Path("no-such-folder")});
    EXPECT_EQ(m_params.ToolsDir, Path("tools"));
}

TEST_F(CommandLineTest, FilesAndListFilesAreAddedCheckedInOrder)
{
    const QString a = Fixtures::CopyTo(Fixtures::FlvMp3(), m_tmp.path(), QStringLiteral("a.flv"));
    const QString b = Fixtures::CopyTo(Fixtures::FlvMp3(), m_tmp.path(), QStringLiteral(" b.flv"));
    const QString c = Fixtures::CopyTo(Fixtures::FlvMp3(), m_tmp.path(), QStringLiteral("c.flv"));
    const QString lst = Path("list.LST");
    ASSERT_TRUE(WriteFile(lst, c.toUtf8() + "\r\n"));
    ASSERT_TRUE(WriteFile(Path("notes.txt")));

    // Traced: a is added, the folder and missing.flv are left out, -SILENT still takes effect
    // mid-list, " b.flv" is added, notes.txt is refused, the list adds c, and the second a is not
    // added again. That gives three rows in argument order.
    Parse({a, m_tmp.path(), Path("missing.flv"), QStringLiteral("-SILENT"), b, Path("notes.txt"),
           lst, a});
    ASSERT_EQ(m_list.rowCount(), 3);
    EXPECT_EQ(m_list.GetNgFullFileName(0), a);
    EXPECT_EQ(m_list.GetNgFullFileName(1), b); // the leading blank belongs to the name
    EXPECT_EQ(m_list.GetNgFullFileName(2), c);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(m_list.CellBool(row, colActive));
    EXPECT_EQ(m_params.RunParams.Silent, 1);
}

// A window hands the names to its adder instead of waiting for the analyses: the same rows come.
TEST_F(CommandLineTest, FilesCanBeHandedToTheAdder)
{
    const QString a = Fixtures::CopyTo(Fixtures::FlvMp3(), m_tmp.path(), QStringLiteral("a.flv"));
    const QString c = Fixtures::CopyTo(Fixtures::FlvMp3(), m_tmp.path(), QStringLiteral("c.flv"));
    const QString lst = Path("list.LST");
    ASSERT_TRUE(WriteFile(lst, c.toUtf8() + "\r\n" + a.toUtf8() + "\r\n"));

    TAddRequest handed;
    int handOvers = 0;
    TRunParamsHooks hooks;
    // Gathers every request's items into one request and counts the calls. Three calls come from
    // these five arguments, and the list itself stays empty.
    hooks.AddRequest = [&](const TAddRequest &request) {
        ++handOvers;
        handed.Items += request.Items;
    };
    Parse({a, QStringLiteral("-SILENT"), lst, Path("missing.flv"), a}, hooks);
    EXPECT_EQ(m_list.rowCount(), 0);
    EXPECT_EQ(handOvers, 3);

    TFileAdder adder(m_list);
    QEventLoop loop;
    // Connected before Start so that the loop ends when adding ends. Then exec blocks until
    // AddingFinished.
    QObject::connect(&adder, &TFileAdder::AddingFinished, &loop, &QEventLoop::quit);
    ASSERT_TRUE(adder.Start(handed));
    loop.exec();
    // The list names c before a, but a was already handed first, so its repeat adds no row: a
    // comes first, then c.
    ASSERT_EQ(m_list.rowCount(), 2);
    EXPECT_EQ(m_list.GetNgFullFileName(0), a);
    EXPECT_EQ(m_list.GetNgFullFileName(1), c);
    EXPECT_TRUE(m_list.CellBool(1, colActive));
}

TEST_F(CommandLineTest, ProfileSwitchLoadsByNameOrPathAndResets)
{
    TEncoderControls saved;
    saved.OutputFormat = ofWav;
    saved.AudioSampling = QStringLiteral("22050");
    ASSERT_TRUE(SaveProfile(m_params.ProfilesDir + QStringLiteral("/MyWav.ini"), saved));
    TEncoderControls other;
    other.BitrateMode = bmAbr;
    other.AudioBitrate = QStringLiteral("96");
    ASSERT_TRUE(SaveProfile(Path("elsewhere.INI"), other));

    int loaded = 0;
    TRunParamsHooks hooks;
    hooks.ProfileLoaded = [&loaded] { ++loaded; };

    // A bare name is found in ProfilesDir as MyWav.ini; the hook runs once for each profile that
    // loads.
    Parse({QStringLiteral("-PROFILE=MyWav")}, hooks);
    EXPECT_EQ(m_controls.Encoder.OutputFormat, int(ofWav));
    EXPECT_EQ(m_controls.Encoder.AudioSampling, QStringLiteral("22050"));
    EXPECT_EQ(loaded, 1);

    Parse({QStringLiteral("-profile=\"") + Path("elsewhere.INI") + u'"'}, hooks);
    EXPECT_EQ(m_controls.Encoder.BitrateMode, int(bmAbr));
    EXPECT_EQ(loaded, 2);

    // An unknown profile leaves the controls as they were and does not call ProfileLoaded.
    Parse({QStringLiteral("-PROFILE=NoSuchProfile")}, hooks);
    EXPECT_EQ(m_controls.Encoder.BitrateMode, int(bmAbr));
    EXPECT_EQ(loaded, 2);

    // "default", in any case, restores MP3, CBR and the automatic sampling text. With
    // DefaultEncoderSettings set, as below, that hook is called.
    Parse({QStringLiteral("-PROFILE=default")}, hooks);
    EXPECT_EQ(m_controls.Encoder.OutputFormat, int(ofMp3));
    EXPECT_EQ(m_controls.Encoder.BitrateMode, int(bmCbr));
    EXPECT_EQ(m_controls.Encoder.AudioSampling, DefaultAutoText);

    bool defaultAction = false;
    hooks.DefaultEncoderSettings = [&defaultAction] { defaultAction = true; };
    Parse({QStringLiteral("-PROFILE=DEFAULT")}, hooks);
    EXPECT_TRUE(defaultAction);
}

TEST(CommandLine, UnattendedNeedsBothSwitches)
{
    // Both -AUTOCONVERT and -AUTOCLOSE are needed, in any order, case or padding. A switch given
    // with a value ("=1") does not count.
    EXPECT_TRUE(IsUnattendedCommandLine({"x.flv", "-autoclose", " -AUTOCONVERT "}));
    EXPECT_FALSE(IsUnattendedCommandLine({"-AUTOCONVERT", "x.flv"}));
    EXPECT_FALSE(IsUnattendedCommandLine({"-AUTOCLOSE"}));
    EXPECT_FALSE(IsUnattendedCommandLine({"-AUTOCONVERT=1", "-AUTOCLOSE"}));
}

} // namespace
