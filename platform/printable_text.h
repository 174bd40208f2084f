// Text from outside (a file, a variable, an argument) made safe for a
// terminal and for one line of a message.
#pragma once

#include <string>
#include <string_view>

// Every byte outside printable ASCII becomes \xNN, so no escape sequence,
// line break or NUL of the text reaches the user's screen.
std::string PrintableText(std::string_view text);
