// The INI reader every settings, profile, language and list file goes through.
#include "FuzzText.h"
#include "base/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TIniFile ini;
    ini.loadFromBytes(FuzzBytes(data, size));
    for (const QString &section : ini.sections()) {
        for (const QString &key : ini.keys(section)) {
            (void)ini.readString(section, key);
            (void)ini.readInteger(section, key, -1);
            (void)ini.readBool(section, key, true);
        }
    }
    // What a save writes must read back without trouble.
    TIniFile again;
    again.loadFromText(ini.toText());
    (void)again.sections();
    return 0;
}
