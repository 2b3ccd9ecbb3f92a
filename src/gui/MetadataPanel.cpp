/*
 * Edits a metadata record and a copy-cover flag that the caller owns and passes in by reference,
 * so the panel keeps no copy of its own. CreateWidgets builds and lays out the fields, and
 * ConnectWidgets writes each user edit straight back into the record. LoadFromControls pushes the
 * record into the widgets, with m_updating set so that the change handlers do not echo those
 * values back. SetLang refills the captions and lists and then reloads, and ApplyStates enables,
 * shows and captions the widgets from states computed elsewhere. Only a change of tag settings, a
 * toggle of auto-numbering and a copy emit ControlsChanged, so the owner can re-run its rules.
 */
#include "gui/MetadataPanel.h"

#include "base/AppInfo.h"
#include "gui/PanelWidgets.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"
#include "settings/ControlRules.h"
#include "settings/EncoderControls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QToolButton>

#include <tuple>

using namespace PanelWidgets;

namespace {

// One drawn fallback per metadata button, chosen by ThemeIcon when the desktop theme lacks the
// named icon.
enum class TTagIcon { Copy, Paste, Clear };

// Where the desktop's icon theme has none, the three metadata buttons draw their own, in a
// colour that reads on light and dark styles alike.
QIcon DrawnIcon(TTagIcon kind)
{
    // All coordinates below are pixels on this 32 by 32 transparent canvas.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(70, 140, 230);
    p.setPen(QPen(ink, 2.5));
    switch (kind) {
    case TTagIcon::Copy:
        // Copy: two rounded rectangles of 16 by 19, the second offset by 8 across and 6 down.
        p.drawRoundedRect(QRectF(4, 4, 16, 19), 2, 2);
        // The brush is set only after the first rectangle, so the back one stays an outline and
        // only the front one gets the translucent fill (alpha 60).
        p.setBrush(QColor(70, 140, 230, 60));
        p.drawRoundedRect(QRectF(12, 10, 16, 19), 2, 2);
        break;
    case TTagIcon::Paste:
        p.drawRoundedRect(QRectF(6, 6, 20, 23), 2, 2);
        // The small rectangle on top is filled solid. The pen is then narrowed to 2 for the three
        // lines at y 15, 20 and 25.
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(11, 3, 10, 6), 1.5, 1.5);
        p.setPen(QPen(ink, 2));
        for (const int y : {15, 20, 25})
            p.drawLine(QPointF(11, y), QPointF(21, y));
        break;
    case TTagIcon::Clear:
        // Clear: a red cross from corner to corner of the square 8..24, drawn with round caps.
        p.setPen(QPen(QColor(220, 80, 70), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.drawLine(QPointF(24, 8), QPointF(8, 24));
        break;
    }
    return QIcon(pixmap);
}

QIcon ThemeIcon(const char *name, TTagIcon fallback)
{
    // Takes the icon from the desktop theme when the theme has one under this name, otherwise
    // draws it.
    return QIcon::hasThemeIcon(QLatin1String(name)) ? QIcon::fromTheme(QLatin1String(name))
                                                    : DrawnIcon(fallback);
}

} // namespace

// Keeps references to controls and copyCover, so both must outlive the panel. Widgets must exist
// before they are connected, and before UpdateLinkColour sets the label text. The panel starts
// collapsed.
TMetadataPanel::TMetadataPanel(TMetadataControls &controls, bool &copyCover, QWidget *parent)
    : TCollapsiblePanel(QStringLiteral("fpTag"), parent), m_c(controls), m_copyCover(copyCover)
{
    CreateWidgets();
    ConnectWidgets();
    UpdateLinkColour();
    SetExpanded(false);
}

void TMetadataPanel::CreateWidgets()
{
    // Every widget goes into the collapsible panel's content area.
    QWidget *p = Content();
    // Created in reading order, which is also the tab order.
    std::tie(m_lblTagSettings, m_cbTagSettings) =
        NewComboRow(p, "lblTagSettings", "cbTagSettings", TListWidth::Items);
    m_chCopyCover = new QCheckBox(p);
    m_chCopyCover->setObjectName(QStringLiteral("chCopyCover"));
    std::tie(m_lblArtist, m_edArtist) = NewFieldRow<QLineEdit>(p, "lblTagArtist", "edTagArtist");
    std::tie(m_lblAlbum, m_edAlbum) = NewFieldRow<QLineEdit>(p, "lblTagAlbum", "edTagAlbum");
    std::tie(m_lblTitle, m_edTitle) = NewFieldRow<QLineEdit>(p, "lblTagTitle", "edTagTitle");
    m_btnFileName = new QToolButton(p);
    m_btnFileName->setObjectName(QStringLiteral("btnTagFileName"));
    std::tie(m_lblYear, m_edYear) = NewFieldRow<QLineEdit>(p, "lblTagYear", "edTagYear");
    m_edYear->setMaximumWidth(80);
    std::tie(m_lblTrackNo, m_edTrackNo) =
        NewFieldRow<QLineEdit>(p, "lblTagTrackNo", "edTagTrackNo");
    m_edTrackNo->setMaximumWidth(50);
    m_lblTrackSep = NewLabel("lblTagTrackSep", p);
    m_lblTrackSep->setText(QStringLiteral(" / "));
    m_edTrackCount = new QLineEdit(p);
    m_edTrackCount->setObjectName(QStringLiteral("edTagTrackCount"));
    m_edTrackCount->setMaximumWidth(50);
    m_chAutoNumbering = new QCheckBox(p);
    m_chAutoNumbering->setObjectName(QStringLiteral("chTagAutoNumbering"));
    std::tie(m_lblGenre, m_cbGenres) =
        NewComboRow(p, "lblTagGenre", "cbTagGenres", TListWidth::Items);
    // Editable with NoInsert, so a genre the user types reaches m_c.Genre but is never added to
    // the list.
    m_cbGenres->setEditable(true);
    m_cbGenres->setInsertPolicy(QComboBox::NoInsert);
    // Sized to about 16 characters, so a long genre name in the list does not widen the column.
    m_cbGenres->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cbGenres->setMinimumContentsLength(16);
    m_chAddEncoderInfo = new QCheckBox(p);
    m_chAddEncoderInfo->setObjectName(QStringLiteral("chTagAddEncoderInfo"));
    std::tie(m_lblComment, m_meComment) =
        NewFieldRow<QPlainTextEdit>(p, "lblTagComment", "meTagComment");
    // Tab moves on to the next control instead of inserting a tab character into the comment.
    m_meComment->setTabChangesFocus(true);
    m_meComment->setMinimumHeight(50);
    std::tie(m_lblMP3Tags, m_cbMP3Tags) =
        NewComboRow(p, "lblMP3TagsToWrite", "cbMP3TagsToWrite", TListWidth::Items);
    std::tie(m_lblAACTags, m_cbAACTags) =
        NewComboRow(p, "lblAACTagsToWrite", "cbAACTagsToWrite", TListWidth::Items);

    // Actions are parented to the panel and start without text; SetLang gives them their texts.
    const auto action = [this](const char *name, const char *icon, TTagIcon drawn) {
        auto *a = new QAction(ThemeIcon(icon, drawn), QString(), this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    m_actCopy = action("actTagCopy", "edit-copy", TTagIcon::Copy);
    m_actPaste = action("actTagPaste", "edit-paste", TTagIcon::Paste);
    m_actClear = action("actTagClear", "edit-clear", TTagIcon::Clear);
    // With a default action, each button's icon, text and enabled state follow its action, so
    // ApplyStates only needs to set the actions.
    const auto iconButton = [p](const char *name, QAction *a) {
        auto *b = new QToolButton(p);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        return b;
    };
    m_btnCopy = iconButton("btnTagCopy", m_actCopy);
    m_btnPaste = iconButton("btnTagPaste", m_actPaste);
    m_btnClear = iconButton("btnTagClear", m_actClear);
    m_lblTagsLibrary = NewLabel("lblTagsLibrary", p);
    // Lets the link be activated by mouse or keyboard; the activation is handled by ShellOpen in
    // ConnectWidgets.
    m_lblTagsLibrary->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                              Qt::LinksAccessibleByKeyboard);

    // Five columns: 0 and 1 hold the left labels and fields, 2 is a gap, 3 and 4 hold the right
    // labels and fields. Row 0 is the top bar, spanning all five.
    auto *grid = new QGridLayout(p);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    auto *top = new QHBoxLayout;
    top->addWidget(m_lblTagSettings);
    top->addWidget(m_cbTagSettings);
    top->addSpacing(12);
    top->addWidget(m_chCopyCover);
    top->addStretch(1);
    top->addWidget(m_btnCopy);
    top->addWidget(m_btnPaste);
    top->addWidget(m_btnClear);
    top->addSpacing(12);
    top->addWidget(m_lblTagsLibrary);
    grid->addLayout(top, 0, 0, 1, 5);

    // Left half: the text fields; right half: encoder note, comment and tag kinds.
    grid->addWidget(m_lblArtist, 1, 0);
    grid->addWidget(m_edArtist, 1, 1);
    grid->addWidget(m_lblAlbum, 2, 0);
    grid->addWidget(m_edAlbum, 2, 1);
    grid->addWidget(m_lblTitle, 3, 0);
    auto *title = new QHBoxLayout;
    title->addWidget(m_edTitle, 1);
    title->addWidget(m_btnFileName);
    grid->addLayout(title, 3, 1);
    grid->addWidget(m_lblYear, 4, 0);
    grid->addWidget(m_edYear, 4, 1, Qt::AlignLeft);
    grid->addWidget(m_lblTrackNo, 5, 0);
    auto *track = new QHBoxLayout;
    track->addWidget(m_edTrackNo);
    track->addWidget(m_lblTrackSep);
    track->addWidget(m_edTrackCount);
    track->addSpacing(8);
    track->addWidget(m_chAutoNumbering);
    track->addStretch(1);
    grid->addLayout(track, 5, 1);
    grid->addWidget(m_lblGenre, 6, 0);
    grid->addWidget(m_cbGenres, 6, 1, Qt::AlignLeft);

    // A 16-pixel spacer in column 2 keeps the two halves apart.
    grid->addItem(new QSpacerItem(16, 1), 1, 2);
    grid->addWidget(m_chAddEncoderInfo, 1, 3, 1, 2);
    grid->addWidget(m_lblComment, 2, 3, Qt::AlignTop);
    // The comment field spans rows 2 to 4 of column 4.
    grid->addWidget(m_meComment, 2, 4, 3, 1);
    grid->addWidget(m_lblMP3Tags, 5, 3);
    grid->addWidget(m_cbMP3Tags, 5, 4, Qt::AlignLeft);
    grid->addWidget(m_lblAACTags, 6, 3);
    grid->addWidget(m_cbAACTags, 6, 4, Qt::AlignLeft);
    // Extra width goes only to the two field columns, in a 3:2 ratio. For example, 100 spare
    // pixels give 60 to column 1 and 40 to column 4.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(4, 2);
}

void TMetadataPanel::ConnectWidgets()
{
    // The pointer-to-member ties each line edit to its own string field. While m_updating is set,
    // the edit's signal is ignored, so loading the record never writes it back.
    const auto text = [this](QLineEdit *edit, QString TMetadataControls::*field) {
        connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &value) {
            if (!m_updating)
                m_c.*field = value;
        });
    };
    text(m_edArtist, &TMetadataControls::Artist);
    text(m_edAlbum, &TMetadataControls::Album);
    text(m_edTitle, &TMetadataControls::Title);
    text(m_edYear, &TMetadataControls::Year);
    text(m_edTrackNo, &TMetadataControls::TrackNo);
    text(m_edTrackCount, &TMetadataControls::TrackCount);
    // An editable combo reports its text on every keystroke as well as on a choice from the list.
    connect(m_cbGenres, &QComboBox::currentTextChanged, this, [this](const QString &value) {
        if (!m_updating)
            m_c.Genre = value;
    });
    connect(m_meComment, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating)
            m_c.Comment = m_meComment->toPlainText();
    });
    // Unlike most fields, this one emits ControlsChanged, because the enabling rules read it;
    // ApplyStates, for one, checks TagSettings for the copy-cover box.
    connect(m_cbTagSettings, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updating)
            return;
        m_c.TagSettings = index;
        Q_EMIT ControlsChanged();
    });
    connect(m_chAutoNumbering, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updating)
            return;
        m_c.AutoNumbering = on;
        Q_EMIT ControlsChanged();
    });
    connect(m_chAddEncoderInfo, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating)
            m_c.AddEncoderInfo = on;
    });
    connect(m_chCopyCover, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating)
            m_copyCover = on;
    });
    // A -1 index, which a combo reports when it has no current item, is never cast into the enum.
    connect(m_cbMP3Tags, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_updating && index >= 0)
            m_c.MP3TagsToWrite = TMP3TagsToWrite(index);
    });
    connect(m_cbAACTags, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_updating && index >= 0)
            m_c.AACTagsToWrite = TAACTagsToWrite(index);
    });
    // SetTagTitleToFileName changes m_c directly, bypassing the widgets. The reload then shows the
    // new title in the field without writing it back.
    connect(m_btnFileName, &QToolButton::clicked, this, [this] {
        SetTagTitleToFileName(m_c);
        LoadFromControls();
    });
    connect(m_actCopy, &QAction::triggered, this, &TMetadataPanel::CopyTags);
    connect(m_actPaste, &QAction::triggered, this, &TMetadataPanel::PasteTags);
    connect(m_actClear, &QAction::triggered, this, &TMetadataPanel::ClearTags);
    // Opens the href that UpdateLinkColour put into the label text.
    connect(m_lblTagsLibrary, &QLabel::linkActivated, this,
            [](const QString &link) { ShellOpen(link); });
}

// Looks up one of the three tag actions by object name; returns nullptr for any other name.
QAction *TMetadataPanel::Action(const QString &name) const
{
    for (QAction *a : {m_actCopy, m_actPaste, m_actClear}) {
        if (a->objectName() == name)
            return a;
    }
    return nullptr;
}

void TMetadataPanel::CopyTags()
{
    // The copy goes into the panel's own buffer, and the emit lets the rules enable Paste.
    m_buffer.Copy(m_c);
    Q_EMIT ControlsChanged(); // the paste action becomes available
}

void TMetadataPanel::PasteTags()
{
    // Paste and clear change m_c without touching the widgets, so each is followed by a reload.
    m_buffer.Paste(m_c);
    LoadFromControls();
}

void TMetadataPanel::ClearTags()
{
    ClearTagFields(m_c);
    LoadFromControls();
}

// A style whose link colour barely differs from its background (the default blue on a dark
// style) gets a link colour that can be read.
void TMetadataPanel::UpdateLinkColour()
{
    const QPalette base = palette();
    const QColor background = base.color(QPalette::Window);
    QColor link = base.color(QPalette::Link);
    // Replaced only when the lightnesses are less than 100 apart. For example, a link at 90 on a
    // background at 60 differs by 30; the background is below 128, so the light blue is used.
    if (std::abs(link.lightness() - background.lightness()) < 100)
        link = background.lightness() < 128 ? QColor(130, 180, 255) : QColor(0, 70, 170);
    // The colour goes into the text: a label keeps the link colour its text was laid out with.
    m_lblTagsLibrary->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2\">TagLib</a>")
                                  .arg(AppInfo::TagsLibraryPage().toHtmlEscaped(), link.name()));
}

void TMetadataPanel::changeEvent(QEvent *event)
{
    // The base class handles the event first. The colour is then recomputed on any palette or
    // style change.
    TCollapsiblePanel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        UpdateLinkColour();
}

void TMetadataPanel::SetLang(const TAppStrings &strings, const TControlItemLists &items)
{
    const TMainModuleStrings &m = strings.Main;
    // Held across the whole refill so that captions and SetItems, which can move a combo's current
    // index, do not write into m_c. The reload at the end puts the record's values back into the
    // widgets.
    m_updating = true;
    SetFieldCaption(m_lblTagSettings, m_cbTagSettings, m.lblTagSettings);
    SetFieldCaption(m_lblArtist, m_edArtist, m.TagArtist);
    SetFieldCaption(m_lblAlbum, m_edAlbum, m.TagAlbum);
    SetFieldCaption(m_lblTitle, m_edTitle, m.TagTitle);
    SetFieldCaption(m_lblYear, m_edYear, m.TagYear);
    SetFieldCaption(m_lblTrackNo, m_edTrackNo, m.TagTrackNo);
    SetFieldCaption(m_lblGenre, m_cbGenres, m.TagGenre);
    // An editable list and its edit field take no name from its label.
    m_cbGenres->setAccessibleName(Bare(m.TagGenre));
    if (QLineEdit *edit = m_cbGenres->lineEdit())
        edit->setAccessibleName(Bare(m.TagGenre));
    SetFieldCaption(m_lblComment, m_meComment, m.TagComment);
    SetFieldCaption(m_lblMP3Tags, m_cbMP3Tags, m.MP3TagsToWrite);
    SetFieldCaption(m_lblAACTags, m_cbAACTags, m.AACTagsToWrite);
    m_btnFileName->setText(m.btnTagFileName);
    m_chAutoNumbering->setText(m.chTagAutoNumbering);
    m_chAddEncoderInfo->setText(m.chTagAddEncoderInfo);
    m_chCopyCover->setText(m.chCopyCover);
    m_chCopyCover->setAccessibleName(Bare(m.chCopyCover));
    m_actCopy->setText(m.actTagCopy);
    m_actPaste->setText(m.actTagPaste);
    m_actClear->setText(m.actTagClear);
    // Relies on the action texts set just above; reordering would give the buttons the previous
    // language's names.
    for (QToolButton *b : {m_btnCopy, m_btnPaste, m_btnClear})
        b->setAccessibleName(b->defaultAction()->text());

    SetHint(m_btnFileName, m.btnTagFileNameHint);
    SetHint(m_edTrackCount, m.TagTrackCountHint);
    SetHint(m_chAutoNumbering, m.TagAutoNumberingHint);
    SetHint(m_chAddEncoderInfo, m.TagAddEncoderInfoHint);
    SetHint(m_chCopyCover, m.CopyCoverHint);
    // FormatMsg puts the library page into the hint text, which also serves as the label's
    // accessible name.
    const QString library = FormatMsg(m.TagsLibraryHint, AppInfo::TagsLibraryPage());
    SetHint(m_lblTagsLibrary, library);
    m_lblTagsLibrary->setAccessibleName(library);
    m_btnFileName->setAccessibleName(m.btnTagFileNameHint);
    m_edTrackCount->setAccessibleName(m.TagTrackCountHint);

    SetItems(m_cbTagSettings, items.TagSettings);
    SetItems(m_cbMP3Tags, items.MP3TagsToWrite);
    SetItems(m_cbAACTags, items.AACTagsToWrite);
    SetItems(m_cbGenres, items.Genres);
    m_updating = false;
    LoadFromControls();
}

void TMetadataPanel::LoadFromControls()
{
    m_updating = true;
    SetIndex(m_cbTagSettings, m_c.TagSettings);
    // Writes only when the text differs, because setText would move the cursor to the end of the
    // field.
    const auto setText = [](QLineEdit *edit, const QString &text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    setText(m_edArtist, m_c.Artist);
    setText(m_edAlbum, m_c.Album);
    setText(m_edTitle, m_c.Title);
    setText(m_edYear, m_c.Year);
    setText(m_edTrackNo, m_c.TrackNo);
    setText(m_edTrackCount, m_c.TrackCount);
    m_chAutoNumbering->setChecked(m_c.AutoNumbering);
    if (m_cbGenres->currentText() != m_c.Genre)
        m_cbGenres->setEditText(m_c.Genre);
    m_chAddEncoderInfo->setChecked(m_c.AddEncoderInfo);
    m_chCopyCover->setChecked(m_copyCover);
    if (m_meComment->toPlainText() != m_c.Comment)
        m_meComment->setPlainText(m_c.Comment);
    // The enums are stored as list indexes, mirroring the casts in ConnectWidgets.
    SetIndex(m_cbMP3Tags, int(m_c.MP3TagsToWrite));
    SetIndex(m_cbAACTags, int(m_c.AACTagsToWrite));
    m_updating = false;
}

// Each group of widgets follows one flag of the computed states; labels are disabled along with
// their fields.
void TMetadataPanel::ApplyStates(const TControlStates &st)
{
    m_lblTagSettings->setEnabled(st.TagSettings);
    m_cbTagSettings->setEnabled(st.TagSettings);
    for (QWidget *w : std::initializer_list<QWidget *>{m_lblArtist, m_edArtist, m_lblAlbum,
                                                       m_edAlbum, m_lblTitle, m_edTitle,
                                                       m_btnFileName, m_lblYear, m_edYear})
        w->setEnabled(st.TagTextFields);
    m_edTrackNo->setEnabled(st.TagTrackNoFields);
    m_edTrackCount->setEnabled(st.TagTrackNoFields);
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_lblTrackNo, m_chAutoNumbering, m_lblTrackSep, m_lblGenre, m_cbGenres,
             m_chAddEncoderInfo, m_lblComment, m_meComment, m_lblMP3Tags, m_cbMP3Tags, m_lblAACTags,
             m_cbAACTags})
        w->setEnabled(st.TagOtherFields);
    // Without metadata the output takes no cover either.
    m_chCopyCover->setEnabled(st.TagSettings && m_c.TagSettings != tsNoMetadata);
    m_actCopy->setEnabled(st.TagOtherFields);
    m_actClear->setEnabled(st.TagOtherFields);
    // Paste has its own flag, which the rules can turn on after a copy has emitted
    // ControlsChanged.
    m_actPaste->setEnabled(st.actTagPaste);
    // Whether the panel is shown, and its caption, also come from the states.
    setVisible(st.TagPanelVisible);
    SetCaption(st.TagPanelCaption);
}
