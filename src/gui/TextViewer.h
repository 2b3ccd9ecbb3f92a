#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// A small window that shows a text file read-only in a fixed-pitch font, with a Close button;
// for the notes the program ships (the bit-rate table), so they show without a text viewer on
// the desktop.
class TTextViewer : public QDialog
{
    Q_OBJECT
public:
    explicit TTextViewer(QWidget *parent = nullptr);

    // Shows the file's text (UTF-8); false, and nothing shown, when it cannot be read.
    bool ShowFile(const QString &fileName, const QString &caption, const QString &closeCaption);
    QPlainTextEdit *Text() const { return m_text; }

private:
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_close = nullptr;
};
