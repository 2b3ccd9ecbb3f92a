/*
 * Builds the About dialog once, then fills its labels from the program's info, the strings of the
 * current language and the tool paths in the parameters. ShowWindow forgets the last ffmpeg
 * version, refills the lines and starts ffmpeg with -version in the background. When that process
 * finishes, the first line of its output gives the version and the lines are filled again. Links
 * are rich-text labels whose clicks go through OpenLink, which passes only web addresses to the
 * openUrl callback. SetLang refills everything through FillLines, so it can run again after a
 * change of language.
 */
#include "gui/FormAbout.h"

#include "base/AppInfo.h"
#include "media/MediaInfoAnalysis.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"
#include "tags/Tags.h"

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString Link(const QString &address, const QString &text)
{
    // Both the address and the text are HTML-escaped, so a character such as & or < in either
    // cannot break the anchor that the rich-text label parses.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(address.toHtmlEscaped(), text.toHtmlEscaped());
}

// "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) ..." gives "5.1.6-0+deb12u1".
QString VersionFromBanner(const QString &firstLine)
{
    // simplified() folds runs of spaces, so split gives no empty words. The word after the first
    // "version" is returned, or an empty string when "version" is missing or is the last word.
    const QStringList words = firstLine.simplified().split(QLatin1Char(' '));
    const qsizetype at = words.indexOf(QStringLiteral("version"));
    return at >= 0 && at + 1 < words.size() ? words.at(at + 1) : QString();
}

} // namespace

TFormAbout::TFormAbout(const TAppStrings &strings, const TAppParams &params,
                       std::function<void(const QUrl &)> openUrl, QWidget *parent)
    : QDialog(parent), m_strings(strings), m_params(params), m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setMinimumWidth(435);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    m_lblName = NewLine("lblName", 8, true);
    m_lblVersion = NewLine("lblVersion", 1);
    m_lblDate = NewLine("lblReleaseDate");
    m_lblMaker = NewLine("lblMaker");
    m_lnkHomePage = NewLink("lnkHomePage");
    m_lnkDonation = NewLink("lnkDonation");
    m_lblLibraries = NewLine("lblLibraries");
    m_lblToolsCaption = NewLine("lblToolsCaption", 0, true);
    m_lblTools = NewLine("lblTools");
    m_lblTools->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_lblTools->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lnkProjects = NewLink("lnkProjects");

    // Sets the order on screen from top to bottom, with a sunken bar before and after the
    // libraries line. The stretch keeps the lines together at the top when the window is taller.
    for (QWidget *w : {static_cast<QWidget *>(m_lblName), static_cast<QWidget *>(m_lblVersion),
                       static_cast<QWidget *>(m_lblDate), static_cast<QWidget *>(m_lblMaker),
                       static_cast<QWidget *>(m_lnkHomePage), static_cast<QWidget *>(m_lnkDonation),
                       NewBar(), static_cast<QWidget *>(m_lblLibraries), NewBar(),
                       static_cast<QWidget *>(m_lblToolsCaption),
                       static_cast<QWidget *>(m_lblTools), static_cast<QWidget *>(m_lnkProjects)})
        layout->addWidget(w);
    layout->addStretch(1);

    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setDefault(true);
    connect(m_btnClose, &QPushButton::clicked, this, &QWidget::close);
    auto *strip = new QHBoxLayout;
    strip->addStretch(1);
    strip->addWidget(m_btnClose);
    layout->addLayout(strip);

    // Esc, and the main window's shortcut of "About...", close the window.
    auto *close = new QAction(this);
    close->setShortcuts(
        {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1)});
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    SetLang();
}

TFormAbout::~TFormAbout()
{
    // The QPointer is null once the process has been deleted, so only a query that is still
    // running is killed.
    if (m_versionProcess)
        m_versionProcess->kill();
}

QLabel *TFormAbout::NewLine(const char *name, int pointSizeDelta, bool bold)
{
    auto *label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    // pointSize() is -1 for a font sized in pixels. Then the size is left alone and only the
    // weight changes.
    if (pointSizeDelta != 0 && font.pointSize() > 0)
        font.setPointSize(font.pointSize() + pointSizeDelta);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QLabel *TFormAbout::NewLink(const char *name)
{
    QLabel *label = NewLine(name);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // External opening is off, so every activated link, by mouse or keyboard, comes to OpenLink
    // instead of the label opening it itself.
    label->setOpenExternalLinks(false);
    label->setFocusPolicy(Qt::StrongFocus);
    connect(label, &QLabel::linkActivated, this, &TFormAbout::OpenLink);
    return label;
}

QWidget *TFormAbout::NewBar()
{
    auto *bar = new QFrame(this);
    bar->setFrameShape(QFrame::HLine);
    bar->setFrameShadow(QFrame::Sunken);
    m_bars << bar;
    return bar;
}

void TFormAbout::OpenLink(const QString &link)
{
    const QUrl url(link);
    // Only http and https reach the callback. Any other scheme, or a link that does not parse and
    // so has no scheme, is ignored.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        m_openUrl(url);
}

void TFormAbout::SetLang()
{
    const TAboutModuleStrings &a = m_strings.About;
    setWindowTitle(a.Caption);
    m_btnClose->setText(m_strings.Errors.actClose);
    // The donation link shows translated text, so its tooltip carries the address.
    m_lnkDonation->setToolTip(AppInfo::DonationPage());
    FillLines();
}

void TFormAbout::FillLines()
{
    const TAboutModuleStrings &a = m_strings.About;
    m_lblName->setText(AppInfo::Name());
    m_lblVersion->setText(FormatMsg(a.Version, AppInfo::Version()) + QStringLiteral("  \u00b7  ") +
                          FormatMsg(a.BuildWidth, AppInfo::BuildBits()));
    m_lblDate->setText(AppInfo::ReleaseDate());
    m_lblMaker->setText(AppInfo::Maker());
    m_lnkHomePage->setText(Link(AppInfo::HomePage(), AppInfo::HomePage()));
    m_lnkHomePage->setAccessibleName(AppInfo::HomePage());
    m_lnkDonation->setText(Link(AppInfo::DonationPage(), a.Donation));
    m_lnkDonation->setAccessibleName(a.Donation);

    // An empty result means the library's version could not be read. It shows as NotFound both in
    // this line and in the tool list.
    const QString mediaInfo = MediaInfoLibraryVersion(m_params.MediaInfoDll);
    m_lblLibraries->setText(QStringLiteral("Qt %1  \u00b7  TagLib %2  \u00b7  MediaInfo %3")
                                .arg(QString::fromLatin1(qVersion()), TagLibVersion(),
                                     mediaInfo.isEmpty() ? a.NotFound : mediaInfo));

    m_lblToolsCaption->setText(a.ToolsFound);
    // A path that is empty or not an existing file gives "name: NotFound". Otherwise ffmpeg at
    // /usr/bin/ffmpeg with version 5.1.6 gives "ffmpeg 5.1.6: /usr/bin/ffmpeg", and with no
    // version "ffmpeg: /usr/bin/ffmpeg".
    const auto line = [&a](const QString &name, const QString &path, const QString &version) {
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return name + QStringLiteral(": ") + a.NotFound;
        return name + (version.isEmpty() ? QString() : u' ' + version) + QStringLiteral(": ") +
               path;
    };
    m_lblTools->setText(
        QStringList{line(QStringLiteral("ffmpeg"), m_params.ffmpeg, m_ffmpegVersion),
                    line(QStringLiteral("ffprobe"), m_params.ffprobe, {}),
                    line(QStringLiteral("ffplay"), m_params.ffplay, {}),
                    line(QStringLiteral("MediaInfo"), m_params.MediaInfoDll, mediaInfo)}
            .join(QLatin1Char('\n')));
    m_lblTools->setAccessibleName(a.ToolsFound);
    m_lnkProjects->setText(Link(AppInfo::FFmpegPage(), QStringLiteral("FFmpeg")) +
                           QStringLiteral("  \u00b7  ") +
                           Link(AppInfo::MediaInfoPage(), QStringLiteral("MediaInfo")));
    m_lnkProjects->setAccessibleName(QStringLiteral("FFmpeg, MediaInfo"));
}

void TFormAbout::ShowWindow()
{
    // The old version is dropped first, so a tool replaced or removed since the last showing is
    // not listed with a stale version. The window opens at once and the version fills in later.
    m_ffmpegVersion.clear();
    FillLines();
    ReadFFmpegVersion();
    adjustSize();
    show();
    raise();
    activateWindow();
}

// ffmpeg tells its version when asked; the window fills it in when the answer comes.
void TFormAbout::ReadFFmpegVersion()
{
    // Returns when a query is already running, because its answer will still fill the lines, or
    // when ffmpeg is not an existing file.
    if (m_versionProcess || m_params.ffmpeg.isEmpty() || !QFileInfo(m_params.ffmpeg).isFile())
        return;
    auto *process = new QProcess(this);
    m_versionProcess = process;
    process->setProgram(m_params.ffmpeg);
    process->setArguments({QStringLiteral("-hide_banner"), QStringLiteral("-version")});
    // Merged channels let the first line be read whichever of the two output streams ffmpeg writes
    // it to.
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::finished, this, [this, process] {
        const QString first =
            QString::fromUtf8(process->readAll()).section(QLatin1Char('\n'), 0, 0);
        m_ffmpegVersion = VersionFromBanner(first);
        // deleteLater makes the QPointer null, so IsReadingToolVersion turns false and a later
        // showing may start another query.
        process->deleteLater();
        FillLines();
    });
    connect(process, &QProcess::errorOccurred, this, [process](QProcess::ProcessError error) {
        // Only a failed start deletes the process here, because a process that never started sends
        // no finished signal.
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start();
}

QStringList TFormAbout::Lines() const
{
    QStringList lines;
    for (const QLabel *label : findChildren<QLabel *>()) {
        QString text = label->text();
        // Tags are removed, so a link line reads as its visible text, for example "FFmpeg  ·
        // MediaInfo".
        if (label->textFormat() == Qt::RichText)
            text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        lines << text;
    }
    return lines;
}
