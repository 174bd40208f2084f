// The wave bank generated when quarn-tool is built, by the WaveBank::Build
// the intro runs as it starts (wave_bank_source.cpp writes it out as source):
// a command that plays a module reads it from the program instead of
// spending its start generating it.
#pragma once

#include "music/wave_bank.h"

extern const WaveBank prebuiltWaveBank;
