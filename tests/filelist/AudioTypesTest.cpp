// Files of extensions outside the media list (.aif, .spx): a named or dropped one is taken when
// the analysis finds audio in it and "Accept every media file" is on; with it off it is refused
// with a word of its own; a file without audio is refused either way; folder scans keep to the
// extensions. A .wv file is on the media list: the option alone decides.
#include "FileListTestUtil.h"

#include "filelist/AudioProbe.h"
#include "filelist/FileAdder.h"

using namespace FileListTest;

namespace {

// In the order a drop takes them (natural name order).
const QStringList AudioTypes{QStringLiteral("aif"), QStringLiteral("spx"), QStringLiteral("wv")};

class AudioTypes_ : public ListFixture
{
protected:
    // The audio fixtures and a text file of an unknown extension, copied into the folder.
    QStringList Files()
    {
        QStringList files;
        for (const QString &ext : AudioTypes)
            files << Fixtures::CopyTo(Fixtures::AudioOfType(ext), Path(QStringLiteral("in")),
                                      QStringLiteral("sound.") + ext);
        return files;
    }
    QString NotMedia() { return Make(QStringLiteral("in/notes.xyz"), "just some words\n"); }
};

} // namespace

TEST_F(AudioTypes_, TheAnalysisTellsAudioFromOtherFiles)
{
    const TFileListAddSettings settings = ToolSettings(faFull);
    for (const QString &file : Files()) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(TFileList::IsMediaFileExt(file), file.endsWith(QLatin1String(".wv")));
        EXPECT_TRUE(HasAudioStream(file, settings));
    }
    EXPECT_FALSE(HasAudioStream(NotMedia(), settings));
    EXPECT_FALSE(HasAudioStream(Path(QStringLiteral("in/missing.wv")), settings));
    // Without MediaInfo, ffmpeg's view alone.
    TFileListAddSettings ffmpegOnly = settings;
    ffmpegOnly.MediaInfoDll.clear();
    EXPECT_TRUE(HasAudioStream(Files().first(), ffmpegOnly));
    EXPECT_FALSE(HasAudioStream(NotMedia(), ffmpegOnly));
}

// Dropped with the option on: listed with their analysis. With it off: refused as
// audio files that need the option. The text file: refused either way.
TEST_F(AudioTypes_, DroppedFilesAreTakenByTheirAudio)
{
    const QStringList files = Files();
    const QString notes = NotMedia();
    for (const bool acceptAll : {true, false}) {
        SCOPED_TRACE(acceptAll ? "accept every media file" : "Flash video only");
        list.ClearFileList();
        SetMode(faFull, acceptAll);
        TFileAdder adder(list);
        TAddLeftOut leftOut;
        QObject::connect(&adder, &TFileAdder::FilesLeftOut,
                         [&](const TAddLeftOut &l) { leftOut.Append(l); });
        const int added = AddAndWait(adder, TAddRequest::Dropped(files + QStringList{notes}, true));
        if (acceptAll) {
            EXPECT_EQ(added, 3);
            EXPECT_EQ(FullNames(list), files);
            for (int row = 0; row < list.rowCount(); ++row) {
                EXPECT_GT(list.Cell(row, colDuration).toDouble(), 1900.0);
                EXPECT_FALSE(list.CellText(row, colAudio).isEmpty());
            }
            EXPECT_TRUE(leftOut.NeedsAcceptAll.isEmpty());
            EXPECT_EQ(leftOut.NoAudio, QStringList{notes});
            EXPECT_TRUE(leftOut.NotAccepted.isEmpty());
        } else {
            EXPECT_EQ(added, 0);
            EXPECT_EQ(list.rowCount(), 0);
            // The .wv file is refused by its extension, with the offer to accept every media file.
            EXPECT_EQ(leftOut.NeedsAcceptAll, files.mid(0, 2));
            EXPECT_EQ(leftOut.NotAccepted, (QStringList{notes, files[2]}));
            EXPECT_TRUE(leftOut.NoAudio.isEmpty());
        }
    }
}

// The synchronous adding (list files, the terminal run) asks the same; a folder scan does not
// probe: the extensions decide there (the .wv file is taken), and nothing is said about others.
TEST_F(AudioTypes_, NamedFilesAreProbedAndFolderScansAreNot)
{
    const QStringList files = Files();
    const QString notes = NotMedia();
    SetMode(faQuick, true);
    EXPECT_EQ(list.AddFilesToList(files + QStringList{notes}, true), 3);
    EXPECT_EQ(FullNames(list), files);

    TAddLeftOut leftOut;
    const QStringList paths = AddRequestPaths(TAddRequest::Folder(Path(QStringLiteral("in"))), true,
                                              {}, &leftOut, [](const QString &path) {
                                                  ADD_FAILURE() << "a folder scan probed "
                                                                << path.toStdString();
                                                  return true;
                                              });
    EXPECT_EQ(paths, QStringList{files[2]});
    EXPECT_TRUE(leftOut.IsEmpty());
}
