/*
 * Builds the errors window over a shared TErrorLog and keeps both in step in each direction: the
 * log's change handler calls Refresh, which rewrites the box, and text typed into the box goes
 * back to the log through SetLines, with m_refreshing stopping Refresh's own setPlainText from
 * echoing back. RunFinished keeps a copy of a failing run's lines, so when a later run leaves the
 * log empty the box still shows them under a dated heading. Saving and warnings go through
 * TFormErrorsHooks, with non-blocking desktop dialogs for members left empty, and the saved file
 * is the box's text.
 */
#include "gui/FormErrors.h"

#include "convert/ErrorLog.h"
#include "gui/ActionButton.h"
#include "gui/MonospaceFont.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// False for an empty path, for a path that is not a directory and for one the process cannot write
// to.
bool IsWritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return !folder.isEmpty() && info.isDir() && info.isWritable();
}

} // namespace

TFormErrorsHooks WithDesktopDefaults(TFormErrorsHooks hooks)
{
    // Each member is filled only when empty, so a caller can replace one and keep the desktop's
    // other.
    if (!hooks.SaveFile)
        hooks.SaveFile = [](QWidget *p, const QString &caption, const QString &file,
                            const QString &filter, const QString &suffix,
                            TFormErrorsHooks::TSaveDone done) {
            auto *dialog = new QFileDialog(p, caption, file, filter);
            // open() with WA_DeleteOnClose returns at once and the dialog deletes itself when
            // closed, so the event loop keeps running.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setDefaultSuffix(suffix);
            // fileSelected is emitted only on accept, so a cancel never calls done; p as context
            // ends the connection if the parent goes first.
            QObject::connect(dialog, &QFileDialog::fileSelected, p, std::move(done));
            dialog->open();
        };
    if (!hooks.Warning)
        hooks.Warning = [](QWidget *p, const QString &caption, const QString &text) {
            auto *box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, p);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        };
    return hooks;
}

TFormErrors::TFormErrors(TErrorLog &log, const TAppStrings &strings, const TAppParams &params,
                         TFormErrorsHooks hooks, QWidget *parent)
    : QDialog(parent), m_log(log), m_strings(strings), m_params(params), m_hooks(std::move(hooks))
{
    // Fills whichever members the caller left empty, after the move into m_hooks.
    m_hooks = WithDesktopDefaults(std::move(m_hooks));

    setObjectName(QStringLiteral("FormErrors"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(400, 200);
    resize(646, 349);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("me"));
    m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setFont(MonospaceFont(m_params.MonospaceFont));
    // textChanged fires both for typing and for Refresh's setPlainText; m_refreshing tells the two
    // apart so a refresh is not written back into the log.
    connect(m_memo, &QPlainTextEdit::textChanged, this, [this] {
        if (m_refreshing)
            return;
        // What is saved is what the box shows, edits included.
        const QString text = m_memo->toPlainText();
        // An empty box becomes an empty list, not one empty line: splitting "" on '\n' would give
        // [""].
        m_log.SetLines(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
    });

    QAction *copy = NewAction("actCopyCommand");
    QAction *clear = NewAction("actClearLog");
    QAction *save = NewAction("actSaveLog", QKeySequence::Save);
    QAction *close = NewAction("actClose");
    QAction *esc = NewAction("actEsc", QKeySequence(Qt::Key_Escape));
    connect(copy, &QAction::triggered, this, &TFormErrors::CopyCommand);
    connect(clear, &QAction::triggered, this, &TFormErrors::ClearLog);
    connect(save, &QAction::triggered, this, &TFormErrors::SaveLog);
    connect(close, &QAction::triggered, this, &QWidget::close);
    connect(esc, &QAction::triggered, this, &QWidget::close);

    // The bottom strip: the command button on the left, the log's buttons on the right.
    auto *strip = new QHBoxLayout;
    strip->addWidget(NewActionButton(this, "btnCopyCommand", copy));
    strip->addStretch(1);
    strip->addWidget(NewActionButton(this, "btnClearLog", clear));
    strip->addWidget(NewActionButton(this, "btnSaveLog", save));
    QPushButton *closeButton = NewActionButton(this, "btnClose", close);
    closeButton->setDefault(true);
    strip->addWidget(closeButton);

    m_runLabel = new QLabel(this);
    m_runLabel->setObjectName(QStringLiteral("lblLastRun"));
    m_runLabel->setWordWrap(true);
    m_runLabel->setContentsMargins(6, 4, 6, 2);
    // The label's mnemonic moves the focus to the box.
    m_runLabel->setBuddy(m_memo);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_runLabel);
    layout->addWidget(m_memo, 1);
    strip->setContentsMargins(6, 0, 6, 0);
    layout->addLayout(strip);

    // Starts in the user's Documents folder when it is writable, else the home folder; WriteLog
    // moves it to the folder of each successful save.
    m_saveFolder = DefaultFolder();
    // The log calls Refresh on each change; the destructor clears this handler so the log never
    // calls into a destroyed window.
    m_log.SetChangedHandler([this] { Refresh(); });
    SetLang();
    Refresh();
}

TFormErrors::~TFormErrors()
{
    m_log.SetChangedHandler({});
}

QAction *TFormErrors::NewAction(const char *name, const QKeySequence &keys)
{
    return NewWindowAction(this, m_actions, name, keys);
}

void TFormErrors::SetLang()
{
    const TErrorsModuleStrings &e = m_strings.Errors;
    setWindowTitle(e.Caption);
    const auto set = [this](const char *name, const QString &caption, const QString &hint = {}) {
        QAction *action = Action(QLatin1String(name));
        action->setText(caption);
        // An action without its own hint gets its caption, passed through WithoutTrailingDots, as
        // tooltip.
        action->setToolTip(hint.isEmpty() ? WithoutTrailingDots(caption) : hint);
    };
    set("actCopyCommand", e.actCopyCommand, e.hntCopyCommand);
    set("actClearLog", e.actClearLog);
    set("actSaveLog", e.actSaveLog);
    set("actClose", e.actClose);
    m_memo->setPlaceholderText(e.NoErrorsInLastRun);
    m_memo->setAccessibleName(e.Caption);
    // Refresh rebuilds the heading in the new language.
    Refresh();
}

void TFormErrors::ShowWindow(bool modal)
{
    const Qt::WindowModality modality = modal ? Qt::ApplicationModal : Qt::NonModal;
    // The modality of a shown window takes effect when it is shown again.
    if (isVisible() && windowModality() != modality)
        hide();
    setWindowModality(modality);
    show();
    raise();
    activateWindow();
}

void TFormErrors::RunFinished(const QDateTime &startedAt)
{
    // A run without errors leaves m_lastErrors untouched, so the last failing run stays available
    // for Refresh.
    if (m_log.Lines().isEmpty())
        return;
    m_lastErrors = m_log.Lines();
    m_lastErrorsStart = startedAt;
    Refresh();
}

void TFormErrors::Refresh()
{
    const TErrorsModuleStrings &e = m_strings.Errors;
    // Empty while no failing run has been recorded.
    const QString runDate = m_lastErrorsStart.isValid()
                                ? QLocale().toString(m_lastErrorsStart, QLocale::ShortFormat)
                                : QString();
    const QStringList &current = m_log.Lines();
    // The earlier run's lines are shown only while the log itself is empty.
    const bool showEarlier = current.isEmpty() && !m_lastErrors.isEmpty();
    QString heading;
    // With lines in the log, a heading appears only while they equal the recorded run's lines:
    // after RunFinished copies 5 lines the heading shows, and editing one line in the box changes
    // the log through SetLines, so the lists differ and the heading goes.
    if (!current.isEmpty())
        heading = current == m_lastErrors ? FormatMsg(e.LastRunWithErrors, runDate) : QString();
    else if (showEarlier)
        heading = e.NoErrorsInLastRun + QLatin1Char(' ') + FormatMsg(e.LastRunWithErrors, runDate);
    else
        heading = e.NoErrorsInLastRun;
    m_runLabel->setText(heading);
    m_runLabel->setVisible(!heading.isEmpty());

    m_refreshing = true;
    m_memo->setPlainText((showEarlier ? m_lastErrors : current).join(QLatin1Char('\n')));
    // The cursor moves to the end so the newest entries are in view.
    m_memo->moveCursor(QTextCursor::End);
    m_refreshing = false;
    // Copy command is re-evaluated on every refresh, so it follows each change of the log.
    UpdateActions();
}

void TFormErrors::UpdateActions()
{
    Action(QStringLiteral("actCopyCommand"))->setEnabled(m_log.HasCommands());
}

QString TFormErrors::SelectedCommand() const
{
    // Each block of the plain-text box is one '\n'-separated line, so the cursor's block number
    // indexes this list; EntryNumberAt maps that line to its entry number.
    const QStringList lines = m_memo->toPlainText().split(QLatin1Char('\n'));
    const int number = TErrorLog::EntryNumberAt(lines, m_memo->textCursor().blockNumber());
    const QString command = m_log.EntryCommand(number);
    // Falls back to the last entry that has a command when the entry at the cursor has none.
    return command.isEmpty() ? m_log.EntryCommand(m_log.LastCommandEntry()) : command;
}

void TFormErrors::CopyCommand()
{
    const QString command = SelectedCommand();
    if (!command.isEmpty())
        QGuiApplication::clipboard()->setText(command);
}

void TFormErrors::ClearLog()
{
    // The saved copy is cleared first; otherwise Refresh would show the earlier run again once the
    // log is empty.
    m_lastErrors.clear();
    m_lastErrorsStart = {};
    m_log.Clear();
}

QString TFormErrors::DefaultFolder() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Documents when writable, else the home folder.
    return IsWritableFolder(documents) ? documents : QDir::homePath();
}

void TFormErrors::SaveLog()
{
    // Both cases of the extension are listed for file systems that tell them apart.
    const QString filter = m_strings.Errors.dlgSaveLogFilter + QStringLiteral(" (*.log *.LOG)");
    const QString proposed = QDir(m_saveFolder).filePath(TErrorLog::DefaultFileName());
    // The dialog's caption is the Save action's text without trailing dots.
    m_hooks.SaveFile(this, WithoutTrailingDots(Action(QStringLiteral("actSaveLog"))->text()),
                     proposed, filter, QStringLiteral("log"), [this](const QString &fileName) {
                         // The callback runs only after the user confirms; an empty name is
                         // ignored.
                         if (!fileName.isEmpty())
                             WriteLog(fileName);
                     });
}

void TFormErrors::WriteLog(const QString &fileName)
{
    // What is written is the box as shown, edits included; an empty box writes no lines.
    const QString text = m_memo->toPlainText();
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    QString error;
    // On failure a warning gives the file name and the error text, and m_saveFolder stays where it
    // was.
    if (!TErrorLog::SaveLinesToFile(lines, fileName, &error)) {
        m_hooks.Warning(this, m_strings.Main.Warning,
                        FormatMsg(m_strings.Errors.CantSaveLog, fileName, error));
        return;
    }
    // The next save proposes the folder of this one.
    m_saveFolder = QFileInfo(fileName).absolutePath();
}
