/*
 * Turns a module's bytes into the tables of Module and refuses input that breaks a limit.
 * DecodeModule clears the target, then Decode walks the bytes once with two independent cursors:
 * Reader takes the fixed-size records that follow the header, NameReader the texts in the names
 * area. Records are stored as they are unpacked, so a failure leaves the tables partly filled.
 * Only a complete decode goes on to CheckPlaybackLimits, which compares values across tables. Both
 * stages report through ModuleLimit, whose value also indexes limitTexts.
 */
#include "music/module.h"

#include <iterator>
#include <new>

namespace {

struct LimitText {
    const char* name;
    const char* rule;
};

// Indexed by ModuleLimit.
constexpr LimitText limitTexts[] = {
    {"none", "the module loads"},
    {"length", "the length is at least 14 bytes and not 65536"},
    {"magic", "the file starts with the module signature"},
    {"revision", "the revision is 0 or 1"},
    {"namesOffset", "the names area starts inside the module"},
    {"name", "every name ends with a NUL inside the module"},
    {"subsongList", "the sub-song list lies inside the module"},
    {"positionList", "the position list lies inside the module"},
    {"tracks", "every track lies inside the module"},
    {"instruments", "every instrument header lies inside the module"},
    {"playlist", "every playlist lies inside the module"},
    {"positionCount", "positionCount is at least 1"},
    {"trackLength", "trackLength is at least 1"},
    {"restartPosition", "restartPosition is below positionCount"},
    {"subsongStart", "every sub-song start is below positionCount"},
    {"trackNumber", "every track number in the positions is at most trackCount"},
    {"instrumentNumber", "every instrument number in the tracks is at most instrumentCount"},
    {"waveLength", "every instrument's waveLength is at most 5"},
    {"attackTicks", "every instrument's attackTicks is at least 1"},
    {"decayTicks", "every instrument's decayTicks is at least 1"},
    {"releaseTicks", "every instrument's releaseTicks is at least 1"},
    {"volume", "every instrument's volume is at most 64"},
    {"attackVolume", "every instrument's attackVolume is at most 64"},
    {"decayVolume", "every instrument's decayVolume is at most 64"},
    {"releaseVolume", "every instrument's releaseVolume is at most 64"},
    {"playlistWaveform", "every playlist waveform is at most 4"},
    {"outOfMemory", "the module's tables fit in memory"},
};
// Catches a missing or surplus row only. Two swapped rows still compile and give the wrong text,
// so a new limit goes at the same place in the enum and in the table.
static_assert(std::size(limitTexts) == size_t(ModuleLimit::OutOfMemory) + 1);

constexpr size_t headerSize = 14;
constexpr size_t subsongSize = 2;
constexpr size_t positionPairSize = 2;  // track number, transpose; four per position
constexpr size_t stepSize = 3;
constexpr size_t instrumentHeaderSize = 22;
constexpr size_t playlistEntrySize = 4;

// Walks the item region front to back; every item is tested against the
// length before a byte of it is read.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // Compares with what is left instead of adding to offset_. The subtraction cannot wrap: Decode
    // refuses input shorter than the header, where offset_ starts, and each Take follows a Has for
    // the same size.
    bool Has(size_t size) const { return bytes_.size() - offset_ >= size; }
    // Does no test of its own, so call Has first. The pointer refers to the caller's bytes, not to
    // a copy.
    const uint8_t* Take(size_t size) {
        const uint8_t* p = bytes_.data() + offset_;
        offset_ += size;
        return p;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t offset_ = headerSize;
};

// The names area is a run of NUL-terminated texts; each must end inside the bytes.
class NameReader {
  public:
    NameReader(std::span<const uint8_t> bytes, size_t offset) : bytes_(bytes), offset_(offset) {}
    // Two NULs in a row give an empty name, which is valid. On failure neither name nor offset_
    // changes.
    bool Next(std::string& name) {
        for (size_t end = offset_; end < bytes_.size(); ++end) {
            if (bytes_[end] == 0) {
                name.assign(reinterpret_cast<const char*>(bytes_.data()) + offset_, end - offset_);
                offset_ = end + 1;
                return true;
            }
        }
        return false;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t offset_;
};

// High byte first: 0x01 0x2C gives 300. The result is never negative.
int32_t Word(const uint8_t* p) { return p[0] << 8 | p[1]; }

// Packs 6 bits of note, 6 of instrument, 4 of command and 8 of parameter. Bytes 0x05 0x23 0x40
// give note 1, instrument 1 << 4 | 2 = 18, command 3, parameter 64.
TrackStep DecodeStep(const uint8_t* p) {
    return {p[0] >> 2, (p[0] & 3) << 4 | p[1] >> 4, p[1] & 15, p[2]};
}

// The second command sits in the top bits, before the first, and waveform straddles both bytes.
// 0x2D 0xC5 gives commands[1] = 1, commands[0] = 3, waveform 1 << 1 | 1 = 3, fixedNote 1 and note
// 5. Three bits let waveform reach 7, hence the later check against 4.
PlaylistEntry DecodePlaylistEntry(const uint8_t* p) {
    PlaylistEntry e{};
    e.commands[1] = p[0] >> 5;
    e.commands[0] = (p[0] >> 2) & 7;
    e.waveform = (p[0] & 3) << 1 | p[1] >> 7;
    e.fixedNote = (p[1] >> 6) & 1;
    e.note = p[1] & 63;
    e.params[0] = p[2];
    e.params[1] = p[3];
    return e;
}

void DecodeInstrumentHeader(const uint8_t* h, Instrument& in) {
    in.volume = h[0];
    in.waveLength = h[1] & 7;
    in.attackTicks = h[2];
    in.attackVolume = h[3];
    in.decayTicks = h[4];
    in.decayVolume = h[5];
    in.sustainTicks = h[6];
    in.releaseTicks = h[7];
    in.releaseVolume = h[8];
    in.filterLow = h[12] & 127;
    in.filterHigh = h[19] & 63;
    // Six bits from two bytes: the top bit of h[12] is worth 32, the upper five bits of h[1] are
    // the rest. With h[12] = 0x80 and h[1] = 0x1C the speed is 32 + 3 = 35, and waveLength is 4.
    in.filterSpeed = (h[12] >> 7) << 5 | h[1] >> 3;
    in.squareLow = h[16];
    in.squareHigh = h[17];
    in.squareSpeed = h[18];
    in.vibratoDelay = h[13];
    in.vibratoDepth = h[14] & 15;
    in.vibratoSpeed = h[15];
    in.cutFadeOut = h[14] >> 7;
    in.cutAheadTicks = (h[14] >> 4) & 7;
    in.playlistSpeed = h[20];
    in.playlistLength = h[21];
}

ModuleLimit Decode(std::span<const uint8_t> bytes, Module& m) {
    // Must come first: the header reads below rely on 14 bytes being there.
    if (bytes.size() < headerSize || bytes.size() == 65536) return ModuleLimit::Length;
    const uint8_t* h = bytes.data();
    if (!HasModuleSignature(bytes)) return ModuleLimit::Magic;
    m.revision = h[3];
    if (m.revision > 1) return ModuleLimit::Revision;
    const size_t namesOffset = size_t(Word(h + 4));
    if (namesOffset >= bytes.size()) return ModuleLimit::NamesOffset;
    NameReader names(bytes, namesOffset);
    if (!names.Next(m.name)) return ModuleLimit::Name;

    // h[6] is shared: bit 7 flags an empty track 0, bits 5 and 6 hold the multiplier less one, and
    // the low four bits extend positionCount. 0xA1 followed by 0x10 gives multiplier 2 and 272
    // positions.
    m.tickMultiplier = ((h[6] >> 5) & 3) + 1;
    m.positionCount = (h[6] & 15) << 8 | h[7];
    m.restartPosition = Word(h + 8);
    m.trackLength = h[10];
    m.trackCount = h[11];
    m.instrumentCount = h[12];
    m.subsongCount = h[13];
    const bool trackZeroEmpty = (h[6] & 0x80) != 0;

    Reader r(bytes);
    m.subsongStarts.resize(size_t(m.subsongCount));
    for (int32_t& start : m.subsongStarts) {
        if (!r.Has(subsongSize)) return ModuleLimit::SubsongList;
        start = Word(r.Take(subsongSize));
    }
    m.positions.resize(size_t(m.positionCount));
    for (Position& p : m.positions) {
        for (int c = 0; c < 4; ++c) {
            if (!r.Has(positionPairSize)) return ModuleLimit::PositionList;
            const uint8_t* pair = r.Take(positionPairSize);
            p.track[c] = pair[0];
            p.transpose[c] = int8_t(pair[1]);
        }
    }
    m.tracks.resize(size_t(m.trackCount) + 1);
    for (size_t t = 0; t < m.tracks.size(); ++t) {
        m.tracks[t].resize(size_t(m.trackLength), TrackStep{});
        // A flagged track 0 takes no bytes in the input. It keeps the blank steps from the resize,
        // so positions can still refer to it, and the reader stays at track 1.
        if (t == 0 && trackZeroEmpty) continue;
        for (TrackStep& step : m.tracks[t]) {
            if (!r.Has(stepSize)) return ModuleLimit::Tracks;
            step = DecodeStep(r.Take(stepSize));
        }
    }
    m.instruments.resize(size_t(m.instrumentCount) + 1);
    for (size_t i = 1; i < m.instruments.size(); ++i) {
        Instrument& in = m.instruments[i];
        // Names are stored in instrument order after the module's own, so exactly one must be
        // taken per instrument.
        if (!names.Next(in.name)) return ModuleLimit::Name;
        if (!r.Has(instrumentHeaderSize)) return ModuleLimit::Instruments;
        DecodeInstrumentHeader(r.Take(instrumentHeaderSize), in);
        // Entries directly follow their own header, so all must be consumed before the next header
        // is read. A length of 0 leaves the playlist empty.
        in.playlist.resize(size_t(in.playlistLength));
        for (PlaylistEntry& e : in.playlist) {
            if (!r.Has(playlistEntrySize)) return ModuleLimit::Playlist;
            e = DecodePlaylistEntry(r.Take(playlistEntrySize));
        }
    }
    return ModuleLimit::None;
}

ModuleLimit CheckInstrument(const Instrument& in) {
    // 5 means 4 << 5 = 128 samples, exactly the size of Channel's squareBuffer.
    if (in.waveLength > 5) return ModuleLimit::WaveLength;
    if (in.attackTicks < 1) return ModuleLimit::AttackTicks;
    if (in.decayTicks < 1) return ModuleLimit::DecayTicks;
    if (in.releaseTicks < 1) return ModuleLimit::ReleaseTicks;
    if (in.volume > 64) return ModuleLimit::Volume;
    if (in.attackVolume > 64) return ModuleLimit::AttackVolume;
    if (in.decayVolume > 64) return ModuleLimit::DecayVolume;
    if (in.releaseVolume > 64) return ModuleLimit::ReleaseVolume;
    for (const PlaylistEntry& e : in.playlist)
        if (e.waveform > 4) return ModuleLimit::PlaylistWaveform;
    return ModuleLimit::None;
}

// The limits playback indexes and divides by, checked on the decoded module.
ModuleLimit CheckPlaybackLimits(const Module& m) {
    // Tested before restartPosition, which would fail too when there are no positions, so that the
    // reported reason is the real one.
    if (m.positionCount < 1) return ModuleLimit::PositionCount;
    if (m.trackLength < 1) return ModuleLimit::TrackLength;
    if (m.restartPosition >= m.positionCount) return ModuleLimit::RestartPosition;
    for (int32_t start : m.subsongStarts)
        if (start >= m.positionCount) return ModuleLimit::SubsongStart;
    // Equality is allowed here, unlike for positions above, because trackCount is itself the last
    // valid track index.
    for (const Position& p : m.positions)
        for (int32_t track : p.track)
            if (track > m.trackCount) return ModuleLimit::TrackNumber;
    for (const std::vector<TrackStep>& track : m.tracks)
        for (const TrackStep& step : track)
            if (step.instrument > m.instrumentCount) return ModuleLimit::InstrumentNumber;
    // Starts at 1 because the zeroed slot 0 would fail the attackTicks test.
    for (size_t i = 1; i < m.instruments.size(); ++i)
        if (ModuleLimit limit = CheckInstrument(m.instruments[i]); limit != ModuleLimit::None)
            return limit;
    return ModuleLimit::None;
}

}  // namespace

bool HasModuleSignature(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 'T' && bytes[1] == 'H' && bytes[2] == 'X';
}

const char* ModuleLimitName(ModuleLimit limit) { return limitTexts[size_t(limit)].name; }
const char* ModuleLimitRule(ModuleLimit limit) { return limitTexts[size_t(limit)].rule; }

ModuleLimit DecodeModule(std::span<const uint8_t> bytes, Module& module) {
    module.Clear();
    try {
        const ModuleLimit limit = Decode(bytes, module);
        return limit != ModuleLimit::None ? limit : CheckPlaybackLimits(module);
    } catch (const std::bad_alloc&) {
        // The tables grow during Decode, so a failed allocation ends as a refusal like the others
        // instead of reaching the caller as an exception.
        return ModuleLimit::OutOfMemory;
    }
}
