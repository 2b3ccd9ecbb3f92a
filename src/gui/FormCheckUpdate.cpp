/*
 * Asks a web address for the latest version of the program and compares it with the running one.
 * ShowAndCheck shows the window and starts the check one second later. CheckNow sends one GET, and
 * ReadSome collects the answer up to UpdateAnswerLimit bytes. The request ends when the reply
 * finishes, when the limit is reached or when the ten-second timeout runs out. Each of these calls
 * Cancel to drop the reply, then Finish, which shows the status in coloured text, may reveal the
 * Download button and emits CheckFinished. Closing, hiding or destroying the window cancels a
 * request under way.
 */
#include "gui/FormCheckUpdate.h"

#include "base/AppInfo.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

// The system's colours for the neutral states, so the box stays readable in a dark style.
TStatusColors NeutralColors(const QWidget *widget)
{
    // The palette's Button and WindowText colours are used for the empty, checking and up-to-date
    // states.
    const QPalette palette = widget->palette();
    return {palette.color(QPalette::Button), palette.color(QPalette::WindowText)};
}

// Fixed light backgrounds with dark text, used for failure and for a new version whatever the
// style.
const TStatusColors StatusFailed{QColor(250, 218, 218), QColor(79, 11, 11)};
const TStatusColors StatusUpdateAvailable{QColor(230, 240, 227), QColor(29, 47, 26)};

// Drops every trailing dot, so "Your version..." becomes "Your version".
QString WithoutDots(QString caption)
{
    while (caption.endsWith(QLatin1Char('.')))
        caption.chop(1);
    return caption;
}

} // namespace

TFormCheckUpdate::TFormCheckUpdate(const TAppStrings &strings, const TAppParams &params,
                                   std::function<void(const QUrl &)> openUrl, QWidget *parent)
    : QDialog(parent), m_strings(strings), m_params(params), m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("FormCheckUpdate"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    resize(465, 190);
    setMinimumSize(380, 170);

    // The system's proxy settings (the usual proxy variables here) serve every request.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    m_net = new QNetworkAccessManager(this);
    // Redirects are followed, except from https to http.
    m_net->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

    // The timeout covers a whole request and starts in CheckNow. The one-second start timer delays
    // only the automatic check of ShowAndCheck.
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(10s);
    connect(&m_timeout, &QTimer::timeout, this, &TFormCheckUpdate::TimedOut);
    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(1s);
    connect(&m_startTimer, &QTimer::timeout, this, &TFormCheckUpdate::CheckNow);

    m_lblUserVersion = new QLabel(this);
    m_lblUserVersionValue = new QLabel(AppInfo::Version(), this);
    m_lblUserVersionValue->setObjectName(QStringLiteral("lblUserVersionValue"));
    m_lblUserVersionValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lblLatestVersion = new QLabel(this);
    m_lblLatestVersionValue = new QLabel(this);
    m_lblLatestVersionValue->setObjectName(QStringLiteral("lblLatestVersionValue"));
    m_lblLatestVersionValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QLabel *value : {m_lblUserVersionValue, m_lblLatestVersionValue}) {
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
    }

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("meStatus"));
    m_memo->setReadOnly(true);
    m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Lets the Base colour that ShowStatus sets fill the whole box.
    m_memo->setAutoFillBackground(true);

    m_btnCheckNow = new QPushButton(this);
    m_btnCheckNow->setObjectName(QStringLiteral("btnCheckNow"));
    m_btnDownload = new QPushButton(this);
    m_btnDownload->setObjectName(QStringLiteral("btnDownload"));
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setDefault(true);
    connect(m_btnCheckNow, &QPushButton::clicked, this, &TFormCheckUpdate::CheckNow);
    connect(m_btnDownload, &QPushButton::clicked, this, &TFormCheckUpdate::Download);
    connect(m_btnClose, &QPushButton::clicked, this, &QWidget::close);
    auto *esc = new QAction(this);
    esc->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(esc, &QAction::triggered, this, &QWidget::close);
    addAction(esc);

    auto *versions = new QGridLayout;
    versions->addWidget(m_lblUserVersion, 0, 0);
    versions->addWidget(m_lblUserVersionValue, 0, 1);
    versions->addWidget(m_lblLatestVersion, 1, 0);
    versions->addWidget(m_lblLatestVersionValue, 1, 1);
    versions->setColumnStretch(1, 1);
    auto *strip = new QHBoxLayout;
    strip->addWidget(m_btnCheckNow);
    strip->addWidget(m_btnDownload);
    strip->addStretch(1);
    strip->addWidget(m_btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(versions);
    layout->addWidget(m_memo, 1);
    layout->addLayout(strip);
    setTabOrder(m_btnCheckNow, m_btnDownload);
    setTabOrder(m_btnDownload, m_btnClose);
    setTabOrder(m_btnClose, m_memo);

    SetLang();
    // Starts in the neutral empty state with Download hidden.
    ClearStatus();
}

TFormCheckUpdate::~TFormCheckUpdate()
{
    // A request still open when the dialog is destroyed is aborted and its reply released.
    Cancel();
}

void TFormCheckUpdate::SetLang()
{
    const TCheckUpdateModuleStrings &s = m_strings.CheckUpdate;
    setWindowTitle(s.Caption);
    m_lblUserVersion->setText(s.lblUserVersion);
    m_lblLatestVersion->setText(s.lblLatestVersion);
    m_btnCheckNow->setText(s.CheckNow);
    m_btnDownload->setText(s.btnDownload);
    m_btnDownload->setToolTip(s.GoToDownloadPage);
    m_btnDownload->setAccessibleDescription(s.GoToDownloadPage);
    m_btnClose->setText(s.actClose);
    m_memo->setAccessibleName(s.Caption);
    // Screen readers name each value after its caption, trimmed and without trailing dots.
    m_lblUserVersionValue->setAccessibleName(WithoutDots(s.lblUserVersion.trimmed()));
    m_lblLatestVersionValue->setAccessibleName(WithoutDots(s.lblLatestVersion.trimmed()));
}

QString TFormCheckUpdate::Translated(const QString &text) const
{
    // The strings hold a backslash followed by n where a line break belongs, so "a\nb" written
    // that way becomes two lines.
    QString lines = text;
    return lines.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

void TFormCheckUpdate::ShowStatus(const QString &text, const TStatusColors &colors)
{
    QPalette palette = m_memo->palette();
    palette.setColor(QPalette::Base, colors.Background);
    palette.setColor(QPalette::Text, colors.Font);
    m_memo->setPalette(palette);
    m_memo->setPlainText(text);
}

void TFormCheckUpdate::ClearStatus()
{
    // Download appears again only when Finish sees UpdateAvailable.
    m_status = TUpdateStatus::None;
    ShowStatus(QString(), NeutralColors(this));
    m_btnDownload->hide();
}

void TFormCheckUpdate::ShowAndCheck()
{
    show();
    raise();
    activateWindow();
    // A second call while a check runs neither clears its text nor schedules another.
    if (IsChecking())
        return; // the check under way goes on showing its text
    ClearStatus();
    m_startTimer.start();
}

QUrl TFormCheckUpdate::CheckUrl() const
{
    return UpdateCheckUrl(m_params.UpdateCheckURL);
}

void TFormCheckUpdate::CheckNow()
{
    // Stopping the start timer means that a click before the delayed check fires sends only one
    // request.
    m_startTimer.stop();
    if (IsChecking())
        return;
    ClearStatus();
    m_lblLatestVersionValue->clear();
    m_btnCheckNow->setEnabled(false);
    ShowStatus(Translated(m_strings.CheckUpdate.CheckingUpdates), NeutralColors(this));
    m_answer.clear();
    m_lastAnswer.clear();

    const QUrl url = CheckUrl();
    // An address that is not a web address ends the check at once with the result for an empty
    // answer, the same as a network failure or a timeout.
    if (!IsWebAddress(url)) {
        Finish(EvaluateUpdateAnswer({}, AppInfo::Version()));
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      AppInfo::Name() + u'/' + AppInfo::Version() + QStringLiteral(" (Linux)"));
    request.setRawHeader("Accept", "*/*");
    // The answer is neither read from nor saved to the cache, so each check sees what the server
    // sends now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    m_reply = m_net->get(request);
    // Qt keeps no more than this in memory, whatever the server sends.
    m_reply->setReadBufferSize(UpdateAnswerLimit);
    connect(m_reply, &QIODevice::readyRead, this, &TFormCheckUpdate::ReadSome);
    connect(m_reply, &QNetworkReply::finished, this, &TFormCheckUpdate::ReplyFinished);
    m_timeout.start();
}

void TFormCheckUpdate::ReadSome()
{
    if (!m_reply)
        return;
    // Reads no more than the room left. For example, when 10 bytes short of the limit it reads at
    // most 10, so m_answer never passes UpdateAnswerLimit. A full answer is judged as it stands,
    // cut at the limit.
    m_answer += m_reply->read(UpdateAnswerLimit - m_answer.size());
    if (m_answer.size() < UpdateAnswerLimit)
        return;
    // The rest of the answer is never read: the request ends here.
    Cancel();
    Finish(EvaluateUpdateAnswer(m_answer, AppInfo::Version()));
}

void TFormCheckUpdate::ReplyFinished()
{
    if (!m_reply)
        return;
    // Counts as failed only when Qt reports an error and no HTTP status came back. Otherwise the
    // bytes ReadSome has not yet taken are added, again within the limit.
    const bool failed = m_reply->error() != QNetworkReply::NoError &&
                        m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull();
    if (!failed)
        m_answer += m_reply->read(UpdateAnswerLimit - m_answer.size());
    // Cancel runs before Finish. It stops the timeout and drops the reply, so no later signal or
    // timer ends the same check a second time.
    Cancel();
    // A network failure (no host, refused, reset) leaves no answer; an error page of the server
    // is an answer that names no version.
    Finish(EvaluateUpdateAnswer(failed ? QByteArray() : m_answer, AppInfo::Version()));
}

void TFormCheckUpdate::TimedOut()
{
    // The timer may fire after the check has already ended.
    if (!IsChecking())
        return;
    Cancel();
    Finish(EvaluateUpdateAnswer({}, AppInfo::Version()));
}

// May be called at any time and more than once, and it also stops a pending delayed check. m_reply
// is cleared and the reply's signals to this dialog are cut before abort(), so the finished signal
// that abort() sends never reaches ReplyFinished. deleteLater is used because this may run inside
// one of the reply's own signals.
void TFormCheckUpdate::Cancel()
{
    m_timeout.stop();
    m_startTimer.stop();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    m_btnCheckNow->setEnabled(true);
}

void TFormCheckUpdate::Finish(const TUpdateCheckResult &result)
{
    const TCheckUpdateModuleStrings &s = m_strings.CheckUpdate;
    m_btnCheckNow->setEnabled(true);
    m_status = result.Status;
    // Keeps the server's text. Only UpdateAvailable shows the Download button, and None leaves the
    // screen as it is.
    m_lastAnswer = result.ResponseText;
    switch (result.Status) {
    case TUpdateStatus::ConnectionFailed:
        ShowStatus(Translated(s.ConnectionFailed), StatusFailed);
        break;
    case TUpdateStatus::CannotCheck:
        ShowStatus(Translated(s.CannotCheck), StatusFailed);
        break;
    case TUpdateStatus::NoUpdates:
        m_lblLatestVersionValue->setText(result.LastVersion);
        ShowStatus(Translated(s.NoUpdates), NeutralColors(this));
        break;
    case TUpdateStatus::UpdateAvailable:
        m_lblLatestVersionValue->setText(result.LastVersion);
        ShowStatus(Translated(s.UpdatesAvailable) + QStringLiteral("\n\nLatestVersion=") +
                       result.LastVersion + QStringLiteral("\nReleaseDate=") + result.ReleaseDate,
                   StatusUpdateAvailable);
        m_btnDownload->show();
        break;
    case TUpdateStatus::None:
        break;
    }
    // Emitted for every ending: the reply finishing, the size limit, the timeout, or an address
    // that is not a web address.
    Q_EMIT CheckFinished(result.Status);
}

QString TFormCheckUpdate::StatusText() const
{
    return m_memo->toPlainText();
}

QString TFormCheckUpdate::LatestVersionText() const
{
    return m_lblLatestVersionValue->text();
}

void TFormCheckUpdate::Download()
{
    const QUrl page(AppInfo::DownloadPage());
    // The download page opens only when it is a web address.
    if (IsWebAddress(page))
        m_openUrl(page);
}

void TFormCheckUpdate::closeEvent(QCloseEvent *event)
{
    Cancel();
    QDialog::closeEvent(event);
}

void TFormCheckUpdate::hideEvent(QHideEvent *event)
{
    // Hiding ends any request as closing does, so a window out of sight never keeps a request
    // running or fires a delayed check.
    Cancel();
    QDialog::hideEvent(event);
}
