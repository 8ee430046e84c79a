#pragma once

#include "EqBandDesign.h"
#include "IFxModule.h"

// The "EQ" rack module: low shelf, two peaks and a high shelf, run in double precision.
// A band is redesigned only when one of its values really changes, and its filter state
// survives the redesign so parameter moves do not click.
class EqModule : public IFxModule
{
public:
    static constexpr int numBands = 4;

    EqModule();

    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override;
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "EQ"; }

    // Sets one band's values; nothing happens when they equal the designed ones.
    void setBand (int band, float freqHz, float gainDb, float q);

    const EqBandCoefficients& getBandCoefficients (int band) const { return bands[band].coefficients; }

private:
    struct Band
    {
        EqBandCoefficients coefficients;
        double s1[2] {}, s2[2] {};
        float freqHz = 1000.0f, gainDb = 0.0f, q = 1.0f;
    };

    void updateBand (int band);
    void clearStates();

    Band bands[numBands];
    float settings[numBands][3];
    double sampleRate = 44100.0;
    bool enabled = false;
};
