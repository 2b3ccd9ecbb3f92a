#pragma once

#include <QFont>

struct TFontParams;

// The fixed-pitch font of the text windows: the one the settings name, else the first present of
// a few well-known ones, else the system's.
QFont MonospaceFont(const TFontParams &configured);
