#include "browser/PresetMenu.h"

#include "browser/PresetStoreSnapshot.h"
#include "data/PresetHost.h"
#include "data/SharedPresets.h"
#include "editor/UiServices.h"

#include <map>
#include <memory>
#include <utility>

namespace orv
{
namespace
{
// One level of a bank's folders: sub-folders by name (code-point order, so "B" before "a"),
// then presets in the order they came.
struct Node
{
    std::map<juce::String, std::unique_ptr<Node>> children;
    juce::Array<std::pair<juce::String, int>> presets; // label, menu id
};

// Every "/" splits, empty pieces included; an empty name has no pieces.
juce::StringArray splitPath (const juce::String& name)
{
    juce::StringArray tokens;

    if (name.isEmpty())
        return tokens;

    int start = 0;

    for (int slash = name.indexOfChar ('/'); slash >= 0; slash = name.indexOfChar (start, '/'))
    {
        tokens.add (name.substring (start, slash));
        start = slash + 1;
    }

    tokens.add (name.substring (start));
    return tokens;
}

void addNodeToMenu (juce::PopupMenu& menu, const Node& node, int currentId)
{
    for (const auto& child : node.children)
    {
        juce::PopupMenu sub;
        addNodeToMenu (sub, *child.second, currentId);
        menu.addSubMenu (child.first, sub);
    }

    for (const auto& preset : node.presets)
        menu.addItem (preset.second, preset.first, true, preset.second == currentId);
}

// Where the preset a menu showed stands now, or (-1, -1) when it is gone. Another instance may
// have added, deleted or renamed banks and presets while the menu was open, so the indices
// count only while they still hold that bank (name and file) and that preset name; otherwise
// the preset of that name is looked up again in that bank, wherever the bank now stands.
std::pair<int, int> locateShownPreset (const SharedPresets& store, const PresetMenuContents::Entry& shown)
{
    const juce::ScopedLock sl (store.getLock());

    if (shown.bank.isAt (store, shown.bankIndex) && shown.presetIndex < store.getPresetCount (shown.bankIndex)
        && store.getPresetName (shown.bankIndex, shown.presetIndex) == shown.presetName)
        return { shown.bankIndex, shown.presetIndex };

    const int bankIndex = shown.bank.indexIn (store, shown.bankIndex);
    const int presetIndex = bankIndex < 0 ? -1 : store.indexOfPreset (bankIndex, shown.presetName);

    if (presetIndex < 0)
        return { -1, -1 };

    return { bankIndex, presetIndex };
}
} // namespace

PresetMenuContents buildPresetMenu (PresetHost& host)
{
    // The host first, then the store's lists under its lock: never the other way round.
    const int currentBank = host.getCurrentBankIndex();
    const int currentPreset = host.getCurrentPresetIndex();
    const auto snapshot = PresetStoreSnapshot::take (host.getPresetStore());

    PresetMenuContents contents;
    int currentId = -1;

    for (int b = 0; b < (int) snapshot.banks.size(); ++b)
    {
        const auto& bank = snapshot.banks[(size_t) b];
        Node root;

        for (int p = 0; p < bank.presets.size(); ++p)
        {
            contents.entries.push_back ({ b, p, bank.identity, bank.presets[p] });
            const int id = (int) contents.entries.size();

            if (b == currentBank && p == currentPreset)
                currentId = id;

            const auto tokens = splitPath (bank.presets[p]);
            auto* node = &root;

            for (int t = 0; t < tokens.size() - 1; ++t)
            {
                auto& child = node->children[tokens[t]];

                if (child == nullptr)
                    child = std::make_unique<Node>();

                node = child.get();
            }

            node->presets.add ({ tokens.isEmpty() ? juce::String() : tokens[tokens.size() - 1], id });
        }

        juce::PopupMenu bankMenu;
        addNodeToMenu (bankMenu, root, currentId);
        contents.menu.addSubMenu (bank.identity.name, bankMenu, ! bank.presets.isEmpty(), juce::Image(),
                                  b == currentBank);
    }

    // Added as an item: JUCE's addSeparator leaves it out of an empty menu.
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    contents.menu.addItem (std::move (separator));
    contents.menu.addItem (PresetMenuContents::openBrowserId, "Preset browser...");
    return contents;
}

void presetMenuResult (PresetHost& host, const juce::Component::SafePointer<juce::Component>& target,
                       const std::vector<PresetMenuContents::Entry>& entries,
                       const std::function<void()>& onOpenBrowser, const std::function<void()>& onChosen, int id)
{
    if (target == nullptr || id <= 0)
        return;

    if (id == PresetMenuContents::openBrowserId)
    {
        if (onOpenBrowser)
            onOpenBrowser();
    }
    else if (id <= (int) entries.size())
    {
        // Located under the store's lock, loaded after it is released: the processor takes its
        // own locks before the store's.
        const auto at = locateShownPreset (host.getPresetStore(), entries[(size_t) id - 1]);

        if (at.first >= 0)
            host.loadPreset (at.first, at.second);
    }
    else
    {
        return;
    }

    if (onChosen)
        onChosen();
}

void showPresetMenu (PresetHost& host, juce::Component& target, std::function<void()> onOpenBrowser,
                     std::function<void()> onChosen, std::function<void()> onClosed)
{
    auto contents = buildPresetMenu (host);
    juce::Component::SafePointer<juce::Component> safeTarget (&target);

    uiServices().showMenu (contents.menu, juce::PopupMenu::Options().withTargetComponent (&target),
                           [&host, safeTarget, entries = std::move (contents.entries),
                            onOpenBrowser = std::move (onOpenBrowser), onChosen = std::move (onChosen),
                            onClosed = std::move (onClosed)] (int id)
                           {
                               if (safeTarget != nullptr && onClosed)
                                   onClosed();

                               presetMenuResult (host, safeTarget, entries, onOpenBrowser, onChosen, id);
                           });
}
} // namespace orv
