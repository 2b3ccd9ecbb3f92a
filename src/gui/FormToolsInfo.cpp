/*
 * Shows a read-only report on the tools in a dialog and lets it be copied to the clipboard or
 * saved as text. ShowReport gives each request a new number, builds the report on a one-thread
 * pool and hands the text back to the dialog's thread through a queued call, which drops any
 * result whose number is no longer the newest. Copy and Save stay disabled until a report arrives.
 * Save asks the hooks for a file name, and WriteReport writes the lines, warning on failure and
 * otherwise remembering the folder for the next save.
 */
#include "gui/FormToolsInfo.h"

#include "convert/ErrorLog.h"
#include "core/ToolsInfo.h"
#include "gui/ActionButton.h"
#include "gui/MonospaceFont.h"
#include "settings/AppStrings.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormToolsInfo::TFormToolsInfo(const TAppStrings &strings, const TAppParams &params,
                               TFormErrorsHooks hooks, QWidget *parent)
    : QDialog(parent), m_strings(strings), m_hooks(std::move(hooks))
{
    m_hooks = WithDesktopDefaults(std::move(m_hooks));
    // One worker thread: reports are built one after another, and the clear() in ShowReport can
    // drop a queued one before it starts.
    m_pool.setMaxThreadCount(1);
    setObjectName(QStringLiteral("FormToolsInfo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(480, 300);
    resize(732, 579);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("me"));
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setFont(MonospaceFont(params.MonospaceFont));

    // NewWindowAction keeps each action in m_actions under its name; SetLang and ShowReport look
    // them up again by that name through Action().
    QAction *copy = NewAction("actCopy");
    QAction *save = NewAction("actSave", QKeySequence::Save);
    QAction *close = NewAction("actClose");
    QAction *esc = NewAction("actEsc", QKeySequence(Qt::Key_Escape));
    connect(copy, &QAction::triggered, this, &TFormToolsInfo::CopyToClipboard);
    connect(save, &QAction::triggered, this, &TFormToolsInfo::Save);
    connect(close, &QAction::triggered, this, &QWidget::close);
    connect(esc, &QAction::triggered, this, &QWidget::close);

    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    auto *strip = new QHBoxLayout;
    strip->addWidget(m_lblStatus, 1);
    strip->addWidget(NewActionButton(this, "btnCopy", copy));
    strip->addWidget(NewActionButton(this, "btnSave", save));
    QPushButton *closeButton = NewActionButton(this, "btnClose", close);
    closeButton->setDefault(true);
    strip->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_memo, 1);
    layout->addLayout(strip);
    // Save proposes the home folder until a save succeeds.
    m_saveFolder = QDir::homePath();
    // Must come after the actions exist: SetLang looks each one up by name and calls setText on
    // it.
    SetLang();
    // There is nothing to copy or save before the first report arrives.
    copy->setEnabled(false);
    save->setEnabled(false);
}

TFormToolsInfo::~TFormToolsInfo() = default;

QAction *TFormToolsInfo::NewAction(const char *name, const QKeySequence &keys)
{
    return NewWindowAction(this, m_actions, name, keys);
}

void TFormToolsInfo::SetLang()
{
    const TToolsInfoModuleStrings &t = m_strings.ToolsInfo;
    setWindowTitle(t.Caption);
    m_memo->setAccessibleName(t.Caption);
    const auto set = [this](const char *name, const QString &caption) {
        QAction *action = Action(QLatin1String(name));
        action->setText(caption);
        action->setToolTip(WithoutTrailingDots(caption));
    };
    set("actCopy", t.actCopy);
    set("actSave", t.actSave);
    set("actClose", t.actClose);
    // The status line shows Reading only while a report is being built; otherwise it stays as the
    // result left it.
    if (m_reading)
        m_lblStatus->setText(t.Reading);
}

void TFormToolsInfo::ShowReport(const TToolPaths &tools)
{
    // Each call takes a new number; a worker that finishes after a newer call has its result
    // dropped, so only the latest request's report is shown.
    const int request = ++m_request;
    m_reading = true;
    m_lblStatus->setText(m_strings.ToolsInfo.Reading);
    setCursor(Qt::BusyCursor);
    // Drops a report that is queued but not started; one already running finishes and is discarded
    // by the number check.
    m_pool.clear();
    m_pool.start([this, request, tools] {
        const QString report = ToolsReport(tools);
        // The text is posted to the dialog's thread with a queued call, so the widgets are only
        // touched there.
        QMetaObject::invokeMethod(
            this,
            [this, request, report] {
                if (request != m_request)
                    return;
                m_reading = false;
                unsetCursor();
                m_lblStatus->clear();
                m_memo->setPlainText(report);
                Action(QStringLiteral("actCopy"))->setEnabled(true);
                Action(QStringLiteral("actSave"))->setEnabled(true);
                Q_EMIT ReportShown();
            },
            Qt::QueuedConnection);
    });
    // The window appears at once and shows Reading with a busy cursor until the report comes back.
    show();
    raise();
    activateWindow();
}

QString TFormToolsInfo::ReportText() const
{
    return m_memo->toPlainText();
}

void TFormToolsInfo::CopyToClipboard()
{
    // With an empty memo the clipboard is left as it was.
    if (!ReportText().isEmpty())
        QGuiApplication::clipboard()->setText(ReportText());
}

void TFormToolsInfo::Save()
{
    const QString proposed = QDir(m_saveFolder).filePath(QStringLiteral("Quelvo_Tools.txt"));
    m_hooks.SaveFile(this, WithoutTrailingDots(m_strings.ToolsInfo.actSave), proposed,
                     m_strings.ToolsInfo.dlgSaveFilter + QStringLiteral(" (*.txt *.TXT)"),
                     QStringLiteral("txt"), [this](const QString &fileName) {
                         // An empty name writes nothing.
                         if (!fileName.isEmpty())
                             WriteReport(fileName);
                     });
}

void TFormToolsInfo::WriteReport(const QString &fileName)
{
    QString error;
    // The memo's text is split on newlines and passed as lines; error receives the reason when
    // writing fails.
    if (!TErrorLog::SaveLinesToFile(ReportText().split(QLatin1Char('\n')), fileName, &error)) {
        m_hooks.Warning(this, m_strings.Main.Warning,
                        FormatMsg(m_strings.ToolsInfo.CantSave, fileName, error));
        return;
    }
    // Only a successful save moves the folder that the next Save proposes.
    m_saveFolder = QFileInfo(fileName).absolutePath();
}
