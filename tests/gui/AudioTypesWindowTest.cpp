#include "GuiTestUtil.h"

#include "filelist/FileList.h"
#include "settings/AppParams.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

using namespace GuiTest;

namespace {

QMessageBox *WaitForLeftOutBox(const TRunningWindow &w)
{
    QMessageBox *box = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            box = w.Window->findChild<QMessageBox *>(QStringLiteral("FilesLeftOutMessage"));
            return box && box->isVisible();
        },
        20000);
    return shown ? box : nullptr;
}

} // namespace

// An AIFF file named through "Add files..." while only Flash videos are accepted: the message
// says it is an audio file that needs "Accept every media file" and its button adds it; a text
// file of an unknown extension is refused with the plain word, and later for want of audio.
TEST(AudioTypesWindow, AnAudioFileOfAnotherTypeIsNamedAndAddedOnRequest)
{
    TWindowEnv env;
    QTemporaryDir dir;
    const QString aif = Fixtures::CopyTo(Fixtures::AudioOfType(QStringLiteral("aif")), dir.path(),
                                         QStringLiteral("sound.aif"));
    const QString notes = dir.filePath(QStringLiteral("notes.xyz"));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some words\n");
    }
    TRunningWindow w(env, {});
    ASSERT_FALSE(w.Session.Params().AcceptAllMediaFiles);
    env.FilesToOpen = {aif, notes};
    w.Action("actAddFiles")->trigger();
    QMessageBox *box = WaitForLeftOutBox(w);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains(aif + QStringLiteral(": an audio file of a type that is added "
                                                          "only with \"Accept every media file\"")))
        << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(notes + QStringLiteral(": this type of file is not accepted")))
        << box->text().toStdString();
    EXPECT_EQ(w.List().rowCount(), 0);

    auto *accept = box->findChild<QPushButton *>(QStringLiteral("btnAcceptAllAndAdd"));
    ASSERT_TRUE(accept);
    accept->click();
    ASSERT_TRUE(WaitForRows(w, 1));
    EXPECT_TRUE(w.Session.Params().AcceptAllMediaFiles);
    EXPECT_EQ(w.List().GetNgFullFileName(0), aif);
    EXPECT_FALSE(w.List().CellText(0, colAudio).isEmpty());
    EXPECT_FALSE(w.List().CellText(0, colDuration).isEmpty());

    // With the option on, the text file is refused because it holds no audio.
    env.FilesToOpen = {notes};
    w.Action("actAddFiles")->trigger();
    box = WaitForLeftOutBox(w);
    ASSERT_TRUE(box);
    EXPECT_TRUE(
        box->text().contains(notes + QStringLiteral(": no audio stream was found in this file")))
        << box->text().toStdString();
    EXPECT_EQ(w.List().rowCount(), 1);
}
