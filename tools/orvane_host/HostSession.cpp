#include "HostSession.h"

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
    instance->prepareToPlay (sampleRate, blockSize);
    return {};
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
