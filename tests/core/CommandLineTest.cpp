/*
 * Tests how command-line arguments are parsed into the application's parameters, the file list and
 * the encoder controls: switches and their values, tool paths, media and list files, profiles, and
 * the warnings for arguments that are left out. Each fixture test gets a fresh temporary folder,
 * and its parameters and controls are prepared there before any parse. Every parse goes through
 * the same ParseRunParams call with optional hooks: one to take the files away from the list, one
 * to be told of a loaded profile, one to act for the default profile, and one to collect warnings.
 * State in the fixture is kept between parses within one test, so a later parse sees what earlier
 * ones left.
 */
#include "core/CommandLine.h"
#include "filelist/FileListAdd.h"
#include "settings/Profiles.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Creates or empties the file and writes the bytes; true only if it opened and every byte was
// written. The default single byte gives a non-empty file where only its existence matters.
bool WriteFile(const QString &file, const QByteArray &bytes = "x")
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Fixture whose parameters, file list and controls live for one test, so consecutive Parse calls
// in a test build on each other's results.
class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops here if the temporary folder could not be made, since every later step uses its
        // path.
        ASSERT_TRUE(m_tmp.isValid());
        InitAppParams(m_params, m_tmp.path());
        m_params.FileAnalysis = faNone; // the rows are what matters here, not their analysis
        // The profile tests save profiles into this folder, so it has to exist before they write.
        QDir().mkpath(m_params.ProfilesDir);
        PrepareControls(m_controls);
    }

    // Always passes DefaultAutoText as the automatic value; with no hooks given, files go straight
    // into m_list and no warning is collected.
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

// One argument list with the check to run on the run parameters it leaves.
struct TSwitchCase
{
    QStringList Args;
    std::function<void(const TRunParams &)> Check;
};

TEST_F(CommandLineTest, SwitchesAreStoredWhateverTheirCase)
{
    // Invalid values leave the earlier state: "-OVERWRITE=YES" keeps bOverwriteParams false,
    // "-JOBS=-1" after "-JOBS=4" keeps 4, and "-JOBS=many" keeps the default -1. "auto" and 0 both
    // give 0. Where two valid values are given, the later one wins.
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
        {{}, [](const TRunParams &r) { EXPECT_EQ(r.SimultaneousConversions, -1); }},
        {{"-JOBS=2"}, [](const TRunParams &r) { EXPECT_EQ(r.SimultaneousConversions, 2); }},
        {{"-jobs=1"}, [](const TRunParams &r) { EXPECT_EQ(r.SimultaneousConversions, 1); }},
        {{"-JOBS=3", "-JOBS=auto"},
         [](const TRunParams &r) { EXPECT_EQ(r.SimultaneousConversions, 0); }},
        {{"-JOBS=0"}, [](const TRunParams &r) { EXPECT_EQ(r.SimultaneousConversions, 0); }},
        {{"-JOBS=4", "-JOBS=-1"},
         [](const TRunParams &r) { EXPECT_EQ(r.SimultaneousConversions, 4); }},
        {{"-JOBS=many"}, [](const TRunParams &r) { EXPECT_EQ(r.SimultaneousConversions, -1); }},
        {{"-JOBS"}, [](const TRunParams &r) { EXPECT_EQ(r.SimultaneousConversions, -1); }},
        {{}, [](const TRunParams &r) { EXPECT_TRUE(r.KeepPartial); }},
        {{"-KEEPPARTIAL=0"}, [](const TRunParams &r) { EXPECT_FALSE(r.KeepPartial); }},
        {{"-keeppartial=false"}, [](const TRunParams &r) { EXPECT_FALSE(r.KeepPartial); }},
        {{"-KEEPPARTIAL=0", "-KEEPPARTIAL=1"},
         [](const TRunParams &r) { EXPECT_TRUE(r.KeepPartial); }},
        {{"-KEEPPARTIAL=0", "-KEEPPARTIAL=maybe"},
         [](const TRunParams &r) { EXPECT_FALSE(r.KeepPartial); }},
        {{"-KEEPPARTIAL"}, [](const TRunParams &r) { EXPECT_TRUE(r.KeepPartial); }},
    };
    for (const TSwitchCase &c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        // Reset for each case so one case's switches cannot satisfy another's check; the file list
        // is not reset.
        m_params.RunParams = TRunParams();
        Parse(c.Args);
        c.Check(m_params.RunParams);
    }
    // No case, including the malformed ones, turned a switch into a row.
    EXPECT_EQ(m_list.rowCount(), 0);
}

TEST_F(CommandLineTest, ToolSwitchesTakeOnlyExistingFiles)
{
    // Fake tools of one byte each; only their existence is tested.
    QDir().mkpath(Path("tools/FFmpeg"));
    ASSERT_TRUE(WriteFile(Path("tools/FFmpeg/ffmpeg")));
    ASSERT_TRUE(WriteFile(Path("tools/FFmpeg/ffprobe")));
    ASSERT_TRUE(WriteFile(Path("my ffmpeg")));

    // Cleared so that the next parse alone decides the value checked below.
    m_params.ffmpeg.clear();
    // Double quotes are removed wherever they stand; the switch's case does not matter.
    Parse({QStringLiteral("-ffmpeg=\"") + Path("my ffmpeg") + u'"'});
    EXPECT_EQ(m_params.ffmpeg, Path("my ffmpeg"));
    // A path to a missing file is not taken and leaves the earlier value in place.
    Parse({QStringLiteral("-FFMPEG=") + Path("missing")});
    EXPECT_EQ(m_params.ffmpeg, Path("my ffmpeg"));
    Parse({QStringLiteral("-FFPLAY=") + Path("missing")});
    EXPECT_NE(m_params.ffplay, Path("missing"));

    // Cleared so the check below shows that -TOOLS did not fill ffprobe.
    m_params.ffprobe.clear();
    // The trailing "/." is dropped, as the stored ToolsDir shows.
    Parse({QStringLiteral("-TOOLS=") + Path("tools") + QStringLiteral("/.")});
    EXPECT_EQ(m_params.ToolsDir, Path("tools"));
    EXPECT_EQ(m_params.ffmpeg, Path("tools/FFmpeg/ffmpeg"));
    EXPECT_TRUE(m_params.ffprobe.isEmpty()); // found later by the resolver, not here

    // A missing folder leaves ToolsDir at the folder from the earlier parse.
    Parse({QStringLiteral("-TOOLS=") + Path("no-such-folder")});
    EXPECT_EQ(m_params.ToolsDir, Path("tools"));
}

TEST_F(CommandLineTest, FilesAndListFilesAreAddedCheckedInOrder)
{
    const QString a = Fixtures::CopyTo(Fixtures::FlvMp3(), m_tmp.path(), QStringLiteral("a.flv"));
    // The leading blank is kept in the file name, so the parse must not trim file arguments.
    const QString b = Fixtures::CopyTo(Fixtures::FlvMp3(), m_tmp.path(), QStringLiteral(" b.flv"));
    const QString c = Fixtures::CopyTo(Fixtures::FlvMp3(), m_tmp.path(), QStringLiteral("c.flv"));
    const QString lst = Path("list.LST");
    // The upper-case .LST extension is still read as a list of files, one per CRLF-ended line.
    ASSERT_TRUE(WriteFile(lst, c.toUtf8() + "\r\n"));
    ASSERT_TRUE(WriteFile(Path("notes.txt")));

    // Arguments of every kind mixed: a file, a folder, a missing file, a switch, a file whose name
    // starts with a blank, a text file, a list and a repeated file. Only the three media files
    // become rows, in order of first appearance. The repeated "a" adds no second row, and the
    // switch among the files still takes effect.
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
    // The list names c before a, so the expected row order below depends on a being named first on
    // the command line.
    ASSERT_TRUE(WriteFile(lst, c.toUtf8() + "\r\n" + a.toUtf8() + "\r\n"));

    TAddRequest handed;
    int handOvers = 0;
    TRunParamsHooks hooks;
    // Gathers every handed-over request into one, to start a single adder later.
    hooks.AddRequest = [&](const TAddRequest &request) {
        ++handOvers;
        handed.Items += request.Items;
    };
    // With the hook set, nothing is added to the list directly; three requests come from these
    // arguments.
    Parse({a, QStringLiteral("-SILENT"), lst, Path("missing.flv"), a}, hooks);
    EXPECT_EQ(m_list.rowCount(), 0);
    EXPECT_EQ(handOvers, 3);

    TFileAdder adder(m_list);
    // The adder finishes asynchronously, so the loop runs until AddingFinished fires.
    QEventLoop loop;
    QObject::connect(&adder, &TFileAdder::AddingFinished, &loop, &QEventLoop::quit);
    ASSERT_TRUE(adder.Start(handed));
    loop.exec();
    // The duplicate a collapses into one row, and a keeps its first position ahead of c from the
    // list.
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
    // Saved under the profiles folder so that it can be found by its bare name.
    ASSERT_TRUE(SaveProfile(m_params.ProfilesDir + QStringLiteral("/MyWav.ini"), saved));
    TEncoderControls other;
    other.BitrateMode = bmAbr;
    other.AudioBitrate = QStringLiteral("96");
    // Saved outside the profiles folder, with an upper-case extension, to be loaded by its full
    // path.
    ASSERT_TRUE(SaveProfile(Path("elsewhere.INI"), other));

    int loaded = 0;
    TRunParamsHooks hooks;
    hooks.ProfileLoaded = [&loaded] { ++loaded; };

    Parse({QStringLiteral("-PROFILE=MyWav")}, hooks);
    EXPECT_EQ(m_controls.Encoder.OutputFormat, int(ofWav));
    EXPECT_EQ(m_controls.Encoder.AudioSampling, QStringLiteral("22050"));
    EXPECT_EQ(loaded, 1);

    Parse({QStringLiteral("-profile=\"") + Path("elsewhere.INI") + u'"'}, hooks);
    EXPECT_EQ(m_controls.Encoder.BitrateMode, int(bmAbr));
    EXPECT_EQ(loaded, 2);

    // An unknown name changes no control and does not call ProfileLoaded: loaded stays 2.
    Parse({QStringLiteral("-PROFILE=NoSuchProfile")}, hooks);
    EXPECT_EQ(m_controls.Encoder.BitrateMode, int(bmAbr));
    EXPECT_EQ(loaded, 2);

    // "default" resets to the built-in settings: MP3, CBR and the automatic sampling text.
    Parse({QStringLiteral("-PROFILE=default")}, hooks);
    EXPECT_EQ(m_controls.Encoder.OutputFormat, int(ofMp3));
    EXPECT_EQ(m_controls.Encoder.BitrateMode, int(bmCbr));
    EXPECT_EQ(m_controls.Encoder.AudioSampling, DefaultAutoText);

    bool defaultAction = false;
    // Once DefaultEncoderSettings is set, the upper-case "DEFAULT" runs this action.
    hooks.DefaultEncoderSettings = [&defaultAction] { defaultAction = true; };
    Parse({QStringLiteral("-PROFILE=DEFAULT")}, hooks);
    EXPECT_TRUE(defaultAction);
}

TEST_F(CommandLineTest, EncoderChoicesGoOverTheProfileAndAreNotKept)
{
    TEncoderControls saved;
    saved.OutputFormat = ofExtract;
    saved.BitrateMode = bmAbr;
    saved.AudioBitrate = QStringLiteral("160");
    ASSERT_TRUE(SaveProfile(m_params.ProfilesDir + QStringLiteral("/Mine.ini"), saved));
    // Set before the parse to show where the checked bitrate mode comes from.
    m_controls.Encoder.BitrateMode = bmPreset;

    // The encoder switches stand before -PROFILE, yet they still override the profile's extract
    // format and bitrate.
    Parse({QStringLiteral("-FORMAT=wav"), QStringLiteral("-BITRATEMODE=vbr"),
           QStringLiteral("-BITRATE=auto"), QStringLiteral("-PROFILE=Mine")});
    EXPECT_EQ(m_controls.Encoder.OutputFormat, int(ofWav));
    EXPECT_EQ(m_controls.Encoder.BitrateMode, int(bmPreset));
    EXPECT_EQ(m_controls.Encoder.AudioBitrate, DefaultAutoText);

    // What the last-session profile keeps: the profile's values, except where the user changed
    // a chosen field in the window afterwards.
    TEncoderControls now = m_controls.Encoder;
    // Kept for the next session is the loaded profile, not the switch values that override it for
    // this run.
    EXPECT_EQ(EncoderSettingsToKeep(m_params.RunParams, now), saved);
    // A field the user changes away from the switch value is kept as the user set it.
    now.OutputFormat = ofMp3;
    EXPECT_EQ(EncoderSettingsToKeep(m_params.RunParams, now).OutputFormat, int(ofMp3));
}

// -FORMAT= takes every format's word in any letter case; -BITRATE= a rate of the list of the
// format the run ends with, wherever the two switches stand.
TEST_F(CommandLineTest, NewerFormatsAndTheirRates)
{
    struct Case
    {
        QStringList args;
        int format;
        const char *bitrate;
        bool warned;
    };
    // The bitrate is checked against the format the run ends with, whichever switch comes first:
    // "-BITRATE=6" before "-FORMAT=opus" stands. A rate outside the final format's list falls back
    // to "Auto" with a warning. An unknown format word keeps MP3 and warns.
    const Case cases[] = {
        {{"-FORMAT=OPUS", "-BITRATE=510"}, ofOpus, "510", false},
        {{"-BITRATE=6", "-FORMAT=opus"}, ofOpus, "6", false},
        {{"-format=Flac"}, ofFlac, "Auto", false},
        {{"-FORMAT=aac", "-BITRATE=256"}, ofAac, "256", false},
        {{"-FORMAT=Vorbis", "-BITRATE=8"}, ofVorbis, "Auto", true},
        {{"-FORMAT=mp3", "-BITRATE=510"}, ofMp3, "Auto", true},
        {{"-FORMAT=speex"}, ofMp3, "Auto", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.args.join(u' ').toStdString());
        // Both the run parameters and the controls are reset, so one case's format cannot carry
        // over to the next.
        m_params.RunParams = TRunParams{};
        PrepareControls(m_controls);
        QStringList warnings;
        TRunParamsHooks hooks;
        // Each warning is recorded as subject=value, which shows in the failure message.
        hooks.Warning = [&](const TArgumentWarning &w) { warnings << w.Subject + u'=' + w.Value; };
        Parse(k.args, hooks);
        EXPECT_EQ(m_controls.Encoder.OutputFormat, k.format);
        EXPECT_EQ(m_controls.Encoder.AudioBitrate, QString::fromUtf8(k.bitrate));
        EXPECT_EQ(!warnings.isEmpty(), k.warned) << warnings.join(u' ').toStdString();
    }
}

TEST(CommandLine, HomeFolderAndHelpWordsAndUnknownSwitches)
{
    // Only a leading "~" standing alone or followed by "/" becomes the home folder; "~user" and a
    // "~" inside the path stay as they are.
    EXPECT_EQ(ExpandHomeFolder(QStringLiteral("~/Music/a b")), QDir::homePath() + "/Music/a b");
    EXPECT_EQ(ExpandHomeFolder(QStringLiteral("~")), QDir::homePath());
    EXPECT_EQ(ExpandHomeFolder(QStringLiteral("~user/x")), QStringLiteral("~user/x"));
    EXPECT_EQ(ExpandHomeFolder(QStringLiteral("a/~/b")), QStringLiteral("a/~/b"));
    for (const char *help : {"--help", "-help", "-HELP", "-h", "-?"})
        EXPECT_TRUE(IsHelpArgument(QString::fromUtf8(help))) << help;
    EXPECT_FALSE(IsHelpArgument(QStringLiteral("-hx")));
    // Only "-BOGUS" is unknown: "-FORMAT=x" is a known switch with a bad value, "-list-profiles"
    // and "-help" are recognised, and "-NOPE" after "--" is no switch.
    EXPECT_EQ(UnknownSwitches({"-BOGUS", "-FORMAT=x", "-list-profiles", "-help", "--", "-NOPE"}),
              QStringList{QStringLiteral("-BOGUS")});
    EXPECT_TRUE(AsksForProfileList({"-List-Profiles"}));
    // The profile-list request is matched in any letter case, but not after "--".
    EXPECT_FALSE(AsksForProfileList({"--", "-LIST-PROFILES"}));
}

TEST(CommandLine, UnattendedNeedsBothSwitches)
{
    // Both switches are needed, in any order and letter case, and surrounding blanks are ignored.
    EXPECT_TRUE(IsUnattendedCommandLine({"x.flv", "-autoclose", " -AUTOCONVERT "}));
    EXPECT_FALSE(IsUnattendedCommandLine({"-AUTOCONVERT", "x.flv"}));
    EXPECT_FALSE(IsUnattendedCommandLine({"-AUTOCLOSE"}));
    // A value on -AUTOCONVERT makes it not count.
    EXPECT_FALSE(IsUnattendedCommandLine({"-AUTOCONVERT=1", "-AUTOCLOSE"}));
    // After "--" nothing is a switch.
    EXPECT_FALSE(IsUnattendedCommandLine({"-AUTOCONVERT", "--", "-AUTOCLOSE"}));
}

TEST(CommandLine, HelpShowsTheEndOfTheSwitches)
{
    const QString help = CommandLineHelpText();
    // The usage line shows the optional "--", and the switch list has its own entry for it.
    EXPECT_TRUE(help.contains(QStringLiteral("[--]")));
    EXPECT_TRUE(help.contains(QStringLiteral("\n  --   "))) << help.toStdString();
}

// ------------------------------------------------------------------------------- warnings

// The working folder for one test; relative names on the command line and in lists mean it.
class TCurrentDir
{
public:
    // Sets the working folder for the object's lifetime; EXPECT is used because a constructor
    // cannot end the test early.
    explicit TCurrentDir(const QString &dir) : m_old(QDir::currentPath())
    {
        EXPECT_TRUE(QDir::setCurrent(dir));
    }
    // Restores the folder even when the test fails, so later tests resolve relative names as
    // before.
    ~TCurrentDir() { QDir::setCurrent(m_old); }
    // Not copyable, so the old folder is restored exactly once.
    TCurrentDir(const TCurrentDir &) = delete;
    TCurrentDir &operator=(const TCurrentDir &) = delete;

private:
    QString m_old;
};

class CommandLineWarningsTest : public CommandLineTest
{
protected:
    void ParseCollecting(const QStringList &args)
    {
        // Cleared on each call, so m_warnings holds only this parse's warnings.
        m_warnings.clear();
        TRunParamsHooks hooks;
        hooks.Warning = [this](const TArgumentWarning &w) { m_warnings.append(w); };
        Parse(args, hooks);
    }

    // Copies the fixture FLV into the temporary folder under the given name and returns its full
    // path.
    QString Flv(const char *name) const
    {
        return Fixtures::CopyTo(Fixtures::FlvMp3(), m_tmp.path(), QString::fromUtf8(name));
    }

    QList<TArgumentWarning> m_warnings;
};

// Checks all four fields; value and list file default to empty, as for a plain file argument.
void ExpectWarning(const TArgumentWarning &w, TArgumentProblem problem, const QString &subject,
                   const QString &value = {}, const QString &listFile = {})
{
    EXPECT_EQ(int(w.Problem), int(problem));
    EXPECT_EQ(w.Subject, subject);
    EXPECT_EQ(w.Value, value);
    EXPECT_EQ(w.ListFile, listFile);
}

TEST_F(CommandLineWarningsTest, DoubleDashEndsTheSwitchesAndExistingFilesAreNeverSwitches)
{
    // Relative names below resolve against the temporary folder.
    const TCurrentDir cwd(m_tmp.path());
    const QString likeSwitch = Flv("-OUTFILE=b.flv");
    const QString b = Flv("b.flv");
    const QString dashed = Flv("-x.flv");

    // A shell's "*" put a file named like a switch among the arguments: it is a file.
    ParseCollecting({QStringLiteral("-OUTFILE=b.flv"), QStringLiteral("b.flv")});
    EXPECT_TRUE(m_params.RunParams.OutFile.isEmpty());
    ASSERT_EQ(m_list.rowCount(), 2);
    EXPECT_EQ(m_list.GetNgFullFileName(0), likeSwitch);
    EXPECT_EQ(m_list.GetNgFullFileName(1), b);
    EXPECT_TRUE(m_warnings.isEmpty());

    // After "--" a switch is a file name, and a second "--" is one too.
    m_list.ClearFileList();
    // After "--", "-x.flv" is an existing file and becomes a row. "-OVERWRITE=SKIP" and the second
    // "--" are looked up as files and reported as not found.
    ParseCollecting({QStringLiteral("-SILENT"), QStringLiteral("--"), QStringLiteral("-x.flv"),
                     QStringLiteral("-OVERWRITE=SKIP"), QStringLiteral("--")});
    EXPECT_EQ(m_params.RunParams.Silent, 1); // before "--": a switch
    EXPECT_FALSE(m_params.RunParams.bOverwriteParams);
    ASSERT_EQ(m_list.rowCount(), 1);
    EXPECT_EQ(m_list.GetNgFullFileName(0), dashed);
    ASSERT_EQ(m_warnings.size(), 2);
    ExpectWarning(m_warnings[0], TArgumentProblem::FileNotFound, QStringLiteral("-OVERWRITE=SKIP"));
    ExpectWarning(m_warnings[1], TArgumentProblem::FileNotFound, QStringLiteral("--"));

    // A file named like the switch keeps the run from being unattended.
    EXPECT_TRUE(IsUnattendedCommandLine({"-AUTOCONVERT", "-AUTOCLOSE"}));
    // The file is created in the working folder, still the temporary folder, so "-AUTOCLOSE" now
    // names a file.
    ASSERT_TRUE(WriteFile(Path("-AUTOCLOSE")));
    EXPECT_FALSE(IsUnattendedCommandLine({"-AUTOCONVERT", "-AUTOCLOSE"}));
}

// One bad argument with the warning it must give.
struct TBadSwitchCase
{
    const char *Arg;
    TArgumentProblem Problem;
    const char *Subject;
    const char *Value;
};

TEST_F(CommandLineWarningsTest, UnknownSwitchesAndValuesASwitchDoesNotTakeAreReportedAndIgnored)
{
    // An unknown switch is reported by the whole argument. A bad or missing value is reported by
    // the switch name in upper case with the value as given, its case kept and double quotes
    // removed. A value naming something missing is reported as not found.
    const TBadSwitchCase cases[] = {
        {"-FOO", TArgumentProblem::UnknownSwitch, "-FOO", ""},
        {"-OUTDIRR=/elsewhere", TArgumentProblem::UnknownSwitch, "-OUTDIRR=/elsewhere", ""},
        {"-", TArgumentProblem::UnknownSwitch, "-", ""},
        {"-SILENTLY", TArgumentProblem::UnknownSwitch, "-SILENTLY", ""},
        {"-OVERWRITE=BANANA", TArgumentProblem::BadSwitchValue, "-OVERWRITE", "BANANA"},
        {"-overwrite=yes", TArgumentProblem::BadSwitchValue, "-OVERWRITE", "yes"},
        {"-OVERWRITE", TArgumentProblem::BadSwitchValue, "-OVERWRITE", ""},
        {"-SILENT=3", TArgumentProblem::BadSwitchValue, "-SILENT", "3"},
        {"-SILENT=", TArgumentProblem::BadSwitchValue, "-SILENT", ""},
        {"-AUTOCONVERT=1", TArgumentProblem::BadSwitchValue, "-AUTOCONVERT", "1"},
        {"-AutoClose=no", TArgumentProblem::BadSwitchValue, "-AUTOCLOSE", "no"},
        {"-OUTDIR", TArgumentProblem::BadSwitchValue, "-OUTDIR", ""},
        {"-OUTFILE", TArgumentProblem::BadSwitchValue, "-OUTFILE", ""},
        {"-FFMPEG", TArgumentProblem::BadSwitchValue, "-FFMPEG", ""},
        {"-PROFILE", TArgumentProblem::BadSwitchValue, "-PROFILE", ""},
        {"-PROFILE=\"\"", TArgumentProblem::BadSwitchValue, "-PROFILE", ""},
        {"-TOOLS=", TArgumentProblem::BadSwitchValue, "-TOOLS", ""},
        {"-FFMPEG=/no/such/ffmpeg", TArgumentProblem::SwitchValueNotFound, "-FFMPEG",
         "/no/such/ffmpeg"},
        {"-ffplay=\"/no/ffplay\"", TArgumentProblem::SwitchValueNotFound, "-FFPLAY", "/no/ffplay"},
        {"-MEDIAINFO=/no/lib.so", TArgumentProblem::SwitchValueNotFound, "-MEDIAINFO",
         "/no/lib.so"},
        {"-TOOLS=/no/such/folder", TArgumentProblem::SwitchValueNotFound, "-TOOLS",
         "/no/such/folder"},
        {"-PROFILE=NoSuchProfile", TArgumentProblem::SwitchValueNotFound, "-PROFILE",
         "NoSuchProfile"},
    };
    // Snapshot taken before the loop: every case must leave these values unchanged.
    const TRunParams before = m_params.RunParams;
    const QString ffmpeg = m_params.ffmpeg;
    const QString toolsDir = m_params.ToolsDir;
    for (const TBadSwitchCase &c : cases) {
        SCOPED_TRACE(c.Arg);
        ParseCollecting({QString::fromUtf8(c.Arg)});
        // Exactly one warning for each bad argument.
        ASSERT_EQ(m_warnings.size(), 1);
        ExpectWarning(m_warnings[0], c.Problem, QString::fromUtf8(c.Subject),
                      QString::fromUtf8(c.Value));
        // Ignored: nothing changed.
        EXPECT_EQ(m_params.RunParams.bAutoConvert, before.bAutoConvert);
        EXPECT_EQ(m_params.RunParams.bAutoClose, before.bAutoClose);
        EXPECT_EQ(m_params.RunParams.bOverwriteParams, before.bOverwriteParams);
        EXPECT_EQ(m_params.RunParams.Silent, before.Silent);
        EXPECT_EQ(m_params.RunParams.OutDir, before.OutDir);
        EXPECT_EQ(m_params.RunParams.OutFile, before.OutFile);
        EXPECT_EQ(m_params.ffmpeg, ffmpeg);
        EXPECT_EQ(m_params.ToolsDir, toolsDir);
    }
    EXPECT_EQ(m_list.rowCount(), 0);

    // The switches it takes say nothing.
    ParseCollecting({"-autoconvert", "-AUTOCLOSE", "-SILENT", "-Silent=NoErrors", "-OVERWRITE=skip",
                     "-OUTDIR=/a", "-OUTFILE=", "-PROFILE=default"});
    EXPECT_TRUE(m_warnings.isEmpty());
    // The later "-Silent=NoErrors" overrides the plain "-SILENT".
    EXPECT_EQ(m_params.RunParams.Silent, 2);

    // The texts name the argument and the value.
    const TCommandLineModuleStrings texts = TAppStrings().CommandLine;
    EXPECT_EQ(ArgumentWarningText({TArgumentProblem::UnknownSwitch, "-FOO", {}, {}}, texts),
              QStringLiteral("unknown switch \"-FOO\"; ignored"));
    EXPECT_EQ(
        ArgumentWarningText({TArgumentProblem::BadSwitchValue, "-OVERWRITE", "BANANA", {}}, texts),
        QStringLiteral("-OVERWRITE does not take the value \"BANANA\"; the switch is ignored"));
}

TEST_F(CommandLineWarningsTest, LeftOutFilesAndListLinesAreReportedWithTheirReason)
{
    const TCurrentDir cwd(m_tmp.path());
    const QString a = Flv("a.flv");
    QDir().mkpath(Path("sub"));
    const QString r2 = Fixtures::CopyTo(Fixtures::FlvMp3(), Path("sub"), QStringLiteral("r2.flv"));
    ASSERT_TRUE(WriteFile(Path("notes.txt")));
    ASSERT_TRUE(QDir().mkpath(Path("folder.flv")));
    // Relative lines mean the current folder; one line's bytes are not UTF-8.
    const QString lst = Path("list.lst");
    // Relative lines, a line naming a folder-free missing file, a line whose 0xFF byte is not
    // valid UTF-8, and a text file.
    ASSERT_TRUE(WriteFile(lst, "a.flv\r\nsub/r2.flv\r\ngone.flv\r\nbad\xFF.flv\r\nnotes.txt\r\n"));
    // The same bytes decoded as UTF-8, which puts a replacement character into the name.
    const QString notUtf8 = QString::fromUtf8("bad\xFF.flv"); // what the decoding makes of it
    ASSERT_TRUE(notUtf8.contains(QChar::ReplacementCharacter));

    // Four bad arguments, then the list, then "a.flv" again, which the list has already added.
    ParseCollecting({QStringLiteral("missing.flv"), QStringLiteral("folder.flv"),
                     QStringLiteral("notes.txt"), notUtf8, QStringLiteral("list.lst"),
                     QStringLiteral("a.flv")});
    // Rows come from the list in its line order; the last "a.flv" argument adds nothing and gives
    // no warning.
    ASSERT_EQ(m_list.rowCount(), 2);
    EXPECT_EQ(m_list.GetNgFullFileName(0), a);
    EXPECT_EQ(m_list.GetNgFullFileName(1), r2);

    // Argument warnings come first in argument order, then the list's lines in list order.
    ASSERT_EQ(m_warnings.size(), 7);
    ExpectWarning(m_warnings[0], TArgumentProblem::FileNotFound, QStringLiteral("missing.flv"));
    ExpectWarning(m_warnings[1], TArgumentProblem::FileIsFolder, QStringLiteral("folder.flv"));
    ExpectWarning(m_warnings[2], TArgumentProblem::FileNotAccepted, QStringLiteral("notes.txt"));
    ExpectWarning(m_warnings[3], TArgumentProblem::NameNotUtf8, notUtf8);
    // A list's line is named by its full path, the list as the argument gave it.
    const QString lstArg = QStringLiteral("list.lst");
    ExpectWarning(m_warnings[4], TArgumentProblem::FileNotFound, Path("gone.flv"), {}, lstArg);
    // The line is reported with its decoded name, replacement character included, under the
    // working folder.
    ExpectWarning(m_warnings[5], TArgumentProblem::NameNotUtf8, Path("bad\xEF\xBF\xBD.flv"), {},
                  lstArg);
    ExpectWarning(m_warnings[6], TArgumentProblem::FileNotAccepted, Path("notes.txt"), {}, lstArg);

    const TCommandLineModuleStrings texts = TAppStrings().CommandLine;
    // A list line's text names the list as the argument gave it, with the reason after a colon.
    EXPECT_EQ(ArgumentWarningText(m_warnings[4], texts),
              Path("gone.flv") + QStringLiteral(" (listed in list.lst") +
                  QStringLiteral("): no such file; left out"));
    EXPECT_EQ(ArgumentWarningText(m_warnings[3], texts),
              notUtf8 + QStringLiteral(": cannot be read: the name is not valid UTF-8"));

    // A list that is no readable file.
    ASSERT_TRUE(QDir().mkpath(Path("folder.lst")));
    ParseCollecting({QStringLiteral("folder.lst")});
    ASSERT_EQ(m_warnings.size(), 1);
    ExpectWarning(m_warnings[0], TArgumentProblem::FileIsFolder, QStringLiteral("folder.lst"));
}

} // namespace

// An audio file of an extension outside the media list: named on the command line, it is added
// with "Accept every media file" and otherwise left out with a word saying what it would need.
TEST_F(CommandLineWarningsTest, AnAudioFileOfAnotherTypeNeedsAcceptEveryMediaFile)
{
    // An AIF file, an audio type outside the accepted media list.
    const QString aif = Fixtures::CopyTo(Fixtures::AudioOfType(QStringLiteral("aif")), m_tmp.path(),
                                         QStringLiteral("sound.aif"));
    // The list takes the settings of the application, as the session gives them.
    m_list.SetAddSettings(FileListAddSettingsFromAppParams(m_params));
    ParseCollecting({aif});
    EXPECT_EQ(m_list.rowCount(), 0);
    ASSERT_EQ(m_warnings.size(), 1);
    ExpectWarning(m_warnings[0], TArgumentProblem::FileNeedsAcceptAll, aif);
    EXPECT_EQ(ArgumentWarningText(m_warnings[0], TAppStrings().CommandLine),
              aif + QStringLiteral(": an audio file of a type that is accepted only with \"Accept "
                                   "every media file\"; left out"));

    // With every media file accepted and the settings applied again, the same argument is added
    // with no warning.
    m_params.AcceptAllMediaFiles = true;
    m_list.SetAddSettings(FileListAddSettingsFromAppParams(m_params));
    ParseCollecting({aif});
    EXPECT_TRUE(m_warnings.isEmpty());
    ASSERT_EQ(m_list.rowCount(), 1);
    EXPECT_EQ(m_list.GetNgFullFileName(0), aif);
}
