#pragma once

#include <QString>
#include <vector>

// One entry of an INI list file such as the output-folder list "directories.ini".
struct TListFileRec
{
    bool Active = true; // an inactive entry stays in the file but is not offered
    QString ItemValue;  // here a folder path
};

using TListFileRecs = std::vector<TListFileRec>;
