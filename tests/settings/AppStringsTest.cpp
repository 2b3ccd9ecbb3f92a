/*
 * Tests the language layer. TAppStrings holds every user-visible text with English built in:
 * LoadFromFile lays texts from an INI language file over it, and SetEN returns to English.
 * FormatMsg fills %s placeholders and expands escapes. TLangIniList gathers the language files of
 * a folder that name their language in [INFO], and ChangeLanguage picks one of them by native
 * name. InitLang chooses the start-up file from the locale on a first run and from the settings
 * file on later runs. The shipped English.ini and German.ini are checked against the string table
 * itself.
 */
#include "settings/AppStrings.h"
#include "base/IniFile.h"
#include "settings/LangIniList.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <set>

namespace {

QString ShippedLangDir()
{
    // QStringLiteral wraps QUELVO_TEST_SOURCE_DIR directly, so that macro must expand to a string
    // literal; the shipped lang folder is read from below it.
    return QStringLiteral(QUELVO_TEST_SOURCE_DIR) + QStringLiteral("/lang");
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper only returns from this helper; the calling test goes on with
    // whatever the file holds, though the failure is still recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

using TestFiles::WriteText;

// Every key a language file can carry, as "Section/Key".
std::set<QString> ReadableKeys()
{
    // Keys() lists each text with its record, key, field name, a pointer to its value and a
    // FromFile flag; texts a language file may not set are left out here.
    TAppStrings s;
    std::set<QString> keys;
    for (const auto &k : s.Keys()) {
        // Section and key are upper-cased so that the comparison with FileKeys ignores case, as
        // the loader does.
        if (k.FromFile)
            keys.insert(k.Section.toUpper() + QLatin1Char('/') + k.Key.toUpper());
    }
    return keys;
}

std::set<QString> FileKeys(const TIniFile &ini)
{
    std::set<QString> keys;
    for (const QString &section : ini.sections()) {
        // [INFO] holds the language names, not texts, so it is checked separately and kept out of
        // the key set.
        if (section.compare(QLatin1String("INFO"), Qt::CaseInsensitive) == 0)
            continue;
        for (const QString &key : ini.keys(section))
            keys.insert(section.toUpper() + QLatin1Char('/') + key.toUpper());
    }
    return keys;
}

// Fills every text of the object with a marker so that a load shows which texts it reached.
void Scramble(TAppStrings &s)
{
    // Value points into the object, so the marker, "#" plus the field name, is written straight
    // into the text field.
    for (auto &k : s.Keys())
        *k.Value = QStringLiteral("#") + k.Field;
}

} // namespace

TEST(AppStrings, RecordSizesMatchTheStringTable)
{
    TAppStrings s;
    std::map<QString, int> perRecord;
    // Field has the form "Record.name"; the part before the first dot counts the texts of each
    // record, so adding or removing a text means changing the number here.
    for (const auto &k : s.Keys())
        ++perRecord[k.Field.section(QLatin1Char('.'), 0, 0)];
    EXPECT_EQ(perRecord[QStringLiteral("Main")], 267);
    EXPECT_EQ(perRecord[QStringLiteral("Errors")], 22);
    EXPECT_EQ(perRecord[QStringLiteral("FileInfo")], 46);
    EXPECT_EQ(perRecord[QStringLiteral("Options")], 32);
    EXPECT_EQ(perRecord[QStringLiteral("Progress")], 26);
    EXPECT_EQ(perRecord[QStringLiteral("About")], 6);
    EXPECT_EQ(perRecord[QStringLiteral("ToolsInfo")], 7);
    EXPECT_EQ(perRecord[QStringLiteral("DirectoryList")], 16);
    EXPECT_EQ(perRecord[QStringLiteral("CheckUpdate")], 12);
    EXPECT_EQ(perRecord[QStringLiteral("CommandLine")], 17);
    // A fresh object is English without any file being loaded.
    EXPECT_EQ(s.LanguageName, QStringLiteral("English"));
}

TEST(AppStrings, ShippedLanguageFilesCarryExactlyTheKeysOfTheStringTable)
{
    const std::set<QString> expected = ReadableKeys();
    // Both directions are checked: a key the table reads but the file lacks, and a key the file
    // carries that nothing reads, each fail the test.
    for (const char *name : {"English.ini", "German.ini"}) {
        SCOPED_TRACE(name);
        const TIniFile ini(ShippedLangDir() + QLatin1Char('/') + QLatin1String(name));
        const std::set<QString> inFile = FileKeys(ini);
        for (const QString &key : expected)
            EXPECT_TRUE(inFile.count(key)) << "missing in file: " << key.toStdString();
        for (const QString &key : inFile)
            EXPECT_TRUE(expected.count(key)) << "unknown key in file: " << key.toStdString();
        // A file with an empty English name would be left out of the language list, as Two.ini in
        // LoadFromFileRules shows.
        EXPECT_FALSE(
            ini.readString(QStringLiteral("INFO"), QStringLiteral("LangName_InEnglish")).isEmpty());
        EXPECT_FALSE(
            ini.readString(QStringLiteral("INFO"), QStringLiteral("LangName_Native")).isEmpty());
    }
}

TEST(AppStrings, EnglishFileHoldsTheBuiltInTexts)
{
    const TAppStrings english;
    TAppStrings loaded;
    // Scrambling first proves that the file itself set each compared text; a text the load skipped
    // would still show its marker.
    Scramble(loaded);
    loaded.LoadFromFile(ShippedLangDir() + QStringLiteral("/English.ini"));
    TAppStrings reference = english;
    auto refKeys = reference.Keys();
    auto gotKeys = loaded.Keys();
    // The two Keys() lists are compared by index, which needs them to list the texts in the same
    // order for any object.
    ASSERT_EQ(refKeys.size(), gotKeys.size());
    for (size_t i = 0; i < refKeys.size(); ++i) {
        // Texts no file can set still hold the marker in loaded, so they are skipped.
        if (!refKeys[i].FromFile)
            continue;
        EXPECT_EQ(*gotKeys[i].Value, *refKeys[i].Value) << refKeys[i].Field.toStdString();
    }
    EXPECT_EQ(loaded.LanguageName, QStringLiteral("English"));
}

TEST(AppStrings, GermanFileTranslatesAndSwitchesBack)
{
    TAppStrings s;
    s.LoadFromFile(ShippedLangDir() + QStringLiteral("/German.ini"));
    EXPECT_EQ(s.LanguageName, QStringLiteral("German"));
    EXPECT_EQ(s.Main.actConvert, QStringLiteral("Markierte Dateien konvertieren..."));
    EXPECT_EQ(s.Main.chKeepDates, QStringLiteral("Datumsangaben der Originaldateien beibehalten"));
    // The file sets the close button text under Errors; the load copies it to the other records'
    // close buttons, and LoadFromFileRules shows that a ToolsInfo value of its own is ignored.
    EXPECT_EQ(s.Errors.actClose, QStringLiteral("Schließen"));
    EXPECT_EQ(s.ToolsInfo.actClose, s.Errors.actClose);
    EXPECT_EQ(s.CheckUpdate.actClose, s.Errors.actClose);
    // UAuto is never taken from a file: even a file with UAuto=xx leaves it AUTO.
    EXPECT_EQ(s.Main.UAuto, QStringLiteral("AUTO"));
    // SetEN restores the built-in English texts and the language name.
    s.SetEN();
    EXPECT_EQ(s.Main.actConvert, QStringLiteral("Convert checked files..."));
    EXPECT_EQ(s.LanguageName, QStringLiteral("English"));
    // colActive has no English text: it keeps the German one.
    EXPECT_EQ(s.DirectoryList.colActive, QStringLiteral("Aktiv"));
}

TEST(AppStrings, EnglishTextsQuotedByOtherParts)
{
    const TAppStrings s;
    // These English texts are pinned word for word; changing the wording makes this test fail.
    EXPECT_EQ(s.Main.CantCreateDirectory,
              QStringLiteral("Could not create the output folder \"%s\": %s"));
    EXPECT_EQ(s.Main.actExploreDirectory, QStringLiteral("Open directory \"%s\""));
    EXPECT_EQ(s.Main.OK_Renamed, QStringLiteral("OK - Renamed"));
    EXPECT_EQ(s.Main.cbAfterConversion_CloseWindows, QStringLiteral("Shut down the computer"));
    EXPECT_EQ(s.Main.actSaveBAT, QStringLiteral("Save batch script..."));
    EXPECT_EQ(s.Main.dlgSaveBAT_Filter, QStringLiteral("Shell scripts (*.sh)"));
    // btnStayOnTop has an empty English text.
    EXPECT_EQ(s.Main.btnStayOnTop, QString());
    EXPECT_EQ(s.Progress.Caption, QStringLiteral("Conversion"));
    // NoUpdates keeps \n as a two-character escape; FormatMsg turns it into a line break.
    EXPECT_EQ(s.CheckUpdate.NoUpdates,
              QStringLiteral("No updates available.\\nYou have the latest version."));
    EXPECT_TRUE(s.DirectoryList.colActive.isEmpty());
    // FFmpegNotExists takes the tools folder as its first argument and the program name as its
    // second; the first line is the headline, and further down the folder is followed by a blank
    // line and the program name.
    EXPECT_EQ(FormatMsg(s.Main.FFmpegNotExists, QStringLiteral("/opt/q/tools/FFmpeg"),
                        QStringLiteral("Quelvo"))
                  .section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Could not find FFmpeg encoder!"));
    EXPECT_TRUE(FormatMsg(s.Main.FFmpegNotExists, QStringLiteral("/opt/q/tools/FFmpeg"),
                          QStringLiteral("Quelvo"))
                    .contains(QStringLiteral("into /opt/q/tools/FFmpeg.\n\nThe latest version of "
                                             "Quelvo can be downloaded from https://")));
}

TEST(FormatMsg, EscapesAndPlaceholders)
{
    const TAppStrings s;
    struct Case
    {
        QString text, a, b, expected;
    };
    // Arguments go in as they are: the backslash in D:\Out is not read as an escape, and a %s
    // inside an argument is not filled again. Only the first two placeholders are filled, so
    // "%s-%s-%s" gives "1-2-%s"; \t and \n in the text become tab and newline; a text without
    // placeholders ignores its arguments, and "%s" with an empty argument gives an empty result.
    const std::vector<Case> cases = {
        {s.Main.CantCreateDirectory, QStringLiteral("D:\\Out"), QStringLiteral("Permission denied"),
         QStringLiteral("Could not create the output folder \"D:\\Out\": Permission denied")},
        {s.Main.AudioBitrateMustBeInteger,
         QStringLiteral("abc"),
         {},
         QStringLiteral("Audio bitrate: abc\nBitrate must be an integer value!")},
        // a "%s" inside the first argument stays as it is; the second argument fills the
        // text's own second placeholder
        {QStringLiteral("[%s] [%s]"), QStringLiteral("x%sy"), QStringLiteral("B"),
         QStringLiteral("[x%sy] [B]")},
        {QStringLiteral("%s-%s-%s"), QStringLiteral("1"), QStringLiteral("2"),
         QStringLiteral("1-2-%s")},
        {QStringLiteral("a\\tb\\nc"), {}, {}, QStringLiteral("a\tb\nc")},
        {QStringLiteral("no placeholder"), QStringLiteral("x"), QStringLiteral("y"),
         QStringLiteral("no placeholder")},
        {QStringLiteral("%s"), {}, {}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatMsg(c.text, c.a, c.b), c.expected) << c.text.toStdString();
}

TEST(AppStrings, LoadFromFileRules)
{
    QTemporaryDir dir;
    const QString onlyConvert = dir.filePath(QStringLiteral("One.ini"));
    // The file exercises each loading rule: section and key names ignore case ([main],
    // ACTCONVERT), values are trimmed, chKeepDates is read under the key chKeepFileDates while its
    // own name is ignored, gbOutputDir and ToolsInfo.actClose are not read, and Errors.actClose
    // also fills the other close buttons.
    WriteText(onlyConvert,
              QStringLiteral("[INFO]\r\nLangName_InEnglish=One\r\nLangName_Native=Uno\r\n"
                             "[main]\r\nACTCONVERT=  Umwandeln  \r\nUAuto=xx\r\n"
                             "chKeepFileDates=Daten behalten\r\nchKeepDates=ignored\r\n"
                             "gbOutputDir=ignored\r\n"
                             "[DirectoryList]\r\ncolActive=An\r\n"
                             "[ToolsInfo]\r\nactClose=ignored\r\n"
                             "[Errors]\r\nactClose=Zu\r\n"));
    const QString noName = dir.filePath(QStringLiteral("Two.ini"));
    // No [INFO] section, so this file has no English name.
    WriteText(noName, QStringLiteral("[MAIN]\r\nactExit=Raus\r\n"));

    TLangIniList list = PrepareLangIniList(dir.path());
    ASSERT_EQ(list.Count(), 1); // Two.ini has no English name and is not offered

    TAppStrings s;
    QString languageIni;
    // The native name is matched after trimming and without regard to case; languageIni receives
    // the short file name.
    ASSERT_TRUE(ChangeLanguage(s, list, QStringLiteral(" uno "), languageIni));
    EXPECT_EQ(languageIni, QStringLiteral("One.ini"));
    EXPECT_EQ(s.LanguageName, QStringLiteral("One"));
    EXPECT_EQ(s.Main.actConvert, QStringLiteral("Umwandeln"));
    // Keys the file does not carry keep their English text.
    EXPECT_EQ(s.Main.actExit, QStringLiteral("Exit"));
    EXPECT_EQ(s.Main.UAuto, QStringLiteral("AUTO"));
    EXPECT_EQ(s.Main.chKeepDates, QStringLiteral("Daten behalten"));
    EXPECT_TRUE(s.Main.gbOutputDir.isEmpty());
    EXPECT_EQ(s.ToolsInfo.actClose, QStringLiteral("Zu"));
    EXPECT_EQ(s.CheckUpdate.actClose, QStringLiteral("Zu"));

    // A file without an English name is not offered, but still loads by path (as the start-up
    // does); the language name then becomes empty.
    s.SetEN();
    // SetEN comes first, so the English actConvert seen after this load proves that the file only
    // changed actExit.
    s.LoadFromFile(noName);
    EXPECT_EQ(s.LanguageName, QString());
    EXPECT_EQ(s.Main.actExit, QStringLiteral("Raus"));
    EXPECT_EQ(s.Main.actConvert, QStringLiteral("Convert checked files..."));
    EXPECT_EQ(s.DirectoryList.colActive, QStringLiteral("An")); // no English text to go back to

    // An unknown native name changes nothing.
    EXPECT_FALSE(ChangeLanguage(s, list, QStringLiteral("Klingon"), languageIni));
    EXPECT_EQ(languageIni, QStringLiteral("One.ini"));

    // A missing file changes nothing, not even the language name.
    s.LoadFromFile(dir.filePath(QStringLiteral("Missing.ini")));
    EXPECT_EQ(s.Main.actExit, QStringLiteral("Raus"));
}

TEST(AppStrings, DamagedLanguageFilesLoadWhatTheyCan)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString expectedConvert; // Main.actConvert afterwards
    };
    // A UTF-16 file: the FF FE byte order mark, then the raw 16-bit code units of the text.
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    const QString utf16Text = QStringLiteral("[MAIN]\r\nactConvert=Konvertuj wszystko\r\n");
    utf16.append(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
    QByteArray random;
    // 4096 bytes from a fixed formula, so the input is the same on every run.
    for (int i = 0; i < 4096; ++i)
        random.append(char((i * 7919 + 13) % 256));
    // garbage.ini mixes broken lines, an unclosed section header, a key that is not valid UTF-8
    // and a last key without '='; only actConvert=Go under a proper [MAIN] takes effect. A key
    // above any section header sets nothing.
    const std::vector<Case> cases = {
        {"garbage.ini",
         QByteArray("\x01\x02=\n[MAIN\nnot a line\n===\n[MAIN]\nactConvert=Go\n\xC3\x28=bad utf8\n"
                    "[\n]\nactExit"),
         QStringLiteral("Go")},
        {"utf16.ini", utf16, QStringLiteral("Konvertuj wszystko")},
        {"random.ini", random, QStringLiteral("Convert checked files...")},
        {"empty.ini", QByteArray(), QStringLiteral("Convert checked files...")},
        {"nosection.ini", QByteArray("actConvert=loose key\n"),
         QStringLiteral("Convert checked files...")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        WriteBytes(path, c.bytes);
        TAppStrings s;
        s.LoadFromFile(path);
        EXPECT_EQ(s.Main.actConvert, c.expectedConvert);
        // No case gives actExit a usable line, so it must stay English every time.
        EXPECT_EQ(s.Main.actExit, QStringLiteral("Exit"));
    }
    // The list survives the same folder and offers none of these files.
    EXPECT_EQ(PrepareLangIniList(dir.path()).Count(), 0);
}

TEST(LangIniList, FolderListingAndLookups)
{
    QTemporaryDir dir;
    // b.ini and A.ini show that [INFO] and its key names match without regard to case and that the
    // native name is trimmed; c.txt has the wrong extension and sub.ini is a folder, so neither is
    // listed.
    WriteText(dir.filePath(QStringLiteral("b.ini")),
              QStringLiteral("[INFO]\nLangName_InEnglish=Polish\nLangName_Native=Polski\n"));
    WriteText(dir.filePath(QStringLiteral("A.ini")),
              QStringLiteral("[info]\nlangname_inenglish=German\nLangName_Native= Deutsch \n"));
    WriteText(dir.filePath(QStringLiteral("c.txt")),
              QStringLiteral("[INFO]\nLangName_InEnglish=Text\n"));
    QDir(dir.path()).mkdir(QStringLiteral("sub.ini"));

    TLangIniList list;
    list.AddIniFilesFromDir(dir.path(), QStringLiteral(".ini"));
    ASSERT_EQ(list.Count(), 2);
    // DisplayName is the English name and FileName the full path.
    EXPECT_EQ(list.GetItem(0).DisplayName, QStringLiteral("German"));
    EXPECT_EQ(list.GetItem(0).FileName, dir.filePath(QStringLiteral("A.ini")));
    EXPECT_EQ(list.GetItem(1).LangName_Native, QStringLiteral("Polski"));

    // Lookup by native name ignores case, and lookup by short file name also trims spaces; an
    // empty name finds nothing.
    const TLangIniListItem *item = list.GetItemByNativeName(QStringLiteral("DEUTSCH"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->LangName_InEnglish, QStringLiteral("German"));
    item = list.GetItemByShortFileName(QStringLiteral(" B.INI "));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->DisplayName, QStringLiteral("Polish"));
    EXPECT_EQ(list.GetItemByShortFileName(QStringLiteral("c.txt")), nullptr);
    EXPECT_EQ(list.GetItemByNativeName(QString()), nullptr);

    TLangIniList none;
    // A missing folder gives an empty list.
    none.AddIniFilesFromDir(dir.filePath(QStringLiteral("missing")), QStringLiteral("ini"));
    EXPECT_EQ(none.Count(), 0);
}

TEST(InitLang, LocaleTable)
{
    struct Case
    {
        QLocale::Language language;
        const char *file;
    };
    const std::vector<Case> cases = {
        {QLocale::German, "German.ini"},
        {QLocale::Polish, "Polish.ini"},
        {QLocale::Portuguese, "Portuguese_BR.ini"},
        {QLocale::Serbian, "Croatian.ini"},
        {QLocale::NorwegianBokmal, "Norwegian.ini"},
        {QLocale::Vietnamese, "Vietnamese.ini"},
        {QLocale::English, "English.ini"},
        {QLocale::Catalan, "English.ini"},
        {QLocale::Swahili, "English.ini"},
    };
    // PrimaryLanguageId turns a QLocale language into the id that LangFileNameForLanguageId takes.
    // Serbian gets Croatian.ini and Portuguese gets Portuguese_BR.ini, while Catalan and Swahili,
    // like English, get English.ini.
    for (const auto &c : cases)
        EXPECT_EQ(LangFileNameForLanguageId(PrimaryLanguageId(c.language)), QLatin1String(c.file))
            << c.file;
    EXPECT_EQ(LangFileNameForLanguageId(0x0407), QStringLiteral("German.ini")); // full locale id
    EXPECT_EQ(LangFileNameForLanguageId(0x17), QStringLiteral("English.ini"));
}

TEST(InitLang, FirstRunFollowsTheLocaleLaterRunsTheSettings)
{
    const QString langDir = ShippedLangDir();
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("Quelvo.ini"));

    TAppStrings s;
    // true marks a first run, so the German locale decides; the result is the short name of the
    // file loaded.
    EXPECT_EQ(InitLang(s, langDir, true, settings, QLocale(QLocale::German), QString()),
              QStringLiteral("German.ini"));
    EXPECT_EQ(s.LanguageName, QStringLiteral("German"));

    // A Catalan system tries English.ini; without that file English stays and nothing is named.
    TAppStrings c;
    // The empty temporary folder holds no English.ini: the load fails, the object stays English
    // and InitLang returns an empty name.
    EXPECT_EQ(InitLang(c, dir.path(), true, settings, QLocale(QLocale::Catalan), QString()),
              QString());
    EXPECT_EQ(c.LanguageName, QStringLiteral("English"));

    // A later run reads LanguageIni from [MAIN] of the settings file and ignores the English
    // locale.
    WriteText(settings, QStringLiteral("[MAIN]\r\nLeft=10\r\nLanguageIni=German.ini\r\n"));
    TAppStrings later;
    EXPECT_EQ(InitLang(later, langDir, false, settings, QLocale(QLocale::English), QString()),
              QStringLiteral("German.ini"));
    EXPECT_EQ(later.Main.actExit, QStringLiteral("Beenden"));

    WriteText(settings, QStringLiteral("[MAIN]\r\nLanguageIni=Martian.ini\r\n"));
    TAppStrings missing;
    // A configured file that does not exist is still returned as the choice, while the texts stay
    // English.
    EXPECT_EQ(InitLang(missing, langDir, false, settings, QLocale(QLocale::German), QString()),
              QStringLiteral("Martian.ini"));
    EXPECT_EQ(missing.Main.actExit, QStringLiteral("Exit"));
}
