/*
 * Tests, with GoogleTest, the program's settings and tool lookup: the start values InitAppParams
 * gives a TAppParams, moving the settings folder, and resolving ffmpeg, ffplay, ffprobe and the
 * MediaInfo library through the configured path, the tools folder, version files found by
 * FindToolByVerFile, PATH and the system library search. It also tests the first-run check of the
 * settings file, the shell-open hook and the tools report. Helpers write files into temporary
 * folders and set environment variables for one scope, and the ToolTree fixture gives each test a
 * fresh program folder "apps/conv" with parameters already initialised. The last tests run the
 * built program as a child process without a display and check its output and exit codes.
 */
#include "settings/AppParams.h"
#include "app/ToolsReport.h"
#include "base/AppInfo.h"

#include "support/PrintQString.h"
#include "support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates the parent folders first, since QFile::open does not; returns false when opening fails
// or fewer bytes than given were written. The execute bits are added only after close, so the
// content is complete before the file becomes runnable.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

// Builds a tool-version file in the form the search reads: a [MAIN] section with tool, bits and
// ver keys, CRLF line ends, encoded as UTF-8.
QByteArray verText(const QString &tool, const QString &bits, const QString &ver)
{
    return QStringLiteral("[MAIN]\r\ntool=%1\r\nbits=%2\r\nver=%3\r\n")
        .arg(tool, bits, ver)
        .toUtf8();
}

// The version the version files must carry for ffmpeg, ffplay and ffprobe; the rules test also
// asks for it, so a file with any other ver value is a mismatch.
const QString kFFmpegVer = QStringLiteral("N-90709-ga56580b117");

// Sets an environment variable for one scope.
class EnvGuard
{
public:
    // Records whether the variable existed and its old value before overwriting it, so the
    // destructor can tell an empty variable from an absent one.
    EnvGuard(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // Restores the old value, or unsets the variable when it was absent before; guards in separate
    // scopes each undo only their own change.
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Points at the caller's string, so the guard must not outlive it; the string literals passed
    // here live for the whole run.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A program folder "apps/conv" inside a fresh temporary folder; "apps" is the base of the
// tool-version search.
class ToolTree : public ::testing::Test
{
protected:
    // InitAppParams runs after the program folder exists, so every derived path, such as ToolsDir
    // as m_program + "/tools" or IniName, points into this test's own temporary tree and nothing
    // written by one test reaches another.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_base = m_dir.filePath("apps");
        m_program = m_base + "/conv";
        ASSERT_TRUE(QDir().mkpath(m_program));
        InitAppParams(m_params, m_program);
    }

    // Declared first, so it is destroyed last, after the members holding paths into it; its
    // destructor removes the whole tree.
    QTemporaryDir m_dir;
    QString m_base, m_program;
    TAppParams m_params;
};

} // namespace

TEST(AppParams, StartValues)
{
    // Fields are set away from their start values first, to show that InitAppParams resets them
    // rather than only filling empty ones.
    TAppParams p;
    p.ffmpeg = "stale";
    p.ArrListOutputDirectories.push_back({true, "/x"});
    p.RunParams.bAutoConvert = true;
    // The trailing "/." is cleaned away: every derived path below is built on "/opt/apps/conv".
    InitAppParams(p, "/opt/apps/conv/.");

    EXPECT_EQ(p.ProgramDir, "/opt/apps/conv");
    EXPECT_EQ(p.ToolsDir, "/opt/apps/conv/tools");
    EXPECT_EQ(p.ffmpeg, "/opt/apps/conv/tools/FFmpeg/ffmpeg");
    EXPECT_EQ(p.ffplay, "/opt/apps/conv/tools/FFmpeg/ffplay");
    EXPECT_EQ(p.ffprobe, "/opt/apps/conv/tools/FFmpeg/ffprobe");
    EXPECT_EQ(p.MediaInfoDll, "/opt/apps/conv/tools/MediaInfo/libmediainfo.so.0");
    EXPECT_EQ(p.LangDir, "/opt/apps/conv/lang");
    EXPECT_EQ(p.DataDir, "/opt/apps/conv/data");
    EXPECT_EQ(p.StylesDir, "/opt/apps/conv/styles");
    EXPECT_EQ(p.DirListFile, "/opt/apps/conv/directories.txt");
    EXPECT_EQ(p.LastDir, "/opt/apps/conv");
    EXPECT_EQ(p.IniName, "/opt/apps/conv/Quelvo.ini");
    EXPECT_EQ(p.AudioBitratesFile, "/opt/apps/conv/data/audio_bitrates.txt");
    EXPECT_EQ(p.ProfilesDir, "/opt/apps/conv/profiles");
    EXPECT_EQ(p.LastProfileFile, "/opt/apps/conv/profiles/__Last.ini");
    EXPECT_EQ(p.ListFile_Directories, "/opt/apps/conv/data/directories.ini");
    // The preview script goes to the temp folder, not the program folder; the "//" check catches a
    // temp folder ending in a slash joined with another slash.
    EXPECT_EQ(p.BatPreview, TempFolder() + "/quelvo_preview.sh");
    EXPECT_FALSE(p.BatPreview.contains("//"));

    EXPECT_EQ(p.ColorProgressDark, RgbToColor(45, 63, 104));
    EXPECT_EQ(p.ColorProgressLight, RgbToColor(0, 0, 255));
    EXPECT_EQ(p.ColorOK, RgbToColor(31, 108, 224));
    EXPECT_EQ(p.ColorError, RgbToColor(226, 53, 29));

    EXPECT_FALSE(p.DeleteIncomplete);
    EXPECT_TRUE(p.LanguageIni.isEmpty());
    EXPECT_FALSE(p.AcceptAllMediaFiles);
    EXPECT_TRUE(p.DragAcceptDirectories);
    EXPECT_TRUE(p.OpenFileAfterIconClick);
    EXPECT_EQ(p.FileAnalysis, faFull);
    EXPECT_EQ(p.StyleName, "Windows");
    EXPECT_EQ(p.MP3TagsToWrite, mttwBoth);
    EXPECT_EQ(p.AACTagsToWrite, attwAPE);
    EXPECT_TRUE(p.SplitChapters);
    EXPECT_TRUE(p.MonospaceFont.Name.isEmpty());
    EXPECT_EQ(p.MonospaceFont.Size, 0);
    EXPECT_TRUE(p.ArrListOutputDirectories.empty());
    EXPECT_FALSE(p.KeepFileDates);
    EXPECT_TRUE(p.LogDir.isEmpty());
    EXPECT_TRUE(p.LnkShortName.isEmpty());

    // RunParams is reset too, so the bAutoConvert set above reads false again.
    EXPECT_FALSE(p.RunParams.bAutoConvert);
    EXPECT_FALSE(p.RunParams.bAutoClose);
    EXPECT_EQ(p.RunParams.Overwrite, opRename);
    EXPECT_FALSE(p.RunParams.bOverwriteParams);
    EXPECT_EQ(p.RunParams.Silent, 0);
    EXPECT_TRUE(p.RunParams.bSaveHtml);
}

TEST(AppParams, ProgramFolderAtTheRootAndByDefault)
{
    TAppParams p;
    // At the root the folder is joined without doubling the slash: "/" with "tools" gives
    // "/tools", not "//tools".
    InitAppParams(p, "/");
    EXPECT_EQ(p.ToolsDir, "/tools");
    EXPECT_EQ(p.LastDir, "/");
    EXPECT_EQ(p.IniName, "/Quelvo.ini");

    // Without a folder argument InitAppParams uses ProgramFolder().
    InitAppParams(p);
    EXPECT_EQ(p.ProgramDir, ProgramFolder());
}

TEST(AppParams, SettingsFolderMovesTheSettingsFileAndTheProfiles)
{
    TAppParams p;
    InitAppParams(p, "/opt/apps/conv");
    // Only the settings file and the profiles move; folders shipped with the program stay under
    // ProgramDir. The second call shows that the root gets no doubled slash here either.
    SetSettingsFolder(p, "/home/u/.quelvo");
    EXPECT_EQ(p.IniName, "/home/u/.quelvo/Quelvo.ini");
    EXPECT_EQ(p.ProfilesDir, "/home/u/.quelvo/profiles");
    EXPECT_EQ(p.LastProfileFile, "/home/u/.quelvo/profiles/__Last.ini");
    EXPECT_EQ(p.ToolsDir, "/opt/apps/conv/tools"); // the shipped folders stay
    SetSettingsFolder(p, "/");
    EXPECT_EQ(p.IniName, "/Quelvo.ini");
    EXPECT_EQ(p.LastProfileFile, "/profiles/__Last.ini");
}

TEST(AppInfo, TitleTellsThePointerWidth)
{
    // FullName appends the pointer width after two spaces, so a 64-bit build ends in "[64-bit]",
    // and BuildBits gives the same "64" or "32".
    EXPECT_EQ(AppInfo::Name(), "Quelvo");
    EXPECT_EQ(
        AppInfo::FullName(),
        QString("Quelvo " QUELVO_VERSION "  [%1-bit]").arg(sizeof(void *) == 8 ? "64" : "32"));
    EXPECT_EQ(BuildBits(), sizeof(void *) == 8 ? "64" : "32");
    EXPECT_TRUE(AppInfo::HomePage().startsWith("https://"));
    EXPECT_TRUE(AppInfo::HomePage().contains(".example."));
}

// A configured path that exists as a file is returned unchanged on every call. Once it is gone,
// GetFFmpegPath falls back to tools/FFmpeg/ffmpeg under the program folder and writes the found
// path back into m_params.ffmpeg.
TEST_F(ToolTree, ConfiguredPathKeptWhileItExists)
{
    const QString configured = m_dir.filePath("custom/ffmpeg");
    const QString underTools = m_program + "/tools/FFmpeg/ffmpeg";
    ASSERT_TRUE(writeFile(configured, "x", true));
    ASSERT_TRUE(writeFile(underTools, "x", true));

    m_params.ffmpeg = configured;
    EXPECT_EQ(GetFFmpegPath(m_params), configured);
    EXPECT_EQ(GetFFmpegPath(m_params), configured);
    EXPECT_EQ(m_params.ffmpeg, configured);

    ASSERT_TRUE(QFile::remove(configured));
    EXPECT_EQ(GetFFmpegPath(m_params), underTools);
    EXPECT_EQ(m_params.ffmpeg, underTools);

    // A folder is not a tool.
    ASSERT_TRUE(QDir().mkpath(configured));
    // A folder at the configured path fails the file check, so resolution falls back to the tools
    // folder again.
    m_params.ffmpeg = configured;
    EXPECT_EQ(GetFFmpegPath(m_params), underTools);
}

// The relative path is resolved against the current folder at the time of the call and returned
// absolute. The current folder is restored right after the call, before any EXPECT, so later tests
// do not run inside the temporary folder.
TEST_F(ToolTree, RelativeConfiguredPathIsMadeAbsolute)
{
    ASSERT_TRUE(writeFile(m_dir.filePath("rel/ffprobe"), "x", true));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    m_params.ffprobe = "rel/ffprobe";
    const QString found = GetFFprobePath(m_params);
    QDir::setCurrent(saved);
    EXPECT_EQ(found, QFileInfo(m_dir.filePath("rel/ffprobe")).absoluteFilePath());
}

// Each entry pairs a tool's path below ToolsDir with its resolver and, through a pointer to
// member, the field that resolver reads and writes back, so one loop checks all four tools.
TEST_F(ToolTree, DefaultsUnderToolsDirForEveryTool)
{
    const struct
    {
        QString sub;
        QString (*resolve)(TAppParams &);
        QString TAppParams::*field;
    } tools[] = {
        {"/FFmpeg/ffmpeg", GetFFmpegPath, &TAppParams::ffmpeg},
        {"/FFmpeg/ffplay", GetFFplayPath, &TAppParams::ffplay},
        {"/FFmpeg/ffprobe", GetFFprobePath, &TAppParams::ffprobe},
        {"/MediaInfo/libmediainfo.so.0", GetMediaInfoDllPath, &TAppParams::MediaInfoDll},
    };
    for (const auto &t : tools) {
        ASSERT_TRUE(writeFile(m_params.ToolsDir + t.sub, "x", true));
        // The configured path names a file that does not exist, which forces the fallback to
        // ToolsDir.
        m_params.*t.field = m_dir.filePath("missing");
        EXPECT_EQ(t.resolve(m_params), m_params.ToolsDir + t.sub) << t.sub.toStdString();
        EXPECT_EQ(m_params.*t.field, m_params.ToolsDir + t.sub);
    }
    // A new ToolsDir is honoured by the next resolution.
    m_params.ToolsDir = m_dir.filePath("other");
    // ToolsDir is read at each call, not fixed by InitAppParams: with the old tools/FFmpeg/ffprobe
    // removed, only the file under the new folder can match.
    ASSERT_TRUE(writeFile(m_params.ToolsDir + "/FFmpeg/ffprobe", "x", true));
    QFile::remove(m_program + "/tools/FFmpeg/ffprobe");
    EXPECT_EQ(GetFFprobePath(m_params), m_params.ToolsDir + "/FFmpeg/ffprobe");
}

// The base folder is the parent of the program folder. A version file in base/_common/FFmpeg<bits>
// naming ffmpeg, this build's bit width and kFFmpegVer leads to the executable beside it, and
// GetFFmpegPath reaches it when neither the configured path nor the tools folder holds ffmpeg.
TEST_F(ToolTree, ToolVersionFileInCommonFolder)
{
    const QString bits = BuildBits();
    ASSERT_TRUE(writeFile(m_base + "/_common/FFmpeg" + bits + "/ffmpeg.ver",
                          verText("FFmpeg", bits, kFFmpegVer)));
    ASSERT_TRUE(writeFile(m_base + "/_common/FFmpeg" + bits + "/ffmpeg", "x", true));
    EXPECT_EQ(GetFFmpegPath(m_params), m_base + "/_common/FFmpeg" + bits + "/ffmpeg");
    EXPECT_EQ(FindToolByVerFile(m_program, "ffmpeg", bits, kFFmpegVer),
              m_base + "/_common/FFmpeg" + bits + "/ffmpeg");
    // Names and values compare without regard to case; the program folder may end in "/".
    EXPECT_EQ(FindToolByVerFile(m_program + "/", "FFMPEG", bits, kFFmpegVer.toLower()),
              m_base + "/_common/FFmpeg" + bits + "/ffmpeg");
}

// Each case builds its own tree under a fresh temporary folder, so files from one case cannot
// match in the next. Version files and executables are listed separately, which lets a case have a
// matching version file with no executable beside it.
TEST_F(ToolTree, ToolVersionFileRules)
{
    const QString bits = BuildBits();
    // The width this build lacks, for example "32" on a 64-bit build, used by the mismatch case.
    const QString otherBits = bits == "64" ? "32" : "64";
    struct Case
    {
        const char *what;
        QList<QPair<QString, QByteArray>> verFiles; // path below the base -> content
        QStringList executables;                    // paths below the base
        QString tool;
        QString expected; // below the base; empty for none
    };
    // The cases spell out the search: _common below the base is searched before the base itself,
    // folders are taken in sorted order down to three levels below the base, and the first
    // matching version file decides, so a missing executable beside it gives no result even when a
    // later folder holds one. The base search walks _common again, so "0tools" comes before
    // "_common" and "aaa" after it.
    const Case cases[] = {
        {"other bit width is skipped",
         {{"_common/A/ffmpeg.ver", verText("FFmpeg", otherBits, kFFmpegVer)}},
         {"_common/A/ffmpeg"},
         "ffmpeg",
         ""},
        {"other version is skipped",
         {{"_common/A/ffmpeg.ver", verText("FFmpeg", bits, "N-1")}},
         {"_common/A/ffmpeg"},
         "ffmpeg",
         ""},
        {"other tool is skipped",
         {{"_common/A/ffmpeg.ver", verText("ffprobe", bits, kFFmpegVer)},
          {"_common/B/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)}},
         {"_common/A/ffmpeg", "_common/B/ffmpeg"},
         "ffmpeg",
         "_common/B/ffmpeg"},
        {"unreadable and sectionless files are skipped",
         {{"_common/A/ffmpeg.ver", QByteArray("\x00\x01garbage\n=\n[", 13)},
          {"_common/B/ffmpeg.ver",
           "tool=ffmpeg\nbits=" + bits.toUtf8() + "\nver=" + kFFmpegVer.toUtf8() + "\n"},
          {"_common/C/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)}},
         {"_common/A/ffmpeg", "_common/B/ffmpeg", "_common/C/ffmpeg"},
         "ffmpeg",
         "_common/C/ffmpeg"},
        {"a match without its executable ends the search",
         {{"_common/A/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)},
          {"_common/B/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)}},
         {"_common/B/ffmpeg"},
         "ffmpeg",
         ""},
        {"three levels below the base are searched",
         {{"a/b/c/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)}},
         {"a/b/c/ffmpeg"},
         "ffmpeg",
         "a/b/c/ffmpeg"},
        {"four levels below the base are not",
         {{"a/b/c/d/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)}},
         {"a/b/c/d/ffmpeg"},
         "ffmpeg",
         ""},
        {"_common wins over the base folder",
         {{"aaa/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)},
          {"_common/zzz/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)}},
         {"aaa/ffmpeg", "_common/zzz/ffmpeg"},
         "ffmpeg",
         "_common/zzz/ffmpeg"},
        {"without an executable in _common the base folder is searched",
         {{"0tools/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)},
          {"_common/zzz/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)}},
         {"0tools/ffmpeg"},
         "ffmpeg",
         "0tools/ffmpeg"},
        {"the base search meets _common's match again before a later folder",
         {{"aaa/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)},
          {"_common/zzz/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)}},
         {"aaa/ffmpeg"},
         "ffmpeg",
         ""},
        {"folders are taken in sorted order",
         {{"_common/b/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)},
          {"_common/A/ffmpeg.ver", verText("ffmpeg", bits, kFFmpegVer)}},
         {"_common/A/ffmpeg", "_common/b/ffmpeg"},
         "ffmpeg",
         "_common/A/ffmpeg"},
        {"MediaInfo library",
         {{"_common/MI/MediaInfo.ver", verText("MediaInfo", bits, "18.05.0.0")}},
         {"_common/MI/libmediainfo.so.0"},
         "MediaInfo",
         "_common/MI/libmediainfo.so.0"},
        {"ffplay and ffprobe have their own files",
         {{"_common/F/ffmpeg.ver", verText("ffplay", bits, kFFmpegVer)},
          {"_common/F/ffplay.ver", verText("ffplay", bits, kFFmpegVer)}},
         {"_common/F/ffplay"},
         "ffplay",
         "_common/F/ffplay"},
        {"an unknown tool finds nothing",
         {{"_common/L/lame.ver", verText("lame", bits, kFFmpegVer)}},
         {"_common/L/lame"},
         "lame",
         ""},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString base = dir.filePath("apps");
        ASSERT_TRUE(QDir().mkpath(base + "/conv"));
        for (const auto &[path, content] : c.verFiles)
            ASSERT_TRUE(writeFile(base + "/" + path, content));
        for (const QString &exe : c.executables)
            ASSERT_TRUE(writeFile(base + "/" + exe, "x", true));
        // MediaInfo cases ask for their own version; every other tool asks for the ffmpeg version
        // string.
        const QString version = c.tool == "MediaInfo" ? "18.05.0.0" : kFFmpegVer;
        // An empty expected path means the search must return an empty string, not the base
        // folder.
        const QString expected = c.expected.isEmpty() ? QString() : base + "/" + c.expected;
        EXPECT_EQ(FindToolByVerFile(base + "/conv", c.tool, bits, version), expected) << c.what;
    }
}

// Needs ffmpeg and ffprobe installed. With the configured paths cleared and no tools folder
// present, resolution ends at the PATH search and stores what it finds in the field.
TEST_F(ToolTree, PathStepFindsThisMachinesTools)
{
    const QString onPath = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(onPath.isEmpty()) << "ffmpeg must be installed for the tests";
    m_params.ffmpeg.clear();
    EXPECT_EQ(GetFFmpegPath(m_params), onPath);
    EXPECT_FALSE(GetFFprobePath(m_params).isEmpty());
    EXPECT_EQ(m_params.ffprobe, QStandardPaths::findExecutable("ffprobe"));

    // PATH is read at each resolution: a tool found there wins over nothing, and with PATH
    // pointing nowhere the tool is not found at all.
    const QString fakeBin = m_dir.filePath("bin");
    ASSERT_TRUE(writeFile(fakeBin + "/ffplay", "#!/bin/sh\n", true));
    {
        // PATH holds only the fake folder, and the executable script there is what the lookup
        // returns; PATH comes back when the guard leaves the scope.
        const EnvGuard path("PATH", fakeBin.toLocal8Bit());
        m_params.ffplay.clear();
        EXPECT_EQ(GetFFplayPath(m_params), fakeBin + "/ffplay");
    }
    {
        // PATH names a folder that does not exist: resolution returns empty and leaves the stored
        // path empty too.
        const EnvGuard path("PATH", m_dir.filePath("empty").toLocal8Bit());
        m_params.ffmpeg.clear();
        EXPECT_EQ(GetFFmpegPath(m_params), "");
        EXPECT_EQ(m_params.ffmpeg, "");
    }
}

// Needs the MediaInfo library installed. The found path must be an absolute path to a regular
// file, and GetMediaInfoDllPath falls back to it when the tools folder holds none.
TEST_F(ToolTree, MediaInfoFoundAsSystemLibrary)
{
    const QString system = FindSystemMediaInfoLib();
    ASSERT_FALSE(system.isEmpty()) << "the MediaInfo library must be installed for the tests";
    EXPECT_TRUE(QFileInfo(system).isFile());
    EXPECT_TRUE(QDir::isAbsolutePath(system));
    EXPECT_EQ(QFileInfo(system).fileName(), "libmediainfo.so.0");
    EXPECT_EQ(GetMediaInfoDllPath(m_params), system);
    EXPECT_EQ(m_params.MediaInfoDll, system);

    // A library in a folder of LD_LIBRARY_PATH comes first.
    const QString libDir = m_dir.filePath("lib");
    ASSERT_TRUE(writeFile(libDir + "/libmediainfo.so.0", "x"));
    // LD_LIBRARY_PATH is read on each call, and the one-byte file in its folder is returned ahead
    // of the installed library.
    const EnvGuard env("LD_LIBRARY_PATH", libDir.toLocal8Bit());
    EXPECT_EQ(FindSystemMediaInfoLib(), libDir + "/libmediainfo.so.0");
}

TEST_F(ToolTree, FirstRun)
{
    // Without a settings file CheckIniFile reports a first run and stores the same in FirstRun.
    EXPECT_TRUE(CheckIniFile(m_params)); // no settings file
    EXPECT_TRUE(m_params.FirstRun);

    const struct
    {
        const char *content;
        bool firstRun;
    } cases[] = {
        {"[MAIN]\r\nLanguageIni=Deutsch.ini\r\nLeft=100\r\n", false},
        {"[main]\r\nlanguageini = Polski.ini\r\n", false},
        {"[MAIN]\r\nLanguageIni=\r\nLeft=0\r\n", true},
        {"[MAIN]\r\nLeft=0\r\n", true},
        {"[OTHER]\r\nLanguageIni=Deutsch.ini\r\n", true},
        {"", true},
    };
    // Only a [MAIN] section holding a non-empty LanguageIni ends the first run, with section and
    // key matched without regard to case and spaces around the equals sign allowed; an empty
    // value, a missing key, another section or an empty file all keep it.
    for (const auto &c : cases) {
        ASSERT_TRUE(writeFile(m_params.IniName, c.content));
        EXPECT_EQ(CheckIniFile(m_params), c.firstRun) << c.content;
        EXPECT_EQ(m_params.FirstRun, c.firstRun) << c.content;
    }
}

TEST_F(ToolTree, FFmpegNotFoundText)
{
    // The template has escaped "\\n" sequences and two %s slots: each "\\n" becomes a line break,
    // the first slot gets ToolsDir + "/FFmpeg" and the second the program name.
    const QString text =
        FFmpegNotFoundText(m_params, "Missing!\\n\\nPut the tools into %s.\\nGet %s from x");
    EXPECT_EQ(text, "Missing!\n\nPut the tools into " + m_params.ToolsDir +
                        "/FFmpeg.\nGet Quelvo from x");
}

TEST(AppParams, ShellOpenNeedsAHandler)
{
    // Without a handler ShellOpen opens nothing and returns false. With one, the target is passed
    // unchanged and the handler's result is returned; an empty target returns false without
    // calling it. Clearing the handler restores the start state for later tests.
    EXPECT_FALSE(ShellOpen("https://quelvo.example.org/"));
    QStringList opened;
    SetShellOpenHandler([&opened](const QString &target) {
        opened.append(target);
        return target.startsWith("https://");
    });
    EXPECT_TRUE(ShellOpen("https://quelvo.example.org/"));
    EXPECT_FALSE(ShellOpen("/tmp/file; rm -rf x"));
    EXPECT_FALSE(ShellOpen("")); // nothing to open: the handler is not asked
    EXPECT_EQ(opened, QStringList({"https://quelvo.example.org/", "/tmp/file; rm -rf x"}));
    SetShellOpenHandler({});
    EXPECT_FALSE(ShellOpen("https://quelvo.example.org/"));
}

TEST_F(ToolTree, ToolsReportText)
{
    // Names are padded to one column. A tool counts as found only when its stored path is an
    // existing file: an empty ffprobe, a missing ffplay and a folder for MediaInfo all read "not
    // found".
    ASSERT_TRUE(writeFile(m_dir.filePath("ff/ffmpeg"), "x", true));
    m_params.ffmpeg = m_dir.filePath("ff/ffmpeg");
    m_params.ffprobe.clear();
    m_params.ffplay = m_dir.filePath("gone/ffplay");
    m_params.MediaInfoDll = m_dir.filePath("ff");
    const QString text = ToolsReportText(m_params);
    EXPECT_TRUE(
        text.startsWith(QString("Quelvo " QUELVO_VERSION "  [%1-bit]\n").arg(sizeof(void *) * 8) +
                        "ffmpeg:            " + m_params.ffmpeg + "\n" +
                        "ffprobe:           not found\n"
                        "ffplay:            not found\n"
                        "MediaInfo library: not found\n\nFFmpeg\n"))
        << text.toStdString();
    // The detailed block of the one file there: one byte, its CRC-32, no binary type.
    EXPECT_TRUE(
        text.contains("        File size: 1 bytes ( 1 bytes)\n       File CRC32: $8CDC1683\n"))
        << text.toStdString();
    // The exit code is 0 while ffmpeg is found and 1 once its path is empty, whatever the other
    // tools are.
    EXPECT_EQ(ToolsReportExitCode(m_params), 0);
    m_params.ffmpeg.clear();
    EXPECT_EQ(ToolsReportExitCode(m_params), 1);
}

namespace {

// quelvo without a display, in English; extra: "NAME=value" environment entries.
TProgramRun runQuelvo(const QStringList &args, const QStringList &extra = {})
{
    // Runs the built program with the test environment plus the extra entries, waiting at most
    // 60000 ms.
    return RunProgram(QuelvoProgram(), args, QuelvoEnvironment({}, extra), {}, {}, 60000);
}

} // namespace

TEST(QuelvoProgram, ToolsReportAsARealProcess)
{
    const QString binary = QString::fromUtf8(QUELVO_TEST_BINARY);
    // The program runs from the test binary's folder, where no tools folder exists, so each path
    // printed comes from PATH or the system library search.
    ASSERT_TRUE(QFileInfo(binary).isExecutable());

    // No tools beside the test program: the report names the ones on PATH and the system's
    // MediaInfo library.
    TAppParams expected;
    InitAppParams(expected, QFileInfo(binary).absolutePath());
    ASSERT_FALSE(QFileInfo::exists(expected.ToolsDir));
    const auto onPath = [](const char *name) {
        const QString path = QStandardPaths::findExecutable(name);
        return path.isEmpty() ? QStringLiteral("not found") : path;
    };
    const TProgramRun found = runQuelvo({"--tools"});
    const QStringList lines = found.Out.split('\n');
    ASSERT_GE(lines.size(), 6) << found.Out.toStdString();
    EXPECT_EQ(lines[0], QString("Quelvo " QUELVO_VERSION "  [%1-bit]").arg(sizeof(void *) * 8));
    EXPECT_EQ(lines[1], "ffmpeg:            " + onPath("ffmpeg"));
    EXPECT_EQ(lines[2], "ffprobe:           " + onPath("ffprobe"));
    EXPECT_EQ(lines[3], "ffplay:            " + onPath("ffplay"));
    ASSERT_TRUE(lines[4].startsWith("MediaInfo library: "));
    // 19 is the length of "MediaInfo library: ", which leaves just the path or "not found".
    const QString mediaInfo = lines[4].mid(19);
    EXPECT_TRUE(mediaInfo == "not found" ||
                (mediaInfo.endsWith("/libmediainfo.so.0") && QFileInfo(mediaInfo).isFile()))
        << mediaInfo.toStdString();
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(found.Exit, 0) << "ffmpeg must be installed for the tests";
    EXPECT_TRUE(found.Out.contains("ffmpeg:            /"));
    // The details follow: the ELF type and machine of the tools found, their versions.
    EXPECT_TRUE(found.Out.contains("Binary type: 64-bit Executable / Linux ELF64 / AMD64") ||
                sizeof(void *) != 8)
        << found.Out.toStdString();
    EXPECT_TRUE(found.Out.contains(QRegularExpression("File CRC32: \\$[0-9A-F]{8}\n")));
    EXPECT_TRUE(found.Out.contains("          Version: ffmpeg version"));

    // With nothing on PATH (and no tools beside the program) ffmpeg is not found.
    if (!QFileInfo::exists(expected.ToolsDir + "/FFmpeg/ffmpeg") &&
        FindToolByVerFile(expected.ProgramDir, "ffmpeg", BuildBits(), "N-90709-ga56580b117")
            .isEmpty()) {
        // Checked only when no ffmpeg exists beside the program by either lookup; then an empty
        // PATH leaves nothing to find, and the report exits with 1.
        QTemporaryDir empty;
        const TProgramRun missing = runQuelvo({"--tools"}, {"PATH=" + empty.path()});
        EXPECT_EQ(missing.Exit, 1);
        EXPECT_TRUE(missing.Out.contains("ffmpeg:            not found\n"))
            << missing.Out.toStdString();
    }
}

TEST(QuelvoProgram, VersionAndOtherArguments)
{
    const TProgramRun version = runQuelvo({"--version"});
    EXPECT_EQ(version.Exit, 0);
    EXPECT_EQ(version.Out,
              QString("Quelvo " QUELVO_VERSION "  [%1-bit]\n").arg(sizeof(void *) * 8));

    // Only --version alone is a console command. Any other argument list, including none or
    // --version with --tools, needs a display: the program writes "no display" to standard error,
    // prints nothing to standard output and exits with 2.
    for (const QStringList &args : {QStringList{}, QStringList{"some.flv"},
                                    QStringList{"--tools", "--version"}, QStringList{"-SILENT"}}) {
        const TProgramRun other = runQuelvo(args);
        EXPECT_EQ(other.Exit, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(other.Out.isEmpty());
        EXPECT_TRUE(other.Err.contains("no display"));
    }
}
