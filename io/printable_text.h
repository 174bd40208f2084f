// Text from outside (a file's name, a message quoting its bytes, a value
// typed on a command line) made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

// Every byte outside printable ASCII becomes \xNN, so no escape sequence or
// line break of the input reaches the user's screen.
std::string PrintableText(std::string_view text);
