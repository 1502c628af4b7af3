/*
 * Tests jw::ButtonGroup, which makes one radio art button per choice of a parameter in an
 * AudioProcessorValueTreeState and keeps the buttons and the parameter in step. ChoiceProcessor
 * supplies a choice parameter, "mode" (Soft, Firm, Hard, default index 1), and a float parameter,
 * "gain". The fixture skins the group, renders it and reads each button's pixels to see which one
 * looks on. Clicks go through triggerClick and the message loop. Host changes go through
 * setValueNotifyingHost and are checked immediately after. Tables cover showParameterValue's index
 * range, layout remainders, and groups built on a missing or non-choice parameter.
 */
#include "kit_periphery_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

namespace
{

// A processor holding one choice parameter and one float parameter.
class ChoiceProcessor : public juce::AudioProcessor
{
public:
    // The state is built from the processor with the layout below, so both parameters belong to
    // this processor.
    ChoiceProcessor() : state (*this, nullptr, "STATE", makeLayout()) {}

    // IDs have version 1. "mode" starts on index 1, and "gain" spans 0 to 1 starting at 0.5.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID{"mode", 1}, "Mode", juce::StringArray{"Soft", "Firm", "Hard"}, 1));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"gain", 1}, "Gain", 0.0f,
                                                                 1.0f, 0.5f));
        return layout;
    }

    // The remaining overrides are empty stubs: the tests need parameters, not audio.
    const juce::String getName() const override { return "ChoiceProcessor"; }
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

    // The cast relies on "mode" being the choice parameter added in makeLayout.
    int modeIndex() const
    {
        return static_cast<juce::AudioParameterChoice*> (state.getParameter ("mode"))->getIndex();
    }

    // Converts the index to the normalised range first. With three choices, index 0 maps to 0 and
    // index 2 to 1. The value is then set the way host automation would set it.
    void setModeFromHost (int index)
    {
        auto* parameter = state.getParameter ("mode");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
    }

    juce::AudioProcessorValueTreeState state;
};

// Reads toggle states in button order, apart from anything painted.
std::vector<bool> toggles (const jw::ButtonGroup& group)
{
    std::vector<bool> on;
    for (auto* button : group.buttons)
        on.push_back (button->getToggleState());
    return on;
}

class ButtonGroupBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Off frame dark, on frame bright: the rendered group shows which button is on.
        rig.addPicture ("button1x_png", kitperiphery::stripImage ({offColour, onColour}, 10, 10));
        // The skin is set before the size, and both happen after the group's constructor has made
        // its buttons.
        group.setSkin (&rig.build());
        group.setSize (300, 40);
    }

    /** Which buttons look on, read from the rendered group at each button's left edge. */
    std::vector<bool> drawnOn()
    {
        const juce::Image image = kitperiphery::render (group);
        std::vector<bool> on;
        for (auto* button : group.buttons)
        {
            // A 3-pixel inset from each button's top-left lands inside its frame. With the group
            // 300 wide, the three buttons start at x 0, 100 and 200.
            const auto at = button->getBounds().getTopLeft() + juce::Point<int> (3, 3);
            const juce::Colour c = image.getPixelAt (at.x, at.y);
            // Any colour other than the two frame colours means no art frame was drawn at that
            // point.
            EXPECT_TRUE (c == onColour || c == offColour) << "art frame expected at " << at.toString();
            on.push_back (c == onColour);
        }
        return on;
    }

    /** Clicks as a screen reader's press does, through the message loop. The
        button then shows pressed until it has been painted once and its
        release timer has run, so let both happen before looking. */
    void clickAndSettle (int index)
    {
        // triggerClick sets the parameter through the message loop, so the first wait runs the
        // loop until the mode index changes.
        auto* mm = juce::MessageManager::getInstance();
        const int before = processor.modeIndex();
        group.buttons[index]->triggerClick();

        // One 3-second deadline covers both waits, so a change that never comes fails the test
        // instead of hanging it.
        const auto deadline = juce::Time::getMillisecondCounter() + 3000;
        while (processor.modeIndex() == before && juce::Time::getMillisecondCounter() < deadline)
            mm->runDispatchLoopUntil (10);

        // One paint, which the button needs before it can release, as described above.
        kitperiphery::render (group);
        auto released = [this]
        {
            for (auto* button : group.buttons)
                if (button->getState() != juce::Button::buttonNormal)
                    return false;
            return true;
        };
        while (!released() && juce::Time::getMillisecondCounter() < deadline)
            mm->runDispatchLoopUntil (10);
    }

    // Two clearly different colours, so drawnOn can tell an on frame from an off frame by exact
    // equality.
    const juce::Colour offColour = juce::Colours::darkgrey;
    const juce::Colour onColour = juce::Colours::orange;
    kitperiphery::SkinRig rig;
    // The processor is declared before the group because the group's initialiser reads
    // processor.state. It is also destroyed after the group.
    ChoiceProcessor processor;
    jw::ButtonGroup group{processor.state, "mode", "Mode"};
};

// Outer buttons join only on their inner side and the middle one on both. Every button shares one
// radio group ID, is visible, belongs to the group and uses the rig's skin.
TEST_F (ButtonGroupBinding, BuildsOneRadioButtonPerChoice)
{
    ASSERT_EQ (group.buttons.size(), 3);
    EXPECT_EQ (group.parameter, processor.state.getParameter ("mode"));
    EXPECT_NE (group.attachment, nullptr);
    EXPECT_EQ (group.getTitle(), "Mode");
    EXPECT_EQ (group.getDescription(), "Mode");
    EXPECT_TRUE (group.isFocusContainer());
    EXPECT_FALSE (group.isKeyboardFocusContainer());

    const char* names[] = {"Soft", "Firm", "Hard"};
    const int edges[] = {juce::Button::ConnectedOnRight,
                         juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                         juce::Button::ConnectedOnLeft};
    for (int j = 0; j < 3; ++j)
    {
        auto* button = group.buttons[j];
        EXPECT_EQ (button->getButtonText(), names[j]);
        EXPECT_EQ (button->getTitle(), names[j]);
        EXPECT_EQ (button->getDescription(), juce::String ("Mode: ") + names[j]);
        EXPECT_TRUE (button->getClickingTogglesState());
        EXPECT_EQ (button->getRadioGroupId(), group.buttons[0]->getRadioGroupId());
        EXPECT_EQ (button->getConnectedEdgeFlags(), edges[j]);
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getParentComponent(), &group);
        EXPECT_EQ (button->skin, &rig.skin);
    }
    EXPECT_GE (group.buttons[0]->getRadioGroupId(), 0x9b00);
}

// The default index of 1 shows as Firm, both in the toggle states and in the painted frames.
TEST_F (ButtonGroupBinding, StartsFromTheParametersValue)
{
    EXPECT_EQ (toggles (group), (std::vector<bool>{false, true, false}));
    EXPECT_EQ (drawnOn(), (std::vector<bool>{false, true, false}));
}

// Clicking index 2 and then index 0 moves both the parameter and the drawing.
TEST_F (ButtonGroupBinding, ClickSetsTheParameter)
{
    clickAndSettle (2);
    EXPECT_EQ (processor.modeIndex(), 2);
    EXPECT_EQ (toggles (group), (std::vector<bool>{false, false, true}));
    EXPECT_EQ (drawnOn(), (std::vector<bool>{false, false, true}));

    clickAndSettle (0);
    EXPECT_EQ (processor.modeIndex(), 0);
    EXPECT_EQ (drawnOn(), (std::vector<bool>{true, false, false}));
}

// Host changes reach the buttons synchronously. Setting their toggles must not write a value back
// to the parameter.
TEST_F (ButtonGroupBinding, ParameterChangesSetTheButtons)
{
    processor.setModeFromHost (0);
    EXPECT_EQ (toggles (group), (std::vector<bool>{true, false, false}));
    EXPECT_EQ (drawnOn(), (std::vector<bool>{true, false, false}));

    processor.setModeFromHost (2);
    EXPECT_EQ (toggles (group), (std::vector<bool>{false, false, true}));
    EXPECT_EQ (drawnOn(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ (processor.modeIndex(), 2) << "showing the value does not feed back";
}

// value is a choice index as a float. on is the index expected to be lit.
struct ShowCase
{
    float value;
    int on; // -1: none
};

void PrintTo (const ShowCase& c, std::ostream* os)
{
    *os << c.value;
}

class ButtonGroupShow : public ButtonGroupBinding, public ::testing::WithParamInterface<ShowCase>
{
};

// The parameter starts at index 1, so a -1 row expects every toggle cleared, not the old button
// kept.
TEST_P (ButtonGroupShow, TurnsOnTheNearestButton)
{
    group.showParameterValue (GetParam().value);
    std::vector<bool> expected (3, false);
    if (GetParam().on >= 0)
        expected[static_cast<size_t> (GetParam().on)] = true;
    EXPECT_EQ (toggles (group), expected) << GetParam().value;
    EXPECT_EQ (processor.modeIndex(), 1) << "the parameter is left alone";
}

// Halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2, while -0.4 gives 0.
// Indices of 3 or above, -1, NaN, infinities and magnitudes too large for an int light no button.
INSTANTIATE_TEST_SUITE_P (Table, ButtonGroupShow,
                          ::testing::Values (ShowCase{0.0f, 0}, ShowCase{1.5f, 2}, ShowCase{2.5f, 2},
                                             ShowCase{0.5f, 0}, ShowCase{-0.4f, 0}, ShowCase{7.0f, -1},
                                             ShowCase{3.0f, -1}, ShowCase{-1.0f, -1},
                                             ShowCase{std::numeric_limits<float>::quiet_NaN(), -1},
                                             ShowCase{std::numeric_limits<float>::infinity(), -1},
                                             ShowCase{4294967296.0f, -1}, ShowCase{-4294967296.0f, -1},
                                             ShowCase{8589934593.0f, -1}, ShowCase{2147483648.0f, -1},
                                             ShowCase{std::numeric_limits<float>::max(), -1},
                                             ShowCase{std::numeric_limits<float>::lowest(), -1}));

struct LayoutCase
{
    int width;
    int height;
    bool vertical;
    std::vector<juce::Rectangle<int>> bounds;
};

void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.width << " x " << c.height << (c.vertical ? ", vertical" : "");
}

// The bounds in the table are relative to the group, so the group's position of (5, 7) must not
// show in them.
class ButtonGroupLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (ButtonGroupLayout, SharesTheSpaceWithTheRemainderLast)
{
    ChoiceProcessor processor;
    jw::ButtonGroup group (processor.state, "mode", "Mode");
    group.setTopLeftPosition (5, 7);
    group.setSize (GetParam().width, GetParam().height);
    if (GetParam().vertical)
        group.setVertical (true);

    ASSERT_EQ (group.buttons.size(), 3);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ (group.buttons[j]->getBounds(), GetParam().bounds[static_cast<size_t> (j)])
            << "button " << j;
}

// Each button gets the size divided by 3, and the last one takes the remainder: 100 / 3 gives 33,
// 33 and 34. A 40 x 100 group stacks its buttons without setVertical. A 40 x 40 group stays in a
// row. A 0 x 0 group gives empty bounds.
INSTANTIATE_TEST_SUITE_P (
    Table, ButtonGroupLayout,
    ::testing::Values (LayoutCase{100, 40, false, {{0, 0, 33, 40}, {33, 0, 33, 40}, {66, 0, 34, 40}}},
                       LayoutCase{40, 100, false, {{0, 0, 40, 33}, {0, 33, 40, 33}, {0, 66, 40, 34}}},
                       LayoutCase{40, 40, false, {{0, 0, 13, 40}, {13, 0, 13, 40}, {26, 0, 14, 40}}},
                       LayoutCase{100, 40, true, {{0, 0, 100, 13}, {0, 13, 100, 13}, {0, 26, 100, 14}}},
                       LayoutCase{2, 10, false, {{0, 0, 2, 3}, {0, 3, 2, 3}, {0, 6, 2, 4}}},
                       LayoutCase{0, 0, false, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}));

// After the vertical setting is turned off, the 100 x 40 group lays out in a row again, with the
// last button at x 66, 34 wide.
TEST (ButtonGroup, VerticalCanBeUndone)
{
    ChoiceProcessor processor;
    jw::ButtonGroup group (processor.state, "mode", "Mode");
    group.setSize (100, 40);
    group.setVertical (true);
    group.setVertical (false);
    EXPECT_EQ (group.buttons[2]->getBounds(), juce::Rectangle<int> (66, 0, 34, 40));
}

// The group for the missing parameter has no parameter, no buttons and no attachment, yet it keeps
// its title and still takes layout and value calls. Its neighbours' radio IDs differ by exactly 1,
// so it used no ID.
TEST (ButtonGroup, UnknownParameterGivesAnEmptyGroupAndTakesNoId)
{
    ChoiceProcessor processor;
    jw::ButtonGroup before (processor.state, "mode", "Mode");
    jw::ButtonGroup missing (processor.state, "nothing", "Nothing");
    jw::ButtonGroup after (processor.state, "mode", "Mode");

    EXPECT_EQ (missing.parameter, nullptr);
    EXPECT_TRUE (missing.buttons.isEmpty());
    EXPECT_EQ (missing.attachment, nullptr);
    EXPECT_EQ (missing.getTitle(), "Nothing");
    missing.setSize (100, 40);
    missing.setVertical (true);
    missing.showParameterValue (1.0f);

    EXPECT_EQ (after.buttons[0]->getRadioGroupId(), before.buttons[0]->getRadioGroupId() + 1);
}

// "gain" has no choice strings, so the group makes no buttons. It still binds the parameter and an
// attachment, and a value change then adds no buttons.
TEST (ButtonGroup, ParameterWithoutValueStringsGivesNoButtonsButStaysBound)
{
    ChoiceProcessor processor;
    jw::ButtonGroup group (processor.state, "gain", "Gain");
    EXPECT_NE (group.parameter, nullptr);
    EXPECT_TRUE (group.buttons.isEmpty());
    EXPECT_NE (group.attachment, nullptr);

    auto* gain = processor.state.getParameter ("gain");
    gain->setValueNotifyingHost (0.9f);
    EXPECT_TRUE (group.buttons.isEmpty());
}

// Help text set on the group is copied to every button.
TEST (ButtonGroup, HelpTextReachesEveryButton)
{
    ChoiceProcessor processor;
    jw::ButtonGroup group (processor.state, "mode", "Mode");
    group.setHelpText ("How hard it squeezes");
    EXPECT_EQ (group.getHelpText(), "How hard it squeezes");
    for (auto* button : group.buttons)
        EXPECT_EQ (button->getHelpText(), "How hard it squeezes");
}

// The second host change comes after the group is destroyed. The parameter still takes the value.
TEST (ButtonGroup, OutlivedByItsParameter)
{
    // Parameter changes after the group is gone must not reach it.
    ChoiceProcessor processor;
    {
        jw::ButtonGroup group (processor.state, "mode", "Mode");
        processor.setModeFromHost (2);
    }
    processor.setModeFromHost (0);
    EXPECT_EQ (processor.modeIndex(), 0);
}

} // namespace
