/*
 * Checks that button groups take radio group ids from a counter shared across the process, one id
 * per group, with both buttons of a group sharing it. OneChoiceProcessor is a minimal processor
 * whose value tree state holds a single two-choice parameter, mode, on which each group is built.
 */
#include "kit_periphery_fixture.h"

#include <gtest/gtest.h>

namespace
{

class OneChoiceProcessor : public juce::AudioProcessor
{
public:
    // No undo manager is given, and the parameter's two choices, A and B, give each group two
    // buttons.
    OneChoiceProcessor()
        : state (*this, nullptr, "STATE",
                 {std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"mode", 1}, "Mode",
                                                                juce::StringArray{"A", "B"}, 0)})
    {
    }

    const juce::String getName() const override { return "OneChoiceProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

// Its own program, so that no other group has taken an id before.
TEST (ButtonGroupRadioIds, FirstGroupsOfTheProcessCountFrom39680)
{
    OneChoiceProcessor processor;
    jw::ButtonGroup missing (processor.state, "nothing", "Nothing");
    jw::ButtonGroup first (processor.state, "mode", "Mode");
    jw::ButtonGroup second (processor.state, "mode", "Mode");

    // The group named missing, built on an id the state lacks, is made first, yet first still gets
    // 39680. So a group without a parameter takes no id, and second then gets the next one.
    EXPECT_EQ (first.buttons[0]->getRadioGroupId(), 39680);
    EXPECT_EQ (first.buttons[1]->getRadioGroupId(), 39680);
    EXPECT_EQ (second.buttons[0]->getRadioGroupId(), 39681);
}

} // namespace
