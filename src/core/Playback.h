#pragma once

#include "core/EncodingParams.h"

// Playing an input with ffplay: the parameters that apply the time range and the volume.

// The ffplay command for ep.fIn with ep's range and volume, both forms.
TCommandLine FFplayCommand(const TEncodingParams &ep, const QString &appName);

// The display text of the ffplay parameters; also stores the argument list in ep.ArgsFFplay.
QString GetFFplayParamsStr(TEncodingParams &ep, const QString &appName = QStringLiteral("Quelvo"));

// The runner's command for the playback composed in ep.
TConsoleCommand FFplayConsoleCommand(const TEncodingParams &ep);
