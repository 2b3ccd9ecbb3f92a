/*
 * Defines one logging category per subsystem, each letting only critical messages through unless
 * logging rules enable more.
 */
#include "base/Log.h"

Q_LOGGING_CATEGORY(lcMedia, "quelvo.media", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcTags, "quelvo.tags", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcFileList, "quelvo.filelist", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcConvert, "quelvo.convert", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSession, "quelvo.session", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcGui, "quelvo.gui", QtCriticalMsg)
