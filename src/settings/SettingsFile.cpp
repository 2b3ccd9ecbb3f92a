/*
 * Reads and writes the program's INI settings file. LoadSettingsFromIni opens the file once and
 * passes it through a chain of readers in the anonymous namespace. Most readers pass the record's
 * current value as the default and keep it when the stored value is out of range.
 * LoadProgressSettings reads the progress window's values on its own. The converters turn each
 * enumerated setting into a code word: upper-cased when compared on reading, mixed-case when
 * written. SaveSettingsToIni loads an existing file before writing, so keys it never writes keep
 * their values, then saves everything in one call at the end.
 */
#include "settings/SettingsFile.h"

#include "base/IniFile.h"
#include "settings/AppStrings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Section names are shared by the readers and the writer, so each key is read back from the same
// section it is written to ("CopyCover" lives in AUDIO both ways).
const QString SecMain = QStringLiteral("MAIN");
const QString SecProgress = QStringLiteral("PROGRESS");
const QString SecAudio = QStringLiteral("AUDIO");

// Keys are plain ASCII literals, so a Latin-1 conversion gives the exact key text.
QString K(const char *key)
{
    return QString::fromLatin1(key);
}

// A tool path from the file: made absolute against the working folder; when no file is there the
// resolver looks in the usual places.
void ReadToolPath(const TIniFile &ini, const char *key, QString &field,
                  QString (*resolve)(TAppParams &), TAppParams &params)
{
    // The current field is the default, so a missing key keeps the current path. The stored text
    // is made absolute against the working folder, and an empty text clears the field.
    const QString text = ini.readString(SecMain, K(key), field);
    field = text.isEmpty() ? QString() : QFileInfo(text).absoluteFilePath();
    // When the path is empty or names no existing file, the resolver is called with the whole
    // params record. Its return value is not used here.
    if (field.isEmpty() || !QFileInfo(field).isFile())
        resolve(params);
}

void ReadTools(const TIniFile &ini, TAppParams &params)
{
    ReadToolPath(ini, "ffmpeg", params.ffmpeg, GetFFmpegPath, params);
    ReadToolPath(ini, "ffplay", params.ffplay, GetFFplayPath, params);
    ReadToolPath(ini, "ffprobe", params.ffprobe, GetFFprobePath, params);
    ReadToolPath(ini, "MediaInfoDll", params.MediaInfoDll, GetMediaInfoDllPath, params);

    // ToolsDir and StylesDir are taken only when the folder exists; otherwise the previous value
    // stays. ToolsDir is also made absolute and tidied first, while StylesDir is taken as written.
    const QString tools = ini.readString(SecMain, K("ToolsDir"), params.ToolsDir);
    if (!tools.isEmpty()) {
        const QString dir = TidyPath(QFileInfo(tools).absoluteFilePath());
        if (FolderExists(dir))
            params.ToolsDir = dir;
    }
    const QString styles = ini.readString(SecMain, K("StylesDir"), params.StylesDir);
    if (!styles.isEmpty() && FolderExists(styles))
        params.StylesDir = styles;
}

void ReadPanelsAndTags(const TIniFile &ini, TWindowState &w, TMetadataControls &tags)
{
    w.fpOutputExpanded = ini.readBool(SecMain, K("fpOutputExpanded"), w.fpOutputExpanded);
    w.fpProfileExpanded = ini.readBool(SecMain, K("fpProfileExpanded"), w.fpProfileExpanded);
    w.fpAudioExpanded = ini.readBool(SecMain, K("fpAudioExpanded"), w.fpAudioExpanded);
    w.fpAdditionalExpanded =
        ini.readBool(SecMain, K("fpAdditionalExpanded"), w.fpAdditionalExpanded);
    w.fpTagExpanded = ini.readBool(SecMain, K("fpTagExpanded"), w.fpTagExpanded);

    // The tag keys default to fixed words rather than to the current choice, so a missing key
    // resets them. Unknown words fall to the same results through the converters: copy, both ID3
    // versions, APE.
    tags.TagSettings =
        TagSettingsFromText(ini.readString(SecMain, K("TagSettings"), QStringLiteral("COPY")));
    tags.AddEncoderInfo = ini.readBool(SecMain, K("TagAddEncoderInfo"), tags.AddEncoderInfo);
    tags.AutoNumbering = ini.readBool(SecMain, K("TagAutoNumbering"), tags.AutoNumbering);
    tags.MP3TagsToWrite = MP3TagsToWriteFromText(
        ini.readString(SecMain, K("MP3TagsToWrite"), QStringLiteral("ID3V1+ID3V2")));
    tags.AACTagsToWrite =
        AACTagsToWriteFromText(ini.readString(SecMain, K("AACTagsToWrite"), QStringLiteral("APE")));
}

void ReadBounds(const TIniFile &ini, TWindowState &w, QSize screen)
{
    // Left may range from minus the screen width to plus the screen width, while Top must lie
    // between 0 and the screen height. With a 1920-wide screen, -500 stays and 2500 becomes 0.
    // Width and Height are taken unchecked.
    const int left = ini.readInteger(SecMain, K("Left"), w.Left);
    w.Left = (left > screen.width() || left < -screen.width()) ? 0 : left;
    const int top = ini.readInteger(SecMain, K("Top"), w.Top);
    w.Top = (top < 0 || top > screen.height()) ? 0 : top;
    w.Width = ini.readInteger(SecMain, K("Width"), w.Width);
    w.Height = ini.readInteger(SecMain, K("Height"), w.Height);
    w.Maximized = ini.readBool(SecMain, K("Maximized"), w.Maximized);
    // The collapse action runs once when the stored state says collapsed.
    if (ini.readBool(SecMain, K("RightPanelCollapsed"), false))
        w.RightPanelCollapsed = true;
}

// A stored list index is used only when it names an item of the list.
int ReadIndex(const TIniFile &ini, const char *key, int current, int count)
{
    // Example: for a list of three items, a stored 2 is used, while a stored 5 or -1 keeps the
    // current index.
    const int index = ini.readInteger(SecMain, K(key), current);
    return (index >= 0 && index < count) ? index : current;
}

void ReadOutput(const TIniFile &ini, TMainControls &c, TAppParams &params)
{
    c.Output.OutputExists =
        ReadIndex(ini, "cbOutputExists", c.Output.OutputExists, int(OutputExistsItems().size()));
    c.AfterConversion =
        ReadIndex(ini, "cbAfterConversion", c.AfterConversion, int(AfterConversionItems().size()));
    // The mode word gives 0 when unknown. The result is then clamped to the drop-down's last
    // index, so a word list longer than the drop-down cannot select past its end.
    c.Output.OutDirMode = std::clamp(OutDirModeFromText(ini.readString(SecMain, K("OutDirMode"))),
                                     0, int(OutDirModeItems().size()) - 1);
    c.Output.OutDir = ini.readString(SecMain, K("OutDir"), c.Output.OutDir);
    c.Output.KeepDates = ini.readBool(SecMain, K("KeepFileDates"), c.Output.KeepDates);
    params.FileAnalysis =
        FileAnalysisFromText(ini.readString(SecMain, K("FileAnalysis"), QStringLiteral("FULL")));
    params.SplitChapters = ini.readBool(SecMain, K("SplitChapters"), params.SplitChapters);
    // The current value is only the default: a stored negative count, or one above
    // MaxSimultaneousConversions, becomes 0 ("Auto") rather than staying as it was.
    const int jobs =
        ini.readInteger(SecMain, K("SimultaneousConversions"), params.SimultaneousConversions);
    params.SimultaneousConversions = jobs >= 0 && jobs <= MaxSimultaneousConversions ? jobs : 0;
}

void ReadGrid(const TIniFile &ini, TWindowState &w)
{
    // Only columns with Tag 0 take part. SaveSettingsToIni writes exactly those columns that also
    // have a name, using the column name as the key.
    bool anyStored = false;
    for (TColumnInfo &column : w.Columns) {
        if (column.Tag != 0 || !ini.valueExists(SecMain, column.Name))
            continue;
        anyStored = true;
        ngTryIniStrToColumnInfo(ini.readString(SecMain, column.Name), column);
    }
    // Stored widths from before the grid fitted its columns are the user's.
    w.AutoFitColumns = ini.readBool(SecMain, K("ColumnsAutoFit"), !anyStored);
    // Row height is kept within 12..50 and list font size within 6..20; for example, a stored 60
    // becomes 50. GridLines defaults to true whatever its current value.
    w.RowHeight = std::clamp(ini.readInteger(SecMain, K("RowHeight"), w.RowHeight), 12, 50);
    w.ListFontName = ini.readString(SecMain, K("ListFontName"), w.ListFontName);
    w.ListFontSize = std::clamp(ini.readInteger(SecMain, K("ListFontSize"), w.ListFontSize), 6, 20);
    w.GridLines = ini.readBool(SecMain, K("GridLines"), true);
    w.RowIndicator = ini.readBool(SecMain, K("RowIndicator"), w.RowIndicator);
    w.GridFooter = ini.readBool(SecMain, K("GridFooter"), w.GridFooter);
    w.AllowRowMoving = ini.readBool(SecMain, K("AllowRowMoving"), w.AllowRowMoving);
    w.AllowColumnMoving = ini.readBool(SecMain, K("AllowColumnMoving"), w.AllowColumnMoving);
}

void ReadLast(const TIniFile &ini, TAppParams &params)
{
    params.OpenFileAfterIconClick =
        ini.readBool(SecMain, K("OpenFileAfterIconClick"), params.OpenFileAfterIconClick);
    // A stored LastDir is taken only when that folder still exists; otherwise the previous value
    // stays.
    const QString lastDir = ini.readString(SecMain, K("LastDir"), params.LastDir);
    if (!lastDir.isEmpty() && FolderExists(lastDir))
        params.LastDir = lastDir;
    params.DragAcceptDirectories =
        ini.readBool(SecMain, K("DragAcceptDirectories"), params.DragAcceptDirectories);
    params.StyleName = ini.readString(SecMain, K("StyleName"), params.StyleName);
    // Read only: the key stays in the file as the user wrote it, and is absent otherwise.
    params.UpdateCheckURL = ini.readString(SecMain, K("UpdateCheckURL"), params.UpdateCheckURL);
}

} // namespace

// Matching ignores case and surrounding spaces. Unknown and empty words give tsCopyFromSource, the
// same as "COPY".
int TagSettingsFromText(const QString &text)
{
    const QString t = UpperTrim(text);
    if (t == QLatin1String("NONE"))
        return tsNoMetadata;
    if (t == QLatin1String("ADD"))
        return tsCustom;
    return tsCopyFromSource;
}

// The written words differ in case from those the reader compares, but the reader upper-cases its
// input, so each written word maps back to the same mode. Any unknown mode is written as "Copy".
QString TagSettingsToText(int mode)
{
    if (mode == tsCustom)
        return QStringLiteral("Add");
    if (mode == tsNoMetadata)
        return QStringLiteral("None");
    return QStringLiteral("Copy");
}

TMP3TagsToWrite MP3TagsToWriteFromText(const QString &text)
{
    const QString t = UpperTrim(text);
    if (t == QLatin1String("ID3V1"))
        return mttwID3v1;
    if (t == QLatin1String("ID3V2"))
        return mttwID3v2;
    return mttwBoth;
}

// The switch returns the two single-version words; mttwBoth and any other value fall through to
// the combined word.
QString MP3TagsToWriteToText(TMP3TagsToWrite choice)
{
    switch (choice) {
    case mttwID3v2:
        return QStringLiteral("ID3v2");
    case mttwID3v1:
        return QStringLiteral("ID3v1");
    case mttwBoth:
        break;
    }
    return QStringLiteral("ID3v1+ID3v2");
}

// Matching ignores case and spaces; anything other than "ID3" or "APE+ID3" gives attwAPE.
TAACTagsToWrite AACTagsToWriteFromText(const QString &text)
{
    const QString t = UpperTrim(text);
    if (t == QLatin1String("ID3"))
        return attwID3;
    if (t == QLatin1String("APE+ID3"))
        return atteBoth;
    return attwAPE;
}

QString AACTagsToWriteToText(TAACTagsToWrite choice)
{
    switch (choice) {
    case attwID3:
        return QStringLiteral("ID3");
    case atteBoth:
        return QStringLiteral("APE+ID3");
    case attwAPE:
        break;
    }
    return QStringLiteral("APE");
}

// The result is the word's position in this list, with -1 for an unknown word raised to 0.
// Example: " custom " becomes "CUSTOM" at position 4, and "HOME" gives 0.
int OutDirModeFromText(const QString &text)
{
    static const QStringList words = {QStringLiteral("THESAME"), QStringLiteral("DESKTOP"),
                                      QStringLiteral("MYMUSIC"), QStringLiteral("MYDOCUMENTS"),
                                      QStringLiteral("CUSTOM")};
    return std::max(0, int(words.indexOf(UpperTrim(text))));
}

// Any mode outside the four named cases, including a negative one, is written as THESAME.
QString OutDirModeToText(int mode)
{
    switch (mode) {
    case odmDesktop:
        return QStringLiteral("DESKTOP");
    case odmMyMusic:
        return QStringLiteral("MYMUSIC");
    case odmMyDocuments:
        return QStringLiteral("MYDOCUMENTS");
    case odmCustom:
        return QStringLiteral("CUSTOM");
    default:
        return QStringLiteral("THESAME");
    }
}

TFileAnalysis FileAnalysisFromText(const QString &text)
{
    // This reader upper-cases without trimming, so a value with spaces around it falls to faFull.
    const QString t = text.toUpper();
    if (t == QLatin1String("NONE"))
        return faNone;
    if (t == QLatin1String("QUICK"))
        return faQuick;
    return faFull;
}

QString FileAnalysisToText(TFileAnalysis analysis)
{
    if (analysis == faNone)
        return QStringLiteral("None");
    if (analysis == faQuick)
        return QStringLiteral("Quick");
    return QStringLiteral("Full");
}

bool LoadSettingsFromIni(const QString &iniName, TAppParams &params, TMainControls &controls,
                         TWindowState &window, TAppStrings &strings, QSize screen)
{
    // A missing file returns false before any record is touched.
    if (iniName.isEmpty() || !QFileInfo(iniName).isFile())
        return false;
    const TIniFile ini(iniName);

    // These two default to false when absent, not to their current values.
    window.EscExit = ini.readBool(SecMain, K("EscExit"), false);
    params.AcceptAllMediaFiles = ini.readBool(SecMain, K("AcceptAllMediaFiles"), false);
    ReadTools(ini, params);
    ReadPanelsAndTags(ini, window, controls.Tags);
    controls.Encoder.CopyCover = ini.readBool(SecAudio, K("CopyCover"), controls.Encoder.CopyCover);

    params.LanguageIni = ini.readString(SecMain, K("LanguageIni"), params.LanguageIni);
    // English is set before the language file is read. An empty LanguageIni leaves English, and a
    // non-empty one is looked up in params.LangDir.
    strings.SetEN();
    if (!params.LanguageIni.isEmpty())
        strings.LoadFromFile(QDir(params.LangDir).filePath(params.LanguageIni));

    // Bounds are checked against the given screen size. The output, grid and remaining readers
    // follow.
    ReadBounds(ini, window, screen);
    ReadOutput(ini, controls, params);
    ReadGrid(ini, window);
    ReadLast(ini, params);
    return true;
}

bool LoadProgressSettings(const QString &iniName, TWindowState &window)
{
    if (iniName.isEmpty() || !QFileInfo(iniName).isFile())
        return false;
    const TIniFile ini(iniName);
    // Only the width and the close box are read, though SaveSettingsToIni also writes the progress
    // window's position and height.
    window.ProgressWidth = ini.readInteger(SecProgress, K("Width"), window.ProgressWidth);
    window.CloseAfterConversion =
        ini.readBool(SecProgress, K("CloseAfterConversion"), window.CloseAfterConversion);
    return true;
}

bool SaveSettingsToIni(const QString &iniName, const TAppParams &params,
                       const TMainControls &controls, const TWindowState &window)
{
    if (iniName.isEmpty())
        return false;
    // A file that does not exist yet starts from an empty TIniFile.
    TIniFile ini;
    // Keys this program does not write must survive; never replace a file it could not read.
    if (QFileInfo::exists(iniName) && !ini.load(iniName))
        return false;

    const auto &c = controls;
    const auto &w = window;
    // Tool paths, ToolsDir, EscExit and UpdateCheckURL are not written here. Because the existing
    // file was loaded first, they keep whatever it held.
    ini.writeString(SecMain, K("LanguageIni"), params.LanguageIni);
    ini.writeBool(SecMain, K("Maximized"), w.Maximized);
    // Bounds are written only for a window that is not maximized. After a maximized close, the
    // file still holds the last normal bounds.
    if (!w.Maximized) {
        ini.writeInteger(SecMain, K("Left"), w.Left);
        ini.writeInteger(SecMain, K("Top"), w.Top);
        ini.writeInteger(SecMain, K("Width"), w.Width);
        ini.writeInteger(SecMain, K("Height"), w.Height);
    }
    ini.writeBool(SecMain, K("RightPanelCollapsed"), w.RightPanelCollapsed);
    ini.writeInteger(SecMain, K("cbOutputExists"), c.Output.OutputExists);
    ini.writeInteger(SecMain, K("cbAfterConversion"), c.AfterConversion);
    ini.writeString(SecMain, K("OutDirMode"), OutDirModeToText(c.Output.OutDirMode));
    ini.writeString(SecMain, K("OutDir"), c.Output.OutDir);
    ini.writeBool(SecMain, K("KeepFileDates"), c.Output.KeepDates);
    ini.writeBool(SecMain, K("GridLines"), w.GridLines);
    ini.writeBool(SecMain, K("RowIndicator"), w.RowIndicator);
    ini.writeBool(SecMain, K("GridFooter"), w.GridFooter);
    ini.writeInteger(SecMain, K("RowHeight"), w.RowHeight);
    ini.writeBool(SecMain, K("AllowRowMoving"), w.AllowRowMoving);
    ini.writeBool(SecMain, K("AllowColumnMoving"), w.AllowColumnMoving);
    ini.writeString(SecMain, K("ListFontName"), w.ListFontName);
    ini.writeInteger(SecMain, K("ListFontSize"), w.ListFontSize);
    ini.writeString(SecMain, K("FileAnalysis"), FileAnalysisToText(params.FileAnalysis));
    ini.writeBool(SecMain, K("OpenFileAfterIconClick"), params.OpenFileAfterIconClick);
    ini.writeString(SecMain, K("LastDir"), params.LastDir);
    ini.writeBool(SecMain, K("DragAcceptDirectories"), params.DragAcceptDirectories);
    ini.writeString(SecMain, K("StylesDir"), params.StylesDir);
    // Without a style manager the stored StyleName is left as it was.
    if (w.StyleManagerExists)
        ini.writeString(SecMain, K("StyleName"), params.StyleName);
    ini.writeBool(SecMain, K("fpOutputExpanded"), w.fpOutputExpanded);
    ini.writeBool(SecMain, K("fpProfileExpanded"), w.fpProfileExpanded);
    ini.writeBool(SecMain, K("fpAudioExpanded"), w.fpAudioExpanded);
    ini.writeBool(SecMain, K("fpAdditionalExpanded"), w.fpAdditionalExpanded);
    ini.writeBool(SecMain, K("fpTagExpanded"), w.fpTagExpanded);
    ini.writeString(SecMain, K("TagSettings"), TagSettingsToText(c.Tags.TagSettings));
    ini.writeBool(SecMain, K("TagAddEncoderInfo"), c.Tags.AddEncoderInfo);
    ini.writeBool(SecMain, K("TagAutoNumbering"), c.Tags.AutoNumbering);
    ini.writeString(SecMain, K("MP3TagsToWrite"), MP3TagsToWriteToText(c.Tags.MP3TagsToWrite));
    ini.writeString(SecMain, K("AACTagsToWrite"), AACTagsToWriteToText(c.Tags.AACTagsToWrite));
    ini.writeBool(SecMain, K("SplitChapters"), params.SplitChapters);
    ini.writeInteger(SecMain, K("SimultaneousConversions"), params.SimultaneousConversions);
    ini.writeBool(SecMain, K("AcceptAllMediaFiles"), params.AcceptAllMediaFiles);
    ini.writeBool(SecMain, K("ColumnsAutoFit"), w.AutoFitColumns);
    ini.writeBool(SecAudio, K("CopyCover"), c.Encoder.CopyCover);
    // Each Tag-0 column with a name gets one key named after the column, which is where ReadGrid
    // looks it up.
    for (const TColumnInfo &column : w.Columns) {
        if (column.Tag == 0 && !column.Name.isEmpty())
            ini.writeString(SecMain, column.Name, ColumnInfoToIniStr(column));
    }

    // The PROGRESS section is written only when the progress window exists; otherwise its stored
    // keys stay.
    if (w.ProgressWindowExists) {
        ini.writeBool(SecProgress, K("CloseAfterConversion"), w.CloseAfterConversion);
        ini.writeInteger(SecProgress, K("Left"), w.ProgressLeft);
        ini.writeInteger(SecProgress, K("Top"), w.ProgressTop);
        ini.writeInteger(SecProgress, K("Width"), w.ProgressWidth);
        ini.writeInteger(SecProgress, K("Height"), w.ProgressHeight);
    }
    // All changes are made in memory first; the file is written only by this call, and its result
    // is the function's result.
    return ini.save(iniName);
}
