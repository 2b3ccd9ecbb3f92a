#pragma once

#include "core/FileInfoReport.h"
#include "gui/FormErrors.h"
#include "settings/AppParams.h"

#include <QDialog>
#include <QHash>
#include <QThreadPool>
#include <QUrl>
#include <functional>
#include <memory>

class TAppStrings;
class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;

// Everything the program knows about one input: general data, one audio stream at a time, ffmpeg's
// stream lines, MediaInfo's full report and ffprobe's data as a tree; Copy and Save... give it as a
// text report. The analysis runs on a worker: the window shows that it is working and fills itself
// when the answer arrives; an answer for a file no longer asked for is dropped. Created once by
// the main window, shown or hidden; it follows the list's selection while shown.
class TFormFileInfo : public QDialog
{
    Q_OBJECT
public:
    TFormFileInfo(const TAppStrings &strings, const TAppParams &params, TFormErrorsHooks hooks,
                  std::function<void(const QUrl &)> openUrl, QWidget *parent = nullptr);
    ~TFormFileInfo() override;

    void SetLang();
    // Analyses the file on a worker and fills the window with audio stream 1 when done.
    void ShowFile(const QString &path, const TToolPaths &tools);
    bool IsAnalysing() const { return m_analysing; }
    QString FileName() const;

    // Fills the window from an analysis (audio stream number from 1; below 1 means 1).
    void UpdateList(const std::shared_ptr<const TFileInfoData> &analysed, int audioStreamNo);
    void ClearAll();
    // The text report of what is shown (empty before the first analysis).
    QString GetInfoAsText() const;

    void CopyToClipboard();
    void Save();

    QAction *Action(const QString &name) const { return m_actions.value(name); }

Q_SIGNALS:
    // An analysis has been shown (also one that found nothing).
    void Filled();

private:
    QAction *NewAction(const char *name, const QKeySequence &keys = {});
    QLabel *AddValue(class QFormLayout *form, const char *name);
    void BuildBasicPage(QWidget *page);
    void FillAudio(int index);
    void FillProbeTree();
    void ShowStatus(const QString &text, bool error);
    void WriteReport(const QString &fileName);
    void ApplyColors();

    const TAppStrings &m_strings;
    const TAppParams &m_params;
    TFormErrorsHooks m_hooks;
    std::function<void(const QUrl &)> m_openUrl;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QLabel *> m_values;   // value labels by name ("lblFileSize")
    QHash<QString, QLabel *> m_captions; // caption labels by the value's name
    QLabel *m_lblFileName = nullptr;
    QLabel *m_lblDirectory = nullptr;
    QLabel *m_lblStatus = nullptr;
    QLabel *m_lblDataStreams = nullptr;
    class QGroupBox *m_gbGeneral = nullptr;
    class QGroupBox *m_gbAudio = nullptr;
    QComboBox *m_cbAudioStreamNo = nullptr;
    QTreeWidget *m_ng = nullptr;
    QPlainTextEdit *m_meMediaInfo = nullptr;
    QTreeWidget *m_ngDetails = nullptr;
    QTabWidget *m_pages = nullptr;
    std::shared_ptr<const TFileInfoData> m_data;
    QString m_pendingPath;
    bool m_updating = false; // the window fills its controls: the stream selector stays quiet
    bool m_analysing = false;
    int m_request = 0;
    QString m_saveFolder;
    QThreadPool m_pool; // last: its destructor waits for a running analysis
};
