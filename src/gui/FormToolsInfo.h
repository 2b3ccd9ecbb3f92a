#pragma once

#include "gui/FormErrors.h"
#include "settings/AppParams.h"

#include <QDialog>
#include <QHash>
#include <QThreadPool>

class TAppStrings;
class QAction;
class QLabel;
class QPlainTextEdit;

// The tools report (paths, sizes, CRC-32, binary types and versions of ffmpeg, ffplay, ffprobe,
// the MediaInfo library and the ffmpeg libraries beside ffmpeg) in a read-only text box, with Copy
// and Save.... The report is built on a worker each time the window is asked for it.
class TFormToolsInfo : public QDialog
{
    Q_OBJECT
public:
    TFormToolsInfo(const TAppStrings &strings, const TAppParams &params, TFormErrorsHooks hooks,
                   QWidget *parent = nullptr);
    ~TFormToolsInfo() override;

    void SetLang();
    // Builds the report for the tools on a worker and shows the window.
    void ShowReport(const TToolPaths &tools);
    bool IsReading() const { return m_reading; }
    QString ReportText() const;
    QPlainTextEdit *Memo() const { return m_memo; }
    QAction *Action(const QString &name) const { return m_actions.value(name); }
    void CopyToClipboard();
    void Save();

Q_SIGNALS:
    void ReportShown();

private:
    QAction *NewAction(const char *name, const QKeySequence &keys = {});
    void WriteReport(const QString &fileName);

    const TAppStrings &m_strings;
    TFormErrorsHooks m_hooks;
    QHash<QString, QAction *> m_actions;
    QPlainTextEdit *m_memo = nullptr;
    QLabel *m_lblStatus = nullptr;
    bool m_reading = false;
    int m_request = 0;
    QString m_saveFolder;
    QThreadPool m_pool; // last: its destructor waits for a running report
};
