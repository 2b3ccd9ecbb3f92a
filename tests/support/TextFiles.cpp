/*
 * Whole-file helpers for tests built on QFile. The writers truncate before writing, and the
 * readers return an empty result when the file cannot be opened. FileHash gives the raw 32-byte
 * SHA-256 digest, not hex.
 */
#include "support/TextFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

namespace TestFiles {

void WriteText(const QString &path, const QString &text)
{
    QFile f(path);
    // ASSERT_TRUE only returns from this helper; the calling test gets a fatal failure recorded
    // but goes on unless it checks for one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.toUtf8());
}

QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool WriteBytes(const QString &path, const QByteArray &bytes, bool executable)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

QByteArray FileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace TestFiles
