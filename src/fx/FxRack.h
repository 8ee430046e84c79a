#pragma once

#include "IFxModule.h"

#include <memory>
#include <vector>

// The ordered chain of effect modules after the voices. Structural changes happen on the
// message thread under the processor's callback lock; the audio thread only processes.
class FxRack
{
public:
    void prepare (double sampleRate, int blockSize);
    // Prepares the chain only when it is not prepared for this rate and block size: modules
    // that already run keep their state (and their tails).
    void prepareIfChanged (double sampleRate, int blockSize);
    void release();

    void append (std::unique_ptr<IFxModule> module);
    void remove (int index);
    void move (int from, int to);

    bool setParameter (int index, float value);
    void setPlayState (double ppqPosition, int activeVoices, bool monoRetrigger, bool transportRunning);
    void process (float* left, float* right, int start, int end, double bpm);

    using ModuleList = std::vector<std::unique_ptr<IFxModule>>;

    // Makes the chain follow a list of type names, keeping modules that stay.
    void setChainFromNames (const juce::StringArray& names);

    // The same, for callers that keep heavy work away from the audio thread's lock: the
    // modules the change needs are made beforehand by makeModulesFor() and taken from spares;
    // removed modules go to removed, to be destroyed once the lock is released.
    void setChainFromNames (const juce::StringArray& names, ModuleList& spares, ModuleList& removed);

    // Makes the modules a change to `names` needs, prepared for this rate and block size while
    // the chain is prepared; a released chain gets them unprepared, as it is (the next prepare
    // prepares the whole chain). `chainAfter`, when given, receives the module names the chain
    // will hold after the change.
    ModuleList makeModulesFor (const juce::StringArray& names, double sampleRateToUse, int blockSizeToUse,
                               juce::StringArray* chainAfter = nullptr) const;

    // Appends a module made for this chain: prepared for its rate and block size, unless the
    // chain is released.
    void appendPrepared (std::unique_ptr<IFxModule> module);

    // Chain edits under the audio thread's lock stay off the heap: storage for count modules
    // is made beforehand (empty when the chain already has it) and swapped in under the lock
    // by useRoom(), after which room holds the old storage, to be freed once the lock is
    // released. Callers serialise edits, so the capacity read here cannot change meanwhile.
    ModuleList makeRoomFor (size_t count) const;
    void useRoom (ModuleList& room) noexcept;

    // Takes a module out of the chain without releasing or destroying it.
    std::unique_ptr<IFxModule> detach (int index);

    int size() const noexcept { return (int) modules.size(); }
    IFxModule* getModule (int index) const noexcept;
    juce::String getChainString() const;
    juce::StringArray getChainNames() const;

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    bool isPrepared() const noexcept { return prepared; }

    // Splits a chain string at every "," and drops empty or blank tokens (no trimming).
    static juce::StringArray splitChainString (const juce::String& chain);

private:
    std::vector<std::unique_ptr<IFxModule>> modules;
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool prepared = false;
};
