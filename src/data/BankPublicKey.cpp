#include "BankPublicKey.h"

// The build that signs the factory banks passes the matching key in, either as the define
// itself or as a header that defines it (the build folder's key, made on its first build);
// the text is a constant of the module and nothing is read from disk for it.
#ifdef ORVANE_BANK_PUBLIC_KEY_FILE
 #include ORVANE_BANK_PUBLIC_KEY_FILE
#endif

#ifndef ORVANE_BANK_PUBLIC_KEY
 #define ORVANE_BANK_PUBLIC_KEY ""
#endif

juce::String getBankPublicKey()
{
    static const char* const key = ORVANE_BANK_PUBLIC_KEY;
    return juce::String::fromUTF8 (key);
}
