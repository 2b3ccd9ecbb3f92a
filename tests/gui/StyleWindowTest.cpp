/*
 * Google Test cases that start the main window over a fixed file list, grab it into images and
 * check that each visual style colours the drawn controls, by comparing sampled pixels with the
 * style's colour scheme. TStyledWindow builds the shared scene and puts back the native style when
 * it ends; Choose picks a style through the options window's combo box, as a user would. Near and
 * Between compare a pixel with a colour or a gradient's two ends within a tolerance, and At and
 * CellPixel map widget points into the grabbed picture. The tests also save screenshots and a
 * contact sheet into ScreenshotDir for people to look at.
 */
#include "GuiTestUtil.h"

#include "filelist/FileList.h"
#include "gui/CollapsiblePanel.h"
#include "gui/FormFileInfo.h"
#include "gui/FormOptions.h"
#include "gui/FormProgress.h"
#include "gui/StyleManager.h"
#include "gui/StyledControls.h"
#include "settings/StyleColors.h"
#include "settings/VisualStyles.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

using namespace GuiTest;

namespace {

// Links a "styles" entry in the environment's program directory to the source tree's styles
// directory, so the window finds the style files beside the program.
void LinkStyles(TWindowEnv &env)
{
    QFile::link(QStringLiteral(QUELVO_TEST_SOURCE_DIR) + QStringLiteral("/styles"),
                env.Program.path() + QStringLiteral("/styles"));
}

// The pictures are taken with one font, whatever the machine's desktop says.
struct TFixedFont
{
    // Initialised before the constructor body runs, so it holds the desktop's font from before the
    // change; the destructor puts it back.
    QFont Saved = QApplication::font();
    TFixedFont()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(9);
        QApplication::setFont(font);
    }
    ~TFixedFont() { QApplication::setFont(Saved); }
};

// Alpha is ignored. For example, seen (100,50,200) against expected (102,50,197) differs by 2, 0
// and 3, all within 3, so it is near.
bool Near(const QColor &seen, TColor expected, int tolerance = 3)
{
    return std::abs(seen.red() - ColorRed(expected)) <= tolerance &&
           std::abs(seen.green() - ColorGreen(expected)) <= tolerance &&
           std::abs(seen.blue() - ColorBlue(expected)) <= tolerance;
}

// Each channel lies between the two colours' (a gradient's pixel).
bool Between(const QColor &seen, TColor a, TColor b, int tolerance = 4)
{
    // The range is widened by the tolerance on both sides and does not depend on which colour
    // comes first: ends 10 and 40 with tolerance 4 accept 6 to 44.
    const auto within = [tolerance](int v, int x, int y) {
        return v >= std::min(x, y) - tolerance && v <= std::max(x, y) + tolerance;
    };
    return within(seen.red(), ColorRed(a), ColorRed(b)) &&
           within(seen.green(), ColorGreen(a), ColorGreen(b)) &&
           within(seen.blue(), ColorBlue(a), ColorBlue(b));
}

// Failure text of the form "#rrggbb expected #rrggbb", from QColor::name's hex form.
std::string Describe(const QColor &seen, TColor expected)
{
    return seen.name().toStdString() + " expected " + ToQColor(expected).name().toStdString();
}

// Samples every fourth pixel in both directions and averages their grey values, so a 1024x722
// picture gives 256 by 181 samples. An empty image gives 0 instead of dividing by zero.
double AverageLightness(const QImage &image)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    return count ? sum / count : 0;
}

// The point of a widget in the window's picture.
QPoint At(const TRunningWindow &w, const QWidget *widget, QPoint point)
{
    // The window must be an ancestor of the widget for mapTo to give its coordinates.
    return widget->mapTo(w.Window.get(), point);
}

// A pixel of a row's cell above its text.
QColor CellPixel(TRunningWindow &w, const QImage &image, int row, int column)
{
    // visualRect is in viewport coordinates, so the point is mapped from the viewport and not from
    // the view. Two pixels below the cell's top stays above the text, so the pixel shows the row's
    // background.
    const QRect cell = w.View()->visualRect(w.List().index(row, column));
    return image.pixelColor(At(w, w.View()->viewport(), QPoint(cell.center().x(), cell.top() + 2)));
}

// The main window with the fixture: an unchecked file, a chaptered file (unchecked) with its three
// chapters, the last two selected.
struct TStyledWindow
{
    // Members are built in this order and destroyed in reverse: the window first, then the
    // environment, and the font is restored last.
    TFixedFont Font;
    TWindowEnv Env;
    std::unique_ptr<TRunningWindow> W;

    TStyledWindow()
    {
        LinkStyles(Env);
        // The first file is a copy of the FLV fixture under a new name in the settings directory.
        const QString single = Fixtures::CopyTo(Fixtures::FlvMp3(), Env.Settings.path(),
                                                QStringLiteral("Unchecked recording.flv"));
        W = std::make_unique<TRunningWindow>(Env, QStringList{single, Fixtures::F4vChapters()});
        TFileList &list = W->List();
        // Five rows: the single file, the chaptered file and its three chapters.
        EXPECT_EQ(list.rowCount(), 5);
        // The two files, rows 0 and 1, are unchecked; row 0 is the one sampled for the unchecked
        // colour.
        for (const int row : {0, 1})
            list.setData(list.index(row, colActive), Qt::Unchecked, Qt::CheckStateRole);
        QTableView *view = W->View();
        view->setCurrentIndex(list.index(3, colFileName));
        // Rows 3 and 4 are selected across every column, with row 3 as the current index.
        view->selectionModel()->select(
            QItemSelection(list.index(3, 0), list.index(4, list.columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect);
        // Focus changes the selected rows' colour; the test works out the expected colour from the
        // focus it finds.
        view->setFocus();
        // A fixed size keeps the sample points and the pictures alike from style to style.
        W->Window->resize(1024, 722);
        TFormProgress *progress = W->Window->ProgressWindow();
        // Partly filled bars give the progress tests fill to sample at two points.
        progress->findChild<QProgressBar *>(QStringLiteral("pbFile"))->setValue(95);
        progress->findChild<QProgressBar *>(QStringLiteral("pbBatch"))->setValue(40);
    }
    ~TStyledWindow()
    {
        // The style sheet is application-wide state, so the native style is put back before the
        // window goes, and later tests do not start styled.
        W->Window->ApplyStyle(QLatin1String(NativeStyleName));
        W.reset();
    }

    // Chooses the style as the user does, in the options window's list.
    void Choose(const QString &name) const
    {
        auto *box =
            W->Window->OptionsWindow()->findChild<QComboBox *>(QStringLiteral("cbVisualStyles"));
        // A failed ASSERT here only leaves Choose; the calling test goes on.
        ASSERT_NE(box, nullptr);
        const int index = box->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        box->setCurrentIndex(index);
        // Choosing in the list is expected to store the name in the session's parameters.
        EXPECT_EQ(W->Session.Params().StyleName, name);
    }
};

} // namespace

TEST(StyleWindow, OptionsListOffersWindowsFirstThenEveryStyleFile)
{
    TStyledWindow s;
    auto *box =
        s.W->Window->OptionsWindow()->findChild<QComboBox *>(QStringLiteral("cbVisualStyles"));
    ASSERT_NE(box, nullptr);
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // The list must match the style manager's names in the same order; thirteen of them, with
    // Windows first.
    EXPECT_EQ(items, s.W->Window->Styles().Names());
    EXPECT_EQ(items.size(), 13);
    EXPECT_EQ(items.front(), QStringLiteral("Windows"));
}

// Every style in turn, chosen in the options window: the drawn controls take the scheme's
// colours, the window stays in its place, and the dark styles are darker. The pictures go into
// one contact sheet.
TEST(StyleWindow, EveryStyleColoursTheMainWindowsDrawnControls)
{
    TStyledWindow s;
    TRunningWindow &w = *s.W;
    const QStringList names = w.Window->Styles().Names();
    // Choosing a style must not move the window.
    const QPoint place = w.Window->pos();
    TFormProgress *progress = w.Window->ProgressWindow();
    auto *bar = progress->findChild<TProgressBar *>(QStringLiteral("pbFile"));
    ASSERT_NE(bar, nullptr);
    auto *splitter = w.Window->findChild<TStyledSplitter *>(QStringLiteral("Splitter"));
    ASSERT_NE(splitter, nullptr);
    auto *panel = w.Window->findChild<TCollapsiblePanel *>(QStringLiteral("fpOutput"));
    ASSERT_NE(panel, nullptr);
    TFileGridFooter *footer = w.Window->Grid()->Footer();

    std::vector<std::pair<QString, double>> lightness;
    QList<QImage> pictures;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        s.Choose(name);
        EXPECT_EQ(w.Window->pos(), place);
        // Only the Windows style leaves the application without a style sheet.
        EXPECT_EQ(qApp->styleSheet().isEmpty(), IsWindowsStyle(name));
        const TStyleColors c = GetStyleColors(name);
        const bool dark = IsDarkStyle(name);
        const QImage image = w.Window->grab().toImage();

        const QColor unchecked = CellPixel(w, image, 0, colSize);
        EXPECT_TRUE(Near(unchecked, c.Color(12))) << Describe(unchecked, c.Color(12));
        // Below the last row: the grid's background.
        const QColor empty = image.pixelColor(
            At(w, w.View()->viewport(), QPoint(40, w.View()->viewport()->height() - 10)));
        EXPECT_TRUE(Near(empty, c.Color(0)))
            << Describe(empty, c.Color(0)) << " viewport "
            << w.View()->viewport()->palette().color(QPalette::Base).name().toStdString()
            << " autofill " << w.View()->viewport()->autoFillBackground();
        // The window may not be active in a test session, so the expected selection colour follows
        // the focus actually present.
        const bool focused = w.View()->hasFocus() && w.Window->isActiveWindow();
        const TColor selection = SelectedRowBackground(c, dark, focused);
        const QColor selected = CellPixel(w, image, 4, colSize);
        EXPECT_TRUE(Near(selected, selection)) << Describe(selected, selection);

        // The footer's top line, then its background under a text column and a numeric one.
        const QHeaderView *header = w.Window->Grid()->Header();
        // Puts the middle of a header section into footer coordinates: the section's viewport
        // position, plus half its width, plus the viewport's offset in the footer's parent, minus
        // the footer's own x.
        const auto footerPixel = [&](int column) {
            const int x =
                header->sectionViewportPosition(column) + header->sectionSize(column) / 2 +
                w.View()->viewport()->mapTo(footer->parentWidget(), QPoint()).x() - footer->x();
            return image.pixelColor(At(w, footer, QPoint(x, 2)));
        };
        EXPECT_TRUE(Near(footerPixel(colDirectory), c.Color(13)))
            << Describe(footerPixel(colDirectory), c.Color(13));
        EXPECT_TRUE(Near(footerPixel(colSize), c.Color(15)))
            << Describe(footerPixel(colSize), c.Color(15));

        // Handle 0 of a QSplitter is hidden, so handle 1 is the first one drawn.
        const QSplitterHandle *handle = splitter->handle(1);
        const QColor split = image.pixelColor(At(w, handle, QPoint(handle->width() / 2, 8)));
        EXPECT_TRUE(Near(split, c.Color(36))) << Describe(split, c.Color(36));

        const QToolButton *panelHeader = panel->Header();
        // Sampled near the header's right end, where its gradient is checked to lie between
        // colours 24 and 25.
        const QColor head = image.pixelColor(
            At(w, panelHeader, QPoint(panelHeader->width() - 8, panelHeader->height() / 2)));
        EXPECT_TRUE(Between(head, c.Color(24), c.Color(25)))
            << Describe(head, c.Color(24)) << " to " << Describe(head, c.Color(25));

        // The progress window is grabbed on its own.
        const QImage progressPicture = progress->grab().toImage();
        // Under the Windows style the bars have no scheme colours, so they are not checked.
        if (!IsWindowsStyle(name)) {
            const QPoint inBar = bar->mapTo(progress, QPoint(bar->width() / 10, 4));
            const QColor fill = progressPicture.pixelColor(inBar);
            EXPECT_TRUE(Between(fill, c.Color(47), c.Color(48)))
                << Describe(fill, c.Color(47)) << " to " << Describe(fill, c.Color(48));
            // Near the end of the fill, where a second pair of colours is expected.
            const QPoint third = bar->mapTo(progress, QPoint(bar->width() * 93 / 100, 4));
            EXPECT_TRUE(Between(progressPicture.pixelColor(third), c.Color(51), c.Color(52)));
        }
        lightness.emplace_back(name, AverageLightness(image));
        pictures << WithDialog(*w.Window, *progress);
    }

    // Dark styles are darker than every light one ("Tablet Dark" is a dark window with the
    // desktop's colours in its lists, so neither).
    double darkMax = 0;
    // Grey values run from 0 to 255, so these starting points accept any value; with no dark
    // styles darkMax stays 0.
    double lightMin = 255;
    for (const auto &[name, value] : lightness) {
        if (IsDarkStyle(name))
            darkMax = std::max(darkMax, value);
        else if (name != QStringLiteral("Tablet Dark"))
            lightMin = std::min(lightMin, value);
    }
    EXPECT_LT(darkMax, lightMin);

    // The contact sheet: every style at half size, four to a row, named.
    const int columns = 4;
    // Each cell is half the picture plus a 24-pixel band for the name above it.
    const QSize cell = pictures.front().size() / 2 + QSize(0, 24);
    // Rows are rounded up: 13 pictures at four a row give (13 + 3) / 4 = 4 rows.
    QImage sheet(QSize(cell.width() * columns,
                       cell.height() * int((pictures.size() + columns - 1) / columns)),
                 QImage::Format_RGB32);
    // The grey shows in the name bands and in the empty cells of the last row.
    sheet.fill(QColor(128, 128, 128));
    QPainter painter(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    for (int i = 0; i < pictures.size(); ++i) {
        const QPoint at((i % columns) * cell.width(), (i / columns) * cell.height());
        painter.setPen(Qt::black);
        painter.drawText(QRect(at, QSize(cell.width(), 24)), Qt::AlignCenter, names[i]);
        // drawImage scales each full-size picture down into its half-size cell.
        painter.drawImage(QRect(at + QPoint(0, 24), cell - QSize(0, 24)), pictures[i]);
    }
    painter.end();
    const QString path = ScreenshotDir() + QStringLiteral("/styles-contact-sheet.png");
    EXPECT_TRUE(sheet.save(path)) << path.toStdString();
    for (int i = 0; i < pictures.size(); ++i) {
        // "Tablet Dark" becomes style-tablet-dark.png.
        QString file = names[i].toLower();
        file.replace(QLatin1Char(' '), QLatin1Char('-'));
        pictures[i].save(ScreenshotDir() + QStringLiteral("/style-") + file +
                         QStringLiteral(".png"));
    }
}

TEST(StyleWindow, NameWithoutFileKeepsTheLookButTakesTheColoursOfItsKey)
{
    TStyledWindow s;
    TRunningWindow &w = *s.W;
    w.Window->ApplyStyle(QStringLiteral("Silver"));
    const QString silverSheet = qApp->styleSheet();
    EXPECT_FALSE(silverSheet.isEmpty());
    // No file is called "Carbon Mod": Silver's look stays, the grid is Carbon's.
    w.Window->ApplyStyle(QStringLiteral("Carbon Mod"));
    // With no file for the name, the style sheet and the active style stay Silver's, while the
    // grid takes the colours of the key "Carbon".
    EXPECT_EQ(qApp->styleSheet(), silverSheet);
    EXPECT_EQ(w.Window->Styles().ActiveStyle().Name, QStringLiteral("Silver"));
    const QImage image = w.Window->grab().toImage();
    const TColor carbonUnchecked = GetStyleColors(QStringLiteral("Carbon")).Color(12);
    EXPECT_TRUE(Near(CellPixel(w, image, 0, colSize), carbonUnchecked));
    // Letter case does not matter.
    w.Window->ApplyStyle(QStringLiteral("jET"));
    EXPECT_EQ(w.Window->Styles().ActiveStyle().Name, QStringLiteral("Jet"));
    w.Window->ApplyStyle(QStringLiteral("Windows"));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_FALSE(TAppStyle::Instance().IsStyled());
}

// The stored style is in place before the window first shows, and a window made later (the
// about window) takes its colours when it shows.
TEST(StyleWindow, StoredStyleIsAppliedBeforeTheFirstPaint)
{
    TFixedFont font;
    TWindowEnv env;
    LinkStyles(env);
    {
        QFile ini(env.IniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The stored style is written to the settings file before any window exists, so it must be
        // applied during Start.
        ini.write("[MAIN]\r\nStyleName=Cobalt XEMedia\r\n");
    }
    TSession session;
    TFormMain window(session, env.Hooks());
    window.Start({}, env.Options());
    // The window is not shown yet, but the style is already in place.
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(TAppStyle::Instance().IsStyled());
    EXPECT_EQ(window.Styles().ActiveStyle().Name, QStringLiteral("Cobalt XEMedia"));
    const QImage image = window.grab().toImage();
    const TFileGridFooter *footer = window.Grid()->Footer();
    // Near the footer's right end; the column under that point is not fixed, so either footer
    // colour of the Cobalt scheme is accepted.
    const QColor seen = image.pixelColor(footer->mapTo(&window, QPoint(footer->width() - 4, 3)));
    const TStyleColors cobalt = GetStyleColors(QStringLiteral("Cobalt"));
    EXPECT_TRUE(Near(seen, cobalt.Color(13)) || Near(seen, cobalt.Color(15)))
        << Describe(seen, cobalt.Color(13));
    // Light navigation icons in a dark style.
    auto *expand = window.findChild<QToolButton *>(QStringLiteral("btnPanelsExpand"));
    ASSERT_NE(expand, nullptr);
    // Each mostly opaque pixel counts +1 if its grey is above 200 and -1 otherwise, so a positive
    // total means the icon is mostly light.
    const QImage icon = expand->icon().pixmap(16, 16).toImage();
    int lightPixels = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() > 128)
                lightPixels += qGray(pixel.rgb()) > 200 ? 1 : -1;
        }
    }
    EXPECT_GT(lightPixels, 0);
    // No TStyledWindow here, so the native style is put back by hand.
    window.ApplyStyle(QLatin1String(NativeStyleName));
}

// The options and file information windows in a dark style, for people to look at; the file
// information's trees take the grid colours.
TEST(StyleWindow, SecondaryWindowsTakeTheDarkStyle)
{
    TStyledWindow s;
    TRunningWindow &w = *s.W;
    s.Choose(QStringLiteral("Auric"));
    // The file information window shows the selected file, row 0.
    w.View()->selectRow(0);
    w.Action("actShowHideFileInfo")->trigger();
    TFormFileInfo *info = w.Window->FormFileInfo();
    // Waits up to 60 seconds for the window to show and finish analysing before its trees are
    // checked and grabbed.
    ASSERT_TRUE(
        QTest::qWaitFor([info] { return info->isVisible() && !info->IsAnalysing(); }, 60000));
    const TStyleColors auric = GetStyleColors(QStringLiteral("Auric"));
    for (const QTreeView *tree : info->findChildren<QTreeView *>())
        EXPECT_EQ(ToColor(tree->palette().color(QPalette::Base)), auric.Color(4));
    EXPECT_TRUE(info->grab().toImage().save(ScreenshotDir() +
                                            QStringLiteral("/style-auric-file-info.png")));
    TFormOptions *options = w.Window->OptionsWindow();
    options->show();
    EXPECT_TRUE(options->grab().toImage().save(ScreenshotDir() +
                                               QStringLiteral("/style-auric-options.png")));
    // Both windows are hidden before the fixture's destructor puts the native style back.
    options->hide();
    info->hide();
}
