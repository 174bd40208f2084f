// The song notation: a module as text a composer edits (docs/song-notation.md).
//
// WriteSongNotation prints every field of a module; ReadSongNotation turns
// such text back into the same module, so text -> module -> text and
// module -> text -> module both reproduce their input exactly.
// ReadSongNotation refuses malformed text and any module that breaks a
// playback limit, with the line and column of the offending value.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "music/authoring/module_file.h"

// what() reads "LINE:COLUMN: <what is wrong and what was expected>", so that
// "FILE:" before it gives the form editors and compilers use.
struct NotationError : QuarnError {
    NotationError(int line, int column, const std::string& message);
    int line;
    int column;
};

std::string WriteSongNotation(const ModuleFile& module);
ModuleFile ReadSongNotation(std::string_view text);
