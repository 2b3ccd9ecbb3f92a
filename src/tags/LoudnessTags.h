#pragma once

#include "tags/Tags.h"

#include <QString>

// Loudness values (ReplayGain, R128) are free-form fields that the tag writer's fixed fields do
// not hold. Each format keeps them its own way: MPEG audio in ID3v2 TXXX frames, MP4 in
// "----:com.apple.iTunes:" atoms, Ogg and FLAC in Vorbis comments. A field already there is
// replaced; every other tag content stays.

// Writes the fields (name, value) into the file; TTagResult::Ok when saved.
TTagResult WriteFreeformTags(const QString &fileName, const TTagFieldList &fields);

// A field written that way; empty when the file does not hold it.
QString ReadFreeformTag(const QString &fileName, const QString &name);
