/*
 * Uses up consumables on the game's inventory page: single items by id, whole sets, and the drinks
 * that lower fatigue. The common path opens the inventory, lifts a use with its one-time vcode
 * from the raw page, sends it, and compares the answer with the page before to decide whether a
 * charge went. Because a frame render in between can rotate the vcode out, the page-load epoch is
 * read around a use to tell a stale code from a real refusal. Confirmed uses are booked to the
 * current activity's journal and re-arm the out-of-stock notices. Runs hand back their last raw
 * page, from which the caller settles the excursion once, after the final use.
 */
#include "rozuz_ovezoz/action_queue/executors/items.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <exception>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/player_kinds.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/fishing/init.hpp"
#include "rozuz_ovezoz/plugins/gathering/spent.hpp"
#include "rozuz_ovezoz/plugins/hunt/journal.hpp"
#include "rozuz_ovezoz/plugins/inventory/executor.hpp"
#include "rozuz_ovezoz/plugins/loadout/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/stats.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/records.hpp"
#include "rozuz_ovezoz/proxy/script_block.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/totals_journal.hpp"
#include "ruzad_ived/page/inventory.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/consumables/catalog.hpp"

namespace rozuz_ovezoz::action_queue::executors::items
{

namespace
{

namespace consumables = ruzad_ived::plugins::consumables;
namespace inv_page = ruzad_ived::page::inventory;
namespace use_page = ruzad_ived::page::inventory_use;
namespace text = ruzad_ived::page::text;
using excursion::SettleMode;
using ruzad_ived::page::InventoryCategory;

constexpr std::string_view ELIXIRS_LABEL = "«Эликсиры»";
constexpr std::string_view RESTORE_ELIXIR = "Эликсир Восстановления";
constexpr std::string_view HEAL_ELIXIR = "Эликсир Мгновенного Исцеления";
constexpr std::string_view APPLY_BUTTON = "Применить";
constexpr std::string_view CONSUMABLE_BUSY_EVENT = "consumable:busy";
constexpr std::string_view BLISS_LABEL = "bliss";
// Upper limit on uses in one run; clamp_use_count applies it before a runner starts.
constexpr std::uint8_t MAX_USES = 99;
// Allowance for a whole run, not for each use: the runner's counter is not reset after a success.
constexpr std::uint8_t RACE_RETRIES = 2;
constexpr std::chrono::seconds RECHECK_FRAME_WAIT{5};
// Stems without their first letter, so one entry matches both capitalised and lower-case words:
// "шибк" is found in "Ошибка" and in "ошибка". They only pick text for the log and never decide an
// outcome.
constexpr std::array<std::string_view, 8> REFUSAL_MARKERS =
    {"шибк", "евозможно", "ельзя", "е может", "редел", "одожд", "нимание", "лишком"};

// UTF-8 continuation bytes have the top bits 10. In "ж" (D0 B6) the second byte matches, since B6
// & C0 is 80, and the first does not, since D0 & C0 is C0.
bool is_continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// Moves left off a split character. The end of the text is already a boundary and is returned
// unchanged, which also keeps the index in range.
std::size_t back_to_boundary(std::string_view text, std::size_t at)
{
    while (at > 0 && at < text.size() && is_continuation(text[at]))
    {
        --at;
    }
    return at;
}

// The mirror of back_to_boundary: moves right past a split character, so a window grows by a few
// bytes rather than ending in half a letter.
std::size_t forward_to_boundary(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_continuation(text[at]))
    {
        ++at;
    }
    return std::min(at, text.size());
}

// The stretch from `before` bytes ahead of `at` to `after` bytes past `end`.
std::string_view window_around(
    std::string_view text,
    std::size_t at,
    std::size_t end,
    std::size_t before,
    std::size_t after)
{
    // The start stops at 0 instead of wrapping below it: with `before` at 160, a match at 200
    // starts the window at 40 and a match at 100 starts it at 0. Both ends are then widened to
    // whole characters, which keeps the cut valid UTF-8.
    const std::size_t from = back_to_boundary(text, at > before ? at - before : 0);
    const std::size_t to = forward_to_boundary(text, std::min(text.size(), end + after));
    return text.substr(from, to - from);
}

// The game's forms take cp1251, while text here is UTF-8; field values pass through this before
// they are joined into a body.
std::string encode_value(std::string_view value)
{
    return ruzad_ived::plugins::util::url_encode_cp1251(value, U'+');
}

// Searches the raw bytes, so it can be asked before the page is decoded.
bool is_inventory_page(std::string_view raw)
{
    return raw.find(inv_page::INVENTORY_MARKER) != std::string_view::npos;
}

// The use failed: the excursion ends now, from the page the use was found on.
std::string finish_failed_use(
    const session::SessionPorts& ports,
    std::string_view label,
    const std::string& page,
    std::string error)
{
    // Settles and then hands the same error back, so a caller can close the excursion and return
    // the failure in one expression.
    session::settle_excursion(ports, page, label, SettleMode::RestoreReloadIfInventoryOrWorkshop);
    return error;
}

constexpr std::array<std::string_view, 3> BLISS_IDS = {"zelye_blazhenstva", "eliksir_blazhenstva", "rybnaya_pohlebka"};
// Catalog display names, compared whole in spend_counts; they have to match the catalog letter for
// letter.
constexpr std::array<std::string_view, 2> ELIXIRS = {"Эликсир Восстановления", "Эликсир Мгновенного Исцеления"};

// Callers hold a display name, while the list holds ids, so each id is looked up and the names
// compared. An id the catalog lacks is passed over.
bool is_bliss_item(std::string_view name)
{
    for (std::string_view id : BLISS_IDS)
    {
        const auto* row = ruzad_ived::plugins::consumables::find_consumable(id);
        if (row != nullptr && row->name == name)
        {
            return true;
        }
    }
    return false;
}

} // namespace

// Matches the catalog id, not the display name, against the player's list, and reads the setting
// afresh on each call, so a change applies from the next run.
bool keeps_last_charge(settings::PlayerSettings& player, std::string_view id)
{
    const auto list = proxy::script_block::read_setting_string_list(player, "inventory", "keepLastCharge");
    return std::ranges::find(list, id) != list.end();
}

// Picks the one activity a spend is booked to, in fixed priority: underground, then fishing, then
// a hunt, then a recent cut. A player who is underground with fishing switched on is booked to the
// mine. With none of these the result is empty and the spend is not recorded.
std::optional<SpendActivity> choose_spend_activity(const SpendInputs& inputs)
{
    if (inputs.underground)
    {
        return SpendActivity::Mine;
    }
    if (inputs.fishing_enabled)
    {
        return SpendActivity::Fishing;
    }
    if (inputs.hunt_running)
    {
        return SpendActivity::Hunt;
    }
    if (inputs.last_cut)
    {
        // A clock behind the cut keeps it fresh.
        const std::uint64_t age = inputs.now_ms > inputs.last_cut_ms ? inputs.now_ms - inputs.last_cut_ms : 0;
        // The limit is inclusive: a cut exactly CUT_FRESH_MS old still counts.
        if (age <= CUT_FRESH_MS)
        {
            return *inputs.last_cut == Profession::Lumberjack ? SpendActivity::Lumberjack : SpendActivity::Herbalist;
        }
    }
    return std::nullopt;
}

// Bliss items count for each activity. The restore and heal elixirs count in the mine, when
// fishing and on a hunt, but not for the two gathering professions.
bool spend_counts(SpendActivity activity, std::string_view item_name)
{
    if (is_bliss_item(item_name))
    {
        return true;
    }
    if (activity == SpendActivity::Lumberjack || activity == SpendActivity::Herbalist)
    {
        return false;
    }
    return item_name == ELIXIRS[0] || item_name == ELIXIRS[1];
}

// Books one use into the journal of the given activity. It expects a spend that spend_counts has
// already accepted and does not check the name again. Journal failures never reach the caller, as
// the item is already gone by then.
void charge_consumable_spend(
    const journal::RecordPorts& ports,
    SpendActivity activity,
    std::string_view item_name,
    std::uint64_t now_ms)
{
    switch (activity)
    {
        case SpendActivity::Mine:
            (void)journal::update_stats(mine_stats::mine_stats(), ports, [&](mine_stats::MineRecord& record) {
                return mine_stats::note_mine_bliss_used(record, item_name, now_ms);
            });
            return;
        case SpendActivity::Lumberjack:
        case SpendActivity::Herbalist:
        {
            // Both gathering cases share one record; the profession decides which side of it the
            // drink is added to.
            const auto profession = activity == SpendActivity::Herbalist
                                        ? gathering_spent::GatheringProfession::Herbalist
                                        : gathering_spent::GatheringProfession::Lumberjack;
            (void)journal::update_stats(
                gathering_spent::gathering_spent(),
                ports,
                [&](gathering_spent::GatheringSpent& record) {
                    return gathering_spent::note_bliss_drunk(record, profession, item_name);
                });
            return;
        }
        case SpendActivity::Hunt:
            // The journal announces every entry, even one it has no file for.
            if (totals_journal::journal_path(hunt_journal::hunt_journal(), ports))
            {
                hunt_journal::append_hunt_journal(
                    hunt_journal::hunt_journal(),
                    ports,
                    {.ts_ms = now_ms, .event = hunt_journal::event::Drank{.item = std::string(item_name)}});
            }
            return;
        case SpendActivity::Fishing:
        {
            namespace store = plugins::fishing::stats_store;
            const auto path = journal::record_path(ports, store::STATS_FOLDER, journal::STATS_EXTENSION);
            // Without a path there is no record to change, so no statistics event goes out either.
            if (!path)
            {
                return;
            }
            auto& stats = plugins::fishing::fishing_stats_store();
            auto after = stats.change(*path, [&](store::FishingStats& record) {
                ruzad_ived::plugins::fishing::stats::note_bliss_used(record, std::string(item_name), now_ms);
            });
            if (!after)
            {
                common::log::warn(store::LOG_TARGET, "{}", after.error());
            }
            // Sent even when the change failed: the payload is then built from what the store
            // reads back, so the front end shows stored figures instead of the lost update.
            event_sink::emit_event(
                *ports.sink,
                store::STATS_EVENT,
                store::stats_payload(after ? *after : stats.read(*path)));
            return;
        }
    }
}

// Collects the state that choose_spend_activity weighs, then books the use if it counts. The
// fishing, hunt and last-cut ports may be null; a missing one simply leaves its input unset.
void record_consumable_spent(const ConsumablePorts& ports, std::string_view item_name)
{
    SpendInputs inputs;
    inputs.underground = *rozuz_ovezoz::util::lock_named(
        ports.inventory.session.game.state->underground,
        proxy_state::slot::UNDERGROUND);
    if (ports.fishing)
    {
        const auto fishing = rozuz_ovezoz::util::read_named(ports.fishing->state, engine::records::FISHING_STATE_SLOT);
        // A stored fishing state is not enough: one whose status is `off` counts as not fishing.
        inputs.fishing_enabled =
            fishing->has_value() && (*fishing)->status != engine::driver_states::FishingStatus::off;
    }
    inputs.hunt_running =
        ports.hunt && rozuz_ovezoz::util::lock_named(ports.hunt->state, "HuntState.state")->has_value();
    if (ports.last_cut)
    {
        if (const auto cut = *rozuz_ovezoz::util::lock_named(ports.last_cut->cut, upkeep_records::LAST_CUT_SLOT))
        {
            inputs.last_cut = cut->herbalist ? Profession::Herbalist : Profession::Lumberjack;
            inputs.last_cut_ms = cut->at_ms;
        }
    }
    inputs.now_ms = proxy_state::request_window::unix_now_ms();
    const auto activity = choose_spend_activity(inputs);
    if (!activity || !spend_counts(*activity, item_name))
    {
        return;
    }
    // Uses the same timestamp that judged how fresh the cut is, so the entry and the choice rest
    // on one moment.
    charge_consumable_spend(ports.records, *activity, item_name, inputs.now_ms);
}

// ---- The use request ----

std::string category_text(const InventoryCategory& category)
{
    // The view as a query piece for logs and messages: the Im kind with number 6 reads "?im=6".
    return fmt::format("?{}={}", category.kind == InventoryCategory::Kind::Wca ? "wca" : "im", category.number);
}

// Tells whether the page has a nickname entry for this item. Callers use it to doubt a charge
// count of 0: an item that still has such an entry is not treated as used up.
bool find_nickname_entry(std::string_view page, std::string_view name)
{
    const std::string wanted = ruzad_ived::names::normalize_name(name);
    for (const std::size_t at : inv_page::split_at_marker(page, inv_page::NICKNAME))
    {
        if (inv_page::consumable_name_matches(wanted, page, at))
        {
            return true;
        }
    }
    return false;
}

// Encodes the form's own fields here but passes `extra` on as given; item_use_form supplies a nick
// that is already encoded.
std::string w28_use_body(const ItemUseWire::W28Form& form, std::span<const std::pair<std::string, std::string>> extra)
{
    const std::string vcode = encode_value(form.vcode);
    const std::string wuid = encode_value(form.wuid);
    const std::string wsolid = encode_value(form.wsolid);
    const std::string agree = encode_value(APPLY_BUTTON);
    return use_page::build_item_use_body({
        .vcode = vcode,
        .wuid = wuid,
        .wsolid = wsolid,
        .post_id = 25,
        .wsubid = form.wsubid,
        .extra = extra,
        .agree = agree,
    });
}

// The case numbers follow the order of the alternatives in wire.shape, so reordering that variant
// would mislabel requests without a build error. Index 0 has no form and gets an empty name.
std::string_view wire_name(const ItemUseWire& wire)
{
    switch (wire.shape.index())
    {
        case 1:
            return "magicreform";
        case 2:
            return "abil_svitok";
        case 3:
            return "w28_form";
        default:
            return "";
    }
}

// Builds the POST body for the shapes that need one and returns nullopt for the rest, such as a
// plain link. The nick must come in already encoded: encoding it here again would escape the
// percent signs.
std::optional<std::string> item_use_form(const ItemUseWire& wire, std::string_view encoded_nick)
{
    using W = ItemUseWire;
    if (const auto* form = std::get_if<W::Magicreform>(&wire.shape))
    {
        return "post_id=46&magicrestart=1&magicreuid=" + encode_value(form->uid) +
               "&vcode=" + encode_value(form->vcode) + "&fornickname=" + std::string(encoded_nick);
    }
    if (const auto* form = std::get_if<W::AbilSvitok>(&wire.shape))
    {
        return "post_id=44&uid=" + encode_value(form->uid) + "&mid=" + encode_value(form->mid) +
               "&curs=" + encode_value(form->curs) + "&vcode=" + encode_value(form->vcode) +
               "&fnick=" + std::string(encoded_nick);
    }
    if (const auto* form = std::get_if<W::W28Form>(&wire.shape))
    {
        const std::array<std::pair<std::string, std::string>, 1> extra{{{"pnick", std::string(encoded_nick)}}};
        return w28_use_body(*form, extra);
    }
    return std::nullopt;
}

// These forms name the target by nick, so using an item on oneself needs the player's own. A
// missing or empty nick is an error, since the form would otherwise go out without a target.
std::expected<std::string, std::string> self_nick_for_form(
    const ItemUsePorts& ports,
    std::string_view tag,
    std::string_view wire)
{
    const auto nick = ports.own_nick();
    if (!nick || nick->empty())
    {
        return std::unexpected(fmt::format("{}: no logged-in nick for {} self-use", tag, wire));
    }
    return encode_value(*nick);
}

// Sends one use and returns the raw answer page. An error means no answer to judge, not that the
// game refused.
std::expected<std::string, std::string> use_item_wire(
    const ItemUsePorts& ports,
    std::string_view tag,
    const ItemUseWire& wire)
{
    // Handled first because a link use carries its target itself: it works even when no own nick
    // is known.
    if (const auto* get = std::get_if<ItemUseWire::SelfGet>(&wire.shape))
    {
        return ports.get_link(get->url, fmt::format("{}-use", tag));
    }
    const std::string_view name = wire_name(wire);
    auto nick = self_nick_for_form(ports, tag, name);
    if (!nick)
    {
        return std::unexpected(std::move(nick.error()));
    }
    // The dereference relies on item_use_form having a branch for every shape other than SelfGet.
    // A new wire shape needs one there, and a name in wire_name, before it can reach this line.
    return ports.post_main_php(*item_use_form(wire, *nick), fmt::format("{} {}", tag, name));
}

// ---- Pure helpers ----

std::optional<std::string> excerpt_around(std::string_view text, std::string_view needle)
{
    // Only the first occurrence is used. The cut keeps up to 160 bytes before it and 240 after,
    // widened to whole characters.
    const auto at = text.find(needle);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    return std::string(window_around(text, at, at + needle.size(), 160, 240));
}

// Makes a one-line piece of page for the log: whitespace runs shrink to one space and the letters
// and digits after "vcode=" are replaced. "a  vcode=ab12&x" becomes "a vcode=<redacted>&x".
std::string redacted_excerpt(std::string_view text, std::size_t position)
{
    // A position past the end is pulled back to it, so the excerpt is the tail of the text instead
    // of an out-of-range cut.
    position = std::min(position, text.size());
    const std::string_view window = window_around(text, position, position, 700, 160);
    std::string squashed;
    squashed.reserve(window.size());
    bool blank = false;
    for (const char c : window)
    {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (space)
        {
            if (!blank)
            {
                squashed.push_back(' ');
            }
            // Remembers that a space was already written, so a run of tabs and line breaks adds
            // just one.
            blank = true;
            continue;
        }
        blank = false;
        squashed.push_back(c);
    }
    constexpr std::string_view KEY = "vcode=";
    std::string out;
    out.reserve(squashed.size());
    std::size_t from = 0;
    for (auto at = squashed.find(KEY); at != std::string::npos; at = squashed.find(KEY, from))
    {
        // Copies everything up to and including the key, so the log still shows that a code was
        // there. The search resumes at `from`, behind the value, which lets several codes in one
        // excerpt be replaced in turn.
        out.append(squashed, from, at + KEY.size() - from);
        std::size_t end = at + KEY.size();
        while (end < squashed.size() && std::isalnum(static_cast<unsigned char>(squashed[end])) != 0)
        {
            ++end;
        }
        out.append("<redacted>");
        from = end;
    }
    // Adds what follows the last code, or the whole text when there was none.
    out.append(squashed, from);
    return out;
}

// Words the likely cause of a refusal. With 0 landed and 0 in flight the code cannot have been
// replaced by a frame, so the game itself said no; with 2 landed or 1 still in flight the vcode is
// reported as rotated out.
std::string explain_stale_vcode(std::uint64_t landed, std::uint64_t in_flight, std::string_view label)
{
    if (landed == 0 && in_flight == 0)
    {
        return fmt::format("no frame render since the {} read; the game turned it down", label);
    }
    return fmt::format(
        "{} frame render(s) landed and {} in flight since the {} read; the vcode was rotated out",
        landed,
        in_flight,
        label);
}

// Counts the calls with a quoted first argument, so a function of the same name defined on the
// page is not taken for a button. The log then shows which kinds of use button the page offered.
std::string count_use_buttons(std::string_view text)
{
    auto count = [&](std::string_view needle) {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
        {
            ++n;
        }
        return n;
    };
    return fmt::format(
        "confirm={} magicreform={} abil_svitok={}",
        count("confirm('"),
        count("magicreform('"),
        count("abil_svitok('"));
}

// Finds the stack to throw from next. Without a previous row it searches by uid. With one, it
// expects the stack to come back under a new uid with one piece fewer: after throwing from 5 it
// looks for the same name and durability with a count of 4.
std::optional<ruzad_ived::page::item_link::ItemLinkRow> refind_thrown_stack(
    const std::optional<ruzad_ived::page::item_link::ItemLinkRow>& previous,
    std::string_view uid,
    std::string_view page)
{
    const auto links = ruzad_ived::page::item_link::parse_linked_items(page);
    if (!previous)
    {
        const auto it = std::ranges::find(links, uid, &ruzad_ived::page::item_link::ItemLinkRow::uid);
        return it == links.end() ? std::nullopt : std::optional(*it);
    }
    // That was the last piece, so no remainder can be on the page.
    if (previous->count <= 1)
    {
        return std::nullopt;
    }
    // The old uid is still listed, so the stack was not replaced and no other row may be taken for
    // its remainder.
    if (std::ranges::find(links, previous->uid, &ruzad_ived::page::item_link::ItemLinkRow::uid) != links.end())
    {
        return std::nullopt;
    }
    std::optional<ruzad_ived::page::item_link::ItemLinkRow> found;
    for (const auto& link : links)
    {
        // The 1 is added on the link's side, so the comparison needs no subtraction from an
        // unsigned count.
        if (link.count + 1 != previous->count || link.name != previous->name || link.durability != previous->durability)
        {
            continue;
        }
        // Two equal candidates give no way to tell which one is the remainder; returning nothing
        // avoids throwing from a different stack.
        if (found)
        {
            return std::nullopt; // ambiguous
        }
        found = link;
    }
    return found;
}

// 3 becomes " [3]" and no value becomes an empty string, so the result can be appended to a name
// without further checks.
std::string count_suffix(std::optional<std::uint32_t> count)
{
    return count ? fmt::format(" [{}]", *count) : std::string();
}

// A snapshot of the page-load counter. Two snapshots around a request show whether a page was
// rendered meanwhile.
std::uint64_t render_epoch(const proxy_state::ProxyState& state)
{
    return state.page_load_epoch.load();
}

FrameActivity frame_activity_since(proxy_state::ProxyState& state, std::uint64_t mark)
{
    // A counter at or below the mark gives 0 renders, as the unsigned difference would otherwise
    // wrap. Loads still in flight are counted apart, because they have not raised the epoch yet.
    const std::uint64_t now = render_epoch(state);
    return {
        .renders = now > mark ? now - mark : 0,
        .in_flight = *rozuz_ovezoz::util::lock_named(state.page_fetches, proxy_state::slot::PAGE_FETCHES),
    };
}

std::string frame_render_diagnosis(proxy_state::ProxyState& state, std::uint64_t mark, std::string_view label)
{
    const FrameActivity activity = frame_activity_since(state, mark);
    return explain_stale_vcode(activity.renders, activity.in_flight, label);
}

// ---- The elixir drink ----

namespace
{

// Reads the answer against the page the use was found on (both raw).
ItemUseCheck check_item_use(
    const ResolvedItemUse& use,
    std::string_view name,
    std::string_view before,
    std::string answer)
{
    // Both pages arrive as raw cp1251; the item searches and the reply parser work on decoded
    // text, while the raw answer is what goes into the result.
    const std::string before_text = text::decode_cp1251(before);
    const std::string after_text = text::decode_cp1251(answer);
    ItemUseCheck check;
    check.reply = consumables::parse_item_use_reply(use, before_text, after_text);
    // Looked up by the catalog name, whereas the consumption check below uses the name found with
    // the use. The two can differ, so neither lookup can stand in for the other.
    const auto charges_before = inv_page::find_inventory_item(before_text, name);
    check.inventory_before = charges_before.has_value();
    check.durability_before = charges_before.value_or(0);
    const auto after = inv_page::find_inventory_item(after_text, use.name);
    // A zero that comes with a nickname entry of the same name is not trusted as a count, and
    // `consumed_one` then keeps its default.
    if (after && !(*after == 0 && find_nickname_entry(after_text, use.name)))
    {
        const auto page_before = inv_page::find_inventory_item(before_text, use.name);
        // True for a drop of exactly one, such as 3 to 2. The test for at least 1 comes first, as
        // 0 less 1 would wrap.
        check.consumed_one = page_before && *page_before >= 1 && *after == *page_before - 1;
    }
    check.answer_page = std::move(answer);
    return check;
}

} // namespace

// Sends a use and, when a refusal coincides with frame activity, repeats it once from a freshly
// read page, so at most two requests go out. `use` must have been resolved from `before`, since
// the answer is judged against that page. A failed request settles the excursion here; the
// returned checks leave it open for the caller.
std::expected<ItemUseCheck, std::string> use_item_with_recheck(
    const ConsumablePorts& ports,
    std::string_view label,
    const ConsumableDef& item,
    ResolvedItemUse use,
    std::string before)
{
    bool retried = false;
    for (;;)
    {
        // Taken anew for each try, so renders that spoiled the first attempt are not held against
        // the second.
        const std::uint64_t mark = render_epoch(*ports.inventory.session.game.state);
        auto answer = use_item_wire(ports.use, label, use.wire);
        if (!answer)
        {
            return std::unexpected(
                finish_failed_use(ports.inventory.session, label, before, std::move(answer.error())));
        }
        ItemUseCheck check = check_item_use(use, item.name, before, std::move(*answer));
        const auto* refused = std::get_if<consumables::ReplyRefused>(&check.reply);
        // Every reply but a refusal is final, including a reached limit or an unverified use;
        // repeating those could spend another charge.
        if (refused == nullptr)
        {
            return check;
        }
        const FrameActivity activity = frame_activity_since(*ports.inventory.session.game.state, mark);
        const std::string why = explain_stale_vcode(activity.renders, activity.in_flight, ELIXIRS_LABEL);
        // With no frame landed or loading, the refusal is the game's own and a second try would
        // get the same answer.
        if (retried || (activity.renders == 0 && activity.in_flight == 0))
        {
            common::log::debug(LOG_TARGET, "{}: «{}» — {}", label, item.name, why);
            return check;
        }
        common::log::warn(
            LOG_TARGET,
            "{}: «{}» changed nothing ({}) — {}; drinking once more off a fresh read",
            label,
            item.name,
            refused->text,
            why);
        retried = true;
        // Lets pending frames finish first; one landing after the new read would rotate out the
        // new vcode as well.
        session::wait_frame_loads(ports.inventory.session, label, RECHECK_FRAME_WAIT);
        auto fresh = session::open_inventory_page(
            ports.inventory.session,
            session::GuardLevel::Light,
            label,
            InventoryCategory::im(6));
        // When the page cannot be reopened, or no longer offers the item, the first refusal is
        // still the truest result and is returned as it stands.
        if (!fresh)
        {
            return check;
        }
        auto again = use_page::resolve_item_use(item, text::decode_cp1251(*fresh), false);
        if (!again)
        {
            return check;
        }
        // Replaced together: the next answer must be compared with the page that the new use came
        // from.
        use = std::move(*again);
        before = std::move(*fresh);
    }
}

void show_restore_elixir_stage(const ConsumablePorts& ports)
{
    session::show_excursion_item(ports.inventory.session, RESTORE_ELIXIR, "Пьём…");
}

// ---- Out-of-stock latches ----

void lift_out_of_stock_latches(settings::push_state::PushState& push, const ConsumableDef& entry)
{
    // Called after a successful use, which proves that the item was in stock, so the watch that
    // had gone quiet over a missing item may act again. Items without a latch here, the fish soup
    // among them, change nothing.
    if (entry.name == HEAL_ELIXIR)
    {
        heal_watch::lift_heal_latch(push, "drunk by a timer/set");
    }
    else if (entry.name == RESTORE_ELIXIR)
    {
        elixir_watch::lift_restore_latch(push, "drunk by a timer/set");
    }
    else if (entry.id == "eliksir_blazhenstva" || entry.id == "zelye_blazhenstva")
    {
        // The exchange clears the flag and reports its old value in one step, so the line is
        // logged only when a latch was really lifted.
        if (push.bliss_out_of_stock.exchange(false))
        {
            common::log::info("rozuz_ovezoz::plugins::bliss", "bliss: блаж drunk — out-of-stock notice re-armed");
        }
    }
}

// ---- Bliss ----

namespace
{

using ruzad_ived::plugins::bliss::items::bliss_item_id;

// The order to try in. The soup stands alone without a fallback, while the other two back each
// other up in the order the player chose.
std::vector<BlissItem> bliss_candidates(const BlissChoice& choice)
{
    using ruzad_ived::plugins::bliss::items::BlissOrder;
    if (choice.kind == BlissChoice::Kind::Pohlebka)
    {
        return {BlissItem::Pohlebka};
    }
    if (choice.order == BlissOrder::EliksirFirst)
    {
        return {BlissItem::Eliksir, BlissItem::Zelye};
    }
    return {BlissItem::Zelye, BlissItem::Eliksir};
}

const ConsumableDef& bliss_row(BlissItem item)
{
    const ConsumableDef* row = consumables::find_consumable(bliss_item_id(item));
    if (row == nullptr)
    {
        // The built-in catalog holds all three; no input reaches this.
        common::log::error(LOG_TARGET, "bliss item id must resolve in the consumables catalog");
        std::terminate();
    }
    return *row;
}

// " [n]" when the answer confirms exactly one charge less than the page before.
std::string bliss_charge_suffix(std::string_view page_text, std::string_view answer_text, std::string_view name)
{
    // Shows the remaining charges only when the pages agree: 5 before and 4 after gives " [4]",
    // while 5 and 5, or a count missing on either page, gives nothing rather than a doubtful
    // number.
    const auto after = inv_page::find_inventory_item(answer_text, name);
    const auto before = inv_page::find_inventory_item(page_text, name);
    if (!after || !before || *before == 0 || *before - 1 != *after)
    {
        return {};
    }
    // The item is still listed by nickname, so the 0 is not a reliable count of what is left.
    if (*after == 0 && find_nickname_entry(answer_text, name))
    {
        return {};
    }
    return count_suffix(*after);
}

// Reads settings and fatigue afresh on each call; run_bliss_drink relies on that when it asks
// again after a refresh.
BlissDueInputs bliss_due_inputs(const ConsumablePorts& ports)
{
    const auto effective = settings::effective_plugin_settings(*ports.settings, *ports.player);
    const auto state = proxy_state::snapshot_player_state(*ports.inventory.session.game.state);
    return {
        .settings = ruzad_ived::plugins::bliss::items::read_bliss_settings(&effective.plugins),
        .fatigue_known = state.fatigue_known,
        .fatigue = state.fatigue,
    };
}

} // namespace

// Tries the candidates in order until one is drunk. An item that is not carried or is refused by
// the game leads on to the next; a page that cannot be opened, a failed request or a stale vcode
// ends the attempt. On success the excursion is settled first, then fatigue is re-read, the chat
// told, the spend booked and the latches lifted.
BlissOutcome drink_bliss(const ConsumablePorts& ports, BlissChoice choice)
{
    // Fatigue before the drink, kept for the "before → after" note; fetch_self_info overwrites the
    // shared value later.
    const auto start = proxy_state::snapshot_player_state(*ports.inventory.session.game.state);
    std::optional<std::string> last_page;
    std::optional<std::string> last_refusal;
    for (const BlissItem item : bliss_candidates(choice))
    {
        const ConsumableDef& row = bliss_row(item);
        const bool keep = keeps_last_charge(*ports.player, row.id);
        auto page =
            session::open_inventory_page(ports.inventory.session, session::GuardLevel::Light, BLISS_LABEL, row.view);
        if (!page)
        {
            return BlissFailed{session::inventory_open_message(page.error())};
        }
        const std::string page_text = text::decode_cp1251(*page);
        auto use = use_page::resolve_item_use(row, page_text, keep);
        if (!use)
        {
            // Nothing usable on this page, but it is where the game now stands, so it is kept for
            // settling after the loop.
            last_page = std::move(*page);
            continue;
        }
        const std::uint64_t epoch = render_epoch(*ports.inventory.session.game.state);
        auto answer = use_item_wire(ports.use, BLISS_LABEL, use->wire);
        if (!answer)
        {
            return BlissFailed{
                finish_failed_use(ports.inventory.session, BLISS_LABEL, *page, std::move(answer.error()))};
        }
        const std::uint64_t epoch_after = render_epoch(*ports.inventory.session.game.state);
        // Only logged at this point: a use that succeeded despite the render is still a success,
        // and the reply decides below.
        if (epoch_after > epoch)
        {
            common::log::warn(
                LOG_TARGET,
                "bliss: «{}» — {} iframe render(s) landed between lifting the vcode and spending it (epoch {} -> {}); "
                "the credential was rotated out, so a refusal below is ours, not the game's",
                row.name,
                epoch_after - epoch,
                epoch,
                epoch_after);
        }
        const std::string answer_text = text::decode_cp1251(*answer);
        const ItemUseReply reply = consumables::parse_item_use_reply(*use, page_text, answer_text);
        // A refusal with a render in between says nothing about the item, so it is reported as a
        // failure. Moving on to the other candidate would spend the player's second choice for no
        // good reason.
        if (const auto* refused = std::get_if<consumables::ReplyRefused>(&reply); refused && epoch_after > epoch)
        {
            session::settle_excursion(
                ports.inventory.session,
                *answer,
                BLISS_LABEL,
                SettleMode::RestoreReloadIfInventoryOrWorkshop);
            return BlissFailed{fmt::format("«{}»: код подтверждения устарел ({})", row.name, refused->text)};
        }
        const auto* refused = std::get_if<consumables::ReplyRefused>(&reply);
        const auto* limit = std::get_if<consumables::ReplyLimitReached>(&reply);
        if (refused != nullptr || limit != nullptr)
        {
            // Both kinds of refusal count as the game's answer about this item: the text is kept
            // for the player and the next candidate gets its turn.
            std::string message = refused != nullptr ? refused->text : limit->message;
            common::log::warn(LOG_TARGET, "bliss: «{}» refused — {}", row.name, message);
            last_refusal = std::move(message);
            last_page = std::move(*answer);
            continue;
        }
        // Neither message nor charges could confirm the use. It is taken as drunk, since trying
        // the next candidate could spend a second item.
        if (std::holds_alternative<consumables::ReplyUnverified>(reply))
        {
            common::log::debug(
                LOG_TARGET,
                "bliss: «{}» use unverified (no message + durability unreadable) — counting optimistically",
                row.name);
        }
        session::settle_excursion(
            ports.inventory.session,
            *answer,
            BLISS_LABEL,
            SettleMode::RestoreReloadIfInventoryOrWorkshop);
        const SelfInfoReply refreshed = inventory::fetch_self_info(ports.inventory);
        std::string tiredness;
        // Mentioned only when the earlier value was known and has dropped: 80 and 30 give " — 80%
        // → 30%". A failed re-read just leaves the note out, as the drink itself stands.
        if (const auto* now = std::get_if<SelfTiredness>(&refreshed);
            now && start.fatigue_known && now->percent < start.fatigue)
        {
            tiredness = fmt::format(" — {}% → {}%", start.fatigue, now->percent);
        }
        client_notices::post_client_chat_line(
            ports.inventory.chat_hooks,
            fmt::format(
                "Усталость: использовано «{}»{}{}.",
                row.name,
                bliss_charge_suffix(page_text, answer_text, use->name),
                tiredness));
        record_consumable_spent(ports, row.name);
        lift_out_of_stock_latches(*ports.push, row);
        common::log::info(LOG_TARGET, "bliss: used «{}»", row.name);
        return BlissDrank{item};
    }
    session::settle_excursion(
        ports.inventory.session,
        last_page,
        BLISS_LABEL,
        SettleMode::RestoreReloadIfInventoryOrWorkshop);
    // A refusal outranks absence: if one item was refused and the other not carried, the player
    // hears the reason for the refusal and the result is not "missing".
    if (last_refusal)
    {
        client_notices::post_client_chat_line(ports.inventory.chat_hooks, "Усталость: " + *last_refusal);
        return BlissRefused{std::move(*last_refusal)};
    }
    common::log::info(LOG_TARGET, "bliss: none of the {} item(s) carried — nothing to drink", choice.debug_text());
    return BlissMissing{};
}

// Drinks only if the settings and fatigue call for it, and folds the outcome into a number: the
// BlissItem's own value when drunk, 3 for not carried, 4 refused, 5 failed, 6 not due. The item
// values must therefore stay clear of 3 to 6.
BlissDrinkReply run_bliss_drink(const ConsumablePorts& ports)
{
    constexpr BlissDrinkReply NOT_DUE = 6;
    auto choice = bliss_drink_due(bliss_due_inputs(ports));
    if (!choice)
    {
        return NOT_DUE;
    }
    // An estimated fatigue is not enough to spend an item on, so the real figure is fetched and
    // the question asked again. The fetch result is ignored: if it fails, the second check simply
    // works with the state as it is.
    if (proxy_state::snapshot_player_state(*ports.inventory.session.game.state).fatigue_estimated)
    {
        (void)inventory::fetch_self_info(ports.inventory);
        choice = bliss_drink_due(bliss_due_inputs(ports));
        if (!choice)
        {
            return NOT_DUE;
        }
    }
    const BlissOutcome outcome = drink_bliss(ports, *choice);
    if (const auto* drank = std::get_if<BlissDrank>(&outcome))
    {
        return static_cast<BlissDrinkReply>(drank->item);
    }
    if (std::holds_alternative<BlissMissing>(outcome))
    {
        return 3;
    }
    if (std::holds_alternative<BlissRefused>(outcome))
    {
        return 4;
    }
    common::log::warn(LOG_TARGET, "bliss (auto): use failed: {}", std::get<BlissFailed>(outcome).text);
    return 5;
}

// ---- Consumables ----

std::uint8_t clamp_use_count(std::uint8_t count)
{
    // 0 becomes 1, 5 stays 5 and 200 becomes 99, so a run always aims at one use or more.
    return count == 0 ? 1 : std::min(count, MAX_USES);
}

namespace
{

// The game's likely refusal wording around its markers, at most three.
std::vector<std::string> refusal_hints(std::string_view reply)
{
    std::vector<std::string> hints;
    for (const std::string_view marker : REFUSAL_MARKERS)
    {
        // Checked before each marker, so markers late in the list are not searched once three
        // hints have been found.
        if (hints.size() >= 3)
        {
            break;
        }
        const auto at = reply.find(marker);
        if (at == std::string_view::npos)
        {
            continue;
        }
        std::string hint = text::html_to_text(window_around(reply, at, at + marker.size(), 120, 200));
        // Neighbouring markers can produce the same text, so equal hints are kept once, and a
        // window holding nothing but markup is dropped.
        if (!hint.empty() && std::ranges::find(hints, hint) == hints.end())
        {
            hints.push_back(std::move(hint));
        }
    }
    return hints;
}

// One run of `use_consumable`; each end of an attempt is a method.
class ConsumableRunner
{
public:
    // Keeps references to the ports and the input, and views into them, so both must outlive the
    // runner. The keep-last-charge setting is read once here, and a change during the run has no
    // effect on it.
    ConsumableRunner(const ConsumablePorts& ports, const ConsumableRunInput& input)
        : ports_(ports)
        , input_(input)
        , label_(input.label)
        , name_(input.entry.name)
        , count_(clamp_use_count(input.count))
        , keep_(keeps_last_charge(*ports.player, input.entry.id))
        , category_(category_text(input.entry.view))
    {}

    // An empty result from attempt() means "go on", not always "one more used": a retry after a
    // raced refusal also returns empty. The loop still ends, because such retries are capped for
    // the run.
    ConsumableRun run()
    {
        while (uses_ < count_)
        {
            if (auto end = attempt())
            {
                return std::move(*end);
            }
        }
        return used();
    }

private:
    // A use together with the raw page it was lifted from, against which the answer is compared.
    // `on_reused` marks that the page was the previous answer and not a fresh read.
    struct Found
    {
        ResolvedItemUse use;
        std::string page; // raw
        bool on_reused = false;
    };

    ConsumableRun outcome(ConsumableUseOutcome value)
    {
        return {std::move(value), last_page_};
    }

    ConsumableRun failure(std::string text, std::uint8_t uses)
    {
        // The failure carries the number of uses already made, so callers can tell a run that
        // never started from one that was cut short.
        return {std::unexpected(ConsumableRunFailure{std::move(text), uses}), last_page_};
    }

    ConsumableRun used()
    {
        common::log::info(LOG_TARGET, "{}: used «{}» ×{}", label_, name_, uses_);
        return outcome(ConsumableUsed{uses_});
    }

    // Ends the run when the page offers no use. If something was already used, running out is a
    // normal end: asked for 5 with 3 in stock, the run reports 3 used. Otherwise the page is
    // examined to tell apart missing, held-back and unusable items.
    ConsumableRun nothing_to_use(std::string page)
    {
        if (uses_ > 0)
        {
            common::log::debug(LOG_TARGET, "{}: «{}» stock exhausted after {} use(s)", label_, name_, uses_);
            return used();
        }
        const std::string page_text = text::decode_cp1251(page);
        const auto [presence, at] = use_page::check_item_presence(input_.entry, page_text, keep_);
        // Moved only after decoding; from here on the size is taken from `last_page_`, as `page`
        // no longer holds the text.
        last_page_ = std::move(page);
        switch (presence)
        {
            case use_page::ItemPresence::Absent:
                common::log::warn(
                    LOG_TARGET,
                    "{}: «{}» not carried — row absent from inventory {} ({} bytes, {})",
                    label_,
                    name_,
                    category_,
                    last_page_->size(),
                    count_use_buttons(page_text));
                return outcome(ConsumableOutOfStock{false});
            case use_page::ItemPresence::KeptLastCharges:
                common::log::info(
                    LOG_TARGET,
                    "{}: «{}» carried only as kept last charges — not spending them",
                    label_,
                    name_);
                // The flag separates "only the last charge is left, kept by the player's setting"
                // from "none carried"; the chat lines for a set word the two differently.
                return outcome(ConsumableOutOfStock{true});
            case use_page::ItemPresence::Present:
                break;
        }
        // The row exists but has no button, which is not a stock problem, so the outcome is "not
        // usable now". The excerpt around the row goes to the log with its vcodes masked.
        common::log::warn(
            LOG_TARGET,
            "{}: «{}» listed in {} but offers no use button ({} bytes, {}) — row: {}",
            label_,
            name_,
            category_,
            last_page_->size(),
            count_use_buttons(page_text),
            redacted_excerpt(page_text, at));
        return outcome(ConsumableNotUsableNow{});
    }

    // Without a use the failure is the run's; after one, the run was interrupted.
    ConsumableRun interrupted(std::string text)
    {
        if (uses_ > 0)
        {
            common::log::info(LOG_TARGET, "{}: «{}» interrupted after {} use(s) — {}", label_, name_, uses_, text);
        }
        return failure(std::move(text), uses_);
    }

    // For an opening that showed something other than the inventory. The result is a failure with
    // the use count either way; only a run that had already used something logs the interruption.
    ConsumableRun no_inventory(std::string text)
    {
        if (uses_ == 0)
        {
            return failure(std::move(text), 0);
        }
        common::log::info(
            LOG_TARGET,
            "{}: «{}» interrupted after {} use(s) — {} no longer an inventory page (fight/cooldown?)",
            label_,
            name_,
            uses_,
            category_);
        return failure(std::move(text), uses_);
    }

    // The use to send, or how the attempt ended.
    std::variant<Found, ConsumableRun> find_use()
    {
        // The answer to a use is normally an inventory page with new vcodes, so the next use can
        // come straight from it and save a request.
        if (reusable_)
        {
            // Taken out and cleared at once, so a page serves at most one attempt and a used-up
            // vcode is not sent again.
            std::string page = std::move(*reusable_);
            reusable_.reset();
            // This path skips open_inventory_page, which is handed the guard otherwise, so the
            // guard has to be checked here before another use is sent.
            if (auto refusal = session::check_action_guard(ports_.inventory.session, input_.guard, label_))
            {
                return interrupted(std::move(*refusal));
            }
            const std::string page_text = text::decode_cp1251(page);
            if (auto use = use_page::resolve_item_use(input_.entry, page_text, keep_))
            {
                return Found{std::move(*use), std::move(page), true};
            }
            // The page shows the item with only its protected charges left. That is a clear
            // answer, and reading the page again would not change it.
            if (keep_ && use_page::check_item_presence(input_.entry, page_text, true).first ==
                             use_page::ItemPresence::KeptLastCharges)
            {
                return nothing_to_use(std::move(page));
            }
            // Absence on an answer page is not taken as proof that the stock is gone. Control
            // falls through to a fresh read of the item's own category, which decides.
            common::log::info(
                LOG_TARGET,
                "{}: «{}» not on the reused use response ({} bytes) — re-fetching {} before calling it exhausted",
                label_,
                name_,
                page.size(),
                category_);
        }
        auto page = session::open_inventory_page(ports_.inventory.session, input_.guard, label_, input_.entry.view);
        if (page)
        {
            if (auto use = use_page::resolve_item_use(input_.entry, text::decode_cp1251(*page), keep_))
            {
                return Found{std::move(*use), std::move(*page), false};
            }
            return nothing_to_use(std::move(*page));
        }
        const session::InventoryOpenError& error = page.error();
        if (const auto* refusal = std::get_if<session::OpenUnavailable>(&error))
        {
            return interrupted(refusal->text);
        }
        // After a use, a failed opening is an interruption, not a finished run.
        if (const auto* failed = std::get_if<session::OpenFailed>(&error))
        {
            return interrupted(failed->text);
        }
        // Before the first use a fight is reported directly as a failure; after one it falls
        // through to no_inventory, which logs how far the run got.
        if (std::holds_alternative<session::OpenBattleInterrupted>(error) && uses_ == 0)
        {
            return failure(session::inventory_open_message(error), 0);
        }
        return no_inventory(session::inventory_open_message(error));
    }

    // One use from finding it to booking it. Empty means the run goes on; a value ends it. The
    // epoch is read on both sides of the request, so a later refusal can be blamed on a render or
    // on the game.
    std::optional<ConsumableRun> attempt()
    {
        auto found = find_use();
        if (auto* end = std::get_if<ConsumableRun>(&found))
        {
            return std::move(*end);
        }
        Found& use = std::get<Found>(found);
        const std::uint64_t epoch = render_epoch(*ports_.inventory.session.game.state);
        auto answer = use_item_wire(ports_.use, label_, use.use.wire);
        if (!answer)
        {
            // There is no answer page, so the page the use came from is the last known one and
            // goes back to the caller for settling.
            last_page_ = std::move(use.page);
            return interrupted(std::move(answer.error()));
        }
        const std::uint64_t epoch_after = render_epoch(*ports_.inventory.session.game.state);
        const bool reply_inventory = is_inventory_page(*answer);
        // Applied only to uses from a reused page. After a fresh read, a reply that is not an
        // inventory page still goes to the parser, which may find a message in it.
        if (!reply_inventory && use.on_reused)
        {
            common::log::info(
                LOG_TARGET,
                "{}: «{}» interrupted after {} use(s) — the use response was not an inventory page (fight/cooldown?)",
                label_,
                name_,
                uses_);
            return failure(fmt::format("ответ не является страницей инвентаря ({} байт)", answer->size()), uses_);
        }
        const std::string answer_text = text::decode_cp1251(*answer);
        const ItemUseReply reply =
            consumables::parse_item_use_reply(use.use, text::decode_cp1251(use.page), answer_text);
        // A reached limit applies to further tries as well, so the run stops here without the race
        // check that an ordinary refusal gets.
        if (const auto* limit = std::get_if<consumables::ReplyLimitReached>(&reply))
        {
            common::log::warn(
                LOG_TARGET,
                "{}: «{}» refused after {} use(s) — {}",
                label_,
                name_,
                uses_,
                limit->message);
            last_page_ = std::move(*answer);
            return outcome(ConsumableRefused{limit->message, uses_});
        }
        if (const auto* refused = std::get_if<consumables::ReplyRefused>(&reply))
        {
            return judge_refusal(refused->text, std::move(*answer), answer_text, epoch, epoch_after, reply_inventory);
        }
        if (std::holds_alternative<consumables::ReplyUnverified>(reply))
        {
            common::log::debug(
                LOG_TARGET,
                "{}: «{}» use #{} unverified (no message + durability unreadable) — counting optimistically",
                label_,
                name_,
                uses_ + 1);
        }
        // Kept only when another use will follow: with a count of 3, the answers to uses 1 and 2
        // are copied and the third is not. It must happen before the move below empties the
        // answer.
        if (reply_inventory && uses_ + 1 < count_)
        {
            reusable_ = *answer;
        }
        last_page_ = std::move(*answer);
        // Raised before the busy event, so the front end shows a number that includes the use just
        // made.
        ++uses_;
        util::emit_busy_state(
            *ports_.inventory.session.busy.sink,
            CONSUMABLE_BUSY_EVENT,
            {.active = true,
             .title = input_.busy.title(),
             .item = std::string(name_),
             .stage = {},
             .used = uses_,
             .count = count_});
        lift_out_of_stock_latches(*ports_.push, input_.entry);
        // Booked per use, not per run, so pieces used before a later interruption are already in
        // the journal.
        record_consumable_spent(ports_, name_);
        return std::nullopt;
    }

    // Decides what a refusal means. With a render during the request the vcode is presumed stale
    // and the use is tried again within the allowance; without one the game has declined and the
    // run ends as not confirmed.
    std::optional<ConsumableRun> judge_refusal(
        const std::string& message,
        std::string answer,
        const std::string& answer_text,
        std::uint64_t epoch,
        std::uint64_t epoch_after,
        bool reply_inventory)
    {
        // A copy, because the retry branch moves the same answer into `reusable_`.
        last_page_ = answer;
        if (epoch_after > epoch)
        {
            // Two raced refusals are forgiven in a run, and the third ends it as interrupted. A
            // retry also needs an inventory page, since the next vcode is taken from this very
            // answer.
            if (reply_inventory && race_retries_ < RACE_RETRIES)
            {
                ++race_retries_;
                common::log::warn(
                    LOG_TARGET,
                    "{}: «{}» — {} iframe render(s) landed between lifting the vcode and spending it (epoch {} -> "
                    "{}); the use changed nothing ({}), retrying {}/{}",
                    label_,
                    name_,
                    epoch_after - epoch,
                    epoch,
                    epoch_after,
                    message,
                    race_retries_,
                    RACE_RETRIES);
                reusable_ = std::move(answer);
                return std::nullopt;
            }
            common::log::warn(
                LOG_TARGET,
                "{}: «{}» — vcode rotated out by an iframe render on every attempt after {} use(s) ({}); retrying "
                "later",
                label_,
                name_,
                uses_,
                message);
            return outcome(ConsumableInterrupted{uses_});
        }
        common::log::warn(LOG_TARGET, "{}: «{}» use not confirmed after {} use(s) — {}", label_, name_, uses_, message);
        // The page gave no recognised refusal message, so likely phrases are logged to help with
        // the diagnosis; the outcome is the same with or without them.
        const auto hints = refusal_hints(answer_text);
        for (const std::string& hint : hints)
        {
            common::log::warn(LOG_TARGET, "{}: «{}» refusal hint: {}", label_, name_, hint);
        }
        if (hints.empty())
        {
            common::log::warn(LOG_TARGET, "{}: «{}» — no candidate refusal message on the use response", label_, name_);
        }
        return outcome(ConsumableNotConfirmed{uses_});
    }

    const ConsumablePorts& ports_;
    const ConsumableRunInput& input_;
    std::string_view label_;
    std::string_view name_;
    std::uint8_t count_;
    bool keep_;
    std::string category_;
    // Counts confirmed and unverified uses alike. Besides stopping the loop, it decides whether an
    // early end is a failure or an interruption.
    std::uint8_t uses_ = 0;
    std::uint8_t race_retries_ = 0;
    // The newest raw page the run has seen, handed out with each result. The runner does not
    // settle the excursion; its caller does so from this page.
    std::optional<std::string> last_page_;
    // Filled by a successful use or a raced refusal, and emptied by the next find_use.
    std::optional<std::string> reusable_;
};

// Asks at compile time whether an outcome type has `uses`, so a new outcome with that field is
// counted without a change here, and one without it counts as 0.
std::uint8_t uses_of(const ConsumableUseOutcome& outcome)
{
    return std::visit(
        [](const auto& value) -> std::uint8_t {
            if constexpr (requires { value.uses; })
            {
                return value.uses;
            }
            else
            {
                return 0;
            }
        },
        outcome);
}

} // namespace

// Runs one item to its end and leaves settling, the closing busy state and the vitals check to the
// caller, which lets a set string several runs into one excursion.
ConsumableRun use_consumable(const ConsumablePorts& ports, const ConsumableRunInput& input)
{
    return ConsumableRunner(ports, input).run();
}

// Gives the elixir watch a look at hp and mp after a use, taken from the page already at hand.
void observe_vitals_after_use(const ConsumablePorts& ports, const std::optional<std::string>& page)
{
    settings::push_state::PushState& push = *ports.push;
    const auto stored =
        *rozuz_ovezoz::util::lock_named(push.elixir_last_config, settings::push_state::ELIXIR_LAST_CONFIG_SLOT);
    const settings::push_state::RestoreElixirConfig config =
        stored.value_or(settings::push_state::RestoreElixirConfig{});
    // Nothing to watch when both thresholds are switched off, or when the restore elixir is known
    // to have run out. A configuration that was never stored counts as the default one.
    if ((!config.hp_enabled && !config.mp_enabled) || push.elixir_out_of_stock.load())
    {
        return;
    }
    // Without vitals on the landing page the check reads them itself.
    std::optional<ruzad_ived::page::vitals::PageVitals> vitals;
    if (page)
    {
        const std::string page_text = text::decode_cp1251(*page);
        vitals = ruzad_ived::page::vitals::parse_ins_hp(page_text);
        // The page can carry vitals in either of two notations; the second is tried only when the
        // first is absent.
        if (!vitals)
        {
            vitals = ruzad_ived::page::vitals::parse_inshp(page_text);
        }
    }
    elixir_watch::elixir_watch_observe(ports.elixir_watch, config, vitals, "item-use");
}

// Uses one item on its own excursion, from busy state to settling. An unknown id is rejected
// before the busy state is shown, so no cleanup is due for it.
ConsumableUseOutcome run_use_consumable(const ConsumablePorts& ports, std::string_view item_id, std::uint8_t count)
{
    const ConsumableDef* entry = consumables::find_consumable(item_id);
    if (entry == nullptr)
    {
        return ConsumableFailed{fmt::format("unknown consumable id: {}", item_id)};
    }
    util::BusyGuard busy(ports.inventory.session.busy, CONSUMABLE_BUSY_EVENT, "");
    util::emit_busy_state(
        *ports.inventory.session.busy.sink,
        CONSUMABLE_BUSY_EVENT,
        {.active = true,
         .title = {},
         .item = std::string(entry->name),
         .stage = {},
         .used = 0,
         .count = clamp_use_count(count)});
    ConsumableRun run = use_consumable(
        ports,
        {.guard = session::GuardLevel::Light, .label = "timers", .entry = *entry, .busy = busy, .count = count});
    // Done whatever the result, and before the vitals check, so a watch that decides to act finds
    // the excursion closed.
    session::settle_excursion(ports.inventory.session, run.last_page, "timers", SettleMode::RestoreAndReload);
    // Flattens the failure into an outcome: an error after 3 uses becomes Interrupted with 3 and
    // its text is dropped, while an error with 0 uses becomes Failed with the text.
    ConsumableUseOutcome outcome = run.result ? std::move(*run.result)
                                   : run.result.error().uses > 0
                                       ? ConsumableUseOutcome{ConsumableInterrupted{run.result.error().uses}}
                                       : ConsumableUseOutcome{ConsumableFailed{std::move(run.result.error().text)}};
    if (uses_of(outcome) > 0)
    {
        observe_vitals_after_use(ports, run.last_page);
    }
    util::finish_busy(std::move(busy));
    return outcome;
}

} // namespace rozuz_ovezoz::action_queue::executors::items

namespace rozuz_ovezoz::action_queue::executors::items
{

namespace
{

// Joins names as "«A», «B»". An id the catalog does not know is printed as it is, so no entry
// disappears from the message.
std::string quoted_names(const std::vector<std::string>& ids)
{
    std::string out;
    for (const std::string& id : ids)
    {
        if (!out.empty())
        {
            out += ", ";
        }
        const ConsumableDef* row = consumables::find_consumable(id);
        out += "«";
        out += row != nullptr ? std::string(row->name) : id;
        out += "»";
    }
    return out;
}

// The interrupted row of the outcome table: used pieces stay used.
std::optional<std::string> file_interrupted(SetDone& lists, const ConsumableDef& row, std::uint8_t uses)
{
    // With nothing used the item only joins the interrupted list and gets no line of its own;
    // set_interrupted_line may name it at the end. With pieces used it is filed as used and
    // reported at once.
    if (uses == 0)
    {
        lists.interrupted.emplace_back(row.id);
        return std::nullopt;
    }
    lists.used.push_back({.item = std::string(row.id), .count = uses});
    return fmt::format("Упивка: «{}» — использовано ×{}, остальное прервано", row.name, uses);
}

} // namespace

// Files one run's result into the set's lists and returns the chat line for it, if any. Where a
// run used some pieces and then stopped, the item goes under `used` and not under the reason for
// stopping, so it appears in one list only.
std::optional<std::string> file_set_item(
    SetDone& lists,
    const ConsumableDef& row,
    const std::expected<ConsumableUseOutcome, ConsumableRunFailure>& result)
{
    const std::string id(row.id);
    if (!result)
    {
        return file_interrupted(lists, row, result.error().uses);
    }
    return std::visit(
        [&](const auto& outcome) -> std::optional<std::string> {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, ConsumableUsed>)
            {
                if (outcome.uses > 0)
                {
                    lists.used.push_back({.item = id, .count = outcome.uses});
                }
                return fmt::format("Упивка: использовано «{}» ×{}", row.name, outcome.uses);
            }
            else if constexpr (std::is_same_v<T, ConsumableInterrupted>)
            {
                return file_interrupted(lists, row, outcome.uses);
            }
            else if constexpr (std::is_same_v<T, ConsumableNotConfirmed>)
            {
                // With no use counted the item is truly unconfirmed. After 2 counted uses only the
                // remainder is in doubt, so the item is filed as used ×2.
                if (outcome.uses == 0)
                {
                    lists.not_confirmed.push_back(id);
                    return fmt::format("Упивка: «{}» — использование не подтверждено", row.name);
                }
                lists.used.push_back({.item = id, .count = outcome.uses});
                return fmt::format("Упивка: «{}» — использовано ×{}, остаток не подтверждён", row.name, outcome.uses);
            }
            else if constexpr (std::is_same_v<T, ConsumableOutOfStock>)
            {
                lists.out_of_stock.push_back(id);
                return fmt::format(
                    "Упивка: «{}» — {}",
                    row.name,
                    outcome.only_kept ? "остался только последний заряд — не тратится" : "нет в наличии");
            }
            else if constexpr (std::is_same_v<T, ConsumableNotUsableNow>)
            {
                lists.failed.push_back(id);
                return fmt::format("Упивка: «{}» есть в сумке, но сейчас недоступен", row.name);
            }
            else if constexpr (std::is_same_v<T, ConsumableRefused>)
            {
                // A limit reached midway keeps the pieces already used; only a refusal before the
                // first one files the item as refused.
                if (outcome.uses > 0)
                {
                    lists.used.push_back({.item = id, .count = outcome.uses});
                }
                else
                {
                    lists.refused.push_back(id);
                }
                return fmt::format("Упивка: «{}» ×{} — {}", row.name, outcome.uses, outcome.message);
            }
            else
            {
                // The remaining outcome type, which carries a text. A new type without a branch
                // above ends up here, and the reason goes to the log and not to the chat.
                common::log::warn(LOG_TARGET, "consumable-set: «{}» failed: {}", row.name, outcome.text);
                lists.failed.push_back(id);
                return std::nullopt;
            }
        },
        *result);
}

// Written only when some items were used and others were not: if nothing was used, or nothing was
// left over, there is no split to explain.
std::optional<std::string> set_interrupted_line(const SetDone& lists, const std::optional<std::string>& reason)
{
    if (lists.used.empty() || lists.interrupted.empty())
    {
        return std::nullopt;
    }
    return fmt::format(
        "Упивка: прервано{} — не использовано: {}",
        reason ? fmt::format(" ({})", *reason) : std::string(),
        quoted_names(lists.interrupted));
}

// Uses the items in the given order within one excursion and one busy state. An item that is
// missing, refused or unconfirmed does not stop the rest; an error from the run does, because it
// means the inventory can no longer be used.
SetUseOutcome use_consumable_set(
    const ConsumablePorts& ports,
    const std::vector<ConsumableSetItem>& items,
    bool reload_after)
{
    // Asked before the busy state begins, so a blocked set leaves no trace in the front end.
    if (auto refusal = ports.inventory.session.free_to_act(CONSUMABLE_SET_LABEL))
    {
        return SetBlocked{std::move(*refusal)};
    }
    util::BusyGuard busy(ports.inventory.session.busy, CONSUMABLE_BUSY_EVENT, "");
    util::emit_busy_state(
        *ports.inventory.session.busy.sink,
        CONSUMABLE_BUSY_EVENT,
        {.active = true, .title = {}, .item = {}, .stage = {}, .used = 0, .count = 0});
    SetDone lists;
    std::optional<std::string> last_page;
    std::optional<std::string> reason;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const ConsumableSetItem& entry = items[i];
        const ConsumableDef* row = consumables::find_consumable(entry.item);
        if (row == nullptr)
        {
            common::log::warn(LOG_TARGET, "consumable-set: unknown item id «{}»", entry.item);
            lists.failed.push_back(entry.item);
            // An unknown id costs only its own place in the set; the items behind it are still
            // tried.
            continue;
        }
        ConsumableRun run = use_consumable(
            ports,
            {.guard = session::GuardLevel::Light,
             .label = CONSUMABLE_SET_LABEL,
             .entry = *row,
             .busy = busy,
             .count = entry.count});
        // A run that ended before seeing a page must not wipe the one from an earlier item, which
        // settling still needs.
        if (run.last_page)
        {
            last_page = std::move(run.last_page);
        }
        if (auto line = file_set_item(lists, *row, run.result))
        {
            client_notices::post_client_chat_line(ports.inventory.chat_hooks, *line);
        }
        if (!run.result)
        {
            reason = run.result.error().text;
            common::log::info(
                LOG_TARGET,
                "consumable-set: window shut at «{}» — {}; {} later item(s) left unused",
                row->name,
                *reason,
                items.size() - i - 1);
            // The failing item was already filed above, so only those after it are added: if item
            // 2 of 5 fails, items 3, 4 and 5 go in, in their original order.
            for (std::size_t j = i + 1; j < items.size(); ++j)
            {
                lists.interrupted.push_back(items[j].item);
            }
            break;
        }
    }
    // Comes after the loop, when the interrupted list is complete and the reason is known.
    if (auto line = set_interrupted_line(lists, reason))
    {
        client_notices::post_client_chat_line(ports.inventory.chat_hooks, *line);
    }
    // One settle for the whole set. `last_page` is empty when no run saw a page, for instance with
    // an empty list, and `reload_after` decides whether the frame is also reloaded.
    session::settle_excursion(
        ports.inventory.session,
        last_page,
        CONSUMABLE_SET_LABEL,
        reload_after ? SettleMode::RestoreAndReload : SettleMode::RestoreOnly);
    // Vitals can have changed only if something was used, so the check is skipped for a set that
    // spent nothing.
    if (!lists.used.empty())
    {
        observe_vitals_after_use(ports, last_page);
    }
    common::log::info(
        LOG_TARGET,
        "consumable-set: {} used, {} out-of-stock, {} not confirmed, {} refused, {} interrupted, {} failed",
        lists.used.size(),
        lists.out_of_stock.size(),
        lists.not_confirmed.size(),
        lists.refused.size(),
        lists.interrupted.size(),
        lists.failed.size());
    util::finish_busy(std::move(busy));
    return lists;
}

} // namespace rozuz_ovezoz::action_queue::executors::items
