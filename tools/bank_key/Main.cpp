// Makes the key pair that signs the factory preset banks, once per build folder:
//   orvane_bank_key <key folder>
// writes "bank_private.key" and "bank_public.key" (JUCE's RSA key texts) and the header
// "BankPublicKeyValue.h", which hands the public half to the plug-in as ORVANE_BANK_PUBLIC_KEY.
// An existing pair that still works is kept, so rebuilds sign with the same key, and the header
// is rewritten only when its text changes. The private key never leaves the build folder.

#include <juce_cryptography/juce_cryptography.h>

#include <iostream>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
constexpr int keyBits = 2048;

// True when the texts make a working pair: a value signed with the private key comes back
// through the public one.
bool isWorkingPair (const juce::String& publicText, const juce::String& privateText)
{
    if (! publicText.containsChar (',') || ! privateText.containsChar (','))
        return false;

    const juce::RSAKey publicKey (publicText), privateKey (privateText);

    if (! publicKey.isValid() || ! privateKey.isValid())
        return false;

    juce::BigInteger probe;
    probe.parseString ("5a0f3c96e1d2b4a7f00d1e2c3b4a59687766554433221100ffeeddccbbaa9988", 16);
    auto value = probe;
    privateKey.applyToValue (value);
    publicKey.applyToValue (value);
    return value == probe;
}

// Seeds for the prime search from the system's entropy source, else from JUCE's own.
void fillSeeds (int* seeds, int count)
{
    juce::FileInputStream urandom (juce::File ("/dev/urandom"));

    if (urandom.openedOk() && urandom.read (seeds, (int) sizeof (int) * count) == (int) sizeof (int) * count)
        return;

    juce::Random random;
    random.setSeedRandomly();

    for (int i = 0; i < count; ++i)
        seeds[i] = random.nextInt();
}

bool writeIfChanged (const juce::File& file, const juce::String& text)
{
    if (file.existsAsFile() && file.loadFileAsString() == text)
        return true;

    return file.replaceWithText (text, false, false, "\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvane_bank_key <key folder>" << std::endl;
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto privateFile = folder.getChildFile ("bank_private.key");
    const auto publicFile = folder.getChildFile ("bank_public.key");

    if (! folder.createDirectory())
    {
        std::cerr << "orvane_bank_key: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    auto publicText = publicFile.loadFileAsString().trim();
    auto privateText = privateFile.loadFileAsString().trim();

    if (! isWorkingPair (publicText, privateText))
    {
        int seeds[16] = {};
        fillSeeds (seeds, (int) std::size (seeds));

        juce::RSAKey publicKey, privateKey;
        juce::RSAKey::createKeyPair (publicKey, privateKey, keyBits, seeds, (int) std::size (seeds));
        publicText = publicKey.toString();
        privateText = privateKey.toString();

        if (! isWorkingPair (publicText, privateText))
        {
            std::cerr << "orvane_bank_key: the new key pair does not work" << std::endl;
            return 1;
        }

        if (! privateFile.replaceWithText (privateText + "\n", false, false, "\n")
            || ! publicFile.replaceWithText (publicText + "\n", false, false, "\n"))
        {
            std::cerr << "orvane_bank_key: cannot write the keys in " << folder.getFullPathName() << std::endl;
            return 1;
        }

       #if ! JUCE_WINDOWS
        ::chmod (privateFile.getFullPathName().toRawUTF8(), S_IRUSR | S_IWUSR); // the owner's only
       #endif

        std::cout << "orvane_bank_key: made a new " << keyBits << "-bit key pair in " << folder.getFullPathName() << std::endl;
    }

    const auto header = "// Made by orvane_bank_key for this build folder; not a source file.\n"
                        "#define ORVANE_BANK_PUBLIC_KEY \"" + publicText + "\"\n";

    if (! writeIfChanged (folder.getChildFile ("BankPublicKeyValue.h"), header))
    {
        std::cerr << "orvane_bank_key: cannot write the public key header" << std::endl;
        return 1;
    }

    return 0;
}
