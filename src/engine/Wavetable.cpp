/*
 * Allocates the table's 8192 samples, all zero, at construction.
 */
#include "Wavetable.h"

Wavetable::Wavetable() : samples (new float[tableSize]()) {}
