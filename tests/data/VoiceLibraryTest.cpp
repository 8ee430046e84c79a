/*
 * Tests for VoiceLibrary and analyzerNameAlias, run against banks written into a fresh temporary
 * library. Each test lays out factory and user roots with LibraryFolders and writes banks through
 * the helpers. It then loads them with rescan or loadBankFile and checks the library's lists,
 * lookups and data reads. Together the tests pin down scan order, which metadata and records are
 * rejected, how names and aliases resolve, and how response and kernel entries are checked against
 * their records.
 */
#include "DataTestHelpers.h"

#include "data/AnalyzerNameAlias.h"

namespace
{
// A temporary library with a factory root and a user root, each holding an Analyzers and a Voices
// folder. The member `temp` is constructed before the constructor body runs, so the body can
// already build paths from it even though it is declared last.
struct LibraryFolders
{
    LibraryFolders()
    {
        // The loop variable is a copy of each root File. createDirectory also creates the missing
        // root folder, so tests can write bank files straight into these folders.
        for (auto root : { factory(), user() })
        {
            root.getChildFile ("Analyzers").createDirectory();
            root.getChildFile ("Voices").createDirectory();
        }
    }

    // These accessors only build paths; nothing is created on disk by calling them.
    juce::File factory() const { return temp / "factory"; }
    juce::File user() const { return temp / "user"; }
    juce::File factoryAnalyzers() const { return factory().getChildFile ("Analyzers"); }
    juce::File factoryVoices() const { return factory().getChildFile ("Voices"); }
    juce::File userAnalyzers() const { return user().getChildFile ("Analyzers"); }
    juce::File userVoices() const { return user().getChildFile ("Voices"); }

    TempFolder temp;
};

// Puts the JSON metadata item first, named "__META__", ahead of any extra entries. `more` is taken
// by value, so the caller's array is not changed by the insert.
void writeMeta (const juce::File& file, const juce::var& meta, juce::Array<ResourceItem> more = {})
{
    more.insert (0, makeItem ("__META__", jsonBlock (meta), 2));
    writeContainerOrFail (file, more);
}

// Wraps a brace list into a var array, used for JSON lists such as "analyzers" and "voices".
juce::var records (std::initializer_list<juce::var> list)
{
    return juce::Array<juce::var> (list);
}
} // namespace

// Aliases match only exact earlier names. Case and a trailing space make a name miss, and an
// unknown or current name comes back unchanged. Two earlier names can share one target, and an
// empty string stays empty.
TEST (AnalyzerNameAlias, MapsEarlierNamesExactly)
{
    EXPECT_EQ (analyzerNameAlias ("Studio 16"), "Classic/Studio 16");
    EXPECT_EQ (analyzerNameAlias ("Compact 18"), "Classic/Compact 18");
    EXPECT_EQ (analyzerNameAlias ("Compact 18 Lite"), "Classic/Compact 18");
    EXPECT_EQ (analyzerNameAlias ("Thirds 24"), "Modern/Thirds 24");
    EXPECT_EQ (analyzerNameAlias ("studio 16"), "studio 16");
    EXPECT_EQ (analyzerNameAlias ("Studio 16 "), "Studio 16 ");
    EXPECT_EQ (analyzerNameAlias ("Modern/Bark 24"), "Modern/Bark 24");
    EXPECT_EQ (analyzerNameAlias ({}), juce::String());
}

// Trace: factory B.orv gives Same(3) and FromB, a.ORV gives FromA, and user User.orv gives
// Same(5), so four analyzers. The extension match ignores case. A .txt file, a file in a subfolder
// and a file that is not a container add nothing.
TEST (VoiceLibrary, ScansFactoryBeforeUserInNameOrder)
{
    LibraryFolders f;
    writeAnalyzerBank (f.factoryAnalyzers().getChildFile ("B.orv"), { { "Same", 3 }, { "FromB", 2 } });
    writeAnalyzerBank (f.factoryAnalyzers().getChildFile ("a.ORV"), { { "FromA", 4 } });
    writeAnalyzerBank (f.userAnalyzers().getChildFile ("User.orv"), { { "Same", 5 } });
    writeAnalyzerBank (f.factoryAnalyzers().getChildFile ("ignored.txt"), { { "Ignored", 2 } });
    f.factoryAnalyzers().getChildFile ("sub").createDirectory();
    writeAnalyzerBank (f.factoryAnalyzers().getChildFile ("sub/Deep.orv"), { { "Deep", 2 } });
    f.factoryAnalyzers().getChildFile ("junk.orv").replaceWithText ("not a container");
    writeVoiceBank (f.userVoices().getChildFile ("V.orv"), { { "Same/Precise", "Same", "Precise", "", 5, 8, 0 } });

    VoiceLibrary library;
    library.rescan (f.factory(), f.user());

    // Upper-case B sorts before lower-case a: byte order, the same on every machine.
    ASSERT_EQ (library.getAnalyzers().size(), 4u);
    EXPECT_EQ (library.getAnalyzers()[0].name, "Same");
    EXPECT_EQ (library.getAnalyzers()[0].numBands, 3);
    EXPECT_EQ (library.getAnalyzers()[1].name, "FromB");
    EXPECT_EQ (library.getAnalyzers()[2].name, "FromA");
    EXPECT_EQ (library.getAnalyzers()[3].name, "Same");
    EXPECT_EQ (library.getAnalyzers()[3].bankFile, "User");
    EXPECT_EQ (library.getAnalyzers()[2].bankFile, "a");

    // Banks here run B, a, User, then the voice bank V, so analyzer 3 lives in bank 2 and voice 0
    // in bank 3. junk.orv adds no bank.
    ASSERT_EQ (library.getBanks().size(), 4u);
    EXPECT_TRUE (library.getBanks()[0].factory);
    EXPECT_FALSE (library.getBanks()[2].factory);
    EXPECT_EQ (library.getAnalyzerBankIndex (3), 2);
    EXPECT_EQ (library.getVoiceBankIndex (0), 3);

    // The factory entry of a duplicated name wins.
    EXPECT_EQ (library.findAnalyzer ("Same"), 0);

    // Rescanning starts afresh.
    library.rescan (f.factory(), f.temp / "nowhere");
    // The user root is missing, so only the three factory analyzers remain, and the only voice
    // bank was in the user root.
    EXPECT_EQ (library.getAnalyzers().size(), 3u);
    EXPECT_TRUE (library.getVoices().empty());
    // Empty Files for both roots leave every list empty rather than failing.
    library.rescan (juce::File(), juce::File());
    EXPECT_TRUE (library.getAnalyzers().empty());
    EXPECT_TRUE (library.getBanks().empty());
}

// Band counts from 1 to 64 are kept. Records with 0, 65 or negative bands are dropped one by one
// while the rest of the bank still loads.
TEST (VoiceLibrary, AnalyzerRecordsOutsideTheLimitsAreSkipped)
{
    LibraryFolders f;
    const auto bank = f.factoryAnalyzers().getChildFile ("A.orv");
    writeAnalyzerBank (bank, { { "Zero", 0 }, { "One", 1 }, { "SixtyFour", 64 }, { "SixtyFive", 65 }, { "Negative", -3 } });

    VoiceLibrary library;
    ASSERT_TRUE (library.loadBankFile (bank, true));
    ASSERT_EQ (library.getAnalyzers().size(), 2u);
    EXPECT_EQ (library.getAnalyzers()[0].name, "One");
    EXPECT_EQ (library.getAnalyzers()[1].name, "SixtyFour");
    // The remaining fields are read back as writeAnalyzerBank stored them for each record.
    EXPECT_EQ (library.getAnalyzers()[1].description, "test");
    EXPECT_EQ (library.getAnalyzers()[1].centresHz, (std::vector<float> { 100.0f, 200.0f }));
    EXPECT_TRUE (library.getAnalyzers()[1].makeupGains.empty());
}

// A bank is accepted only with kind "orvane_analyzer_bank", a numeric format_version of 1 and a
// grid of 1024 points. The text "1" fails. A voice-bank kind with no "voices" list is still
// accepted and simply adds no voices.
TEST (VoiceLibrary, BanksAreRejectedByKindVersionAndGrid)
{
    LibraryFolders f;
    const auto folder = f.factoryAnalyzers();
    const auto analyzers = records ({ jsonObject ({ { "name", "X" }, { "bands", 2 }, { "entry", "x" } }) });
    const auto grid = [] (int points) { return jsonObject ({ { "points", points } }); };

    struct Case { const char* what; juce::var meta; bool accepted; };
    const Case cases[] = {
        { "valid", jsonObject ({ { "kind", "orvane_analyzer_bank" }, { "format_version", 1 }, { "grid", grid (1024) }, { "analyzers", analyzers } }), true },
        { "grid 512", jsonObject ({ { "kind", "orvane_analyzer_bank" }, { "format_version", 1 }, { "grid", grid (512) }, { "analyzers", analyzers } }), false },
        { "no grid", jsonObject ({ { "kind", "orvane_analyzer_bank" }, { "format_version", 1 }, { "analyzers", analyzers } }), false },
        { "version 2", jsonObject ({ { "kind", "orvane_analyzer_bank" }, { "format_version", 2 }, { "grid", grid (1024) }, { "analyzers", analyzers } }), false },
        { "version as text", jsonObject ({ { "kind", "orvane_analyzer_bank" }, { "format_version", "1" }, { "grid", grid (1024) }, { "analyzers", analyzers } }), false },
        { "no version", jsonObject ({ { "kind", "orvane_analyzer_bank" }, { "grid", grid (1024) }, { "analyzers", analyzers } }), false },
        { "other kind", jsonObject ({ { "kind", "orvane_preset_bank" }, { "format_version", 1 }, { "grid", grid (1024) }, { "analyzers", analyzers } }), false },
        { "not an object", records ({ 1, 2 }), false },
        { "voice bank without voices", jsonObject ({ { "kind", "orvane_voice_bank" }, { "format_version", 1 } }), true },
    };

    for (const auto& c : cases)
    {
        // The same file is rewritten for each case and read by a fresh library, so the counts
        // reflect this case alone.
        const auto file = folder.getChildFile ("bank.orv");
        writeMeta (file, c.meta);

        VoiceLibrary library;
        EXPECT_EQ (library.loadBankFile (file, true), c.accepted) << c.what;
        EXPECT_EQ (library.getBanks().size(), c.accepted ? 1u : 0u) << c.what;
        // Only the "valid" case yields an analyzer; the accepted voice bank adds a bank but no
        // analyzers.
        EXPECT_EQ (library.getAnalyzers().size(), c.accepted && juce::String (c.what) == "valid" ? 1u : 0u) << c.what;
    }

    // A container without "__META__", or with it empty.
    VoiceLibrary library;
    // A container without "__META__", with it empty, or a file that does not exist, is rejected,
    // and no rejected load adds a bank.
    const auto noMeta = folder.getChildFile ("nometa.orv");
    writeContainerOrFail (noMeta, { makeTextItem ("other", "{}") });
    EXPECT_FALSE (library.loadBankFile (noMeta, true));
    writeContainerOrFail (noMeta, { makeItem ("__META__", {}) });
    EXPECT_FALSE (library.loadBankFile (noMeta, true));
    EXPECT_FALSE (library.loadBankFile (folder.getChildFile ("missing.orv"), true));
    EXPECT_TRUE (library.getBanks().empty());
}

// Record fields run name, analyzer, technique, method, bands, kernel length, centre sample and,
// optionally, rate. Only three of the nine are kept: Plain, Min, and Long at the upper limits
// (length 8192, centre 8191). The others fail on 65 bands, a length of 0 or 8193, a rate of 0 or
// below, or a centre outside 0 to length minus one.
TEST (VoiceLibrary, VoiceRecordsTakeDefaultsAndSkipUnplayableOnes)
{
    LibraryFolders f;
    const auto bank = f.factoryVoices().getChildFile ("V.orv");
    writeVoiceBank (bank, {
        { "A/Plain", "A", "Precise", "", 4, 8, 4 },              // no method, no rate
        { "A/Min", "A", "Smooth", "ifft_min", 4, 16, 0, 44100 },
        { "A/Wide", "A", "Precise", "", 65, 8, 0 },              // 65 bands
        { "A/Empty", "A", "Precise", "", 4, 0, 0 },               // kernel length 0
        { "A/Long", "A", "Precise", "", 1, 8192, 8191 },
        { "A/TooLong", "A", "Precise", "", 1, 8193, 0 },
        { "A/NoRate", "A", "Precise", "", 2, 8, 0, -48000 },      // rate <= 0
        { "A/CentreOut", "A", "Precise", "", 2, 8, 8 },           // centre past the kernel
        { "A/CentreNeg", "A", "Precise", "", 2, 8, -1 },
    });

    VoiceLibrary library;
    ASSERT_TRUE (library.loadBankFile (bank, false));
    const auto& v = library.getVoices();
    ASSERT_EQ (v.size(), 3u);

    EXPECT_EQ (v[0].name, "A/Plain");
    // An empty method reads back as the technique, and a record written without a rate reads back
    // as 48000.
    EXPECT_EQ (v[0].method, "Precise");
    EXPECT_EQ (v[0].kernelRate, 48000.0f);
    EXPECT_EQ (v[0].numBands, 4);
    EXPECT_EQ (v[0].kernelLength, 8);
    EXPECT_EQ (v[0].centreSample, 4);
    EXPECT_EQ (v[0].entry, "v0");
    // bankFile is the bank's file name without its extension.
    EXPECT_EQ (v[0].bankFile, "V");

    EXPECT_EQ (v[1].technique, "Smooth");
    EXPECT_EQ (v[1].method, "ifft_min");
    EXPECT_EQ (v[1].kernelRate, 44100.0f);
    EXPECT_EQ (v[2].name, "A/Long");
}

// findAnalyzer tries the exact, case-sensitive name first and only then the alias. "Studio 16"
// exists as its own record at index 2, so the alias to "Classic/Studio 16" is never used for it.
TEST (VoiceLibrary, FindsAnalyzersByNameThenAlias)
{
    LibraryFolders f;
    writeAnalyzerBank (f.factoryAnalyzers().getChildFile ("A.orv"),
                       { { "Classic/Studio 16", 16 }, { "Classic/Compact 18", 18 }, { "Studio 16", 4 } });

    VoiceLibrary library;
    library.rescan (f.factory(), f.user());

    EXPECT_EQ (library.findAnalyzer ("Classic/Studio 16"), 0);
    EXPECT_EQ (library.findAnalyzer ("Studio 16"), 2);          // an exact name wins over the alias
    EXPECT_EQ (library.findAnalyzer ("Compact 18"), 1);         // an earlier name finds the current one
    EXPECT_EQ (library.findAnalyzer ("Compact 18 Lite"), 1);
    EXPECT_EQ (library.findAnalyzer ("classic/studio 16"), -1);
    EXPECT_EQ (library.findAnalyzer ("Modern/Bark 24"), -1);
}

// Failing an exact name, the query is split at its final "/" into an analyzer part and a style.
// The analyzer part may go through the alias. The style is matched against technique or method,
// and the earliest match wins. For "Classic/Studio 16/Precise", voices 0 and 4 both match, and 0
// is returned.
TEST (VoiceLibrary, FindsVoicesByNameOrByStyle)
{
    LibraryFolders f;
    writeVoiceBank (f.factoryVoices().getChildFile ("V.orv"), {
        { "Classic/Studio 16/Airy", "Classic/Studio 16", "Precise", "ifft_lin" },
        { "Classic/Studio 16/Warm", "Classic/Studio 16", "Smooth", "ifft_min" },
        { "Other/Precise", "Other", "Precise", "" },
        { "Solo", "Solo", "Solo", "" },
        { "Misfiled", "Classic/Studio 16", "Precise", "" },
    });

    VoiceLibrary library;
    library.rescan (f.factory(), f.user());

    EXPECT_EQ (library.findVoice ("Classic/Studio 16/Warm"), 1);       // exact name
    EXPECT_EQ (library.findVoice ("Classic/Studio 16/Precise"), 0);    // by technique
    EXPECT_EQ (library.findVoice ("Classic/Studio 16/ifft_min"), 1);   // by method
    EXPECT_EQ (library.findVoice ("Studio 16/Smooth"), 1);             // earlier analyzer name
    EXPECT_EQ (library.findVoice ("Classic/Studio 16/Bright"), -1);
    EXPECT_EQ (library.findVoice ("Solo"), 3);                         // exact
    EXPECT_EQ (library.findVoice ("Precise"), -1);                     // no "/": analyzer "Precise"
    EXPECT_EQ (library.findVoice ("Misfiled"), 4);

    // Matching is on each voice's analyzer field, so "Misfiled" is included although its name is
    // not under that path. No alias is applied here.
    EXPECT_EQ (library.getVoicesForAnalyzer ("Classic/Studio 16"), juce::Array<int> ({ 0, 1, 4 }));
    EXPECT_TRUE (library.getVoicesForAnalyzer ("Studio 16").isEmpty()); // exact names only
}

TEST (VoiceLibrary, ReadsResponsesAndKernels)
{
    LibraryFolders f;
    writeAnalyzerBank (f.factoryAnalyzers().getChildFile ("A.orv"), { { "A", 3 } });
    writeVoiceBank (f.factoryVoices().getChildFile ("V.orv"), { { "A/Precise", "A", "Precise", "", 3, 40, 20 } });

    VoiceLibrary library;
    library.rescan (f.factory(), f.user());

    // The data come from the bank files and must equal the helpers' bump responses and ramp
    // kernels for the same band count and length.
    std::vector<float> responses, kernels;
    ASSERT_TRUE (library.readAnalyzerResponses (0, responses));
    EXPECT_EQ (responses, bumpResponses (3));
    ASSERT_TRUE (library.readVoiceKernels (0, kernels));
    EXPECT_EQ (kernels, rampKernels (3, 40));

    // A failed read must leave the caller's vector as it was; a bad or negative index fails.
    std::vector<float> untouched { 1.0f };
    EXPECT_FALSE (library.readAnalyzerResponses (1, untouched));
    EXPECT_FALSE (library.readAnalyzerResponses (-1, untouched));
    EXPECT_FALSE (library.readVoiceKernels (1, untouched));
    EXPECT_EQ (untouched, std::vector<float> { 1.0f });

    // A bank that has gone since the scan.
    f.factoryVoices().getChildFile ("V.orv").deleteFile();
    EXPECT_FALSE (library.readVoiceKernels (0, untouched));
}

// A response entry is a 24-byte header followed by 1024 floats for each band. Header fields start
// at offsets 0 (magic), 4 (version), 8 (band count) and 12 (grid points), and 16 is ignored. With
// 2 bands that gives 24 + 2 × 4096 = 8216 bytes.
TEST (VoiceLibrary, DataEntriesAreCheckedAgainstTheirRecords)
{
    LibraryFolders f;
    const auto file = f.factoryAnalyzers().getChildFile ("A.orv");
    const int bands = 2;
    const auto good = VoiceLibrary::encodeAnalyzerResponses (bands, bumpResponses (bands));
    const auto exactSize = (size_t) 24 + 4096 * bands;
    ASSERT_EQ (good.getSize(), exactSize);

    // Copies the good entry and overwrites four bytes at `offset`, low byte first.
    const auto patched = [&] (size_t offset, std::uint32_t value)
    {
        auto b = good;
        for (int i = 0; i < 4; ++i)
            b[offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
        return b;
    };

    // Replaces one response value. Index 100 lands at byte 424, and index 2047 is the last float
    // of the two bands.
    const auto withFloat = [&] (size_t index, float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, 4);
        return patched (24 + 4 * index, bits);
    };

    // Bytes past the expected size are tolerated.
    auto extra = good;
    extra.append ("extra bytes", 11);

    struct Case { const char* what; juce::MemoryBlock entry; bool accepted; };
    const Case cases[] = {
        { "exact size", good, true },
        { "extra bytes ignored", extra, true },
        { "one byte short", juce::MemoryBlock (good.getData(), exactSize - 1), false },
        { "header only", juce::MemoryBlock (good.getData(), 24), false },
        { "empty", {}, false },
        { "wrong magic", patched (0, 0x4256524f), false }, // "ORVB"
        { "version 2", patched (4, 2), false },
        { "band count differs", patched (8, 3), false },
        { "grid of 512", patched (12, 512), false },
        { "reserved bytes ignored", patched (16, 0xdeadbeef), true },
        { "NaN response", withFloat (100, std::nanf ("")), false },
        { "infinite response", withFloat (2047, INFINITY), false },
    };

    for (const auto& c : cases)
    {
        const auto meta = jsonObject ({ { "kind", "orvane_analyzer_bank" }, { "format_version", 1 },
                                        { "grid", jsonObject ({ { "points", 1024 } }) },
                                        { "analyzers", records ({ jsonObject ({ { "name", "A" }, { "bands", bands }, { "entry", "resp" } }) }) } });
        juce::Array<ResourceItem> items;

        // The "empty" case writes no entry at all, so the record points at a missing entry.
        if (! c.entry.isEmpty())
            items.add (makeItem ("resp", c.entry));

        writeMeta (file, meta, items);

        VoiceLibrary library;
        // Loading only checks the metadata; every case loads, and the entry itself is judged when
        // read.
        ASSERT_TRUE (library.loadBankFile (file, true)) << c.what;
        std::vector<float> out;
        EXPECT_EQ (library.readAnalyzerResponses (0, out), c.accepted) << c.what;
        EXPECT_EQ (out.size(), c.accepted ? (size_t) bands * 1024 : 0u) << c.what;
    }
}

// A kernel entry must hold exactly the record's kernel_len of 16. Both 15 and 17 are refused on
// read, although the bank still loads.
TEST (VoiceLibrary, KernelEntriesMustMatchTheRecordsLength)
{
    LibraryFolders f;
    const auto file = f.factoryVoices().getChildFile ("V.orv");
    const auto meta = jsonObject ({ { "kind", "orvane_voice_bank" }, { "format_version", 1 },
                                    { "voices", records ({ jsonObject ({ { "name", "A/P" }, { "analyzer", "A" }, { "technique", "Precise" },
                                                                         { "entry", "k" }, { "bands", 2 }, { "kernel_len", 16 },
                                                                         { "centre_sample", 8 } }) }) } });

    for (const int storedLength : { 16, 15, 17 })
    {
        writeMeta (file, meta, { makeItem ("k", VoiceLibrary::encodeVoiceKernels (2, storedLength, rampKernels (2, storedLength))) });

        VoiceLibrary library;
        ASSERT_TRUE (library.loadBankFile (file, true));
        std::vector<float> out;
        EXPECT_EQ (library.readVoiceKernels (0, out), storedLength == 16) << storedLength;
    }
}
