/*
 * Runs the automatic scan of a mine level: each tick digs the current cell, walks to the next one,
 * or ends the scan by handing over to auto-mine or reporting the level finished. The tick reads
 * settings, the tile records and the level map through the ports, and acts by sending events to
 * the walker. The reply to a dig is reduced to one outcome and booked in the shared scan state,
 * whose set of done cells steers later ticks. Stops decided here clear that state and also save
 * the setting as off, because the next tick reads the setting again.
 */
#include "rozuz_ovezoz/plugins/mines/scan.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/mines/path.hpp"
#include "ruzad_ived/plugins/mines/sweep.hpp"

namespace rozuz_ovezoz::plugins::mines::scan
{

namespace
{

namespace md = mine::driver;
namespace fx = md::effect;
using mine::parser::MineCoord;

constexpr std::string_view PLAN_LABEL = "mine scan: plan";
constexpr std::string_view WALK_LABEL = "mine scan: walk";
constexpr std::string_view DIG_LABEL = "mine scan: dig";
// This and the next text are looked for inside the message of a Failed effect. The search is by
// exact bytes and case, so a message worded differently counts as a plain refusal.
constexpr std::string_view LICENCE_TEXT = "нужна лицензия";
constexpr std::string_view TIRED_TEXT = "слишком устали";

// The character's value when `usable` takes it, else the global one.
template <class Usable>
std::optional<nlohmann::json> layered(const ScanPorts& ports, std::string_view key, Usable usable)
{
    // The order gives the character's value precedence. A value that `usable` rejects does not end
    // the search: with "abc" for the character and 5 globally, a whole-number setting reads 5, not
    // its fallback.
    for (const auto* read : {&ports.player_setting, &ports.global_setting})
    {
        if (!*read)
        {
            continue;
        }
        if (auto value = (*read)(SECTION, key); value && usable(*value))
        {
            return value;
        }
    }
    return std::nullopt;
}

// A non-negative whole JSON number; saturates at the u32 top.
std::optional<std::uint32_t> whole_number(const nlohmann::json& value)
{
    // The unsigned test has to come first, since is_number_integer is also true for unsigned
    // values. Read as int64, a number above the int64 top would turn negative and be rejected
    // instead of saturating.
    if (value.is_number_unsigned())
    {
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(value.get<std::uint64_t>(), std::numeric_limits<std::uint32_t>::max()));
    }
    // Only signed values get here. A float such as 3.0 matches neither branch and is no whole
    // number.
    if (value.is_number_integer())
    {
        const auto n = value.get<std::int64_t>();
        if (n < 0)
        {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(std::min<std::int64_t>(n, std::numeric_limits<std::uint32_t>::max()));
    }
    return std::nullopt;
}

std::uint32_t read_whole(const ScanPorts& ports, std::string_view key, std::uint32_t fallback)
{
    // whole_number runs once as the filter and once to convert. The dereference below relies on
    // `layered` returning only values that passed the filter.
    const auto value = layered(ports, key, [](const nlohmann::json& v) { return whole_number(v).has_value(); });
    return value ? *whole_number(*value) : fallback;
}

// A value that is not a JSON boolean, such as 1 or "true", is passed over in favour of the next
// layer. With no boolean in either layer the answer is false, so a switch read here is off until
// it is set.
bool read_bool(const ScanPorts& ports, std::string_view section, std::string_view key)
{
    for (const auto* read : {&ports.player_setting, &ports.global_setting})
    {
        if (!*read)
        {
            continue;
        }
        if (auto value = (*read)(section, key); value && value->is_boolean())
        {
            return value->get<bool>();
        }
    }
    return false;
}

// Lower case with "ё" written "е".
std::string fold(std::string_view text)
{
    std::string lower = ruzad_ived::page::names::lower_case(text);
    std::string out;
    out.reserve(lower.size());
    for (std::size_t i = 0; i < lower.size(); ++i)
    {
        // The letter takes two bytes in UTF-8, hence the length 2 here and the extra step of `i`
        // below, which skips its second byte. At the last byte `compare` shortens the range by
        // itself and simply does not match.
        if (lower.compare(i, 2, "ё") == 0)
        {
            out += "е";
            ++i;
            continue;
        }
        out += lower[i];
    }
    return out;
}

// Takes two forms: {"query": "руда", "min": 0.5} and the pair ["руда", 0.5]. In the object `min`
// may be absent and then keeps the default of ResourceTerm, but a `min` that is present and not a
// number, null included, rejects the element. The pair needs both parts.
std::optional<ResourceTerm> read_term(const nlohmann::json& element)
{
    if (element.is_object())
    {
        const auto query = element.find("query");
        if (query == element.end() || !query->is_string())
        {
            return std::nullopt;
        }
        ResourceTerm term{.query = query->get<std::string>()};
        if (const auto min = element.find("min"); min != element.end())
        {
            if (!min->is_number())
            {
                return std::nullopt;
            }
            term.min = min->get<double>();
        }
        return term;
    }
    if (element.is_array() && element.size() == 2 && element[0].is_string() && element[1].is_number())
    {
        return ResourceTerm{.query = element[0].get<std::string>(), .min = element[1].get<double>()};
    }
    return std::nullopt;
}

// Blank queries do not count, just as match_terms skips them. A true answer therefore guarantees
// that a successful match_terms holds at least one match, which best_known_match needs.
bool terms_active(std::span<const ResourceTerm> terms)
{
    return std::ranges::any_of(terms, [](const ResourceTerm& term) {
        return !ruzad_ived::page::text::trim(term.query).empty();
    });
}

// The pointer leads into the map passed in, so it must not outlive that map.
const tiles::MineTile* find_tile(const std::map<std::string, tiles::MineTile>& tiles, const ScanCell& cell)
{
    const auto found = tiles.find(mine::atlas::mine_tile_key(cell.mine_id, cell.level, cell.x, cell.y));
    return found == tiles.end() ? nullptr : &found->second;
}

// Counts the own digs and the shared ones together: 2 own and 3 shared give 5, so a cell that
// others have dug enough needs no digs from this character. An unknown cell has 0.
std::uint32_t total_digs(const std::map<std::string, tiles::MineTile>& tiles, const ScanCell& cell)
{
    const auto* tile = find_tile(tiles, cell);
    return tile == nullptr ? 0 : tiles::merge_tile_samples(*tile).digs;
}

std::string mine_name(const ScanPorts& ports, std::uint8_t mine_id, std::uint8_t level)
{
    if (ports.atlas != nullptr)
    {
        if (const auto* found = mine::atlas::find_mine_level(*ports.atlas, mine_id, level))
        {
            return found->mine_name;
        }
    }
    return fmt::format("рудник {}", mine_id);
}

// A closed channel is logged as every named sender logs it, "<label>: <error>".
void send(const ScanPorts& ports, md::MineEvent event, std::string_view label)
{
    if (!ports.send_event)
    {
        return;
    }
    // A failed send is logged and nothing more; the callers are not told and carry on as if it had
    // gone out.
    if (auto sent = ports.send_event(std::move(event)); !sent)
    {
        common::log::warn(events::event_sender::LOG_TARGET, "{}: {}", label, sent.error());
    }
}

// The order matters: StartWalk carries no target, so WalkTo has to name it first.
void walk_to(const ScanPorts& ports, MineCoord target)
{
    send(ports, md::event::WalkTo{.x = target.x, .y = target.y}, PLAN_LABEL);
    send(ports, md::event::StartWalk{}, WALK_LABEL);
}

// Without the port nothing is saved, and a failed save is only logged, so the caller's remaining
// steps still run.
void save(const ScanPorts& ports, std::string_view section, std::string_view key, bool value)
{
    if (!ports.save_setting)
    {
        return;
    }
    if (auto saved = ports.save_setting(section, key, value); !saved)
    {
        common::log::warn(LOG_TARGET, "mine scan: saving {}.{} failed: {}", section, key, saved.error());
    }
}

void post(const ScanPorts& ports, std::string_view text, bool alert)
{
    if (ports.post_line)
    {
        ports.post_line(text, alert);
    }
}

// An empty `text` is passed on too, so the receiver is also called for a stop that has no notice.
void notify(const ScanPorts& ports, std::optional<std::string_view> text)
{
    if (ports.notify_stopped)
    {
        ports.notify_stopped(text);
    }
}

void hand_off_to_auto_mine(
    MineScanState& state,
    const ScanPorts& ports,
    const ScanCell& cell,
    std::span<const TermMatch> matches)
{
    const std::string items = match_items(matches);
    common::log::info(LOG_TARGET, "mine scan: {} meets the criteria ({}) — handing off", log_cell(cell), items);
    const std::string text =
        fmt::format("Разведка остановлена: {} на клетке {}×{} — включена авто-добыча.", items, cell.x, cell.y);
    // The scan is switched off before auto-mine is switched on. A tick that finds both running
    // turns auto-mine off again, so the reverse order would leave a moment in which the hand-off
    // could be undone.
    stop_mine_scan(state, ports, text, text, false);
    save(ports, "mine", "autoMine", true);
}

struct BestMatch
{
    MineCoord cell;
    double score = 0.0;
    std::size_t steps = 0;
};

// Searches the level for a measured cell that meets all terms and can be reached. The rate of the
// first non-blank term ranks the cells, so the order of the terms is their priority; the shorter
// path breaks a tie, and after that the earlier cell in row order stays. A rate of 0.8 at 9 steps
// beats 0.5 at 2 steps, but loses to 0.8 at 4 steps. `terms` must hold a non-blank query.
std::optional<BestMatch> best_known_match(
    const MineScanState& state,
    const mine::atlas::MineLevel& level,
    const ScanCell& here,
    const std::map<std::string, tiles::MineTile>& tiles,
    std::span<const ResourceTerm> terms,
    std::uint32_t min_digs)
{
    std::optional<BestMatch> best;
    for (std::uint8_t y = 0; y < mine::atlas::MINE_GRID; ++y)
    {
        for (std::uint8_t x = 0; x < mine::atlas::MINE_GRID; ++x)
        {
            const ScanCell cell{here.mine_id, here.level, x, y};
            const auto& info = level.cells[mine::atlas::cell_index(x, y)];
            if (cell == here || state.done_cells.contains(cell) || !info.walkable || info.elevator)
            {
                continue;
            }
            const auto* tile = find_tile(tiles, cell);
            if (tile == nullptr || tiles::merge_tile_samples(*tile).digs < min_digs)
            {
                continue;
            }
            const auto matches = match_terms(*tile, terms);
            if (!matches)
            {
                continue;
            }
            // The path search comes last, so it runs only for cells that already match. A cell
            // without a path is dropped however good its rate is.
            const auto path = mine::path::find_mine_path(level.cells, {here.x, here.y}, {x, y});
            if (!path)
            {
                continue;
            }
            // Needs a non-empty list, which the caller ensures by checking terms_active first.
            const double score = matches->front().rate;
            if (!best || score > best->score || (score == best->score && path->size() < best->steps))
            {
                best = BestMatch{.cell = {x, y}, .score = score, .steps = path->size()};
            }
        }
    }
    return best;
}

} // namespace

// Only the change from off to on clears the done cells, so switching the scan off and on again
// gives skipped cells a new chance, while repeated calls during a scan keep them.
bool refresh_mine_scan_enabled(MineScanState& state, const ScanPorts& ports)
{
    const bool enabled = read_bool(ports, SECTION, "enabled");
    if (enabled && !state.enabled)
    {
        state.done_cells.clear();
    }
    state.enabled = enabled;
    return enabled;
}

// One bad element rejects the whole list, which makes `layered` fall back to the global list
// rather than use half of the character's. An empty array is valid, so an empty list of the
// character hides the global one.
std::optional<std::vector<ResourceTerm>> parse_resource_terms(const nlohmann::json& value)
{
    if (!value.is_array())
    {
        return std::nullopt;
    }
    std::vector<ResourceTerm> terms;
    terms.reserve(value.size());
    for (const auto& element : value)
    {
        auto term = read_term(element);
        if (!term)
        {
            return std::nullopt;
        }
        terms.push_back(std::move(*term));
    }
    return terms;
}

std::uint32_t read_digs_per_tile(const ScanPorts& ports)
{
    // The lower bound of 1 matters: with 0 no cell could have fewer digs than the limit, and a
    // level would count as scanned without a single dig.
    return std::clamp<std::uint32_t>(read_whole(ports, "digsPerTile", DEFAULT_DIGS_PER_TILE), 1, DIGS_PER_TILE_CAP);
}

std::uint32_t read_target_min_digs(const ScanPorts& ports)
{
    // Has no lower bound. Even at 0 a cell without digs does not match, because match_terms
    // refuses it.
    return read_whole(ports, "targetMinDigs", DEFAULT_TARGET_MIN_DIGS);
}

std::vector<ResourceTerm> read_target_terms(const ScanPorts& ports)
{
    const auto value =
        layered(ports, "targetTerms", [](const nlohmann::json& v) { return parse_resource_terms(v).has_value(); });
    return value ? *parse_resource_terms(*value) : std::vector<ResourceTerm>{};
}

// All non-blank terms must hold. The result has one match for each of them, in the order of the
// terms, and is none as soon as one fails. If all queries are blank, a cell with digs gives an
// empty list rather than none.
std::optional<std::vector<TermMatch>> match_terms(const tiles::MineTile& tile, std::span<const ResourceTerm> terms)
{
    const tiles::TileSample merged = tiles::merge_tile_samples(tile);
    // Without digs there is no rate; this also keeps the division below from having a zero
    // divisor.
    if (merged.digs == 0)
    {
        return std::nullopt;
    }
    std::vector<TermMatch> matches;
    for (const ResourceTerm& term : terms)
    {
        const std::string_view trimmed = ruzad_ived::page::text::trim(term.query);
        if (trimmed.empty())
        {
            continue;
        }
        const std::string query = fold(trimmed);
        std::optional<TermMatch> kept;
        for (const auto& [name, amount] : merged.res)
        {
            // The query may stand anywhere in the name, with case and "ё" ignored on both sides:
            // "руд" finds "Железная руда".
            if (fold(name).find(query) == std::string::npos)
            {
                continue;
            }
            // Amounts are in tenths, so 25 over 5 digs is 2.5 / 5 = 0.5 per dig. When several
            // names fit one term, the best single rate is kept; rates are not added up.
            const double rate = static_cast<double>(amount) / 10.0 / static_cast<double>(merged.digs);
            // A resource recorded with amount 0 does not satisfy a term, not even one whose `min`
            // is 0.
            if (rate > 0.0 && (!kept || rate > kept->rate))
            {
                kept = TermMatch{.name = name, .rate = rate, .amount = amount};
            }
        }
        // The slack lets a rate that rounding has pushed just under `min` still pass.
        if (!kept || term.min > kept->rate + MIN_RATE_SLACK)
        {
            return std::nullopt;
        }
        matches.push_back(std::move(*kept));
    }
    return matches;
}

std::string match_items(std::span<const TermMatch> matches)
{
    std::string out;
    for (const TermMatch& match : matches)
    {
        if (!out.empty())
        {
            out += ", ";
        }
        // Whole-number arithmetic turns tenths into a decimal comma without rounding: 25 is shown
        // as "2,5".
        out += fmt::format("{} {},{}", match.name, match.amount / 10, match.amount % 10);
    }
    return out;
}

std::string log_cell(const ScanCell& cell)
{
    return fmt::format("{}/{} {}x{}", cell.mine_id, cell.level, cell.x, cell.y);
}

// Sends at most one dig or one walk per call, then leaves the rest to later ticks. Returns whether
// the scan is still on, which is also true when this tick had to wait. With `refresh` set only the
// flags are brought up to date.
bool mine_scan_tick(const ScanPorts& ports, MineScanState& state, md::MineWalker& walker, bool refresh)
{
    const bool enabled = refresh_mine_scan_enabled(state, ports);
    // Tested before the flag is overwritten below, so it is true only on the tick that starts the
    // scan. Strikes from before the scan then do not count against it.
    if (enabled && !walker.scan_active)
    {
        walker.torch_missing_strikes = 0;
    }
    walker.scan_active = enabled;
    // In these cases nothing is sent, but the scan stays as it was and tries again on a later
    // tick. Requiring Idle keeps new events out of a running action, and the tests of `codes` and
    // the atlas allow both to be dereferenced below.
    if (refresh || !enabled || !std::holds_alternative<md::phase::Idle>(walker.phase) || walker.captcha ||
        !walker.codes || walker.place.level == 0 || ports.atlas == nullptr)
    {
        return enabled;
    }
    const auto* level = mine::atlas::find_mine_level(*ports.atlas, walker.place.mine_id, walker.place.level);
    if (level == nullptr)
    {
        return enabled;
    }
    const std::uint32_t digs_per_tile = read_digs_per_tile(ports);
    const std::vector<ResourceTerm> terms = read_target_terms(ports);
    const std::uint32_t min_digs = read_target_min_digs(ports);
    // Held for the whole tick, so all decisions below rest on the same records and the pointers
    // from find_tile stay valid.
    const auto tiles = ports.tiles ? ports.tiles() : std::map<std::string, tiles::MineTile>{};
    const bool targets = terms_active(terms);
    const ScanCell here{walker.place.mine_id, walker.place.level, walker.place.x, walker.place.y};

    // Comes before any further digging, so the scan ends as soon as the cell has `min_digs` and
    // meets the terms, even if `digs_per_tile` is not reached. A done cell, for example one that
    // refused a dig, is not handed to auto-mine.
    if (targets && !state.done_cells.contains(here))
    {
        if (const auto* tile = find_tile(tiles, here);
            tile != nullptr && tiles::merge_tile_samples(*tile).digs >= min_digs)
        {
            if (const auto matches = match_terms(*tile, terms))
            {
                hand_off_to_auto_mine(state, ports, here, *matches);
                // stop_mine_scan does not see the walker, so its flag has to be cleared here.
                walker.scan_active = false;
                return false;
            }
        }
    }

    // Stands after the hand-off check, so a tick that ends in auto-mine does not first switch it
    // off.
    if (walker.auto_mine)
    {
        common::log::info(LOG_TARGET, "mine scan: disarming auto-mine — the two can't both run");
        save(ports, "mine", "autoMine", false);
        post(ports, "Добыча в шахте выключена: идёт разведка уровня, и вдвоём они мешают друг другу.", true);
        notify(ports, "запущена разведка уровня");
    }

    // Collects the cells that still need digs. With a limit of 3, a cell with 2 digs is in and one
    // with 3 is out. The current cell is included on the same terms.
    std::vector<MineCoord> candidates;
    for (std::uint8_t y = 0; y < mine::atlas::MINE_GRID; ++y)
    {
        for (std::uint8_t x = 0; x < mine::atlas::MINE_GRID; ++x)
        {
            const auto& info = level->cells[mine::atlas::cell_index(x, y)];
            const ScanCell cell{here.mine_id, here.level, x, y};
            if (info.walkable && !info.elevator && !state.done_cells.contains(cell) &&
                total_digs(tiles, cell) < digs_per_tile)
            {
                candidates.push_back({x, y});
            }
        }
    }

    // The current cell goes first, so the walker stays and digs tick after tick until the recorded
    // digs reach the limit.
    const auto at_here = std::ranges::find(candidates, MineCoord{here.x, here.y});
    if (at_here != candidates.end())
    {
        if (!walker.codes->digg_vcode.empty())
        {
            // Marks the coming reply as the scan's own; apply_dig_outcome ignores replies without
            // this mark.
            state.dig_requested = true;
            send(ports, md::event::AutoDigg{}, DIG_LABEL);
            return enabled;
        }
        // An empty dig code means that no dig is offered here. Without the entry in the done cells
        // the next tick would stop at this cell again, and the erase below keeps it out of this
        // tick's sweep.
        if (state.done_cells.insert(here).second)
        {
            common::log::info(LOG_TARGET, "mine scan: no dig offered at {} — skipped for this session", log_cell(here));
        }
        candidates.erase(at_here);
    }

    const bool on_grid = here.x < mine::atlas::MINE_GRID && here.y < mine::atlas::MINE_GRID;
    // `on_grid` must be tested before the cell is indexed. A turn of the loop sends a walk, gives
    // up, or drops the target that was chosen.
    while (!candidates.empty() && on_grid && level->cells[mine::atlas::cell_index(here.x, here.y)].walkable)
    {
        const auto target = mine::sweep::next_sweep_target(level->cells, {here.x, here.y}, candidates);
        if (!target)
        {
            break;
        }
        if (mine::path::find_mine_path(level->cells, {here.x, here.y}, *target))
        {
            walk_to(ports, *target);
            return enabled;
        }
        // The sweep offered a cell to which the path search finds no way. Recording it as done
        // keeps later ticks from choosing it again; the loop then tries the next candidate.
        const ScanCell dropped{here.mine_id, here.level, target->x, target->y};
        common::log::warn(LOG_TARGET, "mine scan: {} is reachable but not routable — skipped", log_cell(dropped));
        state.done_cells.insert(dropped);
        std::erase(candidates, *target);
    }

    // Reached when the sweep has sent no walk. This only walks to the best match and leaves the
    // scan on: once there, a later tick finds the match under the walker and makes the hand-off.
    if (targets)
    {
        if (const auto best = best_known_match(state, *level, here, tiles, terms, min_digs))
        {
            common::log::info(
                LOG_TARGET,
                "mine scan: level {}/{} measured — routing to the best known match at {}x{}",
                here.mine_id,
                here.level,
                best->cell.x,
                best->cell.y);
            walk_to(ports, best->cell);
            return enabled;
        }
    }

    common::log::info(LOG_TARGET, "mine scan: level {}/{} fully scanned", here.mine_id, here.level);
    const std::string text =
        fmt::format("Разведка завершена: {}, уровень {}.", mine_name(ports, here.mine_id, here.level), here.level);
    stop_mine_scan(state, ports, text, text, false);
    walker.scan_active = false;
    return false;
}

// Leaves the walker's `scan_active` alone; where the caller does not clear it, the next tick does
// from the saved setting. `text` goes to the posted line and `notice` to the notification, which
// may be empty.
void stop_mine_scan(
    MineScanState& state,
    const ScanPorts& ports,
    std::string_view text,
    std::optional<std::string_view> notice,
    bool alert)
{
    // With this off as well, switching the scan on later is seen as a fresh start.
    state.enabled = false;
    state.done_cells.clear();
    state.refused_streak = 0;
    state.pickaxe_deferrals = 0;
    // Without this the next tick would read the setting as still on and start the scan again.
    save(ports, SECTION, "enabled", false);
    post(ports, text, alert);
    notify(ports, notice);
}

// Several effects may come with one reply, and the most serious decides: a missing licence, then
// refusal, pickaxe, tiredness, and last a plain dig. DugNothing together with a tired message is
// Tired; Findings together with Resync is Refused.
MineDigOutcome sort_dig_reply(std::span<const md::MineEffect> effects)
{
    bool dug = false;
    bool refused = false;
    bool pickaxe = false;
    bool tired = false;
    for (const auto& effect : effects)
    {
        // A dig that found nothing is still a completed dig.
        if (std::holds_alternative<fx::Findings>(effect) || std::holds_alternative<fx::DugNothing>(effect))
        {
            dug = true;
        }
        else if (std::holds_alternative<fx::Resync>(effect))
        {
            refused = true;
        }
        else if (std::holds_alternative<fx::EquipPickaxe>(effect))
        {
            pickaxe = true;
        }
        else if (std::holds_alternative<fx::TiredWait>(effect))
        {
            tired = true;
        }
        else if (const auto* failed = std::get_if<fx::Failed>(&effect))
        {
            // A missing licence ends the sorting at once, whatever the other effects say. Any
            // other failure counts as tiredness or, if its text is not known, as a refusal.
            if (failed->message.find(LICENCE_TEXT) != std::string::npos)
            {
                return MineDigOutcome::NoLicence;
            }
            (failed->message.find(TIRED_TEXT) != std::string::npos ? tired : refused) = true;
        }
    }
    if (refused)
    {
        return MineDigOutcome::Refused;
    }
    if (pickaxe)
    {
        return MineDigOutcome::PickaxeDeferred;
    }
    if (tired)
    {
        return MineDigOutcome::Tired;
    }
    // A reply with none of the known effects, an empty one included, counts as a refusal, so the
    // cell is skipped instead of being tried without end.
    return dug ? MineDigOutcome::Dug : MineDigOutcome::Refused;
}

void apply_dig_outcome(MineScanState& state, const ScanPorts& ports, const ScanCell& cell, MineDigOutcome outcome)
{
    // Reads and clears the mark in one step, so one requested dig is booked at most once and
    // replies to digs from elsewhere change nothing.
    if (!std::exchange(state.dig_requested, false))
    {
        return;
    }
    switch (outcome)
    {
        case MineDigOutcome::Dug:
            // Only a completed dig or a stop resets the two counters. Tired replies in between do
            // not break a series.
            state.refused_streak = 0;
            state.pickaxe_deferrals = 0;
            return;
        case MineDigOutcome::Refused:
        {
            // From now on the tick passes over this cell. The insert reports whether the cell is
            // new, which avoids a second warning for the same one.
            if (state.done_cells.insert(cell).second)
            {
                common::log::warn(
                    LOG_TARGET,
                    "mine scan: dig refused at {} — skipped for this session",
                    log_cell(cell));
            }
            state.refused_streak = state.refused_streak == std::numeric_limits<std::uint32_t>::max()
                                       ? state.refused_streak
                                       : state.refused_streak + 1;
            if (state.refused_streak >= REFUSED_LIMIT)
            {
                // The text has to be built before the stop, which sets `refused_streak` to 0.
                const std::string text =
                    fmt::format("Разведка остановлена: {} копки подряд отклонены игрой.", state.refused_streak);
                stop_mine_scan(state, ports, text, text, true);
            }
            return;
        }
        // Neither counter moves and the cell stays a candidate, so a later tick tries it again,
        // with no limit on the number of waits.
        case MineDigOutcome::Tired:
            common::log::info(LOG_TARGET, "mine scan: too tired to dig at {} — waiting, cell kept", log_cell(cell));
            return;
        case MineDigOutcome::PickaxeDeferred:
        {
            // The cell is not at fault, so it stays a candidate. The counter is what keeps a
            // pickaxe that cannot be put on from repeating this forever.
            state.pickaxe_deferrals = state.pickaxe_deferrals == std::numeric_limits<std::uint32_t>::max()
                                          ? state.pickaxe_deferrals
                                          : state.pickaxe_deferrals + 1;
            common::log::info(
                LOG_TARGET,
                "mine scan: dig deferred for a pickaxe equip at {} ({}/{}) — cell kept",
                log_cell(cell),
                state.pickaxe_deferrals,
                PICKAXE_DEFERRAL_LIMIT);
            if (state.pickaxe_deferrals >= PICKAXE_DEFERRAL_LIMIT)
            {
                const std::string text = fmt::format(
                    "Разведка остановлена: кирку не удаётся надеть — {} попыток подряд.",
                    PICKAXE_DEFERRAL_LIMIT);
                stop_mine_scan(state, ports, text, text, true);
            }
            return;
        }
        // Stops on the first such reply, without a count, since moving to another cell would not
        // supply the licence.
        case MineDigOutcome::NoLicence:
        {
            common::log::warn(LOG_TARGET, "mine scan: no mining licence at {} — stopping", log_cell(cell));
            constexpr std::string_view text = "Разведка остановлена: нужна лицензия на добычу.";
            stop_mine_scan(state, ports, text, text, true);
            return;
        }
    }
}

void out_of_torches(MineScanState& state, const ScanPorts& ports, const md::MineWalker& walker)
{
    // Running out of torches while no scan is on is not reported from here.
    if (!state.enabled)
    {
        return;
    }
    const bool hand_off = read_bool(ports, SECTION, "mineOnOutOfTorches");
    const bool diggable = walker.codes && !walker.codes->digg_vcode.empty();
    common::log::warn(
        LOG_TARGET,
        "mine scan: out of torches — stopping (hand-off {}, diggable {})",
        hand_off,
        diggable);
    // Auto-mine is started only if the setting asks for it and the current cell offers a dig. As
    // in the other hand-off, the scan is stopped first.
    if (hand_off && diggable)
    {
        constexpr std::string_view text =
            "Разведка остановлена: закончились факелы — включена авто-добыча на текущей клетке.";
        stop_mine_scan(state, ports, text, text, false);
        save(ports, "mine", "autoMine", true);
        return;
    }
    // The inserted phrase appears only when the hand-off was wanted but the cell has nothing to
    // dig. This stop raises an alert, unlike the hand-off, because the player has to supply a
    // torch and restart the scan.
    const std::string text = fmt::format(
        "Разведка остановлена: закончились факелы{}. Положите факел и включите разведку заново.",
        hand_off ? ", а на этой клетке добывать нечего" : "");
    stop_mine_scan(state, ports, text, text, true);
}

} // namespace rozuz_ovezoz::plugins::mines::scan
