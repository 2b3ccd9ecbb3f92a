/*
 * Checks the windows that report on a listed file or on the tools (file information on F10, the
 * command line on F2, tools information), along with preview playback through ffplay and the
 * explore action, and saves pictures of the report windows. Each test starts a TRunningWindow on a
 * TWindowEnv, selects rows in the grid view and triggers actions by their object names. It then
 * polls the window's busy flag (IsAnalysing, IsComposing or IsReading) before it reads labels,
 * trees and text found by object name. Dialogs, warnings, opened URLs and the file manager go
 * through the environment's hooks, so their effects are read back from the environment's members.
 */
#include "GuiTestUtil.h"

#include "convert/Playback.h"
#include "core/FileInfoReport.h"
#include "gui/FormCmdLine.h"
#include "gui/FormFileInfo.h"
#include "gui/FormToolsInfo.h"
#include "gui/SettingsPanels.h"
#include "support/Processes.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTreeWidget>

#include <unistd.h>
#include <zlib.h>

using namespace GuiTest;

namespace {

// Reads a label of the file information window by its object name. A missing label yields a text
// that names it, so a failed comparison shows which label was absent instead of an empty string.
QString ValueText(const TFormFileInfo *form, const char *name)
{
    const auto *label = form->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

// CRC-32 of the whole file as zlib's crc32 gives it, seeded with 0. An unreadable file gives 0.
// The first test compares the result with the CRC line of the copied report.
quint32 ZlibCrc(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    return quint32(
        crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// The row of the file (its first row when it is split into chapters); -1 when not listed.
int RowOf(const TFileList &list, const QString &path)
{
    // Returns the first matching row, so for a file split into chapters the scan stops at that
    // file's first row.
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.GetNgFullFileName(row) == path)
            return row;
    }
    return -1;
}

bool WaitUntilAdded(TRunningWindow &w)
{
    // Waits only for the adding to end, without a row count, for tests whose number of rows is not
    // known in advance, such as a file split into chapters.
    return QTest::qWaitFor([&] { return !w.Window->IsAdding(); }, 60000);
}

// F10 with the row selected; waits until the window shows the analysis.
bool OpenFileInfo(TRunningWindow &w, int row)
{
    // The row is selected first because the action shows the analysis of the selected row. The
    // wait needs both conditions, since the window can be visible while its analysis is still
    // running.
    w.View()->selectRow(row);
    w.Action("actShowHideFileInfo")->trigger();
    TFormFileInfo *form = w.Window->FormFileInfo();
    return QTest::qWaitFor([form] { return form->isVisible() && !form->IsAnalysing(); }, 60000);
}

const QTreeWidgetItem *TopItemStartingWith(const QTreeWidget *tree, const QString &prefix)
{
    // Returns the first top-level item whose first column starts with the prefix, or null when
    // none does. The callers assert on null before they use the item.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).startsWith(prefix))
            return tree->topLevelItem(i);
    }
    return nullptr;
}

QString ScreenshotDir()
{
    // The screenshots folder beside the test binary, created when it is missing. mkpath also
    // succeeds when the folder exists already.
    const QString dir = QFileInfo(QStringLiteral(QUELVO_TEST_BINARY)).absolutePath() +
                        QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// A window on its own with a plain title bar (the offscreen platform draws none).
void SaveWindowPicture(QWidget &window, const QString &name)
{
    // The picture is the window's grab with a 26-pixel bar above it, so a 400×300 window gives a
    // 400×326 image. The bar shows the window title in white on the dark fill.
    const QImage inner = window.grab().toImage();
    const int titleHeight = 26;
    QImage image(inner.width(), inner.height() + titleHeight, QImage::Format_ARGB32);
    image.fill(QColor(60, 64, 72));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(QRect(10, 0, image.width() - 20, titleHeight), Qt::AlignVCenter,
                     window.windowTitle());
    painter.drawImage(QPoint(0, titleHeight), inner);
    // The painter is ended before the image is saved, so all drawing is finished in the image that
    // gets written.
    painter.end();
    const QString path = ScreenshotDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// Asks Processes::LiveChildren for this test process's children under the name "ffplay". The
// playback test uses the count to show that one player runs at a time and that none is left after
// closing.
std::vector<qint64> FfplayChildren()
{
    return Processes::LiveChildren(::getpid(), QStringLiteral("ffplay"));
}

// ffplay plays without a sound card or a screen.
struct TDummySdl
{
    // The variables go into this process's environment, so only processes started after
    // construction see them. The playback test therefore builds this object before the window.
    TDummySdl()
    {
        qputenv("SDL_AUDIODRIVER", "dummy");
        qputenv("SDL_VIDEODRIVER", "dummy");
    }
};

} // namespace

TEST(FileInfoWindow, ShowsTheAnalysisOfTheSelectedRowAndFollowsTheSelection)
{
    TWindowEnv env;
    TRunningWindow w(env, {Fixtures::FlvAac(), Fixtures::F4vChapters()});
    // The chaptered file can take more than one row, so the wait is for the adding to end and not
    // for two rows.
    ASSERT_TRUE(WaitUntilAdded(w));
    const int chaptered = RowOf(w.List(), Fixtures::F4vChapters());
    // The chaptered file comes second on the command line, so its row lies after the FLV's.
    // Greater than zero rules out both -1 (not listed) and row 0, which the first half of the test
    // reads as the AAC file.
    ASSERT_GT(chaptered, 0);
    const QAction *info = w.Action("actShowHideFileInfo");
    EXPECT_TRUE(info->isEnabled());
    EXPECT_EQ(info->shortcut(), QKeySequence(Qt::Key_F10));
    ASSERT_TRUE(OpenFileInfo(w, 0));
    TFormFileInfo *form = w.Window->FormFileInfo();

    // Basic info: ffmpeg and MediaInfo's view of the AAC stream.
    EXPECT_TRUE(
        ValueText(form, "lblAudioCodec").contains(QLatin1String("aac"), Qt::CaseInsensitive))
        << ValueText(form, "lblAudioCodec").toStdString();
    // Rates are written with a space between thousands: 48000 reads "48 000 Hz".
    EXPECT_EQ(ValueText(form, "lblSamplingRate"), QStringLiteral("48 000 Hz"));
    EXPECT_EQ(ValueText(form, "lblChannels"), QStringLiteral("2"));
    EXPECT_EQ(ValueText(form, "lblNumberOfAudioStreams"), QStringLiteral("1"));
    const auto *selector = form->findChild<QComboBox *>(QStringLiteral("cbAudioStreamNo"));
    // With a single audio stream the selector holds one entry and is disabled. The second test
    // shows it enabled with two.
    EXPECT_EQ(selector->count(), 1);
    EXPECT_FALSE(selector->isEnabled());
    EXPECT_TRUE(form->findChild<QLabel *>(QStringLiteral("lblFileName"))
                    ->text()
                    .contains(QFileInfo(Fixtures::FlvAac()).fileName()));
    const auto *streams = form->findChild<QTreeWidget *>(QStringLiteral("ng"));
    ASSERT_GE(streams->topLevelItemCount(), 2);
    EXPECT_TRUE(streams->topLevelItem(0)->text(0).startsWith(QLatin1String("Stream #0:")));

    // MediaInfo's report names the container format.
    const auto *mediaInfo = form->findChild<QPlainTextEdit *>(QStringLiteral("meMediaInfo"));
    EXPECT_TRUE(mediaInfo->toPlainText().contains(QLatin1String("Flash Video")))
        << mediaInfo->toPlainText().left(400).toStdString();

    // Copy: the report with the file's CRC-32 as zlib computes it.
    QGuiApplication::clipboard()->clear();
    // The clipboard was cleared just before, so the text read next can only come from this copy.
    form->Action(QStringLiteral("actCopyToClipboard"))->trigger();
    const QString report = QGuiApplication::clipboard()->text();
    // The expected line is "CRC32: $" followed by the CRC as 8 hex digits, zero-padded and in
    // upper case, so 0x1a2b would read "CRC32: $00001A2B". Because the report is split at '\n' and
    // whole lines are compared, the line must hold nothing else.
    const QString crcLine =
        QStringLiteral("CRC32: $") +
        QStringLiteral("%1").arg(ZlibCrc(Fixtures::FlvAac()), 8, 16, QLatin1Char('0')).toUpper();
    EXPECT_TRUE(report.split(QLatin1Char('\n')).contains(crcLine))
        << report.left(800).toStdString();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Quelvo ")));
    EXPECT_TRUE(report.contains(QStringLiteral("File: ") + Fixtures::FlvAac()));
    EXPECT_TRUE(report.contains(QLatin1String("\nAUDIO STREAM 1\n")));
    EXPECT_TRUE(report.contains(QLatin1String("\nTOOLS INFO\n")));
    // The FLV has no chapters, so its report has no CHAPTERS section. The chaptered file's tree
    // checked below has one.
    EXPECT_FALSE(report.contains(QLatin1String("CHAPTERS")));

    // Selecting the chaptered file while the window is shown analyses it: its ffprobe tree has a
    // node per stream and per chapter.
    w.View()->selectRow(chaptered);
    // The wait needs the new file name as well as the end of analysing. Right after the selection
    // changes, the old file can still be shown while no new analysis has begun.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !form->IsAnalysing() &&
                   form->findChild<QLabel *>(QStringLiteral("lblFileName"))
                       ->text()
                       .contains(QFileInfo(Fixtures::F4vChapters()).fileName());
        },
        60000));
    const auto *tree = form->findChild<QTreeWidget *>(QStringLiteral("ngDetails"));
    const QTreeWidgetItem *streamsNode = TopItemStartingWith(tree, QStringLiteral("STREAMS ("));
    ASSERT_NE(streamsNode, nullptr);
    // The node's title carries its own child count: three stream children give "STREAMS (3)".
    EXPECT_EQ(streamsNode->text(0), QStringLiteral("STREAMS (%1)").arg(streamsNode->childCount()));
    EXPECT_GE(streamsNode->childCount(), 2);
    // Stream children are numbered from 0 in order, so child k must start with "Stream k - ".
    for (int k = 0; k < streamsNode->childCount(); ++k)
        EXPECT_TRUE(
            streamsNode->child(k)->text(0).startsWith(QStringLiteral("Stream %1 - ").arg(k)))
            << streamsNode->child(k)->text(0).toStdString();
    const QTreeWidgetItem *chapters = TopItemStartingWith(tree, QStringLiteral("CHAPTERS "));
    ASSERT_NE(chapters, nullptr);
    // The title and the child count must both say three chapters for this fixture.
    EXPECT_EQ(chapters->text(0), QStringLiteral("CHAPTERS 3"));
    EXPECT_EQ(chapters->childCount(), 3);
    EXPECT_TRUE(TopItemStartingWith(tree, QStringLiteral("FORMAT - "))); // with format_name

    // F10 again hides it; Esc closes it too.
    w.Action("actShowHideFileInfo")->trigger();
    // The same action toggles the window: triggering it while the window is shown hides it.
    EXPECT_FALSE(form->isVisible());
}

TEST(FileInfoWindow, ChoosesAmongAudioStreamsSavesAndTellsWhyAFileCannotBeShown)
{
    TWindowEnv env;
    // The two files that will be damaged and deleted are copies in the settings folder, so the
    // test can overwrite or remove them without touching the fixtures.
    const QString gone =
        Fixtures::CopyTo(Fixtures::FlvMp3(), env.Settings.path(), QStringLiteral("vanishing.flv"));
    const QString corrupt =
        Fixtures::CopyTo(Fixtures::FlvMp3(), env.Settings.path(), QStringLiteral("damaged.flv"));
    // Matroska with two audio streams, under a name the list takes by default.
    const QString twoTracks = Fixtures::CopyTo(Fixtures::TwoAudioTracks(), env.Settings.path(),
                                               QStringLiteral("two tracks.flv"));
    TRunningWindow w(env, {twoTracks, corrupt, gone});
    // All three rows are listed before any file is damaged or removed. Later selections then meet
    // a changed file behind an existing row.
    ASSERT_TRUE(WaitForRows(w, 3));
    // Damaged after it was listed: random bytes in place of the video.
    {
        // The block closes the file when it ends, so every junk byte is on disk before the window
        // analyses the row.
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray junk(64 * 1024, '\0');
        // 64 KiB from a fixed formula, so each run writes the same bytes, all of them below 251.
        for (qsizetype i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919 + 13) % 251);
        file.write(junk);
    }
    // Row 0 is the two-track file, the first argument on the command line.
    ASSERT_TRUE(OpenFileInfo(w, 0));
    TFormFileInfo *form = w.Window->FormFileInfo();
    auto *selector = form->findChild<QComboBox *>(QStringLiteral("cbAudioStreamNo"));
    // With two audio streams the selector has two entries and is enabled. The labels first show
    // the first stream, here mono at 22 050 Hz.
    ASSERT_EQ(selector->count(), 2);
    EXPECT_TRUE(selector->isEnabled());
    EXPECT_EQ(ValueText(form, "lblChannels"), QStringLiteral("1"));
    EXPECT_EQ(ValueText(form, "lblSamplingRate"), QStringLiteral("22 050 Hz"));
    // Switching the selector updates the labels at once, without a wait, and the report then names
    // AUDIO STREAM 2.
    selector->setCurrentIndex(1);
    EXPECT_EQ(ValueText(form, "lblChannels"), QStringLiteral("2"));
    EXPECT_EQ(ValueText(form, "lblSamplingRate"), QStringLiteral("44 100 Hz"));
    EXPECT_TRUE(form->GetInfoAsText().contains(QLatin1String("\nAUDIO STREAM 2\n")));

    // Save... proposes the input's name with "_info.txt" and writes the report as UTF-8.
    form->Action(QStringLiteral("actSave"))->trigger();
    // The save hook only stores the callback. Nothing is written until the test calls it with a
    // file name.
    ASSERT_TRUE(bool(env.PendingLogSave));
    // The proposal keeps the whole file name, extension included, and appends "_info.txt".
    EXPECT_EQ(QFileInfo(env.LogSaveProposal).fileName(), QStringLiteral("two tracks.flv_info.txt"));
    const QString saved = env.Settings.path() + QStringLiteral("/report.txt");
    env.PendingLogSave(saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The written file holds the report text plus one trailing newline, read back as UTF-8.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), form->GetInfoAsText() + QLatin1Char('\n'));
    // An empty name adds no warning: the warning count checked after the next save is still one.
    env.PendingLogSave({});
    form->Action(QStringLiteral("actSave"))->trigger();
    // A folder that does not exist makes the save fail. The failure comes through the Warning hook
    // once, with the path in the text.
    env.PendingLogSave(env.Settings.path() + QStringLiteral("/no/such/folder/report.txt"));
    ASSERT_EQ(env.Warnings.size(), 1);
    EXPECT_TRUE(env.Warnings[0].contains(QLatin1String("/no/such/folder/report.txt")));

    // Random bytes: the window says that nothing could be read instead of showing empty fields.
    const auto *status = form->findChild<QLabel *>(QStringLiteral("lblStatus"));
    // Row 1 is the damaged file. The status label stays empty until the analysis ends with a
    // message, so the wait checks both.
    w.View()->selectRow(1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !form->IsAnalysing() && !status->text().isEmpty(); }, 60000));
    EXPECT_TRUE(status->text().startsWith(QLatin1String("No audio or video stream could be read")))
        << status->text().toStdString();

    // A file deleted after it was listed.
    ASSERT_TRUE(QFile::remove(gone));
    w.View()->selectRow(2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !form->IsAnalysing() && status->text().contains(QLatin1String("vanishing")); },
        60000));
    // The message quotes the full path of the missing file.
    EXPECT_EQ(status->text(), QStringLiteral("The file \"%1\" does not exist.").arg(gone));
    // Nothing was analysed, so copying the report is disabled.
    EXPECT_FALSE(form->Action(QStringLiteral("actCopyToClipboard"))->isEnabled());
    // The key is sent to the information window itself, which closes on it.
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

TEST(CommandLineWindow, ShowsTheSelectedRowsCommandAndFollowsTheSettings)
{
    TWindowEnv env;
    TRunningWindow w(env, {Fixtures::FlvMp3(), Fixtures::FlvAac()});
    ASSERT_TRUE(WaitForRows(w, 2));
    // The bit-rate combo is on the main window. Setting it before the command window opens means
    // the first command already carries 128.
    auto *bitrate = w.Window->findChild<QComboBox *>(QStringLiteral("cbAudioBitrate"));
    ASSERT_NE(bitrate, nullptr);
    bitrate->setCurrentText(QStringLiteral("128"));
    // Row 1 is the AAC file, and the command is built for the selected row.
    w.View()->selectRow(1);
    QAction *show = w.Action("actShowCmdLine");
    EXPECT_TRUE(show->isEnabled());
    EXPECT_EQ(show->shortcut(), QKeySequence(Qt::Key_F2));
    show->trigger();
    TFormCmdLine *form = w.Window->FormCmdLine();
    ASSERT_TRUE(form->isVisible());
    // The command is composed in the background, so reading it before IsComposing turns false
    // could give an older text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsComposing(); }, 60000));
    const QString command = form->CommandText();
    EXPECT_TRUE(command.startsWith(w.Session.ToolPaths().FFmpeg + QLatin1Char(' ')))
        << command.toStdString();
    // Spaces on both sides make the check match the whole input argument and not a longer path
    // that merely contains it.
    EXPECT_TRUE(command.contains(QStringLiteral(" -i ") + Fixtures::FlvAac() + QLatin1Char(' ')))
        << command.toStdString();
    EXPECT_TRUE(command.contains(QLatin1String("-c:a libmp3lame -b:a 128k")))
        << command.toStdString();
    // The output a conversion would write, beside the input.
    EXPECT_TRUE(command.endsWith(QFileInfo(Fixtures::FlvAac()).absolutePath() + QLatin1Char('/') +
                                 QFileInfo(Fixtures::FlvAac()).completeBaseName() +
                                 QStringLiteral(".mp3")))
        << command.toStdString();

    // A new bit rate, and another row: the command follows.
    bitrate->setCurrentText(QStringLiteral("192"));
    // Changing the combo while the window is shown starts a new composition. The wait needs both
    // the end of composing and the new rate, because composing may not have begun yet.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !form->IsComposing() && form->CommandText().contains(QLatin1String("-b:a 192k"));
        },
        60000))
        << form->CommandText().toStdString();
    w.View()->selectRow(0);
    // Row 0 is the MP3 FLV. The wait ends when its path appears in the command, and a failure
    // prints both texts.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !form->IsComposing() && form->CommandText().contains(Fixtures::FlvMp3()); },
        60000))
        << form->CommandText().toStdString() << " / " << Fixtures::FlvMp3().toStdString();

    QGuiApplication::clipboard()->clear();
    form->Action(QStringLiteral("actCopy"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), form->CommandText());
    // F2 toggles the window: triggering it again hides it.
    show->trigger();
    EXPECT_FALSE(form->isVisible());
}

TEST(Playback, OneFfplayAtATimeAndNoneLeftBehind)
{
    // Built before anything starts ffplay, so every ffplay in this test inherits the dummy
    // drivers.
    const TDummySdl sdl;
    if (QStandardPaths::findExecutable(QStringLiteral("ffplay")).isEmpty())
        GTEST_SKIP() << "ffplay is not installed";
    TWindowEnv env;
    auto w = std::make_unique<TRunningWindow>(env, QStringList{Fixtures::FlvMp3Long(30)});
    ASSERT_TRUE(WaitForRows(*w, 1));
    QAction *play = w->Action("actPlay");
    EXPECT_TRUE(play->isEnabled());
    EXPECT_EQ(play->shortcut(), QKeySequence(Qt::Key_F5));
    TPreviewPlayer *player = w->Window->Player();
    play->trigger(); // no row selected: the first is taken
    // The pid is read only once the player reports playing, so it belongs to the process just
    // started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->Playing(); }, 60000));
    const qint64 first = player->Pid();
    EXPECT_EQ(w->Window->Grid()->FocusedRow(), 0);
    // The child may not have reached ffplay's exec yet when it counts as started.
    QStringList args;
    // Reads the process's command line again and again, for up to 10 s, until it names the file.
    EXPECT_TRUE(Processes::WaitFor(
        [&] {
            args = Processes::Arguments(first);
            return args.contains(Fixtures::FlvMp3Long(30));
        },
        10000))
        << args.join(' ').toStdString();
    EXPECT_TRUE(args.contains(QStringLiteral("-window_title")));

    // A second play replaces the first one. The wait needs a new pid, because Playing alone would
    // already hold for the old process.
    play->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player->Playing() && player->Pid() != first; }, 60000));
    // Exactly one ffplay child remains, and the first process is no longer alive.
    EXPECT_TRUE(Processes::WaitFor([&] { return FfplayChildren().size() == 1; }, 10000))
        << FfplayChildren().size();
    EXPECT_FALSE(Processes::Alive(first));
    const qint64 second = player->Pid();

    // Closing the window must stop the player: no ffplay child of this process may remain, and the
    // second pid must be dead. No warning may have come during the whole run.
    w->Window->close();
    EXPECT_TRUE(Processes::WaitFor([] { return FfplayChildren().empty(); }, 10000));
    EXPECT_FALSE(Processes::Alive(second));
    EXPECT_TRUE(env.Warnings.isEmpty()) << env.Warnings.join('\n').toStdString();
}

TEST(Playback, AMissingFfplayIsToldNotThrown)
{
    // Only ffmpeg and ffprobe on PATH.
    QTemporaryDir bin;
    // A folder holding links to ffmpeg and ffprobe alone becomes the whole PATH while the window
    // starts, so a search along PATH finds no ffplay.
    ASSERT_TRUE(QFile::link(Fixtures::FfmpegPath(), bin.path() + QStringLiteral("/ffmpeg")));
    ASSERT_TRUE(QFile::link(Fixtures::FfprobePath(), bin.path() + QStringLiteral("/ffprobe")));
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    TWindowEnv env;
    {
        TRunningWindow w(env, {Fixtures::FlvMp3()});
        // PATH is restored right after the window is built, before any assertion or skip can
        // return from the test, so the environment is left as it was.
        qputenv("PATH", savedPath);
        ASSERT_TRUE(WaitForRows(w, 1));
        // The session may find an ffplay other than through PATH. Then the missing case cannot be
        // shown, and the test is skipped.
        if (!w.Session.ToolPaths().FFplay.isEmpty())
            GTEST_SKIP() << "an ffplay was found elsewhere: "
                         << w.Session.ToolPaths().FFplay.toStdString();
        w.Action("actPlay")->trigger();
        // The missing player is reported through the Warning hook exactly once, and nothing plays.
        ASSERT_EQ(env.Warnings.size(), 1);
        EXPECT_TRUE(env.Warnings[0].startsWith(QLatin1String("Could not find ffplay")));
        EXPECT_FALSE(w.Window->Player()->Playing());
    }
    qputenv("PATH", savedPath);

    // A player on its own, given a program path that does not exist: Play returns a non-empty
    // result instead of throwing, and nothing plays.
    TPreviewPlayer player;
    EXPECT_FALSE(player.Play({QStringLiteral("/no/such/ffplay"), {}}).isEmpty());
    EXPECT_FALSE(player.Playing());
}

TEST(ToolsInfoWindow, ReportsTheToolsWithTheirElfType)
{
    TWindowEnv env;
    // No files are needed, because the tools report does not depend on the list.
    TRunningWindow w(env, {});
    QAction *tools = w.Action("actToolsInfo");
    EXPECT_TRUE(tools->isEnabled());
    EXPECT_EQ(tools->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    tools->trigger();
    TFormToolsInfo *form = w.Window->FormToolsInfo();
    ASSERT_TRUE(form->isVisible());
    // The report is read in the background, so its text is taken only after IsReading turns false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsReading(); }, 60000));
    const QString report = form->ReportText();
    EXPECT_TRUE(report.startsWith(QLatin1String("FFmpeg\n")));
    // "File name:" follows eight spaces of indentation and is followed by the ffmpeg path the
    // session resolved.
    EXPECT_TRUE(
        report.contains(QStringLiteral("        File name: ") + w.Session.ToolPaths().FFmpeg))
        << report.toStdString();
    // The ELF type is required only when pointers are 8 bytes wide. On other builds the second
    // operand makes the expectation hold.
    EXPECT_TRUE(report.contains(QLatin1String(" / Linux ELF64 / AMD64")) || sizeof(void *) != 8)
        << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("Version: ffmpeg version")));
    QGuiApplication::clipboard()->clear();
    form->Action(QStringLiteral("actCopy"))->trigger();
    // Copy puts exactly the report text on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
}

TEST(MainWindowExplore, ShowsTheFileInTheFileManagerOrOpensItsFolder)
{
    TWindowEnv env;
    TRunningWindow w(env, {Fixtures::FlvMp3()});
    ASSERT_TRUE(WaitForRows(w, 1));
    QAction *explore = w.Action("actExploreDirectory");
    // The selection is cleared and InitControls is called so that the action's state and text are
    // recomputed with no row selected.
    w.View()->clearSelection();
    w.Window->InitControls();
    EXPECT_FALSE(explore->isEnabled());
    // With no row selected the action is disabled and its text names no folder.
    EXPECT_EQ(explore->text(), QStringLiteral("Open directory"));
    // The list's popup shows the same item.
    EXPECT_TRUE(w.Window->ListPopup()->actions().contains(explore));

    // Selecting a row is enough to update the action without InitControls. Its text then quotes
    // the row's folder.
    w.View()->selectRow(0);
    const QString folder = QFileInfo(Fixtures::FlvMp3()).absolutePath();
    EXPECT_TRUE(explore->isEnabled());
    EXPECT_EQ(explore->text(), QStringLiteral("Open directory \"%1\"").arg(folder));
    // With a file manager present, the hook is handed the file itself and no folder URL is opened.
    explore->trigger();
    EXPECT_EQ(env.ShownItems, QStringList{Fixtures::FlvMp3()});
    EXPECT_TRUE(env.OpenedUrls.isEmpty());
    // When the hook returns false, the window opens the file's folder as a local file URL instead.
    env.FileManagerPresent = false;
    explore->trigger();
    EXPECT_EQ(env.OpenedUrls, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

// Pictures for people to look at, not compared with anything.
TEST(Screenshots, InfoWindowsInEnglishAndGerman)
{
    // One pass per language, each with its own environment, so settings saved by the English pass
    // never reach the German one. The suffix keeps the pictures apart, for example file-info.png
    // and file-info-de.png.
    for (const auto &[language, suffix] :
         {std::pair{QLocale::English, ""}, std::pair{QLocale::German, "-de"}}) {
        TWindowEnv env;
        TRunningWindow w(env, {Fixtures::F4vChapters(), Fixtures::FlvAac()}, language);
        // The chaptered file can take several rows, so the wait is for the adding and not for a
        // row count.
        ASSERT_TRUE(WaitUntilAdded(w));
        ASSERT_TRUE(OpenFileInfo(w, 0));
        TFormFileInfo *info = w.Window->FormFileInfo();
        SaveWindowPicture(*info, QStringLiteral("file-info%1.png").arg(QLatin1String(suffix)));
        // Pages 1 and 2 of the "pc" tab widget are saved as the MediaInfo and ffprobe pictures.
        auto *pages = info->findChild<QTabWidget *>(QStringLiteral("pc"));
        pages->setCurrentIndex(1);
        SaveWindowPicture(*info,
                          QStringLiteral("file-info-mediainfo%1.png").arg(QLatin1String(suffix)));
        pages->setCurrentIndex(2);
        SaveWindowPicture(*info,
                          QStringLiteral("file-info-ffprobe%1.png").arg(QLatin1String(suffix)));
        // Each window is closed before the next one is opened from the main window.
        info->close();

        w.Action("actShowCmdLine")->trigger();
        TFormCmdLine *cmd = w.Window->FormCmdLine();
        // The picture is taken only after composing ends, so it shows the finished command. The
        // tools picture below waits on reading in the same way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cmd->IsComposing(); }, 60000));
        SaveWindowPicture(*cmd, QStringLiteral("command-line%1.png").arg(QLatin1String(suffix)));
        cmd->close();

        w.Action("actToolsInfo")->trigger();
        TFormToolsInfo *tools = w.Window->FormToolsInfo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tools->IsReading(); }, 60000));
        SaveWindowPicture(*tools, QStringLiteral("tools-info%1.png").arg(QLatin1String(suffix)));
        tools->close();
    }
}
