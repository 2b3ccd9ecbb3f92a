#pragma once

// Which tag kinds go into MP3 and AAC outputs. The values are the positions of the items in the
// metadata panel's drop-down lists, and the settings file stores them by name (SettingsFile.cpp).
enum TMP3TagsToWrite { mttwBoth = 0, mttwID3v2 = 1, mttwID3v1 = 2 };
// "atteBoth" is the name stored settings know.
enum TAACTagsToWrite { attwAPE = 0, attwID3 = 1, atteBoth = 2 };
