#pragma once

// Helpers shared by the processor and state suites.
#include "PluginProcessor.h"

#include <memory>
#include <string>
#include <vector>

namespace quibtest
{
inline std::unique_ptr<QuibProcessor> makeProcessor (double sampleRate = 48000.0, int blockSize = 512)
{
    auto processor = std::make_unique<QuibProcessor>();
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

inline void setWeight (QuibProcessor& processor, float weight)
{
    auto* parameter = processor.parameterState.getParameter ("weight");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (weight));
}

inline juce::MemoryBlock saveState (QuibProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A state block in the framework's binary form around the given bytes, which need not be valid
// text: magic number, the length of the text, the text and a closing zero.
inline juce::MemoryBlock stateBlockAround (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

// A fresh processor's state block with learned values added, as a processor that had learned saves it.
inline juce::MemoryBlock stateWithPart (double levelDb, double seconds, double matchDb)
{
    QuibProcessor source;
    auto block = saveState (source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    xml->setAttribute ("partLevelDb", levelDb);
    xml->setAttribute ("partSeconds", seconds);
    xml->setAttribute ("partMatchDb", matchDb);
    block.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// A bass-like test program: a decaying 55 Hz tone restarting every quarter second.
inline float bassSample (int64_t n, double sampleRate)
{
    const auto period = static_cast<int64_t> (sampleRate / 4);
    const auto t = static_cast<double> (n % period) / sampleRate;
    return static_cast<float> (0.5 * std::exp (-4.0 * t) *
                               std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t));
}

inline void fillBass (juce::AudioBuffer<float>& buffer, int64_t start, double sampleRate)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            buffer.setSample (c, j, bassSample (start + j, sampleRate) * (c == 0 ? 1.0f : 0.8f));
}
} // namespace quibtest
