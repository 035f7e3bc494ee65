#pragma once

// The configuration gates: for each driver setting pushed past a gate, what
// was last pushed, so a driver hears only of changes. Made empty once at
// engine construction. Any thread.

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::tasks::config_gates
{

// The last configuration pushed to one driver; empty until the first push.
template <class Config>
struct ConfigGate
{
    explicit ConfigGate(std::string_view gate_name)
        : name(gate_name)
    {}

    ConfigGate(const ConfigGate&) = delete;
    ConfigGate& operator=(const ConfigGate&) = delete;

    std::string_view name;
    locks::Mutex<std::optional<Config>> last;
};

// Stores `config` and answers true when it differs from the stored one (or
// none was stored): the caller pushes only then.
template <class Config>
[[nodiscard]] bool pass_gate(ConfigGate<Config>& gate, const Config& config)
{
    auto last = locks::lock_named(gate.last, gate.name);
    if (last->has_value() && **last == config)
    {
        return false;
    }
    *last = config;
    return true;
}

// What a gate held before a value passed it; a pass that found an equal value
// answers none ("unchanged"), so a caller tells a change from the first fill.
template <class Config>
struct GatePassed
{
    std::optional<Config> previous;
};

template <class Config>
[[nodiscard]] std::optional<GatePassed<Config>> pass_config_gate(ConfigGate<Config>& gate, const Config& config)
{
    auto last = locks::lock_named(gate.last, gate.name);
    if (last->has_value() && **last == config)
    {
        return std::nullopt;
    }
    return GatePassed<Config>{std::exchange(*last, config)};
}

// The configuration gates, in this order; all empty at construction.
inline constexpr std::array<std::string_view, 17> CONFIG_GATE_NAMES = {
    "config_gate.battle",
    "config_gate.battle_log",
    "config_gate.hunt",
    "config_gate.fishing",
    "config_gate.loadout",
    "config_gate.auto_mine",
    "config_gate.auto_torch",
    "config_gate.torches",
    "config_gate.monitor",
    "config_gate.auto_invis",
    "config_gate.doctor",
    "config_gate.fast_roster",
    "config_gate.bliss",
    "config_gate.reminders",
    "config_gate.store_watch",
    "config_gate.route_options",
    "config_gate.sound",
};

// A configuration pushed through a gate.
using DriverConfig = nlohmann::json;
using Gate = ConfigGate<DriverConfig>;

// A configuration of a type this module does not know, compared by that
// type's own equality: the battle driver's, whose groups compare member by
// member as the driver reads them, not as the settings happen to spell them.
class OpaqueConfig
{
public:
    template <class T>
    explicit OpaqueConfig(T value)
        : value_(std::make_shared<const T>(std::move(value)))
        , equal_(&equal_as<T>)
    {}

    friend bool operator==(const OpaqueConfig& a, const OpaqueConfig& b)
    {
        return a.equal_ == b.equal_ && a.equal_(a.value_.get(), b.value_.get());
    }

private:
    template <class T>
    static bool equal_as(const void* a, const void* b)
    {
        return *static_cast<const T*>(a) == *static_cast<const T*>(b);
    }

    std::shared_ptr<const void> value_;
    bool (*equal_)(const void*, const void*);
};

// A gate's name and whether it holds a configuration.
struct GateView
{
    std::string_view name;
    bool filled = false;
};

struct ConfigGates
{
    ConfigGate<OpaqueConfig> battle{CONFIG_GATE_NAMES[0]};
    Gate battle_log{CONFIG_GATE_NAMES[1]};
    Gate hunt{CONFIG_GATE_NAMES[2]};
    Gate fishing{CONFIG_GATE_NAMES[3]};
    Gate loadout{CONFIG_GATE_NAMES[4]};
    Gate auto_mine{CONFIG_GATE_NAMES[5]};
    Gate auto_torch{CONFIG_GATE_NAMES[6]};
    Gate torches{CONFIG_GATE_NAMES[7]};
    Gate monitor{CONFIG_GATE_NAMES[8]};
    Gate auto_invis{CONFIG_GATE_NAMES[9]};
    Gate doctor{CONFIG_GATE_NAMES[10]};
    Gate fast_roster{CONFIG_GATE_NAMES[11]};
    Gate bliss{CONFIG_GATE_NAMES[12]};
    Gate reminders{CONFIG_GATE_NAMES[13]};
    Gate store_watch{CONFIG_GATE_NAMES[14]};
    Gate route_options{CONFIG_GATE_NAMES[15]};
    Gate sound{CONFIG_GATE_NAMES[16]};

    // All 17, in the order above.
    [[nodiscard]] std::array<GateView, 17> all();
};

} // namespace rozuz_ovezoz::tasks::config_gates
