/*
 * Tests how the preset store names, writes, reads and lists bank files. It covers entry and file
 * names, the round trip of presets, folders and extra keys, renumbering after a delete, entries
 * that cannot be parsed or are too large, failed writes, scan filtering and order, signature
 * checks on factory banks, and read-only files. Each test builds its banks on disk with the
 * helpers, opens them through freshStore, and makes a change. It then checks the file itself
 * through StoredBank, so the stored layout is tested apart from the store's own view. Any change
 * to a bank rewrites the whole file.
 */
#include "PresetTestHelpers.h"
#include "data/SafeJson.h"

#include <unistd.h>

namespace
{
// Members are initialised in declaration order, so temp exists before the two paths are built from
// it.
struct BankFolders
{
    TempFolder temp;
    juce::File factory = temp / "factory";
    juce::File user = temp / "user";

    // Both folders are created up front, so a scan sees two existing, empty folders rather than
    // missing ones.
    BankFolders()
    {
        factory.createDirectory();
        user.createDirectory();
    }
};
} // namespace

TEST (PresetBank, EntryNamesHaveAtLeastThreeDigits)
{
    // The index is zero-padded to at least three digits but never cut, so 1000 keeps all four.
    EXPECT_EQ (PresetBank::presetEntryName (0), "preset_000");
    EXPECT_EQ (PresetBank::presetEntryName (7), "preset_007");
    EXPECT_EQ (PresetBank::presetEntryName (123), "preset_123");
    EXPECT_EQ (PresetBank::presetEntryName (1000), "preset_1000");
}

TEST (PresetBank, FileNamesStayInsideTheirFolder)
{
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    const auto e = utf8 ("\xc3\xa9");
    struct Case { juce::String name, fileName; };
    // Path separators, reserved punctuation and control characters such as tab each become '_'.
    // Dots are kept, but with the slashes replaced "../../x" can no longer climb out. A reserved
    // device name, in any case and even with an extension, gets a leading '_', while COM10 is not
    // reserved. An empty name falls back to UserBank. A long name is cut to whole characters
    // within 120 bytes: 200 two-byte characters become 60, exactly 120 bytes.
    const Case cases[] = {
        { "My Presets", "My_Presets.orv" },
        { "A/B", "A_B.orv" },
        { "///", "___.orv" },
        { "", "UserBank.orv" },
        { "../../x", ".._.._x.orv" },
        { "..\\x", ".._x.orv" },
        { "a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h.orv" },
        { "tab\there", "tab_here.orv" },
        { "CON", "_CON.orv" },
        { "lpt1.x", "_lpt1.x.orv" },
        { "COM10", "COM10.orv" },
        { juce::String::repeatedString (e, 200), juce::String::repeatedString (e, 60) + ".orv" }, // at most 120 bytes
    };

    BankFolders folders;
    SharedPresets store;

    for (const auto& c : cases)
    {
        // fileNameFor is checked on its own, then ensureBank must actually create a file that
        // follows the same rule.
        EXPECT_EQ (PresetBank::fileNameFor (c.name), c.fileName) << c.name;

        juce::String error;
        // ensureBank returns the bank's index, or a negative value with error filled in.
        const int index = store.ensureBank (c.name, folders.user, error);
        ASSERT_GE (index, 0) << c.name << ": " << error;
        const juce::File made (store.getBankPath (index));
        // Whatever the name contained, the file lands directly in the user folder.
        EXPECT_EQ (made.getParentDirectory(), folders.user) << c.name;
        EXPECT_TRUE (made.existsAsFile()) << c.name;
    }

    // Nothing was written outside the folder.
    EXPECT_EQ (folders.temp.folder.findChildFiles (juce::File::findFiles, true).size(),
               folders.user.findChildFiles (juce::File::findFiles, false).size());
}

TEST (PresetBank, RoundTripsPresetsFoldersAndKeys)
{
    BankFolders f;
    const auto file = f.user / "Bank.orv";
    // Besides the params, a top-level key the store does not use and a param key with a reserved
    // look must both survive a rewrite.
    auto withExtra = presetObject ("Leads/Glass", { { "VocAtt", "0.25" }, { "__FX_CHAIN__", "Echo,Reverb" } });
    withExtra.getDynamicObject()->setProperty ("comment", "kept");
    // The file starts with two folders, one nested, and no preset is in either.
    writeBankFile (file, "Mine", { presetObject ("Init", { { "VocAtt", "1" } }), withExtra }, { "Leads", "Empty/Deep" });

    auto store = freshStore (f.factory, f.user);
    ASSERT_EQ (store->getNumBanks(), 1);
    juce::String error;
    // createFolder appends the new folder after the existing ones, as getFolders shows below.
    ASSERT_TRUE (store->createFolder (0, "Pads", error)) << error; // any change rewrites the bank
    // A name with a folder prefix and multi-byte UTF-8 characters of several lengths, to prove
    // that names pass through metadata and entries unchanged.
    const juce::String utf8Name (juce::CharPointer_UTF8 ("Pads/\xc3\x89t\xc3\xa9 \xf0\x9f\x8e\xb5 \xe9\x9f\xb3"));
    ASSERT_TRUE (store->addPreset (0, utf8Name, pairs ({ { "VocAtt", "0.5" } }), error)) << error;

    // A second store rereads the file, so every check below comes from disk rather than memory.
    auto again = freshStore (f.factory, f.user);
    ASSERT_EQ (again->getNumBanks(), 1);
    EXPECT_EQ (again->getBankName (0), "Mine");
    EXPECT_TRUE (again->isBankWritable (0));
    ASSERT_EQ (again->getPresetCount (0), 3);
    EXPECT_EQ (again->getPresetName (0, 1), "Leads/Glass");
    // addPreset appends, so the new preset sits at index 2, after the two that were already there.
    EXPECT_EQ (again->getPresetName (0, 2), utf8Name);
    EXPECT_EQ (again->readPreset (0, 2).getProperty ("name", {}).toString(), utf8Name);
    // Folders keep their stored order with the new one last. A folder that holds no preset is
    // still kept.
    EXPECT_EQ (again->getFolders (0), juce::StringArray ({ "Leads", "Empty/Deep", "Pads" }));

    const auto glass = again->readPreset (0, 1);
    EXPECT_EQ (glass.getProperty ("comment", {}).toString(), "kept");
    EXPECT_EQ (again->getPresetParams (0, 1).getProperty ("__FX_CHAIN__", {}).toString(), "Echo,Reverb");

    // The metadata as written: keys in order, every entry compressed, tags 2 and 5.
    const StoredBank stored (file);
    // The metadata entry comes first, then the preset entries in index order.
    EXPECT_EQ (stored.entryNames(), juce::StringArray ({ "__PRESET_META__", "preset_000", "preset_001", "preset_002" }));
    const auto metaText = stored.container.readEntry ("__PRESET_META__").toString();
    // The metadata is written on one line with ", " and ": " separators, in the key order
    // display_name, version 1, preset_names; folder_names comes somewhere after.
    EXPECT_TRUE (metaText.startsWith ("{\"display_name\": \"Mine\", \"version\": 1, \"preset_names\": [")) << metaText;
    EXPECT_TRUE (metaText.contains ("\"folder_names\"")) << metaText;
    EXPECT_FALSE (metaText.containsChar ('\n'));

    for (const auto& e : stored.container.getEntries())
    {
        // Every entry is stored compressed, with tag 2 for the metadata and tag 5 for each preset,
        // matching what bankItems writes.
        EXPECT_TRUE (e.isCompressed());
        EXPECT_EQ (e.tag, e.getName() == "__PRESET_META__" ? 2u : 5u);
    }
}

TEST (PresetBank, ManyPresetsGetFourDigitEntriesPastNineHundredNinetyNine)
{
    BankFolders f;
    juce::Array<juce::var> presets;

    // 1001 presets give indices 0 to 1000, and 1000 is the first index past three digits.
    for (int i = 0; i < 1001; ++i)
        presets.add (presetObject ("P" + juce::String (i), { { "VocAtt", "0.5" } }));

    writeBankFile (f.user / "Big.orv", "Big", presets);
    auto store = freshStore (f.factory, f.user);
    juce::String error;
    // Renaming changes only the metadata, but the rewrite makes the store name every entry itself.
    ASSERT_TRUE (store->renameBank (0, "Bigger", error)) << error;

    const StoredBank stored (f.user / "Big.orv");
    const auto names = stored.entryNames();
    // One metadata entry plus 1001 presets. Entry i+1 holds preset i, so preset 999 sits at
    // position 1000 and preset 1000 at position 1001.
    ASSERT_EQ (names.size(), 1002);
    EXPECT_EQ (names[1], "preset_000");
    EXPECT_EQ (names[1000], "preset_999");
    EXPECT_EQ (names[1001], "preset_1000");
    EXPECT_EQ (stored.preset (1000).getProperty ("name", {}).toString(), "P1000");
}

TEST (PresetBank, DeletingRenumbersTheRemainingEntries)
{
    BankFolders f;
    writeBankFile (f.user / "B.orv", "B", { presetObject ("A", { { "k", "1" } }), presetObject ("B", { { "k", "2" } }),
                                            presetObject ("C", { { "k", "3" } }) });
    auto store = freshStore (f.factory, f.user);
    juce::String error;
    // Removing index 0 shifts the rest down, so their entries are rewritten under lower names and
    // no gap is left at preset_000.
    ASSERT_TRUE (store->deletePreset (0, 0, error)) << error;

    const StoredBank stored (f.user / "B.orv");
    EXPECT_EQ (stored.entryNames(), juce::StringArray ({ "__PRESET_META__", "preset_000", "preset_001" }));
    EXPECT_EQ (stored.presetNames(), juce::StringArray ({ "B", "C" }));
    // The params show that each entry carries the right preset's data after the shift, not just
    // the right name.
    EXPECT_EQ (stored.preset (0).getProperty ("params", {}).getProperty ("k", {}).toString(), "2");
    EXPECT_EQ (stored.preset (1).getProperty ("params", {}).getProperty ("k", {}).toString(), "3");
}

TEST (PresetBank, PresetsThatDoNotParseAreCopiedThroughAsStored)
{
    BankFolders f;
    const auto file = f.user / "B.orv";
    // bankItems puts the metadata at position 0 and the presets at positions 1 to 4, so position 2
    // is NotJson, 3 is Damaged and 4 is Missing.
    auto items = bankItems ("B", { presetObject ("Good", {}), presetObject ("NotJson", {}), presetObject ("Damaged", {}),
                                   presetObject ("Missing", {}) });
    // Exactly the ten bytes "{ not json", which do not parse.
    items.getReference (2).data = juce::MemoryBlock ("{ not json", 10);

    // A payload flagged as gzip that does not decode.
    ResourceItem damaged;
    damaged.name = "preset_002";
    damaged.tag = 5;
    damaged.data = randomBytes (300, 7);
    // storedAsIs writes the bytes unchanged under the given flags and declared uncompressed size,
    // so the entry claims a compression its data cannot decode.
    damaged.storedAsIs = true;
    damaged.storedFlags = 1;
    damaged.storedUncompressedSize = 999;
    // This replaces Damaged's entry. Removing position 4 then leaves Missing named in the metadata
    // with no entry.
    items.getReference (3) = damaged;
    items.remove (4); // "Missing" has no entry at all
    writeContainerOrFail (file, items);

    auto store = freshStore (f.factory, f.user);
    // The count follows preset_names, so all four are listed even though only three entries exist
    // and two of those cannot be read.
    ASSERT_EQ (store->getPresetCount (0), 4);
    // readPreset returns void alike for text that does not parse, data that does not decode, and
    // an entry that does not exist.
    EXPECT_TRUE (store->readPreset (0, 1).isVoid());
    EXPECT_TRUE (store->readPreset (0, 2).isVoid());
    EXPECT_TRUE (store->readPreset (0, 3).isVoid());

    juce::String error;
    // Adding a preset forces a rewrite, which must carry the broken entries along.
    ASSERT_TRUE (store->addPreset (0, "New", pairs ({ { "k", "v" } }), error)) << error;

    const StoredBank stored (file);
    EXPECT_EQ (stored.presetNames(), juce::StringArray ({ "Good", "NotJson", "Damaged", "Missing", "New" }));
    // The text that does not parse is copied byte for byte.
    EXPECT_EQ (stored.container.readEntry ("preset_001").toString(), "{ not json");
    // The preset that had no entry is written as the JSON literal null.
    EXPECT_EQ (stored.container.readEntry ("preset_003").toString(), "null");

    const int d = stored.container.findEntry ("preset_002");
    ASSERT_GE (d, 0);
    juce::MemoryBlock raw;
    // readStoredAt gives the payload as stored, without decoding, so it can be compared with the
    // random bytes.
    ASSERT_TRUE (stored.container.readStoredAt (d, raw));
    EXPECT_EQ (raw, damaged.data);
    // The damaged entry also keeps its original flags and declared size.
    EXPECT_EQ (stored.container.getEntries()[(size_t) d].flags, 1u);
    EXPECT_EQ (stored.container.getEntries()[(size_t) d].uncompressedSize, 999u);
}

TEST (PresetBank, AnEntryBeyondTheJsonLimitIsNeitherReadNorRewritten)
{
    BankFolders f;
    const auto file = f.user / "B.orv";
    auto items = bankItems ("B", { presetObject ("Small", { { "k", "1" } }), presetObject ("Big", { { "k", "2" } }) });

    // Valid JSON padded past the limit, stored as it is (no compression).
    const auto text = juce::JSON::toString (presetObject ("Big", { { "k", "2" } })) + juce::String::repeatedString (" ", (int) maxJsonBytes);
    auto& big = items.getReference (2);
    big.data = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // Stored uncompressed, so both sizes equal the padded length.
    big.storedAsIs = true;
    big.storedUncompressedSize = big.data.getSize();
    writeContainerOrFail (file, items);

    auto store = freshStore (f.factory, f.user);
    // Index 1 is the oversized preset, and reading it is refused.
    EXPECT_TRUE (store->readPreset (0, 1).isVoid());
    // The small preset beside it still reads normally.
    EXPECT_EQ (store->getPresetParams (0, 0).getProperty ("k", {}).toString(), "1");

    juce::String error;
    ASSERT_TRUE (store->addPreset (0, "New", {}, error)) << error;

    const StoredBank stored (file);
    EXPECT_EQ (stored.presetNames(), juce::StringArray ({ "Small", "Big", "New" }));
    const int entry = stored.container.findEntry ("preset_001");
    ASSERT_GE (entry, 0);
    const auto& record = stored.container.getEntries()[(size_t) entry];
    // After the rewrite the entry still has flag 0 and its original sizes, so it was copied as
    // stored rather than decoded and encoded again.
    EXPECT_EQ (record.flags, 0u);
    EXPECT_EQ (record.storedSize, (std::uint64_t) big.data.getSize());
    EXPECT_EQ (record.uncompressedSize, (std::uint64_t) big.data.getSize());
}

TEST (PresetBank, AFailedWriteKeepsTheFileAndTheEntryOfEveryPreset)
{
    BankFolders f;
    const auto file = f.user / "B.orv";
    auto items = bankItems ("B", { presetObject ("A", { { "k", "a" } }), presetObject ("B", {}), presetObject ("C", { { "k", "c" } }) });
    // B's entry is not JSON, so the store can only carry its stored bytes along.
    items.getReference (2).data = juce::MemoryBlock ("garbage-b", 9);
    writeContainerOrFail (file, items);
    // A snapshot of the file, compared after the failed write.
    const auto before = fileBytes (file);

    auto store = freshStore (f.factory, f.user);

    juce::String error;
    {
        // While fullDisk lives, writes are capped so the bank cannot be written in full. ok
        // reports whether the cap could be set.
        const ScopedFileSizeLimit fullDisk (8);
        ASSERT_TRUE (fullDisk.ok);
        EXPECT_FALSE (store->deletePreset (0, 0, error));
    }

    EXPECT_TRUE (error.startsWith ("Cannot write the complete file: ")) << error;
    // The original bytes are untouched, and tempFilesOf finds nothing left beside the file.
    EXPECT_EQ (fileBytes (file), before);
    EXPECT_TRUE (tempFilesOf (file).isEmpty());
    EXPECT_EQ (store->getPresetCount (0), 2); // the change stays in memory

    // Once writing works again, B still holds its own bytes, not A's.
    ASSERT_TRUE (store->renamePreset (0, 1, "C2", error)) << error;

    const StoredBank stored (file);
    EXPECT_EQ (stored.presetNames(), juce::StringArray ({ "B", "C2" }));
    EXPECT_EQ (stored.container.readEntry ("preset_000").toString(), "garbage-b");
    EXPECT_EQ (stored.preset (1).getProperty ("name", {}).toString(), "C2");
    EXPECT_EQ (stored.preset (1).getProperty ("params", {}).getProperty ("k", {}).toString(), "c");
}

TEST (PresetBank, ScanListsReadableBanksInPathOrder)
{
    BankFolders f;
    writeBankFile (f.user / "b.orv", "Bee", {});
    writeBankFile (f.user / "A.orv", "Ay", {});
    // The upper-case extension is accepted, so the extension match ignores case.
    writeBankFile (f.user / "c.ORV", "Cee", {});
    writeBankFile (f.user / "unnamed.orv", "", { presetObject ("X", {}) });
    // A .txt file is skipped even though it holds a valid bank.
    writeBankFile (f.user / "notes.txt", "Text", {});
    (f.user / "sub").createDirectory();
    // Banks in subfolders are not scanned.
    writeBankFile (f.user / "sub" / "deep.orv", "Deep", {});
    (f.user / "junk.orv").replaceWithText ("not a container");
    // These three and junk.orv above are skipped: not a container, a container with no metadata,
    // metadata that is an array rather than an object, and metadata that does not parse.
    writeContainerOrFail (f.user / "nometa.orv", { makeTextItem ("other", "x") });
    writeContainerOrFail (f.user / "array.orv", { makeTextItem ("__PRESET_META__", "[1, 2]", 2) });
    writeContainerOrFail (f.user / "badjson.orv", { makeTextItem ("__PRESET_META__", "{\"display_name\": ", 2) });

    auto store = freshStore (f.factory, f.user);
    // Four banks are readable out of the ten files written.
    ASSERT_EQ (store->getNumBanks(), 4);
    EXPECT_EQ (store->getBankName (0), "Ay");
    EXPECT_EQ (store->getBankName (1), "Bee");
    EXPECT_EQ (store->getBankName (2), "Cee");
    EXPECT_EQ (store->getBankName (3), "unnamed"); // the file name when the metadata names none
    EXPECT_EQ (store->getPresetCount (3), 1);
}

TEST (PresetBank, FactoryBanksMustVerifyUserBanksAreNotChecked)
{
    BankFolders f;
    const auto& keys = BankSigningKeys::get();
    const auto items = bankItems ("Signed", { presetObject ("S", { { "k", "1" } }) });
    // The leading digits fix the scan order as signed, tampered, unsigned.
    writeContainerOrFail (f.factory / "1signed.orv", signedItems (items, keys.privateKey));

    auto tampered = signedItems (bankItems ("Tampered", { presetObject ("T", { { "k", "1" } }) }), keys.privateKey);
    // After signing, __SIG__ is first, so position 2 is the preset, and changing it breaks the
    // signature.
    tampered.getReference (2).data = jsonBlock (presetObject ("T", { { "k", "2" } }));
    writeContainerOrFail (f.factory / "2tampered.orv", tampered);
    writeBankFile (f.factory / "3unsigned.orv", "Unsigned", { presetObject ("U", {}) });

    auto userTampered = tampered;
    // The user copy also has its metadata replaced, yet it is listed under the new name because
    // user banks are not verified.
    userTampered.getReference (1).data = jsonBlock (jsonObject ({ { "display_name", "UserTampered" }, { "preset_names", stringArray ({ "T" }) } }));
    writeContainerOrFail (f.user / "mine.orv", userTampered);

    // With the public key, the signed bank verifies, the tampered one is dropped, and the unsigned
    // one is listed.
    auto store = freshStore (f.factory, f.user, keys.publicKey.toString());
    ASSERT_EQ (store->getNumBanks(), 3);
    EXPECT_EQ (store->getBankName (0), "Signed");
    EXPECT_EQ (store->getBankName (1), "Unsigned");
    EXPECT_EQ (store->getBankName (2), "UserTampered");
    // Factory banks are not writable, signed or unsigned, while the user bank is.
    EXPECT_FALSE (store->isBankWritable (0));
    EXPECT_FALSE (store->isBankWritable (1));
    EXPECT_TRUE (store->isBankWritable (2));
    EXPECT_EQ (store->getPresetParams (0, 0).getProperty ("k", {}).toString(), "1");

    // Without the key a signed factory bank cannot be vouched for; unsigned ones still pass.
    auto keyless = freshStore (f.factory, f.user);
    // Without a key the signed bank is dropped as well, leaving the unsigned factory bank and the
    // user bank.
    ASSERT_EQ (keyless->getNumBanks(), 2);
    EXPECT_EQ (keyless->getBankName (0), "Unsigned");
}

TEST (PresetBank, ReadOnlyUserBankIsNotWritable)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";

    BankFolders f;
    writeBankFile (f.user / "Locked.orv", "Locked", {});
    // isBankWritable follows the file's permissions, not only which folder the bank is in.
    ASSERT_TRUE ((f.user / "Locked.orv").setReadOnly (true));

    auto store = freshStore (f.factory, f.user);
    ASSERT_EQ (store->getNumBanks(), 1);
    EXPECT_FALSE (store->isBankWritable (0));
}
