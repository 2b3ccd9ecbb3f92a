/*
 * Builds the command-line window: a read-only monospace box on a light yellow background above a
 * status strip with Copy and Close buttons. ShowCommand numbers each request, drops any
 * composition still waiting in the single-thread pool and runs ComposeRowCommand on a worker. The
 * result comes back to the GUI thread through a queued call and is shown by Shown only if no newer
 * request was made meanwhile. SetLang re-applies the texts and the status that matches m_composing
 * or m_invalid.
 */
#include "gui/FormCmdLine.h"

#include "gui/ActionButton.h"
#include "gui/MonospaceFont.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormCmdLine::TFormCmdLine(const TAppStrings &strings, const TAppParams &params, QWidget *parent)
    : QDialog(parent), m_strings(strings)
{
    // One worker thread means compositions run one after another; with m_pool.clear() in
    // ShowCommand at most one is waiting behind the one running.
    m_pool.setMaxThreadCount(1);
    setObjectName(QStringLiteral("FormCmdLine"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(500, 150);
    resize(744, 177);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("me"));
    m_memo->setReadOnly(true);
    m_memo->setFrameShape(QFrame::NoFrame);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setFont(MonospaceFont(params.MonospaceFont));
    // Light yellow, with dark text whatever the style.
    QPalette p = m_memo->palette();
    p.setColor(QPalette::Base, QColor(253, 250, 225));
    p.setColor(QPalette::Text, QColor(20, 20, 20));
    m_memo->setPalette(p);

    QAction *copy = NewAction("actCopy");
    QAction *close = NewAction("actClose");
    QAction *esc = NewAction("actEsc", QKeySequence(Qt::Key_Escape));
    connect(copy, &QAction::triggered, this, &TFormCmdLine::CopyToClipboard);
    connect(close, &QAction::triggered, this, &QWidget::close);
    connect(esc, &QAction::triggered, this, &QWidget::close);

    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(6, 0, 6, 0);
    strip->addWidget(m_lblStatus, 1);
    strip->addWidget(NewActionButton(this, "btnCopy", copy));
    QPushButton *closeButton = NewActionButton(this, "btnClose", close);
    closeButton->setDefault(true);
    strip->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_memo, 1);
    layout->addLayout(strip);
    SetLang();
    // Copy stays disabled until Shown receives a command with non-empty text; SetLang never
    // changes it.
    copy->setEnabled(false);
}

TFormCmdLine::~TFormCmdLine() = default;

QAction *TFormCmdLine::NewAction(const char *name, const QKeySequence &keys)
{
    return NewWindowAction(this, m_actions, name, keys);
}

void TFormCmdLine::SetLang()
{
    setWindowTitle(m_strings.Main.CommandLineInfo);
    m_memo->setAccessibleName(m_strings.Main.CommandLineInfo);
    QAction *copy = Action(QStringLiteral("actCopy"));
    copy->setText(m_strings.CommandLine.CmdLineCopy);
    copy->setToolTip(m_strings.CommandLine.CmdLineCopyHint);
    QAction *close = Action(QStringLiteral("actClose"));
    close->setText(m_strings.Errors.actClose);
    close->setToolTip(m_strings.Errors.actClose);
    // Only the composing and invalid-settings states are re-translated; a status taken from
    // command.Message is left as it was.
    if (m_composing)
        m_lblStatus->setText(m_strings.CommandLine.CmdLineComposing);
    else if (m_invalid)
        m_lblStatus->setText(m_strings.CommandLine.CmdLineInvalidSettings);
}

void TFormCmdLine::ShowCommand(const TRowCommandRequest &request)
{
    // The number is captured by value, so a result whose number no longer equals m_request is
    // dropped: with requests 3 and 4 in quick succession, a running composition for 3 reports 3 !=
    // 4 and is ignored.
    const int request_ = ++m_request;
    m_composing = true;
    m_lblStatus->setText(m_strings.CommandLine.CmdLineComposing);
    // clear removes only compositions not yet started; one already running finishes and is
    // filtered by its request number.
    m_pool.clear();
    // The request is captured by copy, so the worker keeps its own data whatever the caller does
    // with the original.
    m_pool.start([this, request_, request] {
        const TRowCommand command = ComposeRowCommand(request);
        // The queued call with this as context runs on the window's thread, where widgets may be
        // touched, and is dropped if the window is gone.
        QMetaObject::invokeMethod(
            this,
            [this, request_, command] {
                if (request_ == m_request)
                    Shown(command);
            },
            Qt::QueuedConnection);
    });
}

void TFormCmdLine::Shown(const TRowCommand &command)
{
    // m_invalid is kept so a later SetLang can re-translate the invalid-settings status.
    m_composing = false;
    m_invalid = command.InvalidSettings;
    m_memo->setPlainText(command.Text);
    QString status;
    // A message from the composition wins over the generic invalid-settings text; with neither,
    // the status is cleared.
    if (!command.Message.isEmpty())
        status = command.Message;
    else if (command.InvalidSettings)
        status = m_strings.CommandLine.CmdLineInvalidSettings;
    m_lblStatus->setText(status);
    Action(QStringLiteral("actCopy"))->setEnabled(!command.Text.isEmpty());
    Q_EMIT CommandShown();
}

QString TFormCmdLine::CommandText() const
{
    return m_memo->toPlainText();
}

void TFormCmdLine::CopyToClipboard()
{
    const QString text = CommandText();
    // An empty box leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}
