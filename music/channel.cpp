#include "music/channel.h"

#include <algorithm>
#include <cstring>

constinit const std::array<int32_t, 61> PeriodTable = {
    0,    3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812, 1712, 1616, 1524,
    1440, 1356, 1280, 1208, 1140, 1076, 1016, 960,  906,  856,  808,  762,  720,  678,  640,  604,
    570,  538,  508,  480,  453,  428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,
    226,  214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113,
};

namespace {

constexpr std::array<int32_t, 64> MakeVibratoTable() {
    constexpr int32_t half[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                  224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                  212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
    std::array<int32_t, 64> table{};
    for (int i = 0; i < 32; ++i) {
        table[i] = half[i];
        table[32 + i] = -half[i];
    }
    return table;
}

}  // namespace

constinit const std::array<int32_t, 64> VibratoTable = MakeVibratoTable();
constinit const std::array<int32_t, 6> WaveOffsetTable = {0, 4, 12, 28, 60, 124};

void Channel::Reset() {
    const uint32_t writes = loopWrites;
    *this = Channel{};
    loopWrites = writes + 1;
    channelVolume = 64;
}

void Channel::PrepareEnvelope() {
    const Instrument& in = *instrument;
    attackTicksLeft = in.attackTicks;
    attackStep = (in.attackVolume * 256) / in.attackTicks;
    decayTicksLeft = in.decayTicks;
    decayStep = ((in.decayVolume - in.attackVolume) * 256) / in.decayTicks;
    sustainTicksLeft = in.sustainTicks;
    releaseTicksLeft = in.releaseTicks;
    releaseStep = ((in.releaseVolume - in.decayVolume) * 256) / in.releaseTicks;
}

int32_t AdvanceNoiseSeed(int32_t seed) {
    const int32_t t = WrapAdd(seed, 2239384);
    // The arithmetic shift is deliberate: a negative t fills the top byte with ones.
    int32_t r = int32_t(uint32_t(t) << 24 | uint32_t(t >> 8));
    r = WrapAdd(r, 782323);
    r ^= 75;
    return WrapSub(r, 6735);
}

namespace {

// Filter positions outside 1..63 have no set (a filter low bound of 0, a
// level set above 63, a walk that left its bounds): use the nearest one.
int32_t FilterSet(int32_t filterLevel) { return std::clamp(filterLevel, 1, 63) - 1; }

void RunCut(Channel& ch) {
    if (!ch.cutArmed) return;
    if (ch.cutTicks > 0) {
        --ch.cutTicks;
        return;
    }
    ch.cutArmed = 0;
    if (!ch.cutFadeOut) {
        ch.noteVolume = 0;
        return;
    }
    // A fade of 0 ticks (no look-ahead cut has set one) reaches the release level at once.
    const int32_t ticks = std::max(ch.fadeTicks, 1);
    ch.releaseStep = -((ch.envelopeLevel - ch.instrument->releaseVolume * 256) / ticks);
    ch.releaseTicksLeft = ticks;
    ch.sustainTicksLeft = 0;
    ch.decayTicksLeft = 0;
    ch.attackTicksLeft = 0;
}

void EnvelopePhase(Channel& ch, int32_t& ticksLeft, int32_t step, int32_t endVolume) {
    ch.envelopeLevel += step;
    if (--ticksLeft <= 0) ch.envelopeLevel = endVolume * 256;
}

void RunEnvelope(Channel& ch) {
    if (ch.attackTicksLeft != 0) {
        EnvelopePhase(ch, ch.attackTicksLeft, ch.attackStep, ch.instrument->attackVolume);
    } else if (ch.decayTicksLeft != 0) {
        EnvelopePhase(ch, ch.decayTicksLeft, ch.decayStep, ch.instrument->decayVolume);
    } else if (ch.sustainTicksLeft != 0) {
        --ch.sustainTicksLeft;
    } else if (ch.releaseTicksLeft != 0) {
        EnvelopePhase(ch, ch.releaseTicksLeft, ch.releaseStep, ch.instrument->releaseVolume);
    }
}

void RunPortamento(Channel& ch) {
    if (!ch.slideActive) return;
    if (!ch.slideToTarget) {
        ch.slideOffset = WrapAdd(ch.slideOffset, ch.slideSpeed);
        ch.periodChanged = 1;
        return;
    }
    const int32_t d = WrapSub(ch.slideOffset, ch.slideTarget);
    if (d == 0) return;
    // The speed keeps its sign: a negative one left by command 1 moves away from the target.
    const int32_t s = d > 0 ? -ch.slideSpeed : ch.slideSpeed;
    const int32_t next = WrapAdd(d, s);
    if (next == 0 || (next < 0) != (d < 0)) {
        ch.slideOffset = ch.slideTarget;
    } else {
        ch.slideOffset = WrapAdd(ch.slideOffset, s);
    }
    ch.periodChanged = 1;
}

void RunVibrato(Channel& ch) {
    if (ch.vibratoDepth == 0) return;
    if (ch.vibratoDelay > 0) {
        --ch.vibratoDelay;
        return;
    }
    ch.vibratoOffset = (VibratoTable[size_t(ch.vibratoPhase)] * ch.vibratoDepth) >> 7;
    ch.periodChanged = 1;
    ch.vibratoPhase = (ch.vibratoPhase + ch.vibratoSpeed) & 63;
}

// Bounces a level between two bounds; a level that starts outside them
// first walks in ("entering") and passes the first bound it meets.
struct Walk {
    int32_t& level;
    int32_t& step;
    int32_t& entering;
    int32_t& start;
    int32_t low;
    int32_t high;

    void DecideDirection() {
        if (!start) return;
        start = 0;
        if (level <= low) {
            entering = 1;
            step = 1;
        } else if (level >= high) {
            entering = 1;
            step = -1;
        }
    }
    void Move() {
        if (level == low || level == high) {
            if (entering) {
                entering = 0;
            } else {
                step = -step;
            }
        }
        level = WrapAdd(level, step);
    }
};

void RunSquareModulation(Channel& ch) {
    if (ch.waveform != 2 || !ch.squareActive) return;
    if (--ch.squareWait > 0) return;
    Walk walk{ch.squareWidth, ch.squareStep, ch.squareEntering,
              ch.squareStart, ch.squareLow,  ch.squareHigh};
    walk.DecideDirection();
    walk.Move();
    ch.rebuildSquare = 1;
    ch.squareWait = ch.instrument->squareSpeed;
}

void RunFilterModulation(Channel& ch) {
    if (!ch.filterActive) return;
    if (--ch.filterWait > 0) return;
    Walk walk{ch.filterLevel, ch.filterStep, ch.filterEntering,
              ch.filterStart, ch.filterLow,  ch.filterHigh};
    walk.DecideDirection();
    const int32_t moves = ch.filterSpeed < 3 ? 5 - ch.filterSpeed : 1;
    for (int32_t i = 0; i < moves; ++i) walk.Move();
    ch.waveChanged = 1;
    ch.filterWait = std::max(ch.filterSpeed - 3, 1);
}

// X, the width in 128-sample units folded at 32, names square X - 1; X = 0
// names the 128 bytes before square 0, the set's longest sawtooth. Widths
// beyond 0..64 (bounds, commands or a width left from a longer wave) are
// held to that range. A square is played on every tick, but its source
// changes only with the width, the filter or the wave length: the bank does
// not change, so the same source gives the same samples.
void RebuildSquare(Channel& ch, const WaveBank& bank) {
    const int32_t shift = 5 - ch.waveLength;
    int32_t x = int32_t(std::clamp(int64_t(ch.squareWidth) << shift, int64_t(0), int64_t(64)));
    if (x > 32) x = 64 - x;
    const int8_t* source =
        bank.Set(FilterSet(ch.filterLevel)) + squareGroup + (x - 1) * squareLength;
    const int32_t length = 4 << ch.waveLength;
    if (source != ch.squareSource || length != ch.squareSourceLength) {
        const int32_t stride = 32 >> ch.waveLength;
        for (int32_t i = 0; i < length; ++i) ch.squareBuffer[i] = source[i * stride];
        ch.squareSource = source;
        ch.squareSourceLength = length;
        if (ch.loopSource == ch.squareBuffer) ch.loopSource = nullptr;
    }
    ch.waveChanged = 1;
    ch.waveform = 2;
    ch.rebuildSquare = 0;
}

void ComputePeriod(Channel& ch) {
    int32_t n = ch.fixedNote ? ch.playlistNote : ch.trackNote + ch.transpose + ch.playlistNote - 1;
    int32_t p = PeriodTable[size_t(std::clamp(n, 0, maxNote))];
    if (!ch.fixedNote) p = WrapAdd(p, ch.slideOffset);
    p = WrapAdd(p, WrapAdd(ch.playlistSlideOffset, ch.vibratoOffset));
    ch.computedPeriod = std::clamp(p, minPeriod, maxPeriod);
}

void ComputeVolume(Channel& ch, int32_t globalVolume) {
    ch.computedVolume =
        ((((ch.envelopeLevel >> 8) * ch.noteVolume >> 6) * ch.subVolume >> 6) * ch.channelVolume >>
         6) *
            globalVolume >>
        6;
}

// Writes `length` bytes of `source` over and over from `at` to the end of
// the loop, `chunk` bytes (which divides `length`) to a fixed-size copy.
template <int32_t chunk>
void RepeatWave(int8_t* buffer, int32_t at, const int8_t* source, int32_t length) {
    for (; at < waveBufferLength; at += length)
        for (int32_t offset = 0; offset < length; offset += chunk)
            std::memcpy(buffer + at + offset, source + offset, chunk);
}

}  // namespace

// `length` divides the loop. Waves are written in fixed-size copies of up
// to 64 bytes, the noise (as long as the loop) too: one copy of it becomes a
// string move, slower to start than these take. A wave shorter than sixteen
// is first repeated across the first sixteen bytes, which then serve as it.
void FillWaveLoop(int8_t (&buffer)[waveBufferLength + 1], const int8_t* source, int32_t length) {
    constexpr int32_t shortest = 16;
    if (length < shortest) {
        for (int32_t at = 0; at < shortest; at += length)
            std::memcpy(buffer + at, source, size_t(length));
        RepeatWave<shortest>(buffer, shortest, buffer, shortest);
    } else if (length == 16) {
        RepeatWave<16>(buffer, 0, source, length);
    } else if (length == 32) {
        RepeatWave<32>(buffer, 0, source, length);
    } else {
        RepeatWave<64>(buffer, 0, source, length);
    }
    buffer[waveBufferLength] = buffer[0];
}

namespace {

void ToggleModulations(Channel& ch, int32_t revision, int32_t param) {
    if (revision == 0 || param == 0) {
        ch.squareActive ^= 1;
        ch.squareStart = ch.squareActive;
        ch.squareStep = 1;
        return;
    }
    if (param & 0x0F) {
        ch.squareActive ^= 1;
        ch.squareStart = ch.squareActive;
        ch.squareStep = (param & 0x0F) == 0x0F ? -1 : 1;
    }
    if (param & 0xF0) {
        ch.filterActive ^= 1;
        ch.filterStart = ch.filterActive;
        ch.filterStep = (param & 0xF0) == 0xF0 ? -1 : 1;
    }
}

}  // namespace

void ArmLookAheadCut(Channel& ch, int32_t ticksPerRow) {
    if (ch.cutArmed) {
        ch.cutAheadTicks = 0;
        return;
    }
    const int32_t t = std::max(ticksPerRow - ch.cutAheadTicks, 0);
    ch.cutArmed = 1;
    ch.cutTicks = t;
    ch.fadeTicks = ticksPerRow - t;
}

void RunVoice(Channel& ch) {
    RunCut(ch);
    RunEnvelope(ch);
    ch.noteVolume = std::clamp(ch.noteVolume + ch.volumeUp - ch.volumeDown, 0, 64);
    RunPortamento(ch);
    RunVibrato(ch);
}

const PlaylistEntry* AdvancePlaylist(Channel& ch) {
    if (ch.instrument == nullptr || ch.playlistIndex >= ch.instrument->playlistLength) {
        if (ch.playlistWait != 0) {
            --ch.playlistWait;
        } else {
            ch.playlistSlideSpeed = 0;
        }
        return nullptr;
    }
    if (--ch.playlistWait > 0) return nullptr;
    const PlaylistEntry& e = ch.playlist[ch.playlistIndex];
    ch.playlistIndex += 1;
    ch.playlistWait = ch.playlistSpeed;
    if (e.waveform != 0) {
        ch.waveform = e.waveform - 1;
        ch.waveChanged = 1;
        ch.playlistSlideSpeed = 0;
        ch.playlistSlideOffset = 0;
    }
    ch.playlistSlideActive = 0;
    return &e;
}

void RunPlaylistCommand(Channel& ch, int32_t revision, int32_t command, int32_t param) {
    switch (command) {
    case 0:
        if (revision >= 1 && param != 0) {
            ch.filterLevel = param;
            ch.waveChanged = 1;
        }
        break;
    case 1:
        ch.playlistSlideSpeed = param;
        ch.playlistSlideActive = 1;
        break;
    case 2:
        ch.playlistSlideSpeed = -param;
        ch.playlistSlideActive = 1;
        break;
    case 3:
        if (ch.holdSquareWidth) {
            ch.holdSquareWidth = 0;
        } else {
            ch.squareWidth = param >> (5 - ch.waveLength);
        }
        break;
    case 4:
        ToggleModulations(ch, revision, param);
        break;
    case 5:
        ch.playlistIndex = param;
        break;
    case 6:
        if (param <= 0x40) {
            ch.noteVolume = param;
        } else if (param >= 0x50 && param <= 0x90) {
            ch.subVolume = param - 0x50;
        } else if (param >= 0xA0 && param <= 0xE0) {
            ch.channelVolume = param - 0xA0;
        }
        break;
    case 7:
        ch.playlistSpeed = param;
        ch.playlistWait = param;
        break;
    default:
        break;
    }
}

void TakePlaylistNote(Channel& ch, const PlaylistEntry& e) {
    if (e.note == 0) return;
    ch.playlistNote = e.note;
    ch.periodChanged = 1;
    ch.fixedNote = e.fixedNote;
}

void RunModulations(Channel& ch) {
    if (ch.playlistSlideActive) {
        ch.playlistSlideOffset = WrapSub(ch.playlistSlideOffset, ch.playlistSlideSpeed);
        if (ch.playlistSlideOffset != 0) ch.periodChanged = 1;
    }
    RunSquareModulation(ch);
    RunFilterModulation(ch);
}

bool RebuildSquareIfDue(Channel& ch, const WaveBank& bank) {
    if (ch.waveform != 2 && !ch.rebuildSquare) return false;
    RebuildSquare(ch, bank);
    return true;
}

void ChooseWaveSource(Channel& ch, const int8_t* const waveSources[4], int32_t& noiseSeed) {
    if (ch.waveform == 3) ch.waveChanged = 1;  // noise takes a new offset on every tick
    if (!ch.waveChanged) return;
    // The same waveform of filter position f lies (f - 32) sets from the unfiltered one.
    const int32_t setOffset = (FilterSet(ch.filterLevel) - unfilteredSet) * waveSetSize;
    switch (ch.waveform) {
    case 0:
    case 1:
        ch.waveSource =
            waveSources[ch.waveform] + setOffset + WaveOffsetTable[size_t(ch.waveLength)];
        break;
    case 2:
        ch.waveSource = waveSources[2];
        break;
    default:
        ch.waveSource = waveSources[3] + setOffset + (noiseSeed & 0x4FE);
        noiseSeed = AdvanceNoiseSeed(noiseSeed);
        break;
    }
}

void ComputeOutputs(Channel& ch, int32_t globalVolume) {
    ComputePeriod(ch);
    ComputeVolume(ch, globalVolume);
}

void CommitChannel(Channel& ch) {
    ch.outVolume = ch.computedVolume;
    if (ch.periodChanged) {
        ch.periodChanged = 0;
        ch.outPeriod = ch.computedPeriod;
    }
    if (!ch.waveChanged) return;
    // Noise is one 640-sample stretch; the other waveforms repeat theirs.
    const int32_t length = ch.waveform == 3 ? waveBufferLength : 4 << ch.waveLength;
    // Most ticks hand over the wave the loop already holds (after Reset only
    // this function writes the loop, and the bank's samples do not change).
    if (ch.waveSource == ch.loopSource && length == ch.loopLength) return;
    FillWaveLoop(ch.waveBuffer, ch.waveSource, length);
    ch.loopSource = ch.waveSource;
    ch.loopLength = length;
    ++ch.loopWrites;
}
