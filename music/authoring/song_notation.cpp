/*
 * Turns a ModuleFile into line-based text and reads such text back, with errors that carry a line
 * and column. Writing appends the header, positions, tracks and instruments to one string. Reading
 * splits a line into tokens, hands it to a method chosen by its first word and the current
 * section, and fills the model as it goes. Along the way it records where values stood in the
 * text, so that once the last line is in, a limit reported by FindBrokenLimit can be traced back
 * to its source. Header fields must come before the first section, because track numbering and row
 * checks depend on them.
 */
#include "music/authoring/song_notation.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

#include "io/nearest_name.h"
#include "io/printable_text.h"

// The position goes in front of the message, as in "12:5: ...", and is also kept in line and
// column so that a caller need not take the text apart.
NotationError::NotationError(int line_, int column_, const std::string& message)
    : QuarnError(std::to_string(line_) + ":" + std::to_string(column_) + ": " + message),
      line(line_),
      column(column_) {}

namespace {

// Note 1 is C-1; the file can hold notes up to 63 (D-6).
const char* const noteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                   "F#", "G-", "G#", "A-", "A#", "B-"};
constexpr int highestNote = 63;

// Shown when an unknown instrument word has no near match. It has to name the same words that
// ReadInstrumentField accepts.
const char* const instrumentFields =
    "volume, wave-length, attack, decay, sustain, release, filter, square, vibrato, cut or "
    "playlist";

// The words a line may start with, for a "did you mean" when it starts with
// none of them.
const std::vector<std::string> sectionWords = {"positions", "track", "instrument"};
// The section words belong here too: a section may start wherever a header field may stand, so a
// misspelt "track" should find its match.
const std::vector<std::string> headerWords = {
    "song",    "revision", "ticks-per-frame", "track-length", "track-zero",
    "restart", "subsongs", "positions",       "track",        "instrument"};
const std::vector<std::string> instrumentWords = {
    "volume", "wave-length", "attack", "decay",    "sustain",    "release", "filter",
    "square", "vibrato",     "cut",    "playlist", "instrument", "track",   "positions"};

// "'WORD' is not WHAT" with the nearest of `words`, or what was expected.

std::string Format(const char* format, int a, int b = 0) {
    // Holds the short pieces built here, a few numbers at a time. snprintf cuts longer output
    // instead of writing past the end, so a wider format needs a larger buffer.
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Notes count from 1, so 1 is taken off before splitting into name and octave. Note 25 gives 24 %
// 12 = 0 and 24 / 12 + 1 = 3, which is C-3. Note() does the reverse.
std::string NoteText(int note) {
    if (note == 0) return "---";
    return noteNames[(note - 1) % 12] + std::to_string((note - 1) / 12 + 1);
}

// One hex digit of command and two of parameter: command 12 with parameter 64 becomes C40.
// Effect() expects exactly three digits, so a command must stay within 0..15.
std::string EffectText(int command, int param) { return Format("%X%02X", command, param); }

// Printable ASCII stands as itself; quotes, backslashes and every other byte
// are escaped, so any name survives the trip through a text editor.
std::string QuotedText(const std::string& text) {
    std::string quoted = "\"";
    for (const char ch : text) {
        // Where char is signed, a byte such as 0xE9 is negative: it would fail the range test
        // correctly but print as FFFFFFE9. The unsigned value keeps the escape at two digits.
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            quoted += '\\';
            quoted += ch;
        } else if (byte >= 32 && byte <= 126) {
            quoted += ch;
        } else {
            quoted += Format("\\x%02X", byte);
        }
    }
    return quoted + "\"";
}

// ---------------------------------------------------------------- writing

void WriteHeader(std::string& out, const ModuleFile& m) {
    out += "song " + QuotedText(m.name) + "\n";
    out += "revision " + std::to_string(m.revision) + "\n";
    out += "ticks-per-frame " + std::to_string(m.tickMultiplier) + "\n";
    out += "track-length " + std::to_string(m.trackLength) + "\n";
    out += std::string("track-zero ") + (m.trackZeroStored ? "stored" : "empty") + "\n";
    out += "restart " + std::to_string(m.restartPosition) + "\n";
    // A song without sub-songs gets no line at all; the reader then leaves the list empty, which
    // is the same model.
    if (!m.subsongs.empty()) {
        out += "subsongs";
        for (const int start : m.subsongs) out += " " + std::to_string(start);
        out += "\n";
    }
}

void WritePositions(std::string& out, const ModuleFile& m) {
    out += "\npositions\n";
    for (size_t p = 0; p < m.positions.size(); ++p) {
        // The number is there for people and as a check: the reader insists that it equals the
        // count of positions read so far.
        out += Format("  %02d", static_cast<int>(p));
        for (int c = 0; c < 4; ++c)
            out += Format(" %3d%+-4d", m.positions[p].track[c], m.positions[p].transpose[c]);
        out += "\n";
    }
}

void WriteTracks(std::string& out, const ModuleFile& m) {
    // An unstored track 0 is left out, so the text starts at track 1, as ReadTrackStart expects
    // after "track-zero empty". A stored track 0 gets its heading even without rows, which keeps
    // the numbering of the tracks after it.
    for (size_t t = m.trackZeroStored ? 0 : 1; t < m.tracks.size(); ++t) {
        out += "\ntrack " + std::to_string(t) + "\n";
        // Writes the rows the model holds, without padding to trackLength. A short track therefore
        // comes back longer, since Finish fills it up with empty steps.
        for (size_t row = 0; row < m.tracks[t].size(); ++row) {
            const auto& s = m.tracks[t][row];
            out += Format("  %02d ", static_cast<int>(row)) + NoteText(s.note) +
                   Format(" %02d ", s.instrument) + EffectText(s.command, s.param) + "\n";
        }
    }
}

void WriteInstrument(std::string& out, const ModuleFile::Instrument& in, int number) {
    auto line = [&](const std::string& text) { out += "  " + text + "\n"; };
    auto num = [](int value) { return std::to_string(value); };
    out += "\ninstrument " + num(number) + " " + QuotedText(in.name) + "\n";
    line("volume " + num(in.volume));
    line("wave-length " + num(in.waveLength));
    line("attack " + num(in.attackTicks) + " " + num(in.attackVolume));
    line("decay " + num(in.decayTicks) + " " + num(in.decayVolume));
    line("sustain " + num(in.sustainTicks));
    line("release " + num(in.releaseTicks) + " " + num(in.releaseVolume));
    line("filter " + num(in.filterLow) + " " + num(in.filterHigh) + " " + num(in.filterSpeed));
    line("square " + num(in.squareLow) + " " + num(in.squareHigh) + " " + num(in.squareSpeed));
    line("vibrato " + num(in.vibratoDelay) + " " + num(in.vibratoDepth) + " " +
         num(in.vibratoSpeed));
    line("cut " + num(in.cutAheadTicks) + (in.cutFadeOut ? " fade" : " silence"));
    // Has to follow the other fields: this line moves the reader into the playlist section, where
    // instrument fields are refused.
    line("playlist speed " + num(in.playlistSpeed));
    for (size_t e = 0; e < in.playlist.size(); ++e) {
        const auto& entry = in.playlist[e];
        // An equals sign directly before the note marks it as fixed, as in "=C-3". It must stay
        // attached, because a blank would make it a word of its own and the entry would have six
        // words instead of five.
        line(Format("  %02d %d ", static_cast<int>(e), entry.waveform) +
             (entry.fixedNote ? "=" : "") + NoteText(entry.note) + " " +
             EffectText(entry.commands[0], entry.params[0]) + " " +
             EffectText(entry.commands[1], entry.params[1]));
    }
}

// ---------------------------------------------------------------- reading

// No word outside quotes is longer (ticks-per-frame is the longest), and no
// line holds more words (subsongs and its 255 starts): a text past either
// is refused where it starts, before it is copied.
constexpr size_t maxWordBytes = 64;
constexpr size_t maxLineWords = 300;

// A word or name of the text as a message quotes it: in quotes, every byte
// outside printable ASCII escaped (a NUL too, which would end the message),
// and a long one cut, with its length.
std::string Quote(std::string_view text) {
    constexpr size_t shown = 40;
    if (text.size() <= shown) return "'" + PrintableText(text) + "'";
    // The text is cut before it is escaped, so the cut cannot fall inside an escape. A word of 50
    // bytes shows its first 40, followed by "...' (50 bytes)".
    return "'" + PrintableText(text.substr(0, shown)) + "...' (" + std::to_string(text.size()) +
           " bytes)";
}

std::string NotA(const std::string& word, const char* what, const std::vector<std::string>& words,
                 const std::string& expected) {
    // The hint and the list of expected words exclude each other: the list appears when no word is
    // near enough for a suggestion.
    const std::string hint = DidYouMean(word, words);
    return Quote(word) + " is not " + what + (hint.empty() ? " (expected " + expected + ")" : hint);
}

struct Token {
    std::string text{};  // a quoted token holds its decoded text
    // Counted from 1 in bytes, not characters. For a quoted token it is the column of the opening
    // quote.
    int column = 0;
    // Kept because the quotes are gone from text: Number and Effect refuse a quoted token even
    // when its content would fit.
    bool quoted = false;
};

struct Line {
    int number = 0;
    std::vector<Token> tokens{};
    int endColumn = 0;  // just past the last character, for "expected more" errors
};

// Takes both cases, though the writer produces upper case. Returns -1 for anything else, so
// callers test the sign before they compute with the result.
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// Reads the quoted text starting at text[at] (the opening quote); returns the
// index just past the closing quote.
size_t ReadQuoted(std::string_view text, size_t at, int lineNumber, Token& token) {
    size_t i = at + 1;
    token.text.reserve(text.size() - i);  // no more than the rest of the line
    while (i < text.size() && text[i] != '"') {
        const int column = static_cast<int>(i) + 1;
        // A NUL is refused both as a raw byte and as the escape \x00, since names in the module
        // file end at a NUL and the rest of such a name would be lost.
        if (text[i] == '\0') throw NotationError(lineNumber, column, "a name cannot hold \\x00");
        if (text[i] != '\\') {
            token.text += text[i++];
            continue;
        }
        // The length is tested before the following characters are looked at. A backslash that
        // ends the line fits neither form and is reported as an unknown escape.
        if (i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
            token.text += text[i + 1];
            i += 2;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
                   HexDigit(text[i + 3]) >= 0) {
            // \x41 gives 4 * 16 + 1 = 65, the letter A, and the index moves on by the four
            // characters of the escape.
            const int byte = HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]);
            if (byte == 0) throw NotationError(lineNumber, column, "a name cannot hold \\x00");
            token.text += static_cast<char>(byte);
            i += 4;
        } else {
            throw NotationError(lineNumber, column,
                                "unknown escape (expected \\\", \\\\ or \\xHH)");
        }
    }
    // Quoted text cannot run on into the next line, as only one line is passed in. The error
    // points at the opening quote, where the mistake is easier to find than at the end of the
    // line.
    if (i >= text.size())
        throw NotationError(lineNumber, static_cast<int>(at) + 1, "text has no closing quote");
    return i + 1;
}

Line SplitLine(std::string_view text, int number) {
    Line line{.number = number};
    size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        // A carriage return counts as a blank, so text with CRLF line ends reads the same as text
        // with plain newlines.
        if (ch == ' ' || ch == '\t' || ch == '\r') {
            ++i;
        } else if (ch == '#') {
            break;  // a comment starts where a token would; inside one (C#3) it is the token's
        } else {
            Token token{.column = static_cast<int>(i) + 1, .quoted = ch == '"'};
            if (line.tokens.size() == maxLineWords)
                throw NotationError(
                    number, token.column,
                    "more than " + std::to_string(maxLineWords) + " words on a line");
            if (token.quoted) {
                i = ReadQuoted(text, i, number, token);
            } else {
                // Without a later blank the search returns npos, which min turns into the end of
                // the line. A quote inside a word does not end it, whereas after a closing quote
                // the next token may follow without a blank.
                const size_t end = std::min(text.find_first_of(" \t\r", i), text.size());
                if (end - i > maxWordBytes)
                    throw NotationError(
                        number, token.column,
                        Quote(text.substr(i, end - i)) + " is longer than any word (" +
                            std::to_string(maxWordBytes) + " bytes outside quotes at most)");
                token.text = text.substr(i, end - i);
                i = end;
            }
            line.tokens.push_back(std::move(token));
            // Set after each token, so trailing blanks and a comment do not count. In "volume  #
            // loud" it is 7, where the missing level was expected.
            line.endColumn = static_cast<int>(i) + 1;
        }
    }
    return line;
}

// Builds the key under which a place is stored and looked up. Row 5 of track 2 with field "note"
// gives "3/2/5/note", 3 being the value of Item::Step. The slashes keep 1 and 12 apart from 11 and
// 2. A field name has to match what FindBrokenLimit reports, or the exact lookup misses.
std::string PlaceKey(ModulePlace::Item item, int index, int sub, const std::string& field) {
    return std::to_string(static_cast<int>(item)) + "/" + std::to_string(index) + "/" +
           std::to_string(sub) + "/" + field;
}

using Item = ModulePlace::Item;

// Reads one text and is then spent: Read moves the model out, while the seen words and places stay
// behind. The Read... methods change the state; Number, Note, Effect and the checks beside them
// are const and either return a value or throw.
class NotationReader {
  public:
    ModuleFile Read(std::string_view text) {
        int number = 0;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            // The line number goes up for blank and comment lines too, so that it agrees with a
            // text editor. When no newline is left, end is npos and substr takes the whole rest.
            const Line line = SplitLine(text.substr(0, end), ++number);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            // ReadLine looks at the first token without asking, so a line without tokens must not
            // reach it.
            if (!line.tokens.empty()) ReadLine(line);
        }
        Finish();
        // A member is not moved implicitly on return; without std::move the whole song would be
        // copied.
        return std::move(m_);
    }

  private:
    // Decides what a line starting with a digit means and which field words are accepted. Reading
    // starts in Header and no method goes back to it; Playlist is entered from Instrument.
    enum class Section { Header, Positions, Track, Instrument, Playlist };
    struct Place {
        int line, column;
    };

    // Being noreturn lets Note end in a call to Fail without a return value, and lets callers go
    // on as if the check had passed.
    [[noreturn]] void Fail(const Line& line, const Token& token, const std::string& message) const {
        throw NotationError(line.number, token.column, message);
    }

    // Exactly `count` tokens, or an error naming the expected form.
    void Expect(const Line& line, size_t count, const char* form) const {
        // Callers index the tokens right after this, so it has to run first. With too few words
        // the error points just past the last one, with too many at the first surplus one.
        if (line.tokens.size() == count) return;
        const int column = line.tokens.size() < count ? line.endColumn : line.tokens[count].column;
        throw NotationError(line.number, column, std::string("expected '") + form + "'");
    }

    void Remember(const Line& line, const Token& token, Item item, int index, int sub,
                  const std::string& field) {
        // A later entry under the same key replaces the earlier one. The column is that of the
        // value itself, not of the line's first word.
        places_[PlaceKey(item, index, sub, field)] = {line.number, token.column};
    }

    int Number(const Line& line, const Token& token, int low, int high,
               const std::string& what) const {
        const std::string& t = token.text;
        int value = 0;
        // Six digits at most keep the sum below at 999999 or less, so it cannot overflow an int
        // before the range is tested. Signs are refused, which is why ReadPosition takes the
        // transpose apart itself. Leading zeros such as 05 are fine.
        bool digits = !t.empty() && !token.quoted && t.size() <= 6;
        for (const char ch : t) digits = digits && ch >= '0' && ch <= '9';
        if (!digits) Fail(line, token, Quote(t) + " is not a number (expected " + what + ")");
        for (const char ch : t) value = value * 10 + (ch - '0');
        if (value < low || value > high) {
            Fail(line, token,
                 what + " " + std::to_string(value) + " is outside " + std::to_string(low) + ".." +
                     std::to_string(high));
        }
        return value;
    }

    // The text comes separately from the token because a playlist note has its equals sign taken
    // off first, while an error still points at the whole token. Three dashes mean no note and
    // give 0.
    int Note(const Line& line, const Token& token, std::string_view text) const {
        if (text == "---") return 0;
        const std::string quoted = "note " + Quote(text);
        if (text.size() != 3 || text[2] < '1' || text[2] > '6')
            Fail(line, token, quoted + " is not a note (expected e.g. C-3, F#2 or ---)");
        for (int n = 0; n < 12; ++n) {
            if (text.substr(0, 2) != noteNames[n]) continue;
            // F#2 is name 6 in octave 2, so (2 - 1) * 12 + 6 + 1 = 19.
            const int note = (text[2] - '1') * 12 + n + 1;
            // The octave digit alone does not bound the note: D#6 gives 5 * 12 + 3 + 1 = 64, one
            // more than the file can hold.
            if (note > highestNote)
                Fail(line, token, quoted + " is above the highest note " + NoteText(highestNote));
            return note;
        }
        Fail(line, token, quoted + " is not a note (expected e.g. C-3, F#2 or ---)");
    }

    // A command digit and two hex digits of parameter, e.g. C40.
    std::pair<int, int> Effect(const Line& line, const Token& token, int highestCommand) const {
        const std::string& t = token.text;
        const bool hex = t.size() == 3 && !token.quoted && HexDigit(t[0]) >= 0 &&
                         HexDigit(t[1]) >= 0 && HexDigit(t[2]) >= 0;
        if (!hex)
            Fail(line, token,
                 Quote(t) +
                     " is not a command (expected a command digit and two hex digits, e.g. C40)");
        const int command = HexDigit(t[0]);
        // Tracks pass 15 here, which any single hex digit satisfies; playlists pass 7, so there 8
        // to F are refused.
        if (command > highestCommand) {
            Fail(line, token,
                 "command " + t.substr(0, 1) + " is above the highest command " +
                     Format("%X", highestCommand));
        }
        return {command, HexDigit(t[1]) * 16 + HexDigit(t[2])};
    }

    // Entries of a list and numbered sections come in order.
    void Sequence(const Line& line, const Token& token, int value, int expected,
                  const char* what) const {
        // The value adds nothing to the model. Comparing it with the count so far catches a
        // missing, doubled or swapped line where it happens.
        if (value != expected) {
            Fail(line, token,
                 std::string(what) + " " + std::to_string(value) + " out of order (expected " +
                     std::to_string(expected) + ")");
        }
    }

    void Once(const Line& line, const std::string& key) {
        // emplace leaves an existing entry alone, so the message names the line of the first use.
        // Instrument fields come with the instrument's number in the key, as in "volume2", so that
        // another instrument may set the same field.
        const auto [it, fresh] = seen_.emplace(key, line.number);
        if (!fresh)
            Fail(line, line.tokens[0],
                 Quote(line.tokens[0].text) + " is given twice (first on line " +
                     std::to_string(it->second) + ")");
    }

    void ReadLine(const Line& line) {
        const Token& first = line.tokens[0];
        // Tested before any word: a digit at the start marks a row, position or playlist entry,
        // and the section decides which. Quoted text does not count as an entry.
        const bool entry =
            !first.quoted && !first.text.empty() && first.text[0] >= '0' && first.text[0] <= '9';
        if (entry) return ReadEntry(line);
        if (first.text == "positions") {
            Expect(line, 1, "positions");
            Once(line, "positions");
            // Lets a broken limit on the list of positions as a whole point at this heading.
            places_[PlaceKey(Item::Header, 0, 0, "positions")] = {line.number, first.column};
            section_ = Section::Positions;
        } else if (first.text == "track") {
            ReadTrackStart(line);
        } else if (first.text == "instrument") {
            ReadInstrumentStart(line);
        } else if (section_ == Section::Header) {
            ReadHeaderField(line);
        } else if (section_ == Section::Instrument) {
            ReadInstrumentField(line);
        } else if (section_ == Section::Playlist) {
            Fail(line, first,
                 Quote(first.text) +
                     " after the playlist (expected a playlist entry or a new section)");
        } else {
            // Reached within positions or a track, where neither kind of field word is accepted. A
            // header field after the first section ends up here or in the instrument branches.
            Fail(line, first,
                 NotA(first.text, "a section", sectionWords, "positions, track or instrument"));
        }
    }

    void ReadEntry(const Line& line) {
        switch (section_) {
        case Section::Positions:
            return ReadPosition(line);
        case Section::Track:
            return ReadStep(line);
        case Section::Playlist:
            return ReadPlaylistEntry(line);
        // Covers the header and an instrument whose "playlist speed" line has not come yet.
        default:
            Fail(line, line.tokens[0], "an entry outside positions, a track or a playlist");
        }
    }

    void ReadHeaderField(const Line& line) {
        const std::string& key = line.tokens[0].text;
        if (key == "subsongs") {
            Once(line, key);
            // Token 0 is the word itself, so start number s - 1 sits at token s. Both the value
            // and its place use that index.
            for (size_t s = 1; s < line.tokens.size(); ++s) {
                m_.subsongs.push_back(Number(line, line.tokens[s], 0, 65535, "sub-song start"));
                Remember(line, line.tokens[s], Item::Subsong, static_cast<int>(s) - 1, 0, "start");
            }
            return;
        }
        if (key == "song") {
            Expect(line, 2, "song \"NAME\"");
            if (!line.tokens[1].quoted)
                Fail(line, line.tokens[1], "expected the song name in quotes");
            Once(line, key);
            m_.name = line.tokens[1].text;
            return;
        }
        if (key == "track-zero") {
            Expect(line, 2, "track-zero stored|empty");
            const std::string& value = line.tokens[1].text;
            if (value != "stored" && value != "empty")
                Fail(line, line.tokens[1],
                     Quote(value) + " is not 'stored' or 'empty'" +
                         DidYouMean(value, {"stored", "empty"}));
            Once(line, key);
            m_.trackZeroStored = value == "stored";
            return;
        }
        // The pointer says where the number goes and place is the field name for Remember. The
        // bounds are what a line may say, not what plays: track-length 0 passes here and is left
        // to FindBrokenLimit, as is a restart beyond the last position, which cannot be judged
        // before all positions are read.
        struct NumberField {
            const char* key;
            int* field;
            int low, high;
            const char* place;
        };
        const NumberField fields[] = {
            {"revision", &m_.revision, 0, 1, ""},
            {"ticks-per-frame", &m_.tickMultiplier, 1, 4, ""},
            {"track-length", &m_.trackLength, 0, 255, "trackLength"},
            {"restart", &m_.restartPosition, 0, 65535, "restartPosition"}};
        for (const auto& f : fields) {
            if (key != f.key) continue;
            Expect(line, 2, (key + " NUMBER").c_str());
            Once(line, key);
            *f.field = Number(line, line.tokens[1], f.low, f.high, key);
            Remember(line, line.tokens[1], Item::Header, 0, 0, f.place);
            return;
        }
        Fail(line, line.tokens[0],
             NotA(key, "a header field", headerWords,
                  "song, revision, ticks-per-frame, track-length, track-zero, restart, subsongs "
                  "or a section"));
    }

    void ReadPosition(const Line& line) {
        Expect(line, 5, "POSITION TRACK+TRANSPOSE TRACK+TRANSPOSE TRACK+TRANSPOSE TRACK+TRANSPOSE");
        const int p = static_cast<int>(m_.positions.size());
        Sequence(line, line.tokens[0], Number(line, line.tokens[0], 0, 4094, "position"), p,
                 "position");
        ModuleFile::Position position;
        for (int c = 0; c < 4; ++c) {
            const Token& token = line.tokens[c + 1];
            const size_t sign = token.text.find_first_of("+-");
            // A sign at index 0 means that the track number is missing, as in "+5".
            if (sign == std::string::npos || sign == 0) {
                Fail(line, token,
                     Quote(token.text) +
                         " is not a track and transpose (expected e.g. 3+0 or 12-5)");
            }
            position.track[c] = Number(line, Token{token.text.substr(0, sign), token.column}, 0,
                                       255, "track number");
            // The part after the sign gets its own column for errors. If "12-5" starts at column
            // 10, the sign is at index 2 and the 5 at column 10 + 2 + 1 = 13.
            const Token transpose{token.text.substr(sign + 1),
                                  token.column + static_cast<int>(sign) + 1};
            // The amount is read without its sign, so 128 must be let through for -128. The check
            // after the sign is applied then refuses +128.
            const int amount = Number(line, transpose, 0, 128, "transpose");
            position.transpose[c] = token.text[sign] == '-' ? -amount : amount;
            if (position.transpose[c] > 127)
                Fail(line, transpose, "transpose +128 is outside -128..127");
            Remember(line, token, Item::Position, p, c, "track");
        }
        m_.positions.push_back(position);
    }

    void ReadTrackStart(const Line& line) {
        Expect(line, 2, "track NUMBER");
        const int first = m_.trackZeroStored ? 0 : 1;
        // With track 0 left out, the first track in the text is 1 and sits at index 0 of tracks_.
        // The setting cannot change between tracks, since header fields are refused once a section
        // has begun.
        const int expected = static_cast<int>(tracks_.size()) + first;
        const int t = Number(line, line.tokens[1], 0, 255, "track number");
        if (t == 0 && !m_.trackZeroStored)
            Fail(line, line.tokens[1],
                 "track 0 is not stored (track-zero empty); the first track is 1");
        Sequence(line, line.tokens[1], t, expected, "track");
        tracks_.emplace_back();
        // Row -1 stands for the track as a whole and cannot collide with a real row. Finish falls
        // back to it when a step's field has no place of its own.
        places_[PlaceKey(Item::Step, t, -1, "")] = {line.number, line.tokens[0].column};
        section_ = Section::Track;
    }

    void ReadStep(const Line& line) {
        Expect(line, 4, "ROW NOTE INSTRUMENT COMMAND");
        auto& track = tracks_.back();
        // Turns the count of tracks read so far into the number of the current one: the first is 0
        // when track 0 is stored, otherwise 1.
        const int t = static_cast<int>(tracks_.size()) - (m_.trackZeroStored ? 1 : 0);
        const int row = Number(line, line.tokens[0], 0, 254, "row");
        // Because of this check the resize in Finish can lengthen a track but not cut rows off.
        // Without a track-length line the limit is the model's default of 1, so just row 0 is
        // accepted.
        if (row >= m_.trackLength)
            Fail(line, line.tokens[0],
                 "row " + std::to_string(row) + " is not below track-length " +
                     std::to_string(m_.trackLength));
        if (row < static_cast<int>(track.size())) {
            Fail(line, line.tokens[0],
                 "row " + std::to_string(row) + " out of order (expected " +
                     std::to_string(track.size()) + " or later)");
        }
        // Rows may be left out. After row 0, a line for row 4 first grows the track to four steps,
        // adding empty rows 1 to 3, and the new step then lands at index 4.
        track.resize(row);
        ModuleFile::Step step{
            .note = Note(line, line.tokens[1], line.tokens[1].text),
            .instrument = Number(line, line.tokens[2], 0, 63, "instrument number")};
        std::tie(step.command, step.param) = Effect(line, line.tokens[3], 15);
        Remember(line, line.tokens[1], Item::Step, t, row, "note");
        Remember(line, line.tokens[2], Item::Step, t, row, "instrument");
        Remember(line, line.tokens[3], Item::Step, t, row, "param");
        track.push_back(step);
    }

    void ReadInstrumentStart(const Line& line) {
        Expect(line, 3, "instrument NUMBER \"NAME\"");
        const int number = static_cast<int>(m_.instruments.size()) + 1;
        Sequence(line, line.tokens[1], Number(line, line.tokens[1], 1, 255, "instrument number"),
                 number, "instrument");
        if (!line.tokens[2].quoted)
            Fail(line, line.tokens[2], "expected the instrument name in quotes");
        // Sets the name alone, so a field the text leaves out keeps the model's default, such as
        // volume 64.
        m_.instruments.push_back({.name = line.tokens[2].text});
        // The place of the whole instrument, used by Finish when a limit names a field that the
        // text did not give.
        places_[PlaceKey(Item::Instrument, number, 0, "")] = {line.number, line.tokens[0].column};
        section_ = Section::Instrument;
    }

    void ReadInstrumentField(const Line& line) {
        auto& in = m_.instruments.back();
        const int number = static_cast<int>(m_.instruments.size());
        const std::string& key = line.tokens[0].text;
        if (key == "cut") {
            Expect(line, 3, "cut TICKS fade|silence");
            Once(line, key + std::to_string(number));
            in.cutAheadTicks = Number(line, line.tokens[1], 0, 7, "cut-ahead ticks");
            const std::string& mode = line.tokens[2].text;
            if (mode != "fade" && mode != "silence")
                Fail(line, line.tokens[2],
                     Quote(mode) + " is not 'fade' or 'silence'" +
                         DidYouMean(mode, {"fade", "silence"}));
            in.cutFadeOut = mode == "fade";
            return;
        }
        if (key == "playlist") {
            Expect(line, 3, "playlist speed TICKS");
            if (line.tokens[1].text != "speed") Fail(line, line.tokens[1], "expected 'speed'");
            in.playlistSpeed = Number(line, line.tokens[2], 0, 255, "playlist speed");
            // From here on the instrument takes entries only, so a second playlist line is refused
            // by ReadLine without a call to Once.
            section_ = Section::Playlist;
            return;
        }
        // The pointers lead into the current instrument and hold for this call alone. The name
        // serves both the error text and Remember, so it has to be the model's field name.
        struct Value {
            int* field;
            int high;
            const char* name;
        };
        struct Field {
            const char* key;
            const char* form;
            std::vector<Value> values;
        };
        // The upper bounds are those of the stored fields, mostly wider than what can be played.
        // "volume 200" is within 0..255 and accepted here; Finish then refuses it through
        // FindBrokenLimit, pointing at the 200.
        const Field fields[] = {
            {"volume", "volume LEVEL", {{&in.volume, 255, "volume"}}},
            {"wave-length", "wave-length 0..7", {{&in.waveLength, 7, "waveLength"}}},
            {"attack",
             "attack TICKS LEVEL",
             {{&in.attackTicks, 255, "attackTicks"}, {&in.attackVolume, 255, "attackVolume"}}},
            {"decay",
             "decay TICKS LEVEL",
             {{&in.decayTicks, 255, "decayTicks"}, {&in.decayVolume, 255, "decayVolume"}}},
            {"sustain", "sustain TICKS", {{&in.sustainTicks, 255, "sustainTicks"}}},
            {"release",
             "release TICKS LEVEL",
             {{&in.releaseTicks, 255, "releaseTicks"}, {&in.releaseVolume, 255, "releaseVolume"}}},
            {"filter",
             "filter LOW HIGH SPEED",
             {{&in.filterLow, 127, "filterLow"},
              {&in.filterHigh, 63, "filterHigh"},
              {&in.filterSpeed, 63, "filterSpeed"}}},
            {"square",
             "square LOW HIGH SPEED",
             {{&in.squareLow, 255, "squareLow"},
              {&in.squareHigh, 255, "squareHigh"},
              {&in.squareSpeed, 255, "squareSpeed"}}},
            {"vibrato",
             "vibrato DELAY DEPTH SPEED",
             {{&in.vibratoDelay, 255, "vibratoDelay"},
              {&in.vibratoDepth, 15, "vibratoDepth"},
              {&in.vibratoSpeed, 255, "vibratoSpeed"}}},
        };
        for (const auto& f : fields) {
            if (key != f.key) continue;
            // One token more than there are values, for the field's own word.
            Expect(line, f.values.size() + 1, f.form);
            Once(line, key + std::to_string(number));
            for (size_t v = 0; v < f.values.size(); ++v) {
                *f.values[v].field =
                    Number(line, line.tokens[v + 1], 0, f.values[v].high, f.values[v].name);
                Remember(line, line.tokens[v + 1], Item::Instrument, number, 0, f.values[v].name);
            }
            return;
        }
        Fail(line, line.tokens[0],
             NotA(key, "an instrument field", instrumentWords, instrumentFields));
    }

    void ReadPlaylistEntry(const Line& line) {
        Expect(line, 5, "ENTRY WAVEFORM NOTE COMMAND COMMAND");
        auto& in = m_.instruments.back();
        const int number = static_cast<int>(m_.instruments.size());
        const int e = static_cast<int>(in.playlist.size());
        Sequence(line, line.tokens[0], Number(line, line.tokens[0], 0, 254, "playlist entry"), e,
                 "playlist entry");
        if (e == 255) Fail(line, line.tokens[0], "a playlist holds at most 255 entries");
        ModuleFile::PlaylistEntry entry{.waveform = Number(line, line.tokens[1], 0, 7, "waveform")};
        std::string_view note = line.tokens[2].text;
        // A lone "=" leaves an empty text, which Note refuses.
        entry.fixedNote = !note.empty() && note[0] == '=';
        entry.note = Note(line, line.tokens[2], entry.fixedNote ? note.substr(1) : note);
        for (int k = 0; k < 2; ++k) {
            std::tie(entry.commands[k], entry.params[k]) = Effect(line, line.tokens[3 + k], 7);
            // Both commands share one entry, so the field name tells them apart. The place is that
            // of the whole command word, as the parameter has no token of its own.
            Remember(line, line.tokens[3 + k], Item::PlaylistEntry, number, e,
                     k == 0 ? "param 1" : "param 2");
        }
        Remember(line, line.tokens[1], Item::PlaylistEntry, number, e, "waveform");
        in.playlist.push_back(entry);
    }

    void Finish() {
        // Puts a track 0 in front when the text left it out or has no tracks at all, so that
        // tracks[t] is track t in the finished model.
        if (!m_.trackZeroStored || tracks_.empty())
            tracks_.insert(tracks_.begin(), std::vector<ModuleFile::Step>{});
        // Fills short tracks with empty steps up to the common length, as Parse does.
        for (auto& track : tracks_) track.resize(m_.trackLength);
        m_.tracks = std::move(tracks_);
        // Has to wait for the whole text: sections may come in any order, so a position can name a
        // track, or a step an instrument, that is defined further down.
        const auto broken = FindBrokenLimit(m_);
        if (!broken) return;
        const ModulePlace& p = broken->place;
        // Goes from exact to general: the value itself, then row -1 for a track's heading, then
        // the empty field name for an instrument's heading. The first key found gives the position
        // of the error.
        for (const auto& key :
             {PlaceKey(p.item, p.index, p.sub, p.field), PlaceKey(p.item, p.index, -1, ""),
              PlaceKey(p.item, p.index, 0, "")}) {
            if (const auto it = places_.find(key); it != places_.end()) {
                throw NotationError(it->second.line, it->second.column, broken->message);
            }
        }
        // No place was recorded for the limit, so the error points at the start of the text.
        throw NotationError(1, 1, broken->message);
    }

    // Starts out with the model's defaults, which stand for header lines the text leaves out.
    ModuleFile m_;
    std::vector<std::vector<ModuleFile::Step>>
        tracks_;  // tracks of the text, from the first stored one
    Section section_ = Section::Header;
    // Maps a field or section word, with the instrument's number where it has one, to the line
    // that first used it. Filled and checked by Once.
    std::map<std::string, int> seen_;
    // Maps a PlaceKey to the position in the text, and is read in Finish alone.
    std::map<std::string, Place> places_;
};

}  // namespace

// Does not check the playback limits, so a module that breaks one can still be written, but
// ReadSongNotation will refuse the text.
std::string WriteSongNotation(const ModuleFile& module) {
    std::string out = "# quarn song notation (docs/song-notation.md)\n";
    WriteHeader(out, module);
    WritePositions(out, module);
    WriteTracks(out, module);
    for (size_t i = 0; i < module.instruments.size(); ++i)
        WriteInstrument(out, module.instruments[i], static_cast<int>(i) + 1);
    return out;
}

// Uses a fresh reader for each text. The model holds its own copies of the names, so the text need
// not outlive the call. Errors in form and broken limits both arrive as NotationError.
ModuleFile ReadSongNotation(std::string_view text) { return NotationReader().Read(text); }
