#include "OrvaneAudioProcessor.h"
#include "AudioThreadRole.h"
#include "ProcessorListenerCalls.h"
#include "StateBlob.h"

#include "editor/OrvaneAudioProcessorEditor.h"

#include "engine/BlockPieces.h"
#include "engine/DspMath.h"
#include "engine/ModulatorAnalyzer.h"
#include "engine/OwnParameterChange.h"
#include "engine/StaticDspTables.h"
#include "engine/SynthEngine.h"
#include "engine/VoiceKernels.h"
#include "data/PresetParameters.h"
#include "data/ResourceRoots.h"
#include "fx/CompressorModule.h"
#include "fx/EchoLink.h"
#include "fx/FxModuleFactory.h"
#include "fx/LimiterModule.h"

#include <cstring>
#include <map>

OrvaneAudioProcessor::OrvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Modulator", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      presetStore (acquireSharedPresets()),
      hostReports ([this] (int index, float value) { ProcessorListenerCalls::parameterChanged (*this, this, index, value); }),
      parameters (*this, nullptr, "PARAMS", createParameterLayout())
{
    AudioThreadRole::noteThread();
    presetLoads = std::make_unique<PresetLoads> (*this, static_cast<PresetLoads::Target&> (*this), hostReports, loadLock, loading,
                                                 published);
    analyzer = std::make_unique<ModulatorAnalyzer>();
    mpeInput = std::make_unique<orv::MpeInput> (*this);
    buildStaticDspTables();
    engine = makeSynthEngine();
    parameterCache.fill (parameters);
    echoLink = std::make_unique<EchoLink> (parameterCache.getParameter (ParamIndex::echoLinked),
                                           parameterCache.getParameter (ParamIndex::echoFreeL),
                                           parameterCache.getParameter (ParamIndex::echoFreeR),
                                           parameterCache.getParameter (ParamIndex::echoSyncL),
                                           parameterCache.getParameter (ParamIndex::echoSyncR));

    kernelSet = std::make_shared<const VoiceKernels>();
    auto chain = engine->getRack().getChainString();
    publishChain (chain);

    rescanLibraries();
    initialisePresetStore();
    selectDefaultAnalyzer();

    addListener (this);
    programs.rebuild (*presetStore);

    for (auto* parameter : getParameters())
        if (auto* observed = dynamic_cast<ObservedParameter*> (parameter))
            observed->setObserver (this);

    const juce::ScopedLock sl (selectionLock);
    publishCurrentProgram();
    juce::String noBank, noPreset;
    publishSelection (noBank, noPreset, shownProgram.load());
}

OrvaneAudioProcessor::~OrvaneAudioProcessor()
{
    // A job for the edit controller that is pending runs nothing; one running ends first.
    controllerSync.detach();

    // A load the loading thread is making ends first: it uses everything below.
    presetLoads->shutDown();

    for (auto* parameter : getParameters())
        if (auto* observed = dynamic_cast<ObservedParameter*> (parameter))
            observed->setObserver (nullptr);

    removeListener (this);
    releaseStaticDspTables();
}

void OrvaneAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    const auto hold = controllerSync.holdListeners();
    juce::AudioProcessor::addListener (listener);
}

void OrvaneAudioProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    const auto hold = controllerSync.holdListeners();
    juce::AudioProcessor::removeListener (listener);
}

//==============================================================================
bool OrvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono() || input.isDisabled();
}

void OrvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostReports.hostCalled();
    AudioThreadRole::noteThread();

    // After a load under way on any thread, and before any other; the loading thread takes up
    // what it was asked once this returns.
    const PresetLoads::LifecycleCall call (*presetLoads, PresetLoads::LifecycleCall::Kind::prepare);
    currentSampleRate.store (sampleRate, std::memory_order_relaxed);
    preparedBlockSize = juce::jmax (1, samplesPerBlock);

    analyzer->prepare (sampleRate, preparedBlockSize);
    engine->prepare (sampleRate, preparedBlockSize);
    {
        // The editor may be adding a module meanwhile.
        const std::lock_guard<std::mutex> edit (chainEditLock);
        presetLoads->underCallbackLock ([this, sampleRate] { engine->getRack().prepare (sampleRate, preparedBlockSize); });
    }

    scratch.setSize (2, juce::jmax (scratch.getNumSamples(), preparedBlockSize), false, false, true);
    discardOutput.setSize (2, preparedBlockSize, false, false, true);

    // The analyser's band matrix is built for the rate prepared: the same analyzer again, which
    // changes nothing the preset holds.
    analyzerInUse = {};

    if (currentAnalyzerName.isNotEmpty())
        loadAnalyzer (currentAnalyzerName);

    engine->setBandLevels (analyzer->getBandLevels(), analyzer->getNumBands());
    bindKernelsLocked();
    parameterCache.pushAllParameters (engine.get());

    mpeInput->resetZoneLayout();
    engine->clearMpeNoteTables();
    mpeState = realValue (ParamIndex::mpeEnable) > 0.5f;
}

void OrvaneAudioProcessor::releaseResources()
{
    hostReports.hostCalled();

    // After a load under way on any thread, swap included; from here until the next prepare
    // nothing prepares the chain again. A block the host still runs sees the chain whole.
    const PresetLoads::LifecycleCall call (*presetLoads, PresetLoads::LifecycleCall::Kind::release);
    const std::lock_guard<std::mutex> edit (chainEditLock);
    presetLoads->underCallbackLock ([this] { engine->releaseResources(); });
}

//==============================================================================
float OrvaneAudioProcessor::realValue (int index) const
{
    // What the cache last pushed: the value of this block, converted once when it changed.
    return index >= 0 && index < kNumParameters ? parameterCache.getLastValue (index) : 0.0f;
}

void OrvaneAudioProcessor::readHostPosition (int)
{
    double bpm = 120.0, ppq = 0.0;
    bool running = false;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            bpm = position->getBpm().orFallback (120.0);
            ppq = position->getPpqPosition().orFallback (0.0);
            running = position->getIsPlaying();
        }
    }

    engine->setTempo (bpm, ppq, running);
    analyzer->setTransport (bpm > 1.0 ? bpm : 120.0, ppq, running);
}

void OrvaneAudioProcessor::applyModulatorSettings()
{
    auto& a = *analyzer;

    a.setAttackTime (realValue (ParamIndex::vocAtt));
    a.updateEnvelopeCoefficients();
    a.setReleaseTime (realValue (ParamIndex::vocRel));
    a.updateEnvelopeCoefficients();
    a.setEmphasis (realValue (ParamIndex::vocEmph));

    a.setGateThreshold (gainOfDecibels (realValue (ParamIndex::vocGate)));
    a.setFreeze (realValue (ParamIndex::vocFreeze) >= 0.5f);

    const auto inputGain = gainOfDecibels (realValue (ParamIndex::vocInGain));
    a.setInputGain (inputGain);
    a.setLowCut (realValue (ParamIndex::vocLowCut) >= 0.5f);
    a.setSource (realValue (ParamIndex::vocSource) >= 0.5f ? 1 : 0);

    const bool sync = realValue (ParamIndex::seqSync) >= 0.5f;
    a.setSync (sync);
    a.setSpeedFactor (sync ? seqSyncSpeedFactor ((int) realValue (ParamIndex::seqSyncSpd))
                           : realValue (ParamIndex::seqSpeed));
    a.setTriggerMode (juce::jlimit (0, 2, (int) realValue (ParamIndex::seqTrigger)));

    monitorGain = inputGain * realValue (ParamIndex::vocMon);
}

void OrvaneAudioProcessor::renderSpan (int first, int end, float* left, float* right)
{
    forEachPiece (first, end, preparedBlockSize, [&] (int start, int stop)
    {
        if (left != nullptr)
            engine->render (start, stop, left, right);
        else
            engine->render (0, stop - start, discardOutput.getWritePointer (0), discardOutput.getWritePointer (1));
    });
}

void OrvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    AudioThreadRole::processCallStarting (buffer.getNumSamples());

    // An offline render plays what was asked from this block on, whatever the loading thread's
    // timing.
    const bool playing = ! isNonRealtime() || presetLoads->settleForOfflineBlock();

    hostReports.blockStarting (buffer.getNumSamples());

    if (playing)
        renderBlock (buffer, midi);
    else
        buffer.clear();

    // Last, also for a call without samples: what the host is handed after this block must be
    // the values set now, not those a load on another thread left to report.
    hostReports.blockDone (getParameters());
}

void OrvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    AudioThreadRole::processCallStarting (buffer.getNumSamples());
    const bool playing = ! isNonRealtime() || presetLoads->settleForOfflineBlock();
    hostReports.blockStarting (buffer.getNumSamples());

    if (playing)
        juce::AudioProcessor::processBlockBypassed (buffer, midi);
    else
        buffer.clear();

    // JUCE's client hands the host the values it keeps after a bypassed block too.
    hostReports.blockDone (getParameters());
}

void OrvaneAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (n <= 0)
        return;

    readHostPosition (n);
    parameterCache.pushChangedParameters (engine.get());

    // A linked echo plays, of each pair of times, the side handed to it last: hand it again the
    // side set last, which the push above, going by index, may have sent before its partner.
    for (const int index : echoLink->getDrivingSides())
        engine->setParameter (index, realValue (index));

    const bool mpeWanted = realValue (ParamIndex::mpeEnable) > 0.5f;

    if (mpeWanted != mpeState)
    {
        if (mpeWanted)
            mpeInput->resetZoneLayout();
        else
            mpeInput->clearNotes();

        engine->clearMpeNoteTables();
        mpeState = mpeWanted;
    }

    applyModulatorSettings();

    // Copy the modulator input aside before the buffer becomes the output.
    const int inputChannels = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels(), 2);

    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() < n)
        scratch.setSize (2, n, false, false, true);

    bool allZero = true;

    for (int c = 0; c < 2; ++c)
    {
        auto* dest = scratch.getWritePointer (c);

        if (inputChannels == 0)
        {
            juce::FloatVectorOperations::clear (dest, n);
            continue;
        }

        const auto* src = buffer.getReadPointer (juce::jmin (c, inputChannels - 1));
        std::uint32_t bits = 0;

        // Without branches, so that it runs four samples at a time: any sample other than a
        // zero (a NaN included) is noted, and nothing non-finite reaches the analysis or the
        // monitor.
        for (int k = 0; k < n; ++k)
        {
            std::uint32_t b;
            std::memcpy (&b, src + k, sizeof (b));
            bits |= b << 1;
            b &= ((b >> 23) & 0xffu) != 0xffu ? ~0u : 0u;
            std::memcpy (dest + k, &b, sizeof (b));
        }

        allZero = allZero && bits == 0;
    }

    silenceCounter = allZero ? silenceCounter + n : 0;
    silenceCounter = juce::jmin (silenceCounter, (juce::int64 (1) << 62) - 1);
    noInput.store (silenceCounter >= (juce::int64) (2.0 * currentSampleRate.load (std::memory_order_relaxed)), std::memory_order_relaxed);

    if (inputChannels > 0)
        analyzer->processBlock (scratch.getReadPointer (0), scratch.getReadPointer (1), n);
    else
        analyzer->processBlock (nullptr, nullptr, n);

    if (analyzer->hasTriggeredSequenceEnded())
        engine->releaseAllVoices();

    buffer.clear();
    float* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;

    int position = 0;

    for (const auto metadata : midi)
    {
        const int s = juce::jlimit (0, n, metadata.samplePosition);

        if (s > position)
        {
            renderSpan (position, s, left, right);
            position = s;
        }

        auto message = metadata.getMessage();
        message.setTimeStamp (s);
        handleMidiEvent (message);
    }

    if (position < n)
        renderSpan (position, n, left, right);

    if (monitorGain > 0.0001f && inputChannels >= 1 && left != nullptr)
    {
        juce::FloatVectorOperations::addWithMultiply (left, scratch.getReadPointer (0), monitorGain, n);

        if (right != left)
            juce::FloatVectorOperations::addWithMultiply (right, scratch.getReadPointer (1), monitorGain, n);
    }
}

//==============================================================================
void OrvaneAudioProcessor::handleMidiEvent (const juce::MidiMessage& m)
{
    if (mpeState && mpeInput->handleMidi (m))
        return;

    if (m.isNoteOn())
    {
        const int note = m.getNoteNumber();
        engine->setNotePitchBend (note, 0.0f);
        engine->setNotePressure (note, 0.0f);
        noteOn (note, m.getVelocity() / 127.0f);
    }
    else if (m.isNoteOff()) // includes note-on with velocity 0
    {
        noteOff (m.getNoteNumber());
    }
    else if (m.isController() && (m.getControllerNumber() == 123 || m.getControllerNumber() == 120))
    {
        heldNotes.reset();
        engine->allNotesOff();
        engine->clearMpeNoteTables();
        analyzer->latchSequencePosition();
    }
    else if (m.isPitchWheel())
    {
        engine->setPitchWheel ((float) (m.getPitchWheelValue() - 8192) / 8192.0f);
    }
    else if (m.isChannelPressure())
    {
        engine->setChannelPressure ((float) m.getChannelPressureValue() / 127.0f);
    }
    else if (m.isAftertouch())
    {
        engine->setNotePressure (m.getNoteNumber(), (float) m.getAfterTouchValue() / 127.0f);
    }
    else if (m.isController() && m.getControllerNumber() == 64)
    {
        sustainFlag = m.getControllerValue() >= 64;
        engine->setSustain (sustainFlag);

        if (! sustainFlag && heldNotes.none())
            analyzer->latchSequencePosition();
    }
    else if (m.isController() && m.getControllerNumber() == 1)
    {
        engine->setModWheel ((float) m.getControllerValue() / 127.0f);
    }
}

void OrvaneAudioProcessor::noteOn (int note, float velocity)
{
    if (note < 0 || note > 127)
        return;

    const bool wasEmpty = heldNotes.none();
    heldNotes.set ((size_t) note);

    const int trigger = analyzer->getTriggerMode();

    if (trigger == 2 || (trigger == 1 && wasEmpty))
        analyzer->restartSequence();

    engine->startNote (note, velocity);
}

void OrvaneAudioProcessor::noteOff (int note)
{
    if (note < 0 || note > 127)
        return;

    heldNotes.reset ((size_t) note);
    engine->noteOff (note);

    if (heldNotes.none() && ! sustainFlag)
        analyzer->latchSequencePosition();
}

void OrvaneAudioProcessor::setNotePitchbend (int key, float semitones)
{
    if (key >= 0 && key < 128)
        engine->setNotePitchBend (key, semitones);
}

void OrvaneAudioProcessor::setNotePressure (int key, float pressure)
{
    if (key >= 0 && key < 128)
        engine->setNotePressure (key, pressure);
}

//==============================================================================
juce::AudioProcessorEditor* OrvaneAudioProcessor::createEditor()
{
    // On the thread JUCE's client has just made the message thread, when a host's run loop
    // drives it.
    AudioThreadRole::noteThread();
    return new OrvaneAudioProcessorEditor (*this);
}

int OrvaneAudioProcessor::getNumPrograms()
{
    hostReports.hostCalled();
    return juce::jmax (1, programs.size());
}

int OrvaneAudioProcessor::getCurrentProgram()
{
    hostReports.hostCalled();

    if (const int asked = presetLoads->getAskedProgram(); asked >= 0)
        return asked;

    // JUCE's client asks before every program change, on an audio thread too, where the
    // selection's lock (held across bank reads and writes) must not be taken.
    if (AudioThreadRole::isAudioThread())
        return shownProgram.load();

    const juce::ScopedLock sl (selectionLock);
    publishCurrentProgram();
    return shownProgram.load();
}

void OrvaneAudioProcessor::publishCurrentProgram()
{
    shownProgram.store (programs.getCurrentIndex (*presetStore, selection));
}

void OrvaneAudioProcessor::setCurrentProgram (int index)
{
    hostReports.hostCalled();

    // The count reported is at least 1, so check against the list itself (which never changes).
    if (programs.getEntry (index) != nullptr)
        presetLoads->setCurrentProgram (index);
}

const juce::String OrvaneAudioProcessor::getProgramName (int index)
{
    hostReports.hostCalled();
    return programs.getName (index);
}

//==============================================================================
void OrvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    hostReports.hostCalled();

    // A program the loading thread has taken up is saved in place, where this thread may wait for
    // it (see PresetLoads); where it may not, the state is of the program in place, and names it.
    presetLoads->settleForSave();

    // One program whole: copied in one hold of the published state's lock, under which every
    // load and restore makes all of its changes. Copies only (texts by reference count): the tree
    // is built after. No lock a load holds, nor JUCE's value tree state's, is taken.
    std::array<float, kNumParameters> values {};
    PublishedState::Names names;
    PublishedState::Preset preset;
    juce::String chain;
    bool dirty = false;
    const auto& all = getParameters();
    const int count = juce::jmin (all.size(), kNumParameters);
    {
        const std::lock_guard<PublishedState> hold (published);

        for (int i = 0; i < count; ++i)
            values[(size_t) i] = all.getUnchecked (i)->getValue();

        // A linked echo time set just now is saved as its copy will leave it.
        echoLink->linkValues (values.data(), count);
        names = published.names;
        preset = published.preset;
        chain = published.chain;
        dirty = modified.load();
    }

    // As JUCE's value tree state writes its parameters: one child per parameter, its real value.
    juce::ValueTree state ("PARAMS");

    for (int i = 0; i < count; ++i)
    {
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all.getUnchecked (i)))
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", parameter->paramID, nullptr);
            child.setProperty ("value", parameter->convertFrom0to1 (values[(size_t) i]), nullptr);
            state.appendChild (child, nullptr);
        }
    }

    state.setProperty ("orvaneFormat", 1, nullptr);
    state.setProperty ("analyzer", names.analyzer, nullptr);
    state.setProperty ("voice", names.voice, nullptr);
    state.setProperty ("sequence", names.sequence, nullptr);
    state.setProperty ("fxChain", chain, nullptr);

    // The program is the one in place, whose values the state holds, not one asked and not yet
    // loaded: with no listed preset current it is not implied by the rest.
    state.setProperty ("program", preset.program, nullptr);

    if (preset.bankName.isNotEmpty() && preset.presetName.isNotEmpty())
    {
        state.setProperty ("presetBank", preset.bankName, nullptr);
        state.setProperty ("presetName", preset.presetName, nullptr);
        state.setProperty ("presetDirty", dirty, nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
// The values a state gives the parameters, as JUCE's value tree state takes them from its tree:
// each record in turn (a later one for the same parameter wins), a parameter without a record
// keeps its value, one whose record has no value takes its default. Real values: which of them
// a parameter holds already is judged as they are set (see setRestoredValues).
std::vector<std::pair<juce::RangedAudioParameter*, float>> restoredValues (const juce::ValueTree& state,
                                                                           juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");
    std::map<juce::RangedAudioParameter*, float> real;

    for (const auto& record : state)
        if (auto* parameter = parameters.getParameter (record.getProperty (idKey).toString()))
            real[parameter] = (float) record.getProperty (valueKey, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    return { real.begin(), real.end() };
}

// In the restore's span: a value a parameter holds already is not set again. Judged there, not as
// the state is read, since a load the restore waited for, a copy of the linked echo or the host
// may have set any value in between, and the restore must leave every one as its state holds it.
void setRestoredValues (const std::vector<std::pair<juce::RangedAudioParameter*, float>>& values)
{
    for (const auto& [parameter, value] : values)
        if (value != parameter->convertFrom0to1 (parameter->getValue()))
            parameter->setValue (parameter->convertTo0to1 (value));
}
} // namespace

void OrvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // This thread is back from whatever it restored before. The scope first, so that it ends
    // last, after the state's copies are freed: JUCE's client ignores reports until this
    // returns (see HostValueReports).
    hostReports.hostCalled();
    const HostValueReports::LoadScope underWay (hostReports, HostValueReports::LoadScope::Kind::restore);
    auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    screenParameterValues (tree);
    auto values = restoredValues (tree, parameters);

    // A program asked for on an audio thread before this restore gives way to it, and a preset
    // load running on another thread ends first (up to its span); one begun later waits for this
    // one, or, begun while it tells its listeners, is made after it. Staged as a load is:
    // everything below takes effect in one span, the values judged there, and the listeners hear
    // of them after it.
    PresetLoads::RestoreScope restoring (*presetLoads);
    swapForAudio ([this, values = std::move (values)]
    {
        echoLink->discardChanges();
        setRestoredValues (values);
    });

    afterSwaps ([this]
    {
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    });

    if (tree.hasProperty ("fxChain"))
        rebuildChain (FxRack::splitChainString (tree["fxChain"].toString()));

    const auto analyzerName = tree["analyzer"].toString();
    const auto voiceName = tree["voice"].toString();
    const auto sequenceName = tree["sequence"].toString();

    loadAnalyzerAndVoice (analyzerName, voiceName);

    if (sequenceName.isNotEmpty())
        loadSequence (sequenceName);

    swapForAudio ([this] { parameterCache.pushAllParameters (engine.get()); });

    // The saved preset and program, published with the rest: the saved program first, as with no
    // listed preset it is what the host sees afterwards.
    const auto bankName = tree["presetBank"].toString(), presetName = tree["presetName"].toString();
    auto savedProgram = stateInteger (tree, "program");

    if (savedProgram.has_value() && (*savedProgram < 0 || *savedProgram >= getNumPrograms()))
        savedProgram.reset();

    int program = -1;
    {
        const juce::ScopedLock sl (selectionLock);
        auto named = selection;
        named.setByNames (bankName, presetName);
        program = programs.indexOf (*presetStore, named.bankIndex, named.presetIndex);

        if (program < 0)
            program = savedProgram.value_or (-1);
    }

    swapForAudio ([this, bank = bankName, preset = presetName, program, dirty = stateFlag (tree, "presetDirty")]() mutable
    {
        publishSelection (bank, preset, program);
        rememberLoadedValues();
        modified.exchange (dirty);
    });
    restoring.publish();

    {
        const juce::ScopedLock sl (selectionLock);

        if (savedProgram.has_value())
            programs.setCurrentIndex (*savedProgram);

        selection.setByNames (bankName, presetName);
        publishCurrentProgram();
    }
}

void OrvaneAudioProcessor::rebuildChain (const juce::StringArray& names)
{
    std::unique_lock<std::mutex> edit (chainEditLock);
    auto& rack = engine->getRack();
    const int chainBlock = chainBlockSize();

    // New modules are made and prepared first; only the swap happens under the lock. A chain
    // the host released stays released (the chain lock keeps it so): its new modules are
    // prepared with it by the next prepare.
    const double sampleRate = currentSampleRate.load (std::memory_order_relaxed);
    juce::StringArray chainAfter;
    auto spares = rack.makeModulesFor (names, sampleRate, chainBlock, &chainAfter);
    auto room = rack.makeRoomFor ((size_t) rack.size() + spares.size());
    auto removed = std::make_shared<FxRack::ModuleList>();
    removed->reserve ((size_t) rack.size());

    swapForAudio ([this, names, sampleRate, chainBlock, spares = std::move (spares), room = std::move (room), removed,
                   text = chainAfter.joinIntoString (",")]() mutable
    {
        auto& chain = engine->getRack();
        chain.useRoom (room);
        chain.setChainFromNames (names, spares, *removed);
        std::swap (published.chain, text);

        // Modules that stay keep running (and their tails) unless the rate or size changed.
        if (chain.isPrepared())
            chain.prepareIfChanged (sampleRate, chainBlock);

        // New modules start from the values loaded, not from their creation state.
        parameterCache.pushAllParameters (engine.get());
    });

    afterSwaps ([removed]
    {
        for (auto& m : *removed)
            m->release();
    });

    presetLoads->holdChainUntilSwapped (std::move (edit));
}

//==============================================================================
void OrvaneAudioProcessor::parameterSet (juce::RangedAudioParameter& parameter, float value)
{
    echoLink->parameterSet (parameter.getParameterIndex());
    hostReports.parameterChanged (parameter, parameter.getParameterIndex(), value, LoadChange::isActiveOnThisThread(),
                                  OwnParameterChange::isActiveOnThisThread());
}

void OrvaneAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // A load's or restore's own change is no edit: known by the mark of the thread making it, as
    // another thread may change a value while a load runs, and that change is one.
    if (LoadChange::isActiveOnThisThread() || index < 0 || index >= kNumParameters)
        return;

    // A value within float rounding of the loaded one is the load's own, echoed back; so is a
    // change a load has replaced since with its own value.
    const auto isLoaded = [loaded = loadedValues[(size_t) index].load()] (float value)
    { return std::abs (value - loaded) <= 1.0e-6f; };

    if (isLoaded (newValue) || isLoaded (getParameters()[index]->getValue()))
        return;

    modified.exchange (true);
}

void OrvaneAudioProcessor::rememberLoadedValues() noexcept
{
    const auto& all = getParameters();

    for (int i = 0; i < juce::jmin (all.size(), kNumParameters); ++i)
        loadedValues[(size_t) i].store (all.getUnchecked (i)->getValue());
}

//==============================================================================
FxRack& OrvaneAudioProcessor::getRack()
{
    return engine->getRack();
}

void OrvaneAudioProcessor::addModule (const juce::String& name)
{
    auto module = createFxModule (name);

    if (module == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> edit (chainEditLock);
        auto& rack = engine->getRack();
        const int chainBlock = chainBlockSize();
        const double sampleRate = currentSampleRate.load (std::memory_order_relaxed);

        // A chain the host released is prepared again only by the host's next prepare.
        if (rack.isPrepared())
            module->prepare (sampleRate, chainBlock);

        auto room = rack.makeRoomFor ((size_t) rack.size() + 1);
        auto names = rack.getChainNames();
        names.add (name);
        auto text = names.joinIntoString (",");

        presetLoads->underCallbackLock ([&]
        {
            rack.useRoom (room);
            rack.appendPrepared (std::move (module));

            if (rack.isPrepared())
                rack.prepareIfChanged (sampleRate, chainBlock);

            publishChain (text);
            chainEdited();
        });
    }

    if (auto* enable = parameterCache.getParameter (fxModuleEnableParameterIndex (name)))
    {
        const OwnParameterChange own;
        enable->setValueNotifyingHost (1.0f);
    }

    // Holding nothing a load needs, it may wait for the callback lock itself.
    const juce::ScopedLock lock (getCallbackLock());
    parameterCache.pushAllParameters (engine.get());
}

void OrvaneAudioProcessor::removeModule (int index)
{
    std::unique_ptr<IFxModule> removed;
    {
        const std::lock_guard<std::mutex> edit (chainEditLock);
        auto names = engine->getRack().getChainNames();

        if (index < 0 || index >= names.size())
            return; // a stale index

        names.remove (index);
        auto text = names.joinIntoString (",");

        presetLoads->underCallbackLock ([&]
        {
            removed = engine->getRack().detach (index);
            publishChain (text);
            chainEdited();
        });
    }

    if (removed != nullptr)
        removed->release();
}

void OrvaneAudioProcessor::moveModule (int from, int to)
{
    {
        const std::lock_guard<std::mutex> edit (chainEditLock);
        auto names = engine->getRack().getChainNames();

        // As the chain takes a move: out-of-range and stale indices change nothing.
        if (from == to || from < 0 || to < 0 || from >= names.size() || to >= names.size())
            return;

        names.move (from, to);
        auto text = names.joinIntoString (",");

        presetLoads->underCallbackLock ([&]
        {
            engine->getRack().move (from, to);
            publishChain (text);
            chainEdited();
        });
    }
}

void OrvaneAudioProcessor::chainEdited()
{
    // The chain is part of what the preset holds. Marked with the chain's swap, under the callback
    // lock, so that a load's span, which leaves the preset unmodified, comes wholly before or after.
    if (! LoadChange::isActiveOnThisThread())
        modified.exchange (true);
}

void OrvaneAudioProcessor::publishChain (juce::String& chain)
{
    // Swapped: the text replaced goes with the caller's, once the callback lock is released.
    const std::lock_guard<PublishedState> hold (published);
    std::swap (published.chain, chain);
}

namespace
{
// The first module of a type in chain order, as its class.
template <typename ModuleType>
ModuleType* findFirstModule (FxRack& rack, const char* typeName)
{
    for (int i = 0; i < rack.size(); ++i)
        if (auto* module = rack.getModule (i); std::strcmp (module->getName(), typeName) == 0)
            return dynamic_cast<ModuleType*> (module);

    return nullptr;
}
} // namespace

bool OrvaneAudioProcessor::getCompressorMeter (float& levelDb, float& gainDb)
{
    // The chain lock keeps a concurrent state restore from deleting the module under us.
    const std::lock_guard<std::mutex> edit (chainEditLock);
    auto* compressor = findFirstModule<CompressorModule> (getRack(), "Compressor");

    if (compressor == nullptr)
        return false;

    compressor->getMeter (levelDb, gainDb);
    return true;
}

bool OrvaneAudioProcessor::getLimiterMeter (float& peakLeft, float& peakRight, float& overshoot, float& reductionDb)
{
    const std::lock_guard<std::mutex> edit (chainEditLock);
    auto* limiter = findFirstModule<LimiterModule> (getRack(), "Limiter");

    if (limiter == nullptr)
        return false;

    limiter->getMeter (peakLeft, peakRight, overshoot, reductionDb);
    return true;
}

juce::StringArray OrvaneAudioProcessor::getFxChainNames() const
{
    return FxRack::splitChainString (getFxChainString());
}

juce::String OrvaneAudioProcessor::getFxChainString() const
{
    const std::lock_guard<PublishedState> hold (published);
    return published.chain;
}

//==============================================================================
bool OrvaneAudioProcessor::loadPreset (int bankIndex, int presetIndex)
{
    return presetLoads->loadPreset (bankIndex, presetIndex);
}

PresetLoads::Choice OrvaneAudioProcessor::choose (const PresetLoads::Request& request)
{
    using Kind = PresetLoads::Choice::Kind;
    PresetLoads::Choice choice;
    int bank = request.first, preset = request.second;
    const bool program = request.kind == PresetLoads::Request::Kind::program;

    if (! program && (bank < 0 || preset < 0))
    {
        choice.kind = Kind::noPreset;
        return choice;
    }

    // The preset's place, names and values from one state of the store; a program is found by
    // its names, wherever the store holds its preset now. The selection's lock first, as always.
    const juce::ScopedLock sl (selectionLock);
    auto& store = *presetStore;
    const juce::ScopedLock storeLock (store.getLock());

    if (program)
    {
        const auto* entry = programs.getEntry (request.first);

        if (entry == nullptr)
            return choice;

        std::tie (bank, preset) = store.locatePreset (entry->bankName, entry->presetName);
        selection.resolve();

        if (bank >= 0 && bank == selection.bankIndex && preset == selection.presetIndex)
        {
            choice.kind = Kind::current;
            return choice;
        }
    }

    if (bank < 0 || bank >= store.getNumBanks() || preset < 0 || preset >= store.getPresetCount (bank))
        return choice;

    choice.params = store.getPresetParams (bank, preset);

    if (! choice.params.isObject())
        return choice;

    choice.kind = Kind::preset;
    choice.bankIndex = bank;
    choice.presetIndex = preset;
    choice.program = programs.indexOf (store, bank, preset);
    choice.bankName = store.getBankName (bank);
    choice.presetName = store.getPresetName (bank, preset);
    return choice;
}

void OrvaneAudioProcessor::apply (const PresetLoads::Choice& choice)
{
    if (choice.kind == PresetLoads::Choice::Kind::preset)
    {
        // Off the message thread JUCE's client keeps each value for the next process call: the
        // host's values are watched from before the first of the load's reaches it.
        hostReports.valuesComing (AudioThreadRole::isOffMessageThread());

        // What was set before gives way to the loaded values, with them: until then the old
        // program plays as it was, and a copy of the linked echo under way gives way (see
        // EchoLink::discardChanges).
        swapForAudio ([this] { echoLink->discardChanges(); });
        applyPresetValues (choice.params);
    }

    // The preset current and unmodified, against the values just loaded, with the rest.
    swapForAudio ([this, bankName = choice.bankName, presetName = choice.presetName, program = choice.program]() mutable
    {
        publishSelection (bankName, presetName, program);
        rememberLoadedValues();
        modified.exchange (false);
    });
}

void OrvaneAudioProcessor::makeCurrent (const PresetLoads::Choice& choice)
{
    const juce::ScopedLock sl (selectionLock);

    if (choice.kind == PresetLoads::Choice::Kind::preset)
        selection.setLoaded (choice.bankIndex, choice.presetIndex, choice.bankName, choice.presetName);
    else
        selection.setByIndices (-1, -1);

    publishCurrentProgram();
}

void OrvaneAudioProcessor::publishSelection (juce::String& bankName, juce::String& presetName, int program)
{
    // Swapped: the texts replaced go with the caller's, freed outside the callback lock.
    const std::lock_guard<PublishedState> hold (published);
    std::swap (published.preset.bankName, bankName);
    std::swap (published.preset.presetName, presetName);

    if (program >= 0)
        published.preset.program = program;
}

void OrvaneAudioProcessor::announce (bool programAsked, bool mayCallHost)
{
    // Off the message thread JUCE's client would keep the values back; the host is told them
    // directly, where it may be called. A program the host asked for needs no notice (see
    // HostValueReports); one loaded here does.
    const bool offMessageThread = AudioThreadRole::isOffMessageThread();

    const auto setByLoad = [this] (int index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (getParameters()[index]);
        return parameter != nullptr && ! isExcludedFromPreset (parameter->paramID);
    };

    bool toldEveryValue = false;
    const bool heard = hostReports.presetLoaded (getParameters(), offMessageThread, programAsked, setByLoad, mayCallHost,
                                                 &toldEveryValue);

    if (! offMessageThread)
    {
        if (! heard)
            updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));

        return;
    }

    // The client's edit controller still holds the old values. On the host's thread it is brought
    // up to date before the host's call returns, and the host asked there to read it when it heard
    // nothing; elsewhere the message thread brings it up to date and the host hears the values
    // from the output of the next process call. Not from an audio thread, where posting would
    // allocate.
    const bool notice = ! heard && ! programAsked;

    if (mayCallHost)
        controllerSync.loadedOnHostThread (toldEveryValue, notice);
    else if (! AudioThreadRole::isAudioThread())
        controllerSync.loadedOffHostThreads (notice);
}

void OrvaneAudioProcessor::applyPresetValues (const juce::var& params)
{
    // Staged (see PresetLoads): the values are set with the other swaps, the chain's new modules
    // getting them there, and the listeners told afterwards, as setValueNotifyingHost would tell
    // them. The chain comes last, as it holds the chain lock from its preparation to the swap.
    swapForAudio ([values = presetParameterValues (params, getParameters(), isExcludedFromPreset)]
    {
        for (const auto& [parameter, value] : values)
            parameter->setValue (value);
    });

    // Every value, as it holds now (the host may have set one since the swap): off the message
    // thread JUCE's client keeps them for the output of the next process call, so the host ends
    // showing what the plug-in holds, also of a parameter the preset left as it was (a switch the
    // host set to a value between its steps shows the step taken).
    afterSwaps ([this]
    {
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    });

    // A name that cannot be loaded leaves the current one; the load goes on. A preset without a
    // chain leaves none.
    const auto text = [&params] (const char* key) { return params.getProperty (key, {}).toString(); };

    loadAnalyzerAndVoice (text ("__ANALYZER__"), text ("__VOICE__"));

    if (const auto name = text ("__SEQUENCE__"); name.isNotEmpty())
        loadSequence (name);

    rebuildChain (FxRack::splitChainString (text ("__FX_CHAIN__")));
    swapForAudio ([this] { parameterCache.pushAllParameters (engine.get()); });
}

bool OrvaneAudioProcessor::isExcludedFromPreset (const juce::String& parameterId)
{
    return parameterId == parameterTable()[(size_t) ParamIndex::mpeEnable].id;
}

int OrvaneAudioProcessor::ensureDefaultUserBank (juce::String& error)
{
    return ensureUserBank ("My Presets", error);
}

int OrvaneAudioProcessor::ensureUserBank (const juce::String& name, juce::String& error)
{
    return presetStore->ensureBank (name, SharedPresets::getUserPresetsFolder(), error);
}

void OrvaneAudioProcessor::initialisePresetStore()
{
    selection.store = presetStore.get();

    // A second instance made meanwhile waits here until the first has filled the store, so its
    // program list sees every bank.
    presetStore->initialiseOnce (SharedPresets::getFactoryPresetsFolder(), SharedPresets::getUserPresetsFolder(), "My Presets");
}

void OrvaneAudioProcessor::markCurrentPreset (int bankIndex, int presetIndex)
{
    if (bankIndex >= 0 && presetIndex >= 0)
        changeSelection ([&] { selection.setByIndices (bankIndex, presetIndex); }, true);
}

void OrvaneAudioProcessor::setCurrentPresetByName (const juce::String& bankName, const juce::String& presetName)
{
    changeSelection ([&] { selection.setByNames (bankName, presetName); }, false);
}

template <typename Change>
void OrvaneAudioProcessor::changeSelection (Change&& change, bool unmodified)
{
    // Under the load lock, which every load and restore holds from before its span until it has
    // made its preset current: the selection and what is published of it change together, wholly
    // before or after any load.
    const juce::ScopedLock loads (loadLock);
    juce::String bankName, presetName;
    int program = 0;
    {
        const juce::ScopedLock sl (selectionLock);
        change();
        publishCurrentProgram();
        bankName = selection.bankName;
        presetName = selection.presetName;
        program = shownProgram.load();
    }

    const std::lock_guard<PublishedState> hold (published);
    publishSelection (bankName, presetName, program);

    if (unmodified)
    {
        rememberLoadedValues();
        modified.exchange (false);
    }
}

int OrvaneAudioProcessor::getCurrentBankIndex()
{
    const juce::ScopedLock sl (selectionLock);
    selection.resolve();
    return selection.bankIndex;
}

int OrvaneAudioProcessor::getCurrentPresetIndex()
{
    const juce::ScopedLock sl (selectionLock);
    selection.resolve();
    return selection.presetIndex;
}

juce::String OrvaneAudioProcessor::getCurrentBankName() const
{
    const juce::ScopedLock sl (selectionLock);
    return selection.bankName;
}

juce::String OrvaneAudioProcessor::getCurrentPresetName() const
{
    const juce::ScopedLock sl (selectionLock);
    return selection.presetName;
}

void OrvaneAudioProcessor::captureExtraState (juce::StringPairArray& pairs) const
{
    PublishedState::Names names;
    {
        const std::lock_guard<PublishedState> hold (published);
        names = published.names;
    }

    pairs.set ("__ANALYZER__", names.analyzer);
    pairs.set ("__VOICE__", names.voice);
    pairs.set ("__SEQUENCE__", names.sequence);
}

void OrvaneAudioProcessor::flushPendingParameterChanges() const
{
    echoLink->flushPending();
}

//==============================================================================
juce::String OrvaneAudioProcessor::getCurrentAnalyzerName() const
{
    const std::lock_guard<PublishedState> hold (published);
    return published.names.analyzer;
}

juce::String OrvaneAudioProcessor::getCurrentVoiceName() const
{
    const std::lock_guard<PublishedState> hold (published);
    return published.names.voice;
}

juce::String OrvaneAudioProcessor::getCurrentSequenceName() const
{
    const std::lock_guard<PublishedState> hold (published);
    return published.names.sequence;
}

bool OrvaneAudioProcessor::isSequenceEdited() const
{
    const std::lock_guard<PublishedState> hold (published);
    return published.names.sequenceEdited;
}

OrvaneAudioProcessor::PlayedSequence OrvaneAudioProcessor::getPlayedSequence() const
{
    const std::lock_guard<PublishedState> hold (published);
    return { published.names.sequence, published.names.sequenceEdited, published.names.sequenceChange };
}

void OrvaneAudioProcessor::setCurrentAnalyzerName (const juce::String& name)
{
    currentAnalyzerName = name;
    publishNames();
}

void OrvaneAudioProcessor::setCurrentVoiceName (const juce::String& name)
{
    currentVoiceName = name;
    publishNames();
}

void OrvaneAudioProcessor::setCurrentSequenceName (const juce::String& name)
{
    currentSequenceName = name;
    publishNames();
}

juce::uint64 OrvaneAudioProcessor::sequenceReplaced (const juce::String& name, bool edited)
{
    currentSequenceName = name;
    sequenceEdited = edited;
    ++sequenceChange;
    publishNames();
    return sequenceChange;
}

void OrvaneAudioProcessor::publishNames()
{
    // The names as they stand, swapped in with the change they name (or now, outside a load).
    swapForAudio ([this, names = PublishedState::Names { currentAnalyzerName, currentVoiceName, currentSequenceName,
                                                         sequenceEdited, sequenceChange }]() mutable
                  { std::swap (published.names, names); });
}

//==============================================================================
namespace
{
// Whether two lists of sequence banks name the same files in the same versions.
bool sameSequenceBanks (const std::vector<SequenceLibrary::Bank>& a, const std::vector<SequenceLibrary::Bank>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || a[i].identity != b[i].identity)
            return false;

    return true;
}
} // namespace

void OrvaneAudioProcessor::rescanLibraries()
{
    // The banks are read with no lock held, so that neither the audio thread nor a load on the
    // host's thread waits on the disk; the libraries read are swapped in under both locks and
    // the old contents freed after. The current analyzer, voice and sequence stay as they are
    // until selected again.
    const auto factoryRoot = getFactoryResourcesDir();
    const auto userRoot = getUserDataDir ("Orvane");
    VoiceLibrary voices;
    SequenceLibrary sequences;

    for (;;)
    {
        std::vector<SequenceLibrary::Bank> seen;
        {
            const juce::ScopedLock loads (loadLock);
            seen = sequenceLibrary.getBanks();
        }

        voices.rescan (factoryRoot, userRoot);
        sequences.rescan (factoryRoot, userRoot);

        const juce::ScopedLock loads (loadLock);

        // A user sequence saved, renamed or deleted meanwhile rescanned the library in place;
        // what was read may have missed it, so it is read again rather than put over it.
        if (! sameSequenceBanks (seen, sequenceLibrary.getBanks()))
            continue;

        presetLoads->underCallbackLock ([&]
        {
            voiceLibrary.swap (voices);
            sequenceLibrary.swap (sequences);
        });
        break;
    }
}

void OrvaneAudioProcessor::selectDefaultAnalyzer()
{
    const juce::ScopedLock loads (loadLock);
    const auto& analyzers = voiceLibrary.getAnalyzers();

    if (analyzers.empty())
        return;

    const int index = voiceLibrary.findAnalyzer ("Modern/Bark 24");
    loadAnalyzer (analyzers[(size_t) (index >= 0 ? index : 0)].name);

    // A new instance has nothing to be modified against.
    rememberLoadedValues();
    modified.store (false);
}

void OrvaneAudioProcessor::bindKernelsLocked()
{
    engine->setKernels (kernelSet != nullptr && ! kernelSet->isEmpty() ? kernelSet.get() : nullptr);
}

bool OrvaneAudioProcessor::loadAnalyzer (juce::String name, juce::String preferredVoice)
{
    const juce::ScopedLock loads (loadLock);
    const int index = voiceLibrary.findAnalyzer (name);

    if (index < 0)
        return false;

    const auto entry = voiceLibrary.getAnalyzers()[(size_t) index];

    // The matrix of this analyzer, from this version of its bank, at this rate stays as it is;
    // another is built (or found kept) outside the callback lock and copied in under it. The
    // bin count and rate are the prepared ones: a prepare holds the load lock too.
    const int bins = analyzer->getNumBins();
    const double rate = analyzer->getSampleRate();

    if (auto source = LoadCache::analyzerSource (voiceLibrary, index, bins, rate); ! source.file.exists || source != analyzerInUse)
    {
        const auto matrix = loadCache.bandMatrix (voiceLibrary, index, bins, rate, source);

        if (matrix == nullptr)
            return false;

        if (! analyzer->canTakeBandMatrix (*matrix))
            return false;

        swapForAudio ([this, matrix]
        {
            analyzer->setBandMatrix (*matrix);
            engine->setBandLevels (analyzer->getBandLevels(), analyzer->getNumBands());
        });

        analyzerInUse = source;
    }

    // Only another analyzer changes what the preset holds: the same one again (a prepare builds
    // it for the new rate) does not.
    if (entry.name != currentAnalyzerName)
    {
        setCurrentAnalyzerName (entry.name);

        if (! LoadChange::isActiveOnThisThread())
            modified.exchange (true);
    }

    // The voice follows the analyzer; one asked for goes first, so that no other is read only
    // to be replaced.
    if (preferredVoice.isNotEmpty() && loadVoice (preferredVoice))
        return true;

    const auto candidates = voiceLibrary.getVoicesForAnalyzer (entry.name);
    const int current = currentVoiceName.isNotEmpty() ? voiceLibrary.findVoice (currentVoiceName) : -1;

    if (current >= 0 && candidates.contains (current))
        return true;

    // In order of preference: the last voice of the technique, the last minimum-phase one,
    // then the rest in library order. A voice that cannot be loaded gives way to the next;
    // none leaves no voice rather than the previous analyzer's on the new bands.
    const auto& voices = voiceLibrary.getVoices();
    const auto technique = current >= 0 ? voices[(size_t) current].technique : lastVoiceTechnique;
    juce::Array<int> order;

    for (int i = candidates.size(); --i >= 0;)
        if (voices[(size_t) candidates[i]].technique == technique)
            order.addIfNotAlreadyThere (candidates[i]);

    for (int i = candidates.size(); --i >= 0;)
        if (voices[(size_t) candidates[i]].method == "ifft_min")
            order.addIfNotAlreadyThere (candidates[i]);

    for (const auto candidate : candidates)
        order.addIfNotAlreadyThere (candidate);

    for (const auto candidate : order)
        if (loadVoice (voices[(size_t) candidate].name))
            return true;

    clearVoice();
    return true;
}

void OrvaneAudioProcessor::loadAnalyzerAndVoice (const juce::String& analyzerName, const juce::String& voiceName)
{
    // The voice is the one the analyzer brings; without a new analyzer it is loaded for the
    // current one.
    if ((analyzerName.isEmpty() || ! loadAnalyzer (analyzerName, voiceName)) && voiceName.isNotEmpty())
        loadVoice (voiceName);
}

size_t OrvaneAudioProcessor::getKeptLoadBytes() const
{
    const juce::ScopedLock loads (loadLock);
    return loadCache.bytesKept();
}

void OrvaneAudioProcessor::clearVoice()
{
    // The replaced set stays with the swap, freed outside the lock.
    swapForAudio ([this, replaced = std::make_shared<const VoiceKernels>()]() mutable
    {
        std::swap (kernelSet, replaced);
        engine->setKernels (nullptr);
    });

    setCurrentVoiceName ({});
}

bool OrvaneAudioProcessor::loadVoice (juce::String name)
{
    const juce::ScopedLock loads (loadLock);
    const int index = voiceLibrary.findVoice (name);

    if (index < 0)
        return false;

    const auto voice = voiceLibrary.getVoices()[(size_t) index];

    if (voice.analyzer != currentAnalyzerName)
        return false;

    auto built = loadCache.voiceKernels (voiceLibrary, index, kernelBuffer);

    if (built == nullptr)
        return false;

    // The kernels playing already (the same voice from the same version of its bank) stay bound.
    // The replaced set stays with the swap, freed outside the lock unless the cache keeps it.
    if (built != kernelSet)
        swapForAudio ([this, built]() mutable
        {
            std::swap (kernelSet, built);
            bindKernelsLocked();
        });

    if (voice.name != currentVoiceName)
    {
        setCurrentVoiceName (voice.name);

        if (! LoadChange::isActiveOnThisThread())
            modified.exchange (true);
    }

    lastVoiceTechnique = voice.technique;
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaneAudioProcessor();
}
