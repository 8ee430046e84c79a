/*
 * Runs the synthesizer: a pool of voices fed by one shared carrier source, a filter LFO with its
 * fade, a vibrato LFO, a filter, shared amp and pitch accumulators, and an effect rack. prepare
 * sizes every buffer and the grain clock, and render and startNote do nothing until it has run.
 * render cuts the host range into pieces. Each piece renders the voices into mixLeft / mixRight,
 * passes them through the rack and the output gain, and adds them to the host buffers. Inside a
 * piece, a sample counter drives the carrier's grain rebuilds at each tick and the voices' table
 * rebuilds at staggered offsets between ticks.
 */
#include "SynthEngine.h"

#include "BlockPieces.h"
#include "DspMath.h"
#include "ParamIndex.h"
#include "fx/FxModuleFactory.h"

#include <algorithm>
#include <cmath>

namespace
{
// A parameter's whole-number value; NaN and absurd values never reach the conversion.
int wholeValue (float v, int lowest, int highest) noexcept
{
    // fmax and fmin return the other operand when one is NaN, so NaN becomes lowest. The cast then
    // truncates: in [0, 5], 3.7 gives 3 and 9.2 gives 5.
    return (int) std::fmin (std::fmax (v, (float) lowest), (float) highest);
}

bool isOn (float v) noexcept { return v >= 0.5f; }

float clampOr (float v, float lowest, float highest, float fallback) noexcept
{
    // A NaN or an infinity gives the fallback rather than an edge of the range.
    return std::isfinite (v) ? std::clamp (v, lowest, highest) : fallback;
}

// The bpm handed to tempo-synchronised times: a host tempo that is not a positive number
// counts as none (factor 1).
double usableBpm (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm > 0.0 ? bpm : 0.0;
}
} // namespace

// Links each voice's amp envelope and pitch handling to the engine's two shared accumulators;
// prepare sets the same links again.
SynthEngine::SynthEngine()
{
    filterLfo.unipolar = true;
    vibratoLfo.unipolar = false;

    filterLfoFade.amount = 0.0f;
    filterLfoFade.endValue = 1.0f;
    filterLfoFade.geometric = true;

    for (auto& voice : voices)
    {
        voice.getAmpEnvelope().sharedLevel = &ampAccumulator;
        voice.setPitchAccumulator (&pitchAccumulator);
    }
}

SynthEngine::~SynthEngine() = default;

std::unique_ptr<SynthEngine> makeSynthEngine()
{
    auto engine = std::make_unique<SynthEngine>();

    for (auto* name : { "Chorus", "Echo", "Reverb", "Compressor", "Limiter" })
        engine->getRack().append (createFxModule (name));

    return engine;
}

//==============================================================================
void SynthEngine::prepare (double newSampleRate, int newBlockSize)
{
    // A rate that is zero, negative or not finite falls back to 44100 Hz. The block size is at
    // least 1, so none of the buffers below is empty.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    blockSize = std::max (1, newBlockSize);

    carrier.prepare (sampleRate, blockSize);
    carrier.setGrainGain (0.5f);

    for (auto& voice : voices)
    {
        voice.prepare (sampleRate, blockSize);
        voice.getAmpEnvelope().sharedLevel = &ampAccumulator;
        voice.setPitchAccumulator (&pitchAccumulator);
    }

    filterLfo.unipolar = true;
    filterLfo.prepare (sampleRate, blockSize);
    vibratoLfo.unipolar = false;
    vibratoLfo.prepare (sampleRate, blockSize);

    for (auto* accumulator : { &ampAccumulator, &pitchAccumulator })
    {
        accumulator->sampleRate = sampleRate;
        accumulator->clear();
    }

    pitchAccumulator.ceiling = 1.0f;

    filterLfoFade.amount = 0.0f;
    filterLfoFade.endValue = 1.0f;
    filterLfoFade.geometric = true;
    filterLfoFade.prepare (sampleRate);

    filter.prepare (sampleRate, blockSize);
    filter.setType (filterType);

    cutoffBuffer.allocate (sampleRate, blockSize);
    fadeBuffer.allocate (sampleRate, blockSize);
    mixLeft.assign ((size_t) blockSize, 0.0f);
    mixRight.assign ((size_t) blockSize, 0.0f);
    vibratoBuffer.assign ((size_t) blockSize, 0.0f);
    vibratoState1 = vibratoState2 = 0.0f;
    vibratoIdle = true;
    // One-pole coefficient for a 3 ms time constant, used by both vibrato smoothing stages: at 48
    // kHz, 1 - exp (-1 / 144) is about 0.0069.
    vibratoCoefficient = (float) (1.0 - std::exp (-1.0 / (0.003 * sampleRate)));

    // The smallest whole number of samples over which the carrier's step reaches 1.
    const double step = carrier.getClockStep();
    // ceil (1 / step) can be one off after the division rounds, so the two loops settle the count
    // with the same product the clock uses. With step 0.3, ceil gives 4; 3 * 0.3 = 0.9 stays below
    // 1 and 4 * 0.3 = 1.2 reaches it, so the count stays 4.
    samplesPerTick = std::max<int64_t> (1, (int64_t) std::ceil (1.0 / step));
    while (samplesPerTick > 1 && (double) (samplesPerTick - 1) * step >= 1.0)
        --samplesPerTick;
    while ((double) samplesPerTick * step < 1.0)
        ++samplesPerTick;

    // Halfway between eighths of the tick: none on the tick, which rebuilds the grains.
    for (int g = 0; g < tableGroups; ++g)
        tableOffsets[(size_t) g] = (2 * g + 1) * samplesPerTick / (2 * tableGroups);

    // The first span rebuilds at once.
    setClockSamples (samplesPerTick);
    // sampleClock counts the samples rendered since prepare; startNote decays the accumulators to
    // it.
    sampleClock = 0;
    prepared = true;

    // Clears the voices, accumulators, fade, filter, held notes and sustain, so no state from
    // before the new rate sounds.
    allNotesOff();
}

void SynthEngine::releaseResources()
{
    // With prepared false, render and startNote return at once until prepare runs again.
    prepared = false;
    rack.release();
}

//==============================================================================
void SynthEngine::setTempo (double bpm, double ppqPosition, bool isTransportRunning)
{
    // The raw bpm goes to the LFOs and the rack, which receive it with every span. Only the
    // envelopes below get the cleaned value.
    tempo = chainTempo = bpm;
    position = chainPosition = ppqPosition;
    transportRunning = isTransportRunning;

    const double usable = usableBpm (bpm);

    // Recomputing every envelope of every voice costs exponentials: only on a change.
    if (usable == appliedTempo)
        return;

    appliedTempo = usable;
    // 120 bpm is the neutral tempo: 60 bpm gives a factor of 2, and no usable tempo gives 1.
    const float factor = usable > 0.0 ? (float) (120.0 / usable) : 1.0f;

    for (auto& voice : voices)
        voice.setTempo (usable);

    ampAccumulator.tempoFactor = factor;
    pitchAccumulator.tempoFactor = factor;
    filterLfoFade.setTempo (usable);
}

double SynthEngine::spanTempo() const noexcept
{
    // A missing host tempo counts as 120 here, so renderPiece's beat offsets still move on.
    const double usable = usableBpm (tempo);
    return usable > 0.0 ? usable : 120.0;
}

//==============================================================================
void SynthEngine::render (int firstSample, int endSample, float* left, float* right)
{
    if (! prepared || left == nullptr || endSample <= firstSample)
        return;

    // A single output channel receives both sides: renderPiece then sees left == right and adds
    // their average.
    if (right == nullptr)
        right = left;

    // The mix buffers are blockSize samples long, which is why forEachPiece gets blockSize. Each
    // piece's start is its offset into the host buffers.
    forEachPiece (firstSample, endSample, blockSize, [&] (int start, int end) { renderPiece (start, end - start, left, right); });
}

void SynthEngine::renderPiece (int hostOffset, int numSamples, float* left, float* right)
{
    // Everything inside works at block positions 0..numSamples; the host position moves on
    // by the samples of the block before this piece.
    const double beatsBefore = (double) hostOffset * spanTempo() / (60.0 * sampleRate);
    const double lfoPpq = position + beatsBefore;
    const double chainPpq = chainPosition + beatsBefore;

    renderVoices (0, numSamples, lfoPpq);

    float* mixL = mixLeft.data();
    float* mixR = mixRight.data();

    // The rack is told how many voices still sound after this piece's voices have rendered.
    rack.setPlayState (chainPpq, getActiveVoiceCount(), monoRetrigger, transportRunning);
    rack.process (mixL, mixR, 0, numSamples, chainTempo);

    // Skipping the loop at a gain of exactly 1 spares the multiplies in the common case.
    if (outputGain != 1.0f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            mixL[i] *= outputGain;
            mixR[i] *= outputGain;
        }
    }

    // The result is added onto what the host buffers already hold, at this piece's offset.
    float* outL = left + hostOffset;
    float* outR = right + hostOffset;

    if (left == right)
    {
        for (int i = 0; i < numSamples; ++i)
            outL[i] += 0.5f * (mixL[i] + mixR[i]);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            outL[i] += mixL[i];
            outR[i] += mixR[i];
        }
    }
}

// The fade is rendered for every span, whether or not the filter runs, so it stays in step with
// the samples played.
void SynthEngine::updateModulation (int start, int end, double ppqAtStart, bool filterRuns)
{
    // An oscillator whose values nobody would hear only moves on; its values are worked out
    // again as soon as they count.
    filterLfoFade.render (fadeBuffer, start, end);

    if (! filterRuns)
    {
        filterLfo.advance (start, end, tempo, ppqAtStart, transportRunning);
    }
    else
    {
        float* cutoffs = cutoffBuffer.getChannel (0);
        const float* fade = fadeBuffer.getChannel (0);

        if (filterLfo.depth != 0.0f)
        {
            filterLfo.render (start, end, tempo, ppqAtStart, transportRunning);
            const float* lfo = filterLfo.getValues();

            // Per-sample cutoff is the LFO value times its fade plus the base cutoff, then
            // clampUnit: 0.5 * 0.4 + 0.3 gives 0.5.
            for (int i = start; i < end; ++i)
                cutoffs[i] = clampUnit (lfo[i] * fade[i] + cutoff);
        }
        else
        {
            filterLfo.advance (start, end, tempo, ppqAtStart, transportRunning);
            // At zero depth the cutoff is the same over the whole span, yet the LFO still advances
            // to keep its phase.
            std::fill (cutoffs + start, cutoffs + end, clampUnit (cutoff));
        }
    }

    const bool vibratoHeard = vibratoAmount != 0.0f || (modWheelVibratoAmount != 0.0f && (modWheel != 0.0f || aftertouchVibrato > 0.0f));

    if (! vibratoHeard)
    {
        vibratoLfo.advance (start, end, tempo, ppqAtStart, transportRunning);
        // vibratoIdle makes renderVoices hand the voices no vibrato buffer. It also makes the next
        // heard span restart the smoothing from the oscillator's value.
        vibratoIdle = true;
        return;
    }

    vibratoLfo.render (start, end, tempo, ppqAtStart, transportRunning);
    const float* vibrato = vibratoLfo.getValues();
    float* smoothed = vibratoBuffer.data();

    // Back from silence the smoothing starts where the oscillator is, not where it was.
    if (vibratoIdle)
    {
        vibratoState1 = vibratoState2 = vibrato[start];
        vibratoIdle = false;
    }

    const float a = vibratoCoefficient;
    float s1 = vibratoState1, s2 = vibratoState2;

    for (int i = start; i < end; ++i)
    {
        // Two one-pole stages in series, both using vibratoCoefficient, form a second-order
        // low-pass over the LFO values.
        s1 += (vibrato[i] - s1) * a;
        s2 += (s1 - s2) * a;
        smoothed[i] = s2;
    }

    // The states carry into the next span, so the smoothing runs on across piece boundaries.
    vibratoState1 = s1;
    vibratoState2 = s2;
}

// Keeps the integer counter and the carrier's float clock in step: samplesPerTick samples put the
// carrier's clock at or just past 1.
void SynthEngine::setClockSamples (int64_t samples) noexcept
{
    samplesSinceTick = samples;
    carrier.setClock ((float) ((double) samples * (double) carrier.getClockStep()));
}

void SynthEngine::tick (float f, float m)
{
    // Kept so that startNote can rebuild stale grain slots with the formant values of the last
    // tick.
    rebuiltFormantShift = f;
    rebuiltFormantModulation = m;
    // After flipSlot, the slot now current is built. The other slot is built as well when a silent
    // stretch left it stale.
    carrier.flipSlot();

    if (getActiveVoiceCount() > 0)
    {
        const int current = carrier.getCurrentSlotIndex();

        if (carrier.isRebuildPending())
            carrier.buildGrains (current ^ 1, f, m);

        carrier.buildGrains (current, f, m);
        carrier.setRebuildPending (false);
        ++tableRebuilds;
    }
    else
    {
        // With nothing sounding, no grains are built. The pending flag makes the next startNote,
        // or the next tick with voices sounding, rebuild both slots.
        carrier.setRebuildPending (true);
    }

    setClockSamples (0);
}

// The three low bits of the index are reversed: 1 becomes 4, 3 becomes 6 and 6 becomes 3, and
// applying it twice gives the index back.
int SynthEngine::tableGroup (int voiceIndex) noexcept
{
    // Bit-reversed, so that the first few voices of the pool (the ones a few notes take) fall
    // far apart in the tick.
    const int i = voiceIndex % tableGroups;
    return ((i & 1) << 2) | (i & 2) | ((i & 4) >> 2);
}

int64_t SynthEngine::nextTableRebuild() const noexcept
{
    // Returns the earliest group offset still ahead in this tick, or else the tick itself. With 8
    // groups and a 1000-sample tick, (2g + 1) * 1000 / 16 gives offsets 62, 187, ..., 937. At 62
    // the next point is 187; at 937 it is 1000.
    int64_t next = samplesPerTick;

    for (const auto offset : tableOffsets)
        if (offset > samplesSinceTick)
            next = std::min (next, offset);

    return next;
}

float SynthEngine::tableClock (int voiceIndex, int64_t sinceTick) const noexcept
{
    // Whole samples since the voice's last rebuild, as the carrier counts its own clock.
    const int64_t since = ((sinceTick - tableOffset (voiceIndex)) % samplesPerTick + samplesPerTick) % samplesPerTick;
    return (float) ((double) since * (double) carrier.getClockStep());
}

void SynthEngine::renderVoiceUpTo (int voiceIndex, int upTo, int clockPosition) noexcept
{
    const auto i = (size_t) voiceIndex;
    // renderedTo holds how far each voice has rendered in this span, so repeated calls render each
    // stretch only once.
    const int from = renderedTo[i];

    if (upTo <= from)
        return;

    // The mark is set even for a silent voice, which then costs nothing on later calls.
    renderedTo[i] = upTo;
    auto& voice = voices[i];

    if (! voice.isSounding())
        return;

    const int note = voice.getNote();

    if (note >= 0 && note < 128)
    {
        // Per-note bend and pressure are refreshed for every stretch; pressure takes the larger of
        // the note's and the channel's.
        voice.setBendTarget (notePitchBend[(size_t) note]);
        voice.setPressure (std::max (notePressure[(size_t) note], channelPressure));
    }

    // No tick lies between `from` and the clock's position: every voice is brought up to a
    // tick before it happens.
    voice.setTableClock (tableClock (voiceIndex, samplesSinceTick - (clockPosition - from)));
    // samplesSinceTick belongs to block position clockPosition, so the clock at `from` lies
    // clockPosition - from samples earlier. A counter at 500 for position 300 gives 300 for from =
    // 100.
    voice.render (from, upTo, carrier, mixLeft.data(), mixRight.data(), vibratoForSpan, modWheel);
}

// Renders the voices into the mix for [start, end), cutting the span at every tick and every
// rebuild point, then runs the filter over it.
void SynthEngine::renderVoices (int start, int end, double ppqAtStart)
{
    if (end <= start)
        return;

    // No note starts inside a span (spans are cut at every event): with no voice sounding at
    // its start, the voice mix is silence throughout, and a filter at rest keeps it so.
    const bool voicesSilent = getActiveVoiceCount() == 0;
    // The filter is skipped when it is bypassed, or when it would only process silence from rest;
    // its cutoffs are then not computed either.
    const bool filterRuns = ! filterBypass && ! (voicesSilent && filter.isAtRest());
    updateModulation (start, end, ppqAtStart, filterRuns);

    // Even with nothing sounding, the carrier's unison moves on by the span's length.
    if (voicesSilent)
        carrier.skipUnison (end - start);
    else
        carrier.renderUnison (start, end);

    float* mixL = mixLeft.data();
    float* mixR = mixRight.data();
    // The mix is cleared over the span before the voices render into it; the filter reads it
    // afterwards.
    std::fill (mixL + start, mixL + end, 0.0f);
    std::fill (mixR + start, mixR + end, 0.0f);

    // Formant settings are clamped here, with NaN becoming 0, before they reach any grain build.
    const float f = clampOr (formantShift, -36.0f, 36.0f, 0.0f);
    const float m = clampOr (formantModulation, 0.0f, 36.0f, 0.0f);
    vibratoForSpan = vibratoIdle ? nullptr : vibratoBuffer.data();
    // Every voice starts the span rendered up to `start` and nothing beyond.
    renderedTo.fill (start);

    // A held voice renders in as few pieces as it can: up to its own rebuild point, up to each
    // tick (whether any voice sounds decides the grains' rebuild there) and up to the span's
    // end. A voice in its release (or fading) renders at every rebuild point of the pool, as
    // its end is only looked for where a piece ends.
    int chunkStart = start;

    // With no voice sounding there is nothing to render or rebuild: only the ticks (the grain
    // clock) move on, in as few steps as they fall.
    while (voicesSilent && chunkStart < end)
    {
        // Silent ticking, with a 1000-sample tick: from a counter at 900 with 512 samples to go,
        // the first step covers 100 samples, and the next step ticks and covers 412.
        if (samplesSinceTick >= samplesPerTick)
            tick (f, m);

        const int n = (int) std::min<int64_t> (end - chunkStart, samplesPerTick - samplesSinceTick);
        setClockSamples (samplesSinceTick + n);
        chunkStart += n;
    }

    while (chunkStart < end)
    {
        if (samplesSinceTick >= samplesPerTick)
        {
            // Before a tick flips the carrier's slot, every voice renders up to here, so no sample
            // before the tick is drawn from the new slot.
            for (int i = 0; i < maxVoices; ++i)
                renderVoiceUpTo (i, chunkStart, chunkStart);

            tick (f, m);
        }

        auto rebuild = [&] (int i)
        {
            // The voice first renders up to here with its old table. It then switches to its other
            // table and builds it from the carrier's current slot at its last pitch.
            renderVoiceUpTo (i, chunkStart, chunkStart);
            auto& voice = voices[(size_t) i];

            if (voice.isSounding())
            {
                voice.flipTable();
                voice.buildPeriodTable (voice.getCurrentTable(), carrier.getCurrentSlot(), carrier, voice.getLastPitch());
            }
        };

        // The voices whose rebuild point this is, in pool order: those of the one group due
        // here (the group of a voice is a self-inverse shuffle of its index mod tableGroups),
        // or, where a very short tick makes offsets coincide, whichever are due.
        int due = 0, dueGroup = 0;

        for (int g = 0; g < tableGroups; ++g)
        {
            if (tableOffsets[(size_t) g] == samplesSinceTick)
            {
                ++due;
                dueGroup = g;
            }
        }

        if (due == 1)
        {
            // The voices of group g are those whose index matches tableGroup (g) modulo
            // tableGroups, because tableGroup undoes itself; the stride visits only those voices.
            for (int i = tableGroup (dueGroup); i < maxVoices; i += tableGroups)
                rebuild (i);
        }
        else if (due > 1)
        {
            // Offsets coincide on short ticks: with a 4-sample tick and 8 groups, (2g + 1) * 4 /
            // 16 gives 0, 0, 1, 1, 2, 2, 3, 3. Two groups are then due at once, so each voice's
            // own offset is checked.
            for (int i = 0; i < maxVoices; ++i)
                if (tableOffset (i) == samplesSinceTick)
                    rebuild (i);
        }

        // The piece ends at the next rebuild point or tick, or at the span's end if that comes
        // first.
        const int n = (int) std::min<int64_t> (end - chunkStart, nextTableRebuild() - samplesSinceTick);

        for (int i = 0; i < maxVoices; ++i)
            if (voices[(size_t) i].isSounding() && voices[(size_t) i].isReleasing())
                renderVoiceUpTo (i, chunkStart + n, chunkStart);

        setClockSamples (samplesSinceTick + n);
        chunkStart += n;
    }

    // Every sounding voice plays: the pool's, and voices outside a shrunken pool while they
    // fade out.
    for (int i = 0; i < maxVoices && ! voicesSilent; ++i)
        renderVoiceUpTo (i, end, end);

    if (filterRuns)
    {
        float* channels[] = { mixL, mixR };
        filter.process (start, end, channels, cutoffBuffer.getChannel (0));

        if (voicesSilent)
            filter.settleTail();
    }
    else if (voicesSilent)
    {
        // silentSpans counts the spans in which neither the voices nor the filter did any work.
        ++silentSpans;
    }

    sampleClock += end - start;
}

//==============================================================================
int SynthEngine::limitedPoolSize() const noexcept
{
    // A voice limit of 0 or below still allows one voice; a limit above maxVoices is capped.
    return voiceLimit < 1 ? 1 : std::min (maxVoices, voiceLimit);
}

int SynthEngine::poolSize() const noexcept
{
    return mono ? 1 : limitedPoolSize();
}

int SynthEngine::getActiveVoiceCount() const noexcept
{
    int count = 0;

    for (auto& voice : voices)
        count += voice.isSounding() ? 1 : 0;

    return count;
}

// Choice order within the limited pool: a voice already sounding this note, then a free voice,
// then the releasing voice with the lowest amp level. If every voice is held, voice 0 is taken.
int SynthEngine::findVoice (int note) const noexcept
{
    const int pool = limitedPoolSize();

    for (int i = 0; i < pool; ++i)
        if (voices[(size_t) i].isSounding() && voices[(size_t) i].getNote() == note)
            return i;

    for (int i = 0; i < pool; ++i)
        if (! voices[(size_t) i].isSounding())
            return i;

    int quietest = -1;

    for (int i = 0; i < pool; ++i)
    {
        const auto& voice = voices[(size_t) i];

        if (voice.isReleasing() && (quietest < 0 || voice.getAmpLevel() < voices[(size_t) quietest].getAmpLevel()))
            quietest = i;
    }

    return quietest >= 0 ? quietest : 0;
}

// Gives the highest pitch-ramp value among the pool's releasing voices, or 0 when none is
// releasing.
float SynthEngine::releasingPitchFloor() const noexcept
{
    const int pool = limitedPoolSize();
    float floor = 0.0f;

    for (int i = 0; i < pool; ++i)
    {
        const auto& voice = voices[(size_t) i];

        if (voice.isSounding() && voice.isReleasing())
            floor = std::max (floor, voice.getPitchRampValue());
    }

    return floor;
}

void SynthEngine::fadeVoicesOutsidePool() noexcept
{
    // Cutting them would click and leave them marked sounding: they fade out and free
    // themselves instead.
    for (int i = poolSize(); i < maxVoices; ++i)
    {
        auto& voice = voices[(size_t) i];

        if (voice.isSounding() && ! voice.isFading())
            voice.startFade();
    }
}

//==============================================================================
void SynthEngine::startNote (int note, float velocity)
{
    if (! prepared)
        return;

    // Both accumulators are brought up to the current sample before the note starts.
    ampAccumulator.decayTo (sampleClock);
    pitchAccumulator.decayTo (sampleClock);

    // The filter LFO fade restarts only for the first held note, or for any note with retrigger
    // on; legato notes leave it running.
    if (heldNotes.isEmpty() || monoRetrigger)
        filterLfoFade.start (1.0f, 0.0f);

    heldNotes.press (note);

    // Grains skipped during silence are built now into both slots, with the formant values of the
    // last tick, so the new voice plays current grains.
    if (carrier.isRebuildPending())
    {
        carrier.buildGrains (0, rebuiltFormantShift, rebuiltFormantModulation);
        carrier.buildGrains (1, rebuiltFormantShift, rebuiltFormantModulation);
        carrier.setRebuildPending (false);
    }

    // Read before the chosen voice restarts, so a releasing voice that is taken over still counts
    // toward the floor.
    const float floor = releasingPitchFloor();
    // Mono always plays voice 0; poly searches the limited pool.
    auto& voice = voices[(size_t) (mono ? 0 : findVoice (note))];

    if (note >= 0 && note < 128)
    {
        const float bend = notePitchBend[(size_t) note];
        voice.setBendTarget (bend);
        // Both the target and the smoothed bend are set, so a new note does not glide from an
        // earlier note's bend.
        voice.setSmoothedBend (bend);
        voice.setPressure (std::max (notePressure[(size_t) note], channelPressure));
    }

    voice.start (note, velocity, floor, carrier);
}

void SynthEngine::noteOff (int note)
{
    heldNotes.release (note);

    // Every sounding voice on this note is released, including a voice outside the pool.
    for (auto& voice : voices)
    {
        if (! voice.isSounding() || voice.getNote() != note)
            continue;

        // With the pedal down, the voice is held by the pedal instead; setSustain (false) lets it
        // go.
        if (sustain)
            voice.holdByPedal();
        else
            voice.noteOff();
    }
}

void SynthEngine::setSustain (bool on)
{
    sustain = on;

    if (! on)
        for (auto& voice : voices)
            voice.pedalUp();
}

// Unlike releaseAllVoices, which fades the voices, this resets every voice at once.
void SynthEngine::allNotesOff()
{
    for (auto& voice : voices)
        voice.reset();

    ampAccumulator.clear();
    pitchAccumulator.clear();
    filterLfoFade.reset();
    filter.reset();
    heldNotes.clear();
    sustain = false;
}

void SynthEngine::releaseAllVoices()
{
    for (auto& voice : voices)
        if (voice.isSounding() && ! voice.isFading())
            voice.startFade();
}

//==============================================================================
void SynthEngine::setPitchWheel (float value)
{
    pitchWheel = value;

    for (auto& voice : voices)
        voice.pitchWheel = value;
}

void SynthEngine::setNotePitchBend (int note, float semitones) noexcept
{
    if (note >= 0 && note < 128)
        notePitchBend[(size_t) note] = semitones;
}

void SynthEngine::setNotePressure (int note, float pressure) noexcept
{
    if (note >= 0 && note < 128)
        notePressure[(size_t) note] = pressure;
}

void SynthEngine::clearMpeNoteTables() noexcept
{
    notePitchBend.fill (0.0f);
    notePressure.fill (0.0f);
    channelPressure = 0.0f;
}

void SynthEngine::setBandLevels (const float* levels, int count)
{
    carrier.setBandLevels (levels, count);
}

void SynthEngine::setKernels (const VoiceKernels* kernels)
{
    carrier.setKernels (kernels);
}

//==============================================================================
void SynthEngine::setParameter (int index, float value)
{
    // NaN or infinity from a host leaves the setting as it was: kept, it would poison
    // smoothed values, envelopes and filters for good.
    if (! std::isfinite (value))
        return;

    // The rack answers first: an index it takes never reaches the engine's own settings.
    if (rack.setParameter (index, value))
        return;

    // Output gain is applied in renderPiece, after the rack.
    if (index == ParamIndex::outputGain)
        outputGain = value;
    else
        applyParameter (index, value);
}

void SynthEngine::applyParameter (int index, float v)
{
    switch (index)
    {
        case ParamIndex::vocShift:   carrier.setVocShift (v); break;
        case ParamIndex::oscFreq:    formantShift = v; break;
        case ParamIndex::oscFreqMod: formantModulation = v; break;
        case ParamIndex::oscTone:    carrier.setTone (v); break;
        case ParamIndex::oscColor:   carrier.setColour (v); break;

        case ParamIndex::filtBypass:
        {
            const bool wasBypassed = filterBypass;
            filterBypass = isOn (v);

            // Only a switch from bypassed to running clears the filter, so state left from before
            // the bypass does not sound.
            if (wasBypassed && ! filterBypass)
                filter.reset();

            break;
        }

        case ParamIndex::filterPass:
            filterType = CarrierFilter::typeForPass (v);
            filter.setType (filterType);
            break;

        case ParamIndex::filterCut: cutoff = v; break;
        case ParamIndex::filterRes: filter.setResonance (CarrierFilter::resonanceScale * v); break;

        // Settings go to every voice in the array, not only to the pool, so a voice that joins a
        // larger pool later already has them.
        case ParamIndex::ampEnvA: for (auto& voice : voices) voice.getAmpEnvelope().setAttackTime (v); break;

        case ParamIndex::ampEnvD:
            // The accumulator gets the same decay time as each voice's envelope.
            ampAccumulator.time = v;
            for (auto& voice : voices)
                voice.getAmpEnvelope().setDecayTime (v);
            break;

        case ParamIndex::ampEnvS:    for (auto& voice : voices) voice.getAmpEnvelope().baseSustain = v; break;
        case ParamIndex::ampEnvR:    for (auto& voice : voices) voice.getAmpEnvelope().setReleaseTime (v); break;
        case ParamIndex::ampEnvSens: for (auto& voice : voices) voice.getAmpEnvelope().velocitySensitivity = v; break;

        case ParamIndex::ampEnvSync:
            ampAccumulator.sync = isOn (v);
            for (auto& voice : voices)
                voice.getAmpEnvelope().setSync (isOn (v));
            break;

        case ParamIndex::pitchEnvAmt: for (auto& voice : voices) voice.pitchEnvDepth = v; break;
        case ParamIndex::pitchEnvAtt: for (auto& voice : voices) voice.getPitchRamp().attackTime = v; break;

        case ParamIndex::pitchEnvTime:
            pitchAccumulator.time = v;
            for (auto& voice : voices)
            {
                voice.getPitchRamp().glideTime = v;
                voice.getPitchRamp().updateCoefficient();
            }
            break;

        case ParamIndex::pitchEnvSens: for (auto& voice : voices) voice.pitchEnvSensitivity = v; break;

        case ParamIndex::pitchEnvSync:
            pitchAccumulator.sync = isOn (v);
            for (auto& voice : voices)
                voice.getPitchRamp().setSync (isOn (v));
            break;

        case ParamIndex::filtLFOAmt:      filterLfo.depth = v; break;
        case ParamIndex::filtLFORate:     filterLfo.setRate (v); break;
        case ParamIndex::filtLFOSync:     filterLfo.setSync (isOn (v)); break;
        case ParamIndex::filtLFOSyncRate: filterLfo.syncIndex = wholeValue (v, 0, Lfo::numSyncRates - 1); break;
        case ParamIndex::filtLFOWave:     filterLfo.wave = wholeValue (v, 0, Lfo::numWaves - 1); break;

        case ParamIndex::filtLFOTime:
            // Times below 1 ms are raised to 1 ms before the coefficient is worked out.
            filterLfoFade.glideTime = std::max (v, 0.001f);
            filterLfoFade.updateCoefficient();
            break;

        // Degrees become cycles: 90 gives 0.25.
        case ParamIndex::filtLFOPhase: filterLfo.phaseOffset = v / 360.0f; break;
        case ParamIndex::filtLFOPW:    filterLfo.symmetry = v; break;

        case ParamIndex::vibAmt:
            vibratoAmount = v;
            // The LFO runs at full depth. The amount reaches the voices as vibratoDepth, and
            // vibratoAmount decides in updateModulation whether vibrato is heard at all.
            vibratoLfo.depth = 1.0f;
            for (auto& voice : voices)
                voice.vibratoDepth = v;
            break;

        case ParamIndex::vibRate:     vibratoLfo.setRate (v); break;
        case ParamIndex::vibSync:     vibratoLfo.setSync (isOn (v)); break;
        case ParamIndex::vibSyncRate: vibratoLfo.syncIndex = wholeValue (v, 0, Lfo::numSyncRates - 1); break;
        case ParamIndex::vibWave:     vibratoLfo.wave = wholeValue (v, 0, Lfo::numWaves - 1); break;

        case ParamIndex::vibTime:
            for (auto& voice : voices)
            {
                voice.getVibratoFade().glideTime = std::max (v, 0.001f);
                voice.getVibratoFade().updateCoefficient();
            }
            break;

        case ParamIndex::vibPhase: vibratoLfo.phaseOffset = v / 360.0f; break;
        case ParamIndex::vibPW:    vibratoLfo.symmetry = v; break;

        case ParamIndex::modWhlVibAmt:
            modWheelVibratoAmount = v;
            for (auto& voice : voices)
                voice.modWheelVibratoDepth = v;
            break;

        case ParamIndex::numUnisonVoices: carrier.setUnisonCount (wholeValue (v, 1, CarrierSource::maxUnison)); break;
        case ParamIndex::unisonDetuneAmt: carrier.setUnisonDetune (v); break;
        case ParamIndex::unisonMode:      carrier.setUnisonMode (wholeValue (v, 0, 1)); break;
        case ParamIndex::unisonPanAmt:    carrier.setUnisonPan (v); break;

        case ParamIndex::numVoices:
            // 0 is kept here and read as one voice by limitedPoolSize; voices above the new pool
            // fade out.
            voiceLimit = wholeValue (v, 0, maxVoices);
            fadeVoicesOutsidePool();
            break;

        case ParamIndex::monoPoly:
            // A value below 0.5 means mono, which leaves a pool of voice 0 alone.
            mono = v < 0.5f;
            fadeVoicesOutsidePool();
            break;

        case ParamIndex::monoRetrigger: monoRetrigger = isOn (v); break;
        case ParamIndex::glide:         for (auto& voice : voices) voice.glideTime = v; break;
        case ParamIndex::bendRange:     for (auto& voice : voices) voice.pitchWheelRange = v; break;

        case ParamIndex::oscTune:
            tuning = v;
            for (auto& voice : voices)
                voice.tuning = v;
            break;

        case ParamIndex::oscTuneFine:
            fineTuning = v;
            for (auto& voice : voices)
                voice.fineTuning = v;
            break;

        case ParamIndex::ampEnvAT: for (auto& voice : voices) voice.aftertouchToSustain = v; break;

        case ParamIndex::vibAT:
            aftertouchVibrato = v;
            for (auto& voice : voices)
                voice.aftertouchToVibrato = v;
            break;

        default: break; // the modulator settings, the MPE switch and unknown indices
    }
}
