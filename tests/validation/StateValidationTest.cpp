#include "ValidationHarness.h"
#include "data/SequenceLibrary.h"
#include "data/VoiceLibrary.h"
#include "fx/EchoLink.h"

namespace
{
std::vector<float> values (OrvaneAudioProcessor& p)
{
    std::vector<float> v;
    for (int i = 0; i < kNumParameters; ++i)
        v.push_back (p.getParameterCache().getParameter (i)->getValue());
    return v;
}

void randomiseAll (OrvaneAudioProcessor& p, juce::Random& random)
{
    for (int i = 0; i < kNumParameters; ++i)
        p.getParameterCache().getParameter (i)->setValueNotifyingHost (random.nextFloat());
}

struct Identity
{
    juce::String analyzer, voice, sequence, chain;
    bool operator== (const Identity& o) const
    {
        return analyzer == o.analyzer && voice == o.voice && sequence == o.sequence && chain == o.chain;
    }
};

Identity identityOf (OrvaneAudioProcessor& p)
{
    return { p.getCurrentAnalyzerName(), p.getCurrentVoiceName(), p.getCurrentSequenceName(), p.getFxChainString() };
}
} // namespace

// While audio runs: save, scramble everything, restore; every parameter and the analyzer,
// voice, sequence and chain come back. Then random and cut-short blobs change nothing.
TEST (StateValidation, SaveScrambleRestoreConcurrentWithProcessing)
{
    ValidationFolders folders;
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::Random random (5);

    // Move away from every default: another analyzer and voice, a sequence, another chain.
    auto& library = p.getVoiceLibrary();
    ASSERT_TRUE (p.loadAnalyzer ("Classic/Studio 16"));
    const auto voices = library.getVoicesForAnalyzer ("Classic/Studio 16");
    ASSERT_FALSE (voices.isEmpty());
    ASSERT_TRUE (p.loadVoice (library.getVoices()[(size_t) voices.getFirst()].name));

    ASSERT_GT (p.getSequenceLibrary().size(), 0);
    EXPECT_TRUE (p.loadSequence (p.getSequenceLibrary().getInfo (0)->name));

    restoreFxChain (p, "Vowel,EQ,Echo,Limiter");
    randomiseAll (p, random);
    p.getEchoLink().applyPending(); // settled now, not by the first block between save and read

    BackgroundAudio audio (p, 3, true);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto savedValues = values (p);
    const auto savedIdentity = identityOf (p);

    for (int round = 0; round < 3; ++round)
    {
        randomiseAll (p, random);
        p.loadAnalyzer ("Modern/Bark 24");

        while (p.getRack().size() > 0) // through the processor, which locks for the audio thread
            p.removeModule (0);

        p.addModule ("Bass");

        p.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (identityOf (p) == savedIdentity) << round;

        const auto restored = values (p);
        for (int i = 0; i < kNumParameters; ++i)
            EXPECT_NEAR (restored[(size_t) i], savedValues[(size_t) i], 1.0e-5f) << "index " << i;
    }

    // Random bytes, and the saved blob cut at many points: nothing changes.
    for (int round = 0; round < 40; ++round)
    {
        juce::MemoryBlock junk;
        if (round % 2 == 0)
        {
            junk.setSize ((size_t) random.nextInt (2000));
            random.fillBitsRandomly (junk.getData(), junk.getSize());
        }
        else
        {
            junk = juce::MemoryBlock (saved.getData(), (size_t) random.nextInt ((int) saved.getSize()));
        }

        p.setStateInformation (junk.getData(), (int) junk.getSize());
    }

    EXPECT_TRUE (identityOf (p) == savedIdentity);
    const auto after = values (p);
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_NEAR (after[(size_t) i], savedValues[(size_t) i], 1.0e-5f) << "index " << i;

    EXPECT_TRUE (audio.finish());
}
