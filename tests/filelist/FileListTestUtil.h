#pragma once

#include "filelist/FileAdder.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "settings/AppParams.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace FileListTest {

// Writes a file (and its folders); the test fails when it cannot.
inline QString MakeFile(const QString &path, const QByteArray &bytes = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return QFileInfo(path).absoluteFilePath();
}

// Settings with the real tools of the machine.
inline TFileListAddSettings ToolSettings(TFileAnalysis mode)
{
    TFileListAddSettings s;
    s.FileAnalysis = mode;
    s.MediaInfoDll = FindSystemMediaInfoLib();
    s.FFmpegPath = Fixtures::FfmpegPath();
    s.FFprobePath = Fixtures::FfprobePath();
    return s;
}

inline QStringList Column(const TFileList &list, int column)
{
    QStringList values;
    for (int row = 0; row < list.rowCount(); ++row)
        values << list.CellText(row, column);
    return values;
}

inline QStringList FullNames(const TFileList &list)
{
    QStringList names;
    for (int row = 0; row < list.rowCount(); ++row)
        names << list.GetNgFullFileName(row);
    return names;
}

// Runs the event loop until the adder reports the end of its add (or timeoutMs pass).
inline bool WaitUntilAdded(TFileAdder &adder, int timeoutMs = 120000)
{
    if (!adder.IsAdding())
        return true;
    QEventLoop loop;
    QObject::connect(&adder, &TFileAdder::AddingFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !adder.IsAdding();
}

// Starts the request and waits for its end: the number of files added, or -1 when the adder did
// not start or did not finish in time.
inline int AddAndWait(TFileAdder &adder, const TAddRequest &request)
{
    int added = -1;
    const auto connection = QObject::connect(&adder, &TFileAdder::AddingFinished,
                                             [&](int count, bool) { added = count; });
    const bool ok = adder.Start(request) && WaitUntilAdded(adder);
    QObject::disconnect(connection);
    return ok ? added : -1;
}

// A list in mode faNone over a temporary folder.
class ListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        TFileListAddSettings s;
        s.FileAnalysis = faNone;
        list.SetAddSettings(s);
    }
    QString Path(const QString &relative) const { return m_dir.filePath(relative); }
    QString Make(const QString &relative, const QByteArray &bytes = QByteArray("x"))
    {
        return MakeFile(Path(relative), bytes);
    }
    void SetMode(TFileAnalysis mode, bool acceptAll = false, bool split = true)
    {
        TFileListAddSettings s = ToolSettings(mode);
        s.AcceptAllMediaFiles = acceptAll;
        s.SplitChapters = split;
        list.SetAddSettings(s);
    }

    QTemporaryDir m_dir;
    TFileList list;
};

} // namespace FileListTest
