#pragma once

#include "ResourceItem.h"

#include <juce_cryptography/juce_cryptography.h>

// Signs a container's entries with the build folder's private key: a "__SIG__" entry holding
// the SHA-256 of the other entries' contents, in order, raised to the private exponent, in
// hexadecimal. The plug-in checks it with the public half compiled into it.
class BankSigner
{
public:
    BankSigner() = default;
    explicit BankSigner (const juce::RSAKey& key) : privateKey (key) {}

    // Reads the key text (JUCE's RSA key text, the exponent and modulus in hexadecimal).
    bool loadPrivateKey (const juce::File& file, juce::String& error);

    // The items with "__SIG__" put first.
    juce::Array<ResourceItem> sign (juce::Array<ResourceItem> items) const;

private:
    juce::RSAKey privateKey;
};
