// The ids of the intro's resources, one list for resources/resources.rc, the
// resource table of the other builds, the program and the tests. The ids are
// macros because windres reads this header through the C preprocessor.
#pragma once

#define IDI_PROGRAM 102
#define IDR_BACKGROUND 117
#define IDR_SPRITE 119
#define IDR_FONT 121
#define IDR_TEXTURE 122
#define IDR_SONG 125

#ifndef RC_INVOKED
// The name FindResourceA takes for an integer id: "#117" for 117.
#define QUARN_RESOURCE_NAME(id) QUARN_RESOURCE_NAME_TEXT(id)
#define QUARN_RESOURCE_NAME_TEXT(id) "#" #id

inline constexpr char backgroundResource[] = QUARN_RESOURCE_NAME(IDR_BACKGROUND);
inline constexpr char spriteResource[] = QUARN_RESOURCE_NAME(IDR_SPRITE);
inline constexpr char fontResource[] = QUARN_RESOURCE_NAME(IDR_FONT);
inline constexpr char textureResource[] = QUARN_RESOURCE_NAME(IDR_TEXTURE);
inline constexpr char songResource[] = QUARN_RESOURCE_NAME(IDR_SONG);
#endif
