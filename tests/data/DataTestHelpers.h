/*
 * Shared fixtures for the data tests: a self-deleting temp folder, a scoped file-size limit that
 * makes writes fail like a full disk, "/" for child paths, builders for items, seeded random bytes
 * and JSON, and writers of analyzer and voice banks. Each bank writer puts a "__META__" item with
 * tag 2 first, holding JSON that lists the records, followed by one encoded entry per record that
 * has valid sizes. Records with sizes out of range are listed without an entry, so tests can build
 * banks that refer to missing data.
 */
#pragma once

#include "data/ContainerWriter.h"
#include "data/ResourceFile.h"
#include "data/VoiceLibrary.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

// Lists of names print as names when an expectation fails.
namespace juce
{
// Googletest finds PrintTo through argument-dependent lookup in juce's namespace, so it has to be
// declared inside that namespace.
inline void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "{ \"" << strings.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce

// A fresh folder under the system temp folder, deleted with everything in it.
struct TempFolder
{
    TempFolder()
        : folder (createUniqueTempFolder ("orvane_data_test"))
    {
    }

    ~TempFolder()
    {
        // Tests may leave a folder or file read-only, which would keep deleteRecursively from
        // removing it, so write access is restored recursively first.
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

// Limits the size of files this process may write, with SIGXFSZ ignored so that writes past
// the limit fail like writes to a full disk (whoever runs the test, root included).
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of the signal
        // ending the process.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        // Only the soft limit is lowered; the hard limit stays as it was, so the destructor can
        // raise the soft limit again.
        limit.rlim_cur = bytes;
        ok = setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        // The limit is restored before the default handler comes back, so no write can raise
        // SIGXFSZ while the default handler is active.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    bool ok = false;
};

// A file in a folder: folder / "name".
inline juce::File operator/ (const juce::File& folder, const juce::String& name) { return folder.getChildFile (name); }
// Gives string literals an exact match instead of needing a conversion to juce::String.
inline juce::File operator/ (const juce::File& folder, const char* name) { return folder.getChildFile (name); }

inline juce::MemoryBlock fileBytes (const juce::File& f)
{
    // Starts empty, so a missing file gives an empty block.
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

// The temporary files of rewrites of `target` that are still beside it.
inline juce::Array<juce::File> tempFilesOf (const juce::File& target)
{
    // "*.tmp" also matches foreign files such as "My_Presets.tmp"; the filter keeps only names in
    // the writer's own pattern.
    auto files = target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*.tmp");
    files.removeIf ([&] (const juce::File& f) { return ! isContainerTempFileOf (f, target); });
    return files;
}

inline ResourceItem makeItem (const juce::String& name, const juce::MemoryBlock& data, int tag = 0)
{
    ResourceItem item;
    item.name = name;
    item.tag = tag;
    item.data = data;
    return item;
}

inline ResourceItem makeTextItem (const juce::String& name, const juce::String& text, int tag = 0)
{
    // getNumBytesAsUTF8 leaves out the terminating null, so the item holds just the text's bytes.
    return makeItem (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), tag);
}

// Each seed always gives the same bytes, so tests can compare a file against a block made again
// with the same seed and size; each byte is nextInt (256), which is 0 to 255.
inline juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock block (size);

    for (size_t i = 0; i < size; ++i)
        block[i] = (char) random.nextInt (256);

    return block;
}

inline void writeContainerOrFail (const juce::File& file, const juce::Array<ResourceItem>& items)
{
    juce::String error;
    // A fatal assertion inside a helper only returns from the helper; the failure is still
    // recorded, but the calling test keeps running.
    ASSERT_TRUE (writeContainerFile (file, items, error)) << error;
}

inline juce::MemoryBlock jsonBlock (const juce::var& value)
{
    const auto text = juce::JSON::toString (value);
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

inline juce::var jsonObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The var takes ownership of the object through reference counting.
    auto* o = new juce::DynamicObject();

    for (const auto& p : properties)
        o->setProperty (p.first, p.second);

    return juce::var (o);
}

// Simple band responses: a raised-cosine bump per band over its share of the grid.
inline std::vector<float> bumpResponses (int bands)
{
    // Band-major: band b's 1024 grid values start at b * 1024, no matter which gridPoints the bank
    // declares.
    std::vector<float> r ((size_t) bands * 1024);

    for (int b = 0; b < bands; ++b)
        for (int g = 0; g < 1024; ++g)
        {
            // For example, with 4 bands the width is 256: band 0 is centred at 128 with value 1
            // there, 0.5 at g = 0 and 0 at g = 384, so each bump spans two band widths and
            // overlaps its neighbours.
            const double centre = (b + 0.5) * 1024.0 / bands, width = 1024.0 / bands;
            const double x = (g - centre) / width;
            r[(size_t) b * 1024 + (size_t) g] = std::abs (x) < 1.0 ? (float) (0.5 + 0.5 * std::cos (x * 3.14159265358979)) : 0.0f;
        }

    return r;
}

// An analyzer bank with one analyzer per (name, bands) pair; entry names are "a<index>". The
// responses are bumps of height `level`.
inline void writeAnalyzerBank (const juce::File& file, const std::vector<std::pair<juce::String, int>>& analyzers,
                               int gridPoints = 1024, float level = 1.0f)
{
    juce::Array<juce::var> records;
    juce::Array<ResourceItem> items;
    // A placeholder is added first and filled with the metadata after the loop, so the metadata
    // comes first but can still list every record.
    items.add ({});

    for (size_t i = 0; i < analyzers.size(); ++i)
    {
        const auto entry = "a" + juce::String ((int) i);
        records.add (jsonObject ({ { "name", analyzers[i].first }, { "description", "test" }, { "entry", entry },
                                   { "bands", analyzers[i].second },
                                   { "centres_hz", juce::Array<juce::var> { 100.0, 200.0 } } }));

        // Only band counts from 1 to 64 get a response entry; the others are listed in the
        // metadata without one.
        if (analyzers[i].second >= 1 && analyzers[i].second <= 64)
        {
            auto responses = bumpResponses (analyzers[i].second);

            for (auto& r : responses)
                r *= level;

            items.add (makeItem (entry, VoiceLibrary::encodeAnalyzerResponses (analyzers[i].second, responses)));
        }
    }

    items.getReference (0) = makeItem ("__META__",
                                       jsonBlock (jsonObject ({ { "kind", "orvane_analyzer_bank" }, { "format_version", 1 },
                                                                { "grid", jsonObject ({ { "points", gridPoints } }) },
                                                                { "analyzers", records } })),
                                       2);
    writeContainerOrFail (file, items);
}

struct TestVoice
{
    juce::String name, analyzer, technique, method; // method "" = key absent
    int bands = 4, kernelLength = 8, centre = 4;
    double kernelRate = 0;                           // 0 = key absent
    bool stored = true;                              // false: listed without its kernel entry
    float kernelStep = 0.001f;                       // the kernels stored: see rampKernels
};

// k[i] = i * step over all bands and taps; for example, 4 bands of 8 taps at 0.001 give 32 values
// from 0 to 0.031.
inline std::vector<float> rampKernels (int bands, int length, float step = 0.001f)
{
    std::vector<float> k ((size_t) bands * (size_t) length);

    for (size_t i = 0; i < k.size(); ++i)
        k[i] = (float) i * step;

    return k;
}

// A voice bank; entry names are "v<index>".
inline void writeVoiceBank (const juce::File& file, const std::vector<TestVoice>& voices)
{
    juce::Array<juce::var> records;
    juce::Array<ResourceItem> items;
    items.add ({});

    for (size_t i = 0; i < voices.size(); ++i)
    {
        const auto& v = voices[i];
        const auto entry = "v" + juce::String ((int) i);
        auto record = jsonObject ({ { "name", v.name }, { "analyzer", v.analyzer }, { "technique", v.technique },
                                    { "entry", entry }, { "bands", v.bands }, { "kernel_len", v.kernelLength },
                                    { "centre_sample", v.centre } });

        // Leaving the key out instead of writing an empty string lets tests exercise a record
        // where it is missing.
        if (v.method.isNotEmpty())
            record.getDynamicObject()->setProperty ("method", v.method);

        if (v.kernelRate != 0)
            record.getDynamicObject()->setProperty ("kernel_rate", v.kernelRate);

        records.add (record);

        // The kernel entry is written only for stored voices with 1 to 64 bands and 1 to 8192
        // taps; any other voice is listed without its entry.
        if (v.stored && v.bands >= 1 && v.bands <= 64 && v.kernelLength >= 1 && v.kernelLength <= 8192)
            items.add (makeItem (entry, VoiceLibrary::encodeVoiceKernels (v.bands, v.kernelLength, rampKernels (v.bands, v.kernelLength, v.kernelStep))));
    }

    items.getReference (0) = makeItem ("__META__",
                                       jsonBlock (jsonObject ({ { "kind", "orvane_voice_bank" }, { "format_version", 1 },
                                                                { "voices", records } })),
                                       2);
    writeContainerOrFail (file, items);
}
