// How the art library fails: a source it cannot read or parse, a picture it
// cannot encode. The message names the file or the limit; quarn-tool prints
// it as the command's one-line error.
#pragma once

#include <stdexcept>

struct ArtError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
