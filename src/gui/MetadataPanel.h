#pragma once

#include "convert/TagWriting.h"
#include "gui/CollapsiblePanel.h"

class TAppStrings;
struct TControlItemLists;
struct TControlStates;
struct TMetadataControls;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The metadata panel under the file list ("fpTag"): the metadata mode, the ten tag fields, the
// tag kinds and the copy, paste and clear buttons. Its widgets show and edit the metadata part of
// the session's control record, and the "Copy cover" choice (copyCover, which profiles carry).
class TMetadataPanel : public TCollapsiblePanel
{
    Q_OBJECT
public:
    TMetadataPanel(TMetadataControls &controls, bool &copyCover, QWidget *parent = nullptr);

    void SetLang(const TAppStrings &strings, const TControlItemLists &items);
    // The record into the widgets.
    void LoadFromControls();
    void ApplyStates(const TControlStates &states);
    bool TagBufferFilled() const { return m_buffer.Filled(); }
    QAction *Action(const QString &name) const;

protected:
    void changeEvent(QEvent *event) override;

Q_SIGNALS:
    // A value that the enabling rules read has changed.
    void ControlsChanged();

private:
    void CreateWidgets();
    void ConnectWidgets();
    void CopyTags();
    void PasteTags();
    void ClearTags();
    void UpdateLinkColour();

    TMetadataControls &m_c;
    bool &m_copyCover;
    TTagBuffer m_buffer;
    bool m_updating = false;

    QLabel *m_lblTagSettings = nullptr;
    QComboBox *m_cbTagSettings = nullptr;
    QLabel *m_lblArtist = nullptr;
    QLineEdit *m_edArtist = nullptr;
    QLabel *m_lblAlbum = nullptr;
    QLineEdit *m_edAlbum = nullptr;
    QLabel *m_lblTitle = nullptr;
    QLineEdit *m_edTitle = nullptr;
    QToolButton *m_btnFileName = nullptr;
    QLabel *m_lblYear = nullptr;
    QLineEdit *m_edYear = nullptr;
    QLabel *m_lblTrackNo = nullptr;
    QLineEdit *m_edTrackNo = nullptr;
    QLabel *m_lblTrackSep = nullptr;
    QLineEdit *m_edTrackCount = nullptr;
    QCheckBox *m_chAutoNumbering = nullptr;
    QLabel *m_lblGenre = nullptr;
    QComboBox *m_cbGenres = nullptr;
    QCheckBox *m_chAddEncoderInfo = nullptr;
    QCheckBox *m_chCopyCover = nullptr;
    QLabel *m_lblComment = nullptr;
    QPlainTextEdit *m_meComment = nullptr;
    QLabel *m_lblMP3Tags = nullptr;
    QComboBox *m_cbMP3Tags = nullptr;
    QLabel *m_lblAACTags = nullptr;
    QComboBox *m_cbAACTags = nullptr;
    QAction *m_actCopy = nullptr;
    QAction *m_actPaste = nullptr;
    QAction *m_actClear = nullptr;
    QToolButton *m_btnCopy = nullptr;
    QToolButton *m_btnPaste = nullptr;
    QToolButton *m_btnClear = nullptr;
    QLabel *m_lblTagsLibrary = nullptr;
};
