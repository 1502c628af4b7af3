#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "StateBlock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace
{
const juce::Identifier noiseSeedId{"noiseSeed"};
const char* const partLevelKey = "partLevelDb";
const char* const partSecondsKey = "partSeconds";
const char* const partMatchKey = "partMatchDb";

// Engine latency at 44100 Hz, reported until the first prepare tells the real rate.
constexpr int initialLatencySamples = 265;

// Reads leading decimal digits after optional white space; stops at the first other character.
// The processor only ever writes plain numerals; a value past 2^64 - 1 saturates.
uint64_t parseSeed (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    uint64_t value = 0;
    for (; p.isDigit(); ++p)
    {
        const auto digit = static_cast<uint64_t> (*p - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// The framework's number reader sums an exponent's digits in an int, which overflows (undefined
// behaviour, then any value at all) on a long run of them. Past nine digits the number is infinite
// or zero whatever they are, so a longer run is cut to nine nines before the text is read.
// A learned value as it was saved. The framework's number reader drops digits past about the
// fifteenth, so the value read back would differ from the one saved and the next save would write
// other bytes; the standard library's reader is exact. Text it does not take whole, or that is no
// finite number, is read as the framework reads it.
double readLearnedValue (const juce::XmlElement& element, const char* attribute, double fallback)
{
    const auto framework = element.getDoubleAttribute (attribute, fallback);
    if (!element.hasAttribute (attribute))
        return framework;
    const auto text = element.getStringAttribute (attribute).trim().toStdString();
    const char* first = text.data();
    const char* const last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value);
    return error == std::errc() && end == last && std::isfinite (value) ? value : framework;
}

void boundExponent (juce::XmlElement& element, const juce::String& attribute)
{
    const auto text = element.getStringAttribute (attribute);
    auto p = text.getCharPointer();
    int index = 0;
    auto next = [&]
    {
        ++p;
        ++index;
    };

    // The reader's grammar: spaces, a sign, digits with at most one point, then the exponent.
    while (juce::CharacterFunctions::isWhitespace (*p))
        next();
    if (*p == '-' || *p == '+')
        next();
    bool point = false;
    while (juce::CharacterFunctions::isDigit (*p) || (*p == '.' && !point))
    {
        point = point || *p == '.';
        next();
    }
    if (*p != 'e' && *p != 'E')
        return;
    next();
    if (*p == '-' || *p == '+')
        next();

    const int start = index;
    int significant = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        if (significant > 0 || *p != '0')
            ++significant;
        next();
    }
    if (significant > 9)
        element.setAttribute (attribute, text.replaceSection (start, index - start, "999999999"));
}

// The framework's snapping takes an infinite value to an end of the range, before any setter can
// tell it from 0 or 100; here it snaps to NaN instead, which the weight's setValue refuses. Finite
// values snap exactly as the framework snaps them.
juce::NormalisableRange<float> weightRange()
{
    const juce::NormalisableRange<float> framework (0.0f, 100.0f, 0.1f);
    using Remap = juce::NormalisableRange<float>::ValueRemapFunction;
    juce::NormalisableRange<float> range (framework.start, framework.end, Remap{}, Remap{},
                                          [framework] (float, float, float value)
                                          {
                                              return std::isfinite (value)
                                                         ? framework.snapToLegalValue (value)
                                                         : std::numeric_limits<float>::quiet_NaN();
                                          });
    range.interval = framework.interval; // the value's text and the step count read it
    return range;
}
} // namespace

WeightParameter::WeightParameter()
    : RangedAudioParameter (juce::ParameterID{"weight", 1}, "Weight"),
      plain (juce::ParameterID{"weight", 1}, "Weight", weightRange(), 30.0f,
             juce::AudioParameterFloatAttributes())
{
}

float WeightParameter::get() const noexcept
{
    return plain.get();
}

const juce::NormalisableRange<float>& WeightParameter::getNormalisableRange() const
{
    return plain.range;
}

float WeightParameter::getValue() const
{
    return plainParameter().getValue();
}

void WeightParameter::setValue (float newValue)
{
    if (std::isfinite (newValue))
        plainParameter().setValue (newValue);
}

float WeightParameter::getDefaultValue() const
{
    return plainParameter().getDefaultValue();
}

int WeightParameter::getNumSteps() const
{
    return plainParameter().getNumSteps();
}

juce::String WeightParameter::getText (float normalisedValue, int maximumLength) const
{
    return plainParameter().getText (normalisedValue, maximumLength);
}

float WeightParameter::getValueForText (const juce::String& text) const
{
    return plainParameter().getValueForText (text);
}

QuibProcessor::QuibProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, "STATE", createParameterLayout())
{
    weightParam = parameterState.getRawParameterValue ("weight");
    noiseSeedRequested.store (readSeedFromState());
    setLatencySamples (initialLatencySamples);
}

QuibProcessor::~QuibProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuibProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<WeightParameter>());
    return layout;
}

const juce::String QuibProcessor::getName() const
{
    return "Quib";
}

double QuibProcessor::clampedWeight() const
{
    const auto raw = weightParam->load();
    if (std::isnan (raw))
        return engine.weightTarget; // keep what is in use rather than hand the engine a NaN
    return static_cast<double> (juce::jlimit (0.0f, 100.0f, raw));
}

void QuibProcessor::prepareToPlay (double sampleRate, int)
{
    noiseSeedApplied = noiseSeedRequested.load();
    engine.setNoiseSeed (noiseSeedApplied);

    const auto weight = clampedWeight();
    if (weight != engine.weightTarget)
        engine.setWeightTarget (weight);

    engine.prepare (sampleRate);
    takeRestore();
    setLatencySamples (engine.latencySamples);
}

void QuibProcessor::releaseResources()
{
}

void QuibProcessor::clearSurplusOutputs (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < numChannels)
            buffer.clear (channel, 0, buffer.getNumSamples());
}

void QuibProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    clearSurplusOutputs (buffer);

    takeRestore();

    const auto requestedSeed = noiseSeedRequested.load();
    if (requestedSeed != noiseSeedApplied)
    {
        noiseSeedApplied = requestedSeed;
        engine.setNoiseSeed (noiseSeedApplied);
    }

    const auto weight = clampedWeight();
    if (weight != engine.weightTarget)
        engine.setWeightTarget (weight);

    const auto numSamples = buffer.getNumSamples();
    const auto engineChannels =
        std::min ({getTotalNumInputChannels(), getTotalNumOutputChannels(), buffer.getNumChannels()});
    engine.process (buffer.getArrayOfWritePointers(), engineChannels, numSamples, nullptr);

    publishedPartLevelDb.store (engine.partLevelDb, std::memory_order_relaxed);
    publishedPartSeconds.store (engine.partSeconds, std::memory_order_relaxed);
    publishedPartMatchDb.store (engine.partMatchDb, std::memory_order_relaxed);

    meterGainReductionDb.store (engine.blockMaxGr, std::memory_order_relaxed);
    engine.blockMaxGr = 0.0f;
    meterPeriodMs.store (static_cast<float> (engine.periodSamples / engine.sampleRate * 1000.0),
                         std::memory_order_relaxed);
    meterOnsetCount.store (engine.onsetCount, std::memory_order_relaxed);

    float blockPeak = 0.0f;
    const auto outputChannels = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int channel = 0; channel < outputChannels && numSamples > 0; ++channel)
    {
        const auto range =
            juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel), numSamples);
        blockPeak = std::max (blockPeak, std::max (std::abs (range.getStart()), std::abs (range.getEnd())));
    }
    if (blockPeak > meterPeak.load (std::memory_order_relaxed))
        meterPeak.store (blockPeak, std::memory_order_relaxed);

    meterBlockCount.fetch_add (1, std::memory_order_relaxed);
}

void QuibProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    clearSurplusOutputs (buffer);
    passThroughInTime (buffer);
}

void QuibProcessor::passThroughInTime (juce::AudioBuffer<float>& buffer)
{
    // The delay lines keep running while nothing is processed, so the output stays in time with the
    // reported latency and carries on seamlessly into the next processed block.
    auto* outputBus = getBus (false, 0);
    const int busChannels = outputBus != nullptr ? outputBus->getNumberOfChannels() : 0;
    const int firstChannel = outputBus != nullptr ? getChannelIndexInProcessBlockBuffer (false, 0, 0) : 0;
    const int available = std::max (0, buffer.getNumChannels() - firstChannel);
    const int numChannels = std::min ({busChannels, 2, available});

    float* channels[2] = {nullptr, nullptr};
    for (int k = 0; k < numChannels; ++k)
        channels[k] = buffer.getWritePointer (firstChannel + k);

    const auto latency = engine.latencySamples;
    auto write = engine.writeIndex;
    for (int j = 0; j < buffer.getNumSamples(); ++j)
    {
        const auto read = write == latency ? 0 : write + 1;
        for (int k = 0; k < numChannels; ++k)
        {
            auto& line = engine.delayLines[static_cast<size_t> (k)];
            line[static_cast<size_t> (write)] = channels[k][j];
            channels[k][j] = line[static_cast<size_t> (read)];
        }
        write = read;
    }
    engine.writeIndex = write;

    meterGainReductionDb.store (0.0f, std::memory_order_relaxed);
    meterBlockCount.fetch_add (1, std::memory_order_relaxed);
}

bool QuibProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

double QuibProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool QuibProcessor::acceptsMidi() const
{
    return false;
}
bool QuibProcessor::producesMidi() const
{
    return false;
}
bool QuibProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* QuibProcessor::createEditor()
{
    return new QuibEditor (*this);
}

bool QuibProcessor::hasEditor() const
{
    return true;
}
int QuibProcessor::getNumPrograms()
{
    return 1;
}
int QuibProcessor::getCurrentProgram()
{
    return 0;
}
void QuibProcessor::setCurrentProgram (int)
{
}
const juce::String QuibProcessor::getProgramName (int)
{
    return {};
}
void QuibProcessor::changeProgramName (int, const juce::String&)
{
}

void QuibProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameterState.copyState();
    const auto xml = state.createXml();
    if (xml == nullptr)
        return;

    const auto seconds = publishedPartSeconds.load (std::memory_order_relaxed);
    if (seconds > 0.0)
    {
        xml->setAttribute (partLevelKey, publishedPartLevelDb.load (std::memory_order_relaxed));
        xml->setAttribute (partSecondsKey, seconds);
        xml->setAttribute (partMatchKey, publishedPartMatchDb.load (std::memory_order_relaxed));
    }

    destData.reset();
    copyXmlToBinary (*xml, destData);
}

void QuibProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    stateRestored.store (false);
    const auto xml = quib::readStateBlock (data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (parameterState.state.getType().toString()))
        return;

    for (auto* key : {partLevelKey, partSecondsKey, partMatchKey})
        boundExponent (*xml, key);
    const auto seconds = readLearnedValue (*xml, partSecondsKey, 0.0);
    if (seconds > 0.0)
    {
        const auto level = readLearnedValue (*xml, partLevelKey, -18.0);
        const auto match = readLearnedValue (*xml, partMatchKey, 0.0);
        pendingPartLevelDb.store (level, std::memory_order_relaxed);
        pendingPartSeconds.store (seconds, std::memory_order_relaxed);
        pendingPartMatchDb.store (match, std::memory_order_relaxed);
        restorePending.store (true, std::memory_order_release);

        publishedPartLevelDb.store (level, std::memory_order_relaxed);
        publishedPartSeconds.store (seconds, std::memory_order_relaxed);
        publishedPartMatchDb.store (match, std::memory_order_relaxed);
    }

    xml->removeAttribute (partLevelKey);
    xml->removeAttribute (partSecondsKey);
    xml->removeAttribute (partMatchKey);

    // A parameter value that is not a finite number would reach the host and the editor as NaN;
    // without it the framework takes the parameter's default. The framework finds a parameter's value
    // on any child carrying its id, whatever the child's tag; other children are kept as they came.
    for (auto* child : xml->getChildIterator())
    {
        if (parameterState.getParameter (child->getStringAttribute ("id")) == nullptr ||
            !child->hasAttribute ("value"))
            continue;
        boundExponent (*child, "value");
        if (!std::isfinite (child->getDoubleAttribute ("value")))
            child->removeAttribute ("value");
    }

    parameterState.replaceState (juce::ValueTree::fromXml (*xml));
    noiseSeedRequested.store (readSeedFromState());
    stateRestored.store (true);
}

bool QuibProcessor::lastStateRestored() const noexcept
{
    return stateRestored.load();
}

uint64_t QuibProcessor::readSeedFromState()
{
    const auto& stored = parameterState.state.getProperty (noiseSeedId);
    if (stored.isString() && stored.toString().isNotEmpty())
        return parseSeed (stored.toString());

    auto& random = juce::Random::getSystemRandom();
    const auto high = static_cast<uint32_t> (random.nextInt());
    const auto low = static_cast<uint32_t> (random.nextInt());
    const auto seed = (static_cast<uint64_t> (high) << 32) | low;
    parameterState.state.setProperty (noiseSeedId, juce::String (seed), nullptr);
    return seed;
}

void QuibProcessor::takeRestore()
{
    if (restorePending.exchange (false, std::memory_order_acquire))
        engine.restoreLearned (pendingPartLevelDb.load (std::memory_order_relaxed),
                               pendingPartSeconds.load (std::memory_order_relaxed),
                               pendingPartMatchDb.load (std::memory_order_relaxed));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuibProcessor();
}
