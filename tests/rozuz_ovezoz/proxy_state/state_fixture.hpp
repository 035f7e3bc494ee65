#pragma once

// A session record over a sandbox, with a recording sink and its own storage
// health, for the tests of the record's operations.

#include <memory>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "support/sandbox.hpp"

namespace test_support
{

class ProxyStateTest : public ::testing::Test
{
protected:
    rozuz_ovezoz::proxy_state::SharedProxyState build(rozuz_ovezoz::upstream::ClientEnvironment environment = {})
    {
        auto state = rozuz_ovezoz::proxy_state::build_proxy_state(box.path("sessions"), sink, health, environment);
        EXPECT_TRUE(state) << (state ? "" : state.error());
        return state ? *state : nullptr;
    }

    Sandbox box;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health =
        std::make_shared<rozuz_ovezoz::records::storage_health::StorageHealth>(box.root(), box.root(), sink);
};

} // namespace test_support
