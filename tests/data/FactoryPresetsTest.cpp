/*
 * Tests the factory preset bank, the factory sequences and the bank generator against the built
 * bundle. Each preset is loaded into a fresh OrvaneAudioProcessor, under ScopedResourceRoots
 * pointing at the bundle and a temporary user folder. Its captured values are compared with the
 * stored ones, and it is rendered with the synthetic buzz on the input and a held chord to bound
 * its level. Other tests read the bank through a fresh store to check Init's defaults and the
 * spread of the presets. They also alter one entry to check that the RSA signature fails, rerun
 * the generator to compare bytes, and render each sequence as the source.
 */
#include "PresetTestHelpers.h"

#include "data/BankPublicKey.h"
#include "data/PresetParameters.h"
#include "data/ResourceRoots.h"
#include "data/SequenceLibrary.h"
#include "support/BuiltBundle.h"
#include "support/ProcessorHarness.h"

namespace
{
// All renders run at 48 kHz in blocks of 512 samples.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::File factoryPresetBank()
{
    // The signed factory bank inside the bundle's Presets folder.
    return bundleResources().getChildFile ("Presets/Factory.orv");
}

// A buzzing voice at 110 Hz (every harmonic to 8 kHz, falling 6 dB an octave) at -12 dBFS RMS:
// energy in every band of every analyzer, as a sung vowel has.
std::vector<float> buzz (int numSamples)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    double sumSquares = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        double x = 0.0;

        // Harmonic k of 110 Hz is included while below 8 kHz, so k runs 1 to 72 (72 × 110 = 7920,
        // 73 × 110 = 8030). An amplitude of 1/k gives the 6 dB per octave fall.
        for (int k = 1; k * 110.0 < 8000.0; ++k)
            x += std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * k * i / sampleRate) / k;

        out[(size_t) i] = (float) x;
        sumSquares += x * x;
    }

    // Scales to an RMS of 0.25, which is 20·log10(0.25) ≈ -12.04 dBFS, using the measured RMS of
    // the whole signal.
    const auto gain = 0.25 / std::sqrt (sumSquares / numSamples);

    for (auto& x : out)
        x = (float) (x * gain);

    return out;
}

struct Rendered
{
    // The defaults are the results of a render that measured nothing: -200 dB, zero peak, no
    // non-finite sample seen.
    double rmsDb = -200.0, peak = 0.0;
    bool finite = true;
};

// Holds a C minor chord for `seconds` with the buzz on the modulator input; measures the last
// half second.
Rendered renderChord (OrvaneAudioProcessor& p, double seconds)
{
    // For 1.5 s: total = 72000 and measureFrom = 48000. The render takes 141 blocks, the last of
    // 320 samples.
    const int total = (int) (seconds * sampleRate);
    const auto input = buzz (total);
    const int measureFrom = total - (int) (0.5 * sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    Rendered result;
    double sumSquares = 0.0;
    int measured = 0;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        // With avoidReallocating true, the short final block reuses the existing storage.
        buffer.setSize (2, n, false, false, true);

        // processBlock overwrites the buffer in place, so the buzz is copied into both channels
        // again for every block.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);

        juce::MidiBuffer midi;

        // The notes start only in the first block and are never released, so the chord is still
        // held during the measured half second.
        if (start == 0)
            for (int note : { 48, 51, 55 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

        p.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float x = buffer.getSample (c, i);
                // Finiteness and peak cover every sample of the render; the RMS covers only the
                // last half second, both channels pooled.
                result.finite = result.finite && std::isfinite (x);
                result.peak = std::max (result.peak, (double) std::abs (x));

                if (start + i >= measureFrom)
                {
                    sumSquares += (double) x * x;
                    ++measured;
                }
            }
    }

    // Mean square in dB. max (measured, 1) avoids dividing by zero, and the 1e-20 floor caps
    // silence at -200 dB.
    result.rmsDb = 10.0 * std::log10 (std::max (sumSquares / std::max (measured, 1), 1e-20));
    return result;
}

int factoryBankIndex (const SharedPresets& store)
{
    // Picks the read-only bank named "Factory". It returns -1 when none is listed, which the
    // callers' ASSERT_GE turns into a failure.
    for (int b = 0; b < store.getNumBanks(); ++b)
        if (store.getBankName (b) == "Factory" && ! store.isBankWritable (b))
            return b;

    return -1;
}
} // namespace

TEST (FactoryPresets, EveryPresetLoadsAndSoundsWithAModulator)
{
    TempFolder temp;
    const ScopedResourceRoots roots (bundleResources(), temp / "user");
    int count = 0;

    {
        // A scoped instance only to count the presets; it is destroyed before the loop starts.
        OrvaneAudioProcessor p;
        const int bank = factoryBankIndex (p.getPresetStore());
        ASSERT_GE (bank, 0);
        count = p.getPresetStore().getPresetCount (bank);
    }

    ASSERT_GE (count, 12);

    for (int i = 0; i < count; ++i)
    {
        // A fresh instance for each, so no tail of the one before is measured.
        OrvaneAudioProcessor p;
        p.prepareToPlay (sampleRate, blockSize);
        auto& store = p.getPresetStore();
        const int bank = factoryBankIndex (store);
        const auto name = store.getPresetName (bank, i);

        ASSERT_TRUE (p.loadPreset (bank, i)) << name;
        EXPECT_EQ (p.getCurrentPresetName(), name);

        // Everything it names was found, and every value it stores is one its parameter takes.
        const auto stored = store.getPresetParams (bank, i);
        const auto now = p.capturePresetValues();

        // Every stored property must read back the same from the loaded processor, except
        // MpeEnable, which is skipped. Keys starting "__" name things such as the analyzer or
        // chain and are compared as text. The others are compared numerically with a tolerance of
        // 1e-5 × (1 + |value|); a stored 1000 allows about 0.01.
        for (auto& property : stored.getDynamicObject()->getProperties())
        {
            const auto key = property.name.toString();
            const auto text = property.value.toString();

            if (key == "MpeEnable")
                continue;

            if (key.startsWith ("__"))
                EXPECT_EQ (now[key], text) << name << " " << key;
            else
                EXPECT_NEAR (now[key].getDoubleValue(), text.getDoubleValue(), 1e-5 * (1.0 + std::abs (text.getDoubleValue())))
                    << name << " " << key;
        }

        // The chord is held for 1.5 s. The last half second must sit between -32 and -10 dB, every
        // sample must be finite, and the peak may exceed full scale only slightly, by less than
        // 0.05.
        const auto sound = renderChord (p, 1.5);
        EXPECT_TRUE (sound.finite) << name;
        EXPECT_GT (sound.rmsDb, -32.0) << name;
        EXPECT_LT (sound.rmsDb, -10.0) << name;
        EXPECT_LT (sound.peak, 1.05) << name;
    }
}

TEST (FactoryPresets, InitHoldsTheDefaultsAndTheOthersAreDistinct)
{
    // The store is given only the bundle's Presets folder, with an empty user folder, so it must
    // list exactly the factory bank.
    auto store = freshStore (bundleResources() / "Presets", juce::File(), getBankPublicKey());
    ASSERT_EQ (store->getNumBanks(), 1);
    ASSERT_EQ (store->getPresetName (0, 0), "Init");

    const auto init = store->getPresetParams (0, 0);
    auto& table = parameterTable();

    for (int i = 0; i < kNumParameters; ++i)
    {
        EXPECT_TRUE (init.hasProperty (table[(size_t) i].id)) << table[(size_t) i].id;
        // The tolerance is relative, 1e-6 × (1 + |default|), for values stored as text.
        EXPECT_NEAR (init[table[(size_t) i].id].toString().getFloatValue(), parameterLayoutDefault (i),
                     1e-6f * (1.0f + std::abs (parameterLayoutDefault (i)))) // six significant digits
            << table[(size_t) i].id;
    }

    EXPECT_EQ (init["__ANALYZER__"].toString(), "Modern/Bark 24");
    EXPECT_EQ (init["__FX_CHAIN__"].toString(), "Chorus,Echo,Reverb,Compressor,Limiter");
    EXPECT_EQ (init["__FORMAT_VERSION__"].toString(), "1");

    // Sounds apart: every two presets differ in their analyzer, voice, sequence or chain, or
    // in at least three parameters.
    const int count = store->getPresetCount (0);
    juce::StringArray analyzers, sequences, modules;

    // Each unordered pair (a, b) with a < b is compared once, over the keys of a only. A differing
    // "__" key scores 3, so one changed analyzer, voice, sequence or chain is enough on its own;
    // plain parameters score 1 each.
    for (int a = 0; a < count; ++a)
    {
        const auto pa = store->getPresetParams (0, a);
        analyzers.addIfNotAlreadyThere (pa["__ANALYZER__"].toString());
        sequences.addIfNotAlreadyThere (pa["__SEQUENCE__"].toString());
        // Module names are gathered with repeats across presets and de-duplicated after the loop.
        modules.addTokens (pa["__FX_CHAIN__"].toString(), ",", {});

        for (int b = a + 1; b < count; ++b)
        {
            const auto pb = store->getPresetParams (0, b);
            int differences = 0;

            for (auto& property : pa.getDynamicObject()->getProperties())
                if (property.value.toString() != pb[property.name].toString())
                    differences += property.name.toString().startsWith ("__") ? 3 : 1;

            EXPECT_GE (differences, 3) << store->getPresetName (0, a) << " and " << store->getPresetName (0, b);
        }
    }

    // Together they use every shipped analyzer, every sequence and every effect module.
    EXPECT_EQ (analyzers.size(), 9);
    // The bundle's sequence library supplies the count the presets must cover.
    SequenceLibrary library;
    library.rescan (bundleResources(), juce::File());
    EXPECT_EQ (sequences.size(), library.size() + 1); // and none
    modules.removeDuplicates (false);
    // removeDuplicates (false) compares case-sensitively, leaving the distinct module names.
    EXPECT_EQ (modules.size(), 11);
}

TEST (FactoryPresets, TheBankVerifiesWithTheCompiledKeyAndATamperedCopyDoesNot)
{
    // A 2048-bit key: the modulus alone has 512 hexadecimal digits.
    EXPECT_GE (getBankPublicKey().fromFirstOccurrenceOf (",", false, false).length(), 510);

    ResourceFile original;
    juce::String error;
    // The shipped bank must open, keep "__SIG__" as its first entry, and verify with the
    // compiled-in public key.
    ASSERT_TRUE (original.open (factoryPresetBank().getFullPathName(), error)) << error;
    ASSERT_EQ (original.getEntries().front().getName(), "__SIG__");
    EXPECT_TRUE (original.verifySignature (getBankPublicKey(), error, true)) << error;

    // The same entries with one preset value changed, and the signature kept.
    TempFolder temp;
    juce::Array<ResourceItem> items;

    // Rebuilds the bank entry by entry. Only the entry named by presetEntryName (1) is changed;
    // every other entry's bytes and tag are copied as they are.
    for (int i = 0; i < (int) original.getEntries().size(); ++i)
    {
        juce::MemoryBlock content;
        ASSERT_TRUE (original.readEntryAt (i, content));
        const auto name = original.getEntries()[(size_t) i].getName();

        if (name == PresetBank::presetEntryName (1))
        {
            const auto text = content.toString();
            ASSERT_TRUE (text.contains ("\"OutputGain\": \"")) << text;
            // Prefixes "0.0" to the OutputGain value; a stored "1.0" becomes "0.01.0". The bytes
            // change while the signature entry stays as it was.
            const auto changed = text.replace ("\"OutputGain\": \"", "\"OutputGain\": \"0.0");
            content = juce::MemoryBlock (changed.toRawUTF8(), changed.getNumBytesAsUTF8());
        }

        items.add (makeItem (name, content, (int) original.getEntries()[(size_t) i].tag));
    }

    // The copy goes under a "factory/Presets" path so its Presets folder can be handed to a store
    // below.
    const auto tampered = temp / "factory" / "Presets" / "Factory.orv";
    tampered.getParentDirectory().createDirectory();
    writeContainerOrFail (tampered, items);

    ResourceFile copy;
    ASSERT_TRUE (copy.open (tampered.getFullPathName(), error)) << error;
    EXPECT_FALSE (copy.verifySignature (getBankPublicKey(), error, true));
    EXPECT_TRUE (error.startsWith ("RSA signature verification FAILED for: ")) << error;

    // The store leaves the tampered bank out of the factory folder and lists the real one.
    EXPECT_EQ (freshStore (tampered.getParentDirectory(), juce::File(), getBankPublicKey())->getNumBanks(), 0);
    EXPECT_EQ (freshStore (factoryPresetBank().getParentDirectory(), juce::File(), getBankPublicKey())->getNumBanks(), 1);
}

TEST (FactoryPresets, TheGeneratorRunAgainWritesTheBundlesBytes)
{
    // The bundle's content was written when it was built; a second run with the same key must
    // give the same files, signature included.
    TempFolder temp;
    juce::ChildProcess generator;
    // The tool gets an output folder and the private key and must finish within 120 s with exit
    // code 0.
    ASSERT_TRUE (generator.start (juce::StringArray { ORVANE_FACTORY_BANKS_TOOL, (temp / "Resources").getFullPathName(),
                                                      ORVANE_BANK_PRIVATE_KEY }));
    const auto log = generator.readAllProcessOutput();
    ASSERT_TRUE (generator.waitForProcessToFinish (120000));
    ASSERT_EQ (generator.getExitCode(), 0u) << log;

    // Every file the tool wrote must exist at the same relative path in the bundle with identical
    // bytes, signature entries included, so signing the same content must give the same output.
    // Bundle files the tool did not write are not checked.
    const auto written = (temp / "Resources").findChildFiles (juce::File::findFiles, true);
    EXPECT_GE (written.size(), 6); // analyzers and voices in two families, presets, sequences

    for (const auto& file : written)
    {
        const auto shipped = bundleResources().getChildFile (file.getRelativePathFrom (temp / "Resources"));
        EXPECT_TRUE (shipped.existsAsFile()) << shipped.getFullPathName();
        EXPECT_TRUE (file.hasIdenticalContentTo (shipped)) << shipped.getFullPathName();
    }
}

TEST (FactorySequences, ValidNormalisedAndEachMakesTheVoicesSound)
{
    SequenceLibrary library;
    library.rescan (bundleResources(), juce::File());
    ASSERT_GE (library.size(), 5);

    juce::StringArray folders;
    int stepped = 0;

    for (int i = 0; i < library.size(); ++i)
    {
        const auto& info = *library.getInfo (i);
        Sequence s;
        ASSERT_TRUE (library.readSequence (i, s)) << info.name;

        // Normalising a sequence as read must change nothing, so the shipped sequences are already
        // in normal form.
        auto normalised = s;
        normalised.normalise();
        EXPECT_EQ (s, normalised) << info.name;
        EXPECT_TRUE (info.factory);
        EXPECT_GT (s.beats, 0.0f) << info.name; // they follow the host's tempo
        EXPECT_EQ (info.step, s.isStepped());
        stepped += s.isStepped() ? 1 : 0;
        // The folder is the part of the name before the first "/".
        folders.addIfNotAlreadyThere (info.name.upToFirstOccurrenceOf ("/", false, false));
    }

    EXPECT_GE (stepped, 2);
    EXPECT_TRUE (folders.contains ("Vowels") && folders.contains ("Rhythm") && folders.contains ("Sweeps")) << folders.joinIntoString (", ");

    // Played in place of the input (there is none), each drives a held chord.
    TempFolder temp;
    const ScopedResourceRoots roots (bundleResources(), temp / "user");

    for (const auto& info : library.getInfos())
    {
        OrvaneAudioProcessor p;
        p.prepareToPlay (sampleRate, blockSize);
        // With VocSource at 1 and a buffer cleared every block, the sequence alone drives the
        // voices.
        setRealValue (p, "VocSource", 1.0f);
        ASSERT_TRUE (p.loadSequence (info.name)) << info.name;

        juce::AudioBuffer<float> buffer (2, blockSize);
        double sumSquares = 0.0;
        // 96000 / 512 = 187.5, so 187 whole blocks, just under 2 s.
        const int blocks = (int) (2.0 * sampleRate / blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            juce::MidiBuffer midi;

            if (b == 0)
                for (int note : { 48, 55, 60 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

            p.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                sumSquares += std::pow (buffer.getRMSLevel (c, 0, blockSize), 2.0) * blockSize;
        }

        EXPECT_GT (10.0 * std::log10 (sumSquares / (2.0 * blocks * blockSize) + 1e-20), -35.0) << info.name;
    }
}
