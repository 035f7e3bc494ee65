/*
 * Equips one saved set in a single excursion: open the wearables page, parse its sets, pick one by
 * name, request its equip link and read the answer as an inventory page. Once the page has opened,
 * every way out goes through settle_excursion exactly once, and a new early return must do the
 * same. Until an answer arrives the excursion is settled from the page first opened; after that,
 * from the answer itself. The caller's reload wish counts only in that second stage.
 */
#include "rozuz_ovezoz/plugins/inventory/actions/executor_complects.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"

namespace rozuz_ovezoz::plugins::inventory::executor_complects
{

namespace
{

namespace inv = ruzad_ived::plugins::inventory::page::inventory_page;
using action_queue::excursion::SettleMode;

const ruzad_ived::page::InventoryCategory WEARABLES{.kind = ruzad_ived::page::InventoryCategory::Kind::Im, .number = 0};

} // namespace

// The result points into `sets`, so the vector must outlive it. Two passes let an exact name
// further down the list win over an earlier entry that is equal only in normal form.
const inv::Complect* find_complect(const std::vector<inv::Complect>& sets, std::string_view name)
{
    const std::string_view wanted = ruzad_ived::page::text::trim(name);
    if (wanted.empty())
    {
        return nullptr;
    }
    for (const inv::Complect& set : sets)
    {
        if (set.name == wanted)
        {
            return &set;
        }
    }
    const std::string normal = ruzad_ived::page::names::normalize_name(wanted);
    for (const inv::Complect& set : sets)
    {
        if (ruzad_ived::page::names::normalize_name(set.name) == normal)
        {
            return &set;
        }
    }
    return nullptr;
}

std::string complect_equip_path(const inv::Complect& set)
{
    // The page's texts go into a URL: encoded at the builder.
    return "main.php?get_id=57&uid=" + ruzad_ived::page::util::url_encode_cp1251(set.uid, std::nullopt) +
           "&s=2&vcode=" + ruzad_ived::page::util::url_encode_cp1251(set.vcode, std::nullopt);
}

kinds_complects::ComplectOutcome equip_complect_executor(
    const action_queue::executors::session::SessionPorts& ports,
    std::string_view name,
    bool reload_after)
{
    auto opened = action_queue::executors::session::open_inventory_page(
        ports,
        action_queue::executors::session::GuardLevel::Light,
        COMPLECT_LABEL,
        WEARABLES);
    if (!opened)
    {
        // A refusal to open becomes ComplectUnavailable with its own text; any other open error
        // becomes ComplectFailed. Neither settles anything, as no page was opened.
        if (auto* refused = std::get_if<action_queue::executors::session::OpenUnavailable>(&opened.error()))
        {
            return kinds_complects::ComplectUnavailable{refused->text};
        }
        return kinds_complects::ComplectFailed{
            action_queue::executors::session::inventory_open_message(opened.error())};
    }
    const std::optional<std::string> page = std::move(*opened);
    const auto sets = inv::parse_complects(*page);
    if (!sets)
    {
        std::string preview = action_queue::util::body_preview(*page);
        common::log::warn(
            LOG_TARGET,
            "{}: landing wasn't an inventory page; body preview: {}",
            COMPLECT_LABEL,
            preview);
        // Nothing was put on yet, so the page is only restored, whatever `reload_after` says.
        action_queue::executors::session::settle_excursion(ports, page, COMPLECT_LABEL, SettleMode::RestoreOnly);
        return kinds_complects::ComplectFailed{std::move(preview)};
    }
    // `set` points into `sets`, which has to stay alive until the equip path is built.
    const inv::Complect* set = find_complect(*sets, name);
    if (set == nullptr)
    {
        common::log::info(
            LOG_TARGET,
            "{}: «{}» not on the page ({} set(s) listed)",
            COMPLECT_LABEL,
            name,
            sets->size());
        action_queue::executors::session::settle_excursion(ports, page, COMPLECT_LABEL, SettleMode::RestoreOnly);
        return kinds_complects::ComplectNotFound{};
    }
    common::log::info(LOG_TARGET, "{}: «{}» matched «{}» — equipping", COMPLECT_LABEL, name, set->name);
    auto url = action_queue::executors::session::page_link_url(*ports.game.hosts, complect_equip_path(*set));
    // A link that could not be built is carried over as the reply's error, so one branch below
    // handles both that and a failed request.
    auto reply =
        url ? action_queue::util::get_body(ports.game, *url, COMPLECT_LABEL) : std::unexpected(std::move(url.error()));
    if (!reply)
    {
        // There is no answer to settle from here, so the page opened at the start is used again.
        action_queue::executors::session::settle_excursion(ports, page, COMPLECT_LABEL, SettleMode::RestoreOnly);
        return kinds_complects::ComplectFailed{std::move(reply.error())};
    }
    const SettleMode by_reload = reload_after ? SettleMode::RestoreAndReload : SettleMode::RestoreOnly;
    auto parsed = inv::parse_inventory_page(*reply);
    if (!parsed)
    {
        // The preview is taken before the reply is moved into the settling below.
        std::string preview = action_queue::util::body_preview(*reply);
        common::log::warn(
            LOG_TARGET,
            "{}: equip response wasn't an inventory page; body preview: {}",
            COMPLECT_LABEL,
            preview);
        // The equip request was already answered, even if unreadably, so the reload wish is
        // honoured here too.
        action_queue::executors::session::settle_excursion(ports, std::move(*reply), COMPLECT_LABEL, by_reload);
        return kinds_complects::ComplectFailed{std::move(preview)};
    }
    // The inventory port is optional. Without it neither the parsed page nor its vitals are passed
    // on, yet the run still ends as equipped.
    if (ports.inventory)
    {
        plugins::inventory::on_inventory_page(*ports.inventory, *ports.busy.sink, *parsed);
        if (parsed->vitals)
        {
            ports.vitals_seen(*parsed->vitals);
        }
    }
    action_queue::executors::session::settle_excursion(ports, std::move(*reply), COMPLECT_LABEL, by_reload);
    return kinds_complects::ComplectEquipped{};
}

} // namespace rozuz_ovezoz::plugins::inventory::executor_complects
