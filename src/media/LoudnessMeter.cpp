#include "media/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// The K-weighting's two stages as analog prototypes; the digital sections are derived from them by
// the bilinear transform for the stream's own rate.
constexpr double ShelfFrequency = 1681.974450955533;
constexpr double ShelfGainDb = 3.999843853973347;
constexpr double ShelfQ = 0.7071752369554196;
// The shelf's gain at its band edge, as a power of its full gain.
constexpr double ShelfBandExponent = 0.4996667741545416;
constexpr double HighPassFrequency = 38.13547087602444;
constexpr double HighPassQ = 0.5003270373238773;

// -0.691 dB is the offset that makes a 997 Hz sine at 0 dBFS on one front channel read -3.01 LUFS.
constexpr double LoudnessOffset = -0.691;
constexpr double AbsoluteGateLufs = -70.0;
constexpr double RelativeGateLu = -10.0;

// A filter state below this is flushed to zero at the end of every 100 ms step: after the signal
// stops the states would decay into subnormal numbers, whose arithmetic is very slow. Its energy
// is some 300 dB below anything audible.
constexpr double TinyState = 1e-15;

// The shape of the peak interpolator's windowed sinc (Kaiser window).
constexpr double KaiserBeta = 6.0;

double PowerOfLoudness(double lufs)
{
    return std::pow(10.0, (lufs - LoudnessOffset) / 10.0);
}

double LoudnessOfPower(double power)
{
    return LoudnessOffset + 10.0 * std::log10(power);
}

// The first frame of 100 ms step k: round(k * rate / 10), so that rates not divisible by ten keep
// their steps at the right length on average.
qint64 StepStart(qint64 step, int rate)
{
    return (step * rate + 5) / 10;
}

// The zeroth-order modified Bessel function of the first kind (for the Kaiser window).
double BesselI0(double x)
{
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 60; ++k) {
        const double factor = x / (2.0 * k);
        term *= factor * factor;
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

} // namespace

TLoudnessMeter::TLoudnessMeter(int sampleRate, std::vector<double> channelWeights)
    // At least one frame in every 100 ms step, whatever the caller passes.
    : Rate(std::max(sampleRate, 10)), Weights(std::move(channelWeights))
{
    const double rate = Rate;
    {
        const double k = std::tan(std::numbers::pi * ShelfFrequency / rate);
        const double vh = std::pow(10.0, ShelfGainDb / 20.0);
        const double vb = std::pow(vh, ShelfBandExponent);
        const double a0 = 1.0 + k / ShelfQ + k * k;
        Shelf.B0 = (vh + vb * k / ShelfQ + k * k) / a0;
        Shelf.B1 = 2.0 * (k * k - vh) / a0;
        Shelf.B2 = (vh - vb * k / ShelfQ + k * k) / a0;
        Shelf.A1 = 2.0 * (k * k - 1.0) / a0;
        Shelf.A2 = (1.0 - k / ShelfQ + k * k) / a0;
    }
    {
        const double k = std::tan(std::numbers::pi * HighPassFrequency / rate);
        const double a0 = 1.0 + k / HighPassQ + k * k;
        HighPass.B0 = 1.0;
        HighPass.B1 = -2.0;
        HighPass.B2 = 1.0;
        HighPass.A1 = 2.0 * (k * k - 1.0) / a0;
        HighPass.A2 = (1.0 - k / HighPassQ + k * k) / a0;
    }

    // Output p (1..3) lies p/4 of a sample after input n; tap i multiplies input
    // n - (PeakTaps / 2 - 1) + i. Each phase is scaled to a gain of exactly 1 at DC.
    constexpr double half = PeakTaps / 2.0;
    for (int p = 1; p <= 3; ++p) {
        double sum = 0;
        double taps[PeakTaps];
        for (int i = 0; i < PeakTaps; ++i) {
            const double t = p / 4.0 + (half - 1) - i;
            const double x = std::numbers::pi * t;
            const double sinc = t == 0 ? 1.0 : std::sin(x) / x;
            const double r = t / half;
            const double window =
                BesselI0(KaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(KaiserBeta);
            taps[i] = sinc * window;
            sum += taps[i];
        }
        for (int i = 0; i < PeakTaps; ++i)
            Taps[p - 1][i] = float(taps[i] / sum);
    }

    ChannelState.resize(Weights.size());
    for (std::size_t c = 0; c < Weights.size(); ++c) {
        ChannelState[c].Weight = Weights[c];
        // A channel of weight 0 (LFE) adds nothing to the loudness: no need to filter it.
        if (Weights[c] != 0)
            Active.push_back(c);
    }
    StepTarget = StepStart(1, Rate);
}

void TLoudnessMeter::Add(const float *interleaved, std::size_t frames)
{
    if (ChannelState.empty() || frames == 0)
        return;
    AddEnergy(interleaved, frames);
    AddPeak(interleaved, frames);
    FrameCount += qint64(frames);
}

void TLoudnessMeter::AddEnergy(const float *interleaved, std::size_t frames)
{
    const std::size_t channels = ChannelState.size();
    while (frames > 0) {
        const std::size_t n =
            std::size_t(std::min<qint64>(qint64(frames), StepTarget - StepFrames));
        // Two channels at a time: their filters are independent chains of arithmetic that the
        // processor overlaps.
        std::size_t c = 0;
        for (; c + 1 < Active.size(); c += 2) {
            const std::size_t pair[2] = {Active[c], Active[c + 1]};
            KWeight<2>(pair, interleaved, n);
        }
        if (c < Active.size())
            KWeight<1>(&Active[c], interleaved, n);
        interleaved += n * channels;
        frames -= n;
        StepFrames += qint64(n);
        if (StepFrames == StepTarget)
            EndStep();
    }
}

namespace {

// One channel's K-weighting states and the sum of its squares, kept in registers while a piece is
// filtered.
struct TFilterState
{
    double Z0, Z1, Z2, Z3, Energy;
};

struct TCoefficients
{
    double S0, S1, S2, SA1, SA2, HA1, HA2;
};

inline void FilterSample(TFilterState &st, const TCoefficients &c, double x)
{
    const double y = c.S0 * x + st.Z0;
    st.Z0 = c.S1 * x - c.SA1 * y + st.Z1;
    st.Z1 = c.S2 * x - c.SA2 * y;
    const double out = y + st.Z2; // the high-pass section's B0 is 1, B1 -2, B2 1
    st.Z2 = -2.0 * y - c.HA1 * out + st.Z3;
    st.Z3 = y - c.HA2 * out;
    st.Energy += out * out;
}

} // namespace

template <int N>
void TLoudnessMeter::KWeight(const std::size_t *which, const float *interleaved, std::size_t frames)
{
    static_assert(N == 1 || N == 2);
    const std::size_t channels = ChannelState.size();
    const TCoefficients c{Shelf.B0, Shelf.B1,    Shelf.B2,   Shelf.A1,
                          Shelf.A2, HighPass.A1, HighPass.A2};
    // Summed on from the step's total, so pieces of any size give the same result.
    const auto load = [](const TChannel &ch) {
        return TFilterState{ch.Z[0], ch.Z[1], ch.Z[2], ch.Z[3], ch.Energy};
    };
    const auto store = [](const TFilterState &st, TChannel &ch) {
        ch.Z[0] = st.Z0;
        ch.Z[1] = st.Z1;
        ch.Z[2] = st.Z2;
        ch.Z[3] = st.Z3;
        ch.Energy = st.Energy;
    };
    const std::size_t first = which[0];
    TFilterState a = load(ChannelState[first]);
    if constexpr (N == 1) {
        for (std::size_t f = 0; f < frames; ++f)
            FilterSample(a, c, interleaved[f * channels + first]);
    } else {
        const std::size_t second = which[1];
        TFilterState b = load(ChannelState[second]);
        for (std::size_t f = 0; f < frames; ++f) {
            const float *frame = interleaved + f * channels;
            FilterSample(a, c, frame[first]);
            FilterSample(b, c, frame[second]);
        }
        store(b, ChannelState[second]);
    }
    store(a, ChannelState[first]);
}

void TLoudnessMeter::EndStep()
{
    double energy = 0;
    for (TChannel &ch : ChannelState) {
        energy += ch.Weight * ch.Energy;
        ch.Energy = 0;
        for (double &z : ch.Z) {
            if (std::abs(z) < TinyState)
                z = 0;
        }
    }
    if (Step >= 3) {
        const double blockEnergy = energy + StepEnergy[0] + StepEnergy[1] + StepEnergy[2];
        const qint64 blockFrames = StepFrames + StepLength[0] + StepLength[1] + StepLength[2];
        BlockPower.push_back(blockEnergy / double(blockFrames));
    }
    StepEnergy[0] = StepEnergy[1];
    StepEnergy[1] = StepEnergy[2];
    StepEnergy[2] = energy;
    StepLength[0] = StepLength[1];
    StepLength[1] = StepLength[2];
    StepLength[2] = StepFrames;
    StepFrames = 0;
    ++Step;
    StepTarget = StepStart(Step + 1, Rate) - StepStart(Step, Rate);
}

void TLoudnessMeter::AddPeak(const float *interleaved, std::size_t frames)
{
    const std::size_t channels = ChannelState.size();
    while (frames > 0) {
        const std::size_t n = std::min(frames, std::size_t(PeakChunk) - PendingPeakFrames);
        for (std::size_t c = 0; c < channels; ++c) {
            float *to = ChannelState[c].Input.data() + (PeakTaps - 1) + PendingPeakFrames;
            const float *from = interleaved + c;
            for (std::size_t f = 0; f < n; ++f)
                to[f] = from[f * channels];
        }
        interleaved += n * channels;
        frames -= n;
        PendingPeakFrames += n;
        if (PendingPeakFrames == std::size_t(PeakChunk)) {
            for (TChannel &ch : ChannelState)
                Interpolate(ch, Taps);
            PendingPeakFrames = 0;
        }
    }
}

// Eight outputs of each phase are summed in vector registers over all taps (GCC's and clang's
// generic vectors: SSE or NEON, whatever the target has); the loops over whole chunks of fixed
// length are vectorised by the compiler.
void TLoudnessMeter::Interpolate(TChannel &channel, const float (&taps)[3][PeakTaps])
{
    using TFloat4 = float __attribute__((vector_size(16)));
    const auto load = [](const float *from) {
        TFloat4 v;
        std::memcpy(&v, from, sizeof v);
        return v;
    };
    const float *input = channel.Input.data();
    alignas(16) float out[3][PeakChunk];
    for (int o = 0; o < PeakChunk; o += 8) {
        TFloat4 a0{}, a1{}, b0{}, b1{}, c0{}, c1{};
        for (int i = 0; i < PeakTaps; ++i) {
            const TFloat4 x0 = load(input + o + i);
            const TFloat4 x1 = load(input + o + i + 4);
            a0 += taps[0][i] * x0;
            a1 += taps[0][i] * x1;
            b0 += taps[1][i] * x0;
            b1 += taps[1][i] * x1;
            c0 += taps[2][i] * x0;
            c1 += taps[2][i] * x1;
        }
        std::memcpy(&out[0][o], &a0, sizeof a0);
        std::memcpy(&out[0][o + 4], &a1, sizeof a1);
        std::memcpy(&out[1][o], &b0, sizeof b0);
        std::memcpy(&out[1][o + 4], &b1, sizeof b1);
        std::memcpy(&out[2][o], &c0, sizeof c0);
        std::memcpy(&out[2][o + 4], &c1, sizeof c1);
    }
    float *peak = channel.Peak.data();
    for (const auto &phase : out) {
        for (int o = 0; o < PeakChunk; ++o)
            peak[o] = std::max(peak[o], std::abs(phase[o]));
    }
    // The samples themselves (the interpolation's phase 0).
    for (int o = 0; o < PeakChunk; ++o)
        peak[o] = std::max(peak[o], std::abs(input[o + PeakTaps - 1]));
    std::copy(channel.Input.end() - (PeakTaps - 1), channel.Input.end(), channel.Input.begin());
}

TMeterReading TLoudnessMeter::Reading() const
{
    TMeterReading reading;
    reading.Frames = FrameCount;
    reading.Blocks = int(std::min<std::size_t>(BlockPower.size(), std::numeric_limits<int>::max()));

    const double absoluteGate = PowerOfLoudness(AbsoluteGateLufs);
    double sum = 0;
    std::size_t count = 0;
    for (const double power : BlockPower) {
        if (power > absoluteGate) {
            sum += power;
            ++count;
        }
    }
    if (count > 0) {
        const double relativeGate = sum / double(count) * std::pow(10.0, RelativeGateLu / 10.0);
        double gatedSum = 0;
        std::size_t gatedCount = 0;
        for (const double power : BlockPower) {
            if (power > absoluteGate && power > relativeGate) {
                gatedSum += power;
                ++gatedCount;
            }
        }
        if (gatedCount > 0)
            reading.IntegratedLufs = LoudnessOfPower(gatedSum / double(gatedCount));
    }

    // The interpolator still owes the values around the last samples of the stream: run a copy of
    // each channel on as many zeros as it needs (the stream is taken to end in silence).
    float peak = 0;
    for (const TChannel &ch : ChannelState) {
        TChannel tail = ch;
        float *chunk = tail.Input.data() + (PeakTaps - 1);
        std::fill(chunk + PendingPeakFrames, chunk + PeakChunk, 0.0f);
        Interpolate(tail, Taps);
        // Output o reads inputs o .. o + PeakTaps - 1 (the history included): the last sample
        // reaches PeakTaps - 1 outputs beyond its own position.
        if (PendingPeakFrames + PeakTaps - 1 > std::size_t(PeakChunk)) {
            std::fill(chunk, chunk + PeakChunk, 0.0f);
            Interpolate(tail, Taps);
        }
        peak = std::max(peak, *std::max_element(tail.Peak.begin(), tail.Peak.end()));
    }
    if (peak > 0)
        reading.TruePeakDbtp = 20.0 * std::log10(double(peak));
    return reading;
}

std::vector<double> ChannelWeightsFromMask(quint32 mask, int channels)
{
    constexpr quint32 lowFrequency = 0x8;
    // Back left/right, back centre, side left/right, top back left/centre/right.
    constexpr quint32 surround = 0x10 | 0x20 | 0x100 | 0x200 | 0x400 | 0x8000 | 0x10000 | 0x20000;
    constexpr double surroundWeight = 1.41;

    std::vector<double> weights(std::size_t(std::max(channels, 0)), 1.0);
    std::size_t channel = 0;
    for (int bit = 0; bit < 32 && channel < weights.size(); ++bit) {
        const quint32 position = quint32(1) << bit;
        if (!(mask & position))
            continue;
        if (position & lowFrequency)
            weights[channel] = 0.0;
        else if (position & surround)
            weights[channel] = surroundWeight;
        ++channel;
    }
    return weights;
}
