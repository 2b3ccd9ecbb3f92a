#pragma once

#include <QByteArray>
#include <QString>

// Reading, writing and comparing whole files in tests; texts are UTF-8.
namespace TestFiles {

// Replaces the file's content with text; failing to open the file fails the calling test.
void WriteText(const QString &path, const QString &text);
// The file's content, or an empty text when it cannot be read.
QString ReadText(const QString &path);

// Replaces the file's content with bytes, executable by its owner on request; false when it cannot
// be written.
bool WriteBytes(const QString &path, const QByteArray &bytes, bool executable = false);
// The SHA-256 of the file's content (an empty array when it cannot be read): tells whether a run
// left a file alone.
QByteArray FileHash(const QString &path);

} // namespace TestFiles
