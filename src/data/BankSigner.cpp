/*
 * Loads a private RSA key from text and signs a list of container items: the items' bytes are
 * joined in order, hashed with SHA-256, the hash is put through the key, and the result goes first
 * as a text entry.
 */
#include "BankSigner.h"

bool BankSigner::loadPrivateKey (const juce::File& file, juce::String& error)
{
    const auto text = file.loadFileAsString().trim();

    // A text without a comma, such as an empty file, is reported as holding no key at all before
    // any parsing.
    if (! text.containsChar (','))
    {
        error = "no private key in " + file.getFullPathName();
        return false;
    }

    privateKey = juce::RSAKey (text);

    if (! privateKey.isValid())
    {
        error = "not a private key: " + file.getFullPathName();
        return false;
    }

    return true;
}

juce::Array<ResourceItem> BankSigner::sign (juce::Array<ResourceItem> items) const
{
    juce::MemoryOutputStream contents;

    for (const auto& item : items)
        contents.write (item.data.getData(), item.data.getSize());

    // The digest's bytes read as a number, first byte least significant.
    juce::BigInteger value;
    value.loadFromMemoryBlock (juce::SHA256 (contents.getData(), contents.getDataSize()).getRawData());
    privateKey.applyToValue (value);

    ResourceItem signature;
    signature.name = "__SIG__";
    const auto text = value.toString (16);
    signature.data = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    items.insert (0, signature);
    return items;
}
