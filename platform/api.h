// The one include for platform names. Windows builds get the real SDK;
// every other build gets our declarations of the subset the program uses,
// spelt as the SDK spells them, so program code needs no #ifdef.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#include <ddraw.h>
#else
#include "platform/win32/types.h"
#include "platform/win32/user.h"
#include "platform/win32/kernel.h"
#include "platform/win32/direct_draw.h"
#include "platform/win32/wave_out.h"
#endif
