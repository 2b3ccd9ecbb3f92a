// INI lists ("Item_01" sections with Active and Value), read from a file as the program does.
#include "FuzzText.h"
#include "settings/ListFiles.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString fileName = dir.filePath(QStringLiteral("directories.ini"));
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(FuzzBytes(data, size));
    }
    const bool normalize = size > 0 && (data[0] & 1);
    TListFileRecs items;
    LoadListFile(fileName, items, normalize);
    RemoveDuplicateItems(items, !normalize);
    (void)ListFileText(items, true, normalize, QStringLiteral(";comment"));
    (void)LoadComboList(QStringLiteral("x"), items);
    return 0;
}
