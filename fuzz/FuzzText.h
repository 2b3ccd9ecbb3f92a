#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// The fuzzer's bytes as the text the parsers see: decoded as UTF-8 (invalid sequences become
// replacement characters, as when the program reads a file or a child's output).
inline QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

inline QString FuzzText(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Lines as the console runner hands them over (CR and LF both end a line).
inline QStringList FuzzLines(const uint8_t *data, size_t size)
{
    QString text = FuzzText(data, size);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}
