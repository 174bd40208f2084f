// A wave-out buffer as the code that queues it sees it, from any thread.
#pragma once

#include "platform/api.h"

// The device has handed the buffer back (WHDR_DONE).
bool Done(const WAVEHDR& header);
