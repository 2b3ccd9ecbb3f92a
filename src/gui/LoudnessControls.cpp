/*
 * Builds and drives the loudness settings on three rows of a caller's grid starting at firstRow: a
 * mode list, a target picked from presets or typed into a LUFS box, and a true-peak box in dBTP.
 * Load and Store move values between the widgets and TEncoderControls; Load blocks signals so it
 * raises no Changed. The preset list and the target box follow each other: choosing a preset
 * writes its value into the box, and any box value selects the preset lying within 0.05 of it, or
 * otherwise the last item, Custom. ApplyStates enables the mode row and the target rows
 * separately.
 */
#include "gui/LoudnessControls.h"

#include "gui/PanelWidgets.h"
#include "settings/AppStrings.h"
#include "settings/ControlRules.h"
#include "settings/EncoderControls.h"
#include "settings/Loudness.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <cmath>
#include <iterator>

using namespace PanelWidgets;

namespace {

// Keyboard tracking is off, so valueChanged, and with it Changed, fires once editing ends (Enter,
// arrows or leaving the box), not on every keystroke.
QDoubleSpinBox *NewValueBox(const char *name, QWidget *parent, double minimum, double maximum,
                            double step, const QString &unit)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setDecimals(1);
    box->setSuffix(QLatin1Char(' ') + unit);
    box->setKeyboardTracking(false);
    return box;
}

// Also the index of the Custom item in the preset list, so SetLang must list the presets in the
// order of LoudnessPresetTargets with Custom last.
constexpr int PresetCount = int(std::size(LoudnessPresetTargets));

} // namespace

TLoudnessControls::TLoudnessControls(QWidget *parent, QGridLayout *grid, int firstRow)
    : QObject(parent)
{
    m_lblMode = NewLabel("lblLoudness", parent);
    m_cbMode = NewList("cbLoudness", parent);
    m_lblTarget = NewLabel("lblLoudnessTarget", parent);
    m_cbPreset = NewList("cbLoudnessPreset", parent);
    m_edTarget = NewValueBox("edLoudnessTarget", parent, MinLoudnessTarget, MaxLoudnessTarget, 0.5,
                             QStringLiteral("LUFS"));
    m_lblTruePeak = NewLabel("lblLoudnessTruePeak", parent);
    m_edTruePeak = NewValueBox("edLoudnessTruePeak", parent, MinLoudnessTruePeak,
                               MaxLoudnessTruePeak, 0.1, QStringLiteral("dBTP"));
    m_lblMode->setBuddy(m_cbMode);
    m_lblTarget->setBuddy(m_cbPreset);
    m_lblTruePeak->setBuddy(m_edTruePeak);

    // The mode list spans columns 1 to 3; the preset list sits in column 1 with the target box in
    // columns 2 and 3, and the true-peak box lines up under the target box, leaving column 1 of
    // its row empty.
    grid->addWidget(m_lblMode, firstRow, 0);
    grid->addWidget(m_cbMode, firstRow, 1, 1, 3);
    grid->addWidget(m_lblTarget, firstRow + 1, 0);
    grid->addWidget(m_cbPreset, firstRow + 1, 1);
    grid->addWidget(m_edTarget, firstRow + 1, 2, 1, 2);
    grid->addWidget(m_lblTruePeak, firstRow + 2, 0);
    grid->addWidget(m_edTruePeak, firstRow + 2, 2, 1, 2);

    connect(m_cbMode, &QComboBox::currentIndexChanged, this, &TLoudnessControls::Changed);
    connect(m_cbPreset, &QComboBox::currentIndexChanged, this, &TLoudnessControls::PresetChosen);
    // A typed target reselects the matching preset; ShowPresetOf blocks the list's signals, so
    // PresetChosen does not run again and write the value back.
    connect(m_edTarget, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        ShowPresetOf(value);
        Q_EMIT Changed();
    });
    connect(m_edTruePeak, &QDoubleSpinBox::valueChanged, this, &TLoudnessControls::Changed);
}

void TLoudnessControls::SetLang(const TMainModuleStrings &m)
{
    // Clearing and refilling a list would move its index and emit currentIndexChanged; the blocker
    // keeps that from reaching Changed or PresetChosen, and the earlier index is restored
    // afterwards.
    const auto setItems = [](QComboBox *box, const QStringList &items) {
        const QSignalBlocker block(box);
        const int index = box->currentIndex();
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(index);
    };
    setItems(m_cbMode, {m.LoudnessOff, m.LoudnessNormalise, m.LoudnessTagsOnly});
    // In the order of LoudnessPresetTargets (the value box beside shows the target); "Custom"
    // stands for any other value.
    setItems(m_cbPreset, {m.LoudnessPresetBroadcast, m.LoudnessPresetPodcast,
                          m.LoudnessPresetStreaming, m.LoudnessPresetCustom});

    m_lblMode->setText(m.lblLoudness);
    SetHint(m_cbMode, m.LoudnessHint);
    m_cbMode->setAccessibleName(Bare(m.lblLoudness));
    m_lblTarget->setText(m.lblLoudnessTarget);
    SetHint(m_cbPreset, m.LoudnessTargetHint);
    SetHint(m_edTarget, m.LoudnessTargetHint);
    m_cbPreset->setAccessibleName(Bare(m.lblLoudnessTarget));
    m_edTarget->setAccessibleName(Bare(m.lblLoudnessTarget) + QStringLiteral(" (LUFS)"));
    m_lblTruePeak->setText(m.lblLoudnessTruePeak);
    SetHint(m_edTruePeak, m.LoudnessTruePeakHint);
    m_edTruePeak->setAccessibleName(Bare(m.lblLoudnessTruePeak) + QStringLiteral(" (dBTP)"));
}

void TLoudnessControls::Load(const TEncoderControls &e)
{
    // The preset list is not blocked here, but ShowPresetOf blocks it itself.
    const QSignalBlocker a(m_cbMode), b(m_edTarget), c(m_edTruePeak);
    // Stored values are clamped into the widgets' ranges before they are shown.
    m_cbMode->setCurrentIndex(ClampLoudnessMode(e.LoudnessMode));
    m_edTarget->setValue(ClampLoudnessTarget(e.LoudnessTarget));
    m_edTruePeak->setValue(ClampLoudnessTruePeak(e.LoudnessTruePeak));
    // The target box's signals are blocked, so its valueChanged handler does not run; the preset
    // list is brought in line by hand.
    ShowPresetOf(m_edTarget->value());
}

void TLoudnessControls::Store(TEncoderControls &e) const
{
    // Clamped because currentIndex can be -1 when the list has no current item.
    e.LoudnessMode = ClampLoudnessMode(m_cbMode->currentIndex());
    e.LoudnessTarget = m_edTarget->value();
    e.LoudnessTruePeak = m_edTruePeak->value();
}

void TLoudnessControls::ApplyStates(const TControlStates &st)
{
    m_lblMode->setEnabled(st.Loudness);
    m_cbMode->setEnabled(st.Loudness);
    // The target and true-peak widgets follow LoudnessTarget, independently of whether the mode
    // list is enabled.
    for (QWidget *w : {static_cast<QWidget *>(m_lblTarget), static_cast<QWidget *>(m_cbPreset),
                       static_cast<QWidget *>(m_edTarget), static_cast<QWidget *>(m_lblTruePeak),
                       static_cast<QWidget *>(m_edTruePeak)})
        w->setEnabled(st.LoudnessTarget);
}

void TLoudnessControls::PresetChosen(int index)
{
    // Index -1, which a list reports with no current item, is ignored as well.
    if (index < 0 || index >= PresetCount)
        return; // "Custom" keeps the value; the box beside it takes any other
    // Choosing a preset's item sets the box to that preset's target; the box's valueChanged then
    // reselects the same item through ShowPresetOf and emits Changed.
    m_edTarget->setValue(LoudnessPresetTargets[index]); // emits Changed through valueChanged
}

void TLoudnessControls::ShowPresetOf(double target)
{
    // Starts at Custom, the item after the last preset, and keeps it when no preset matches.
    int index = PresetCount;
    for (int i = 0; i < PresetCount; ++i) {
        // The tolerance is half of the box's 0.1 precision: a value 0.04 away from a preset
        // selects that preset, while one 0.05 away selects Custom. If several presets match, the
        // last one wins.
        if (std::abs(LoudnessPresetTargets[i] - target) < 0.05)
            index = i;
    }
    const QSignalBlocker block(m_cbPreset);
    m_cbPreset->setCurrentIndex(index);
}
