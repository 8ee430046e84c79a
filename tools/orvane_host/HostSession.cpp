#include "HostSession.h"

#include "ParameterSetting.h"
#include "PresetChoice.h"
#include "StateFile.h"

juce::String HostSession::load (const juce::File& bundle, double sampleRate, int blockSize)
{
    rate = sampleRate;
    block = blockSize;

    if (formats.getNumFormats() == 0)
        formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> types;

    for (auto* format : formats.getFormats())
        format->findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        return "No VST3 plug-in found in " + bundle.getFullPathName();

    juce::String error;
    instance = formats.createPluginInstance (*types[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        return "Cannot create the plug-in: " + error;

    // A stereo modulator input and stereo output.
    auto layout = instance->getBusesLayout();

    if (layout.inputBuses.size() > 0)
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    instance->setBusesLayout (layout);
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);

    // Files are rendered offline, not against a clock: the plug-in then does whatever a setting
    // asks (a program change among them) before the call returns, so the output never depends
    // on timing.
    instance->setNonRealtime (true);
    instance->prepareToPlay (sampleRate, blockSize);
    return {};
}

juce::StringArray HostSession::getPresetNames()
{
    juce::StringArray names;

    for (int i = 0; i < instance->getNumPrograms(); ++i)
        if (const auto name = instance->getProgramName (i); name.isNotEmpty())
            names.add (presetPathOfProgram (name));

    return names;
}

juce::String HostSession::restoreState (const juce::File& stateFile)
{
    juce::MemoryBlock state;
    juce::String error;

    if (! readStateFile (stateFile, state, error))
        return error;

    instance->setStateInformation (state.getData(), (int) state.getSize());
    flushParameters();
    return {};
}

juce::String HostSession::selectPreset (const juce::String& name, juce::String& chosen)
{
    juce::StringArray programs;

    for (int i = 0; i < instance->getNumPrograms(); ++i)
        programs.add (instance->getProgramName (i));

    juce::String error;
    const int program = findPresetProgram (programs, name, error);

    if (program < 0)
        return error;

    // The program parameter only asks; the plug-in's state says whether the preset loaded.
    const auto wanted = presetPathOfProgram (programs[program]);
    const auto isLoaded = [this, &wanted]
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        const auto current = pluginStateInHostState (state);
        return current != nullptr
            && current->getStringAttribute ("presetBank") + "/" + current->getStringAttribute ("presetName") == wanted;
    };

    const auto select = [this] (int index)
    {
        instance->setCurrentProgram (index);
        flushParameters();
    };

    select (program);

    // With no preset loaded the plug-in shows the host the last program it found current (the
    // first, in a new instance), and choosing that program again changes nothing: go there
    // through another one.
    if (! isLoaded() && programs.size() > 1)
    {
        select (program == 0 ? 1 : 0);
        select (program);
    }

    if (! isLoaded())
        return "The plug-in could not load the preset " + wanted;

    chosen = wanted;
    return {};
}

juce::String HostSession::applySetting (const ParameterSetting& setting)
{
    auto& parameters = instance->getParameters();

    // The host lists the plug-in's parameters in table order.
    if (setting.index < 0 || setting.index >= parameters.size()
        || parameters[setting.index]->getName (128) != parameterDisplayName (setting.index))
        return "The plug-in has no parameter " + setting.id + " where this host expects it";

    auto* parameter = parameters[setting.index];

    // The plug-in's own text conversion maps the real value into its normalised range.
    parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (setting.value, 9)));
    return {};
}

void HostSession::flushParameters()
{
    // The plug-in also reports the values a load changed as output parameter changes of its
    // next process call, and the host hands them back to the plug-in's controller; a call
    // without samples (as VST3 hosts make to flush parameters) settles them before the host
    // sets values of its own.
    juce::AudioBuffer<float> none (juce::jmax (2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 0);
    juce::MidiBuffer noMidi;
    instance->processBlock (none, noMidi);
}

juce::String HostSession::saveState (const juce::File& stateFile)
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    juce::String error;
    return writeStateFile (stateFile, state, error) ? juce::String() : error;
}

HostSession::RenderResult HostSession::render (const juce::AudioBuffer<float>& modulator,
                                               const juce::MidiBuffer& midi, int numSamples)
{
    RenderResult result;
    result.audio.setSize (2, numSamples);
    result.audio.clear();
    result.seconds = numSamples / rate;

    const int channels = juce::jmax (2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> io (channels, block);
    juce::MidiBuffer blockMidi;

    for (int start = 0; start < numSamples; start += block)
    {
        const int n = juce::jmin (block, numSamples - start);
        io.setSize (channels, n, false, false, true);
        io.clear();

        for (int c = 0; c < juce::jmin (2, instance->getTotalNumInputChannels()); ++c)
            if (modulator.getNumSamples() > 0)
            {
                const int src = juce::jmin (c, modulator.getNumChannels() - 1);

                for (int k = 0; k < n; ++k)
                    io.setSample (c, k, modulator.getSample (src, (start + k) % modulator.getNumSamples()));
            }

        blockMidi.clear();
        blockMidi.addEvents (midi, start, n, -start);

        // A program change in the song selects that program just before the block that holds it,
        // on this (the processing) thread, as DAWs hand MIDI program changes to VST3 plug-ins.
        for (const auto metadata : blockMidi)
            if (const auto message = metadata.getMessage(); message.isProgramChange())
                instance->setCurrentProgram (message.getProgramChangeNumber());

        const auto t0 = juce::Time::getHighResolutionTicks();
        instance->processBlock (io, blockMidi);
        const auto elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);

        result.cpuSeconds += elapsed;
        result.worstBlockSeconds = juce::jmax (result.worstBlockSeconds, elapsed);

        for (int c = 0; c < 2; ++c)
            result.audio.copyFrom (c, start, io, juce::jmin (c, io.getNumChannels() - 1), 0, n);
    }

    return result;
}

juce::String HostSession::readAudioFile (const juce::File& file, double targetRate, juce::AudioBuffer<float>& out)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));

    if (reader == nullptr)
        return "Cannot read audio file: " + file.getFullPathName();

    const int channels = (int) juce::jmin (2u, reader->numChannels);
    juce::AudioBuffer<float> raw (channels, (int) reader->lengthInSamples);
    reader->read (&raw, 0, (int) reader->lengthInSamples, 0, true, channels > 1);

    if (std::abs (reader->sampleRate - targetRate) < 1.0)
    {
        out = std::move (raw);
        return {};
    }

    // Resample to the session rate.
    const double ratio = reader->sampleRate / targetRate;
    const int outLength = (int) (raw.getNumSamples() / ratio);
    out.setSize (channels, outLength);

    for (int c = 0; c < channels; ++c)
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, raw.getReadPointer (c), out.getWritePointer (c), outLength);
    }

    return {};
}

juce::String HostSession::writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

    if (stream == nullptr)
        return "Cannot open for writing: " + file.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 24, {}, 0));

    if (writer == nullptr)
        return "Cannot write WAV: " + file.getFullPathName();

    stream.release(); // owned by the writer now
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return {};
}
