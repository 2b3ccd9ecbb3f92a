/*
 * Writes pictures of the main window in English and German to ScreenshotDir: with the metadata
 * panel, the additional panel or the loudness rows open, with a dark palette, and during a
 * conversion with the progress window in front. WriteScreenshot starts a fresh environment and
 * window with four files, unchecks the last row, selects row 1 and sets the panels through
 * ShowPanels. It then waits for the audio tracks to be read and grabs the window. The conversion
 * picture uses a wrapper that slows ffmpeg to real speed and waits until the run is partway
 * through. Only the saving of each file and the picture's size are checked.
 */
#include "GuiTestUtil.h"

#include "filelist/FileList.h"
#include "gui/FormProgress.h"
#include "gui/MetadataPanel.h"
#include "gui/SettingsPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

using namespace GuiTest;

namespace {

// How the panels are set for a picture.
enum class TPanelsShown { Metadata, Additional, Loudness };

// Each branch opens one view and returns. The metadata view is the fall-through case, which is
// also WriteScreenshot's default.
void ShowPanels(TRunningWindow &w, TPanelsShown shown)
{
    TSettingsPanels *panels = w.Window->Panels();
    if (shown == TPanelsShown::Loudness) {
        // The audio panel's loudness rows while normalising.
        panels->Action(QStringLiteral("actPanels_ShowAudio"))->trigger();
        w.Window->findChild<QComboBox *>(QStringLiteral("cbLoudness"))->setCurrentIndex(1);
        return;
    }
    if (shown == TPanelsShown::Additional) {
        panels->Action(QStringLiteral("actPanels_ShowAdditional"))->trigger();
        // A second output format and a start time of 30 seconds give the additional panel filled
        // fields to show.
        w.Window->findChild<QComboBox *>(QStringLiteral("cbOutputFormat"))->setCurrentIndex(1);
        w.Window->findChild<QCheckBox *>(QStringLiteral("chTimeStart"))->setChecked(true);
        w.Window->findChild<QSpinBox *>(QStringLiteral("seTimeStartS"))->setValue(30);
        return;
    }
    // The metadata panel open with custom metadata, so its fields can be read.
    panels->MetadataPanel()->SetExpanded(true);
    w.Window->findChild<QComboBox *>(QStringLiteral("cbTagSettings"))->setCurrentIndex(1);
    w.Window->findChild<QLineEdit *>(QStringLiteral("edTagArtist"))
        ->setText(QStringLiteral("Fixture Artist"));
    w.Window->findChild<QLineEdit *>(QStringLiteral("edTagTitle"))
        ->setText(QStringLiteral("<FILE_NAME>"));
    w.Window->findChild<QComboBox *>(QStringLiteral("cbTagGenres"))
        ->setEditText(QStringLiteral("Blues"));
}

void WriteScreenshot(QLocale::Language language, const QString &name,
                     TPanelsShown shown = TPanelsShown::Metadata)
{
    TWindowEnv env;
    // The chaptered file may add rows for its chapters, so at least four rows are required rather
    // than exactly four.
    const QStringList files = {Fixtures::FlvMp3(), Fixtures::FlvAac(), Fixtures::F4vChapters(),
                               Fixtures::CopyTo(Fixtures::FlvMp3(), env.Settings.path(),
                                                QStringLiteral("Unchecked recording.flv"))};
    TRunningWindow w(env, files, language);
    ASSERT_GE(w.List().rowCount(), 4);
    // The last row is unchecked, so the picture shows an unchecked row.
    const int last = w.List().rowCount() - 1;
    w.List().setData(w.List().index(last, colActive), Qt::Unchecked, Qt::CheckStateRole);
    // Row 1 is selected and the list is focused. The selection is what the panels read audio
    // tracks for.
    w.View()->selectRow(1);
    w.View()->setFocus();
    ShowPanels(w, shown);
    // The audio-track list of the selected row is read by ffmpeg.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !w.Window->Panels()->IsReadingAudioTracks(); }, 60000));
    // A short wait lets pending repaints run before the grab.
    QTest::qWait(50);
    if (shown == TPanelsShown::Loudness) {
        // The picture shows the rules: normalising sets the gain, so the volume is off.
        EXPECT_FALSE(w.Window->findChild<QSlider *>(QStringLiteral("tbAudioVolume"))->isEnabled());
        EXPECT_FALSE(w.Window->findChild<QLabel *>(QStringLiteral("lblAudioVolume"))->isEnabled());
    }
    // The grab covers the main window and its child widgets. Separate top-level windows are not in
    // it.
    const QImage image = w.Window->grab().toImage();
    const QString path = ScreenshotDir() + QLatin1Char('/') + name;
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // The picture must cover the whole window, not only part of it.
    EXPECT_EQ(image.size(), w.Window->size());
}

} // namespace

// Pictures for people to look at, not compared with anything.
TEST(Screenshots, MainWindowInEnglishAndGerman)
{
    WriteScreenshot(QLocale::English, QStringLiteral("main-window.png"));
    WriteScreenshot(QLocale::German, QStringLiteral("main-window-de.png"));
    WriteScreenshot(QLocale::English, QStringLiteral("main-window-additional.png"),
                    TPanelsShown::Additional);
    WriteScreenshot(QLocale::German, QStringLiteral("main-window-additional-de.png"),
                    TPanelsShown::Additional);
}

TEST(Screenshots, LoudnessRowsInEnglishAndGerman)
{
    WriteScreenshot(QLocale::English, QStringLiteral("main-window-loudness.png"),
                    TPanelsShown::Loudness);
    WriteScreenshot(QLocale::German, QStringLiteral("main-window-loudness-de.png"),
                    TPanelsShown::Loudness);
}

// A dark palette: unchecked rows, the footer and the selection must stay readable.
TEST(Screenshots, MainWindowWithADarkPalette)
{
    // The application palette is saved and put back after the picture. An ASSERT failing inside
    // WriteScreenshot only leaves that function, so the restore still runs.
    const QPalette saved = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    dark.setColor(QPalette::Button, QColor(50, 50, 54));
    dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    dark.setColor(QPalette::Highlight, QColor(38, 79, 120));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::Base, QColor(40, 40, 42));
    QApplication::setPalette(dark);
    WriteScreenshot(QLocale::English, QStringLiteral("main-window-dark.png"));
    QApplication::setPalette(saved);
}

// The main window during a run, locked, with the progress window in front of it. ffmpeg runs at
// real speed (-re) so the picture catches it half way.
TEST(Screenshots, ConversionWithTheProgressWindow)
{
    TWindowEnv env;
    const QString slow = env.Settings.path() + QStringLiteral("/slow-ffmpeg");
    QFile script(slow);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The wrapper replaces itself with ffmpeg and adds -re, so the input is read at its own speed.
    script.write("#!/bin/sh\nexec '" + Fixtures::FfmpegPath().toUtf8() + "' -re \"$@\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const QString in = env.Settings.path() + QStringLiteral("/Recordings");
    QDir().mkpath(in);
    // The first element is the -FFMPEG= option, not a file, so three rows are expected.
    const QStringList files = {
        QStringLiteral("-FFMPEG=") + slow,
        Fixtures::CopyTo(Fixtures::FlvMp3Long(20), in, QStringLiteral("Interview part 1.flv")),
        Fixtures::CopyTo(Fixtures::FlvMp3(), in, QStringLiteral("Interview part 2.flv")),
        Fixtures::CopyTo(Fixtures::FlvAac(), in, QStringLiteral("Concert.flv"))};
    TRunningWindow w(env, files);
    ASSERT_EQ(w.List().rowCount(), 3);
    TMainControls &c = w.Session.Controls();
    // A custom output folder keeps the converted files inside the test's settings folder.
    c.Output.OutDirMode = odmCustom;
    c.Output.OutDir = env.Settings.path() + QStringLiteral("/Music");
    TFormProgress *progress = w.Window->ProgressWindow();
    w.Action("actConvert")->trigger();
    const auto *bar = progress->findChild<QProgressBar *>(QStringLiteral("pbFile"));
    const auto *speed = progress->findChild<QLabel *>(QStringLiteral("lblSpeed"));
    // Waits up to a minute until the progress window is shown, the file's bar is at 30 or more and
    // a speed text is present.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return progress->isVisible() && bar->value() >= 30 && !speed->text().isEmpty(); },
        60000));
    QTest::qWait(600); // a time-left estimate and a repaint after the last report
    const QImage image = WithDialog(*w.Window, *progress);
    const QString path = ScreenshotDir() + QStringLiteral("/conversion-progress.png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();

    // The run is aborted from the progress window, and the test waits until it has stopped.
    QTest::mouseClick(progress->AbortButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Window->ConversionRunning(); }, 60000));
}
