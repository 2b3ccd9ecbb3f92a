#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

class TAppStrings;
struct TAppParams;
class QLabel;
#include <QProcess>
class QPushButton;

// "About": the program's name, version and build width, the versions of Qt, TagLib and the
// MediaInfo library in use, and the tools found on this machine; its links open with the desktop.
// Created once by the main window; each showing reads the tools again.
class TFormAbout : public QDialog
{
    Q_OBJECT
public:
    TFormAbout(const TAppStrings &strings, const TAppParams &params,
               std::function<void(const QUrl &)> openUrl, QWidget *parent = nullptr);
    ~TFormAbout() override;

    void SetLang();
    // Fills the lines from the tools as they are now and shows the window.
    void ShowWindow();
    // The lines of the window as shown, from top to bottom (for tests and screen readers).
    QStringList Lines() const;
    // True while the ffmpeg version is still being asked for.
    bool IsReadingToolVersion() const { return m_versionProcess != nullptr; }

private:
    QLabel *NewLine(const char *name, int pointSizeDelta = 0, bool bold = false);
    QLabel *NewLink(const char *name);
    QWidget *NewBar();
    void FillLines();
    void ReadFFmpegVersion();
    void OpenLink(const QString &link);

    const TAppStrings &m_strings;
    const TAppParams &m_params;
    std::function<void(const QUrl &)> m_openUrl;
    QString m_ffmpegVersion;
    QPointer<QProcess> m_versionProcess;

    QLabel *m_lblName = nullptr;
    QLabel *m_lblVersion = nullptr;
    QLabel *m_lblDate = nullptr;
    QLabel *m_lblMaker = nullptr;
    QLabel *m_lnkHomePage = nullptr;
    QLabel *m_lnkDonation = nullptr;
    QLabel *m_lblLibraries = nullptr;
    QLabel *m_lblToolsCaption = nullptr;
    QLabel *m_lblTools = nullptr;
    QLabel *m_lnkProjects = nullptr;
    QPushButton *m_btnClose = nullptr;
    QList<QWidget *> m_bars;
};
