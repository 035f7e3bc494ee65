#pragma once

// An event sink that keeps every event it is handed, for tests to assert the
// exact names and payloads (and their JSON text, keys in byte order), and the
// text each payload goes to the front end as (members in key order but for
// the events that keep their build order).

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"

namespace test_support
{

struct RecordedEvent
{
    std::string name;
    nlohmann::json payload;

    bool operator==(const RecordedEvent&) const = default;
};

class RecordingSink final : public rozuz_ovezoz::events::event_sink::EventSink
{
public:
    [[nodiscard]] std::vector<RecordedEvent> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // "name payload-text" per event.
    [[nodiscard]] std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const RecordedEvent& event : events())
        {
            out.push_back(event.name + " " + event.payload.dump());
        }
        return out;
    }

    // The payload texts of the events named `name`, in order.
    [[nodiscard]] std::vector<std::string> payloads(std::string_view name) const
    {
        std::vector<std::string> out;
        for (const RecordedEvent& event : events())
        {
            if (event.name == name)
            {
                out.push_back(event.payload.dump());
            }
        }
        return out;
    }

    // The payload texts of the events named `name` as they were handed over,
    // members in the payload's own order, in order.
    [[nodiscard]] std::vector<std::string> wire_payloads(std::string_view name) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [event, text] : wire_)
        {
            if (event == name)
            {
                out.push_back(text);
            }
        }
        return out;
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
        wire_.clear();
    }

protected:
    void deliver(std::string_view name, nlohmann::ordered_json value) noexcept override
    {
        std::lock_guard lock(mutex_);
        wire_.emplace_back(std::string(name), value.dump());
        events_.push_back({std::string(name), nlohmann::json(std::move(value))});
    }

private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
    std::vector<std::pair<std::string, std::string>> wire_;
};

} // namespace test_support
