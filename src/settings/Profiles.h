#pragma once

#include "base/Utils.h"
#include "settings/EncoderControls.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

// Profiles: named encoder settings kept as INI files in the profiles folder. The last session's
// settings are the profile "__Last.ini" there.

// One entry of the profile list.
struct TProfileInfo
{
    QString ShortFileName; // file name without folder
    QString DisplayName;   // "DisplayName" of the file or the bare file name; escapes not expanded
    double SortIndex = -1; // smaller first; -1 when missing or not a number
    QString ProfileType;   // always empty
    TColor BgColor = 0xFFFFFF;
    TColor FontColor = 0xFFFFFF;
};

// Writes the encoder controls into the file, creating it when needed. Keys the program does not
// write (display name, sort index, colours) survive. False when the file cannot be written, or
// exists but cannot be read (it is then left untouched).
bool SaveProfile(const QString &fileName, const TEncoderControls &c);

// Sets the encoder controls from the file; a missing file changes nothing. Every key falls back
// to the control's current value, and values outside a control's range are brought into it.
// autoText is the current language's "Auto" (item 0 of the bit-rate, sampling and channel lists).
// The caller runs the enabling rules afterwards.
void LoadProfile(const QString &fileName, TEncoderControls &c,
                 const QString &autoText = DefaultAutoText);

// Appends one entry when the file is a profile of this program version. The sort index is read
// with the locale's decimal separator ("." is accepted as well).
bool AP_AddProfile(const QString &fileName, std::vector<TProfileInfo> &profileInfos,
                   const QLocale &locale = QLocale::system());

// Orders the entries by SortIndex (a quicksort; entries with equal indexes end in a fixed order).
void SortProfileInfos(std::vector<TProfileInfo> &profileInfos);

// The profile drop-down list: two fixed items, then one item per entry.
struct TProfileList
{
    QStringList Items; // display texts, escapes expanded
    std::vector<TProfileInfo> ProfileInfos;
    int ItemIndex = 0;
};

// Builds the list from the "*.ini" files directly in the profiles folder, leaving out the
// last-session file; item 0 is selected (nothing is loaded).
TProfileList
GetProfiles(const QString &profilesDir, const QString &lastProfileFile,
            const QString &lastSessionText = QStringLiteral("The last session settings"),
            const QString &defaultText = QStringLiteral("Default encoder settings"),
            const QLocale &locale = QLocale::system());

// "\n" and "\t" of a display name as a line break and a tab.
QString ExpandProfileText(const QString &text);

// What choosing an item of the list does.
enum class TProfileChoice { LoadFile, SetDefaults, Nothing };
struct TProfileSelection
{
    TProfileChoice Choice = TProfileChoice::Nothing;
    QString FileName; // for LoadFile
};
TProfileSelection ProfileForItem(const TProfileList &list, int item, const QString &profilesDir,
                                 const QString &lastProfileFile);

// After saving into a profiles folder: the item of the saved file (entry index + 2), or 0.
int ProfileItemOfFile(const TProfileList &list, const QString &fileName);

// Creates the profiles folder when it is missing and, when the shipped profiles lie elsewhere
// (an installed program), fills the new folder with copies of them, so the user starts with the
// shipped choices and may change or delete them. An existing folder is left alone. False when
// the folder cannot be created.
bool CreateProfilesDir(const QString &profilesDir, const QString &shippedProfilesDir);

// Whether a saved profile lies in the profiles folder (letter case ignored), so the list must be
// rebuilt.
bool IsInProfilesDir(const QString &fileName, const QString &profilesDir);

// The last-session profile: loaded at start when it exists; written at close unless the program
// closes by itself after an unattended run. A failure to write is ignored (false is returned).
void LoadLastSessionProfile(const QString &lastProfileFile, TEncoderControls &c,
                            const QString &autoText = DefaultAutoText);
bool SaveLastSessionProfile(const QString &lastProfileFile, const TEncoderControls &c,
                            bool autoClose);

// How one item of the profile list is drawn.
struct TProfileItemLook
{
    QString Text;
    bool Bold = false;
    bool MultiLine = false; // wrapped from the top instead of one centred line
    TColor Background = 0;
    TColor Font = 0;
    TColor GradientTop = 0; // the item rectangle is filled with a vertical gradient
    TColor GradientBottom = 0;
    int TextLeft = 4; // offset of the text from the item's left and top edges
    int TextTop = 3;
    bool TopLine = false; // a 1-pixel line across the top edge (drop-down list only)
    TColor TopLineColor = 0;
    bool SetsBoxBackground = false; // the closed box takes Background as its own colour
};

// Colours and text of list item 'item' for the visual style styleName. windowText is the
// system's window-text colour, used by the light styles.
TProfileItemLook ProfileItemColors(const TProfileList &list, int item, bool selected,
                                   bool droppedDown, const QString &styleName,
                                   TColor windowText = 0);
