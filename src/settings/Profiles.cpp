/*
 * Reads and writes encoder settings as INI profiles, builds the profile picker's list and works
 * out how each list item is drawn. SaveProfile and LoadProfile keep TEncoderControls under the
 * AUDIO and ADDITIONAL sections. On load, each value is checked against the lists and ranges the
 * controls offer, and a value outside them falls back. GetProfiles scans the profiles folder,
 * keeps the files stamped with this program's name and version, and sorts them by SortIndex. It
 * then places them after two fixed items: the last session at 0 and the defaults at 1.
 * ProfileForItem, ProfileItemOfFile and ProfileItemColors all rely on that offset of 2.
 */
#include "settings/Profiles.h"

#include "base/AppInfo.h"
#include "base/IniFile.h"
#include "settings/AppParams.h"
#include "settings/Loudness.h"
#include "settings/OutputFormats.h"
#include "settings/StyleColors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

const QString SecMain = QStringLiteral("MAIN");
const QString SecAudio = QStringLiteral("AUDIO");
const QString SecAdditional = QStringLiteral("ADDITIONAL");
const QString ProgramName = AppInfo::Name();
const QString ProgramVersion = AppInfo::Version();
// White doubles as "no colour set". ProfileItemColors applies a profile's colour only when it
// differs from White.
constexpr TColor White = 0xFFFFFF;

QString FormatCode(int index)
{
    return OutputFormatWord(index);
}

// An unknown or missing word reads as MP3.
int FormatIndex(const QString &code)
{
    const int format = OutputFormatOfWord(code);
    return format < 0 ? int(ofMp3) : format;
}

int IndexOfText(const QStringList &items, const QString &text)
{
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A number text picks the list item of that text, anything else item 0 ("Auto").
QString ListTextFor(const QStringList &items, const QString &value)
{
    // Any text that is not a number, including a stored empty value, picks item 0. So does a
    // number that is not in the list. For example, "100" for AAC becomes "Auto".
    if (!IsIntegerText(value))
        return items.first();
    const int index = IndexOfText(items, value.trimmed());
    return items.at(index < 0 ? 0 : index);
}

void WriteTime(TIniFile &ini, const QString &prefix, bool on, int h, int m, int s, int ms)
{
    // Writes five keys per time: the switch under the prefix itself, then prefix plus H, M, S and
    // Ms, such as TimeStartMs.
    ini.writeBool(SecAdditional, prefix, on);
    ini.writeInteger(SecAdditional, prefix + QLatin1Char('H'), h);
    ini.writeInteger(SecAdditional, prefix + QLatin1Char('M'), m);
    ini.writeInteger(SecAdditional, prefix + QLatin1Char('S'), s);
    ini.writeInteger(SecAdditional, prefix + QStringLiteral("Ms"), ms);
}

void ReadTime(const TIniFile &ini, const QString &prefix, bool &on, int &h, int &m, int &s, int &ms)
{
    // The current value is the default, so a missing key keeps what the controls held. Values read
    // are clamped: hours to 0..10, minutes and seconds to 0..60, milliseconds to 0..999.
    on = ini.readBool(SecAdditional, prefix, on);
    h = std::clamp(ini.readInteger(SecAdditional, prefix + QLatin1Char('H'), h), 0, 10);
    m = std::clamp(ini.readInteger(SecAdditional, prefix + QLatin1Char('M'), m), 0, 60);
    s = std::clamp(ini.readInteger(SecAdditional, prefix + QLatin1Char('S'), s), 0, 60);
    ms = std::clamp(ini.readInteger(SecAdditional, prefix + QStringLiteral("Ms"), ms), 0, 999);
}

double ReadSortIndex(const QString &text, const QLocale &locale)
{
    QString t = text.trimmed();
    const int dot = t.indexOf(QLatin1Char('.'));
    // Only the first '.' is turned into the locale's decimal mark. So "1.5" also parses where the
    // mark is a comma, while "1.2.3" fails.
    if (dot >= 0)
        t.replace(dot, 1, locale.decimalPoint());
    QLocale strict = locale;
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = strict.toDouble(t, &ok);
    // Text that does not parse, text with group separators and non-finite values all give -1. This
    // keeps every comparison in QuickSort ordered.
    return ok && std::isfinite(value) ? value : -1.0;
}

TColor ReadColor(const TIniFile &ini, const QString &key)
{
    TColor color = White;
    // A missing key reads as "#FFFFFF", and text that does not parse also gives White.
    if (!ColorFromText(ini.readString(SecMain, key, QStringLiteral("#FFFFFF")), color))
        return White;
    return color;
}

// Hoare partition with the middle element as pivot, sorting the inclusive range lo..hi by
// SortIndex. The sort is not stable, so profiles with the same index need not keep their folder
// order.
void QuickSort(std::vector<TProfileInfo> &v, int lo, int hi)
{
    int i = lo;
    int j = hi;
    const double pivot = v[size_t((lo + hi) / 2)].SortIndex;
    do {
        while (v[size_t(i)].SortIndex < pivot)
            ++i;
        while (v[size_t(j)].SortIndex > pivot)
            --j;
        if (i <= j) {
            std::swap(v[size_t(i)], v[size_t(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j)
        QuickSort(v, lo, j);
    if (i < hi)
        QuickSort(v, i, hi);
}

// Sets the base colours of a style. The light styles get a white background with the window's text
// colour. Unknown keys get grey with white text.
void StyleItemColors(const QString &key, TColor windowText, TColor &bg, TColor &font)
{
    const TColor light = RgbToColor(220, 220, 220);
    if (key == QLatin1String("AURIC")) {
        bg = RgbToColor(63, 63, 63), font = light;
    } else if (key == QLatin1String("CARBON")) {
        bg = RgbToColor(25, 25, 25), font = light;
    } else if (key == QLatin1String("CHARCOAL")) {
        bg = RgbToColor(35, 35, 35), font = light;
    } else if (key == QLatin1String("ICEBERG") || key == QLatin1String("LUNA") ||
               key == QLatin1String("SILVER") || key == QLatin1String("SLATE")) {
        bg = White, font = windowText;
    } else if (key == QLatin1String("TABLETDARK")) {
        bg = RgbToColor(44, 50, 78), font = light;
    } else if (key == QLatin1String("COBALT")) {
        bg = RgbToColor(4, 7, 14), font = White;
    } else {
        bg = RgbToColor(91, 91, 91), font = White;
    }
}

} // namespace

// A loudness value as "-16" or "-16.5" (one decimal at most, "." whatever the locale).
static QString LoudnessValueText(double value)
{
    // QString::number ignores the locale, and a trailing ".0" is cut. For example, -14.0 becomes
    // "-14", and -23.5 stays "-23.5".
    QString text = QString::number(value, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

// A stored loudness value; a comma is taken for the decimal mark too.
static double ReadLoudnessValue(const QString &text, double fallback)
{
    bool ok = false;
    // A missing key reads as empty text, which fails to parse, so the fallback (the current
    // control value) is kept. "-16,5" reads as -16.5.
    const double value = QString(text).replace(u',', u'.').trimmed().toDouble(&ok);
    return ok ? value : fallback;
}

bool SaveProfile(const QString &fileName, const TEncoderControls &c)
{
    TIniFile ini;
    // Saving over a profile keeps the keys the program does not write; a file that exists but
    // cannot be read must not be replaced by one without them.
    if (QFileInfo::exists(fileName) && !ini.load(fileName))
        return false;
    // AP_AddProfile lists only files whose AppName and AppVer match this program, so these two
    // keys make the profile show up.
    ini.writeString(SecMain, QStringLiteral("AppName"), ProgramName);
    ini.writeString(SecMain, QStringLiteral("AppVer"), ProgramVersion);

    ini.writeString(SecAudio, QStringLiteral("OutputFormat"), FormatCode(c.OutputFormat));
    const QString bitrate = c.AudioBitrate.trimmed();
    // Any non-number choice, such as "Auto" in any language, is stored empty. LoadProfile turns an
    // empty value back into item 0.
    ini.writeString(SecAudio, QStringLiteral("AudioBitrate"),
                    IsIntegerText(bitrate) ? bitrate : QString());
    ini.writeInteger(SecAudio, QStringLiteral("AudioBitrateMode"), c.BitrateMode);
    ini.writeInteger(SecAudio, QStringLiteral("LamePreset"), c.Preset);
    const QString sampling = c.AudioSampling.trimmed();
    ini.writeString(SecAudio, QStringLiteral("AudioSampling"),
                    IsIntegerText(sampling) ? sampling : QStringLiteral("0"));
    // The channel list is stored by index: "Auto" (in any language), "1 - Mono", "2 - Stereo".
    const QString channels = c.AudioChannels.trimmed().section(QLatin1Char(' '), 0, 0);
    // Only the first word counts. "2 - Stereo" gives 2, and "Auto" gives 0.
    const int channelIndex = channels == QLatin1String("1")   ? 1
                             : channels == QLatin1String("2") ? 2
                                                              : 0;
    ini.writeInteger(SecAudio, QStringLiteral("AudioChannels"), channelIndex);
    ini.writeInteger(SecAudio, QStringLiteral("Volume"), c.AudioVolume);
    ini.writeBool(SecAudio, QStringLiteral("CopyCover"), c.CopyCover);
    // The loudness values are clamped before writing, so the file holds only values in range.
    ini.writeInteger(SecAudio, QStringLiteral("LoudnessMode"), ClampLoudnessMode(c.LoudnessMode));
    ini.writeString(SecAudio, QStringLiteral("LoudnessTarget"),
                    LoudnessValueText(ClampLoudnessTarget(c.LoudnessTarget)));
    ini.writeString(SecAudio, QStringLiteral("LoudnessTruePeak"),
                    LoudnessValueText(ClampLoudnessTruePeak(c.LoudnessTruePeak)));

    WriteTime(ini, QStringLiteral("TimeStart"), c.TimeStart, c.TimeStartH, c.TimeStartM,
              c.TimeStartS, c.TimeStartMs);
    WriteTime(ini, QStringLiteral("TimeEnd"), c.TimeEnd, c.TimeEndH, c.TimeEndM, c.TimeEndS,
              c.TimeEndMs);
    return ini.save(fileName);
}

void LoadProfile(const QString &fileName, TEncoderControls &c, const QString &autoText)
{
    // A missing file leaves every control as it was.
    if (!QFileInfo(fileName).isFile())
        return;
    const TIniFile ini(fileName);

    // The format must be read before the bit rate, because the bit-rate list depends on it.
    c.OutputFormat = FormatIndex(ini.readString(SecAudio, QStringLiteral("OutputFormat")));
    c.AudioBitrate =
        ListTextFor(AudioBitrateItemsFor(c.OutputFormat, autoText),
                    ini.readString(SecAudio, QStringLiteral("AudioBitrate"), c.AudioBitrate));
    const int mode = ini.readInteger(SecAudio, QStringLiteral("AudioBitrateMode"), c.BitrateMode);
    // An out-of-range mode falls back to bmPreset, and an out-of-range preset falls back to 3.
    c.BitrateMode = (mode >= 0 && mode < BitrateModeItems().size()) ? mode : bmPreset;
    const int preset = ini.readInteger(SecAudio, QStringLiteral("LamePreset"), c.Preset);
    c.Preset = (preset >= 0 && preset < PresetItems().size()) ? preset : 3;
    c.AudioSampling =
        ListTextFor(AudioSamplingItems(autoText),
                    ini.readString(SecAudio, QStringLiteral("AudioSampling"), c.AudioSampling));
    const QStringList channelItems = AudioChannelsItems(autoText);
    // The current choice's index is the default. max turns "not found" (-1) into 0, "Auto".
    const int currentChannels = std::max(0, IndexOfText(channelItems, c.AudioChannels));
    const int channels =
        ini.readInteger(SecAudio, QStringLiteral("AudioChannels"), currentChannels);
    // An index outside the list would leave the box without a choice; "Auto" is the safe reading.
    c.AudioChannels = channelItems.value(channels, channelItems.first());
    // The track bar's own range starts at 1.
    c.AudioVolume = std::max(
        1, std::clamp(ini.readInteger(SecAudio, QStringLiteral("Volume"), c.AudioVolume), 0, 300));
    c.CopyCover = ini.readBool(SecAudio, QStringLiteral("CopyCover"), c.CopyCover);
    // Loudness mode, target and true peak are clamped to their ranges, whether read or kept.
    c.LoudnessMode = ClampLoudnessMode(
        ini.readInteger(SecAudio, QStringLiteral("LoudnessMode"), c.LoudnessMode));
    c.LoudnessTarget = ClampLoudnessTarget(ReadLoudnessValue(
        ini.readString(SecAudio, QStringLiteral("LoudnessTarget")), c.LoudnessTarget));
    c.LoudnessTruePeak = ClampLoudnessTruePeak(ReadLoudnessValue(
        ini.readString(SecAudio, QStringLiteral("LoudnessTruePeak")), c.LoudnessTruePeak));

    ReadTime(ini, QStringLiteral("TimeStart"), c.TimeStart, c.TimeStartH, c.TimeStartM,
             c.TimeStartS, c.TimeStartMs);
    ReadTime(ini, QStringLiteral("TimeEnd"), c.TimeEnd, c.TimeEndH, c.TimeEndM, c.TimeEndS,
             c.TimeEndMs);
}

bool AP_AddProfile(const QString &fileName, std::vector<TProfileInfo> &profileInfos,
                   const QLocale &locale)
{
    const QFileInfo file(fileName);
    if (!file.isFile())
        return false;
    const TIniFile ini(fileName);
    // The stored text is upper-cased before it is compared, so files from another program or
    // version are skipped.
    if (ini.readString(SecMain, QStringLiteral("AppVer")).toUpper() != ProgramVersion ||
        ini.readString(SecMain, QStringLiteral("AppName")).toUpper() != ProgramName.toUpper())
        return false;

    TProfileInfo info;
    info.DisplayName = ini.readString(SecMain, QStringLiteral("DisplayName"));
    if (info.DisplayName.isEmpty())
        info.DisplayName = file.completeBaseName();
    info.ShortFileName = file.fileName();
    // A missing SortIndex reads as -1, which sorts before any non-negative index.
    info.SortIndex = ReadSortIndex(
        ini.readString(SecMain, QStringLiteral("SortIndex"), QStringLiteral("-1")), locale);
    info.BgColor = ReadColor(ini, QStringLiteral("BgColor"));
    info.FontColor = ReadColor(ini, QStringLiteral("FontColor"));
    profileInfos.push_back(info);
    return true;
}

void SortProfileInfos(std::vector<TProfileInfo> &profileInfos)
{
    // QuickSort reads v[(lo+hi)/2] without a check, so an empty vector must not reach it.
    if (!profileInfos.empty())
        QuickSort(profileInfos, 0, int(profileInfos.size()) - 1);
}

QString ExpandProfileText(const QString &text)
{
    QString result = text;
    // A literal backslash-n in a stored DisplayName becomes a line break. ProfileItemColors then
    // marks such an item MultiLine.
    result.replace(QLatin1String("\\n"), QLatin1String("\n"));
    result.replace(QLatin1String("\\t"), QLatin1String("\t"));
    return result;
}

TProfileList GetProfiles(const QString &profilesDir, const QString &lastProfileFile,
                         const QString &lastSessionText, const QString &defaultText,
                         const QLocale &locale)
{
    TProfileList list;
    // Items 0 and 1 are fixed. Profile i becomes item i + 2.
    list.Items << lastSessionText << defaultText;
    const QDir dir(profilesDir);
    if (!profilesDir.isEmpty() && dir.exists()) {
        const QStringList names =
            dir.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QString &name : names) {
            const QString path = dir.absoluteFilePath(name);
            // The last-session file is not listed, even when it lies in the profiles folder.
            if (path == QFileInfo(lastProfileFile).absoluteFilePath())
                continue;
            // The result is ignored: a foreign or unreadable file is simply missing from the list.
            AP_AddProfile(path, list.ProfileInfos, locale);
        }
    }
    SortProfileInfos(list.ProfileInfos);
    for (const auto &info : list.ProfileInfos)
        list.Items << ExpandProfileText(info.DisplayName);
    list.ItemIndex = 0;
    return list;
}

TProfileSelection ProfileForItem(const TProfileList &list, int item, const QString &profilesDir,
                                 const QString &lastProfileFile)
{
    if (item == 0)
        return {TProfileChoice::LoadFile, lastProfileFile};
    if (item == 1)
        return {TProfileChoice::SetDefaults, {}};
    // A negative item, or an item past 1 when there are no profiles, gives the default selection.
    if (item < 0 || list.ProfileInfos.empty())
        return {};
    size_t entry = size_t(item - 2);
    // An item past the end falls back to the first profile. For example, item 9 with three
    // profiles loads entry 0.
    if (entry >= list.ProfileInfos.size())
        entry = 0;
    return {TProfileChoice::LoadFile,
            QDir(profilesDir).filePath(list.ProfileInfos[entry].ShortFileName)};
}

int ProfileItemOfFile(const TProfileList &list, const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    for (size_t i = 0; i < list.ProfileInfos.size(); ++i) {
        // Only the file name is compared, ignoring case, so the folder part of fileName plays no
        // role.
        if (list.ProfileInfos[i].ShortFileName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i) + 2;
    }
    // No match gives 0, the last-session item.
    return 0;
}

bool CreateProfilesDir(const QString &profilesDir, const QString &shippedProfilesDir)
{
    // A folder that already exists gets no copies, so the shipped profiles are copied only when
    // the folder is first made.
    if (QFileInfo(profilesDir).isDir())
        return true;
    if (!QDir().mkpath(profilesDir))
        return false;
    const QDir shipped(shippedProfilesDir);
    // There is nothing to copy when no shipped folder exists or when it is the profiles folder
    // itself.
    if (shippedProfilesDir.isEmpty() || !shipped.exists() ||
        shipped.canonicalPath() == QFileInfo(profilesDir).canonicalFilePath())
        return true;
    const QDir target(profilesDir);
    const QStringList names = shipped.entryList({QStringLiteral("*.ini")}, QDir::Files);
    for (const QString &name : names) {
        if (name.compare(LastProfileFileName, Qt::CaseInsensitive) == 0)
            continue;
        // A profile that cannot be copied is missing from the list; the others still are there.
        QFile::copy(shipped.filePath(name), target.filePath(name));
        // Gives each copy owner write permission, so saving over a copied profile works even when
        // the shipped file was read-only.
        QFile(target.filePath(name))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    return true;
}

bool IsInProfilesDir(const QString &fileName, const QString &profilesDir)
{
    // Only a file directly in the profiles folder counts: its own folder must equal the profiles
    // folder after TidyPath, ignoring case.
    const QString folder = TidyPath(QFileInfo(fileName).absolutePath());
    const QString profiles = TidyPath(QFileInfo(profilesDir).absoluteFilePath());
    return folder.compare(profiles, Qt::CaseInsensitive) == 0;
}

void LoadLastSessionProfile(const QString &lastProfileFile, TEncoderControls &c,
                            const QString &autoText)
{
    LoadProfile(lastProfileFile, c, autoText);
}

bool SaveLastSessionProfile(const QString &lastProfileFile, const TEncoderControls &c,
                            bool autoClose)
{
    // While auto-closing, nothing is written and false is returned.
    if (autoClose)
        return false;
    return SaveProfile(lastProfileFile, c);
}

TProfileItemLook ProfileItemColors(const TProfileList &list, int item, bool selected,
                                   bool droppedDown, const QString &styleName, TColor windowText)
{
    TProfileItemLook look;
    const QString key = StyleKey(styleName);
    StyleItemColors(key, windowText, look.Background, look.Font);
    // Item 1, the defaults, is drawn bold.
    look.Bold = item == 1;

    const TProfileInfo *info = nullptr;
    // Only items from 2 on are profiles that have colours of their own.
    if (item >= 2 && size_t(item - 2) < list.ProfileInfos.size())
        info = &list.ProfileInfos[size_t(item - 2)];
    if (info)
        look.Text = ExpandProfileText(info->DisplayName);
    else if (item >= 0 && item < list.Items.size())
        look.Text = list.Items[item];

    // A profile's own background wins, together with its font. A profile that sets only a font
    // gets a white background.
    if (info && info->BgColor != White) {
        look.Background = info->BgColor;
        look.Font = info->FontColor;
    } else if (info && info->FontColor != White) {
        look.Background = White;
        look.Font = info->FontColor;
    }
    // Equal font and background colours would hide the text, so a dark grey with light text is
    // used instead.
    if (look.Font == look.Background) {
        look.Background = RgbToColor(51, 51, 51);
        look.Font = RgbToColor(230, 230, 230);
    }
    // Selection overrides every colour chosen above.
    if (selected) {
        look.Background = RgbToColor(146, 108, 153);
        look.Font = White;
    }
    // Dark styles lighten the background: COBALT and TABLETDARK by 26, the other dark styles by
    // 10.
    if (key == QLatin1String("COBALT") || key == QLatin1String("TABLETDARK"))
        look.Background = LightenColor(look.Background, 26, false);
    else if (IsDarkStyle(styleName))
        look.Background = LightenColor(look.Background, 10, false);

    // A selected item's gradient runs from the background to a lighter bottom. An unselected
    // item's gradient runs from a slightly lighter top down to the background.
    if (selected) {
        look.GradientTop = look.Background;
        look.GradientBottom = LightenColor(look.Background, 15, false);
    } else {
        look.GradientTop = LightenColor(look.Background, 4, true);
        look.GradientBottom = look.Background;
    }
    look.TextLeft = 4;
    // The text sits one pixel higher in the dropped-down list than in the closed box.
    look.TextTop = droppedDown ? 2 : 3;
    look.MultiLine = look.Text.contains(QLatin1Char('\n'));
    look.TopLine = droppedDown;
    look.TopLineColor = LightenColor(look.Background, 6, false);
    look.SetsBoxBackground = !droppedDown;
    return look;
}
