#pragma once

#include "settings/LangIniList.h"

#include <QDialog>
#include <QKeySequence>
#include <QStringList>

class TSession;
class TFileGrid;
class QAction;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The options window: the look and behaviour of the file list, the analysis of added files,
// chapter splitting, the language, the visual style, the conversion's parallelism and the
// desktop shortcut. Every change takes effect at once (in the grid, the session's window state
// and its application parameters); the settings file keeps them when the program closes. It is
// not modal; Esc, "Close" and the key that opened it hide it.
class TFormOptions : public QDialog
{
    Q_OBJECT
public:
    TFormOptions(TSession &session, TFileGrid &grid, QWidget *parent = nullptr);

    // After the session's start: the language and style lists, the texts, the controls.
    void Start();

    // The key of the main window's "Options..." action: it also closes this window.
    void SetOpenShortcut(const QKeySequence &keys);
    // The style names: "Windows" (the native look) first, then the others in the order given
    // (TVisualStyles::Names); the list selects the active style.
    void SetStyleNames(const QStringList &names);
    // The styles of a styles folder ("Windows" and the valid "*.qss" files, sorted).
    static QStringList StyleNamesInFolder(const QString &folder);
    // Where the desktop shortcut goes (default: the user's desktop, DesktopFolder()).
    void SetDesktopFolder(const QString &folder);

    // Texts of the current language.
    void SetLang();
    // The controls show the grid and the parameters as they are now.
    void InitControls();

Q_SIGNALS:
    // The session's strings hold another language now: every window takes its texts again.
    void LanguageChosen();
    // The user chose a visual style (already stored as the style name).
    void StyleChosen(const QString &name);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateWidgets();
    void ConnectWidgets();
    void InitCbLanguage();
    void InitCbSimultaneous();
    void ApplyLook();
    void CreateShortcut();
    void UpdateShortcutButton();

    TSession &m_session;
    TFileGrid &m_grid;
    TLangIniList m_languages;
    QStringList m_styleNames;
    QString m_desktopFolder;
    bool m_updating = false;
    bool m_placed = false;

    QAction *m_actClose = nullptr;
    QKeySequence m_openKeys;
    QGroupBox *m_pnFileList = nullptr;
    QLabel *m_lblFontName = nullptr;
    QFontComboBox *m_cbFont = nullptr;
    QLabel *m_lblFontSize = nullptr;
    QSpinBox *m_udFontSize = nullptr;
    QLabel *m_lblRowHeight = nullptr;
    QSpinBox *m_udRowHeight = nullptr;
    QCheckBox *m_chRowMoving = nullptr;
    QCheckBox *m_chColumnMoving = nullptr;
    QCheckBox *m_chGridLines = nullptr;
    QCheckBox *m_chFooter = nullptr;
    QCheckBox *m_chRowIndicator = nullptr;
    QCheckBox *m_chIconClickOpen = nullptr;
    QLabel *m_lblFileAnalysis = nullptr;
    QComboBox *m_cbFileAnalysis = nullptr;
    QCheckBox *m_chSplitChapters = nullptr;
    QGroupBox *m_gbLanguage = nullptr;
    QComboBox *m_cbLanguage = nullptr;
    QLabel *m_lblVisualStyle = nullptr;
    QComboBox *m_cbVisualStyles = nullptr;
    QGroupBox *m_gbConversion = nullptr;
    QLabel *m_lblSimultaneous = nullptr;
    QComboBox *m_cbSimultaneous = nullptr;
    QCheckBox *m_chAcceptAll = nullptr;
    QPushButton *m_btnShortcut = nullptr;
    QPushButton *m_btnOK = nullptr;
};
