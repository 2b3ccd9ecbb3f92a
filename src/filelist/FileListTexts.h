#pragma once

#include "settings/FileListColumns.h"

#include <QString>
#include <array>

// The translatable texts the file list shows or writes into its rows. Starts with the English
// texts; the main window fills it from the application strings after each language change.
struct TFileListTexts
{
    std::array<QString, NgColumnCount> Captions;    // header captions, by column
    QString Ready = QStringLiteral("Ready");        // status of a freshly added row
    QString Yes = QStringLiteral("Yes");            // colMenu of a split file
    QString AverageShort = QStringLiteral("AVG");   // footer of the bit-rate column
    QString Channels = QStringLiteral("Channels:"); // label inside the audio summary
    // What a screen reader calls the two columns whose header shows no text.
    QString CheckedName = QStringLiteral("Checked");
    QString IconName = QStringLiteral("Icon");

    TFileListTexts();
};

class TAppStrings;

// The file list's texts in the language of the string table. The header of the bit-rate and
// sampling columns carries its unit after the translated name; picture-only and internal columns
// have no caption.
TFileListTexts FileListTextsFromAppStrings(const TAppStrings &strings);
