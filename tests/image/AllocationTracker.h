#pragma once

#include <cstddef>

// The test binary replaces the global operator new to watch allocation sizes.
// Forgets the sizes seen so far.
void resetLargestAllocation();
// Largest single operator new request since the last reset.
std::size_t largestAllocation();
