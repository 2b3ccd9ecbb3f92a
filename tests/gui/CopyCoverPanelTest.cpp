#include "GuiTestUtil.h"

#include "gui/SettingsPanels.h"
#include "settings/AppStrings.h"
#include "settings/Profiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>

using namespace GuiTest;

// "Copy cover" in the metadata panel: bound to the encoder record a profile carries, named for a
// screen reader, and unavailable where "No metadata" leaves the output bare.
TEST(CopyCoverPanel, TheCheckBoxFollowsTheRecordAndTheMetadataMode)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    auto *check = w.Window->findChild<QCheckBox *>(QStringLiteral("chCopyCover"));
    auto *mode = w.Window->findChild<QComboBox *>(QStringLiteral("cbTagSettings"));
    ASSERT_TRUE(check && mode);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(check->text(), QStringLiteral("Copy cover"));
    EXPECT_EQ(check->accessibleName(), QStringLiteral("Copy cover"));
    EXPECT_FALSE(check->toolTip().isEmpty());
    EXPECT_TRUE(check->isEnabled());

    check->setChecked(false);
    EXPECT_FALSE(w.Session.Controls().Encoder.CopyCover);
    mode->setCurrentIndex(tsNoMetadata);
    EXPECT_FALSE(check->isEnabled());
    mode->setCurrentIndex(tsCustom);
    EXPECT_TRUE(check->isEnabled());

    // A profile that turns it back on shows in the box once loaded.
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("cover.ini"));
    TEncoderControls on = w.Session.Controls().Encoder;
    on.CopyCover = true;
    ASSERT_TRUE(SaveProfile(profile, on));
    LoadProfile(profile, w.Session.Controls().Encoder);
    w.Window->Panels()->LoadFromControls();
    EXPECT_TRUE(check->isChecked());
}
