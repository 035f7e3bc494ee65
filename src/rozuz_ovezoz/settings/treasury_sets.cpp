#include "rozuz_ovezoz/settings/treasury_sets.hpp"

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "ruzad_ived/plugins/treasury_sets.hpp"

namespace rozuz_ovezoz::settings::treasury_sets
{

namespace ts = ruzad_ived::plugins::treasury_sets;

namespace
{

// The edit under the transaction: a missing section becomes an empty object,
// a section of another type an empty object with nothing to relabel.
void relabel_saved_sets(SectionMap& plugins, std::string_view section, const ts::LabelMap& labels)
{
    auto [entry, inserted] = plugins.try_emplace(std::string(section), nlohmann::json::object());
    nlohmann::json& value = entry->second;
    if (!value.is_object())
    {
        value = nlohmann::json::object();
        return;
    }
    if (const auto sets = value.find("sets"); sets != value.end())
    {
        (void)ts::relabel_treasury_sets(*sets, labels);
    }
}

} // namespace

void update_treasury_sets(engine::context::EngineContext& context, const ruzad_ived::page::treasury::TreasuryPage& page)
{
    ts::LabelMap labels = ts::page_labels(page);
    if (auto sets = read_player_setting(*context.player_settings, SECTION, "sets"))
    {
        if (ts::relabel_treasury_sets(*sets, labels))
        {
            auto saved = save::mutate_slice(
                *context.settings_data,
                *context.player_settings,
                SECTION,
                [&labels](SectionMap& plugins, std::string_view section) {
                    relabel_saved_sets(plugins, section, labels);
                });
            if (saved)
            {
                activation::push_and_publish(context);
            }
            else
            {
                common::log::warn(LOG_TARGET, "treasury: relabelling the saved sets failed: {}", saved.error());
            }
        }
    }
    proxy::treasury_recorder::adopt_page_labels(context.proxy->treasury, *context.sink, std::move(labels));
}

void register_treasury_page_callback(engine::context::EngineContext& context)
{
    // The callback lives in the context's registry: its copy of the context
    // leaves the registry out.
    engine::context::EngineContext observed = context;
    observed.parser_registry.reset();
    plugins::registry::register_page_callback(
        *context.parser_registry,
        plugins::registry::Slot::treasury,
        [observed = std::move(observed)](std::string_view body) mutable {
            auto page = ruzad_ived::page::treasury::parse_treasury_page(body);
            if (!page)
            {
                common::log::debug(LOG_TARGET, "treasury: the page does not read as a treasury page");
                return;
            }
            update_treasury_sets(observed, *page);
        });
}

} // namespace rozuz_ovezoz::settings::treasury_sets
