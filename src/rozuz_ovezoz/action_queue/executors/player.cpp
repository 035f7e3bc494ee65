/*
 * Carries out actions on a named player: using an inventory item on them, attacking them from the
 * map and healing them with a doctor's kit. Item uses and heals share one path: open an inventory
 * page, read the form values out of it, POST them to main.php through post_main_php and judge the
 * decoded reply. The last page received then goes to session::settle_excursion, which needs the
 * raw bytes, so decoded text is kept apart from them. The map attack opens no inventory page; it
 * takes its code from the stored map page and sends the form through the proxy.
 */
#include "rozuz_ovezoz/action_queue/executors/player.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/inventory.hpp"
#include "rozuz_ovezoz/action_queue/executors/items.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/records.hpp"
#include "rozuz_ovezoz/notifications.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/proxy/script_block.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/names.hpp"
#include "ruzad_ived/page/doctor.hpp"
#include "ruzad_ived/page/inventory_use.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/consumables.hpp"
#include "ruzad_ived/plugins/doctor/doctor.hpp"
#include "ruzad_ived/plugins/player_actions.hpp"
#include "ruzad_ived/plugins/util.hpp"

namespace rozuz_ovezoz::action_queue::executors::player
{

namespace
{

namespace catalog = ruzad_ived::plugins::player_actions;
namespace use_page = ruzad_ived::page::inventory_use;
namespace text = ruzad_ived::page::text;
using engine::context::EngineContext;
using ruzad_ived::page::InventoryCategory;
using ruzad_ived::page::PageKind;
using ruzad_ived::settings::doctor_auto_heal::TraumaGrade;

constexpr std::string_view PLAYER_ACTION_LABEL = "player-action";
constexpr std::string_view MAP_ATTACK_LABEL = "map-attack";
constexpr std::string_view DOCTOR_LABEL = "doctor";
constexpr std::string_view PLAYER_ACTION_TITLE = "Быстрое действие…";
// Searched for in the reply after decode_cp1251, so this literal has to stay in the encoding that
// function yields. A non-empty reply message without it is reported as a failure.
constexpr std::string_view USED_MARKER = "успешно использован";
constexpr std::string_view KEPT_CHARGE_TEXT = "остался только последний заряд — не тратится";
constexpr std::string_view RUN_OUT_TEXT = "предмет закончился";
constexpr std::chrono::milliseconds PASS_GAP{250};
constexpr std::chrono::seconds FETCHES_IDLE_WAIT{5};
constexpr std::uint8_t HEAL_ATTEMPTS = 2;

std::string encode(std::string_view value)
{
    return ruzad_ived::plugins::util::url_encode_cp1251(value, U'+');
}

// Potion rows are looked up under wca 27, the other kinds under wca 28. The same view is opened
// before the first pass and again between passes.
InventoryCategory action_view(const catalog::PlayerActionDef& row)
{
    return {
        .kind = InventoryCategory::Kind::Wca,
        .number = static_cast<std::uint8_t>(row.kind == catalog::PlayerActionKind::Potion ? 27 : 28)};
}

// Both names are normalized before the comparison. The first matching row wins, and the pointer
// refers to the table entry itself. Null means no row has the name, in which case no charge is
// held back for the item.
const ruzad_ived::plugins::consumables::ConsumableDef* consumable_named(std::string_view name)
{
    const std::string wanted = ruzad_ived::names::normalize_name(name);
    for (const auto& row : ruzad_ived::plugins::consumables::CONSUMABLES)
    {
        if (ruzad_ived::names::normalize_name(row.name) == wanted)
        {
            return &row;
        }
    }
    return nullptr;
}

// The list holds consumable ids, not display names. An id that is not listed gives false, so its
// last charge may be spent.
bool keeps_charge_of(EngineContext& context, std::string_view id)
{
    const auto list =
        proxy::script_block::read_setting_string_list(*context.player_settings, "inventory", "keepLastCharge");
    return std::ranges::find(list, id) != list.end();
}

// The body of one use on the decoded page, or none when the item is not there.
std::optional<std::string> use_body(
    const catalog::PlayerActionDef& row,
    std::string_view page,
    std::string_view nick,
    bool keep)
{
    // The nick goes into the body as given, so the caller must pass it already encoded; the values
    // read from the page are encoded here.
    switch (row.kind)
    {
        case catalog::PlayerActionKind::Attack:
        case catalog::PlayerActionKind::Scroll:
            // Codes are tried in row order and the first one with a form on the page is used. With
            // codes 5 and 7 and a form for 7 alone, the body carries wsubid=7. Attack and Scroll
            // differ in the post_id.
            for (std::uint8_t code : row.codes)
            {
                const std::string subid = std::to_string(code);
                if (auto form = use_page::find_w28_use(page, subid, false))
                {
                    return fmt::format(
                        "post_id={}&vcode={}&wuid={}&wsubid={}&wsolid={}&pnick={}&agree={}",
                        row.kind == catalog::PlayerActionKind::Attack ? 8 : 25,
                        encode(form->vcode),
                        encode(form->wuid),
                        subid,
                        encode(form->wsolid),
                        nick,
                        encode(row.button.value_or("")));
                }
            }
            return std::nullopt;
        case catalog::PlayerActionKind::Potion:
            // With keep set, a potion down to its reserved charge can come back as nothing, just
            // like a missing one. run_player_action tells the two apart after the loop.
            if (auto use = use_page::find_magicreform_use(page, row.item_name, keep))
            {
                return fmt::format(
                    "post_id=46&magicrestart=1&magicreuid={}&vcode={}&fornickname={}",
                    encode(use->first),
                    encode(use->second),
                    nick);
            }
            return std::nullopt;
        case catalog::PlayerActionKind::Silence:
            // The indexes matter: the first four extracted arguments fill wuid, wmid, wsolid and
            // vcode in that order.
            if (auto args = use_page::find_call_use(page, "chatsleepform('", 5, 4, row.item_name, false))
            {
                return fmt::format(
                    "post_id=26&wuid={}&wmid={}&wsolid={}&vcode={}&fornickname={}",
                    encode((*args)[0]),
                    encode((*args)[1]),
                    encode((*args)[2]),
                    encode((*args)[3]),
                    nick);
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// How the passes of one player action ended.
struct PassesEnd
{
    std::uint8_t done = 0;
    std::optional<std::string> error;
    bool not_found = false;
    bool battle = false;
    std::optional<std::string> message;
    std::optional<std::string> last_page;
};

// The tests run from the strongest ending to the weakest. A failure in the third of three passes,
// with done at 2, gives the error text plus "(использовано 2/3)"; the same failure in the first
// pass gives the bare error.
PlayerActionOutcome player_answer(const PassesEnd& end, std::uint8_t total, bool only_kept, std::string_view reason)
{
    if (end.battle)
    {
        return PlayerUsed{};
    }
    if (end.error)
    {
        if (end.done == 0)
        {
            return PlayerFailed{*end.error};
        }
        return PlayerFailed{fmt::format("{} (использовано {}/{})", *end.error, end.done, total)};
    }
    if (end.not_found)
    {
        // Running out before the first use means out of stock. Running out later is still a
        // success, with the count and the reason in its text.
        if (end.done == 0)
        {
            return PlayerOutOfStock{only_kept};
        }
        return PlayerUsed{fmt::format("Использовано {}/{} ({})", end.done, total, reason)};
    }
    // A single use passes on the server's own message, if there was one; a series reports its
    // count instead.
    if (total == 1)
    {
        return PlayerUsed{end.message};
    }
    return PlayerUsed{fmt::format("Использовано {}/{}", end.done, total)};
}

} // namespace

// Flattens the different ways a POST can fail into one text, so callers handle a single error
// type. The success value is the raw reply, still to be decoded.
std::expected<std::string, std::string> post_main_php(
    EngineContext& context,
    std::string_view body,
    std::string_view label)
{
    auto answer = util::post_game_form(context, "main.php", body, label);
    if (answer)
    {
        return std::move(*answer);
    }
    return std::unexpected(std::visit(
        [](const auto& failure) -> std::string {
            using T = std::decay_t<decltype(failure)>;
            if constexpr (std::is_same_v<T, util::PostSend>)
            {
                return "сетевая ошибка: " + failure.text;
            }
            else if constexpr (std::is_same_v<T, util::PostBody>)
            {
                return "чтение ответа: " + failure.text;
            }
            else
            {
                return fmt::format("сервер вернул HTTP {}", failure.code);
            }
        },
        answer.error()));
}

// Repeats find, POST and judge until the wanted number of uses is accepted or a pass ends the
// loop. Every pass reads its form from the page opened for that pass, so a form is not posted
// twice.
PlayerActionOutcome run_player_action(EngineContext& context, const PlayerAction& action)
{
    const catalog::PlayerActionDef* row = catalog::player_action_by_id(action.action_id);
    if (row == nullptr)
    {
        return PlayerFailed{fmt::format("неизвестное действие: {}", action.action_id)};
    }
    // A series row is refused before any page is opened, because this function handles single and
    // counted uses.
    if (std::holds_alternative<catalog::Series>(row->pack))
    {
        return PlayerFailed{fmt::format("«{}» запускается как серия нападений", row->name)};
    }
    const auto* multi = std::get_if<catalog::Multi>(&row->pack);
    // A count of 0 is raised to 1, so total is at least 1 and the closing texts cannot read "0/0".
    const std::uint8_t total = multi != nullptr ? std::max<std::uint8_t>(multi->count, 1) : 1;
    const InventoryCategory view = action_view(*row);
    auto opened = session::open_inventory_page(context, session::GuardLevel::Full, PLAYER_ACTION_LABEL, view);
    if (!opened)
    {
        // A refusal to open counts as blocked; every other open error counts as failed.
        if (auto* refused = std::get_if<session::OpenUnavailable>(&opened.error()))
        {
            return PlayerBlocked{refused->text};
        }
        return PlayerFailed{session::inventory_open_message(opened.error())};
    }
    common::log::debug(
        LOG_TARGET,
        "{}: «{}»×{} → {} ({})",
        PLAYER_ACTION_LABEL,
        row->name,
        total,
        action.target_nick,
        catalog::group_label(row->kind));
    // Created after the page is open, so the refusals above return without it. The paths below
    // hand it to finish_busy explicitly.
    util::BusyGuard busy(util::busy_ports(context), PLAYER_ACTION_BUSY_EVENT, std::string(PLAYER_ACTION_TITLE));
    const std::string nick = encode(action.target_nick);
    const bool silence = row->kind == catalog::PlayerActionKind::Silence;
    const auto* potion = row->kind == catalog::PlayerActionKind::Potion ? consumable_named(row->item_name) : nullptr;
    const bool keep = potion != nullptr && keeps_charge_of(context, potion->id);

    PassesEnd end;
    std::string page = std::move(*opened);
    while (true)
    {
        // used is the number of finished passes, so the third pass of three is shown as 2 of 3
        // while it runs.
        util::emit_busy_state(
            *context.sink,
            PLAYER_ACTION_BUSY_EVENT,
            {.active = true,
             .title = std::string(PLAYER_ACTION_TITLE),
             .item = std::string(row->name),
             .stage = {},
             .used = end.done,
             .count = total});
        const std::string decoded = text::decode_cp1251(page);
        const auto body = use_body(*row, decoded, nick, keep);
        // No form ends the loop but leaves page untouched, because the check for a reserved charge
        // below reads that same page.
        if (!body)
        {
            end.not_found = true;
            break;
        }
        auto answer = post_main_php(context, *body, PLAYER_ACTION_LABEL);
        if (!answer)
        {
            end.error = std::move(answer.error());
            break;
        }
        // Stored before the reply is judged, so the settle step has a page to work from even when
        // the reply turns out to be a refusal.
        end.last_page = *answer;
        // For Silence the reply is not examined: a POST that got an answer counts as a finished
        // use.
        if (!silence)
        {
            const std::string reply = text::decode_cp1251(*answer);
            // Landing in a fight counts as success. The main page is fetched in place of the
            // settle step, and the remaining passes are dropped.
            if (ruzad_ived::page::classify_page("main.php", reply).variant == PageKind::Variant::Battle)
            {
                proxy::self_fetch::fetch_main_page(context, PLAYER_ACTION_LABEL);
                end.battle = true;
                util::finish_busy(std::move(busy));
                return PlayerUsed{};
            }
            const auto message = use_page::parse_transfer_form(reply);
            // Three cases follow: no transfer form is an error, an empty message counts as a use,
            // and a non-empty one counts only with the success marker. Otherwise the server's text
            // becomes the error.
            if (!message)
            {
                end.error = "не удалось определить результат";
                break;
            }
            if (!message->empty())
            {
                if (message->find(USED_MARKER) == std::string::npos)
                {
                    end.error = *message;
                    break;
                }
                end.message = *message;
            }
        }
        end.done += 1;
        if (end.done >= total)
        {
            break;
        }
        // False means the pause was cut short by the stop token. With one of three uses done, the
        // answer then reads "действие прервано (использовано 1/3)".
        if (!rt::sleep_for(PASS_GAP, engine::context::stop_token_of(context)))
        {
            end.error = "действие прервано";
            break;
        }
        auto again = session::open_inventory_view(context, PLAYER_ACTION_LABEL, view);
        if (!again)
        {
            end.error = std::move(again.error());
            break;
        }
        // The view open can succeed with a page that is no inventory, so the body is checked
        // before the next pass searches it.
        if (again->find("gameplay/invent/") == std::string::npos)
        {
            end.error = fmt::format("ответ не является страницей инвентаря ({} байт)", again->size());
            break;
        }
        page = std::move(*again);
    }
    bool only_kept = false;
    // Asked only when a charge is being held back. It separates "one reserved charge left" from
    // "none left", which the form search reports alike.
    if (end.not_found && potion != nullptr && keep)
    {
        only_kept = use_page::check_item_presence(*potion, text::decode_cp1251(page), true).first ==
                    use_page::ItemPresence::KeptLastCharges;
    }
    const std::string_view reason = only_kept ? KEPT_CHARGE_TEXT : RUN_OUT_TEXT;
    // Settles with the reply of the last answered POST, or with the inventory page if no POST was
    // answered. It runs after errors too, since the session was moved to the inventory either way.
    session::settle_excursion(
        context,
        end.last_page ? end.last_page : std::optional<std::string>(page),
        PLAYER_ACTION_LABEL,
        excursion::SettleMode::RestoreAndReload);
    util::finish_busy(std::move(busy));
    return player_answer(end, total, only_kept, reason);
}

// Tests go from readiness to the page shown in the frame to the stored map. A refusal by the first
// gives GateBlocked, while a missing map or button gives GateUnavailable.
MapAttackGate check_map_attack_available(EngineContext& context)
{
    if (auto refusal = proxy::readiness::ensure_free_to_act(context, MAP_ATTACK_LABEL))
    {
        return GateBlocked{std::move(*refusal)};
    }
    // Copied out in one statement, so the lock is released before the map lock is taken.
    const auto frame =
        *rozuz_ovezoz::util::lock_named(context.proxy_state->current_page, proxy_state::slot::CURRENT_PAGE);
    if (!frame || frame->variant != PageKind::Variant::Map)
    {
        return GateUnavailable{std::string(ATTACK_UNAVAILABLE_TEXT)};
    }
    const auto map = *rozuz_ovezoz::util::read_named(context.movement->map_page, engine::records::MAP_PAGE_SLOT);
    if (map)
    {
        // The first Fig button with a non-empty vcode supplies the attack code; one without a code
        // is passed over.
        for (const auto& button : map->mapbt)
        {
            if (button.kind.variant() == ruzad_ived::page::button::PageButtonKind::Variant::Fig &&
                !button.vcode.empty())
            {
                return GateAvailable{button.vcode};
            }
        }
    }
    return GateUnavailable{std::string(ATTACK_UNAVAILABLE_TEXT)};
}

// The name is checked before the gate, so a bad nick is reported even where no attack is possible.
// The player's own nick goes into that check when it is known.
MapAttackOutcome map_attack(EngineContext& context, std::string_view nick)
{
    const auto own = notifications::current_character_nick(context);
    auto target = catalog::player_name_check(nick, own ? std::optional<std::string_view>(*own) : std::nullopt);
    if (!target)
    {
        return AttackFailed{std::move(target.error())};
    }
    auto gate = check_map_attack_available(context);
    if (auto* blocked = std::get_if<GateBlocked>(&gate))
    {
        return AttackBlocked{std::move(blocked->reason)};
    }
    if (auto* unavailable = std::get_if<GateUnavailable>(&gate))
    {
        return AttackUnavailable{std::move(unavailable->reason)};
    }
    // A reference into gate, which therefore has to stay alive and unchanged until the form is
    // built.
    const std::string& code = std::get<GateAvailable>(gate).code;
    common::log::debug(LOG_TARGET, "{}: → {}", MAP_ATTACK_LABEL, target->nick);
    auto answer = proxy::self_fetch::fetch_via_proxy(
        context,
        "main.php",
        fmt::format("post_id=8&vcode={}&pnick={}", encode(code), target->encoded),
        MAP_ATTACK_LABEL,
        proxy::self_fetch::FetchMode::Lenient);
    if (!answer.page)
    {
        return AttackFailed{"не удалось определить результат"};
    }
    switch (answer.page->variant)
    {
        case PageKind::Variant::Battle:
            return AttackStarted{};
        case PageKind::Variant::Login:
            return AttackFailed{"сессия прервалась"};
        case PageKind::Variant::Map:
        {
            // Still being on the map means no fight began. A message on that page is the server's
            // refusal and is quoted; without one a general text is used.
            auto map = ruzad_ived::page::parse_map_page(answer.body);
            if (map && map->message && !map->message->empty())
            {
                return AttackRefused{*map->message};
            }
            return AttackFailed{"не удалось — попробуйте ещё раз"};
        }
        default:
            return AttackFailed{"не удалось определить результат"};
    }
}

// Battle maps to 4, not 3, so the enum's position cannot stand in for this code. The final return
// covers values outside the enum.
std::uint8_t kit_code(TraumaGrade grade)
{
    switch (grade)
    {
        case TraumaGrade::Light:
            return 0;
        case TraumaGrade::Medium:
            return 1;
        case TraumaGrade::Hard:
            return 2;
        case TraumaGrade::Battle:
            return 4;
    }
    return 0;
}

namespace
{

// HealUnknown is the one outcome that makes run_doctor_heal consider a second attempt; the others
// end it.
HealOutcome heal_outcome_of(const ruzad_ived::plugins::doctor::HealReply& reply)
{
    using Kind = ruzad_ived::plugins::doctor::HealReplyKind;
    switch (reply.kind)
    {
        case Kind::RequestSent:
            return HealRequestSent{};
        case Kind::Healed:
            return Healed{};
        case Kind::NoTrauma:
            return HealNoTrauma{};
        case Kind::InBattle:
            return HealInBattle{};
        case Kind::Failed:
            return HealFailed{reply.text};
        case Kind::Unknown:
            break;
    }
    return HealUnknown{};
}

// A missing or non-boolean setting reads as false, so crafted bags are then allowed.
bool skip_crafted_bags(EngineContext& context)
{
    const auto value = settings::read_player_setting(*context.player_settings, "doctor", "skipCraftedBags");
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

// Makes up to HEAL_ATTEMPTS tries, each on a newly opened kits page. A repeat happens only when
// the reply is unclear and other frame loads could explain it.
HealOutcome run_doctor_heal(EngineContext& context, const DoctorHeal& action)
{
    const bool skip_crafted = skip_crafted_bags(context);
    const std::string nick = encode(action.target_nick);
    const InventoryCategory kits{.kind = InventoryCategory::Kind::Wca, .number = 85};
    std::optional<std::string> last_page;
    // Every return goes through here, so a session moved to the kits page gets settled. Before the
    // first page arrives there is nothing to settle and the outcome passes straight through.
    auto finish = [&](HealOutcome outcome) {
        if (last_page)
        {
            session::settle_excursion(context, last_page, DOCTOR_LABEL, excursion::SettleMode::RestoreAndReload);
        }
        return outcome;
    };
    for (std::uint8_t attempt = 1;; ++attempt)
    {
        auto opened = session::open_inventory_page(context, session::GuardLevel::Full, DOCTOR_LABEL, kits);
        if (!opened)
        {
            const auto& error = opened.error();
            // Here a battle, a wrong category or a page that is no inventory counts as blocked;
            // only a failed open counts as failed.
            if (std::holds_alternative<session::OpenFailed>(error))
            {
                return finish(HealFailed{session::inventory_open_message(error)});
            }
            return finish(HealBlocked{session::inventory_open_message(error)});
        }
        // Decoded first, because the next line moves the raw bytes into last_page.
        const std::string page = text::decode_cp1251(*opened);
        last_page = std::move(*opened);
        const auto choice = ruzad_ived::page::doctor::read_doctor_page(page, kit_code(action.trauma), skip_crafted);
        const auto* kit = choice ? std::get_if<ruzad_ived::page::doctor::KitChoice::Kit>(&choice->choice) : nullptr;
        // A page that could not be read ends up as Missing, the same as a page without kits.
        if (kit == nullptr)
        {
            if (choice && std::holds_alternative<ruzad_ived::page::doctor::KitChoice::OnlyCraftedBags>(choice->choice))
            {
                return finish(HealOutcome{HealOutOfStock{OutOfStockReason::OnlyCrafted}});
            }
            if (choice && std::holds_alternative<ruzad_ived::page::doctor::KitChoice::OtherItemsLeft>(choice->choice))
            {
                return finish(HealOutcome{HealOutOfStock{OutOfStockReason::Unusable}});
            }
            return finish(HealOutcome{HealOutOfStock{OutOfStockReason::Missing}});
        }
        const auto& found = kit->kit;
        // These values come from the page and go into the form body, so one with characters that
        // are not plain stops the heal before anything is sent.
        if (!inventory::plain_form_value(found.duid) || !inventory::plain_form_value(found.vcode) ||
            !inventory::plain_form_value(found.dprice) || !inventory::plain_form_value(found.dcurs))
        {
            return finish(HealFailed{"форма аптечки содержит недопустимые символы"});
        }
        // Taken before the POST, so frame renders that happen while the heal is on its way are
        // counted as well.
        const std::uint64_t mark = items::render_epoch(context);
        const std::string body = ruzad_ived::page::doctor::build_heal_body(kit->kit, nick, action.price);
        common::log::debug(LOG_TARGET, "doctor: «{}» → {} ({} NV)", kit->kit.name, action.target_nick, action.price);
        auto answer = post_main_php(context, body, DOCTOR_LABEL);
        if (!answer)
        {
            return finish(HealFailed{std::move(answer.error())});
        }
        last_page = *answer;
        const auto reply = ruzad_ived::plugins::doctor::parse_heal_reply(text::decode_cp1251(*answer));
        HealOutcome outcome = heal_outcome_of(reply);
        if (!std::holds_alternative<HealUnknown>(outcome))
        {
            return finish(std::move(outcome));
        }
        const items::FrameActivity activity = items::frame_activity_since(context, mark);
        common::log::debug(
            LOG_TARGET,
            "{}: heal POST ignored (attempt {}/{}) — {}",
            DOCTOR_LABEL,
            attempt,
            HEAL_ATTEMPTS,
            items::explain_stale_vcode(activity.renders, activity.in_flight, "«Аптечки»"));
        // No render and no load since the mark means nothing competed with the heal, so a repeat
        // is not tried and the outcome stays unknown.
        if (activity.renders == 0 && activity.in_flight == 0)
        {
            return finish(HealUnknown{});
        }
        if (attempt >= HEAL_ATTEMPTS)
        {
            return finish(HealBlocked{std::string(STALE_HEAL_TEXT)});
        }
        // Waits up to 5 seconds for running frame loads before the next round reopens the page and
        // reads new form values.
        session::wait_frame_loads(context, DOCTOR_LABEL, FETCHES_IDLE_WAIT);
    }
}

} // namespace rozuz_ovezoz::action_queue::executors::player
