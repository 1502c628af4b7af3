#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

#include "Engine.h"
#include "StateRestoreReport.h"

// The `weight` parameter: the framework's float parameter, except that a value that is not a finite
// number leaves the weight as it was, whichever route it comes by (a host's automation or patch
// message, the editor, the parameter's own setters).
class WeightParameter final : public juce::RangedAudioParameter
{
public:
    WeightParameter();

    float get() const noexcept;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    // Holds the value and makes every conversion, so that finite values behave exactly as before.
    juce::AudioParameterFloat plain;
    const juce::AudioProcessorParameter& plainParameter() const noexcept { return plain; }
    juce::AudioProcessorParameter& plainParameter() noexcept { return plain; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WeightParameter)
};

// The audio processor every deliverable wraps: declares the buses, owns the `weight` parameter and
// the DSP engine, runs every block through the engine in place, publishes the meters the editor
// polls, and saves and restores the state block.
class QuibProcessor : public juce::AudioProcessor, public StateRestoreReport
{
public:
    QuibProcessor();
    ~QuibProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // Only single precision is offered; the base's double-precision forms stay as they are.
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool lastStateRestored() const noexcept override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState parameterState;

    // Meters, written by the audio thread after every block and polled by the editor.
    std::atomic<float> meterGainReductionDb{0.0f};
    std::atomic<float> meterPeriodMs{20.0f};
    std::atomic<int32_t> meterBlockCount{0};
    std::atomic<float> meterPeak{0.0f};
    std::atomic<int32_t> meterOnsetCount{0};

    std::atomic<float>* weightParam = nullptr;

    std::atomic<uint64_t> noiseSeedRequested{0};
    uint64_t noiseSeedApplied = 0;

    quib::Engine engine;

    // What the engine has learned, as state saving reads it.
    std::atomic<double> publishedPartLevelDb{0.0};
    std::atomic<double> publishedPartSeconds{0.0};
    std::atomic<double> publishedPartMatchDb{0.0};

    // Restored learned values waiting for the audio thread.
    std::atomic<double> pendingPartLevelDb{0.0};
    std::atomic<double> pendingPartSeconds{0.0};
    std::atomic<double> pendingPartMatchDb{0.0};
    std::atomic<bool> restorePending{false};

    // Whether the last setStateInformation took its block.
    std::atomic<bool> stateRestored{false};

private:
    void passThroughInTime (juce::AudioBuffer<float>& buffer);
    uint64_t readSeedFromState();
    void takeRestore();
    double clampedWeight() const;
    void clearSurplusOutputs (juce::AudioBuffer<float>& buffer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuibProcessor)
};
