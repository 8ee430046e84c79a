#pragma once

#include "DataTestHelpers.h"
#include "data/BankSigner.h"
#include "data/SharedPresets.h"

#include <juce_cryptography/juce_cryptography.h>

// A preset's "params" object with values of any type, and a preset object around one.
inline juce::var paramsObject (std::initializer_list<std::pair<const char*, juce::var>> values) { return jsonObject (values); }

inline juce::var preset (const juce::String& name, const juce::var& params)
{
    return jsonObject ({ { "name", name }, { "params", params } });
}

// A preset object as the browser saves it: {"name", "params": {key: value text}}.
inline juce::var presetObject (const juce::String& name, std::initializer_list<std::pair<const char*, const char*>> params)
{
    auto* p = new juce::DynamicObject();

    for (const auto& kv : params)
        p->setProperty (kv.first, kv.second);

    return jsonObject ({ { "name", name }, { "params", juce::var (p) } });
}

inline juce::StringPairArray pairs (std::initializer_list<std::pair<const char*, const char*>> list)
{
    juce::StringPairArray result;

    for (const auto& kv : list)
        result.set (kv.first, kv.second);

    return result;
}

inline juce::var stringArray (const juce::StringArray& strings)
{
    juce::Array<juce::var> a;

    for (const auto& s : strings)
        a.add (s);

    return a;
}

// The items of a bank file: metadata, then one entry per preset object in order.
inline juce::Array<ResourceItem> bankItems (const juce::String& displayName, const juce::Array<juce::var>& presets,
                                            const juce::StringArray& folders = {})
{
    juce::StringArray names;

    for (const auto& p : presets)
        names.add (p.getProperty ("name", {}).toString());

    auto meta = jsonObject ({ { "display_name", displayName }, { "version", 1 }, { "preset_names", stringArray (names) } });

    if (! folders.isEmpty())
        meta.getDynamicObject()->setProperty ("folder_names", stringArray (folders));

    juce::Array<ResourceItem> items;
    items.add (makeItem ("__PRESET_META__", jsonBlock (meta), 2));

    for (int i = 0; i < presets.size(); ++i)
        items.add (makeItem (PresetBank::presetEntryName (i), jsonBlock (presets[i]), 5));

    return items;
}

inline void writeBankFile (const juce::File& file, const juce::String& displayName, const juce::Array<juce::var>& presets,
                           const juce::StringArray& folders = {})
{
    file.getParentDirectory().createDirectory();
    writeContainerOrFail (file, bankItems (displayName, presets, folders));
}

// The key pair that signs the test banks, made once per process.
struct BankSigningKeys
{
    juce::RSAKey publicKey, privateKey;

    BankSigningKeys()
    {
        const int seeds[] = { 5, 17, 29, 61 };
        juce::RSAKey::createKeyPair (publicKey, privateKey, 512, seeds, 4);
    }

    static const BankSigningKeys& get()
    {
        static BankSigningKeys keys;
        return keys;
    }
};

// The items with a "__SIG__" entry first that signs the others' contents in order.
inline juce::Array<ResourceItem> signedItems (juce::Array<ResourceItem> items, const juce::RSAKey& privateKey)
{
    return BankSigner (privateKey).sign (std::move (items));
}

// The metadata and the preset objects of a bank file as stored, read without the store.
struct StoredBank
{
    explicit StoredBank (const juce::File& file)
    {
        juce::String error;
        loaded = container.open (file.getFullPathName(), error);
        meta = juce::JSON::parse (container.readEntry ("__PRESET_META__").toString());
    }

    juce::StringArray presetNames() const
    {
        juce::StringArray names;

        if (auto* a = meta.getProperty ("preset_names", {}).getArray())
            for (auto& v : *a)
                names.add (v.toString());

        return names;
    }

    juce::var preset (int index) const
    {
        return juce::JSON::parse (container.readEntry (PresetBank::presetEntryName (index)).toString());
    }

    juce::StringArray entryNames() const
    {
        juce::StringArray names;

        for (const auto& e : container.getEntries())
            names.add (e.getName());

        return names;
    }

    ResourceFile container;
    juce::var meta;
    bool loaded = false;
};

// A store scanned from the given folders, as a fresh instance of the plug-in would see them.
inline std::unique_ptr<SharedPresets> freshStore (const juce::File& factory, const juce::File& user,
                                                  const juce::String& key = {})
{
    auto store = std::make_unique<SharedPresets>();
    store->setBankKey (key);
    store->rescan (factory, user);
    return store;
}
