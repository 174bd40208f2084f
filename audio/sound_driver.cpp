#include "audio/sound_driver.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Entries of a block, or -1 when the geometry cannot be mixed.
int64_t MixEntries(int32_t sampleRate, int32_t framesPerBlock) {
    if (sampleRate < minSampleRate || sampleRate > maxSampleRate) return -1;
    const int64_t entries = int64_t{sampleRate} * framesPerBlock / audioFramesPerSecond;
    if (entries < 0 || entries > std::numeric_limits<int32_t>::max()) return -1;
    return entries;
}

}  // namespace

int32_t AdvancePosition(int32_t pos, int32_t step, int32_t count) {
    if (count <= 0) return pos;
    // Before each sample a position past the loop end is taken back by one
    // loop; one exactly at the end reads the copy of sample 0 first. So every
    // sample after the first wrap reads at a position in (0, end]: the last
    // one read is its distance from the start reduced into that range.
    int64_t last = pos + int64_t{count - 1} * step;
    if (last > waveLoopEnd) last = (last - 1) % waveLoopEnd + 1;
    return int32_t(last + step);
}

SoundDriver::SoundDriver() = default;

int32_t SoundDriver::OpenMixer(int32_t rate, int32_t bits, int32_t frames, float initialGain) {
    sampleRate = rate;
    bitsPerSample = bits;
    framesPerBlock = frames;
    mixBuffer.reset();
    const int64_t entries = MixEntries(rate, frames);
    if (entries < 0) return 0;
    mixBuffer.reset(new (std::nothrow) int32_t[size_t(entries)]());
    if (!mixBuffer) return 0;
    return SetFloatParam(GainParam, initialGain);
}

int32_t SoundDriver::Close() {
    mixBuffer.reset();
    return 1;
}

int32_t SoundDriver::SetFloatParam(int32_t id, float value) {
    if (id != GainParam || !BuildVolumeTable(value, volumeTable)) return 0;
    gain = value;
    return 1;
}

int32_t SoundDriver::SetIntParam(int32_t id, int32_t value) {
    if (id != InterpolateParam) return 0;
    interpolate = value;
    return 1;
}

int32_t SoundDriver::GetFloatParam(int32_t id, float* out) {
    if (id != GainParam) return 0;
    *out = gain;
    return 1;
}

int32_t SoundDriver::GetIntParam(int32_t id, int32_t* out) {
    if (id != InterpolateParam) return 0;
    *out = interpolate;
    return 1;
}

TickOutputs CurrentOutputs(const Sequencer& song) {
    TickOutputs outputs;
    for (size_t c = 0; c < outputs.size(); ++c) {
        const Channel& channel = song.channels[c];
        outputs[c] = {channel.outVolume, channel.outPeriod, channel.waveBuffer};
    }
    return outputs;
}

size_t SoundDriver::SoundingVoices(const TickOutputs& outputs, MixVoice (&voices)[maxVoices],
                                   int32_t (&channelOf)[maxVoices]) const {
    size_t sounding = 0;
    for (int32_t c = 0; c < 4; ++c) {
        const ChannelOutput& channel = outputs[size_t(c)];
        // A silent channel, or one without a period yet, keeps its phase.
        if (channel.volume == 0 || channel.period == 0) continue;
        voices[sounding] = {volumeTable[channel.volume], channel.wave,
                            ResampleStep(channel.period, sampleRate), readPositions[c]};
        channelOf[sounding++] = c;
    }
    return sounding;
}

void SoundDriver::MixChannels(int32_t count, int32_t*& cursor) {
    MixOutputs(CurrentOutputs(*sequencer.load()), count, cursor);
}

void SoundDriver::MixOutputs(const TickOutputs& outputs, int32_t count, int32_t*& cursor) {
    MixVoice voices[maxVoices];
    int32_t channelOf[maxVoices];
    const size_t sounding = SoundingVoices(outputs, voices, channelOf);
    MixVoices(std::span(voices, sounding), interpolate != 0, std::span(cursor, size_t(count)));
    for (size_t k = 0; k < sounding; ++k) readPositions[channelOf[k]] = voices[k].pos;
    cursor += count;
}

void SoundDriver::AdvanceChannels(int32_t count) {
    MixVoice voices[maxVoices];
    int32_t channelOf[maxVoices];
    const size_t sounding = SoundingVoices(CurrentOutputs(*sequencer.load()), voices, channelOf);
    for (size_t k = 0; k < sounding; ++k)
        readPositions[channelOf[k]] = AdvancePosition(voices[k].pos, voices[k].step, count);
}

void SoundDriver::RenderBlock() {
    RenderBlock([] {});
}

int32_t SoundDriver::SamplesPerTick(const Sequencer& song) const {
    // A sequencer without a loaded module has no tick rate (0): its blocks
    // stay silent instead of dividing by it.
    const int32_t multiplier = std::max(song.module.tickMultiplier, 0);
    return multiplier > 0 ? (sampleRate / audioFramesPerSecond) / multiplier : 0;
}

void SoundDriver::ClearBlockFrom(int32_t* cursor) {
    std::fill(cursor, mixBuffer.get() + BlockEntries(), 0);
}

int32_t SoundDriver::StartPlayback(Sequencer* song) {
    if (!Halt() || song == nullptr) return 0;
    sequencer = song;
    playing = 1;
    return 1;
}

int32_t SoundDriver::BlockEntries() const {
    if (!mixBuffer) return 0;
    return int32_t(int64_t{sampleRate} * framesPerBlock / audioFramesPerSecond);
}

std::span<const int32_t> SoundDriver::MixBlock() const {
    return {mixBuffer.get(), size_t(BlockEntries())};
}
