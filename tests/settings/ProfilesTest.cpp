/*
 * Tests saving and loading encoder profiles and building the profile list. SaveProfile writes
 * TEncoderControls into the [MAIN], [AUDIO] and [ADDITIONAL] sections of an INI file and keeps the
 * keys it does not own. LoadProfile reads the file back key by key, keeping or replacing each
 * control value when a key is missing, unknown or out of range. GetProfiles scans a folder for
 * profiles of this program version, sorts them by SortIndex and builds combo items after a
 * last-session entry and a defaults entry. ProfileForItem and ProfileItemOfFile map between those
 * items and files, and ProfileItemColors works out how an item is drawn for a given style.
 */
#include "settings/Profiles.h"
#include "base/IniFile.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TestFiles::ReadText;
using TestFiles::WriteText;

// Equality of the fields a profile stores (the audio track is not part of a profile).
void ExpectSameProfile(const TEncoderControls &a, const TEncoderControls &b)
{
    EXPECT_EQ(a.OutputFormat, b.OutputFormat);
    EXPECT_EQ(a.BitrateMode, b.BitrateMode);
    EXPECT_EQ(a.AudioBitrate, b.AudioBitrate);
    EXPECT_EQ(a.Preset, b.Preset);
    EXPECT_EQ(a.AudioSampling, b.AudioSampling);
    EXPECT_EQ(a.AudioChannels, b.AudioChannels);
    EXPECT_EQ(a.AudioVolume, b.AudioVolume);
    EXPECT_EQ(a.TimeStart, b.TimeStart);
    EXPECT_EQ(a.TimeStartH, b.TimeStartH);
    EXPECT_EQ(a.TimeStartM, b.TimeStartM);
    EXPECT_EQ(a.TimeStartS, b.TimeStartS);
    EXPECT_EQ(a.TimeStartMs, b.TimeStartMs);
    EXPECT_EQ(a.TimeEnd, b.TimeEnd);
    EXPECT_EQ(a.TimeEndH, b.TimeEndH);
    EXPECT_EQ(a.TimeEndM, b.TimeEndM);
    EXPECT_EQ(a.TimeEndS, b.TimeEndS);
    EXPECT_EQ(a.TimeEndMs, b.TimeEndMs);
    EXPECT_EQ(a.CopyCover, b.CopyCover);
    EXPECT_EQ(a.LoudnessMode, b.LoudnessMode);
    EXPECT_EQ(a.LoudnessTarget, b.LoudnessTarget);
    EXPECT_EQ(a.LoudnessTruePeak, b.LoudnessTruePeak);
}

QString Profile(const QString &main, const QString &audio = {}, const QString &additional = {})
{
    // Builds a profile text with all three sections in order; an argument left empty gives an
    // empty section.
    return QStringLiteral("[MAIN]\r\n") + main + QStringLiteral("\r\n[AUDIO]\r\n") + audio +
           QStringLiteral("\r\n[ADDITIONAL]\r\n") + additional + QStringLiteral("\r\n");
}

// AppName plus AppVer equal to the built version; GetProfiles skips files without this pair, as
// d.ini and e.ini below show.
const QString Ours = QStringLiteral("AppName=Quelvo\r\nAppVer=" QUELVO_VERSION "\r\n");

} // namespace

TEST(Profiles, RoundTripAndKeyOrderOfANewFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    TEncoderControls saved;
    // Each field gets a set value; TimeEndS=60 and TimeEndMs=999 sit at the upper limits that
    // LoadFallsBackPerKey shows the loader clamps to.
    saved.OutputFormat = ofWav;
    saved.BitrateMode = bmAbr;
    saved.AudioBitrate = QStringLiteral("192");
    saved.Preset = 7;
    saved.AudioSampling = QStringLiteral("22050");
    saved.AudioChannels = QStringLiteral("1 - Mono");
    saved.AudioVolume = 250;
    saved.CopyCover = false;
    saved.LoudnessMode = 1;
    saved.LoudnessTarget = -23;
    saved.LoudnessTruePeak = -1.5;
    saved.TimeStart = true;
    saved.TimeStartH = 1, saved.TimeStartM = 2, saved.TimeStartS = 3, saved.TimeStartMs = 4;
    saved.TimeEnd = true;
    saved.TimeEndH = 10, saved.TimeEndM = 59, saved.TimeEndS = 60, saved.TimeEndMs = 999;
    ASSERT_TRUE(SaveProfile(path, saved));

    TEncoderControls loaded;
    LoadProfile(path, loaded);
    ExpectSameProfile(loaded, saved);

    // The exact layout of a new file: keys in this order, CRLF line ends, the format as a word
    // (WAV), the channel choice as its leading number (1 for "1 - Mono"), switches as 0 or 1, and
    // the bitrate mode as a number.
    const QString expected = QStringLiteral(
        "[MAIN]\r\nAppName=Quelvo\r\nAppVer=" QUELVO_VERSION "\r\n"
        "[AUDIO]\r\nOutputFormat=WAV\r\nAudioBitrate=192\r\nAudioBitrateMode=1\r\nLamePreset=7\r\n"
        "AudioSampling=22050\r\nAudioChannels=1\r\nVolume=250\r\nCopyCover=0\r\n"
        "LoudnessMode=1\r\nLoudnessTarget=-23\r\nLoudnessTruePeak=-1.5\r\n"
        "[ADDITIONAL]\r\nTimeStart=1\r\nTimeStartH=1\r\nTimeStartM=2\r\nTimeStartS=3\r\n"
        "TimeStartMs=4\r\nTimeEnd=1\r\nTimeEndH=10\r\nTimeEndM=59\r\nTimeEndS=60\r\n"
        "TimeEndMs=999\r\n");
    // Blank lines between sections are a matter of layout; compare without them.
    QString text = ReadText(path);
    text.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
    EXPECT_EQ(text, expected);

    // "Auto" values are stored as empty bit rate and sampling "0" and read back as "Auto".
    const TEncoderControls defaults;
    // Saving the defaults over the same file and loading it into a copy of saved must give the
    // defaults, so every stored key overwrites the current value.
    ASSERT_TRUE(SaveProfile(path, defaults));
    const TIniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("AUDIO"), QStringLiteral("AudioBitrate")), QString());
    EXPECT_EQ(ini.readString(QStringLiteral("AUDIO"), QStringLiteral("AudioSampling")),
              QStringLiteral("0"));
    TEncoderControls back = saved;
    LoadProfile(path, back);
    ExpectSameProfile(back, defaults);
}

// Each newer format is stored by its word and comes back as itself, its rate included.
TEST(Profiles, NewerFormatsRoundTripByTheirWords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    struct Case
    {
        int format;
        const char *word, *bitrate;
    };
    // One row per newer format; FLAC keeps "Auto", and the others use a rate their format accepts,
    // since a rate outside the format's list would come back as Auto.
    const Case cases[] = {{ofOpus, "opus", "510"},
                          {ofFlac, "flac", "Auto"},
                          {ofAac, "aac", "256"},
                          {ofVorbis, "vorbis", "32"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.word);
        TEncoderControls saved;
        saved.OutputFormat = k.format;
        saved.AudioBitrate = QString::fromUtf8(k.bitrate);
        saved.AudioSampling = QStringLiteral("48000");
        ASSERT_TRUE(SaveProfile(path, saved));
        // The file holds the lower-case word, although loading accepts any case.
        EXPECT_EQ(
            TIniFile(path).readString(QStringLiteral("AUDIO"), QStringLiteral("OutputFormat")),
            QString::fromUtf8(k.word));
        TEncoderControls loaded;
        LoadProfile(path, loaded);
        ExpectSameProfile(loaded, saved);
    }
}

TEST(Profiles, SavingOverAProfileKeepsTheKeysItDoesNotWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.ini"));
    // A hand-made file with a comment, keys SaveProfile does not write and a section of its own;
    // AppVer belongs to the save and is overwritten with the current version.
    WriteText(path, QStringLiteral("; made by hand\r\n[MAIN]\r\nDisplayName=Mine\r\nSortIndex=4\r\n"
                                   "BgColor=#000080\r\nAppVer=0.9\r\n[EXTRA]\r\nNote=kept\r\n"));
    ASSERT_TRUE(SaveProfile(path, TEncoderControls{}));
    const TIniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("MAIN"), QStringLiteral("DisplayName")),
              QStringLiteral("Mine"));
    EXPECT_EQ(ini.readString(QStringLiteral("MAIN"), QStringLiteral("SortIndex")),
              QStringLiteral("4"));
    EXPECT_EQ(ini.readString(QStringLiteral("MAIN"), QStringLiteral("AppVer")),
              QStringLiteral(QUELVO_VERSION));
    EXPECT_EQ(ini.readString(QStringLiteral("EXTRA"), QStringLiteral("Note")),
              QStringLiteral("kept"));
    // The leading comment line survives, so the save keeps the file's own lines instead of writing
    // a new layout.
    EXPECT_TRUE(ReadText(path).startsWith(QStringLiteral("; made by hand")));

    // The save creates no missing folders; it reports failure instead.
    EXPECT_FALSE(
        SaveProfile(dir.filePath(QStringLiteral("missing/folder/p.ini")), TEncoderControls{}));
}

TEST(Profiles, LoadFallsBackPerKey)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QString audio, additional;
        std::function<void(const TEncoderControls &)> check;
    };
    // Each case writes some keys and checks how LoadProfile treats them, starting from controls
    // with bitrate 64 and TimeEnd on at hour 5. A bitrate not in the format's list becomes Auto,
    // not 64; values are trimmed; mode 7 falls back to bmPreset and preset 99 to 3; volume is
    // clamped to 1..300; an unknown format word gives MP3, and format words ignore case.
    const std::vector<Case> cases = {
        {"bitrate without item",
         QStringLiteral("AudioBitrate=100"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.AudioBitrate, QStringLiteral("Auto")); }},
        {"bitrate Auto",
         QStringLiteral("AudioBitrate=Auto"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.AudioBitrate, QStringLiteral("Auto")); }},
        {"bitrate item",
         QStringLiteral("AudioBitrate= 128 "),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.AudioBitrate, QStringLiteral("128")); }},
        {"sampling Auto",
         QStringLiteral("AudioSampling=Auto"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.AudioSampling, QStringLiteral("Auto")); }},
        {"sampling item",
         QStringLiteral("AudioSampling=48000"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.AudioSampling, QStringLiteral("48000")); }},
        {"mode out of range",
         QStringLiteral("AudioBitrateMode=7"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.BitrateMode, bmPreset); }},
        {"preset out of range",
         QStringLiteral("LamePreset=99"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.Preset, 3); }},
        {"loudness out of range",
         QStringLiteral("LoudnessMode=9\r\nLoudnessTarget=-40\r\nLoudnessTruePeak=3"),
         {},
         [](const TEncoderControls &c) {
             // Mode 9 falls back to 0 and target -40 to -31; a true peak of 3 comes back as 0.
             EXPECT_EQ(c.LoudnessMode, 0);
             EXPECT_EQ(c.LoudnessTarget, -31.0);
             EXPECT_EQ(c.LoudnessTruePeak, 0.0);
         }},
        {"loudness texts",
         QStringLiteral("LoudnessMode=2\r\nLoudnessTarget=-14,5\r\nLoudnessTruePeak=loud"),
         {},
         [](const TEncoderControls &c) {
             // The target accepts a comma as decimal mark, while a word for the true peak gives
             // -1.
             EXPECT_EQ(c.LoudnessMode, 2);
             EXPECT_EQ(c.LoudnessTarget, -14.5);
             EXPECT_EQ(c.LoudnessTruePeak, -1.0);
         }},
        {"volume high",
         QStringLiteral("Volume=500"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.AudioVolume, 300); }},
        {"volume negative",
         QStringLiteral("Volume=-5"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.AudioVolume, 1); }},
        {"format wav",
         QStringLiteral("OutputFormat= Wav "),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.OutputFormat, ofWav); }},
        {"format extract",
         QStringLiteral("OutputFormat=EXTRACT"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.OutputFormat, ofExtract); }},
        {"format unknown",
         QStringLiteral("OutputFormat=ogg"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.OutputFormat, ofMp3); }},
        {"format opus in capitals",
         QStringLiteral("OutputFormat=OPUS"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.OutputFormat, ofOpus); }},
        {"format flac mixed case",
         QStringLiteral("OutputFormat=Flac"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.OutputFormat, ofFlac); }},
        {"format aac and vorbis words",
         QStringLiteral("OutputFormat=Vorbis"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.OutputFormat, ofVorbis); }},
        {"opus keeps its own low rate",
         QStringLiteral("OutputFormat=opus\r\nAudioBitrate=6"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.AudioBitrate, QStringLiteral("6")); }},
        {"aac has no 8 kbit/s",
         QStringLiteral("OutputFormat=aac\r\nAudioBitrate=8"),
         {},
         [](const TEncoderControls &c) {
             // The bitrate is checked against the list of the format read from the same file: 8 is
             // not in the AAC list and 510 is not in the MP3 list, but Opus keeps 6.
             EXPECT_EQ(c.OutputFormat, ofAac);
             EXPECT_EQ(c.AudioBitrate, QStringLiteral("Auto"));
         }},
        {"mp3 has no 510 kbit/s",
         QStringLiteral("OutputFormat=mp3\r\nAudioBitrate=510"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.AudioBitrate, QStringLiteral("Auto")); }},
        {"channels stereo",
         QStringLiteral("AudioChannels=2"),
         {},
         [](const TEncoderControls &c) {
             // The stored number picks the channel item: 2 gives "2 - Stereo", while 5 lies beyond
             // the list and gives Auto.
             EXPECT_EQ(c.AudioChannels, QStringLiteral("2 - Stereo"));
         }},
        {"channels beyond list",
         QStringLiteral("AudioChannels=5"),
         {},
         [](const TEncoderControls &c) { EXPECT_EQ(c.AudioChannels, QStringLiteral("Auto")); }},
        {"spin ranges",
         {},
         QStringLiteral("TimeStart=7\r\nTimeStartH=11\r\nTimeStartM=-1\r\nTimeStartS=61\r\n"
                        "TimeStartMs=1000\r\nTimeEnd=abc\r\nTimeEndH=x"),
         [](const TEncoderControls &c) {
             // Any non-zero number turns a switch on; spin values are clamped: hours to at most
             // 10, minutes to at least 0, seconds to at most 60, milliseconds to at most 999.
             EXPECT_TRUE(c.TimeStart);
             EXPECT_EQ(c.TimeStartH, 10);
             EXPECT_EQ(c.TimeStartM, 0);
             EXPECT_EQ(c.TimeStartS, 60);
             EXPECT_EQ(c.TimeStartMs, 999);
             EXPECT_TRUE(c.TimeEnd); // not a number: the current value stays
             // A non-number leaves the current hour.
             EXPECT_EQ(c.TimeEndH, 5);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("case.ini"));
        WriteText(path, Profile(Ours, c.audio, c.additional));
        TEncoderControls controls;
        // Start values that stand out show which keys overwrite the controls and which leave them
        // alone.
        controls.AudioBitrate = QStringLiteral("64");
        controls.TimeEnd = true;
        controls.TimeEndH = 5;
        LoadProfile(path, controls);
        c.check(controls);
    }
}

TEST(Profiles, MissingOrDamagedFilesNeverBreakTheControls)
{
    QTemporaryDir dir;
    TEncoderControls c;
    c.AudioBitrate = QStringLiteral("320");
    c.Preset = 5;
    // A missing file leaves the controls as they were.
    LoadProfile(dir.filePath(QStringLiteral("none.ini")), c);
    EXPECT_EQ(c.AudioBitrate, QStringLiteral("320"));

    // 2000 bytes from a fixed formula; the checked controls must keep their values after loading
    // them.
    QByteArray junk;
    for (int i = 0; i < 2000; ++i)
        junk.append(char((i * 131 + 7) % 256));
    const QString path = dir.filePath(QStringLiteral("junk.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(junk);
    f.close();
    LoadProfile(path, c);
    EXPECT_EQ(c.Preset, 5);
    EXPECT_EQ(c.AudioBitrate, QStringLiteral("320")); // the current text is the default
    EXPECT_EQ(c.OutputFormat, ofMp3);

    // The translated "Auto" is what a non-number selects.
    WriteText(path, Profile(Ours, QStringLiteral("AudioBitrate=\r\nAudioSampling=0")));
    // The third argument is the text used for Auto; an empty bitrate and a sampling of 0 both
    // select it.
    LoadProfile(path, c, QStringLiteral("Automatisch"));
    EXPECT_EQ(c.AudioBitrate, QStringLiteral("Automatisch"));
    EXPECT_EQ(c.AudioSampling, QStringLiteral("Automatisch"));
}

TEST(Profiles, ListingFiltersNamesAndSortIndexes)
{
    QTemporaryDir dir;
    const auto put = [&](const char *name, const QString &main) {
        WriteText(dir.filePath(QLatin1String(name)), Profile(main));
    };
    // a has index 2; b has no index or name; c has a fractional index and an escaped name; d has
    // an extra digit in AppVer and e no AppName, so both are skipped; f has AppName in capitals,
    // which is accepted, and a non-numeric index; __Last.ini is the last-session file and g.txt
    // has the wrong extension.
    put("a.ini", Ours + QStringLiteral("SortIndex=2\r\nDisplayName=Two"));
    put("b.ini", Ours);
    put("c.ini", Ours + QStringLiteral("SortIndex=1.5\r\nDisplayName=Line 1\\nLine 2\\tTab"));
    put("d.ini", QStringLiteral("AppName=Quelvo\r\nAppVer=" QUELVO_VERSION "0"));
    put("e.ini", QStringLiteral("AppVer=" QUELVO_VERSION));
    put("f.ini", QStringLiteral("AppName=QUELVO\r\nAppVer=" QUELVO_VERSION "\r\nSortIndex=abc"));
    put("__Last.ini", Ours);
    put("g.txt", Ours);

    // The second argument names the last-session file to leave out; the two strings become the
    // texts of the first two items.
    const TProfileList list =
        GetProfiles(dir.path(), dir.filePath(QStringLiteral("__Last.ini")), QStringLiteral("L"),
                    QStringLiteral("D"), QLocale(QLocale::English));
    ASSERT_EQ(list.ProfileInfos.size(), 4u);
    // f and b (both -1, in the order the quicksort leaves them), then 1.5, then 2.
    EXPECT_EQ(list.ProfileInfos[2].ShortFileName, QStringLiteral("c.ini"));
    EXPECT_EQ(list.ProfileInfos[3].ShortFileName, QStringLiteral("a.ini"));
    EXPECT_EQ(list.ProfileInfos[0].ShortFileName, QStringLiteral("f.ini"));
    EXPECT_EQ(list.ProfileInfos[1].ShortFileName, QStringLiteral("b.ini"));
    EXPECT_EQ(list.ProfileInfos[0].SortIndex, -1);
    EXPECT_EQ(list.ProfileInfos[1].SortIndex, -1);
    // Two fixed entries, then one item per profile in sorted order, so Items[4] belongs to
    // ProfileInfos[2]; the item text expands \n and \t, while DisplayName keeps them as typed.
    ASSERT_EQ(list.Items.size(), 6);
    EXPECT_EQ(list.Items[0], QStringLiteral("L"));
    EXPECT_EQ(list.Items[1], QStringLiteral("D"));
    EXPECT_EQ(list.Items[4], QStringLiteral("Line 1\nLine 2\tTab"));
    EXPECT_EQ(list.ProfileInfos[2].DisplayName, QStringLiteral("Line 1\\nLine 2\\tTab"));
    EXPECT_EQ(list.ItemIndex, 0);
    for (const auto &info : list.ProfileInfos) {
        if (info.ShortFileName == QLatin1String("b.ini")) {
            // Without a DisplayName the file name without its extension is shown.
            EXPECT_EQ(info.DisplayName, QStringLiteral("b"));
        }
        // Files without colour keys get white for both colours.
        EXPECT_EQ(info.BgColor, 0xFFFFFFu);
        EXPECT_EQ(info.FontColor, 0xFFFFFFu);
    }

    // A missing folder still gives the two fixed items.
    const TProfileList empty = GetProfiles(dir.filePath(QStringLiteral("nothing")), {},
                                           QStringLiteral("L"), QStringLiteral("D"));
    EXPECT_EQ(empty.Items.size(), 2);
    EXPECT_TRUE(empty.ProfileInfos.empty());
}

TEST(Profiles, SortIndexFollowsTheLocale)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    struct Case
    {
        QString text;
        QLocale locale;
        double expected;
    };
    // German accepts both comma and point; English rejects the comma, even as a group separator in
    // 1,000. Spaces are trimmed, and nan or an empty value gives -1, the same as any unreadable
    // index.
    const std::vector<Case> cases = {
        {QStringLiteral("1.5"), QLocale(QLocale::German), 1.5},
        {QStringLiteral("1,5"), QLocale(QLocale::German), 1.5},
        {QStringLiteral("1.5"), QLocale(QLocale::English), 1.5},
        {QStringLiteral("1,5"), QLocale(QLocale::English), -1},
        {QStringLiteral("1,000"), QLocale(QLocale::English), -1},
        {QStringLiteral(" -3 "), QLocale(QLocale::English), -3},
        {QStringLiteral("nan"), QLocale(QLocale::English), -1},
        {QStringLiteral(""), QLocale(QLocale::English), -1},
    };
    for (const auto &c : cases) {
        WriteText(path, Profile(Ours + QStringLiteral("SortIndex=") + c.text));
        std::vector<TProfileInfo> infos;
        // AP_AddProfile appends one entry for a readable file and returns true; for a missing file
        // it returns false.
        ASSERT_TRUE(AP_AddProfile(path, infos, c.locale));
        EXPECT_DOUBLE_EQ(infos.at(0).SortIndex, c.expected) << c.text.toStdString();
    }
    std::vector<TProfileInfo> infos;
    EXPECT_FALSE(AP_AddProfile(dir.filePath(QStringLiteral("gone.ini")), infos));
}

TEST(Profiles, QuicksortOrderOfEqualIndexes)
{
    // Names the entries A, B, C... by position and returns their letters after sorting.
    const auto sorted = [](const std::vector<double> &indexes) {
        std::vector<TProfileInfo> infos;
        for (size_t i = 0; i < indexes.size(); ++i) {
            TProfileInfo info;
            info.ShortFileName = QString(QChar(u'A' + int(i)));
            info.SortIndex = indexes[i];
            infos.push_back(info);
        }
        SortProfileInfos(infos);
        QString order;
        for (const auto &info : infos)
            order += info.ShortFileName;
        return order;
    };
    // The order is ascending by SortIndex, but equal indexes do not keep their order: three equal
    // entries come out reversed, and {1,0,1,0} gives D B A C.
    EXPECT_EQ(sorted({1, 1, 1}), QStringLiteral("CBA"));
    EXPECT_EQ(sorted({2, -1, 1.5}), QStringLiteral("BCA"));
    EXPECT_EQ(sorted({5, 4, 3, 2, 1}), QStringLiteral("EDCBA"));
    EXPECT_EQ(sorted({1, 0, 1, 0}), QStringLiteral("DBAC"));
    EXPECT_EQ(sorted({}), QString());
}

TEST(Profiles, ItemChoiceAndSavedItem)
{
    TProfileList list;
    list.Items = {QStringLiteral("L"), QStringLiteral("D"), QStringLiteral("x")};
    TProfileInfo info;
    info.ShortFileName = QStringLiteral("X.ini");
    list.ProfileInfos.push_back(info);

    // Item 0 loads the last-session file, item 1 sets the defaults, and each item n from 2 on
    // loads ProfileInfos[n-2] from the profiles folder.
    auto s = ProfileForItem(list, 0, QStringLiteral("/p"), QStringLiteral("/p/__Last.ini"));
    EXPECT_EQ(s.Choice, TProfileChoice::LoadFile);
    EXPECT_EQ(s.FileName, QStringLiteral("/p/__Last.ini"));
    EXPECT_EQ(ProfileForItem(list, 1, {}, {}).Choice, TProfileChoice::SetDefaults);
    s = ProfileForItem(list, 7, QStringLiteral("/p"), {});
    EXPECT_EQ(s.FileName, QStringLiteral("/p/X.ini")); // beyond the last entry: entry 0
    // Without items nothing happens.
    EXPECT_EQ(ProfileForItem(TProfileList{}, 2, {}, {}).Choice, TProfileChoice::Nothing);

    // Lookup by file ignores case and gives item 2 for X.ini; an unknown file gives item 0.
    EXPECT_EQ(ProfileItemOfFile(list, QStringLiteral("/p/x.INI")), 2);
    EXPECT_EQ(ProfileItemOfFile(list, QStringLiteral("/p/y.ini")), 0);
    // The folder test ignores case and accepts a trailing slash on the folder; a file one level
    // above the folder is not in it.
    EXPECT_TRUE(IsInProfilesDir(QStringLiteral("/opt/Q/Profiles/a.ini"),
                                QStringLiteral("/opt/q/profiles/")));
    EXPECT_FALSE(
        IsInProfilesDir(QStringLiteral("/opt/q/a.ini"), QStringLiteral("/opt/q/profiles")));
}

TEST(Profiles, LastSessionIsNotWrittenAfterAnUnattendedRun)
{
    QTemporaryDir dir;
    const QString last = dir.filePath(QStringLiteral("__Last.ini"));
    TEncoderControls c;
    c.AudioBitrate = QStringLiteral("96");
    // true marks an unattended run: nothing is written and false is returned.
    EXPECT_FALSE(SaveLastSessionProfile(last, c, true));
    EXPECT_FALSE(QFile::exists(last));
    EXPECT_TRUE(SaveLastSessionProfile(last, c, false));
    TEncoderControls back;
    LoadLastSessionProfile(last, back);
    EXPECT_EQ(back.AudioBitrate, QStringLiteral("96"));
}

TEST(Profiles, ItemColours)
{
    TProfileList list;
    list.Items = {QStringLiteral("L"), QStringLiteral("D")};
    // Adds a profile with the given colours; its item text is the expanded display name, so the
    // first one added becomes item 2.
    const auto add = [&list](TColor bg, TColor font, const char *name) {
        TProfileInfo info;
        info.DisplayName = QLatin1String(name);
        info.BgColor = bg;
        info.FontColor = font;
        list.ProfileInfos.push_back(info);
        list.Items << ExpandProfileText(info.DisplayName);
    };
    const TColor white = RgbToColor(255, 255, 255);
    const TColor darkRed = RgbToColor(139, 0, 0);
    const TColor blue = RgbToColor(0, 0, 255);
    add(white, darkRed, "red on white");  // item 2
    add(blue, white, "white on blue");    // item 3
    add(darkRed, darkRed, "same\\nboth"); // item 4
    add(white, white, "style colours");   // item 5

    // The dark styles darken the background by 10 % (Cobalt, TabletDark 26 %); the gradient
    // lightens it by 4 % at the top, or, for the selected item, darkens it by 15 % at the bottom.
    const auto grey = [](int level) { return RgbToColor(level, level, level); };
    struct Case
    {
        int item;
        bool selected, dropped;
        const char *style;
        TColor bg, font, top, bottom;
    };
    // Windows keeps ordinary colours as they are. An item whose font equals its background gets
    // dark grey 51 with light text 230, and white on white gets grey 91 with white text. The
    // gradient top is truncated: 51 * 1.04 = 53.04 gives 53, and 91 * 1.04 = 94.64 gives 94.
    // Glossy darkens 91 by 10 % to 82, and Cobalt darkens 255 by 26 % to 189. Iceberg Classico
    // keeps white on white and takes the font colour passed in; Carbon and Auric use greys of
    // their own.
    const std::vector<Case> cases = {
        {2, false, true, "Windows", white, darkRed, white, white},
        {3, false, true, "Windows", blue, white, blue, blue},
        {4, false, true, "Windows", grey(51), grey(230), grey(53), grey(51)},
        {5, false, true, "Windows", grey(91), white, grey(94), grey(91)},
        {5, false, true, "Iceberg Classico", white, RgbToColor(1, 2, 3), white, white},
        {5, false, true, "Carbon", grey(23), grey(220), grey(23), grey(23)},
        {0, false, false, "Auric", grey(57), grey(220), grey(59), grey(57)},
        {3, false, true, "Cobalt XEMedia", RgbToColor(0, 0, 189), white, RgbToColor(0, 0, 196),
         RgbToColor(0, 0, 189)},
        {2, true, true, "Windows", RgbToColor(146, 108, 153), white, RgbToColor(146, 108, 153),
         RgbToColor(125, 92, 131)},
        {2, true, true, "TabletDark", RgbToColor(109, 80, 114), white, RgbToColor(109, 80, 114),
         RgbToColor(93, 68, 97)},
        // "TABLET DARK" has the key TABLET: plain colours, no darkening
        {5, false, true, "Tablet Dark", grey(91), white, grey(94), grey(91)},
        {5, false, true, "Glossy", grey(82), white, grey(85), grey(82)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.style) + " item " + std::to_string(c.item));
        // The last argument is the font colour that a style may use, as in the Iceberg Classico
        // row.
        const TProfileItemLook look = ProfileItemColors(
            list, c.item, c.selected, c.dropped, QLatin1String(c.style), RgbToColor(1, 2, 3));
        EXPECT_EQ(look.Background, c.bg);
        EXPECT_EQ(look.Font, c.font);
        EXPECT_EQ(look.GradientTop, c.top);
        EXPECT_EQ(look.GradientBottom, c.bottom);
    }

    // Item 1, the defaults entry, is drawn in bold with its text at offset 3 and without a top
    // line, and it sets the box background.
    const TProfileItemLook bold = ProfileItemColors(list, 1, false, false, QStringLiteral("x"));
    EXPECT_TRUE(bold.Bold);
    EXPECT_EQ(bold.Text, QStringLiteral("D"));
    EXPECT_EQ(bold.TextTop, 3);
    EXPECT_FALSE(bold.TopLine);
    EXPECT_TRUE(bold.SetsBoxBackground);
    // A dropped item whose text has a line break is drawn on two lines from offset 2, with a top
    // line.
    const TProfileItemLook wrapped = ProfileItemColors(list, 4, false, true, QStringLiteral("x"));
    EXPECT_FALSE(wrapped.Bold);
    EXPECT_TRUE(wrapped.MultiLine);
    EXPECT_EQ(wrapped.Text, QStringLiteral("same\nboth"));
    EXPECT_EQ(wrapped.TextTop, 2);
    EXPECT_TRUE(wrapped.TopLine);
    EXPECT_EQ(wrapped.Background, RgbToColor(51, 51, 51));   // its font and background are alike
    EXPECT_EQ(wrapped.TopLineColor, RgbToColor(48, 48, 48)); // 6 % darker
}

TEST(Profiles, ShippedProfilesAreListedAndLoad)
{
    const QString dir = QStringLiteral(QUELVO_TEST_SOURCE_DIR) + QStringLiteral("/profiles");
    // Every *.ini in the shipped folder must be listed, so each needs the current AppName and
    // AppVer, and none may be the last-session file.
    const int files = int(QDir(dir).entryList({QStringLiteral("*.ini")}, QDir::Files).size());
    ASSERT_GE(files, 4);
    const TProfileList list = GetProfiles(dir, dir + QStringLiteral("/__Last.ini"));
    EXPECT_EQ(int(list.ProfileInfos.size()), files);
    for (size_t i = 1; i < list.ProfileInfos.size(); ++i)
        EXPECT_LE(list.ProfileInfos[i - 1].SortIndex, list.ProfileInfos[i].SortIndex);
    bool sawWav = false, saw320 = false;
    for (const auto &info : list.ProfileInfos) {
        EXPECT_GE(info.SortIndex, 0) << info.ShortFileName.toStdString();
        TEncoderControls c;
        LoadProfile(dir + QLatin1Char('/') + info.ShortFileName, c);
        // At least one shipped profile must be WAV at 44100 stereo, and one MP3 in bmCbr mode at
        // 320.
        sawWav |= c.OutputFormat == ofWav && c.AudioSampling == QLatin1String("44100") &&
                  c.AudioChannels == QLatin1String("2 - Stereo");
        saw320 |= c.OutputFormat == ofMp3 && c.BitrateMode == bmCbr &&
                  c.AudioBitrate == QLatin1String("320");
    }
    EXPECT_TRUE(sawWav);
    EXPECT_TRUE(saw320);
}
