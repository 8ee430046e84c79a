#include "HierarchicalMenu.h"

#include <vector>

namespace orv
{
void addHierarchicalItems (juce::PopupMenu& menu, const juce::StringArray& names, const juce::Array<int>& ids,
                           const juce::String& current, const juce::String& commonPrefix)
{
    juce::StringArray folders;
    std::vector<juce::PopupMenu> subMenus;

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        // Only names that carry the prefix lose it: cutting a fixed count of characters from
        // a name without it would leave a stump of that name.
        const auto shown = commonPrefix.isNotEmpty() && name.startsWith (commonPrefix) ? name.substring (commonPrefix.length()) : name;
        const auto id = ids[i];
        const bool ticked = name == current;
        const auto slash = shown.indexOfChar ('/');

        if (slash < 0)
        {
            menu.addItem (id, shown, true, ticked);
            continue;
        }

        const auto folder = shown.substring (0, slash);
        auto f = folders.indexOf (folder);

        if (f < 0)
        {
            f = folders.size();
            folders.add (folder);
            subMenus.emplace_back();
        }

        subMenus[(size_t) f].addItem (id, shown.substring (slash + 1), true, ticked);
    }

    for (int f = 0; f < folders.size(); ++f)
        menu.addSubMenu (folders[f], subMenus[(size_t) f], true);
}
} // namespace orv
