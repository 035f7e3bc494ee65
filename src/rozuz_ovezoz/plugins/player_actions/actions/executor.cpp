/*
 * Carries out actions aimed at another player through the game's pages: using an item on a nick,
 * attacking from the map, and healing in a thorough and a fast way. The item and heal paths open
 * an inventory view, read the form values and code from its markup, post them to main.php and turn
 * the reply into an outcome. The thorough paths settle the frame through the session helpers
 * afterwards. The fast heal keeps the last kits page in a shared slot, so that a following call
 * can skip the opening; counters stored with it decide whether it is still current.
 */
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/captcha.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/doctor/doctor.hpp"
#include "ruzad_ived/plugins/doctor/page/doctor.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"

namespace rozuz_ovezoz::plugins::player_actions::executor
{

namespace
{

namespace catalog = ruzad_ived::plugins::player_actions;
namespace use_page = ruzad_ived::plugins::inventory::page::inventory_use;
namespace text = ruzad_ived::page::text;
using ruzad_ived::page::InventoryCategory;
using ruzad_ived::page::PageKind;
using ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade;

constexpr std::string_view PLAYER_ACTION_LABEL = "player-action";
constexpr std::string_view MAP_ATTACK_LABEL = "map-attack";
constexpr std::string_view DOCTOR_LABEL = "doctor";
constexpr std::string_view TURBO_LABEL = "doctor-turbo";
constexpr std::string_view KITS_PATH = "main.php?wca=85";
// Must stay the number named in KITS_PATH: open_kits_tab fetches that path and then compares the
// reply's category with this code.
constexpr std::uint8_t KITS_CODE = 85;
constexpr std::string_view PLAYER_ACTION_TITLE = "Быстрое действие…";
constexpr std::string_view USED_MARKER = "успешно использован";
constexpr std::string_view KEPT_CHARGE_TEXT = "остался только последний заряд — не тратится";
constexpr std::string_view RUN_OUT_TEXT = "предмет закончился";
constexpr std::chrono::milliseconds PASS_GAP{250};
constexpr std::chrono::seconds FETCHES_IDLE_WAIT{5};
constexpr std::uint8_t HEAL_ATTEMPTS = 2;

// Form values go out in CP1251, the charset from which the replies are decoded.
std::string encode(std::string_view value)
{
    return ruzad_ived::page::util::url_encode_cp1251(value, U'+');
}

// Potions are looked up in view 27, the other kinds in view 28.
InventoryCategory action_view(const catalog::PlayerActionDef& row)
{
    return {
        .kind = InventoryCategory::Kind::Wca,
        .number = static_cast<std::uint8_t>(row.kind == catalog::PlayerActionKind::Potion ? 27 : 28)};
}

// Both names are normalized before the comparison and the first match wins. The pointer refers to
// a row of the CONSUMABLES table, so the caller does not own it; null means that no row has the
// name.
const ruzad_ived::plugins::inventory::page::consumables::ConsumableDef* consumable_named(std::string_view name)
{
    const std::string wanted = ruzad_ived::page::names::normalize_name(name);
    for (const auto& row : ruzad_ived::plugins::inventory::page::consumables::CONSUMABLES)
    {
        if (ruzad_ived::page::names::normalize_name(row.name) == wanted)
        {
            return &row;
        }
    }
    return nullptr;
}

// The body of one use on the decoded page, or none when the item is not there.
std::optional<std::string> use_body(
    const catalog::PlayerActionDef& row,
    std::string_view page,
    std::string_view nick,
    bool keep)
{
    switch (row.kind)
    {
        case catalog::PlayerActionKind::Attack:
        case catalog::PlayerActionKind::Scroll:
            // Codes are tried in the row's order and the first one with a form on the page is
            // used, so the order in the catalogue is the order of preference.
            for (std::uint8_t code : row.codes)
            {
                const std::string subid = std::to_string(code);
                if (auto form = use_page::find_w28_use(page, subid, false))
                {
                    // The nick comes already encoded from the caller and goes in as it stands;
                    // encoding it again would escape it twice. The values read from the page are
                    // encoded here. The post_id is 8 for an attack and 25 for a scroll.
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
            // The keep flag reaches only this lookup; the other kinds pass a fixed false.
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
    // Counts the passes whose reply was accepted; the pass that failed is not among them.
    std::uint8_t done = 0;
    std::optional<std::string> error;
    // Set when the page offered no use of the item. After at least one pass this still counts as a
    // success, with the reason in the text.
    bool not_found = false;
    bool battle = false;
    std::optional<std::string> message;
    // The raw reply to the last post, undecoded, as settle_excursion is given it.
    std::optional<std::string> last_page;
};

// The checks go by precedence: battle, error, missing item, success. With a total of 3, an error
// after 1 pass gives the error text with 1/3 added, an item missing after 2 passes gives a success
// text with 2/3 and the reason, and an item missing at once gives out of stock. A single use hands
// on the game's own message.
kinds::PlayerActionOutcome player_answer(
    const PassesEnd& end,
    std::uint8_t total,
    bool only_kept,
    std::string_view reason)
{
    if (end.battle)
    {
        return kinds::PlayerUsed{};
    }
    if (end.error)
    {
        if (end.done == 0)
        {
            return kinds::PlayerFailed{*end.error};
        }
        return kinds::PlayerFailed{fmt::format("{} (использовано {}/{})", *end.error, end.done, total)};
    }
    if (end.not_found)
    {
        if (end.done == 0)
        {
            return kinds::PlayerOutOfStock{only_kept};
        }
        return kinds::PlayerUsed{fmt::format("Использовано {}/{} ({})", end.done, total, reason)};
    }
    if (total == 1)
    {
        return kinds::PlayerUsed{end.message};
    }
    return kinds::PlayerUsed{fmt::format("Использовано {}/{}", end.done, total)};
}

} // namespace

std::string post_failure_text(const action_queue::util::PostFailure& failure)
{
    return std::visit(
        [](const auto& f) -> std::string {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, action_queue::util::PostSend>)
            {
                return "сетевая ошибка: " + f.text;
            }
            else if constexpr (std::is_same_v<T, action_queue::util::PostBody>)
            {
                return "чтение ответа: " + f.text;
            }
            else
            {
                // Takes whatever alternative remains and relies on its code field; a new
                // alternative without one would not compile.
                return fmt::format("сервер вернул HTTP {}", f.code);
            }
        },
        failure);
}

// The reply is returned as raw bytes; callers that read its text decode it from CP1251 themselves.
std::expected<std::string, std::string> post_main_php(
    const action_queue::util::GamePorts& game,
    std::string_view body,
    std::string_view label)
{
    auto answer = action_queue::util::post_game_form(game, "main.php", body, label);
    if (answer)
    {
        return std::move(*answer);
    }
    return std::unexpected(post_failure_text(answer.error()));
}

proxy::readiness::FreeToAct classify_free_to_act(bool skip_movement, std::string_view label, const PlayerPorts& ports)
{
    return ports.free_to_act(skip_movement, label);
}

// Replaces whatever the slot held. The page must be decoded text, since choose_kit reads it
// without conversion, and both counters must belong to that page, because take_current_station
// uses them to judge whether it is still current.
void remember_doctor_station(
    doctor_station::StationSlot& station,
    std::string page,
    std::uint64_t epoch,
    std::uint64_t stamp)
{
    *rozuz_ovezoz::locks::lock_named(station, doctor_station::DOCTOR_STATION_SLOT) =
        doctor_station::DoctorStation{.page = std::move(page), .epoch = epoch, .stamp = stamp};
}

// Uses one catalogue item on the nick, once or as often as the row's count says. A pass reads its
// code from the page at hand, so the view is opened again between passes. Apart from a battle,
// whatever happens after the opening ends in one settle_excursion call and one answer built from
// PassesEnd.
kinds::PlayerActionOutcome run_player_action(const PlayerPorts& ports, const kinds::PlayerAction& action)
{
    const catalog::PlayerActionDef* row = catalog::player_action_by_id(action.action_id);
    if (row == nullptr)
    {
        return kinds::PlayerFailed{fmt::format("неизвестное действие: {}", action.action_id)};
    }
    // A series is refused before any page is opened, as the loop below handles only single and
    // counted uses.
    if (std::holds_alternative<catalog::Series>(row->pack))
    {
        return kinds::PlayerFailed{fmt::format("«{}» запускается как серия нападений", row->name)};
    }
    const auto* multi = std::get_if<catalog::Multi>(&row->pack);
    // A count of 0 is raised to 1, so a row with it still makes one pass.
    const std::uint8_t total = multi != nullptr ? std::max<std::uint8_t>(multi->count, 1) : 1;
    const InventoryCategory view = action_view(*row);
    auto opened = action_queue::executors::session::open_inventory_page(
        ports.session,
        action_queue::executors::session::GuardLevel::Full,
        PLAYER_ACTION_LABEL,
        view);
    if (!opened)
    {
        // Only OpenUnavailable counts as blocked here; the other open errors are reported as
        // failures.
        if (auto* refused = std::get_if<action_queue::executors::session::OpenUnavailable>(&opened.error()))
        {
            return kinds::PlayerBlocked{refused->text};
        }
        return kinds::PlayerFailed{action_queue::executors::session::inventory_open_message(opened.error())};
    }
    common::log::debug(
        LOG_TARGET,
        "{}: «{}»×{} → {} ({})",
        PLAYER_ACTION_LABEL,
        row->name,
        total,
        action.target_nick,
        catalog::group_label(row->kind));
    // Created only once the page is open, so the early returns above have no guard to finish. The
    // two exits below both hand it to finish_busy.
    action_queue::util::BusyGuard busy(ports.session.busy, PLAYER_ACTION_BUSY_EVENT, std::string(PLAYER_ACTION_TITLE));
    action_queue::util::emit_busy_state(
        *ports.session.busy.sink,
        PLAYER_ACTION_BUSY_EVENT,
        {.active = true,
         .title = std::string(PLAYER_ACTION_TITLE),
         .item = {},
         .stage = {},
         .used = 0,
         .count = total});
    const std::string nick = encode(action.target_nick);
    const bool silence = row->kind == catalog::PlayerActionKind::Silence;
    // A potion without a row in the consumables table leaves keep false, so its last charge is not
    // held back.
    const auto* potion = row->kind == catalog::PlayerActionKind::Potion ? consumable_named(row->item_name) : nullptr;
    const bool keep =
        potion != nullptr && plugins::inventory::executor_items::keeps_last_charge(*ports.player, potion->id);

    PassesEnd end;
    std::string page = std::move(*opened);
    while (true)
    {
        action_queue::util::emit_busy_state(
            *ports.session.busy.sink,
            PLAYER_ACTION_BUSY_EVENT,
            {.active = true,
             .title = std::string(PLAYER_ACTION_TITLE),
             .item = std::string(row->name),
             .stage = {},
             .used = end.done,
             .count = total});
        // The markup is searched in the decoded copy; page keeps the raw bytes, which
        // settle_excursion may need after the loop.
        const std::string decoded = text::decode_cp1251(page);
        const auto body = use_body(*row, decoded, nick, keep);
        if (!body)
        {
            end.not_found = true;
            break;
        }
        auto answer = post_main_php(ports.session.game, *body, PLAYER_ACTION_LABEL);
        if (!answer)
        {
            end.error = std::move(answer.error());
            break;
        }
        // Stored before the reply is judged, so a rejected reply is also what settle_excursion
        // gets.
        end.last_page = *answer;
        // Replies to Silence are not examined: the pass counts as soon as the post has been
        // answered.
        if (!silence)
        {
            const std::string reply = text::decode_cp1251(*answer);
            if (ruzad_ived::page::classify_page("main.php", reply).variant == PageKind::Variant::Battle)
            {
                // The use led into a battle. The main page is fetched and the function returns
                // from here, without the settle_excursion call that the other ends of the loop go
                // through.
                ports.fetch_main_page(PLAYER_ACTION_LABEL);
                end.battle = true;
                action_queue::util::finish_busy(std::move(busy));
                return kinds::PlayerUsed{};
            }
            const auto message = use_page::parse_transfer_form(reply);
            // No transfer form means that the result cannot be read, which is an error. An empty
            // message counts as success. Any other text counts as success only if it holds
            // USED_MARKER; otherwise the game's text becomes the error.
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
        // A false result means that the stop token cut the pause short. The passes made so far
        // stay counted, so after 2 of 5 the answer carries 2/5.
        if (!rt::sleep_for(PASS_GAP, ports.session.game.stop))
        {
            end.error = "действие прервано";
            break;
        }
        auto again = action_queue::executors::session::open_inventory_view(ports.session, PLAYER_ACTION_LABEL, view);
        if (!again)
        {
            end.error = std::move(again.error());
            break;
        }
        // The search works on the undecoded page because the path is plain ASCII, which CP1251
        // writes with the same bytes.
        if (again->find("gameplay/invent/") == std::string::npos)
        {
            end.error = fmt::format("ответ не является страницей инвентаря ({} байт)", again->size());
            break;
        }
        page = std::move(*again);
    }
    bool only_kept = false;
    if (end.not_found && potion != nullptr && keep)
    {
        // The page is the one on which use_body found nothing. It is read once more only when keep
        // may have hidden the potion, to tell a spared last charge from an empty stock.
        only_kept = use_page::check_item_presence(*potion, text::decode_cp1251(page), true).first ==
                    use_page::ItemPresence::KeptLastCharges;
    }
    const std::string_view reason = only_kept ? KEPT_CHARGE_TEXT : RUN_OUT_TEXT;
    // Runs after success and failure alike. The reply to the last post goes in when there is one,
    // even if the view was opened again since; without a post it is the inventory page.
    action_queue::executors::session::settle_excursion(
        ports.session,
        end.last_page ? end.last_page : std::optional<std::string>(page),
        PLAYER_ACTION_LABEL,
        action_queue::excursion::SettleMode::RestoreAndReload);
    action_queue::util::finish_busy(std::move(busy));
    return player_answer(end, total, only_kept, reason);
}

// Three conditions in turn: the character is free to act, the frame shows the map, and the last
// map page has an attack button with a code. The second is needed because the stored map page says
// nothing about where the frame is now.
MapAttackGate check_map_attack_available(const PlayerPorts& ports)
{
    auto verdict = classify_free_to_act(false, MAP_ATTACK_LABEL, ports);
    if (auto* blocked = std::get_if<proxy::readiness::FreeBlocked>(&verdict))
    {
        return GateBlocked{std::move(blocked->text)};
    }
    // Moving blocks the attack like any other obstacle, which is why skip_movement is false above.
    if (auto* moving = std::get_if<proxy::readiness::FreeMoving>(&verdict))
    {
        return GateBlocked{std::move(moving->text)};
    }
    const auto frame =
        *rozuz_ovezoz::locks::lock_named(ports.session.game.state->current_page, proxy_state::slot::CURRENT_PAGE);
    if (!frame || frame->variant != PageKind::Variant::Map)
    {
        return GateUnavailable{std::string(ATTACK_UNAVAILABLE_TEXT)};
    }
    // Taken as a copy, so the search through the buttons works on a page that a later load does
    // not change.
    const auto map = *rozuz_ovezoz::locks::read_named(ports.movement->map_page, plugins::movement::MAP_PAGE_SLOT);
    if (map)
    {
        // A Fig button with an empty vcode is passed over; the first one with a code supplies it
        // for the post.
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

kinds::MapAttackOutcome map_attack(const PlayerPorts& ports, std::string_view nick)
{
    const auto own = ports.own_nick();
    // Yields the nick both as text and encoded; the encoded form goes into the post below
    // unchanged. The name is checked before the gate, so a bad one is reported even when no attack
    // is possible.
    auto target = catalog::player_name_check(nick, own ? std::optional<std::string_view>(*own) : std::nullopt);
    if (!target)
    {
        return kinds::AttackFailed{std::move(target.error())};
    }
    auto gate = check_map_attack_available(ports);
    if (auto* blocked = std::get_if<GateBlocked>(&gate))
    {
        return kinds::AttackBlocked{std::move(blocked->reason)};
    }
    if (auto* unavailable = std::get_if<GateUnavailable>(&gate))
    {
        return kinds::AttackUnavailable{std::move(unavailable->reason)};
    }
    const std::string& code = std::get<GateAvailable>(gate).code;
    common::log::debug(LOG_TARGET, "{}: → {}", MAP_ATTACK_LABEL, target->nick);
    // The answer brings its page already classified, so the result is read from the kind of page
    // the game shows next.
    auto answer = ports.fetch_via_proxy(
        "main.php",
        fmt::format("post_id=8&vcode={}&pnick={}", encode(code), target->encoded),
        MAP_ATTACK_LABEL);
    if (!answer.page)
    {
        return kinds::AttackFailed{"не удалось определить результат"};
    }
    switch (answer.page->variant)
    {
        case PageKind::Variant::Battle:
            return kinds::AttackStarted{};
        case PageKind::Variant::Login:
            return kinds::AttackFailed{"сессия прервалась"};
        case PageKind::Variant::Map:
        {
            // Landing on the map again means that no battle began. A message there is handed on as
            // the game's refusal; without one the cause is unknown.
            auto map = ruzad_ived::page::parse_map_page(answer.body);
            if (map && map->message && !map->message->empty())
            {
                return kinds::AttackRefused{*map->message};
            }
            return kinds::AttackFailed{"не удалось — попробуйте ещё раз"};
        }
        default:
            return kinds::AttackFailed{"не удалось определить результат"};
    }
}

// The codes skip 3: Battle gives 4. The return after the switch serves a value outside the enum
// and gives the code of Light.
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

// HealUnknown is the outcome that the callers act on: run_doctor_heal may post again and
// run_doctor_turbo may report a rotated code. A reply kind without a case of its own would end up
// there too.
kinds::HealOutcome heal_outcome_of(const ruzad_ived::plugins::doctor::HealReply& reply)
{
    using Kind = ruzad_ived::plugins::doctor::HealReplyKind;
    switch (reply.kind)
    {
        case Kind::RequestSent:
            return kinds::HealRequestSent{};
        case Kind::Healed:
            return kinds::Healed{};
        case Kind::NoTrauma:
            return kinds::HealNoTrauma{};
        case Kind::InBattle:
            return kinds::HealInBattle{};
        case Kind::Failed:
            return kinds::HealFailed{reply.text};
        case Kind::Unknown:
            break;
    }
    return kinds::HealUnknown{};
}

// The kit of the grade on the decoded kits page, or why there is none.
std::variant<ruzad_ived::plugins::doctor::page::doctor::DoctorKit, kinds::OutOfStockReason> choose_kit(
    std::string_view page,
    TraumaGrade grade,
    bool skip_crafted)
{
    namespace doc = ruzad_ived::plugins::doctor::page::doctor;
    const auto choice = doc::read_doctor_page(page, kit_code(grade), skip_crafted);
    if (choice)
    {
        if (const auto* kit = std::get_if<doc::KitChoice::Kit>(&choice->choice))
        {
            return kit->kit;
        }
        if (std::holds_alternative<doc::KitChoice::OnlyCraftedBags>(choice->choice))
        {
            return kinds::OutOfStockReason::OnlyCrafted;
        }
        if (std::holds_alternative<doc::KitChoice::OtherItemsLeft>(choice->choice))
        {
            return kinds::OutOfStockReason::Unusable;
        }
    }
    // Reached when the page could not be read and when the choice is none of the three above; both
    // count as Missing.
    return kinds::OutOfStockReason::Missing;
}

// The page values go into the form as they stand, so they must need no encoding.
bool plain_kit(const ruzad_ived::plugins::doctor::page::doctor::DoctorKit& kit)
{
    return plugins::inventory::executor::plain_form_value(kit.duid) &&
           plugins::inventory::executor::plain_form_value(kit.vcode) &&
           plugins::inventory::executor::plain_form_value(kit.dprice) &&
           plugins::inventory::executor::plain_form_value(kit.dcurs);
}

constexpr std::string_view KIT_FORM_REFUSED_TEXT = "форма аптечки содержит недопустимые символы";

bool skip_crafted_bags(settings::PlayerSettings& player)
{
    // Only a boolean true switches this on. A missing setting or one of another type reads as
    // false, and crafted bags may then be chosen.
    const auto value = settings::read_player_setting(player, "doctor", "skipCraftedBags");
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

// Opens the kits view, posts the heal and reads the reply, at most twice. The second round comes
// only after an unknown reply with page activity in the frame, which may have replaced the code
// the form carried. Any known outcome ends the loop at once, so a heal that the game has answered
// is not posted again.
kinds::HealOutcome run_doctor_heal(const PlayerPorts& ports, const kinds::DoctorHeal& action)
{
    const bool skip_crafted = skip_crafted_bags(*ports.player);
    const std::string nick = encode(action.target_nick);
    const InventoryCategory kits{.kind = InventoryCategory::Kind::Wca, .number = 85};
    std::optional<std::string> last_page;
    // Every exit of the loop goes through here. When the very first opening fails, last_page is
    // still empty and nothing is settled.
    auto finish = [&](kinds::HealOutcome outcome) {
        if (last_page)
        {
            action_queue::executors::session::settle_excursion(
                ports.session,
                last_page,
                DOCTOR_LABEL,
                action_queue::excursion::SettleMode::RestoreAndReload);
        }
        return outcome;
    };
    for (std::uint8_t attempt = 1;; ++attempt)
    {
        auto opened = action_queue::executors::session::open_inventory_page(
            ports.session,
            action_queue::executors::session::GuardLevel::Full,
            DOCTOR_LABEL,
            kits);
        if (!opened)
        {
            const auto& error = opened.error();
            // Only OpenFailed is a failure here and the other errors are blocks, whereas
            // run_player_action treats only OpenUnavailable as a block.
            if (std::holds_alternative<action_queue::executors::session::OpenFailed>(error))
            {
                return finish(kinds::HealFailed{action_queue::executors::session::inventory_open_message(error)});
            }
            return finish(kinds::HealBlocked{action_queue::executors::session::inventory_open_message(error)});
        }
        // Decoded first, because the next line moves the raw page out of opened.
        const std::string page = text::decode_cp1251(*opened);
        last_page = std::move(*opened);
        const auto choice = choose_kit(page, action.trauma, skip_crafted);
        if (const auto* reason = std::get_if<kinds::OutOfStockReason>(&choice))
        {
            return finish(kinds::HealOutcome{kinds::HealOutOfStock{*reason}});
        }
        const auto& kit = std::get<ruzad_ived::plugins::doctor::page::doctor::DoctorKit>(choice);
        if (!plain_kit(kit))
        {
            return finish(kinds::HealFailed{std::string(KIT_FORM_REFUSED_TEXT)});
        }
        // Taken before the post, so that frame_activity_since covers the time in which the post
        // was on its way.
        const std::uint64_t mark = plugins::inventory::executor_items::render_epoch(*ports.session.game.state);
        const std::string body = ruzad_ived::plugins::doctor::page::doctor::build_heal_body(kit, nick, action.price);
        common::log::debug(LOG_TARGET, "doctor: «{}» → {} ({} NV)", kit.name, action.target_nick, action.price);
        auto answer = post_main_php(ports.session.game, body, DOCTOR_LABEL);
        if (!answer)
        {
            return finish(kinds::HealFailed{std::move(answer.error())});
        }
        // From here on the reply, no longer the kits page, is what finish settles with.
        last_page = *answer;
        const auto reply = ruzad_ived::plugins::doctor::parse_heal_reply(text::decode_cp1251(*answer));
        kinds::HealOutcome outcome = heal_outcome_of(reply);
        if (!std::holds_alternative<kinds::HealUnknown>(outcome))
        {
            return finish(std::move(outcome));
        }
        const plugins::inventory::executor_items::FrameActivity activity =
            plugins::inventory::executor_items::frame_activity_since(*ports.session.game.state, mark);
        common::log::debug(
            LOG_TARGET,
            "{}: heal POST ignored (attempt {}/{}) — {}",
            DOCTOR_LABEL,
            attempt,
            HEAL_ATTEMPTS,
            plugins::inventory::executor_items::explain_stale_vcode(activity.renders, activity.in_flight, "«Аптечки»"));
        // With no page loaded or loading in the frame, a replaced code does not explain the reply,
        // so no second post is made and the outcome stays unknown.
        if (activity.renders == 0 && activity.in_flight == 0)
        {
            return finish(kinds::HealUnknown{});
        }
        // Attempts count from 1, so with HEAL_ATTEMPTS at 2 the second unknown reply ends here and
        // no third post follows.
        if (attempt >= HEAL_ATTEMPTS)
        {
            return finish(kinds::HealBlocked{std::string(STALE_HEAL_TEXT)});
        }
        // Lets running page loads settle before the kits view is opened anew, since a load landing
        // later could replace the new code as well.
        action_queue::executors::session::wait_frame_loads(ports.session, DOCTOR_LABEL, FETCHES_IDLE_WAIT);
    }
}

namespace
{

// A kits page as decoded text with the two counters as they stood for it: epoch counts frame
// renders, stamp the main page observations. The three travel together into the station slot and
// back.
struct KitsPage
{
    std::string page;
    std::uint64_t epoch = 0;
    std::uint64_t stamp = 0;
};

std::uint64_t engine_page_stamp(const PlayerPorts& ports)
{
    return ports.session.game.state->main_page_observations.load();
}

std::uint64_t page_fetches_now(const PlayerPorts& ports)
{
    return *rozuz_ovezoz::locks::lock_named(ports.session.game.state->page_fetches, proxy_state::slot::PAGE_FETCHES);
}

// The kept tab, when the frame loaded no page, the engine fetched none and
// none is in flight since it was read. The slot is left empty either way.
std::optional<KitsPage> take_current_station(const PlayerPorts& ports)
{
    // Reading and emptying happen under one lock, so two calls cannot both work from the same kept
    // page and its code.
    auto kept = std::exchange(
        *rozuz_ovezoz::locks::lock_named(*ports.station, doctor_station::DOCTOR_STATION_SLOT),
        std::nullopt);
    if (!kept)
    {
        return std::nullopt;
    }
    // The stamp must match exactly, the render epoch may not have grown, and no fetch may be
    // running. With a kept epoch of 7 and stamp of 12, an epoch of 8, a stamp of 13 or a single
    // fetch in flight discards the page.
    const bool current = kept->stamp == engine_page_stamp(ports) &&
                         plugins::inventory::executor_items::render_epoch(*ports.session.game.state) <= kept->epoch &&
                         page_fetches_now(ports) == 0;
    if (!current)
    {
        return std::nullopt;
    }
    return KitsPage{.page = std::move(kept->page), .epoch = kept->epoch, .stamp = kept->stamp};
}

bool wearables_view(const std::optional<PageKind>& kind)
{
    return kind && kind->variant == PageKind::Variant::Inventory &&
           kind->view.kind == ruzad_ived::page::InventoryKind::Wearables;
}

std::string not_inventory_text(std::size_t size)
{
    return fmt::format("ответ не является страницей инвентаря ({} байт)", size);
}

kinds::TurboHealReply turbo_reply(
    kinds::HealOutcome outcome,
    kinds::TurboFollowUp follow_up = kinds::TurboFollowUp::Nothing)
{
    return kinds::TurboHealReply{.outcome = std::move(outcome), .follow_up = follow_up};
}

// Opens «Аптечки» through the local proxy, so that the frame shows it too.
std::expected<KitsPage, kinds::TurboHealReply> open_kits_tab(const PlayerPorts& ports)
{
    action_queue::util::BusyGuard busy =
        action_queue::util::begin_busy(ports.session.busy, std::string(TURBO_OPEN_TITLE));
    const InventoryCategory kits = InventoryCategory::wca(KITS_CODE);
    // From the wearables view the tab is fetched directly, which saves a page load; from anywhere
    // else the inventory is opened first.
    if (!wearables_view(proxy_state::session_page_kind(*ports.session.game.state)))
    {
        auto opened = action_queue::executors::session::open_inventory_page(
            ports.session,
            action_queue::executors::session::GuardLevel::Light,
            TURBO_LABEL,
            kits);
        if (!opened)
        {
            action_queue::util::finish_busy(std::move(busy));
            // OpenFailed leaves the follow-up at Nothing; the other errors carry PageLeft for the
            // caller.
            if (std::holds_alternative<action_queue::executors::session::OpenFailed>(opened.error()))
            {
                return std::unexpected(turbo_reply(
                    kinds::HealFailed{action_queue::executors::session::inventory_open_message(opened.error())}));
            }
            return std::unexpected(turbo_reply(
                kinds::HealBlocked{action_queue::executors::session::inventory_open_message(opened.error())},
                kinds::TurboFollowUp::PageLeft));
        }
    }
    auto answer = ports.fetch_via_proxy(std::string(KITS_PATH), std::nullopt, TURBO_LABEL);
    // Status 200 alone does not do: the reply must be an inventory page in the kits category,
    // since a battle page or another tab can also come with 200.
    const bool on_kits = answer.status == 200 && answer.page && answer.page->variant == PageKind::Variant::Inventory &&
                         answer.page->view.category == kits;
    if (!on_kits)
    {
        action_queue::util::finish_busy(std::move(busy));
        const bool battle = answer.page && answer.page->variant == PageKind::Variant::Battle;
        std::string reason = battle ? action_queue::executors::session::inventory_open_message(
                                          action_queue::executors::session::OpenBattleInterrupted{})
                                    : not_inventory_text(answer.body.size());
        return std::unexpected(turbo_reply(kinds::HealBlocked{std::move(reason)}, kinds::TurboFollowUp::PageLeft));
    }
    // The counters are read after the fetch, so what the fetch itself added to them is not taken
    // for later activity.
    KitsPage page{
        .page = text::decode_cp1251(answer.body),
        .epoch = plugins::inventory::executor_items::render_epoch(*ports.session.game.state),
        .stamp = engine_page_stamp(ports),
    };
    action_queue::util::finish_busy(std::move(busy));
    return page;
}

// The body is stored before the reload is requested, because a Replay reload is meant to show the
// stored page.
void show_in_frame(const PlayerPorts& ports, std::string_view body, const PageKind& kind)
{
    ports.session.keep_main_for_replay(body, kind);
    proxy_state::ProxyState& state = *ports.session.game.state;
    events::frame_reload::request_frame_reload(
        events::frame_reload::FrameReloadPorts{*ports.session.busy.sink, state.frame_link, state.page_load_epoch},
        TURBO_LABEL,
        events::frame_reload::FrameReloadKind::Replay);
}

} // namespace

// Posts at most once per call. Instead of trying again it tells the caller through follow_up what
// became of the page. The kept kits page is used while current, otherwise the tab is opened. A
// page returns to the slot after an empty stock, or after a known result with no frame activity in
// between.
kinds::TurboHealReply run_doctor_turbo(const PlayerPorts& ports, const kinds::DoctorTurbo& action)
{
    if (auto refusal = ports.session.free_to_act(TURBO_LABEL))
    {
        return turbo_reply(kinds::HealBlocked{std::move(*refusal)});
    }
    std::optional<KitsPage> kits = take_current_station(ports);
    if (!kits)
    {
        auto opened = open_kits_tab(ports);
        if (!opened)
        {
            return std::move(opened.error());
        }
        kits = std::move(*opened);
    }
    const auto choice = choose_kit(kits->page, action.trauma, skip_crafted_bags(*ports.player));
    if (const auto* reason = std::get_if<kinds::OutOfStockReason>(&choice))
    {
        // Nothing was posted, so the page and its counters still belong together and can serve the
        // next call, for instance for another grade.
        remember_doctor_station(*ports.station, std::move(kits->page), kits->epoch, kits->stamp);
        return turbo_reply(kinds::HealOutOfStock{*reason});
    }
    const auto& kit = std::get<ruzad_ived::plugins::doctor::page::doctor::DoctorKit>(choice);
    if (!plain_kit(kit))
    {
        return turbo_reply(kinds::HealFailed{std::string(KIT_FORM_REFUSED_TEXT)});
    }
    // The price is fixed at 0 here, whereas run_doctor_heal sends the one from its action.
    const std::string body =
        ruzad_ived::plugins::doctor::page::doctor::build_heal_body(kit, encode(action.target_nick), 0);
    common::log::debug(LOG_TARGET, "{}: «{}» → {}", TURBO_LABEL, kit.name, action.target_nick);
    auto answer = post_main_php(ports.session.game, body, TURBO_LABEL);
    if (!answer)
    {
        return turbo_reply(kinds::HealFailed{std::move(answer.error())});
    }
    // Measured from the epoch of the kits page and read after the reply, so it spans the whole
    // time in which the kit's code could have been replaced.
    const plugins::inventory::executor_items::FrameActivity activity =
        plugins::inventory::executor_items::frame_activity_since(*ports.session.game.state, kits->epoch);
    const std::string reply = text::decode_cp1251(*answer);
    const PageKind kind = ruzad_ived::page::classify_page(KITS_PATH, reply);
    if (kind.variant == PageKind::Variant::Battle)
    {
        ports.fetch_main_page(TURBO_LABEL);
        return turbo_reply(kinds::HealBlocked{"бой прервал лечение"}, kinds::TurboFollowUp::PageLeft);
    }
    // Both tests work on the raw bytes. A reply without the inventory path is no kits page and
    // must not reach the heal parser or the slot.
    if (answer->size() < 16 || answer->find("gameplay/invent/") == std::string::npos)
    {
        return turbo_reply(kinds::HealBlocked{not_inventory_text(answer->size())}, kinds::TurboFollowUp::PageLeft);
    }
    const ruzad_ived::page::Modifiers modifiers = ruzad_ived::page::parse_captcha(*answer, kind);
    if (modifiers.contains(ruzad_ived::page::Modifier::Captcha))
    {
        // The captcha is recorded as an active modifier and the page goes to the frame, where the
        // player can see it. The kept page is not put back, so the next call opens the tab again.
        records::modifiers::set_active_modifiers(ports.session.modifiers, modifiers);
        show_in_frame(ports, *answer, kind);
        return turbo_reply(kinds::HealBlocked{"капча"});
    }
    if (ports.observe_medkits_page)
    {
        ports.observe_medkits_page(*answer);
    }
    kinds::HealOutcome outcome = heal_outcome_of(ruzad_ived::plugins::doctor::parse_heal_reply(reply));
    // Worked out before the outcome is moved into the reply below.
    const bool unknown = std::holds_alternative<kinds::HealUnknown>(outcome);
    // After frame activity the codes in this reply may be outdated, so it is neither shown nor
    // kept; the slot is already empty and the next call opens the tab. CodeRotated goes out only
    // with an unknown outcome: a Healed reply with one render since gives Healed and Nothing.
    if (activity.renders != 0 || activity.in_flight != 0)
    {
        common::log::debug(
            LOG_TARGET,
            "{}: {} — re-opening «Аптечки» next",
            TURBO_LABEL,
            fmt::format(
                "{} frame render(s) landed and {} in flight since the {} read; the vcode was rotated out",
                activity.renders,
                activity.in_flight,
                "«Аптечки»"));
        return turbo_reply(
            std::move(outcome),
            unknown ? kinds::TurboFollowUp::CodeRotated : kinds::TurboFollowUp::Nothing);
    }
    // The reply is itself an inventory page and takes the place of the one just used. The epoch
    // can stay, as no render has come since, while the stamp is read anew. After an unknown
    // outcome nothing is kept.
    if (!unknown)
    {
        show_in_frame(ports, *answer, kind);
        remember_doctor_station(*ports.station, reply, kits->epoch, engine_page_stamp(ports));
    }
    return turbo_reply(std::move(outcome));
}

} // namespace rozuz_ovezoz::plugins::player_actions::executor
