// ".lst" file lists: one path per line.
#include "FuzzText.h"
#include "filelist/LstFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)FileListPathsFromText(FuzzText(data, size));
    return 0;
}
