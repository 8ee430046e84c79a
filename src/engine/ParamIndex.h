#pragma once

// The 142 parameter indices, in table order: every part of the plug-in (the block processing,
// the engine, the effect modules, the editor) addresses a parameter by one of these. Each name
// is its parameter ID with a lower-case first letter.
namespace ParamIndex
{
    enum : int
    {
        // The modulator analyser's settings, which the block processing reads itself (2 is the engine's).
        vocAtt = 0, vocRel, vocShift, vocEmph, vocGate, vocFreeze, vocMon, vocInGain, vocLowCut, vocSource,
        seqSync, seqSpeed, seqSyncSpd, seqTrigger,

        // The carrier, its filter, the voices and the output gain: the synthesis engine's.
        oscFreq, oscFreqMod, oscTone, oscColor, filtBypass, filterPass, filterCut, filterRes, ampEnvA, ampEnvD,
        ampEnvS, ampEnvR, ampEnvSens, ampEnvSync, outputGain, pitchEnvAmt, pitchEnvAtt, pitchEnvTime,
        pitchEnvSens, pitchEnvSync, filtLFOAmt, filtLFORate, filtLFOSync, filtLFOSyncRate, filtLFOWave,
        filtLFOTime, filtLFOPhase, filtLFOPW, vibAmt, vibRate, vibSync, vibSyncRate, vibWave, vibTime,
        vibPhase, vibPW, modWhlVibAmt, numUnisonVoices, unisonDetuneAmt, unisonMode, unisonPanAmt, numVoices,
        monoPoly, monoRetrigger, glide, bendRange, oscTune, oscTuneFine,

        // The effect modules, a block each, every block starting with the module's enable switch.
        chorusEnable, chorusWetDry, chorusIntensity,
        echoEnable, echoWetDry, echoLinked, echoPingPong, echoTempoSync, echoFeedback, echoFreeL, echoFreeR,
        echoSyncL, echoSyncR, echoFeedbackLP, echoFeedbackHP, echoFilterEnable,
        reverbEnable, reverbWetDry, reverbRoomSize, reverbDamping, reverbWidth,
        waveshaperEnable, waveshaperCurve, waveshaperDrive, waveshaperBias, waveshaperLevel, waveshaperMix,
        compressorEnable, compressorThreshold, compressorRatio, compressorAttack, compressorRelease,
        compressorMakeup,
        djFilterEnable, djFilterFrequency, djFilterResonance,
        eqEnable, eqLsFreq, eqLsGain, eqLsQ, eqB1Freq, eqB1Gain, eqB1Q, eqB2Freq, eqB2Gain, eqB2Q, eqHsFreq,
        eqHsGain, eqHsQ,
        vowelEnable, vowelMorph, vowelShift, vowelSharp, vowelLfoRate, vowelLfoDepth, vowelMix, vowelLfoWave,
        vowelLfoSync, vowelLfoSyncRt, vowelLfoTime, vowelLfoPhase, vowelLfoPW,
        exciterEnable, exciterTune, exciterDrive, exciterTimbre, exciterDensity, exciterAmount,
        bassEnable, bassFreq, bassSub, bassDrive, bassPunch, bassAmount,
        limiterEnable, limiterDrive, limiterRelease,

        // The MPE switch (the processor's), then two more of the engine's.
        mpeEnable, ampEnvAT, vibAT
    };
}

