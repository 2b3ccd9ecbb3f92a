#pragma once

#include <QLoggingCategory>

// Diagnostics of each subsystem. All are silent by default (only critical messages pass), so a
// terminal run prints nothing it did not mean to; QT_LOGGING_RULES="quelvo.*=true" shows them.
// What a user must see goes through the row status, the error log or a warning instead.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcTags)
Q_DECLARE_LOGGING_CATEGORY(lcFileList)
Q_DECLARE_LOGGING_CATEGORY(lcConvert)
Q_DECLARE_LOGGING_CATEGORY(lcSession)
Q_DECLARE_LOGGING_CATEGORY(lcGui)
