// Quib.clap given what a corrupt or hostile session can hold: state blocks that are not well-formed,
// nested far too deep for a small loading thread, and sample rates no host runs at. Every call must
// answer, refuse, and leave the instance as it was.
#include <gtest/gtest.h>

#include "HostileStateBlocks.h"
#include "clap_test_audio.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>

using namespace clapTest;

namespace
{
class ClapHostileState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (module().error.empty()) << module().error;
        ASSERT_TRUE (instance.init());
        InputEvents in;
        in.addValue (0, weightId, 42.5);
        instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)
            ->flush (instance.plugin, &in.list, nullptr);
        before = saveState (instance.plugin);
    }

    bool unchanged() const
    {
        return saveState (instance.plugin) == before && weightOf (instance.plugin) == 42.5;
    }

    // The load, on a thread of its own so that one that never returns fails the test rather than
    // hanging the suite.
    bool loadWithin (const std::vector<uint8_t>& block, const std::string& what)
    {
        auto load = std::async (std::launch::async, [&] { return loadState (instance.plugin, block, 4096); });
        if (load.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the load never returned: " << what;
            std::_Exit (EXIT_FAILURE);
        }
        return load.get();
    }

    Instance instance;
    std::vector<uint8_t> before;
};
} // namespace

TEST_F (ClapHostileState, BlocksThatAreNotWellFormedAreRefusedAndChangeNothing)
{
    for (const auto& c : hostileState::allRefused())
    {
        EXPECT_FALSE (loadWithin (hostileState::blockAround (c.text), c.what)) << c.what;
        EXPECT_TRUE (unchanged()) << c.what;
    }
}

TEST_F (ClapHostileState, LegalInstructionsTheFrameworksReaderHungOnAreRead)
{
    for (const auto& extra : {"<?pi data?>", "<?pi data?>x"})
    {
        EXPECT_TRUE (
            loadWithin (hostileState::blockAround (hostileState::stateText ("424242", "80.0", extra)), extra))
            << extra;
        EXPECT_EQ (weightOf (instance.plugin), 80.0) << extra;
    }
}

TEST_F (ClapHostileState, ADeepBlockIsRefusedOnASmallStack)
{
    const auto block = hostileState::blockAround (hostileState::nestedText (hostileState::deepLevels));
    bool loaded = true;
    hostileState::runOnStack (hostileState::smallStackBytes,
                              [&] { loaded = loadState (instance.plugin, block); });
    EXPECT_FALSE (loaded);
    EXPECT_TRUE (unchanged());
}

TEST_F (ClapHostileState, RatesNoHostRunsAtAreRefused)
{
    // At 4e11 and 1e13 Hz the delay line's length no longer fit and the host aborted; near 1e10 it
    // asked for gigabytes.
    const double refused[] = {std::nextafter (1536000.0, 2e6),          1e10, 4e11, 1e13, 0.5,
                              std::numeric_limits<double>::denorm_min()};
    for (const auto rate : refused)
        EXPECT_FALSE (instance.plugin->activate (instance.plugin, rate, 1, 512)) << rate;

    for (const auto rate : {1536000.0, 1.0})
    {
        ASSERT_TRUE (instance.plugin->activate (instance.plugin, rate, 1, 512)) << rate;
        instance.plugin->deactivate (instance.plugin);
    }

    const auto* latency = instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 1536000.0, 1, 512));
    EXPECT_EQ (latency->get (instance.plugin), 9216u);
    instance.plugin->deactivate (instance.plugin);
}
