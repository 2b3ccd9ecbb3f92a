/*
 * Builds the file-information window: a header with the file and its folder as links, three tabs
 * (basic values in two groups with a data-stream list, the detailed text, the probe tree) and a
 * status strip with Copy, Save and Close. ShowFile analyses a path on a single worker thread and
 * hands the result back to the GUI thread, where only the newest request is kept. UpdateList then
 * clears every widget and fills each tab from the shared TFileInfoData, which stays in m_data for
 * switching audio streams, copying and saving. m_values and m_captions map label names to widgets
 * so SetLang and the fill code find them by name, and m_updating silences the audio combo box
 * while it is rebuilt.
 */
#include "gui/FormFileInfo.h"

#include "convert/ErrorLog.h"
#include "gui/ActionButton.h"
#include "gui/MonospaceFont.h"
#include "settings/AppStrings.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString LinkText(const QString &text, const QString &target)
{
    // The href is the file URL fully encoded and then HTML-escaped, and the text is escaped too,
    // so a name such as "a&b" shows as written and cannot break the markup.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded).toHtmlEscaped(),
             text.toHtmlEscaped());
}

// Recurses once per level, so the items nest exactly as the nodes do.
void AddTreeNodes(QTreeWidgetItem *parent, const std::vector<TProbeTreeNode> &nodes)
{
    for (const TProbeTreeNode &node : nodes) {
        auto *item = new QTreeWidgetItem(parent, {node.Text});
        AddTreeNodes(item, node.Children);
    }
}

// The names of the value labels of the two groups, in the order they are shown.
const char *const GeneralNames[] = {"lblFileSize",
                                    "lblDuration",
                                    "lblOverallBitrate",
                                    "lblFormat",
                                    "lblEncodedApplication",
                                    "lblNumberOfDataStreams",
                                    "lblNumberOfAudioStreams"};
// AddValue gives each name a value label and a caption named name + "Desc"; SetLang's table needs
// an entry for each name to give them texts.
const char *const AudioNames[] = {
    "lblAudioCodec",    "lblAudioProfile",    "lblAudioBitrate",        "lblChannels",
    "lblSamplingRate",  "lblBitsPerSample",   "lblAudioFrames",         "lblVideoDelay",
    "lblAudioLanguage", "lblAudioStreamSize", "lblAudioEncodedLibrary", "lblAudioStreamIndex"};

} // namespace

TFormFileInfo::TFormFileInfo(const TAppStrings &strings, const TAppParams &params,
                             TFormErrorsHooks hooks, std::function<void(const QUrl &)> openUrl,
                             QWidget *parent)
    : QDialog(parent), m_strings(strings), m_params(params), m_hooks(std::move(hooks)),
      m_openUrl(std::move(openUrl))
{
    m_hooks = WithDesktopDefaults(std::move(m_hooks));
    // One worker thread: analyses run one after another, and ShowFile's clear drops those still
    // waiting.
    m_pool.setMaxThreadCount(1);

    setObjectName(QStringLiteral("FormFileInfo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(560, 620);
    resize(760, 640);

    // Header: the file and its folder, each a link.
    auto *header = new QFormLayout;
    m_lblFileName = new QLabel(this);
    m_lblFileName->setObjectName(QStringLiteral("lblFileName"));
    m_lblDirectory = new QLabel(this);
    m_lblDirectory->setObjectName(QStringLiteral("lblDirectory"));
    // Both links are rich text whose clicks go to m_openUrl instead of being opened by Qt; only
    // the file name is bold, the folder is set explicitly not bold.
    for (QLabel *link : {m_lblFileName, m_lblDirectory}) {
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        link->setOpenExternalLinks(false);
        // The label passes the href string, turned back into a QUrl; without openUrl a click does
        // nothing.
        connect(link, &QLabel::linkActivated, this, [this](const QString &url) {
            if (m_openUrl)
                m_openUrl(QUrl(url));
        });
        QFont bold = link->font();
        bold.setBold(link == m_lblFileName);
        link->setFont(bold);
    }
    auto *nameCaption = new QLabel(this);
    nameCaption->setObjectName(QStringLiteral("lblFileNameDesc"));
    auto *dirCaption = new QLabel(this);
    dirCaption->setObjectName(QStringLiteral("lblDirectoryDesc"));
    // The header captions are in m_captions but not in m_values, so SetLang sets their texts in
    // its loop and gives the link labels their accessible names separately.
    m_captions.insert(QStringLiteral("lblFileName"), nameCaption);
    m_captions.insert(QStringLiteral("lblDirectory"), dirCaption);
    header->addRow(nameCaption, m_lblFileName);
    header->addRow(dirCaption, m_lblDirectory);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pc"));
    // The order of addTab fixes the indices 0, 1 and 2 that SetLang's setTabText uses.
    auto *basic = new QWidget;
    basic->setObjectName(QStringLiteral("tsBasicInfo"));
    BuildBasicPage(basic);
    m_pages->addTab(basic, QString());

    m_meMediaInfo = new QPlainTextEdit;
    m_meMediaInfo->setObjectName(QStringLiteral("meMediaInfo"));
    m_meMediaInfo->setReadOnly(true);
    // No wrapping keeps the column layout of the detailed text.
    m_meMediaInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_meMediaInfo->setFont(MonospaceFont(m_params.MonospaceFont));
    m_pages->addTab(m_meMediaInfo, QString());

    m_ngDetails = new QTreeWidget;
    m_ngDetails->setObjectName(QStringLiteral("ngDetails"));
    m_ngDetails->setColumnCount(1);
    m_ngDetails->setHeaderHidden(true);
    m_ngDetails->setUniformRowHeights(true);
    m_pages->addTab(m_ngDetails, QString());

    QAction *copy = NewAction("actCopyToClipboard", QKeySequence::Copy);
    QAction *save = NewAction("actSave", QKeySequence::Save);
    QAction *close = NewAction("actClose");
    QAction *esc = NewAction("actEsc", QKeySequence(Qt::Key_Escape));
    connect(copy, &QAction::triggered, this, &TFormFileInfo::CopyToClipboard);
    connect(save, &QAction::triggered, this, &TFormFileInfo::Save);
    connect(close, &QAction::triggered, this, &QWidget::close);
    connect(esc, &QAction::triggered, this, &QWidget::close);
    // The copy shortcut belongs to the text boxes while they have the focus.
    copy->setShortcutContext(Qt::WidgetShortcut);

    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setWordWrap(true);
    auto *strip = new QHBoxLayout;
    strip->addWidget(m_lblStatus, 1);
    strip->addWidget(NewActionButton(this, "btnCopy", copy));
    strip->addWidget(NewActionButton(this, "btnSave", save));
    QPushButton *closeButton = NewActionButton(this, "btnClose", close);
    closeButton->setDefault(true);
    strip->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_pages, 1);
    layout->addLayout(strip);

    // m_cbAudioStreamNo and m_ng are created in BuildBasicPage, which has run by now.
    setTabOrder(m_pages, m_cbAudioStreamNo);
    setTabOrder(m_cbAudioStreamNo, m_ng);
    // Save prefers the analysed file's own folder when writable; this is the fallback until a save
    // succeeds.
    m_saveFolder = QDir::homePath();
    SetLang();
    // ClearAll leaves Copy and Save disabled until a file has been filled in.
    ClearAll();
}

TFormFileInfo::~TFormFileInfo() = default;

QAction *TFormFileInfo::NewAction(const char *name, const QKeySequence &keys)
{
    return NewWindowAction(this, m_actions, name, keys);
}

QLabel *TFormFileInfo::AddValue(QFormLayout *form, const char *name)
{
    // Caption and value are registered under the same key, so SetLang and UpdateList find both by
    // one name; the value can be selected for copying.
    auto *caption = new QLabel(this);
    caption->setObjectName(QLatin1String(name) + QStringLiteral("Desc"));
    auto *value = new QLabel(this);
    value->setObjectName(QLatin1String(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    caption->setBuddy(value);
    form->addRow(caption, value);
    m_values.insert(QLatin1String(name), value);
    m_captions.insert(QLatin1String(name), caption);
    return value;
}

void TFormFileInfo::BuildBasicPage(QWidget *page)
{
    m_gbGeneral = new QGroupBox(page);
    m_gbGeneral->setObjectName(QStringLiteral("gbGeneralInfo"));
    auto *general = new QFormLayout(m_gbGeneral);
    for (const char *name : GeneralNames)
        AddValue(general, name);

    m_gbAudio = new QGroupBox(page);
    m_gbAudio->setObjectName(QStringLiteral("gbAudioStream"));
    auto *audio = new QFormLayout(m_gbAudio);
    m_cbAudioStreamNo = new QComboBox(m_gbAudio);
    m_cbAudioStreamNo->setObjectName(QStringLiteral("cbAudioStreamNo"));
    // The stream selector sits in its own row above the audio values.
    audio->addRow(m_cbAudioStreamNo);
    for (const char *name : AudioNames)
        AddValue(audio, name);
    // Clearing the box sends index -1, and a rebuild under m_updating is skipped; UpdateList then
    // fills the audio values itself.
    connect(m_cbAudioStreamNo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_updating && index >= 0)
            FillAudio(index);
    });

    m_lblDataStreams = new QLabel(page);
    m_lblDataStreams->setObjectName(QStringLiteral("lblDataStreams"));
    m_ng = new QTreeWidget(page);
    m_ng->setObjectName(QStringLiteral("ng"));
    m_ng->setColumnCount(2);
    m_ng->setRootIsDecorated(false);
    m_ng->setUniformRowHeights(true);
    m_ng->header()->setStretchLastSection(true);
    // A starting width; UpdateList resizes the first column to its contents.
    m_ng->setColumnWidth(0, 150);
    m_lblDataStreams->setBuddy(m_ng);

    auto *groups = new QHBoxLayout;
    // The general values are the longer ones (sizes with their byte counts, formats).
    groups->addWidget(m_gbGeneral, 3);
    // Stretch 3 to 2 gives the general group the larger share of the width.
    groups->addWidget(m_gbAudio, 2);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(groups);
    layout->addWidget(m_lblDataStreams);
    layout->addWidget(m_ng, 1);
}

void TFormFileInfo::SetLang()
{
    const TFileInfoModuleStrings &f = m_strings.FileInfo;
    setWindowTitle(f.Caption);
    m_gbGeneral->setTitle(f.gbGeneralInfo);
    m_gbAudio->setTitle(f.gbAudioStream);
    m_lblDataStreams->setText(f.lblDataStreams);
    m_ng->setHeaderLabels({f.ColumnTitle_Stream, f.ColumnTitle_Details});
    // The spoken name drops trailing dots and colons from the label text.
    m_ng->setAccessibleName(WithoutTrailingDots(f.lblDataStreams).remove(QLatin1Char(':')));
    m_pages->setTabText(0, f.tabBasicInfo);
    m_pages->setTabText(1, f.tabDetailedInfo);
    m_pages->setTabText(2, f.tabFFprobe);
    m_meMediaInfo->setAccessibleName(f.tabDetailedInfo);
    m_ngDetails->setAccessibleName(f.tabFFprobe);
    m_cbAudioStreamNo->setAccessibleName(f.gbAudioStream);
    // Keys are the object names of the value labels and the two header labels; a name missing here
    // keeps an empty caption.
    const QHash<QString, QString> captions = {
        {QStringLiteral("lblFileName"), f.lblFileName},
        {QStringLiteral("lblDirectory"), f.lblDirectory},
        {QStringLiteral("lblFileSize"), f.lblFileSize},
        {QStringLiteral("lblDuration"), f.lblDuration},
        {QStringLiteral("lblOverallBitrate"), f.lblOverallBitrate},
        {QStringLiteral("lblFormat"), f.lblFormat},
        {QStringLiteral("lblEncodedApplication"), f.lblEncodedApplication},
        {QStringLiteral("lblNumberOfDataStreams"), f.lblNumberOfDataStreams},
        {QStringLiteral("lblNumberOfAudioStreams"), f.lblNumberOfAudioStreams},
        {QStringLiteral("lblAudioCodec"), f.lblAudioCodec},
        {QStringLiteral("lblAudioProfile"), f.lblAudioProfile},
        {QStringLiteral("lblAudioBitrate"), f.lblAudioBitrate},
        {QStringLiteral("lblChannels"), f.lblChannels},
        {QStringLiteral("lblSamplingRate"), f.lblSamplingRate},
        {QStringLiteral("lblBitsPerSample"), f.lblBitsPerSample},
        {QStringLiteral("lblAudioFrames"), f.lblAudioFrames},
        {QStringLiteral("lblVideoDelay"), f.lblVideoDelay},
        {QStringLiteral("lblAudioLanguage"), f.lblAudioLanguage},
        {QStringLiteral("lblAudioStreamSize"), f.lblAudioStreamSize},
        {QStringLiteral("lblAudioEncodedLibrary"), f.lblAudioEncodedLibrary},
        {QStringLiteral("lblAudioStreamIndex"), f.lblAudioStreamIndex}};
    for (auto it = captions.constBegin(); it != captions.constEnd(); ++it) {
        if (QLabel *caption = m_captions.value(it.key()))
            caption->setText(it.value());
        // Screen readers get the caption without its colon; header keys have no entry in m_values
        // and are named below.
        const QString spoken = QString(it.value()).remove(QLatin1Char(':'));
        if (QLabel *value = m_values.value(it.key()))
            value->setAccessibleName(spoken);
    }
    m_lblFileName->setAccessibleName(QString(f.lblFileName).remove(QLatin1Char(':')));
    m_lblDirectory->setAccessibleName(QString(f.lblDirectory).remove(QLatin1Char(':')));
    const auto set = [this](const char *name, const QString &caption, const QString &hint) {
        QAction *action = Action(QLatin1String(name));
        action->setText(caption);
        action->setToolTip(hint);
    };
    set("actCopyToClipboard", f.btnCopy, f.actCopy);
    set("actSave", f.actSave, WithoutTrailingDots(f.actSave));
    set("actClose", f.actClose, f.actClose);
    // Only the analysing status is re-translated; a missing or unreadable message keeps its old
    // language.
    if (m_analysing)
        ShowStatus(f.Analysing, false);
    // Re-applied after a language change, and the palette test below follows the window's current
    // palette.
    ApplyColors();
}

void TFormFileInfo::ApplyColors()
{
    // The codec in green and the language in blue, lighter on a dark background.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QColor codec = dark ? QColor(102, 255, 102) : QColor(0, 128, 0);
    const QColor language = dark ? QColor(141, 191, 245) : QColor(0, 0, 255);
    const auto colour = [](QLabel *label, const QColor &c) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, c);
        label->setPalette(p);
    };
    colour(m_values.value(QStringLiteral("lblAudioCodec")), codec);
    colour(m_values.value(QStringLiteral("lblAudioLanguage")), language);
}

QString TFormFileInfo::FileName() const
{
    // While an analysis runs this is the requested file, although m_data still holds the previous
    // one.
    if (!m_pendingPath.isEmpty())
        return m_pendingPath;
    return m_data ? m_data->Path : QString();
}

void TFormFileInfo::ShowFile(const QString &path, const TToolPaths &tools)
{
    // An empty path changes nothing, not even the status.
    if (path.isEmpty())
        return;
    // Each call gets a new number; the answer is used only if it still matches m_request when it
    // arrives.
    const int request = ++m_request;
    m_pendingPath = path;
    m_analysing = true;
    ShowStatus(m_strings.FileInfo.Analysing, false);
    // The busy cursor stays until the answer for the newest request arrives.
    setCursor(Qt::BusyCursor);
    // Only the newest file counts: an analysis still queued for an older one is dropped.
    m_pool.clear();
    // Path and tools are captured by copy, so the worker keeps its own values.
    m_pool.start([this, request, path, tools] {
        const std::shared_ptr<const TFileInfoData> analysed = AnalyseFileInfo(path, tools);
        QMetaObject::invokeMethod(
            this,
            [this, request, analysed] {
                if (request != m_request)
                    return; // another file was asked for meanwhile; its answer follows
                m_analysing = false;
                m_pendingPath.clear();
                unsetCursor();
                // A new file always opens on audio stream 1.
                UpdateList(analysed, 1);
            },
            Qt::QueuedConnection);
    });
}

void TFormFileInfo::ClearAll()
{
    // std::as_const keeps the range loop from detaching the hash.
    for (QLabel *value : std::as_const(m_values))
        value->clear();
    m_lblFileName->clear();
    m_lblDirectory->clear();
    m_meMediaInfo->clear();
    m_ng->clear();
    m_ngDetails->clear();
    // Clearing the box emits currentIndexChanged; m_updating keeps that from reaching FillAudio.
    m_updating = true;
    m_cbAudioStreamNo->clear();
    m_cbAudioStreamNo->setEnabled(false);
    m_updating = false;
    // Nothing to copy or save until a file is filled in.
    Action(QStringLiteral("actCopyToClipboard"))->setEnabled(false);
    Action(QStringLiteral("actSave"))->setEnabled(false);
}

void TFormFileInfo::UpdateList(const std::shared_ptr<const TFileInfoData> &analysed,
                               int audioStreamNo)
{
    // Painting is off while every widget is refilled and is turned back on at both exits.
    setUpdatesEnabled(false);
    ClearAll();
    m_data = analysed;
    // A null result leaves the window cleared, with m_data null, and emits no Filled.
    if (!analysed) {
        setUpdatesEnabled(true);
        return;
    }
    const TVideoFileInfo &info = *analysed->Info;
    const TFileInfoGeneralTexts g = FileInfoGeneralTexts(info);
    m_lblFileName->setText(LinkText(g.FileName, info.FileName));
    m_lblDirectory->setText(LinkText(g.Directory, g.Directory));
    m_lblFileName->setToolTip(info.FileName);
    m_lblDirectory->setToolTip(g.Directory);

    m_meMediaInfo->setPlainText(info.MediaInfoFull.trimmed());

    // The number of selectable streams is capped at MaxAudioStreams.
    const int audioCount = std::min<int>(info.NumberOfAudioStreams, MaxAudioStreams);
    // The wanted stream is clamped into 1..count: 0 with 3 streams gives 1, 5 with 3 streams gives
    // 3, and with no streams the bound max(1, 0) gives 1.
    const int chosen =
        std::clamp(audioStreamNo < 1 ? 1 : audioStreamNo, 1, std::max(1, audioCount));
    m_updating = true;
    for (int n = 1; n <= audioCount; ++n)
        m_cbAudioStreamNo->addItem(QString::number(n));
    // With no audio streams the box shows no selection.
    m_cbAudioStreamNo->setCurrentIndex(audioCount > 0 ? chosen - 1 : -1);
    // Choosing only makes sense with more than one stream.
    m_cbAudioStreamNo->setEnabled(audioCount > 1);
    m_updating = false;

    const auto set = [this](const char *name, const QString &text) {
        m_values.value(QLatin1String(name))->setText(text);
    };
    set("lblFileSize", g.FileSize);
    set("lblDuration", g.Duration);
    set("lblOverallBitrate", g.OverallBitrate);
    set("lblFormat", g.Format);
    set("lblEncodedApplication", g.EncodedApplication);
    set("lblNumberOfDataStreams", g.NumberOfDataStreams);
    set("lblNumberOfAudioStreams", g.NumberOfAudioStreams);
    // Filled directly because the combo's signal was silenced while it was rebuilt.
    FillAudio(chosen - 1);

    for (const TStreamLineParts &row : DataStreamRows(info))
        new QTreeWidgetItem(m_ng, {row.Label, row.Details});
    // The label column is widened to fit the longest stream label.
    m_ng->resizeColumnToContents(0);
    FillProbeTree();

    // A missing file disables Copy and Save; an unreadable one keeps them, and its report is what
    // was gathered.
    const bool any = !analysed->Missing;
    Action(QStringLiteral("actCopyToClipboard"))->setEnabled(any);
    Action(QStringLiteral("actSave"))->setEnabled(any);
    // Missing and unreadable files show their message in red; otherwise the status is cleared.
    if (analysed->Missing)
        ShowStatus(FormatMsg(m_strings.FileInfo.FileMissing, analysed->Path), true);
    else if (analysed->Unreadable)
        ShowStatus(FormatMsg(m_strings.FileInfo.FileUnreadable, analysed->Path), true);
    else
        ShowStatus(QString(), false);
    setUpdatesEnabled(true);
    Q_EMIT Filled();
}

void TFormFileInfo::FillAudio(int index)
{
    // Nothing to show before a file has been filled in.
    if (!m_data)
        return;
    const TFileInfoAudioTexts a = FileInfoAudioTexts(*m_data->Info, index);
    const auto set = [this](const char *name, const QString &text) {
        m_values.value(QLatin1String(name))->setText(text);
    };
    set("lblAudioCodec", a.Codec);
    set("lblAudioProfile", a.Profile);
    set("lblAudioBitrate", a.Bitrate);
    set("lblChannels", a.Channels);
    set("lblSamplingRate", a.SamplingRate);
    set("lblBitsPerSample", a.BitsPerSample);
    set("lblAudioFrames", a.Frames);
    set("lblVideoDelay", a.VideoDelay);
    set("lblAudioLanguage", a.Language);
    set("lblAudioStreamSize", a.StreamSize);
    set("lblAudioEncodedLibrary", a.EncodedLibrary);
    set("lblAudioStreamIndex", a.StreamIndex);
}

void TFormFileInfo::FillProbeTree()
{
    m_ngDetails->clear();
    // Without probe data the tab stays empty.
    if (!m_data || !m_data->Probe)
        return;
    for (const TProbeTreeNode &root : ProbeTree(*m_data->Probe)) {
        auto *item = new QTreeWidgetItem(m_ngDetails, {root.Text});
        AddTreeNodes(item, root.Children);
        // Top-level nodes open expanded; deeper nodes start collapsed.
        item->setExpanded(true);
    }
}

void TFormFileInfo::ShowStatus(const QString &text, bool error)
{
    m_lblStatus->setText(text);
    QPalette p = m_lblStatus->palette();
    // Red for errors; otherwise the window's own text colour, which also undoes an earlier red.
    p.setColor(QPalette::WindowText,
               error ? QColor(200, 30, 30) : palette().color(QPalette::WindowText));
    m_lblStatus->setPalette(p);
}

QString TFormFileInfo::GetInfoAsText() const
{
    // Empty when no file is shown, so Copy then leaves the clipboard alone.
    return m_data ? FileInfoReportText(*m_data, m_strings.FileInfo) : QString();
}

void TFormFileInfo::CopyToClipboard()
{
    const QString text = GetInfoAsText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TFormFileInfo::Save()
{
    if (!m_data)
        return;
    const QFileInfo input(m_data->Path);
    // The report goes next to the analysed file when that folder is writable, else to the last
    // folder saved to.
    const QString folder =
        QFileInfo(input.absolutePath()).isWritable() ? input.absolutePath() : m_saveFolder;
    const QString proposed =
        QDir(folder).filePath(QFileInfo(FileInfoReportFileName(m_data->Path)).fileName());
    const QString filter = m_strings.FileInfo.dlgSaveFilter;
    // The translated filter may carry its own pattern in parentheses; text before the last '(' is
    // kept and Qt's pattern appended, so "Text files (*.txt)" becomes "Text files (*.txt *.TXT)".
    // A '(' at index 0 or none keeps the whole text.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const QString qtFilter =
        (open > 0 ? filter.left(open).trimmed() : filter) + QStringLiteral(" (*.txt *.TXT)");
    m_hooks.SaveFile(this, WithoutTrailingDots(m_strings.FileInfo.actSave), proposed, qtFilter,
                     QStringLiteral("txt"), [this](const QString &fileName) {
                         if (!fileName.isEmpty())
                             WriteReport(fileName);
                     });
}

void TFormFileInfo::WriteReport(const QString &fileName)
{
    QString error;
    // The report is saved as lines split on '\n'; on failure a warning names the file and error,
    // and the save folder stays unchanged.
    if (!TErrorLog::SaveLinesToFile(GetInfoAsText().split(QLatin1Char('\n')), fileName, &error)) {
        m_hooks.Warning(this, m_strings.Main.Warning,
                        FormatMsg(m_strings.FileInfo.CantSaveReport, fileName, error));
        return;
    }
    // The next save falls back to this folder when the analysed file's folder is not writable.
    m_saveFolder = QFileInfo(fileName).absolutePath();
}
