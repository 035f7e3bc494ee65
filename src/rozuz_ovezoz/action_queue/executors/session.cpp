#include "rozuz_ovezoz/action_queue/executors/session.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/stand_ins.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::action_queue::executors::session
{

namespace
{

using ruzad_ived::page::InventoryKind;
using ruzad_ived::page::PageKind;

constexpr std::string_view WARM_UP_PATH = "main.php?im=0";
constexpr std::size_t INVENTORY_MIN_BYTES = 16;

bool contains(std::string_view body, std::string_view needle)
{
    return body.find(needle) != std::string_view::npos;
}

InventoryKind shown_view(std::string_view body)
{
    return contains(body, "?wfo=1") ? InventoryKind::Wearables : InventoryKind::Special;
}

std::expected<std::string, std::string> get_page(
    engine::context::EngineContext& context,
    std::string_view path,
    std::string_view tag)
{
    return util::get_body_retrying(
        context,
        upstream::hosts::upstream_url(*context.upstream_hosts, path),
        tag,
        PAGE_ATTEMPTS);
}

} // namespace

void discharge_deferred_settle(engine::context::EngineContext& context)
{
    auto settle = excursion::take_pending_settle(*context.excursion);
    if (!settle)
    {
        return;
    }
    const auto page = proxy_state::session_page_kind(*context.proxy_state);
    const bool no_restore =
        page && (page->variant == PageKind::Variant::Map || page->variant == PageKind::Variant::Mine ||
                 page->variant == PageKind::Variant::City);
    common::log::debug(
        LOG_TARGET,
        "{}: discharging deferred settle ({}), session on {}{}",
        settle->label,
        excursion::settle_mode_name(settle->mode),
        util::page_kind_label(page, "?"),
        no_restore ? " — no restore" : "");
    engine::stand_ins::run_settle(
        no_restore ? std::nullopt : settle->return_page,
        settle->label,
        context,
        settle->mode);
}

std::string inventory_view_path(const std::optional<InventoryCategory>& category)
{
    if (!category)
    {
        return "main.php?wfo=1";
    }
    const char* key = category->kind == InventoryCategory::Kind::Im ? "im" : "wca";
    return std::string("main.php?") + key + "=" + std::to_string(category->number);
}

InventoryKind expected_view(const std::optional<InventoryCategory>& category)
{
    if (category && category->kind == InventoryCategory::Kind::Im && category->number != 0)
    {
        return InventoryKind::Special;
    }
    return InventoryKind::Wearables;
}

InventoryLanding check_inventory_landing(const std::optional<InventoryCategory>& category, std::string body)
{
    if (body.size() >= INVENTORY_MIN_BYTES && contains(body, "gameplay/invent/"))
    {
        if (contains(body, "?im=0") && shown_view(body) != expected_view(category))
        {
            return LandingOffScope{std::move(body)};
        }
        return LandingMatch{std::move(body)};
    }
    if (ruzad_ived::page::classify_page("", body).variant == PageKind::Variant::Battle)
    {
        return LandingInBattle{};
    }
    return LandingNotInventory{std::move(body)};
}

std::expected<std::string, std::string> open_inventory_view(
    engine::context::EngineContext& context,
    std::string_view tag,
    const std::optional<InventoryCategory>& category)
{
    const auto page = proxy_state::session_page_kind(*context.proxy_state);
    const bool on_wearables =
        page && page->variant == PageKind::Variant::Inventory && page->view.kind == InventoryKind::Wearables;
    if (!on_wearables)
    {
        auto warmed = get_page(context, WARM_UP_PATH, tag);
        if (!warmed)
        {
            return std::unexpected(std::move(warmed.error()));
        }
    }
    const std::string path = inventory_view_path(category);
    auto body = get_page(context, path, tag);
    if (!body)
    {
        return body;
    }
    if (body->size() < 5 || !contains(*body, "?im=0") || shown_view(*body) == expected_view(category))
    {
        return body;
    }
    common::log::debug(
        LOG_TARGET,
        "{}: landed off-scope ({} bytes) — warming up ?im=0 and retrying {}",
        tag,
        body->size(),
        path);
    auto warmed = get_page(context, WARM_UP_PATH, tag);
    if (!warmed)
    {
        return std::unexpected(std::move(warmed.error()));
    }
    return get_page(context, path, tag);
}

std::expected<std::optional<std::string>, std::string> enter_inventory_view(
    engine::context::EngineContext& context,
    std::string_view route,
    std::string_view tag,
    const std::optional<InventoryCategory>& category)
{
    auto entered = get_page(context, route, tag);
    if (!entered)
    {
        return std::unexpected(std::move(entered.error()));
    }
    auto body = open_inventory_view(context, tag, category);
    if (!body)
    {
        return std::unexpected(std::move(body.error()));
    }
    if (body->size() >= INVENTORY_MIN_BYTES && contains(*body, "gameplay/invent/"))
    {
        return std::optional<std::string>(std::move(*body));
    }
    return std::optional<std::string>();
}

} // namespace rozuz_ovezoz::action_queue::executors::session
