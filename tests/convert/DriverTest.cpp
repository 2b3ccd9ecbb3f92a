// The conversion driver in process, with a recording stand-in for the windows: what a run tells
// the windows, the after-conversion choice, abort, empty outputs, vanished inputs and the batch
// export. The real ffmpeg converts media made by ffmpeg for the test.
#include "core/Driver.h"
#include "core/FileList.h"
#include "core/FileListAdd.h"
#include "support/Fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

class TRecordingUi : public TConversionUi
{
public:
    void DisableAll() override { ++Disabled; }
    void EnableAll() override { ++Enabled; }
    void ProcessMessages() override
    {
        if (OnProcess)
            OnProcess();
    }
    void ShowProgressWindow() override { ++ProgressShown; }
    void ShowWarning(const QString &text) override { Warnings << text; }
    void ShowErrorWindow(const QString &caption, bool modal) override
    {
        ++ErrorShown;
        ErrorCaption = caption;
        ErrorModal = modal;
    }
    void HideMainAndProgress() override { ++Hidden; }
    void CloseMainWindow() override { ++Closes; }
    void PowerOff() override { ++PowerOffs; }

    int Disabled = 0;
    int Enabled = 0;
    int ProgressShown = 0;
    QStringList Warnings;
    int ErrorShown = 0;
    QString ErrorCaption;
    bool ErrorModal = false;
    int Hidden = 0;
    int Closes = 0;
    int PowerOffs = 0;
    std::function<void()> OnProcess;
};

QByteArray FileHash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class DriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        InitAppParams(m_params, m_tmp.path());
        ResolveToolPaths(m_params);
        PrepareControls(m_controls);
        m_controls.Output.OutDirMode = odmCustom;
        m_controls.Output.OutDir = Path("out");
        m_list.SetAddSettings(FileListAddSettingsFromAppParams(m_params));
        m_driver.SetUi(&m_ui);
        QDir().mkpath(Path("in"));
    }

    QString Path(const QString &name) const { return m_tmp.filePath(name); }
    QString Path(const char *name) const { return Path(QString::fromUtf8(name)); }

    // Copies the fixture into the input folder and adds it to the list, checked.
    QString Add(const QString &fixture, const QString &name)
    {
        const QString file = Fixtures::CopyTo(fixture, Path("in"), name);
        m_list.AddToList(file, true);
        return file;
    }

    QString Status(int row) const { return m_list.CellText(row, colStatus); }

    QTemporaryDir m_tmp;
    TAppParams m_params;
    TMainControls m_controls;
    TFileList m_list;
    TRunState m_state;
    TProgressTracker m_tracker{m_state};
    TErrorLog m_log;
    TBatchScript m_script;
    TConversionDriver m_driver{m_list, m_controls, m_params, m_state, m_tracker, m_log, m_script};
    TRecordingUi m_ui;
};

TEST_F(DriverTest, AFailedRowIsLoggedAndBlocksTheAfterConversionChoice)
{
    Add(Fixtures::FlvMp3(), QStringLiteral("one.flv"));
    Add(Fixtures::Corrupt(), QStringLiteral("two.flv"));
    Add(Fixtures::FlvMp3(), QStringLiteral("three.flv"));
    m_controls.AfterConversion = acPowerOff;
    TRunEnd nested = TRunEnd::Finished;
    m_ui.OnProcess = [&] {
        if (nested == TRunEnd::Finished)
            nested = m_driver.actConvertExecute().End; // a second run while one runs
    };

    const TConversionResult r = m_driver.actConvertExecute();
    EXPECT_EQ(nested, TRunEnd::Busy);
    EXPECT_EQ(r.End, TRunEnd::Finished);
    EXPECT_EQ(r.FileCount, 3);
    EXPECT_EQ(r.ErrorCount, 1);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(Status(0), QString());
    EXPECT_TRUE(Status(1).startsWith(QStringLiteral("Error (")));
    EXPECT_TRUE(Status(1).endsWith(u')'));
    EXPECT_EQ(Status(2), QString());
    EXPECT_TRUE(QFileInfo::exists(Path("out/one.mp3")));
    EXPECT_TRUE(QFileInfo::exists(Path("out/three.mp3")));

    ASSERT_GE(m_log.Lines().size(), 5);
    EXPECT_EQ(m_log.Lines().at(0), QStringLiteral("Error # 1"));
    EXPECT_TRUE(m_log.Text().contains(QStringLiteral("File no 2 \"") + Path("in/two.flv") +
                                      QStringLiteral("\" is probably damaged!")));
    EXPECT_EQ(m_ui.ErrorShown, 1);
    EXPECT_EQ(m_ui.ErrorCaption, QStringLiteral("Errors (1)"));
    EXPECT_FALSE(m_ui.ErrorModal);
    EXPECT_EQ(m_ui.PowerOffs, 0);
    EXPECT_EQ(m_ui.Closes, 0);
    EXPECT_EQ(m_ui.Disabled, 1);
    EXPECT_EQ(m_ui.Enabled, 1);
    EXPECT_EQ(m_ui.ProgressShown, 1);
    EXPECT_FALSE(m_state.ConversionRunning);
}

TEST_F(DriverTest, AfterConversionChoiceIsAskedForNeverCarriedOut)
{
    Add(Fixtures::FlvMp3(), QStringLiteral("clip.flv"));
    m_controls.AfterConversion = acPowerOff;
    TConversionResult r = m_driver.actConvertExecute();
    EXPECT_TRUE(r.Succeeded());
    EXPECT_TRUE(r.PowerOffRequested);
    EXPECT_EQ(m_ui.PowerOffs, 1); // the stand-in counts; nothing is switched off
    EXPECT_EQ(m_ui.Closes, 1);

    m_controls.AfterConversion = acCloseApplication;
    r = m_driver.actConvertExecute();
    EXPECT_FALSE(r.PowerOffRequested);
    EXPECT_EQ(m_ui.PowerOffs, 1);
    EXPECT_EQ(m_ui.Closes, 2);
    EXPECT_EQ(Status(0), QStringLiteral("OK - Renamed"));
}

TEST_F(DriverTest, UnattendedCloseShowsTheErrorWindowModallyUnlessSilentTwo)
{
    Add(Fixtures::Corrupt(), QStringLiteral("bad.flv"));
    m_params.RunParams.bAutoConvert = true;
    m_params.RunParams.bAutoClose = true;
    for (const int silent : {1, 2}) {
        SCOPED_TRACE(silent);
        m_ui = TRecordingUi();
        m_params.RunParams.Silent = silent;
        const TConversionResult r = m_driver.actConvertExecute();
        EXPECT_EQ(r.ErrorCount, 1);
        EXPECT_EQ(m_ui.ProgressShown, 0);
        EXPECT_EQ(m_ui.ErrorShown, silent == 1 ? 1 : 0);
        EXPECT_TRUE(silent != 1 || m_ui.ErrorModal);
        EXPECT_EQ(m_ui.Hidden, 1);
        EXPECT_EQ(m_ui.Closes, 1);
        EXPECT_TRUE(r.CloseRequested);
    }
}

TEST_F(DriverTest, AbortStopsAfterTheCurrentRow)
{
    const QString longClip = Fixtures::FlvMp3Long(60);
    ASSERT_FALSE(longClip.isEmpty());
    Add(longClip, QStringLiteral("first.flv"));
    Add(Fixtures::FlvMp3(), QStringLiteral("second.flv"));
    Add(Fixtures::FlvMp3(), QStringLiteral("third.flv"));
    const QString ready = m_list.Texts().Ready;
    m_controls.AfterConversion = acPowerOff;
    m_ui.OnProcess = [this] {
        if (ConsoleChildRunning())
            m_tracker.Abort();
    };

    const TConversionResult r = m_driver.actConvertExecute();
    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(Status(0), QStringLiteral("Aborted"));
    EXPECT_EQ(Status(1), ready);
    EXPECT_EQ(Status(2), ready);
    EXPECT_FALSE(QFileInfo::exists(Path("out/second.mp3")));
    EXPECT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(m_ui.PowerOffs, 0);
    EXPECT_FALSE(m_state.StopRequested);
}

TEST_F(DriverTest, EmptyOutputsAreDeletedWithoutAnError)
{
    // An "ffmpeg" that ends well but writes nothing.
    const QString fake = Path("fake-ffmpeg");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n"
            "for last in \"$@\"; do :; done\n"
            "[ \"$#\" -le 2 ] && exit 1\n"
            ": > \"$last\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    m_params.ffmpeg = fake;

    Add(Fixtures::FlvMp3(), QStringLiteral("nothing.flv"));
    const TConversionResult r = m_driver.actConvertExecute();
    EXPECT_EQ(r.End, TRunEnd::Finished);
    EXPECT_EQ(r.ErrorCount, 0);
    EXPECT_EQ(Status(0), QString());
    EXPECT_TRUE(QDir(Path("out")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Path("in/nothing.flv")));
}

TEST_F(DriverTest, AnInputThatVanishesFailsAloneAndInputsStayUntouched)
{
    const QString a = Add(Fixtures::FlvMp3(), QStringLiteral("a.flv"));
    const QString b = Add(Fixtures::FlvMp3(), QStringLiteral("b.flv"));
    const QString c = Add(Fixtures::FlvMp3(), QStringLiteral("c.flv"));
    const QByteArray hashA = FileHash(a);
    const QByteArray hashC = FileHash(c);
    // Gone while the first row converts (after the driver may have looked at it already).
    m_ui.OnProcess = [&] {
        if (m_state.RunFileNo == 1 && ConsoleChildRunning() && QFileInfo::exists(b))
            QFile::remove(b);
    };

    const TConversionResult r = m_driver.actConvertExecute();
    EXPECT_EQ(r.ErrorCount, 1);
    EXPECT_EQ(Status(0), QString());
    EXPECT_TRUE(Status(1).startsWith(QStringLiteral("Error (")));
    EXPECT_EQ(Status(2), QString());
    EXPECT_EQ(FileHash(a), hashA);
    EXPECT_EQ(FileHash(c), hashC);
    EXPECT_TRUE(QFileInfo::exists(Path("out/c.mp3")));
    EXPECT_FALSE(QFileInfo::exists(Path("out/b.mp3")));
}

TEST_F(DriverTest, BatchExportWritesAScriptThatConvertsLikeARun)
{
    const QString name = QStringLiteral("it's \"$HOME\" `id`; x.flv");
    Add(Fixtures::FlvMp3(), name);
    Add(Fixtures::FlvAac(), QStringLiteral("plain.flv"));
    const QString ready = m_list.Texts().Ready;
    const QString script = Path("convert.sh");

    const TConversionResult r = m_driver.SaveBatchScript(script);
    EXPECT_TRUE(r.BatchWritten) << r.BatchError.toStdString();
    EXPECT_FALSE(m_driver.BatchExport());
    EXPECT_EQ(m_ui.ProgressShown, 0);
    EXPECT_EQ(Status(0), ready);
    EXPECT_TRUE(!QFileInfo::exists(Path("out")) || QDir(Path("out")).isEmpty());
    EXPECT_TRUE(QFileInfo(script).isExecutable());

    QProcess sh;
    sh.setWorkingDirectory(m_tmp.path());
    sh.start(QStringLiteral("/bin/sh"), {script});
    sh.closeWriteChannel();
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_TRUE(QFileInfo(Path("out/it's \"$HOME\" `id`; x.mp3")).size() > 0);
    EXPECT_TRUE(QFileInfo(Path("out/plain.mp3")).size() > 0);
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files).size(), 2);
}

TEST(DriverFileDates, DatesAreCopiedToTheNanosecond)
{
    QTemporaryDir tmp;
    const QString a = tmp.filePath(QStringLiteral("a"));
    const QString b = tmp.filePath(QStringLiteral("b"));
    for (const QString &f : {a, b}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TFileDates dates;
    ASSERT_TRUE(ReadFileDates(a, dates));
    dates.ModifySec = 1200000000;
    dates.ModifyNsec = 987654321;
    dates.AccessSec = 1300000000;
    dates.AccessNsec = 123456789;
    ASSERT_TRUE(WriteFileDates(b, dates));
    TFileDates back;
    ASSERT_TRUE(ReadFileDates(b, back));
    EXPECT_EQ(back.ModifySec, 1200000000);
    EXPECT_EQ(back.ModifyNsec, 987654321);
    EXPECT_EQ(back.AccessSec, 1300000000);
    EXPECT_EQ(back.AccessNsec, 123456789);
    EXPECT_FALSE(ReadFileDates(tmp.filePath(QStringLiteral("missing")), dates));
}

} // namespace
