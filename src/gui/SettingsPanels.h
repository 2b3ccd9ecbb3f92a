#pragma once

#include <QPointer>
#include <QThreadPool>
#include <QWidget>
#include <functional>

class TSession;
class TCollapsiblePanel;
class TMetadataPanel;
class TProfileCombo;
class TFormListFileEdit;
struct TControlStates;
struct TVideoFileInfo;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QScrollArea;
class QSlider;
class TLoudnessControls;
class QSpinBox;
class QToolButton;
class TTextViewer;

// File dialogs of the panels. Each may return before the user answers; done runs only when a
// file or folder was chosen. Tests answer at once; the defaults open the desktop's dialogs
// without a nested event loop.
struct TPanelDialogs
{
    using TDone = std::function<void(const QString &path)>;
    std::function<void(QWidget *parent, const QString &caption, const QString &dir,
                       const QString &filter, TDone done)>
        OpenFile;
    // Asks before overwriting.
    std::function<void(QWidget *parent, const QString &caption, const QString &dir,
                       const QString &filter, const QString &defaultSuffix, TDone done)>
        SaveFile;
    std::function<void(QWidget *parent, const QString &caption, const QString &dir, TDone done)>
        ChooseFolder;
};

// The settings panel on the right of the main window: a strip with the collapse and navigation
// buttons over the collapsible panels "Output", "Profile", "Audio settings" and "Additional
// settings". It also makes the metadata panel, which the window docks under the file list. The
// widgets show and edit the session's control record: a change of a widget writes the record and
// emits ControlsChanged (the window then runs the enabling rules and hands their result to
// ApplyStates); LoadFromControls shows the record again after code changed it.
class TSettingsPanels : public QWidget
{
    Q_OBJECT
public:
    explicit TSettingsPanels(TSession &session, QWidget *parent = nullptr);
    ~TSettingsPanels() override;

    TMetadataPanel *MetadataPanel() const { return m_tagPanel; }
    void SetDialogs(TPanelDialogs dialogs);

    // After the session's start: the profile list, the panels' stored states, the record.
    void Start();
    // Texts, hints and item lists of the current language.
    void SetLang();
    void LoadFromControls();
    // The folder box shows where the next run writes: the folder of the mode (for "the same as
    // the input", the focused row's), or the user's own folder in the custom mode.
    // "Info": the bit-rate table in a window of the program's own.
    void ShowBitratesInfo();
    void ShowOutputFolder(const QString &focusedRowFolder);
    void ApplyStates(const TControlStates &states);
    bool TagBufferFilled() const;

    // The profile actions of the window's menu.
    void LoadProfileDialog();
    void SaveProfileDialog();
    void SetDefaultEncoderSettings();
    // Refills the profile list from the profiles folder (item 0 selected, nothing loaded).
    void GetProfiles();
    TProfileCombo *ProfileList() const { return m_cbProfile; }

    // The list button and actEditOutputDirList: the output-folder list in its editor, shown
    // window-modal; OK writes the list file and refills the output-folder box.
    void EditOutputDirList();
    TFormListFileEdit *DirListEditor() const { return m_dirListEditor; }

    // Refills the audio-track list from the file of the newly focused row (analysed off this
    // thread); an empty path (no valid row) leaves the list alone.
    void UpdateCbAudioTrackNo(const QString &fileName);
    // True while an analysis for the audio-track list is under way.
    bool IsReadingAudioTracks() const { return m_trackRequest != m_trackDone; }

    bool IsCollapsed() const { return m_collapsed; }
    void ToggleCollapsed();
    void ShowPanel(int panel); // 0 output, 1 profile, 2 audio, 3 additional
    void ExpandAll(bool expanded);
    TCollapsiblePanel *Panel(int panel) const;
    QAction *Action(const QString &name) const;

Q_SIGNALS:
    void ControlsChanged();
    void Warning(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *CreateStrip();
    QWidget *CreateOutputPanel();
    QWidget *CreateProfilePanel();
    QWidget *CreateAudioPanel();
    QWidget *CreateAdditionalPanel();
    void CreateActions();
    void ConnectWidgets();
    void ApplyCollapsed();
    void ApplyToggleTexts();
    void ChooseProfile(int item);
    void BrowseOutDir();
    void DirListEditorFinished(int result);
    // The widgets into the record; notify: emit ControlsChanged.
    void StoreControls(bool notify = true);
    void SyncBitrateItems(int format);
    void AudioTracksArrived(int request, const TVideoFileInfo &info);
    QString ProfileFilter() const;
    QAction *NewAction(const char *name, const QKeySequence &keys = {});

    TSession &m_session;
    TPanelDialogs m_dialogs;
    TMetadataPanel *m_tagPanel = nullptr;
    TFormListFileEdit *m_dirListEditor = nullptr; // made on first use
    bool m_updating = false;
    bool m_collapsed = false;
    QList<QAction *> m_actions;
    QThreadPool m_trackPool;
    int m_trackRequest = 0;
    int m_trackDone = 0;

    QWidget *m_strip = nullptr;
    QToolButton *m_btnShowHide = nullptr;
    QList<QToolButton *> m_stripButtons; // hidden while collapsed
    QScrollArea *m_scroll = nullptr;
    QList<TCollapsiblePanel *> m_panels;

    QLabel *m_lblOutDirMode = nullptr;
    QComboBox *m_cbOutDirMode = nullptr;
    QComboBox *m_cbOutDir = nullptr;
    QToolButton *m_btnBrowse = nullptr;
    QToolButton *m_btnOutDirList = nullptr;
    QLabel *m_lblOutputExists = nullptr;
    QComboBox *m_cbOutputExists = nullptr;
    QCheckBox *m_chKeepDates = nullptr;

    TProfileCombo *m_cbProfile = nullptr;

    QLabel *m_lblOutputFormat = nullptr;
    QComboBox *m_cbOutputFormat = nullptr;
    QLabel *m_lblBitrateMode = nullptr;
    QComboBox *m_cbBitrateMode = nullptr;
    QLabel *m_lblPreset = nullptr;
    QComboBox *m_cbPresets = nullptr;
    QLabel *m_lblBitrate = nullptr;
    QComboBox *m_cbAudioBitrate = nullptr;
    // The hints of the bit-rate controls in the current language; a format they do not apply to
    // puts its reason in their place.
    struct
    {
        QString BitrateMode;
        QString Presets;
        QString Bitrate;
    } m_ownHints;
    QLabel *m_lblKbits = nullptr;
    QToolButton *m_btnInfo = nullptr;
    QString m_focusedRowFolder; // for the folder box in the mode "the same as the input"
    QPointer<TTextViewer> m_bitratesViewer; // the "Info" window, made when first asked for
    QLabel *m_lblSampling = nullptr;
    QComboBox *m_cbAudioSampling = nullptr;
    QLabel *m_lblHz = nullptr;
    QLabel *m_lblChannels = nullptr;
    QComboBox *m_cbAudioChannels = nullptr;
    QGroupBox *m_gbAudioTrack = nullptr;
    QComboBox *m_cbAudioTrackNo = nullptr;
    QLabel *m_lblVolume = nullptr;
    QSlider *m_tbAudioVolume = nullptr;
    QLabel *m_lblVolumeValue = nullptr;
    TLoudnessControls *m_loudness = nullptr;

    QLabel *m_lblAfterConversion = nullptr;
    QComboBox *m_cbAfterConversion = nullptr;
    QGroupBox *m_gbRange = nullptr;
    QCheckBox *m_chTimeStart = nullptr;
    QCheckBox *m_chTimeEnd = nullptr;
    QList<QSpinBox *> m_timeStart; // hours, minutes, seconds, milliseconds
    QList<QSpinBox *> m_timeEnd;
    QList<QLabel *> m_timeLabels; // "Hours:", "Min.:", "Sec.:", "Millisec.:"
};
