#pragma once

#include <juce_core/juce_core.h>

// The public half of the key pair that signs the factory preset banks: the exponent and the
// modulus in hexadecimal, separated by a comma. Empty in a build made without a key, in which
// case a signed factory bank cannot be verified and is left out.
juce::String getBankPublicKey();
