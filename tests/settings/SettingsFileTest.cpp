/*
 * Tests that the settings ini file is written and read back correctly, and that damaged files, bad
 * values and failed writes are handled. Each test builds a fresh TProgramFolder in a temporary
 * directory. Changed fills a TState with chosen values, SaveSettingsToIni writes it, and LoadAll
 * reads it back through LoadSettingsFromIni and LoadProgressSettings. ExpectSameSettings then
 * compares the two states field by field. Other tests write hand-made ini text first and check
 * what the loader or writer makes of it. All loads pass the fixed Screen size, against which
 * stored window positions are judged.
 */
#include "settings/SettingsFile.h"
#include "base/IniFile.h"
#include "settings/AppStrings.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Screen size passed to every LoadSettingsFromIni call; the position cases in ReadingRules are
// judged against it, so Top=1080 is the screen's last row plus one and Left=5000 lies past its
// 1920 width.
const QSize Screen(1920, 1080);

using TestFiles::ReadText;
using TestFiles::WriteText;

// A program folder of its own for each test: settings file, language folder with the shipped
// files, and an empty tools folder.
struct TProgramFolder
{
    // QTemporaryDir deletes the folder and everything written into it when the struct goes out of
    // scope, so each test starts without an ini file.
    QTemporaryDir dir;
    // Paths derived from the temporary folder by InitAppParams; IniName and LangDir used below
    // come from here.
    TAppParams params;

    TProgramFolder()
    {
        // Must run before the copy loop, which builds its targets from params.LangDir.
        InitAppParams(params, dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("lang"));
        QDir(dir.path()).mkpath(QStringLiteral("tools"));
        // Source tree folder holding the language files that ship with the program.
        const QString shipped = QStringLiteral(QUELVO_TEST_SOURCE_DIR) + QStringLiteral("/lang/");
        // Both files are copied so tests can tell German text ("Beenden") from the English
        // fallback ("Exit").
        for (const char *name : {"English.ini", "German.ini"})
            QFile::copy(shipped + QLatin1String(name), params.LangDir + u'/' + QLatin1String(name));
    }
    // Path of the settings file that SaveSettingsToIni and LoadSettingsFromIni are given.
    QString Ini() const { return params.IniName; }
};

// Bundles the three structures that SaveSettingsToIni and LoadSettingsFromIni take, so one value
// can be saved, loaded and compared.
struct TState
{
    TAppParams params;
    TMainControls controls;
    TWindowState window;
};

// Starts from the folder's params so the path fields stay inside the temporary folder, then sets
// each setting the writer stores to a chosen value. A field that is dropped on save or on load
// then shows up as a mismatch in RoundTrip.
TState Changed(const TAppParams &start)
{
    TState s{start, {}, {}};
    // German.ini exists in the folder because TProgramFolder copied it, so loading can switch to
    // it; RoundTrip checks LanguageName afterwards.
    s.params.LanguageIni = QStringLiteral("German.ini");
    s.params.FileAnalysis = faQuick;
    s.params.OpenFileAfterIconClick = false;
    s.params.DragAcceptDirectories = false;
    s.params.SplitChapters = false;
    s.params.SimultaneousConversions = 3;
    s.params.StyleName = QStringLiteral("Carbon");
    // An existing folder is used because the loader keeps LastDir only when the folder exists (see
    // the last ReadingRules case).
    s.params.LastDir = QDir::tempPath();
    s.controls.Output.OutputExists = opSkip;
    s.controls.AfterConversion = acCloseApplication;
    s.controls.Output.OutDirMode = odmMyMusic;
    // The space in the path must survive writing and reading unchanged.
    s.controls.Output.OutDir = QStringLiteral("/music/out dir");
    s.controls.Output.KeepDates = true;
    s.controls.Tags.TagSettings = tsNoMetadata;
    s.controls.Tags.AddEncoderInfo = false;
    s.controls.Tags.AutoNumbering = false;
    s.controls.Tags.MP3TagsToWrite = mttwID3v1;
    s.controls.Tags.AACTagsToWrite = atteBoth;
    s.controls.Encoder.CopyCover = false;
    auto &w = s.window;
    w.fpOutputExpanded = false;
    w.fpProfileExpanded = false;
    w.fpAudioExpanded = false;
    w.fpAdditionalExpanded = true;
    w.fpTagExpanded = true;
    // A negative Left is kept by the loader within a margin (-1000 is kept, -3000 is reset in
    // ReadingRules), so -300 comes back as is.
    w.Left = -300;
    w.Top = 40;
    w.Width = 1200;
    w.Height = 800;
    w.RightPanelCollapsed = true;
    w.RowHeight = 30;
    w.ListFontName = QStringLiteral("DejaVu Sans");
    w.ListFontSize = 14;
    w.GridLines = false;
    w.RowIndicator = false;
    w.GridFooter = false;
    w.AllowRowMoving = false;
    w.AllowColumnMoving = false;
    // Stored as "Position,Width,Visible", which NewFileKeyOrder expects to read as "3,120,0".
    w.Columns[colStatus].Position = 3;
    w.Columns[colStatus].Width = 120;
    w.Columns[colStatus].Visible = false;
    w.Columns[colNo].Width = 55;
    // Goes to the PROGRESS section, which LoadProgressSettings reads separately.
    w.ProgressWidth = 900;
    w.CloseAfterConversion = false;
    return s;
}

// Uses EXPECT rather than ASSERT so that one run reports every differing field. It also compares
// fields Changed leaves alone, such as StylesDir and Maximized, which must survive unchanged.
void ExpectSameSettings(const TState &a, const TState &b)
{
    EXPECT_EQ(a.params.LanguageIni, b.params.LanguageIni);
    EXPECT_EQ(a.params.FileAnalysis, b.params.FileAnalysis);
    EXPECT_EQ(a.params.OpenFileAfterIconClick, b.params.OpenFileAfterIconClick);
    EXPECT_EQ(a.params.DragAcceptDirectories, b.params.DragAcceptDirectories);
    EXPECT_EQ(a.params.SplitChapters, b.params.SplitChapters);
    EXPECT_EQ(a.params.SimultaneousConversions, b.params.SimultaneousConversions);
    EXPECT_EQ(a.params.StyleName, b.params.StyleName);
    EXPECT_EQ(a.params.LastDir, b.params.LastDir);
    EXPECT_EQ(a.params.StylesDir, b.params.StylesDir);
    EXPECT_EQ(a.controls.Output.OutputExists, b.controls.Output.OutputExists);
    EXPECT_EQ(a.controls.AfterConversion, b.controls.AfterConversion);
    EXPECT_EQ(a.controls.Output.OutDirMode, b.controls.Output.OutDirMode);
    EXPECT_EQ(a.controls.Output.OutDir, b.controls.Output.OutDir);
    EXPECT_EQ(a.controls.Output.KeepDates, b.controls.Output.KeepDates);
    EXPECT_EQ(a.controls.Tags.TagSettings, b.controls.Tags.TagSettings);
    EXPECT_EQ(a.controls.Tags.AddEncoderInfo, b.controls.Tags.AddEncoderInfo);
    EXPECT_EQ(a.controls.Tags.AutoNumbering, b.controls.Tags.AutoNumbering);
    EXPECT_EQ(a.controls.Tags.MP3TagsToWrite, b.controls.Tags.MP3TagsToWrite);
    EXPECT_EQ(a.controls.Tags.AACTagsToWrite, b.controls.Tags.AACTagsToWrite);
    EXPECT_EQ(a.controls.Encoder.CopyCover, b.controls.Encoder.CopyCover);
    const auto &x = a.window;
    const auto &y = b.window;
    EXPECT_EQ(x.fpOutputExpanded, y.fpOutputExpanded);
    EXPECT_EQ(x.fpProfileExpanded, y.fpProfileExpanded);
    EXPECT_EQ(x.fpAudioExpanded, y.fpAudioExpanded);
    EXPECT_EQ(x.fpAdditionalExpanded, y.fpAdditionalExpanded);
    EXPECT_EQ(x.fpTagExpanded, y.fpTagExpanded);
    EXPECT_EQ(x.Left, y.Left);
    EXPECT_EQ(x.Top, y.Top);
    EXPECT_EQ(x.Width, y.Width);
    EXPECT_EQ(x.Height, y.Height);
    EXPECT_EQ(x.Maximized, y.Maximized);
    EXPECT_EQ(x.RightPanelCollapsed, y.RightPanelCollapsed);
    EXPECT_EQ(x.RowHeight, y.RowHeight);
    EXPECT_EQ(x.ListFontName, y.ListFontName);
    EXPECT_EQ(x.ListFontSize, y.ListFontSize);
    EXPECT_EQ(x.GridLines, y.GridLines);
    EXPECT_EQ(x.RowIndicator, y.RowIndicator);
    EXPECT_EQ(x.GridFooter, y.GridFooter);
    EXPECT_EQ(x.AllowRowMoving, y.AllowRowMoving);
    EXPECT_EQ(x.AllowColumnMoving, y.AllowColumnMoving);
    // Stops the test before the loop below would index past the shorter column array.
    ASSERT_EQ(x.Columns.size(), y.Columns.size());
    for (size_t i = 0; i < x.Columns.size(); ++i) {
        // Streaming i labels a failure with the column index.
        EXPECT_EQ(x.Columns[i].Position, y.Columns[i].Position) << i;
        EXPECT_EQ(x.Columns[i].Width, y.Columns[i].Width) << i;
        EXPECT_EQ(x.Columns[i].Visible, y.Columns[i].Visible) << i;
    }
    EXPECT_EQ(x.ProgressWidth, y.ProgressWidth);
    EXPECT_EQ(x.CloseAfterConversion, y.CloseAfterConversion);
}

// Starts from the folder's params with default controls and window, so every other value comes
// from the file. It uses EXPECT so a failed load still returns a state the caller can compare. The
// language texts the loader picks are written into strings.
TState LoadAll(const TProgramFolder &folder, TAppStrings &strings)
{
    TState s{folder.params, {}, {}};
    EXPECT_TRUE(LoadSettingsFromIni(folder.Ini(), s.params, s.controls, s.window, strings, Screen));
    EXPECT_TRUE(LoadProgressSettings(folder.Ini(), s.window));
    return s;
}

} // namespace

// Saves the Changed state, loads it, and compares. It then saves the loaded state again, which
// must produce a byte-identical file, so the writer's output does not depend on how the state was
// built.
TEST(SettingsFile, RoundTrip)
{
    TProgramFolder folder;
    const TState saved = Changed(folder.params);
    ASSERT_TRUE(SaveSettingsToIni(folder.Ini(), saved.params, saved.controls, saved.window));

    TAppStrings strings;
    // LoadAll reads both the MAIN keys and the PROGRESS section.
    const TState loaded = LoadAll(folder, strings);
    ExpectSameSettings(loaded, saved);
    EXPECT_EQ(strings.LanguageName, QStringLiteral("German")); // the stored language is loaded

    // Writing the loaded state again gives the same file.
    const QString first = ReadText(folder.Ini());
    // Overwrites the same file; equal text means load followed by save changes nothing.
    ASSERT_TRUE(SaveSettingsToIni(folder.Ini(), loaded.params, loaded.controls, loaded.window));
    EXPECT_EQ(ReadText(folder.Ini()), first);
}

// The folder starts with no ini file, so the file is built from nothing, and the expected list
// fixes the exact order of MAIN keys. The test also checks which sections hold which keys, that
// enumerations are stored as words, and that lines end in CRLF.
TEST(SettingsFile, NewFileKeyOrder)
{
    TProgramFolder folder;
    const TState s = Changed(folder.params);
    ASSERT_TRUE(SaveSettingsToIni(folder.Ini(), s.params, s.controls, s.window));
    const TIniFile ini(folder.Ini());
    QStringList expected = {"LanguageIni",
                            "Maximized",
                            "Left",
                            "Top",
                            "Width",
                            "Height",
                            "RightPanelCollapsed",
                            "cbOutputExists",
                            "cbAfterConversion",
                            "OutDirMode",
                            "OutDir",
                            "KeepFileDates",
                            "GridLines",
                            "RowIndicator",
                            "GridFooter",
                            "RowHeight",
                            "AllowRowMoving",
                            "AllowColumnMoving",
                            "ListFontName",
                            "ListFontSize",
                            "FileAnalysis",
                            "OpenFileAfterIconClick",
                            "LastDir",
                            "DragAcceptDirectories",
                            "StylesDir",
                            "StyleName",
                            "fpOutputExpanded",
                            "fpProfileExpanded",
                            "fpAudioExpanded",
                            "fpAdditionalExpanded",
                            "fpTagExpanded",
                            "TagSettings",
                            "TagAddEncoderInfo",
                            "TagAutoNumbering",
                            "MP3TagsToWrite",
                            "AACTagsToWrite",
                            "SplitChapters",
                            "SimultaneousConversions",
                            "AcceptAllMediaFiles",
                            "ColumnsAutoFit"};
    // After the fixed keys comes one key per column whose definition has Tag 0, in column order;
    // colFileType and the "Int" variant are expected not to be written.
    for (int i = 0; i < NgColumnCount; ++i) {
        if (NgColumnDef(i).Tag == 0)
            expected << QLatin1String(NgColumnDef(i).Name);
    }
    // Lists are compared element by element, so both missing keys and a change in order fail.
    EXPECT_EQ(ini.keys(QStringLiteral("MAIN")), expected);
    // The progress window has its own bounds, stored in a separate section from the main window's
    // Left/Top/Width/Height.
    EXPECT_EQ(ini.keys(QStringLiteral("PROGRESS")),
              QStringList({"CloseAfterConversion", "Left", "Top", "Width", "Height"}));
    // CopyCover is the only key written to AUDIO.
    EXPECT_EQ(ini.keys(QStringLiteral("AUDIO")), QStringList({"CopyCover"}));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("MAIN"), QStringLiteral("colStatusInt")));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("MAIN"), QStringLiteral("colFileType")));
    // Changed set colStatus to position 3, width 120 and not visible, giving "3,120,0".
    EXPECT_EQ(ini.readString(QStringLiteral("MAIN"), QStringLiteral("colStatus")),
              QStringLiteral("3,120,0"));
    // Enumerations are written as words: tsNoMetadata as "None", mttwID3v1 as "ID3v1", odmMyMusic
    // as "MYMUSIC", faQuick as "Quick".
    EXPECT_EQ(ini.readString(QStringLiteral("MAIN"), QStringLiteral("TagSettings")),
              QStringLiteral("None"));
    EXPECT_EQ(ini.readString(QStringLiteral("MAIN"), QStringLiteral("MP3TagsToWrite")),
              QStringLiteral("ID3v1"));
    EXPECT_EQ(ini.readString(QStringLiteral("MAIN"), QStringLiteral("OutDirMode")),
              QStringLiteral("MYMUSIC"));
    EXPECT_EQ(ini.readString(QStringLiteral("MAIN"), QStringLiteral("FileAnalysis")),
              QStringLiteral("Quick"));
    EXPECT_TRUE(ReadText(folder.Ini()).contains(QStringLiteral("\r\n")));
}

// Starts from a hand-made file with a leading comment, keys the writer does not produce (EscExit,
// ffmpeg), a foreign section and an old PROGRESS width. The writer must update only its own keys,
// in place. With Maximized set it must leave the stored normal bounds alone, and without a style
// manager it must write no StyleName.
TEST(SettingsFile, SavingKeepsUnwrittenKeysAndMaximizedBounds)
{
    TProgramFolder folder;
    WriteText(folder.Ini(),
              QStringLiteral("; hand-made\r\n[MAIN]\r\nEscExit=1\r\nffmpeg=/opt/ff/ffmpeg\r\n"
                             "Left=11\r\nTop=22\r\nWidth=333\r\nHeight=444\r\nLanguageIni=x.ini\r\n"
                             "[OTHER]\r\nKey=Value\r\n[PROGRESS]\r\nWidth=700\r\n"));
    TState s = Changed(folder.params);
    // Changed set Left/Top/Width/Height to -300/40/1200/800; with Maximized those must not replace
    // the file's 11/22/333/444.
    s.window.Maximized = true;
    // The file had no StyleName, so its absence after saving shows the key was not written.
    s.window.StyleManagerExists = false;
    ASSERT_TRUE(SaveSettingsToIni(folder.Ini(), s.params, s.controls, s.window));
    const TIniFile ini(folder.Ini());
    const QString main = QStringLiteral("MAIN");
    // Keys the writer does not know keep their values.
    EXPECT_EQ(ini.readString(main, QStringLiteral("EscExit")), QStringLiteral("1"));
    EXPECT_EQ(ini.readString(main, QStringLiteral("ffmpeg")), QStringLiteral("/opt/ff/ffmpeg"));
    EXPECT_EQ(ini.readInteger(main, QStringLiteral("Left")), 11);
    EXPECT_EQ(ini.readInteger(main, QStringLiteral("Top")), 22);
    EXPECT_EQ(ini.readInteger(main, QStringLiteral("Width")), 333);
    EXPECT_EQ(ini.readInteger(main, QStringLiteral("Height")), 444);
    EXPECT_EQ(ini.readString(main, QStringLiteral("Maximized")), QStringLiteral("1"));
    // Keys the writer does own are overwritten: x.ini becomes German.ini.
    EXPECT_EQ(ini.readString(main, QStringLiteral("LanguageIni")), QStringLiteral("German.ini"));
    EXPECT_FALSE(ini.valueExists(main, QStringLiteral("StyleName")));
    EXPECT_EQ(ini.readString(QStringLiteral("OTHER"), QStringLiteral("Key")),
              QStringLiteral("Value"));
    // ProgressWidth 900 from Changed replaces the file's 700.
    EXPECT_EQ(ini.readInteger(QStringLiteral("PROGRESS"), QStringLiteral("Width")), 900);
    EXPECT_TRUE(ReadText(folder.Ini()).startsWith(QStringLiteral("; hand-made")));
    // EscExit stays at index 0, so existing keys keep their positions rather than being rewritten
    // after the writer's own keys.
    EXPECT_EQ(ini.keys(main).indexOf(QStringLiteral("EscExit")), 0); // in place

    // Without a progress window its section is left alone.
    s.window.ProgressWindowExists = false;
    // A width of 1 would show if the section were written; it isn't, so 900 stays.
    s.window.ProgressWidth = 1;
    ASSERT_TRUE(SaveSettingsToIni(folder.Ini(), s.params, s.controls, s.window));
    EXPECT_EQ(
        TIniFile(folder.Ini()).readInteger(QStringLiteral("PROGRESS"), QStringLiteral("Width")),
        900);
}

// A missing parent folder, an empty path, and a directory standing at the ini path each make
// SaveSettingsToIni return false.
TEST(SettingsFile, FailedWriteIsReportedAndHarmless)
{
    TProgramFolder folder;
    const TState s = Changed(folder.params);
    // The subfolders no/such/dir do not exist inside the temporary folder.
    EXPECT_FALSE(SaveSettingsToIni(folder.dir.filePath(QStringLiteral("no/such/dir/Quelvo.ini")),
                                   s.params, s.controls, s.window));
    EXPECT_FALSE(SaveSettingsToIni(QString(), s.params, s.controls, s.window));
    // A folder standing where the file should be: nothing is replaced.
    QDir(folder.dir.path()).mkpath(QStringLiteral("Quelvo.ini"));
    EXPECT_FALSE(SaveSettingsToIni(folder.Ini(), s.params, s.controls, s.window));
    // The directory is still there after the failed save.
    EXPECT_TRUE(QFileInfo(folder.Ini()).isDir());
}

// Each case writes its lines under [MAIN], loads into a state preset with values the defaults may
// not have, and runs its own check. The presets let a case tell "a missing or bad key keeps the
// current value" apart from "it falls back to a fixed value".
TEST(SettingsFile, ReadingRules)
{
    struct Case
    {
        // Label shown by SCOPED_TRACE when a check in this case fails.
        const char *name;
        // Text placed under the [MAIN] header; several keys are joined with CRLF.
        QString lines;
        // Receives the loaded state and the language texts after LoadSettingsFromIni.
        std::function<void(const TState &, const TAppStrings &)> check;
    };
    const std::vector<Case> cases = {
        {"tag settings in lower case", QStringLiteral("TagSettings= add "),
         [](const TState &s, const TAppStrings &) { EXPECT_EQ(s.controls.Tags.TagSettings, 1); }},
        {"unknown tag settings", QStringLiteral("TagSettings=maybe"),
         [](const TState &s, const TAppStrings &) { EXPECT_EQ(s.controls.Tags.TagSettings, 0); }},
        {"file analysis quick", QStringLiteral("FileAnalysis=quick"),
         [](const TState &s, const TAppStrings &) { EXPECT_EQ(s.params.FileAnalysis, faQuick); }},
        {"file analysis garbage", QStringLiteral("FileAnalysis=fast"),
         [](const TState &s, const TAppStrings &) { EXPECT_EQ(s.params.FileAnalysis, faFull); }},
        {"mp3 tags id3", QStringLiteral("MP3TagsToWrite=id3"),
         [](const TState &s, const TAppStrings &) {
             // A bare "id3" is expected to read as mttwBoth, not as either single version.
             EXPECT_EQ(s.controls.Tags.MP3TagsToWrite, mttwBoth);
         }},
        {"aac tags", QStringLiteral("AACTagsToWrite=ape+id3"),
         [](const TState &s, const TAppStrings &) {
             // "ape+id3" is expected to read as atteBoth.
             EXPECT_EQ(s.controls.Tags.AACTagsToWrite, atteBoth);
         }},
        {"row height and font size clamped", QStringLiteral("RowHeight=5\r\nListFontSize=40"),
         [](const TState &s, const TAppStrings &) {
             // RowHeight 5 is raised to 12 and ListFontSize 40 is lowered to 20; a 20-point list
             // font gives a 34-pixel header.
             EXPECT_EQ(s.window.RowHeight, 12);
             EXPECT_EQ(s.window.ListFontSize, 20);
             EXPECT_EQ(HeaderHeightForFontSize(s.window.ListFontSize), 34);
         }},
        {"left beyond the screen", QStringLiteral("Left=5000\r\nTop=-10"),
         [](const TState &s, const TAppStrings &) {
             // Left=5000 is past the 1920-pixel screen and Top=-10 is above it; both coordinates
             // are reset to 0 together.
             EXPECT_EQ(s.window.Left, 0);
             EXPECT_EQ(s.window.Top, 0);
         }},
        {"left on a second screen",
         QStringLiteral("Left=-1000\r\nTop=1080\r\nWidth=5\r\nHeight=99999"),
         [](const TState &s, const TAppStrings &) {
             // Left -1000 and Top 1080 are accepted, and Width/Height are taken as stored with no
             // clamping (5 and 99999).
             EXPECT_EQ(s.window.Left, -1000);
             EXPECT_EQ(s.window.Top, 1080);
             EXPECT_EQ(s.window.Width, 5);
             EXPECT_EQ(s.window.Height, 99999);
         }},
        {"left far left", QStringLiteral("Left=-3000\r\nTop=1081"),
         [](const TState &s, const TAppStrings &) {
             // Left -3000 and Top 1081 are each one step further out than the previous case, and
             // both coordinates fall back to 0.
             EXPECT_EQ(s.window.Left, 0);
             EXPECT_EQ(s.window.Top, 0);
         }},
        {"column state",
         QStringLiteral("colStatus=3,120,0\r\ncolSize=3;120;0\r\ncolNo= 1 , 50 , 7"),
         [](const TState &s, const TAppStrings &) {
             // "3,120,0" is applied. The semicolon form on colSize is rejected as a whole, so
             // colSize keeps its own index as position and its definition's width. Spaces around
             // the numbers are allowed, and the third value 7 reads as visible.
             const TColumnInfo &status = s.window.Columns[colStatus];
             EXPECT_EQ(status.Position, 3);
             EXPECT_EQ(status.Width, 120);
             EXPECT_FALSE(status.Visible);
             const TColumnInfo &size = s.window.Columns[colSize];
             EXPECT_EQ(size.Position, int(colSize));
             EXPECT_EQ(size.Width, NgColumnDef(colSize).Width);
             EXPECT_EQ(s.window.Columns[colNo].Width, 50);
             EXPECT_TRUE(s.window.Columns[colNo].Visible);
         }},
        {"hidden columns are never read", QStringLiteral("colFileType=1,999,1"),
         [](const TState &s, const TAppStrings &) {
             // The stored width 999 for colFileType is ignored.
             EXPECT_NE(s.window.Columns[colFileType].Width, 999);
         }},
        {"tools folder missing", QStringLiteral("ToolsDir=/no/such/folder\r\nStylesDir=/no/such"),
         [](const TState &s, const TAppStrings &) {
             // Folders that do not exist are replaced by folders whose paths end in /tools and
             // /styles.
             EXPECT_TRUE(s.params.ToolsDir.endsWith(QStringLiteral("/tools")));
             EXPECT_TRUE(s.params.StylesDir.endsWith(QStringLiteral("/styles")));
         }},
        {"language file missing", QStringLiteral("LanguageIni=Martian.ini"),
         [](const TState &s, const TAppStrings &strings) {
             // The missing language file name is still kept in params, but the texts fall back to
             // English.
             EXPECT_EQ(s.params.LanguageIni, QStringLiteral("Martian.ini"));
             EXPECT_EQ(strings.Main.actExit, QStringLiteral("Exit"));
         }},
        {"no language key keeps the start language", QStringLiteral("Left=1"),
         [](const TState &s, const TAppStrings &strings) {
             // With no LanguageIni key the preset German.ini stays and its text is loaded.
             EXPECT_EQ(s.params.LanguageIni, QStringLiteral("German.ini"));
             EXPECT_EQ(strings.Main.actExit, QStringLiteral("Beenden"));
         }},
        {"out-of-range list indexes",
         QStringLiteral("cbOutputExists=7\r\ncbAfterConversion=-1\r\n"
                        "OutDirMode=somewhere"),
         [](const TState &s, const TAppStrings &) {
             // Indexes 7 and -1 are out of range and leave the preset opOverwrite and acPowerOff;
             // an unknown OutDirMode word reads as odmSameAsInput.
             EXPECT_EQ(s.controls.Output.OutputExists, opOverwrite);
             EXPECT_EQ(s.controls.AfterConversion, acPowerOff);
             EXPECT_EQ(s.controls.Output.OutDirMode, odmSameAsInput);
         }},
        {"missing keys", QString(),
         [](const TState &s, const TAppStrings &) {
             EXPECT_TRUE(s.window.GridLines);     // missing: on, whatever it was
             EXPECT_FALSE(s.window.RowIndicator); // missing: the current value
             // An empty MAIN section leaves TagSettings at 0, OutputExists at its preset, and
             // EscExit and RightPanelCollapsed off.
             EXPECT_EQ(s.controls.Tags.TagSettings, 0);
             EXPECT_EQ(s.controls.Output.OutputExists, opOverwrite);
             EXPECT_FALSE(s.window.EscExit);
             EXPECT_FALSE(s.window.RightPanelCollapsed);
         }},
        {"switches",
         QStringLiteral("EscExit=1\r\nAcceptAllMediaFiles=2\r\nRightPanelCollapsed=1\r\n"
                        "GridLines=0\r\nKeepFileDates=yes"),
         [](const TState &s, const TAppStrings &) {
             EXPECT_TRUE(s.window.EscExit);
             // Any non-zero number counts as on, so AcceptAllMediaFiles=2 is true.
             EXPECT_TRUE(s.params.AcceptAllMediaFiles);
             EXPECT_TRUE(s.window.RightPanelCollapsed);
             EXPECT_FALSE(s.window.GridLines);
             EXPECT_FALSE(s.controls.Output.KeepDates); // not a number: current value
         }},
        {"last folder only when it exists", QStringLiteral("LastDir=/no/such/place"),
         [](const TState &s, const TAppStrings &) {
             // A LastDir that does not exist leaves the preset "/start".
             EXPECT_EQ(s.params.LastDir, QStringLiteral("/start"));
         }},
    };
    // Each case gets a new folder so no file carries over; SCOPED_TRACE adds the case name to
    // every failure inside it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TProgramFolder folder;
        WriteText(folder.Ini(), QStringLiteral("[MAIN]\r\n") + c.lines + QStringLiteral("\r\n"));
        TState s{folder.params, {}, {}};
        // The presets below exist only so the cases can see whether a value came from the file.
        s.params.LanguageIni = QStringLiteral("German.ini");
        s.params.LastDir = QStringLiteral("/start");
        s.window.RowIndicator = false;
        s.window.GridLines = false;
        s.controls.Output.OutputExists = opOverwrite;
        s.controls.AfterConversion = acPowerOff;
        TAppStrings strings;
        // ASSERT, because the case's checks mean nothing if the file could not be loaded.
        ASSERT_TRUE(
            LoadSettingsFromIni(folder.Ini(), s.params, s.controls, s.window, strings, Screen));
        c.check(s, strings);
    }
}

// Stored tool and folder paths that exist are kept: a tool file whose name contains a space, a
// ToolsDir with a trailing "/." that reads back without it, and a StylesDir. Tools with no stored
// path must come back empty or as an existing file.
TEST(SettingsFile, ToolPathsAndFolders)
{
    TProgramFolder folder;
    // The space in the file name must survive reading.
    const QString tool = folder.dir.filePath(QStringLiteral("my ffmpeg"));
    WriteText(tool, QStringLiteral("#!/bin/sh\n"));
    const QString tools2 = folder.dir.filePath(QStringLiteral("tools2"));
    QDir().mkpath(tools2);
    // ToolsDir gets "/." appended; the check below expects the plain tools2 path.
    WriteText(folder.Ini(),
              QStringLiteral("[MAIN]\r\nffmpeg=") + tool + QStringLiteral("\r\nToolsDir=") +
                  tools2 + QStringLiteral("/.\r\nStylesDir=") + tools2 + QStringLiteral("\r\n"));
    TState s{folder.params, {}, {}};
    TAppStrings strings;
    ASSERT_TRUE(LoadSettingsFromIni(folder.Ini(), s.params, s.controls, s.window, strings, Screen));
    EXPECT_EQ(s.params.ffmpeg, tool);
    EXPECT_EQ(s.params.ToolsDir, tools2);
    EXPECT_EQ(s.params.StylesDir, tools2);
    // The other tools were stored nowhere that exists: the resolvers found them or nothing.
    for (const QString &path : {s.params.ffprobe, s.params.ffplay, s.params.MediaInfoDll})
        EXPECT_TRUE(path.isEmpty() || QFileInfo(path).isFile()) << path.toStdString();
}

// Without an ini file both loaders return false. Each of four damaged files must still load with
// true and give the expected RowHeight: random bytes, UTF-16 text with a byte order mark,
// malformed lines, and a file with only a PROGRESS section. FileAnalysis must stay faFull and
// ProgressWidth at least 1 in every case.
TEST(SettingsFile, DamagedOrMissingFiles)
{
    TProgramFolder folder;
    TState s{folder.params, {}, {}};
    TAppStrings strings;
    EXPECT_FALSE(
        LoadSettingsFromIni(folder.Ini(), s.params, s.controls, s.window, strings, Screen));
    EXPECT_FALSE(LoadProgressSettings(folder.Ini(), s.window));

    QByteArray random;
    // The index-based formula gives the same 8192 bytes on every run.
    for (int i = 0; i < 8192; ++i)
        random.append(char((i * 2654435761u) >> 24));
    // FF FE is the UTF-16 little-endian byte order mark.
    QByteArray utf16("\xFF\xFE", 2);
    const QString text = QStringLiteral("[MAIN]\r\nRowHeight=40\r\n[PROGRESS]\r\nWidth=777\r\n");
    // Each UTF-16 code unit takes two bytes, hence size() * 2.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // 22 is the row height when the file supplies no usable RowHeight. The malformed file expects
    // 22 although it holds RowHeight=40 before any section, a broken header, a key without "=", an
    // empty key, a non-number and a later RowHeight=44.
    const std::vector<std::pair<QByteArray, int>> files = {
        {random, 22},
        {utf16, 40},
        {QByteArray("RowHeight=40\n[MAIN\nRowHeight\n=\n[MAIN]\nRowHeight=abc\nRowHeight=44"), 22},
        {QByteArray("[PROGRESS]\nWidth=1\n"), 22},
    };
    for (const auto &[bytes, rowHeight] : files) {
        QFile f(folder.Ini());
        // Truncate, so a shorter file does not keep the tail of the one written before it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // A new state per file, so values from one file cannot carry over into the next check.
        TState t{folder.params, {}, {}};
        EXPECT_TRUE(
            LoadSettingsFromIni(folder.Ini(), t.params, t.controls, t.window, strings, Screen));
        EXPECT_TRUE(LoadProgressSettings(folder.Ini(), t.window));
        EXPECT_EQ(t.window.RowHeight, rowHeight);
        EXPECT_EQ(t.params.FileAnalysis, faFull);
        EXPECT_GE(t.window.ProgressWidth, 1);
    }
}
