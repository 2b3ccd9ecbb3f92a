/*
 * Checks the about window in English and in German. Opened through actAbout, it takes its title
 * from the session strings. Once the tool version has been read, its lines name the version, the
 * build bits, the Qt and TagLib versions and the ffmpeg the session found. Only the donation web
 * page reaches the environment when links are activated, each language's window is saved as a
 * screenshot, and Escape hides it.
 */
#include "GuiTestUtil.h"

#include "base/AppInfo.h"
#include "gui/FormAbout.h"
#include "settings/AppParams.h"
#include "tags/Tags.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>

using namespace GuiTest;

namespace {

// Joins the window's lines so that each check searches a single text.
QString Joined(const TFormAbout *about)
{
    return about->Lines().join(QLatin1Char('\n'));
}

} // namespace

// The about window names this build, its libraries and the tools found here, in the session's
// language; its links go to the desktop, web pages only.
TEST(AboutWindow, NamesTheBuildTheLibrariesAndTheToolsFound)
{
    // Each language gets its own environment and window, so opened links do not carry over between
    // passes.
    for (const QLocale::Language language : {QLocale::English, QLocale::German}) {
        TWindowEnv env;
        TRunningWindow w(env, {}, language);
        QAction *action = w.Action("actAbout");
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        TFormAbout *about = w.Window->AboutWindow();
        ASSERT_TRUE(about->isVisible());
        EXPECT_EQ(about->windowTitle(), w.Session.Strings().About.Caption);
        // Waits up to 30 s for the tool version read to end before the text is checked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !about->IsReadingToolVersion(); }, 30000));

        const QString text = Joined(about);
        const bool german = language == QLocale::German;
        EXPECT_TRUE(
            text.contains(german ? QStringLiteral("Version 1.3") : QStringLiteral("Version 1.3")));
        EXPECT_TRUE(text.contains(AppInfo::BuildBits() + (german ? QStringLiteral("-Bit-Build")
                                                                 : QStringLiteral("-bit build"))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
        EXPECT_TRUE(text.contains(QStringLiteral("TagLib ") + TagLibVersion()));
        EXPECT_TRUE(text.contains(german ? QStringLiteral("Auf diesem Rechner gefundene Werkzeuge")
                                         : QStringLiteral("Tools found on this machine")));
        // The ffmpeg the session found, with the version it tells.
        const QString ffmpeg = w.Session.Params().ffmpeg;
        ASSERT_FALSE(ffmpeg.isEmpty());
        EXPECT_TRUE(text.contains(QStringLiteral(": ") + ffmpeg)) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("ffmpeg \\S+: "))))
            << text.toStdString();
        // Only when a MediaInfo library was found must its line not say it is missing.
        if (!w.Session.Params().MediaInfoDll.isEmpty()) {
            EXPECT_FALSE(
                text.contains(QStringLiteral("MediaInfo ") + w.Session.Strings().About.NotFound))
                << text.toStdString();
        }

        // Links: web pages open with the desktop, anything else is ignored.
        auto *donation = about->findChild<QLabel *>(QStringLiteral("lnkDonation"));
        Q_EMIT donation->linkActivated(AppInfo::DonationPage());
        // A file URL must be ignored: only the one web page ends up in OpenedUrls.
        Q_EMIT donation->linkActivated(QStringLiteral("file:///etc/passwd"));
        ASSERT_EQ(env.OpenedUrls.size(), 1);
        EXPECT_EQ(env.OpenedUrls.constFirst(), QUrl(AppInfo::DonationPage()));

        // A short wait lets the window finish pending work before it is grabbed.
        QTest::qWait(50);
        const QString suffix = german ? QStringLiteral("_de") : QStringLiteral("_en");
        ASSERT_TRUE(about->grab().toImage().save(ScreenshotDir() + QStringLiteral("/about") +
                                                 suffix + QStringLiteral(".png")));
        // Esc closes it.
        QTest::keyClick(about, Qt::Key_Escape);
        EXPECT_FALSE(about->isVisible());
    }
}
