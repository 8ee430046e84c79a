#include "BankPublicKey.h"

// The build that signs the factory banks passes the matching key in; the text is a constant
// of the module and nothing is read from disk for it.
#ifndef ORVANE_BANK_PUBLIC_KEY
 #define ORVANE_BANK_PUBLIC_KEY ""
#endif

juce::String getBankPublicKey()
{
    static const char* const key = ORVANE_BANK_PUBLIC_KEY;
    return juce::String::fromUTF8 (key);
}
