// The four page texts in show order, each exactly 400 characters (20 rows
// of 20, no line breaks) followed by a terminator.
#pragma once

inline constexpr int pageCount = 4;

extern const char* const pageTexts[pageCount];
