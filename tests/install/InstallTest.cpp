// `cmake --install` into a temporary prefix that the program's user cannot write, then the
// installed program runs from there, unattended and with its window on the offscreen platform: it
// must read its shipped files from share/quelvo, keep what it writes in the XDG folders of a fresh
// home and leave the prefix alone.
// As root the program runs as "nobody" (setpriv); otherwise the prefix is made read-only.
#include "support/Fixtures.h"
#include "support/Processes.h"
#include "support/ProgramRun.h"
#include "support/TextFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TRun = TProgramRun;

// The installation and the installed program's runs may take long on a loaded machine.
constexpr int RunTimeoutMs = 300000;

// Every file and folder below root with its size and modification time, to see that nothing
// changed.
QStringList Snapshot(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries << QStringLiteral("%1 %2 %3")
                       .arg(QDir(root).relativeFilePath(info.filePath()))
                       .arg(info.isDir() ? 0 : info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    entries.sort();
    return entries;
}

// Width and height from a PNG file's header chunk, or 0 x 0.
QSize PngSize(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {};
    const auto be32 = [&head](int at) {
        return (uchar(head[at]) << 24) | (uchar(head[at + 1]) << 16) | (uchar(head[at + 2]) << 8) |
               uchar(head[at + 3]);
    };
    return {int(be32(16)), int(be32(20))};
}

void MakeFolder(const QString &path, uint mode = 0755)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Makes every folder below root (and root) read-only, or writable again.
void SetTreeWritable(const QString &root, bool writable)
{
    const auto apply = [writable](const QString &path) {
        QFile::Permissions p = QFile(path).permissions();
        p.setFlag(QFileDevice::WriteOwner, writable);
        p.setFlag(QFileDevice::WriteUser, writable);
        QFile(path).setPermissions(p);
    };
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        apply(it.next());
    apply(root);
}

class InstalledProgram : public testing::Test
{
protected:
    // One installation per test program run (ctest starts one per test, one at a time).
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>();
        if (!s_root->isValid())
            return;
        ::chmod(QFile::encodeName(s_root->path()).constData(), 0755);
        s_prefix = s_root->path() + QStringLiteral("/prefix");
        // A DESTDIR of the caller's would move the files away from the prefix.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DESTDIR"));
        s_install = RunProgram(QStringLiteral(QUELVO_TEST_CMAKE),
                               {QStringLiteral("--install"), QStringLiteral(QUELVO_TEST_BUILD_DIR),
                                QStringLiteral("--prefix"), s_prefix},
                               env, {}, {}, RunTimeoutMs);
    }

    static void TearDownTestSuite()
    {
        if (s_root && ::geteuid() != 0)
            SetTreeWritable(s_root->path(), true);
        s_root.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_root && s_root->isValid());
        ASSERT_EQ(s_install.Exit, 0) << s_install.Out.toStdString() << s_install.Err.toStdString();
    }

    static QString Prefix() { return s_prefix; }
    static QString Shared() { return s_prefix + QStringLiteral("/share/quelvo"); }

    // A fresh home of its own for one test, owned by the user the program runs as, and how the
    // program is started so that it cannot write the prefix. Returns false (with the reason in
    // skipReason) when this machine offers no such user.
    bool PrepareUser(const QString &name, QString &skipReason)
    {
        m_home = s_root->path() + QStringLiteral("/") + name;
        MakeFolder(m_home, 0755);
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (!nobody || nobody->pw_uid == 0 || setpriv.isEmpty()) {
                skipReason = QStringLiteral("running as root without setpriv or a user nobody");
                return false;
            }
            if (::chown(QFile::encodeName(m_home).constData(), nobody->pw_uid, nobody->pw_gid) !=
                0) {
                skipReason = QStringLiteral("cannot hand the temporary home to nobody");
                return false;
            }
            m_launcher = setpriv;
            m_launcherArgs = {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                              QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                              QStringLiteral("--clear-groups"), QStringLiteral("--inh-caps=-all")};
        } else {
            SetTreeWritable(Prefix(), false);
        }
        // The program's user must reach the installed program but not write beside it (a
        // temporary folder below a private one would hide it from "nobody").
        const TRun probe = Launch(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("test -x \"$1/quelvo\" || exit 3; test -w \"$1\" && exit 0; exit 1"),
             QStringLiteral("sh"), Prefix() + QStringLiteral("/bin")});
        if (probe.Exit == 3) {
            skipReason = QStringLiteral("the program's user cannot reach the temporary folder ") +
                         s_root->path();
            return false;
        }
        if (probe.Exit != 1) {
            skipReason = QStringLiteral("the program's user could still write the prefix");
            return false;
        }
        return true;
    }

    QProcessEnvironment Environment(const QStringList &extra = {}) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QUELVO_SETTINGS_DIR", "XDG_DATA_HOME", "XDG_CONFIG_DIRS",
                                 "XDG_RUNTIME_DIR", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            e.remove(QString::fromLatin1(name));
        e.insert(QStringLiteral("HOME"), m_home);
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
        e.insert(QStringLiteral("TMPDIR"), m_home);
        e.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        for (const QString &kv : extra)
            e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
        return e;
    }

    TRun Launch(const QString &program, const QStringList &args, const QStringList &env = {})
    {
        if (m_launcher.isEmpty())
            return RunProgram(program, args, Environment(env), m_home, {}, RunTimeoutMs);
        return RunProgram(m_launcher, m_launcherArgs + QStringList{program} + args,
                          Environment(env), m_home, {}, RunTimeoutMs);
    }

    // Starts the program without waiting for it, standard error into errFile.
    bool Start(QProcess &p, const QString &program, const QStringList &args, const QStringList &env,
               const QString &errFile)
    {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(errFile);
        if (m_launcher.isEmpty())
            return StartProgram(p, program, args, Environment(env), m_home);
        return StartProgram(p, m_launcher, m_launcherArgs + QStringList{program} + args,
                            Environment(env), m_home);
    }

    TRun Quelvo(const QStringList &args, const QStringList &env = {})
    {
        return Launch(Prefix() + QStringLiteral("/bin/quelvo"), args, env);
    }

    // A fixture copied where the program's user can read it.
    QString Input(const QString &fixture, const QString &name)
    {
        const QString folder = s_root->path() + QStringLiteral("/in");
        MakeFolder(folder);
        const QString file = Fixtures::CopyTo(fixture, folder, name);
        ::chmod(QFile::encodeName(file).constData(), 0644);
        return file;
    }

    QString m_home;
    QString m_launcher;
    QStringList m_launcherArgs;

    static inline std::unique_ptr<QTemporaryDir> s_root;
    static inline QString s_prefix;
    static inline TRun s_install;
};

TEST_F(InstalledProgram, PutsEveryPartWhereTheDesktopLooks)
{
    EXPECT_TRUE(QFileInfo(Prefix() + QStringLiteral("/bin/quelvo")).isExecutable());
    for (const char *file : {"lang/English.ini", "lang/German.ini", "data/audio_bitrates.txt",
                             "profiles/MP3 128 CBR.ini", "profiles/WAV 44100 stereo.ini",
                             "styles/Auric.qss", "styles/Charcoal Dark Slate.qss"})
        EXPECT_TRUE(QFileInfo(Shared() + u'/' + QString::fromUtf8(file)).isFile()) << file;
    // Nothing the program writes is installed.
    EXPECT_FALSE(QFileInfo::exists(Prefix() + QStringLiteral("/bin/Quelvo.ini")));
    EXPECT_FALSE(QFileInfo::exists(Shared() + QStringLiteral("/profiles/__Last.ini")));

    QFile desktop(Prefix() + QStringLiteral("/share/applications/quelvo.desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(desktop.readAll()).split(u'\n');
    EXPECT_EQ(lines.value(0), "[Desktop Entry]");
    for (const char *line : {"Type=Application", "Name=Quelvo", "Icon=quelvo", "Terminal=false"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    // A prefix whose bin/ is not on PATH: the launcher names the installed program itself, so
    // TryExec finds it and Exec starts it.
    const QString program = Prefix() + QStringLiteral("/bin/quelvo");
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=") + program + QStringLiteral(" %F")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TryExec=") + program));
    const auto value = [&lines](const QString &key) {
        for (const QString &l : lines)
            if (l.startsWith(key + u'='))
                return l.mid(key.size() + 1);
        return QString();
    };
    const QStringList types = value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    for (const char *type : {"video/x-flv", "video/mp4", "audio/mp4", "audio/x-m4b", "audio/mpeg",
                             "audio/x-wav", "audio/x-aiff", "audio/x-wavpack", "audio/x-dsf"})
        EXPECT_TRUE(types.contains(QString::fromUtf8(type))) << type;
    EXPECT_TRUE(value(QStringLiteral("Categories")).startsWith("AudioVideo;"));
    // The freedesktop checker, where the machine has it (desktop-file-utils).
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        const TRun check =
            RunProgram(validator, {desktop.fileName()}, QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(check.Exit, 0) << check.Out.toStdString() << check.Err.toStdString();
        EXPECT_TRUE(check.Out.trimmed().isEmpty()) << check.Out.toStdString();
    }

    // The software centres' description, checked where the machine has the checker.
    const QString metainfo =
        Prefix() + QStringLiteral("/share/metainfo/io.quelvo.Quelvo.metainfo.xml");
    EXPECT_TRUE(QFileInfo(metainfo).isFile());
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (!appstream.isEmpty()) {
        const TRun check = RunProgram(
            appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo},
            QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(check.Exit, 0) << check.Out.toStdString() << check.Err.toStdString();
    }

    // The manual page renders, and names every switch and the exit statuses.
    const QString page = Prefix() + QStringLiteral("/share/man/man1/quelvo.1");
    ASSERT_TRUE(QFileInfo(page).isFile());
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (!man.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("100"));
        env.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        const TRun rendered = RunProgram(man, {QStringLiteral("-l"), page}, env);
        EXPECT_EQ(rendered.Exit, 0) << rendered.Err.toStdString();
        for (const char *text :
             {"-AUTOCONVERT", "-AUTOCLOSE",  "-PROFILE=",     "-LIST-PROFILES",
              "-FORMAT=",     "-BITRATE=",   "-BITRATEMODE=", "-OUTDIR=",
              "-OUTFILE=",    "-OVERWRITE=", "-SILENT",       "-JOBS=",
              "-FFMPEG=",     "-FFPLAY=",    "-MEDIAINFO=",   "-TOOLS=",
              "EXIT STATUS",  "FILES",       "EXAMPLES",      "QUELVO_SETTINGS_DIR"})
            EXPECT_TRUE(rendered.Out.contains(QLatin1String(text))) << text;
        EXPECT_FALSE(rendered.Err.contains(QLatin1String("warning"))) << rendered.Err.toStdString();
    }

    const QString hicolor = Prefix() + QStringLiteral("/share/icons/hicolor/");
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString icon = hicolor + QStringLiteral("%1x%1/apps/quelvo.png").arg(size);
        EXPECT_EQ(PngSize(icon), QSize(size, size)) << icon.toStdString();
    }
    EXPECT_TRUE(QFileInfo(hicolor + QStringLiteral("scalable/apps/quelvo.svg")).isFile());
}

TEST_F(InstalledProgram, ConvertsWithItsFilesInTheUsersFolders)
{
    QString skipReason;
    if (!PrepareUser(QStringLiteral("home-convert"), skipReason))
        GTEST_SKIP() << skipReason.toStdString();
    const QString input = Input(Fixtures::FlvMp3(), QStringLiteral("talk.flv"));
    const QStringList before = Snapshot(Prefix());

    // The profile is a shipped one: it must have been copied into the user's profiles folder.
    const QString out = m_home + QStringLiteral("/out");
    const TRun run = Quelvo({QStringLiteral("-AUTOCONVERT"), QStringLiteral("-AUTOCLOSE"),
                             QStringLiteral("-PROFILE=WAV 44100 stereo"),
                             QStringLiteral("-OUTDIR=") + out, input});
    ASSERT_EQ(run.Exit, 0) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_GT(QFileInfo(out + QStringLiteral("/talk.wav")).size(), 1000);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/talk.mp3")));

    const QDir userProfiles(m_home + QStringLiteral("/.config/quelvo/profiles"));
    ASSERT_TRUE(userProfiles.exists());
    const QStringList shipped =
        QDir(Shared() + QStringLiteral("/profiles")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(userProfiles.entryList(QDir::Files, QDir::Name), shipped);
    EXPECT_TRUE(QFileInfo(userProfiles.filePath(QStringLiteral("MP3 V2.ini"))).isWritable());

    EXPECT_EQ(Snapshot(Prefix()), before);
    EXPECT_FALSE(run.Err.contains(QStringLiteral("cannot"))) << run.Err.toStdString();
}

TEST_F(InstalledProgram, ReadsItsLanguagesFromTheSharedFolder)
{
    QString skipReason;
    if (!PrepareUser(QStringLiteral("home-lang"), skipReason))
        GTEST_SKIP() << skipReason.toStdString();
    const QString input = Input(Fixtures::Corrupt(), QStringLiteral("broken.flv"));

    // No settings yet, so the language follows the system's: German comes from
    // share/quelvo/lang/German.ini, the English texts are built in.
    const TRun run = Quelvo({QStringLiteral("-AUTOCONVERT"), QStringLiteral("-AUTOCLOSE"),
                             QStringLiteral("-OUTDIR=") + m_home + QStringLiteral("/out"), input},
                            {QStringLiteral("LANG=de_DE.UTF-8")});
    EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Fehler"))) << run.Err.toStdString();
}

// The window of the installed program, closed from outside by a signal as a session's end or
// "kill" would: it runs its close sequence, so the window's keys, the list files and the
// last-session profile are written into the user's folders and the prefix stays as installed.
TEST_F(InstalledProgram, WindowClosesOnSignalsAndKeepsItsSettingsInTheUsersFolders)
{
    const std::pair<int, const char *> signals[] = {
        {SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}};
    for (const auto &[signal, name] : signals) {
        SCOPED_TRACE(name);
        QString skipReason;
        if (!PrepareUser(QStringLiteral("home-window-") + QLatin1String(name), skipReason))
            GTEST_SKIP() << skipReason.toStdString();
        const QString input = Input(Fixtures::FlvMp3(), QStringLiteral("talk.flv"));
        const QStringList before = Snapshot(Prefix());
        const QString errFile = s_root->path() + QStringLiteral("/window-%1.err").arg(name);

        // The session's diagnostics tell when the start-up is over (the file may still be on its
        // way into the list); the signal handlers are in place before it begins.
        QProcess p;
        ASSERT_TRUE(Start(p, Prefix() + QStringLiteral("/bin/quelvo"), {input},
                          {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("DISPLAY="),
                           QStringLiteral("WAYLAND_DISPLAY="),
                           QStringLiteral("QT_LOGGING_RULES=quelvo.session.debug=true")},
                          errFile));
        const bool started = Processes::WaitFor(
            [&] {
                return TestFiles::ReadText(errFile).contains(
                    QStringLiteral("quelvo.session: started"));
            },
            120000);
        if (!started)
            p.kill();
        ASSERT_TRUE(started) << TestFiles::ReadText(errFile).toStdString();

        ASSERT_EQ(::kill(pid_t(p.processId()), signal), 0);
        const bool ended = p.waitForFinished(60000);
        if (!ended)
            p.kill();
        ASSERT_TRUE(ended) << TestFiles::ReadText(errFile).toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit)
            << TestFiles::ReadText(errFile).toStdString();
        EXPECT_EQ(p.exitCode(), 0) << TestFiles::ReadText(errFile).toStdString();

        const QString config = m_home + QStringLiteral("/.config/quelvo/");
        const QString settings = TestFiles::ReadText(config + QStringLiteral("Quelvo.ini"));
        EXPECT_TRUE(settings.contains(QStringLiteral("[MAIN]"))) << settings.toStdString();
        for (const char *key : {"Maximized=", "Width=", "Height=", "RightPanelCollapsed="})
            EXPECT_TRUE(settings.contains(QLatin1String(key))) << key;
        EXPECT_TRUE(QFileInfo(config + QStringLiteral("profiles/__Last.ini")).isFile());
        EXPECT_TRUE(
            QFileInfo(m_home + QStringLiteral("/.local/share/quelvo/directories.ini")).isFile());
        EXPECT_EQ(Snapshot(Prefix()), before);
    }
}

} // namespace
