#pragma once

// Record ports over a sandbox data folder, a cookie value the test sets, the
// storage health reporter and a recording sink: what the journal, tally and
// archive stores need of an engine.

#include <memory>
#include <optional>
#include <string>

#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "support/sandbox.hpp"

namespace test_support
{

struct RecordFixture
{
    RecordFixture()
    {
        ports.data = box.path("data");
        ports.character_cookie = [cookie = cookie] {
            return *cookie;
        };
        ports.health = health;
        ports.sink = sink;
    }

    void set_cookie(std::optional<std::string> value)
    {
        *cookie = std::move(value);
    }

    Sandbox box;
    std::shared_ptr<std::optional<std::string>> cookie =
        std::make_shared<std::optional<std::string>>(std::string("Tor1"));
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health =
        std::make_shared<rozuz_ovezoz::records::storage_health::StorageHealth>(
            box.path("data"),
            box.path("config"),
            sink);
    rozuz_ovezoz::records::journal::RecordPorts ports;
};

} // namespace test_support
