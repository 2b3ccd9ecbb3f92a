// The probe helper's answer as the client reads it: one JSON line into the record and back.
#include "FuzzText.h"
#include "media/ProbeRecord.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject json = QJsonDocument::fromJson(FuzzBytes(data, size)).object();
    TProbeRecord record;
    ProbeRecordFromJson(json.value(QStringLiteral("record")).toObject(), record);
    (void)ProbeRecordToJson(record);
    TVideoFileInfo info;
    ApplyProbeChapters(record.Chapters, info);
    return 0;
}
