// What measuring loudness in the program's own process costs: 30 s of stereo 44.1 kHz audio
// through the loudness meter (K-weighting, gating blocks, 4x true peak), once as float samples and
// once as the float WAV byte stream ffmpeg writes into a pipe (parsed and converted in 64 KiB
// reads). Prints the median of the runs (3 by default) on the wall clock and on this thread's
// processor time. Target: under 60 ms per 30 s file.
//
// Usage: LoudnessMeter [runs]
#include "media/LoudnessMeter.h"
#include "media/WavStream.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 30;
constexpr int Channels = 2;
constexpr double TargetMs = 60;

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Music-like test audio: two tones and some noise whose level changes every few seconds.
std::vector<float> MakeAudio()
{
    const std::size_t frames = std::size_t(Rate) * Seconds;
    std::vector<float> samples(frames * Channels);
    std::uint32_t noise = 12345;
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = double(f) / Rate;
        const double level = 0.1 + 0.3 * double((f / (Rate * 3)) % 3);
        for (int c = 0; c < Channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double n = double(noise >> 8) / double(1 << 24) - 0.5;
            const double tone = std::sin(2 * std::numbers::pi * (220.0 + 110 * c) * t) +
                                0.5 * std::sin(2 * std::numbers::pi * 3520.0 * t);
            samples[f * Channels + std::size_t(c)] = float(level * (0.6 * tone + 0.4 * n));
        }
    }
    return samples;
}

void PutLe(std::vector<char> &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

// The stream as ffmpeg writes "-c:a pcm_f32le -f wav" into a pipe: extensible format chunk, the
// data chunk's size unknown (0xFFFFFFFF).
std::vector<char> MakeWav(const std::vector<float> &samples)
{
    std::vector<char> out;
    const char *riff = "RIFF\xff\xff\xff\xffWAVEfmt ";
    out.insert(out.end(), riff, riff + 16);
    PutLe(out, 40, 4);
    PutLe(out, 0xFFFE, 2);
    PutLe(out, Channels, 2);
    PutLe(out, Rate, 4);
    PutLe(out, Rate * Channels * 4, 4);
    PutLe(out, Channels * 4, 2);
    PutLe(out, 32, 2);
    PutLe(out, 22, 2);
    PutLe(out, 32, 2);
    PutLe(out, 3, 4); // front left and right
    const unsigned char floatGuid[16] = {3,    0, 0, 0,    0, 0,    0x10, 0,
                                         0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    out.insert(out.end(), floatGuid, floatGuid + 16);
    const char *data = "data\xff\xff\xff\xff";
    out.insert(out.end(), data, data + 8);
    const std::size_t at = out.size();
    out.resize(at + samples.size() * sizeof(float));
    std::memcpy(out.data() + at, samples.data(), samples.size() * sizeof(float));
    return out;
}

struct TTimes
{
    double Wall = 0;
    double Cpu = 0;
};

TTimes Measure(int runs, const std::function<double()> &work, double &result)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        const double cpuStart = ThreadCpuMs();
        clock.start();
        result = work();
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(ThreadCpuMs() - cpuStart);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::vector<float> samples = MakeAudio();
    const std::vector<char> wav = MakeWav(samples);
    const std::size_t frames = samples.size() / Channels;

    double loudness = 0;
    const TTimes meter = Measure(
        runs,
        [&] {
            TLoudnessMeter m(Rate, {1.0, 1.0});
            // In pieces of 4096 frames, as a reader of a pipe hands them on.
            for (std::size_t at = 0; at < frames; at += 4096)
                m.Add(samples.data() + at * Channels, std::min<std::size_t>(4096, frames - at));
            return m.Reading().IntegratedLufs;
        },
        loudness);
    double streamLoudness = 0;
    const TTimes stream = Measure(
        runs,
        [&] {
            TWavMeterStream s;
            constexpr std::size_t read = 65536;
            for (std::size_t at = 0; at < wav.size(); at += read)
                s.Feed(wav.data() + at, std::min(read, wav.size() - at));
            const auto reading = s.Finish();
            return reading ? reading->IntegratedLufs : 0.0;
        },
        streamLoudness);

    std::printf("%d s of stereo %d Hz audio (%zu frames), medians of %d runs\n", Seconds, Rate,
                frames, runs);
    std::printf("meter alone      wall %6.1f ms  cpu %6.1f ms  (%.2f LUFS)\n", meter.Wall,
                meter.Cpu, loudness);
    std::printf("float WAV stream wall %6.1f ms  cpu %6.1f ms  (%.2f LUFS)\n", stream.Wall,
                stream.Cpu, streamLoudness);
    const bool met = std::min(stream.Wall, stream.Cpu) < TargetMs;
    std::printf("target: under %.0f ms per 30 s file: %s\n", TargetMs, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
