/*
 * Plays a decoded module a tick at a time: Tick reads a row of track steps when the row countdown
 * runs out, updates the four channels, moves the song on if the row is over, and commits the
 * channels. A step goes through its timing and flow commands, then its instrument, its note and
 * the remaining commands. Jumps and breaks are only recorded in the shared jump fields and take
 * effect when the row ends. LoadModule leaves the playback position alone, so StartSong has to
 * follow it before Tick, and a wave bank must be attached.
 */
#include "music/sequencer.h"

#include <algorithm>
#include <new>
#include <span>

namespace {

// Notes 61..63 have no period; a tone portamento to or from one uses the
// highest note's.
int32_t NotePeriod(int32_t note) { return PeriodTable[size_t(std::min(note, maxNote))]; }

// The channel keeps pointers to the instrument and its playlist, so both must stay in place while
// it plays. waveLength may not exceed 5, or the shift count below turns negative.
void StartInstrument(Channel& ch, const Instrument& in) {
    ch.subVolume = 64;
    ch.slideTarget = 0;
    ch.slideOffset = 0;
    ch.slideSpeed = 0;
    ch.envelopeLevel = 0;
    ch.instrument = &in;
    ch.PrepareEnvelope();
    ch.waveLength = in.waveLength;
    ch.noteVolume = in.volume;
    ch.vibratoPhase = 0;
    ch.vibratoDelay = in.vibratoDelay;
    ch.vibratoDepth = in.vibratoDepth;
    ch.vibratoSpeed = in.vibratoSpeed;
    ch.vibratoOffset = 0;
    ch.cutFadeOut = in.cutFadeOut;
    ch.cutAheadTicks = in.cutAheadTicks;
    ch.squareEntering = 0;
    ch.holdSquareWidth = 0;
    ch.squareActive = 0;
    ch.squareWait = 0;
    const int32_t shift = 5 - ch.waveLength;
    // Scales the limits to the wave's length: with waveLength 3 the shift is 2, so 32 and 200
    // become 8 and 50. They are sorted because the instrument may hold them either way round.
    ch.squareLow = std::min(in.squareLow >> shift, in.squareHigh >> shift);
    ch.squareHigh = std::max(in.squareLow >> shift, in.squareHigh >> shift);
    ch.filterActive = 0;
    ch.filterWait = 0;
    ch.filterEntering = 0;
    ch.filterSpeed = in.filterSpeed;
    ch.filterLow = std::min(in.filterLow, in.filterHigh);
    ch.filterHigh = std::max(in.filterLow, in.filterHigh);
    // As a filter position, 32 selects set 31, the unfiltered one.
    ch.filterLevel = 32;
    ch.playlistIndex = 0;
    ch.playlistWait = 0;
    ch.playlistSpeed = in.playlistSpeed;
    ch.playlist = in.playlist.data();
}

void TakeNote(Channel& ch, const TrackStep& step) {
    if (step.command == 0x3 || step.command == 0x5) {
        // Tone portamento: the period slides from the old note towards the new one.
        if (step.param != 0) ch.slideSpeed = step.param;
        if (step.note != 0) {
            // trackNote stays the base of the slide, so the target is an offset from its period:
            // from period 400 to 300, d is 100 and the target -100. An offset already at -100 sums
            // to zero with d, and slideTarget is left alone.
            const int32_t d = NotePeriod(ch.trackNote) - NotePeriod(step.note);
            if (WrapAdd(ch.slideOffset, d) != 0) ch.slideTarget = -d;
        }
        ch.slideActive = 1;
        ch.slideToTarget = 1;
        return;
    }
    if (step.command == 0x9) {
        // Uses the same scale as the instrument's square limits, so waveLength must already be
        // that of the step's new instrument.
        ch.squareWidth = step.param >> (5 - ch.waveLength);
        ch.rebuildSquare = 1;
        ch.holdSquareWidth = 1;
    }
    if (step.note != 0) {
        ch.trackNote = step.note;
        ch.periodChanged = 1;
    }
}

// Runs after StartInstrument so that a volume or vibrato depth given in the step replaces the
// instrument's own.
void RunCommandAfterNote(Channel& ch, Channel (&channels)[4], const TrackStep& step) {
    const int32_t x = step.param & 15;
    const int32_t y = step.param >> 4;
    switch (step.command) {
    case 0x1:
        ch.slideSpeed = -step.param;
        ch.slideActive = 1;
        ch.slideToTarget = 0;
        break;
    case 0x2:
        ch.slideSpeed = step.param;
        ch.slideActive = 1;
        ch.slideToTarget = 0;
        break;
    // One parameter covers three ranges: 0x20 sets this note's volume to 32, 0x70 sets all four
    // channels to 32, and 0xC0 sets only this channel to 32. Values in the gaps are ignored.
    case 0xC:
        if (step.param <= 0x40) {
            ch.noteVolume = step.param;
        } else if (step.param >= 0x50 && step.param <= 0x90) {
            for (Channel& other : channels) other.channelVolume = step.param - 0x50;
        } else if (step.param >= 0xA0 && step.param <= 0xE0) {
            ch.channelVolume = step.param - 0xA0;
        }
        break;
    case 0xE:
        if (y == 0x1) {
            ch.slideOffset = -x;
            ch.periodChanged = 1;
        } else if (y == 0x2) {
            ch.slideOffset = x;
            ch.periodChanged = 1;
        } else if (y == 0x4) {
            ch.vibratoDepth = x;
        } else if (y == 0xA) {
            ch.noteVolume = std::min(ch.noteVolume + x, 64);
        } else if (y == 0xB) {
            ch.noteVolume = std::max(ch.noteVolume - x, 0);
        }
        break;
    default:
        break;
    }
}

// A bank of the sequencer's own; null when there is no memory for it.
WaveBank* NewWaveBank() {
    // This form of new leaves the samples uninitialised, so Build must run before the bank is
    // handed out.
    auto* bank = new (std::nothrow) WaveBank;
    if (bank != nullptr) bank->Build();
    return bank;
}

}  // namespace

Sequencer::Sequencer() {
    for (Channel& ch : channels) ch.Reset();
}

Sequencer::~Sequencer() {
    module.Release();
    if (ownsWaveBank) delete waveBank;
}

// ownsWaveBank still describes the old bank on entry, so the delete has to precede its update.
// Entry 2 of waveSources is left out because UpdateChannel points it at a channel's own buffer.
void Sequencer::AttachWaveBank(const WaveBank* bank) {
    if (ownsWaveBank) delete waveBank;
    ownsWaveBank = bank == nullptr;
    waveBank = bank != nullptr ? bank : NewWaveBank();
    const int8_t* set = waveBank != nullptr ? waveBank->Set(unfilteredSet) : nullptr;
    waveSources[0] = set != nullptr ? set + triangleGroup : nullptr;
    waveSources[1] = set != nullptr ? set + sawtoothGroup : nullptr;
    waveSources[3] = set != nullptr ? set + noiseOffset : nullptr;
}

int32_t Sequencer::LoadModule(const uint8_t* bytes, int32_t length) {
    // The channels point into the module's tables: none may outlive them.
    for (Channel& ch : channels) ch.Reset();
    // The sign is tested before the cast, which would turn -1 into an enormous size.
    if (length >= 0 && bytes != nullptr &&
        DecodeModule(std::span<const uint8_t>(bytes, size_t(length)), module) == ModuleLimit::None)
        return 1;
    module.Release();
    return 0;
}

int32_t Sequencer::StartSong(int32_t n) {
    // Sub-songs count from 1, so n equal to subsongCount is valid and reads the last start.
    if (n < 0 || n > module.subsongCount || module.positionCount == 0) return 0;
    position = n == 0 ? 0 : module.subsongStarts[size_t(n - 1)];
    jumpPosition = 0;
    breakPending = 0;
    jumpRow = 0;
    row = 0;
    // With the countdown at 0 and a position load pending, the very next Tick loads the tracks and
    // reads row 0.
    rowCountdown = 0;
    globalVolume = 64;
    ticksPerRow = 6;
    loadPositionPending = 1;
    for (Channel& ch : channels) ch.Reset();
    return 1;
}

void Sequencer::Tick() {
    if (module.positionCount == 0 || waveBank == nullptr) return;
    if (rowCountdown <= 0) {
        if (loadPositionPending) {
            // The following position's tracks are fetched too, for the look-ahead UpdateChannel
            // does on the last row.
            const int32_t next = position + 1 == module.positionCount ? 0 : position + 1;
            const Position& now = module.positions[size_t(position)];
            for (int32_t c = 0; c < 4; ++c) {
                channels[c].trackNumber = now.track[c];
                channels[c].transpose = now.transpose[c];
                channels[c].aheadTrack = module.positions[size_t(next)].track[c];
            }
            loadPositionPending = 0;
        }
        for (int32_t c = 0; c < 4; ++c) ReadStep(c);
        // Set after all four steps are read, so a speed command in any channel already governs
        // this row.
        rowCountdown = ticksPerRow;
    }
    for (int32_t c = 0; c < 4; ++c) UpdateChannel(c);
    // With 6 ticks per row the countdown reaches 0 on the sixth tick, and the next Tick reads the
    // new row. With 0 the row never ends.
    if (ticksPerRow > 0 && --rowCountdown <= 0) {
        // A recorded jump or break wins over the normal advance. Running off the track's end is
        // turned into a break to row 0 of the next position, so both share the code below.
        if (!breakPending) {
            row += 1;
            if (row >= module.trackLength) {
                jumpPosition = position + 1;
                jumpRow = 0;
                breakPending = 1;
            }
        }
        if (breakPending) {
            row = jumpRow;
            position = jumpPosition;
            breakPending = 0;
            jumpRow = 0;
            jumpPosition = 0;
            // Unsigned, so a jump target that wrapped negative restarts too.
            if (uint32_t(position) >= uint32_t(module.positionCount))
                position = module.restartPosition;
            loadPositionPending = 1;
        }
    }
    for (int32_t c = 0; c < 4; ++c) CommitChannel(c);
}

void Sequencer::ReadStep(int32_t c) {
    Channel& ch = channels[c];
    const int32_t track = module.positions[size_t(position)].track[c];
    const TrackStep& step = module.tracks[size_t(track)][size_t(row)];
    ch.volumeUp = 0;
    ch.volumeDown = 0;
    // While a delay holds the step, the previous note keeps its instrument and any active slide.
    if (!RunCommandBeforeInstrument(ch, step)) return;
    if (step.instrument != 0) StartInstrument(ch, module.instruments[size_t(step.instrument)]);
    // Cleared for each step taken, so a slide lasts only while rows keep asking for it.
    ch.slideActive = 0;
    TakeNote(ch, step);
    RunCommandAfterNote(ch, channels, step);
}

bool Sequencer::RunCommandBeforeInstrument(Channel& ch, const TrackStep& step) {
    const int32_t x = step.param & 15;
    const int32_t y = step.param >> 4;
    switch (step.command) {
    case 0x0:
        // Stores the hundreds for a later position jump: 1 here, then command 0xB with 0x23, gives
        // position 123.
        if (x >= 1 && x <= 9) jumpPosition = x;
        break;
    case 0x5:
    case 0xA:
        ch.volumeDown = x;
        ch.volumeUp = y;
        break;
    case 0xB:
        // Nibbles read as decimal digits; what jumpPosition already holds
        // supplies the hundreds. Wraps: with 0 ticks per row it repeats every tick.
        jumpPosition = int32_t(uint32_t(jumpPosition) * 100u + uint32_t(y * 10 + x));
        breakPending = 1;
        break;
    case 0xD:
        jumpPosition = position + 1;
        // The nibbles are decimal digits here too: 0x12 means row 12, not 18. A row beyond the
        // track becomes 0.
        jumpRow = y * 10 + x;
        if (jumpRow >= module.trackLength) jumpRow = 0;
        breakPending = 1;
        break;
    case 0xE:
        // ticksPerRow already reflects a speed command from a lower-numbered channel in this row.
        // At 6 ticks, only cuts at 0..5 are accepted.
        if (y == 0xC && x < ticksPerRow) {
            ch.cutTicks = x;
            if (x != 0) {
                ch.cutArmed = 1;
                ch.cutFadeOut = 0;
            }
        } else if (y == 0xD) {
            // An armed delay means this is the second reading, so the step now goes through.
            // Without this test it would be delayed again.
            if (ch.delayArmed) {
                ch.delayArmed = 0;
            } else if (x < ticksPerRow) {
                ch.delayTicks = x;
                if (x != 0) {
                    // The whole step is read again when the delay runs out.
                    ch.delayArmed = 1;
                    return false;
                }
            }
        }
        break;
    case 0xF:
        ticksPerRow = step.param;
        break;
    default:
        break;
    }
    return true;
}

void Sequencer::UpdateChannel(int32_t c) {
    Channel& ch = channels[c];
    // The countdown starts in the tick that armed it: a delay of 3 drops to 2, 1 and 0 over three
    // ticks, and the fourth reads the step.
    if (ch.delayArmed) {
        if (ch.delayTicks > 0) {
            --ch.delayTicks;
        } else {
            ReadStep(c);
        }
    }
    // Peeks at the step that follows in sequence, and only one that starts an instrument arms the
    // cut. On the last row that step is row 0 of aheadTrack.
    if (ch.cutAheadTicks != 0) {
        const TrackStep& next = row + 1 < module.trackLength
                                    ? module.tracks[size_t(ch.trackNumber)][size_t(row + 1)]
                                    : module.tracks[size_t(ch.aheadTrack)][0];
        if (next.instrument != 0) ArmLookAheadCut(ch, ticksPerRow);
    }
    RunVoice(ch);
    // A null result means no playlist entry is to be run in this tick. Otherwise both commands run
    // before the entry's note is taken.
    if (const PlaylistEntry* e = AdvancePlaylist(ch)) {
        RunPlaylistCommand(c, e->commands[0], e->params[0]);
        RunPlaylistCommand(c, e->commands[1], e->params[1]);
        TakePlaylistNote(ch, *e);
    }
    RunModulations(ch);
    // waveSources is shared by the four channels, so a rebuilt square must be entered before
    // ChooseWaveSource is called for this channel.
    if (RebuildSquareIfDue(ch, *waveBank)) waveSources[2] = ch.squareBuffer;
    ChooseWaveSource(ch, waveSources, noiseSeed);
    ComputeOutputs(ch, globalVolume);
}

// The leading :: in the body reaches the free function, which this member's name would otherwise
// hide.
void Sequencer::RunPlaylistCommand(int32_t c, int32_t command, int32_t param) {
    ::RunPlaylistCommand(channels[c], module.revision, command, param);
}

void Sequencer::CommitChannel(int32_t c) { ::CommitChannel(channels[c]); }
