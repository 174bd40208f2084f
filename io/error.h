// How the libraries under the tools fail: a file that cannot be read or
// written, an input they refuse, a picture or a song they cannot encode. The
// message names the file or the limit; quarn-tool prints it, made printable,
// as the command's one-line error and exits 1.
#pragma once

#include <stdexcept>

struct QuarnError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
