#pragma once

// Every clan treasury page the engine reads renames the items of the saved
// treasury sets and of a running recording after the page's links, so both
// follow what the game calls the items now (a suffix gained or lost).
//
// Thread: any; takes the settings transaction, then the recorder's lock.

#include <functional>
#include <string_view>

#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "ruzad_ived/plugins/clan_treasury/page/treasury.hpp"
#include "ruzad_ived/plugins/clan_treasury/sets.hpp"

namespace rozuz_ovezoz::settings::treasury_sets
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::clan_treasury";
inline constexpr std::string_view SECTION = "clan_treasury";

// The settings the sets live in and their publish, and the running
// recording, which takes the page's labels and reports to its sink.
struct TreasurySetsPorts
{
    activation::PublishPorts publish;
    std::function<void(ruzad_ived::plugins::clan_treasury::sets::LabelMap labels)> adopt_labels;
};

void update_treasury_sets(
    const TreasurySetsPorts& ports,
    const ruzad_ived::plugins::clan_treasury::page::treasury::TreasuryPage& page);

// The page callback that runs `update_treasury_sets` for each treasury page
// the player opens; a page that does not read as one is passed over.
void register_treasury_page_callback(plugins::registry::ParserRegistry& registry, TreasurySetsPorts ports);

} // namespace rozuz_ovezoz::settings::treasury_sets
