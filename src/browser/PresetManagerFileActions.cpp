// PresetManagerComponent: the bank and file actions (New Bank, Import..., Export..., Delete).

#include "browser/PmItem.h"
#include "browser/PresetManagerComponent.h"
#include "browser/PresetPaths.h"
#include "data/PlatformFiles.h"
#include "data/PresetHost.h"
#include "data/SharedPresets.h"
#include "editor/UiServices.h"

namespace
{
// Wraps a name in double quotes for messages.
juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

// Where the import and export choosers open; nowhere in particular when the documents
// folder is unknown.
juce::File documentsFolder()
{
    const auto folder = getUserDocumentsDir();
    // Anything other than an existing directory gives a default File, which leaves the chooser's
    // start point unset.
    return folder.isDirectory() ? folder : juce::File();
}
} // namespace

//==============================================================================
void PresetManagerComponent::showNewBankDialog()
{
    // Asks for a bank name, starting from "My Presets".
    orv::UiServices::TextPrompt prompt;
    prompt.title = "New Bank";
    prompt.message = "Bank name:";
    prompt.initialText = "My Presets";
    prompt.okText = "OK";
    prompt.cancelText = "Cancel";
    prompt.icon = juce::MessageBoxIconType::NoIcon;

    juce::Component::SafePointer<PresetManagerComponent> safe (this);
    // The answer is dropped if the browser is gone.
    orv::uiServices().showTextPrompt (prompt, [safe] (bool ok, const juce::String& text)
                                      {
                                          if (safe != nullptr)
                                              safe->newBankDialogFinished (ok, text);
                                      });
}

void PresetManagerComponent::newBankDialogFinished (bool ok, const juce::String& text)
{
    const auto name = text.trim();

    // Cancel or a blank name does nothing.
    if (! ok || name.isEmpty())
        return;

    juce::String error;

    // A negative index means the host could not make the bank; its error is shown. On success the
    // tree is rebuilt to show the bank.
    if (host.ensureUserBank (name, error) < 0)
        orv::uiServices().showMessageBox (juce::MessageBoxIconType::WarningIcon, "Error", error);
    else
        rebuildTree();
}

//==============================================================================
void PresetManagerComponent::chooseImportFiles()
{
    orv::UiServices::FileRequest request;
    request.title = "Import presets";
    request.initialFileOrDirectory = documentsFolder();
    request.patterns = "*.orv";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::canSelectMultipleItems;

    // Import and export share this counter. For example, if import opens as 3 and export then
    // opens as 4, the import's late answer carries 3 and is ignored.
    const int generation = ++chooserGeneration;
    juce::Component::SafePointer<PresetManagerComponent> safe (this);
    orv::uiServices().chooseFiles (request, [safe, generation] (const juce::Array<juce::File>& files)
                                   {
                                       if (safe != nullptr && safe->chooserGeneration == generation)
                                           safe->importFiles (files);
                                   });
}

void PresetManagerComponent::importFiles (const juce::Array<juce::File>& files)
{
    // A cancelled chooser gives no files and no report.
    if (files.isEmpty())
        return;

    // The IDs of this plug-in's parameters that have one are used to recognise its presets.
    juce::StringArray parameterIds;

    for (auto* parameter : host.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameterIds.add (withId->paramID);

    auto& s = store();
    juce::StringArray imported, failed;

    for (const auto& file : files)
    {
        juce::String error;
        // Each file is imported on its own. A failure records the store's error, and the remaining
        // files still go ahead.
        const int bankIndex = s.importBank (file, error);

        if (bankIndex < 0)
        {
            failed.add (error);
            continue;
        }

        // A bank whose presets name none of this plug-in's parameters belongs to another one.
        const int count = s.getPresetCount (bankIndex);
        // A bank with no presets is never counted as foreign. The loop stops at the first preset
        // that names a known parameter.
        bool foreign = count > 0;

        for (int p = 0; p < count && foreign; ++p)
        {
            const auto params = s.getPresetParams (bankIndex, p); // a copy: hold it while looking

            // Parameters that are not an object have no properties, so they name none of ours.
            if (auto* object = params.getDynamicObject())
                for (const auto& property : object->getProperties())
                    if (parameterIds.contains (property.name.toString()))
                    {
                        foreign = false;
                        break;
                    }
        }

        if (foreign)
        {
            juce::String ignored;
            // The foreign bank is removed again, and any error from that delete is not reported.
            s.deleteBank (bankIndex, ignored);
            failed.add (quoted (file.getFileName()) + " holds presets for a different plugin.");
        }
        else
        {
            // For example, "Strings (12 presets)".
            imported.add (s.getBankName (bankIndex) + " (" + juce::String (count) + " presets)");
        }
    }

    // One rebuild covers all the files.
    rebuildTree();

    juce::String report;

    // The imports come first, then a blank line, then the failures. Any failure turns the info
    // icon into a warning.
    if (! imported.isEmpty())
        report = "Imported:\n" + imported.joinIntoString ("\n");

    if (! failed.isEmpty())
    {
        if (report.isNotEmpty())
            report += "\n\n";

        report += failed.joinIntoString ("\n");
    }

    orv::uiServices().showMessageBox (failed.isEmpty() ? juce::MessageBoxIconType::InfoIcon
                                                       : juce::MessageBoxIconType::WarningIcon,
                                      "Import", report);
}

//==============================================================================
void PresetManagerComponent::exportSelected()
{
    auto* item = getFirstSelectedItem();

    // Export needs a selected row.
    if (item == nullptr)
    {
        orv::uiServices().showMessageBox (juce::MessageBoxIconType::InfoIcon, "Export",
                                          "Select a bank, folder or preset to export.");
        return;
    }

    const int kind = item->getKind(), bankIndex = item->getBankIndex();
    // Only preset rows export a single index; the rest pass -1.
    const int presetIndex = kind == PmItem::presetKind ? item->getPresetIndex() : -1;
    const auto name = item->getName();

    // If the row is stale, the tree has been rebuilt and no chooser opens.
    if (stillHolds (kind, bankIndex, presetIndex, name, item->getBank()))
        chooseExportFile (kind, bankIndex, presetIndex, name);
}

namespace
{
juce::Array<int> presetsToExport (const SharedPresets& store, int kind, int bankIndex, int presetIndex,
                                  const juce::String& name)
{
    // A preset exports itself; a folder exports presetsInFolder for its path; a bank passes an
    // empty folder name.
    if (kind == PmItem::presetKind)
        return { presetIndex };

    return store.presetsInFolder (bankIndex, kind == PmItem::folderKind ? name : juce::String());
}
} // namespace

void PresetManagerComponent::chooseExportFile (int kind, int bankIndex, int presetIndex, const juce::String& name)
{
    auto& s = store();
    ExportRequest request;
    request.kind = kind;
    request.bankIndex = bankIndex;
    request.presetIndex = kind == PmItem::presetKind ? presetIndex : -1;
    request.name = name;
    // The bank is captured now, so writeExport can confirm it after the chooser closes.
    request.bank = BankIdentity::of (s, bankIndex);

    // The exported item keeps its own last segment: A/B/Lead is written as Lead, the folder
    // A/B with A/B/x as B/x.
    if (kind != PmItem::bankKind && name.containsChar ('/'))
        request.prefix = orv::parentPath (name) + "/";

    // A bank uses its name and anything else its last segment. This names the default file and is
    // handed to exportPresets.
    request.displayName = kind == PmItem::bankKind ? s.getBankName (bankIndex) : orv::leafName (name);

    // If there is nothing to export, the user is told and no chooser opens.
    if (presetsToExport (s, kind, bankIndex, request.presetIndex, name).isEmpty())
    {
        orv::uiServices().showMessageBox (juce::MessageBoxIconType::InfoIcon, "Export",
                                          quoted (request.displayName) + " has no presets to export.");
        return;
    }

    orv::UiServices::FileRequest chooser;
    chooser.title = "Export presets";
    chooser.patterns = "*.orv";
    chooser.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting;

    // The suggested file is the display name made legal, plus ".orv", in the documents folder.
    if (const auto documents = documentsFolder(); documents != juce::File())
        chooser.initialFileOrDirectory = documents.getChildFile (juce::File::createLegalFileName (request.displayName)
                                                                 + ".orv");

    const int generation = ++chooserGeneration;
    juce::Component::SafePointer<PresetManagerComponent> safe (this);
    orv::uiServices().chooseFiles (chooser, [safe, generation, request] (const juce::Array<juce::File>& files)
                                   {
                                       // Empty files mean the chooser was cancelled. A newer
                                       // chooser makes this answer stale.
                                       if (safe != nullptr && safe->chooserGeneration == generation
                                           && ! files.isEmpty())
                                           safe->exportToFile (request, files.getFirst());
                                   });
}

void PresetManagerComponent::exportToFile (const ExportRequest& request, const juce::File& chosen)
{
    // The extension is forced: "Lead" and "Lead.txt" both become "Lead.orv".
    const auto target = chosen.withFileExtension (".orv");

    // The chooser warned about the file it was given, not about the one the extension makes.
    if (target != chosen && target.exists())
    {
        // For example, a user who types "Lead" while "Lead.orv" exists got no warning from the
        // chooser, so one is asked here.
        juce::Component::SafePointer<PresetManagerComponent> safe (this);
        orv::uiServices().showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Export",
                                           quoted (target.getFileName())
                                               + " already exists.  Do you want to replace it?",
                                           "Replace", "Cancel",
                                           [safe, request, target] (bool replace)
                                           {
                                               // Writes only on Replace; Cancel drops the export.
                                               if (safe != nullptr && replace)
                                                   safe->writeExport (request, target);
                                           });
        return;
    }

    writeExport (request, target);
}

void PresetManagerComponent::writeExport (const ExportRequest& request, const juce::File& target)
{
    // The store may have changed while the chooser or the box was open, so it is checked again at
    // write time.
    if (! stillHolds (request.kind, request.bankIndex, request.presetIndex, request.name, request.bank))
        return;

    auto& s = store();
    // The indices are taken now rather than when the chooser opened, because the store may have
    // changed since then.
    const auto indices = presetsToExport (s, request.kind, request.bankIndex, request.presetIndex, request.name);
    juce::String error;

    // Only failure is reported; a successful export is silent.
    if (! s.exportPresets (request.bankIndex, indices, request.prefix, request.displayName, target, error))
        orv::uiServices().showMessageBox (juce::MessageBoxIconType::WarningIcon, "Export failed", error);
}

//==============================================================================
void PresetManagerComponent::deleteSelected()
{
    auto* item = getFirstSelectedItem();

    // Delete does nothing with no selection or on a read-only row.
    if (item == nullptr || ! item->isWritable())
        return;

    const int kind = item->getKind(), bankIndex = item->getBankIndex(), presetIndex = item->getPresetIndex();
    const auto name = item->getName();

    // If the row is stale, the tree has been rebuilt and no box opens.
    if (! stillHolds (kind, bankIndex, presetIndex, name, item->getBank()))
        return;

    if (kind == PmItem::presetKind)
        confirmDeletePreset (bankIndex, presetIndex, name);
    else if (kind == PmItem::folderKind)
        confirmDeleteFolder (bankIndex, name);
    else
        confirmDeleteBank (bankIndex, name);
}

void PresetManagerComponent::confirmDeletePreset (int bankIndex, int presetIndex, const juce::String& fullName)
{
    // The bank is captured when the box opens and checked again when it is confirmed.
    const auto bank = BankIdentity::of (store(), bankIndex);
    juce::Component::SafePointer<PresetManagerComponent> safe (this);

    orv::uiServices().showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Delete Preset",
                                       "Delete " + quoted (fullName) + "?  This cannot be undone.", "Delete", "Cancel",
                                       [safe, bankIndex, presetIndex, fullName, bank] (bool confirmed)
                                       {
                                           if (safe != nullptr && confirmed)
                                               safe->confirmDeletePresetResult (bankIndex, presetIndex, fullName, bank);
                                       });
}

void PresetManagerComponent::confirmDeleteFolder (int bankIndex, const juce::String& folderPath)
{
    auto& s = store();
    const auto bank = BankIdentity::of (s, bankIndex);
    // Counts nested presets too: folder "A" counts "A/x" and "A/B/y" but not "AB/z". The count is
    // read under the store's lock.
    int inside = 0;
    {
        const juce::ScopedLock sl (s.getLock());

        for (int p = 0; p < s.getPresetCount (bankIndex); ++p)
            if (s.getPresetName (bankIndex, p).startsWith (folderPath + "/"))
                ++inside;
    }

    juce::Component::SafePointer<PresetManagerComponent> safe (this);
    orv::uiServices().showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Delete Folder",
                                       "Delete folder " + quoted (folderPath) + " and the " + juce::String (inside)
                                           + " preset(s) inside it?  This cannot be undone.",
                                       "Delete", "Cancel",
                                       [safe, bankIndex, folderPath, bank] (bool confirmed)
                                       {
                                           if (safe != nullptr && confirmed)
                                               safe->confirmDeleteFolderResult (bankIndex, folderPath, bank);
                                       });
}

void PresetManagerComponent::confirmDeleteBank (int bankIndex, const juce::String& displayName)
{
    const auto bank = BankIdentity::of (store(), bankIndex);
    juce::Component::SafePointer<PresetManagerComponent> safe (this);

    orv::uiServices().showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Delete Bank",
                                       "Delete bank " + quoted (displayName) + " and all its presets?\n"
                                           + "The bank file is moved to the recycle bin when possible.",
                                       "Delete", "Cancel",
                                       [safe, bankIndex, displayName, bank] (bool confirmed)
                                       {
                                           if (safe != nullptr && confirmed)
                                               safe->confirmDeleteBankResult (bankIndex, displayName, bank);
                                       });
}

void PresetManagerComponent::confirmDeletePresetResult (int bankIndex, int presetIndex, const juce::String& fullName,
                                                        const BankIdentity& bank)
{
    auto& s = store();

    // The bank must still be the same and the index must still hold the same name. Otherwise the
    // tree is rebuilt and nothing is deleted.
    if (! bank.isAt (s, bankIndex) || s.getPresetName (bankIndex, presetIndex) != fullName)
    {
        rebuildTree();
        return;
    }

    juce::String error;
    s.deletePreset (bankIndex, presetIndex, error);
    afterDelete (error);
}

void PresetManagerComponent::confirmDeleteFolderResult (int bankIndex, const juce::String& folderPath,
                                                        const BankIdentity& bank)
{
    // The bank now at that index may be another one (another confirmation may have deleted a
    // bank meanwhile): its name and file must be the ones confirmed.
    auto& s = store();

    // Only the bank is checked; the folder path is passed to deleteFolder as it was confirmed.
    if (! bank.isAt (s, bankIndex))
    {
        rebuildTree();
        return;
    }

    juce::String error;
    s.deleteFolder (bankIndex, folderPath, error);
    afterDelete (error);
}

void PresetManagerComponent::confirmDeleteBankResult (int bankIndex, const juce::String& displayName,
                                                      const BankIdentity& bank)
{
    // Scanned display names can repeat: the file must match too.
    auto& s = store();

    // The confirmed display name must also equal the captured bank name.
    if (! bank.isAt (s, bankIndex) || bank.name != displayName)
    {
        rebuildTree();
        return;
    }

    juce::String error;
    s.deleteBank (bankIndex, error);
    afterDelete (error);
}

void PresetManagerComponent::afterDelete (const juce::String& error)
{
    // The current preset is forgotten if the delete took it. Then the tree is rebuilt, listeners
    // are told and any store error is shown.
    forgetDeletedCurrentPreset();
    rebuildTree();

    if (onPresetsChanged)
        onPresetsChanged();

    showStoreError (error);
}
