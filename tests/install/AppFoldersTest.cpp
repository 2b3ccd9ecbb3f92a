// Where a program reads its shipped files and writes its own, decided from the folder it runs in,
// and the user's profiles folder that starts with the shipped profiles.
#include "core/Session.h"
#include "settings/AppParams.h"
#include "settings/Profiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the parent folders, then writes a MAIN section header. The ASSERT only ends this helper,
// and the calling test goes on after a failure.
void Touch(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    f.write("[MAIN]\r\n");
}

QString Xdg(QStandardPaths::StandardLocation location)
{
    // The non-portable settings and lists are expected in these folders.
    return QStandardPaths::writableLocation(location) + QStringLiteral("/quelvo");
}

struct TFolderCase
{
    const char *Name;
    std::function<void(const QString &root)> Layout; // makes the folders below root
    const char *Program;                             // the program folder below root
    const char *Shipped;                             // expected, below root
    bool Portable;
};

TEST(AppFolders, PortableBesideTheProgramOrInstalledWithXdgFolders)
{
    // Evidence decides each case. A lang folder beside the program makes it the shipped folder,
    // and so does no lang folder anywhere. Otherwise share/quelvo is used. Quelvo.ini beside the
    // program makes it portable even when the shipped files come from share. A writable program
    // folder alone does not.
    const std::vector<TFolderCase> cases = {
        {"build folder", [](const QString &r) { QDir().mkpath(r + "/build/lang"); }, "build",
         "build", true},
        {"unpacked copy with settings",
         [](const QString &r) {
             QDir().mkpath(r + "/Quelvo/lang");
             Touch(r + "/Quelvo/Quelvo.ini");
         },
         "Quelvo", "Quelvo", true},
        {"installed, folder writable (root)",
         [](const QString &r) {
             QDir().mkpath(r + "/usr/bin");
             QDir().mkpath(r + "/usr/share/quelvo/lang");
         },
         "usr/bin", "usr/share/quelvo", false},
        {"installed, settings file beside the program",
         [](const QString &r) {
             QDir().mkpath(r + "/usr/share/quelvo/lang");
             Touch(r + "/usr/bin/Quelvo.ini");
         },
         "usr/bin", "usr/share/quelvo", true},
        {"nothing shipped anywhere", [](const QString &r) { QDir().mkpath(r + "/bin"); }, "bin",
         "bin", true},
    };
    for (const TFolderCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        c.Layout(tmp.path());
        const QString program = tmp.path() + u'/' + QString::fromUtf8(c.Program);
        // The trailing "/." checks that the path is normalised, because the expected values use
        // the program folder without it.
        const TAppFolders f = ChooseAppFolders(program + QStringLiteral("/."));
        EXPECT_EQ(f.Shipped, tmp.path() + u'/' + QString::fromUtf8(c.Shipped));
        EXPECT_EQ(f.Portable, c.Portable);
        // Portable keeps the settings in the program folder and the lists in its data subfolder.
        // Otherwise both go to the XDG config and data folders.
        if (c.Portable) {
            EXPECT_EQ(f.Settings, program);
            EXPECT_EQ(f.Lists, program + QStringLiteral("/data"));
        } else {
            EXPECT_EQ(f.Settings, Xdg(QStandardPaths::GenericConfigLocation));
            EXPECT_EQ(f.Lists, Xdg(QStandardPaths::GenericDataLocation));
        }
    }
}

TEST(AppFolders, ReadOnlyProgramFolderWritesIntoXdgFolders)
{
    // Root ignores write permission, so 0555 would not make the folder read-only.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; the installed-program test covers "
                        "this case by running as nobody";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString program = tmp.path() + QStringLiteral("/Quelvo");
    QDir().mkpath(program + QStringLiteral("/lang"));
    Touch(program + QStringLiteral("/Quelvo.ini"));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0555), 0);
    // The settings file sits beside the program, but the folder cannot be written, so the choice
    // is not portable. Permissions are restored right after so QTemporaryDir can delete the
    // folder.
    const TAppFolders f = ChooseAppFolders(program);
    ::chmod(QFile::encodeName(program).constData(), 0755);
    EXPECT_EQ(f.Shipped, program);
    EXPECT_FALSE(f.Portable);
    EXPECT_EQ(f.Settings, Xdg(QStandardPaths::GenericConfigLocation));
}

TEST(AppFolders, UseAppFoldersMovesEveryPathAndKeepsTheOthers)
{
    TAppParams p;
    InitAppParams(p, QStringLiteral("/usr/bin"));
    // The four values fill Shipped, Settings and Lists, and Portable is false.
    UseAppFolders(p, {QStringLiteral("/usr/share/quelvo"), QStringLiteral("/home/u/.config/quelvo"),
                      QStringLiteral("/home/u/.local/share/quelvo"), false});
    // ProgramDir and LastDir stay at the folder given to InitAppParams.
    EXPECT_EQ(p.ProgramDir, "/usr/bin");
    EXPECT_EQ(p.ShippedDir, "/usr/share/quelvo");
    // Tools, languages, data and styles follow the shipped folder. The settings file and profiles
    // follow the settings folder, and directories.ini follows the lists folder.
    EXPECT_EQ(p.ToolsDir, "/usr/share/quelvo/tools");
    EXPECT_EQ(p.ffmpeg, "/usr/share/quelvo/tools/FFmpeg/ffmpeg");
    EXPECT_EQ(p.MediaInfoDll, "/usr/share/quelvo/tools/MediaInfo/libmediainfo.so.0");
    EXPECT_EQ(p.LangDir, "/usr/share/quelvo/lang");
    EXPECT_EQ(p.DataDir, "/usr/share/quelvo/data");
    EXPECT_EQ(p.StylesDir, "/usr/share/quelvo/styles");
    EXPECT_EQ(p.AudioBitratesFile, "/usr/share/quelvo/data/audio_bitrates.txt");
    EXPECT_EQ(p.IniName, "/home/u/.config/quelvo/Quelvo.ini");
    EXPECT_EQ(p.ProfilesDir, "/home/u/.config/quelvo/profiles");
    EXPECT_EQ(p.LastProfileFile, "/home/u/.config/quelvo/profiles/__Last.ini");
    EXPECT_EQ(p.ListFile_Directories, "/home/u/.local/share/quelvo/directories.ini");
    EXPECT_EQ(p.LastDir, "/usr/bin");

    // The portable choice gives exactly the start values.
    TAppParams portable;
    InitAppParams(portable, QStringLiteral("/opt/conv"));
    // Portable folders that match the start values must leave every path unchanged, which is
    // checked field by field through member pointers.
    TAppParams chosen = portable;
    UseAppFolders(chosen, {QStringLiteral("/opt/conv"), QStringLiteral("/opt/conv"),
                           QStringLiteral("/opt/conv/data"), true});
    for (const auto field :
         {&TAppParams::ToolsDir, &TAppParams::ffmpeg, &TAppParams::ffplay, &TAppParams::ffprobe,
          &TAppParams::MediaInfoDll, &TAppParams::LangDir, &TAppParams::DataDir,
          &TAppParams::StylesDir, &TAppParams::IniName, &TAppParams::AudioBitratesFile,
          &TAppParams::ProfilesDir, &TAppParams::LastProfileFile, &TAppParams::ListFile_Directories,
          &TAppParams::ShippedDir})
        EXPECT_EQ(chosen.*field, portable.*field);
}

TEST(AppFolders, NewProfilesFolderStartsWithTheShippedProfiles)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString shipped = tmp.path() + QStringLiteral("/share/profiles");
    // notes.txt is not an ini file, and __Last.ini is the session's own profile, so the expected
    // copy is only the two other profiles.
    for (const char *name : {"MP3 V2.ini", "WAV.ini", "__Last.ini", "notes.txt"})
        Touch(shipped + u'/' + QString::fromUtf8(name));
    ::chmod(QFile::encodeName(shipped + QStringLiteral("/WAV.ini")).constData(), 0444);

    const QString user = tmp.path() + QStringLiteral("/config/quelvo/profiles");
    // This creates the user's folder and copies the shipped profiles into it. WAV.ini was made
    // read-only just before.
    ASSERT_TRUE(CreateProfilesDir(user, shipped));
    EXPECT_EQ(QDir(user).entryList(QDir::Files, QDir::Name),
              QStringList({"MP3 V2.ini", "WAV.ini"}));
    // A read-only shipped file still gives the user a profile that can be saved over.
    EXPECT_TRUE(QFile(user + QStringLiteral("/WAV.ini")).permissions() & QFileDevice::WriteOwner);

    // An existing folder is the user's: a deleted profile stays deleted.
    ASSERT_TRUE(QFile::remove(user + QStringLiteral("/WAV.ini")));
    // The folder already exists, so nothing is copied again.
    ASSERT_TRUE(CreateProfilesDir(user, shipped));
    EXPECT_EQ(QDir(user).entryList(QDir::Files), QStringList({"MP3 V2.ini"}));

    // The portable program's profiles are the shipped ones: nothing to copy, nothing lost.
    ASSERT_TRUE(CreateProfilesDir(shipped, shipped));
    // With the source folder as target, all four files are still there.
    EXPECT_EQ(QDir(shipped).entryList(QDir::Files).size(), 4);

    // A file in the way of the folder.
    Touch(tmp.path() + QStringLiteral("/blocked"));
    // A file at blocked makes creating the folder impossible, and the call returns false.
    EXPECT_FALSE(CreateProfilesDir(tmp.path() + QStringLiteral("/blocked/profiles"), shipped));
}

// Sets an environment variable for one scope and restores it after.
class TEnvGuard
{
public:
    // A null QByteArray unsets the variable; an empty but non-null one would set it to empty.
    TEnvGuard(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Restores the old value if the variable was set before, and unsets it otherwise.
    ~TEnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // Copying is deleted so the restore runs exactly once.
    TEnvGuard(const TEnvGuard &) = delete;
    TEnvGuard &operator=(const TEnvGuard &) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Lists relative paths of every file, hidden ones included, sorted so comparisons do not depend on
// directory order. Folders themselves are not listed.
QStringList FilesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A whole session, start to close, of a program laid out as installed: what it writes lands in
// the XDG folders, or in the folder QUELVO_SETTINGS_DIR names; never below the prefix.
TEST(AppFolders, SessionOfAnInstalledProgramWritesIntoTheUsersFolders)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString prefix = tmp.path() + QStringLiteral("/prefix");
    QDir().mkpath(prefix + QStringLiteral("/bin"));
    const QString shipped = prefix + QStringLiteral("/share/quelvo");
    QDir().mkpath(shipped + QStringLiteral("/lang"));
    Touch(shipped + QStringLiteral("/profiles/MP3 V2.ini"));
    // Only file names are compared, so this shows that nothing was added below the prefix or
    // removed from it.
    const QStringList prefixBefore = FilesBelow(prefix);

    const QString home = tmp.path() + QStringLiteral("/home");
    // QStandardPaths resolves its config and data folders into the temporary home. The
    // settings-folder override is unset.
    const TEnvGuard config("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    const TEnvGuard data("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    const TEnvGuard settingsDir(SettingsDirVariable, QByteArray());

    TSessionOptions options;
    // There is no Quelvo.ini beside bin and the languages are in share, so the session runs as
    // installed.
    options.ProgramDir = prefix + QStringLiteral("/bin");
    {
        TSession session;
        session.Start({}, options);
        EXPECT_EQ(session.Params().LangDir, shipped + QStringLiteral("/lang"));
        // Gives the directories list an entry before Close.
        session.Params().ArrListOutputDirectories.push_back({true, QStringLiteral("/music")});
        EXPECT_TRUE(session.Close());
    }
    EXPECT_EQ(
        FilesBelow(home),
        QStringList({".config/quelvo/Quelvo.ini", ".config/quelvo/profiles/MP3 V2.ini",
                     ".config/quelvo/profiles/__Last.ini", ".local/share/quelvo/directories.ini"}));
    // The session wrote only into the home folder, not below the prefix.
    EXPECT_EQ(FilesBelow(prefix), prefixBefore);

    // The override takes all three; the shipped files are still read from share/quelvo.
    const QString own = tmp.path() + QStringLiteral("/own");
    // The override puts the settings file, profiles and directories.ini in one folder, with no
    // data subfolder.
    options.SettingsDir = own;
    {
        TSession session;
        session.Start({}, options);
        EXPECT_EQ(session.Params().LangDir, shipped + QStringLiteral("/lang"));
        EXPECT_TRUE(session.Close());
    }
    EXPECT_EQ(FilesBelow(own), QStringList({"Quelvo.ini", "directories.ini", "profiles/MP3 V2.ini",
                                            "profiles/__Last.ini"}));
    EXPECT_EQ(FilesBelow(prefix), prefixBefore);
}

} // namespace
