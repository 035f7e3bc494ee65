#pragma once

// The real dispatcher over the real engine logged in to the game world
// double, its action queue running: for the commands' end-to-end tests.

#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "support/game_world/game_world.hpp"

namespace world_dispatch
{

class WorldDispatch
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    explicit WorldDispatch(test_support::game_world::Character character)
        : WorldEngine(std::move(character))
    {}

    // Made once the test has wired what its commands need.
    void start_dispatcher()
    {
        namespace managed = keldmark_lib::commands::managed;
        engine = std::make_shared<managed::EngineState>(
            managed::EngineState{.ports = rozuz_ovezoz::engine::app_ports(harness.context())});
        dispatch = std::make_unique<keldmark_lib::commands::dispatcher::Dispatcher>(managed::ManagedState{
            .engine = engine,
            .vault = nullptr,
            .app =
                {.data_folder = harness.box.path("config"),
                 .build_tray =
                     [] {
                     }},
        });
    }

    ~WorldDispatch() override
    {
        dispatch.reset();
    }

    std::string call(const std::string& name, nlohmann::json args = {})
    {
        return dispatch_fixture::call(*dispatch, name, std::move(args));
    }

    std::shared_ptr<keldmark_lib::commands::managed::EngineState> engine;
    std::unique_ptr<keldmark_lib::commands::dispatcher::Dispatcher> dispatch;
};

} // namespace world_dispatch
