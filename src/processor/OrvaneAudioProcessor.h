#pragma once

#include "BackgroundWorkers.h"
#include "ControllerSync.h"
#include "HostValueReports.h"
#include "LoadCache.h"
#include "MpeInput.h"
#include "ObservedParameters.h"
#include "ParameterCache.h"
#include "PresetLoads.h"
#include "PublishedState.h"
#include "data/PresetHost.h"
#include "data/PresetSelection.h"
#include "data/Sequence.h"
#include "data/ProgramList.h"
#include "data/SequenceLibrary.h"
#include "data/SharedPresets.h"
#include "data/VoiceLibrary.h"
#include "fx/FxRackHost.h"

#include <atomic>
#include <bitset>
#include <memory>
#include <mutex>

class SynthEngine;
class ModulatorAnalyzer;
class EchoLink;
struct VoiceKernels;

// The host-facing plug-in: buses, the 142 parameters, programs, state and MIDI, around the
// modulator analyser and the synthesis engine.
class OrvaneAudioProcessor : public juce::AudioProcessor,
                             public FxRackHost,
                             public orv::PresetHost,
                             private juce::AudioProcessorListener,
                             private ParameterSetObserver,
                             private PresetLoads::Target,
                             public orv::MpeTarget,
                             public juce::VST3ClientExtensions
{
public:
    using SharedPresets = ::SharedPresets;

    OrvaneAudioProcessor();
    ~OrvaneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Orvane"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // Programs. On an audio thread of a prepared instance (a host turning a MIDI program change
    // into one) a program change returns at once: the program loads on the plug-in's loading
    // thread and takes effect at a later block, while the old one plays on; getCurrentProgram
    // reports the program asked for from then on. Offline (isNonRealtime), on an instance not
    // prepared and on any other thread the program is loaded when the call returns, unless another
    // load is telling its listeners: then it is made right after that one. See PresetLoads for the
    // rules, and what the host's lifecycle calls wait for.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The host's component handler, from JUCE's VST3 client when it installs the processor,
    // which is only when the host set it before connecting: a load on the host's thread tells
    // the host its values through it (see HostValueReports and ControllerSync).
    void setIComponentHandler (Steinberg::FUnknown* handler) override { hostReports.setComponentHandler (handler); }

    // The listener list changes only while no job of the controller sync walks it.
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;

    //==============================================================================
    // MIDI, on the audio thread.
    void handleMidiEvent (const juce::MidiMessage& message);
    void noteOn (int note, float velocity) override;
    void noteOff (int note) override;
    void setNotePitchbend (int key, float semitones) override;
    void setNotePressure (int key, float pressure) override;
    void setNoteTimbre (int, float) override {}

    //==============================================================================
    // Effect chain.
    FxRack& getRack() override;
    void addModule (const juce::String& name) override;
    void removeModule (int index) override;
    void moveModule (int from, int to) override;
    juce::RangedAudioParameter* getRackParameter (int index) override { return parameterCache.getParameter (index); }
    double getRackSampleRate() override { return currentSampleRate.load (std::memory_order_relaxed); }
    bool getCompressorMeter (float& levelDb, float& gainDb) override;
    bool getLimiterMeter (float& peakLeft, float& peakRight, float& overshoot, float& reductionDb) override;
    juce::StringArray getFxChainNames() const override;

    //==============================================================================
    // Presets.
    const SharedPresets& getPresetStore() const override { return *presetStore; }
    SharedPresets& getPresetStore() override { return *presetStore; }
    const juce::Array<juce::AudioProcessorParameter*>& getParameters() const override { return juce::AudioProcessor::getParameters(); }

    // Applies a preset: its chain, every parameter but the MPE switch (its value, else the
    // default), its analyzer, voice and sequence; it becomes current, unmodified, and the host
    // hears that the program changed. Negative indices clear the current preset. False, with
    // nothing changed, for a preset out of range or unreadable. A load or restore under way on
    // another thread ends first; one telling its listeners (or a listener of one on this thread)
    // has this one made after it. Asked on an audio thread, or made after another so, the preset
    // loads later, as a program change there does, and the result only says that it was asked for.
    bool loadPreset (int bankIndex, int presetIndex) override;
    int ensureDefaultUserBank (juce::String& error) override;
    int ensureUserBank (const juce::String& name, juce::String& error) override;
    int getPresetFormatVersion() const override { return formatVersion; }
    void markCurrentPreset (int bankIndex, int presetIndex) override;
    void setCurrentPresetByName (const juce::String& bankName, const juce::String& presetName) override;
    int getCurrentBankIndex() override;
    int getCurrentPresetIndex() override;
    juce::String getCurrentBankName() const override;
    juce::String getCurrentPresetName() const override;
    void captureExtraState (juce::StringPairArray& pairs) const override;
    juce::String getFxChainString() const override;
    void flushPendingParameterChanges() const override;

    // Parameters a preset never changes: the MPE switch belongs to the player's controller.
    static bool isExcludedFromPreset (const juce::String& parameterId);

    //==============================================================================
    // Analyzers and voices. Loads from any thread but the audio thread wait for one another
    // (the load lock); a rescan reads the banks holding no lock, then takes it and the callback
    // lock to swap the new lists in. Names are taken by value, as a rescan may replace the list
    // a caller's name came from. A new analyzer brings a voice of its own: `preferredVoice`
    // when that loads, else the current one when it fits, else one of the same technique.
    // Loading what is loaded already (the same name, its bank file unchanged) reads nothing.
    bool loadAnalyzer (juce::String name, juce::String preferredVoice = {});
    bool loadVoice (juce::String name);
    void rescanLibraries();

    // The libraries, for reading on the message thread, where they are rescanned. Changes of
    // the user sequences go through the processor's operations below, which hold the load lock.
    SequenceLibrary& getSequenceLibrary() noexcept { return sequenceLibrary; }
    const VoiceLibrary& getVoiceLibrary() const noexcept { return voiceLibrary; }

    // What plays, safe on any thread: a restore or program change on the host's thread may be
    // changing it (see PublishedState).
    juce::String getCurrentAnalyzerName() const;
    juce::String getCurrentVoiceName() const;
    const VoiceKernels* getVoiceKernels() const noexcept { return kernelSet.get(); }

    // What loads keep for reuse now (see LoadCache), in bytes.
    size_t getKeptLoadBytes() const;

    //==============================================================================
    // Sequences, on the message thread. Sequences are built and files read and written
    // outside the callback lock; only the swaps the audio thread sees happen under it.

    // Loads a library sequence as the played one, from its start; false (changing nothing)
    // when it is not listed or cannot be read. The sequence played already, unedited and its
    // bank file unchanged, is not read again.
    bool loadSequence (juce::String name);

    // What plays, read whole on any thread: the current sequence's name, whether it is an
    // edited copy, and a count that every replacement of the played sequence moves on (a load,
    // a hand-over, a deletion; not a change of its play settings). Never 0.
    struct PlayedSequence
    {
        juce::String name;
        bool edited = false;
        juce::uint64 change = 1;
    };

    PlayedSequence getPlayedSequence() const;

    // Plays an edited copy. Edit after edit of one shape keeps the play position; the first
    // hand-over after a load, or a change of frames, bins or bin spacing, restarts it. The
    // current name stays. Returns the change count it leaves; an invalid sequence is ignored
    // and gives 0.
    juce::uint64 setSequence (const Sequence& sequence);

    // Takes only the timing, trim, loop and flags of an edited copy of the played shape, the
    // levels and position staying; anything else goes through setSequence.
    void updateSequencePlaySettings (const Sequence& sequence);

    // An edit decided against what was seen playing (the PlayedSequence change count `seen`):
    // handed over, whole or only its play settings, only if nothing has replaced the played
    // sequence since. Decided under the load lock, which a restore or program change holds
    // from before it replaces the sequence until after, so an edit decided just before such a
    // load cannot undo it. False, changing nothing, when refused; `played` receives the change
    // count the hand-over leaves.
    bool handOverSequence (const Sequence& sequence, bool playSettingsOnly, juce::uint64 seen, juce::uint64& played);

    // Binds the player to the current sequence again (from its start), or to none.
    void refreshSequencePlayback();

    // User sequences. Failures return false (or an empty name) with a message in `error`;
    // names passed by reference receive the name actually used. Names given are copied first:
    // each change rescans the library, and a name read from getInfos() would go with it.

    // Replaces a user sequence's contents, keeping its name; the played sequence follows
    // when it is the one edited.
    bool editSequenceInPlace (juce::String name, const Sequence& sequence, juce::String& error);
    bool duplicateSequence (juce::String sourceName, juce::String& newName, juce::String& error);
    bool saveUserSequence (juce::String& name, juce::String description, const Sequence& sequence, juce::String& error);

    // A deleted played sequence gives way to a factory one of the same name, or to none.
    bool deleteSequence (juce::String name, juce::String& error);
    bool renameSequence (juce::String oldName, juce::String& newName, juce::String& error);

    // Saves a step sequence of the first frames of the named sequences, one per step (an
    // empty name is a rest), `stepsPerBeat` steps to a beat. Not loaded.
    bool buildSequenceFromSnapshots (const juce::StringArray& stepNames, int stepsPerBeat, juce::String& name,
                                     juce::String& error);

    // Saves the current spectrum as a one-frame sequence under "Snapshots/"; not loaded.
    juce::String saveSnapshot (juce::String& error);

    // Starts recording the live input, up to a minute; saveRecording stops it, saves what was
    // recorded under "Recorded/" and plays it. A take that cannot be saved plays on as an
    // edited sequence (so it can be saved again) and the error is returned.
    void startRecording();
    juce::String saveRecording (juce::String& error);

    juce::String getCurrentSequenceName() const;
    const Sequence& getCurrentSequence() const noexcept { return currentSequence; }
    bool isSequenceEdited() const;

    // The edited copy the processor plays (a hand-over, or a recording it could not save),
    // copied under the load lock with its change count; an empty sequence while it plays a
    // library sequence or none.
    Sequence copyEditedSequence (juce::uint64* change = nullptr) const;

    //==============================================================================
    bool isPresetModified() const noexcept { return modified.load(); }
    void setPresetModified (bool isModified) noexcept { modified.exchange (isModified); }
    bool isLoading() const noexcept { return loading.load() > 0; }
    bool isPrepared() const noexcept { return presetLoads->isPrepared(); }
    bool hasNoInput() const noexcept { return noInput.load (std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    ParameterCache& getParameterCache() noexcept { return parameterCache; }
    SynthEngine& getEngine() noexcept { return *engine; }
    ModulatorAnalyzer& getAnalyzer() noexcept { return *analyzer; }
    orv::MpeInput& getMpeInput() noexcept { return *mpeInput; }
    EchoLink& getEchoLink() noexcept { return *echoLink; }
    PresetLoads& getPresetLoads() noexcept { return *presetLoads; }
    bool isMpeActive() const noexcept { return mpeState; }
    bool isNoteHeld (int note) const noexcept { return note >= 0 && note < 128 && heldNotes.test ((size_t) note); }
    bool isSustainHeld() const noexcept { return sustainFlag; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

private:
    // Points the selection at the store and initialises the store when it is new.
    void initialisePresetStore();

    // The processor's part of a preset load (see PresetLoads).
    PresetLoads::Choice choose (const PresetLoads::Request& request) override;
    void apply (const PresetLoads::Choice& choice) override;
    void makeCurrent (const PresetLoads::Choice& choice) override;
    void announce (bool programAsked, bool mayCallHost) override;
    void applyPresetValues (const juce::var& params);

    // Under the selection lock: the program getCurrentProgram gives an audio thread, which takes
    // no lock.
    void publishCurrentProgram();

    // The preset that is current and its program, as a save reads them (a load's span stages
    // it); `program` -1 keeps the program published before. The names are swapped in: the
    // caller's receive the texts replaced.
    void publishSelection (juce::String& bankName, juce::String& presetName, int program);

    // Changes the selection outside a load, under its lock, and publishes what it names; with
    // `unmodified`, against the values held now.
    template <typename Change>
    void changeSelection (Change&& change, bool unmodified);

    // A value as a parameter takes it (see ObservedParameters).
    void parameterSet (juce::RangedAudioParameter& parameter, float value) override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { hostReports.gestureChanged (index, true); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { hostReports.gestureChanged (index, false); }

    // The values a load, a restore or a save left, against which later reports are judged: a
    // host hands a load's values back to the plug-in (rounded through its own normalisation),
    // and a report of the value already loaded changes nothing.
    void rememberLoadedValues() noexcept;
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}

    void renderBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&);
    void readHostPosition (int numSamples);
    void applyModulatorSettings();
    float realValue (int index) const;
    void renderSpan (int first, int end, float* left, float* right);
    void rebuildChain (const juce::StringArray& names);
    int chainBlockSize() const noexcept { return preparedBlockSize > 0 ? preparedBlockSize : 512; }

    // Under the load lock: the names the loads work with, published with their swaps.
    void setCurrentAnalyzerName (const juce::String& name);
    void setCurrentVoiceName (const juce::String& name);
    void setCurrentSequenceName (const juce::String& name);
    void publishNames();

    // The played sequence was replaced (with the load lock held): its name, whether it is an
    // edited copy, and the next change count, which is returned.
    juce::uint64 sequenceReplaced (const juce::String& name, bool edited);

    // The chain's module names as a save reads them, swapped in with the chain's change; `chain`
    // receives the text replaced.
    void publishChain (juce::String& chain);

    // After a rack edit: the preset is modified.
    void chainEdited();

    // No voice: the kernel set emptied and the carrier unbound.
    void clearVoice();

    // A preset's or a state's analyzer and voice, each when named; a name that cannot be loaded
    // leaves the current one.
    void loadAnalyzerAndVoice (const juce::String& analyzerName, const juce::String& voiceName);

    // Prepared work swapped in for the audio thread, now or with the rest of a staged load (see
    // PresetLoads::swapForAudio), and work that follows it.
    template <typename Swap>
    void swapForAudio (Swap&& swap) { presetLoads->swapForAudio (std::forward<Swap> (swap)); }

    template <typename Work>
    void afterSwaps (Work&& work) { presetLoads->afterSwaps (std::forward<Work> (work)); }

    // First, so that it goes last: the last processor waits for workers still running this
    // module's code before the host may unload it.
    orv::BackgroundWorkers::ProcessorScope workersScope;

    std::shared_ptr<SharedPresets> presetStore;
    PresetSelection selection;
    ProgramList programs;
    std::atomic<int> shownProgram { 0 };
    std::atomic<bool> modified { false };
    std::atomic<int> loading { 0 }; // how many loads and restores are under way (see PresetLoads)
    std::array<std::atomic<float>, kNumParameters> loadedValues {};
    HostValueReports hostReports;
    ControllerSync controllerSync { *this, *this, hostReports };

    // Guards the selection and the program list's current index: the editor, the preset
    // browser and the host's program and state calls may come from different threads. Taken
    // before the store's lock, never while holding it.
    mutable juce::CriticalSection selectionLock;

    juce::AudioProcessorValueTreeState parameters;
    ParameterCache parameterCache;

    std::unique_ptr<ModulatorAnalyzer> analyzer;
    std::unique_ptr<orv::MpeInput> mpeInput;
    std::unique_ptr<SynthEngine> engine;
    std::unique_ptr<EchoLink> echoLink;
    SequenceLibrary sequenceLibrary;

    // Held by whoever changes or reads the chain's structure outside the audio thread (the
    // editor, preset loads, state restores); the callback lock is taken only for the swap.
    mutable std::mutex chainEditLock;

    // Serialises analyzer, voice and sequence loads, library swaps and the sequence
    // operations between the message thread and the host's (program changes, state restores,
    // prepareToPlay, releaseResources): they share the scratch buffers below and read the
    // libraries a rescan replaces. Re-entrant (a preset load runs the three loads inside its own
    // hold). Taken inside the preset-load lock and before the chain and callback locks; never by
    // the audio thread.
    juce::CriticalSection loadLock;

    // The three current names, as the loads work with them (under the load lock); readers on
    // other threads read the published ones.
    juce::String currentAnalyzerName, currentVoiceName, currentSequenceName;
    juce::String lastVoiceTechnique { "Precise" };

    // The played sequence (the analyser refers to it while bound), whether it is a copy
    // handed over by setSequence rather than loaded from the library, and how many times it
    // has been replaced (see PlayedSequence). The flag and count are written under the load
    // lock, and published with the swap that replaced the sequence.
    Sequence currentSequence;
    bool sequenceEdited = false;
    juce::uint64 sequenceChange = 1;
    bool canKeepPlayPosition (const Sequence& replacement) const noexcept;

    VoiceLibrary voiceLibrary;
    std::shared_ptr<const VoiceKernels> kernelSet; // the current voice's (maybe kept in the cache too); empty without one
    std::vector<float> kernelBuffer;               // reused by voice loads

    // Under the load lock: what loads keep for reuse, where the analyzer's band matrix was built
    // from (no source while it needs building for a new rate) and where the played sequence was
    // last read from (which counts only while it is no edited copy).
    LoadCache loadCache;
    BuildSource analyzerInUse, sequenceInUse;

    void selectDefaultAnalyzer();
    void bindKernelsLocked();

    // Input watch: the no-input state holds from construction until the first non-zero
    // input sample, and again after two seconds of digital silence.
    juce::int64 silenceCounter = (juce::int64 (1) << 62) - 1;
    std::atomic<bool> noInput { true };

    std::bitset<128> heldNotes;
    bool sustainFlag = false;
    bool mpeState = false;
    float monitorGain = 0.0f;

    juce::AudioBuffer<float> scratch;       // this block's modulator input
    juce::AudioBuffer<float> discardOutput; // rendered into when the host gives no output channel
    // Set by prepareToPlay on the host's thread, read by the editor's displays on the message
    // thread (and by the audio thread, which runs only after a prepare).
    std::atomic<double> currentSampleRate { 44100.0 };
    static_assert (std::atomic<double>::is_always_lock_free);
    int preparedBlockSize = 512;

    // What plays, as other threads read it.
    mutable PublishedState published;

    // Preset loads and program changes, with the loading thread; shut down first thing in the
    // destructor.
    std::unique_ptr<PresetLoads> presetLoads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessor)
};
