#pragma once

#include <QString>

// Reading and writing whole text files (UTF-8) in tests.
namespace TestFiles {

// Replaces the file's content with text; failing to open the file fails the calling test.
void WriteText(const QString &path, const QString &text);
// The file's content, or an empty text when it cannot be read.
QString ReadText(const QString &path);

} // namespace TestFiles
