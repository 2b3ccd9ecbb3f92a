#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <limits>
#include <vector>

// What the loudness meter has measured so far.
struct TMeterReading
{
    // -inf: nothing above the gates (or shorter than one block).
    double IntegratedLufs = -std::numeric_limits<double>::infinity();
    // -inf: digital silence.
    double TruePeakDbtp = -std::numeric_limits<double>::infinity();
    // Sample frames seen.
    qint64 Frames = 0;
    // Complete 400 ms gating blocks (0: shorter than 0.4 s).
    int Blocks = 0;
};

// Integrated loudness (EBU R128 with the gating of ITU-R BS.1770-4) and true peak of interleaved
// float samples at their own sampling rate. Samples arrive in pieces of any size; the meter keeps
// one energy per 400 ms block, never the samples. Not thread-safe: one feeder at a time.
class TLoudnessMeter
{
public:
    // The interpolator that finds the true peak: every input sample gets three values between it
    // and the next one (4x oversampling), each from this many input samples around it.
    static constexpr int PeakTaps = 20;
    // How many frames one pass of the peak interpolator takes (a multiple of its eight outputs
    // per step, so every loop over it runs whole vectors).
    static constexpr int PeakChunk = 256;

    // sampleRate: frames per second (the K-weighting needs more than 3364); channelWeights: one
    // per channel (1.0 front, 1.41 surround/back, 0.0 LFE).
    TLoudnessMeter(int sampleRate, std::vector<double> channelWeights);

    int Channels() const { return int(Weights.size()); }
    int SampleRate() const { return Rate; }

    void Add(const float *interleaved, std::size_t frames);
    TMeterReading Reading() const;

private:
    // A biquad section in transposed direct form II.
    struct TBiquad
    {
        double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
    };
    struct TChannel
    {
        double Weight = 1;
        double Z[4] = {0, 0, 0, 0}; // the two sections' states
        double Energy = 0;          // sum of the weighted squares in the current 100 ms step
        // The peak interpolator's input: PeakTaps - 1 samples of history, then one chunk.
        alignas(32) std::array<float, PeakTaps - 1 + PeakChunk> Input{};
        // The largest magnitude seen at each output position of a chunk.
        alignas(32) std::array<float, PeakChunk> Peak{};
    };

    void AddEnergy(const float *interleaved, std::size_t frames);
    template <int N>
    void KWeight(const std::size_t *which, const float *interleaved, std::size_t frames);
    void EndStep();
    void AddPeak(const float *interleaved, std::size_t frames);
    static void Interpolate(TChannel &channel, const float (&taps)[3][PeakTaps]);

    int Rate;
    std::vector<double> Weights;
    TBiquad Shelf;
    TBiquad HighPass;
    std::vector<TChannel> ChannelState;
    std::vector<std::size_t> Active; // the channels that count (weight not 0)
    float Taps[3][PeakTaps] = {};

    qint64 FrameCount = 0;
    qint64 Step = 0;                   // the current 100 ms step
    qint64 StepTarget = 0;             // the current step's length in frames
    qint64 StepFrames = 0;             // frames so far in the current step
    double StepEnergy[3] = {0, 0, 0};  // the last three complete steps' weighted energies
    qint64 StepLength[3] = {0, 0, 0};  // and their lengths in frames
    std::vector<double> BlockPower;    // the weighted mean square of every complete 400 ms block
    std::size_t PendingPeakFrames = 0; // frames in the current peak chunk (its Input tail)
};

// The loudness weights of the channels of a WAVE_FORMAT_EXTENSIBLE channel mask, in the order the
// stream carries them (the mask's set bits, lowest first). Channels beyond the mask and every
// channel of mask 0 weigh 1.0.
std::vector<double> ChannelWeightsFromMask(quint32 mask, int channels);
