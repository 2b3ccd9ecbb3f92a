#pragma once

#include "core/UpdateCheck.h"

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

class TAppStrings;
struct TAppParams;
class QLabel;
class QNetworkAccessManager;
#include <QNetworkReply>
class QPlainTextEdit;
class QPushButton;

// The colours of the status box for one outcome.
struct TStatusColors
{
    QColor Background;
    QColor Font;
};

// "Check for updates": asks the product's web site for the newest version (one GET through the
// system proxy, never from a cache, at most UpdateAnswerLimit bytes read, nothing run), compares
// it with this version and offers the download page when it is newer. Created once by the main
// window, shown on demand; closing it cancels a check under way.
class TFormCheckUpdate : public QDialog
{
    Q_OBJECT
public:
    // openUrl opens a web page with the desktop (tests record it instead).
    // The address comes from params.UpdateCheckURL (when set) at each check.
    TFormCheckUpdate(const TAppStrings &strings, const TAppParams &params,
                     std::function<void(const QUrl &)> openUrl, QWidget *parent = nullptr);
    ~TFormCheckUpdate() override;

    void SetLang();
    // Empty status, default colours, "Download..." hidden.
    void ClearStatus();
    // What the main window's action does: clears the status, shows the window and checks a
    // second later.
    void ShowAndCheck();
    // Starts a check; nothing happens while one is under way.
    void CheckNow();
    void Download();

    bool IsChecking() const { return m_reply != nullptr; }
    TUpdateStatus Status() const { return m_status; }
    QString StatusText() const;
    QString LatestVersionText() const;
    // The answer of the last check as it was read and understood (empty after a failure).
    QString LastAnswer() const { return m_lastAnswer; }
    QUrl CheckUrl() const;

    // How long a check may take in all before it counts as failed (10 s).
    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout.setInterval(timeout); }
    // The delay between ShowAndCheck and the check (1 s).
    void SetStartDelay(std::chrono::milliseconds delay) { m_startTimer.setInterval(delay); }

Q_SIGNALS:
    // A check has ended (also when it failed); not after a cancel.
    void CheckFinished(TUpdateStatus status);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ReadSome();
    void ReplyFinished();
    void TimedOut();
    void Finish(const TUpdateCheckResult &result);
    void Cancel();
    void ShowStatus(const QString &text, const TStatusColors &colors);
    QString Translated(const QString &text) const;

    const TAppStrings &m_strings;
    const TAppParams &m_params;
    std::function<void(const QUrl &)> m_openUrl;
    QNetworkAccessManager *m_net = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_answer;
    QString m_lastAnswer;
    QTimer m_timeout;
    QTimer m_startTimer;
    TUpdateStatus m_status = TUpdateStatus::None;

    QLabel *m_lblUserVersion = nullptr;
    QLabel *m_lblUserVersionValue = nullptr;
    QLabel *m_lblLatestVersion = nullptr;
    QLabel *m_lblLatestVersionValue = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QPushButton *m_btnCheckNow = nullptr;
    QPushButton *m_btnDownload = nullptr;
    QPushButton *m_btnClose = nullptr;
};
