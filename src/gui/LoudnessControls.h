#pragma once

#include <QObject>

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QWidget;
struct TControlStates;
struct TEncoderControls;
struct TMainModuleStrings;

// The loudness rows of the audio panel: "Loudness:" with its modes, the target (a named preset or
// any value in LUFS) and the true-peak limit. They sit in the panel's own grid, so their columns
// line up with the rows above.
class TLoudnessControls : public QObject
{
    Q_OBJECT
public:
    // Creates the widgets (children of parent; their creation order is the tab order) and puts
    // them into the grid from firstRow on, over four columns.
    TLoudnessControls(QWidget *parent, QGridLayout *grid, int firstRow);

    void SetLang(const TMainModuleStrings &m);
    // Shows the values without signals.
    void Load(const TEncoderControls &e);
    void Store(TEncoderControls &e) const;
    void ApplyStates(const TControlStates &st);

Q_SIGNALS:
    // The user changed a value.
    void Changed();

private:
    void PresetChosen(int index);
    void ShowPresetOf(double target);

    QLabel *m_lblMode = nullptr;
    QComboBox *m_cbMode = nullptr;
    QLabel *m_lblTarget = nullptr;
    QComboBox *m_cbPreset = nullptr;
    QDoubleSpinBox *m_edTarget = nullptr;
    QLabel *m_lblTruePeak = nullptr;
    QDoubleSpinBox *m_edTruePeak = nullptr;
};
