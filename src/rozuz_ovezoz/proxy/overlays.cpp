/*
 * Passes the page body by move through the TABLE builders of its kind and returns it with their
 * script elements and text changes in. A builder that adds a script reads its settings, writes the
 * options as a small assignment to a window global, and ends in insert_block, mostly by way of
 * insert_script. While inject_overlays runs, insert_block only queues the element in a buffer
 * reached through a thread-local pointer. The queue is written into the page before a row that
 * reads the page and once more after the last row, so the order of the rows decides what a reading
 * builder sees.
 */
#include "rozuz_ovezoz/proxy/overlays.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "rozuz_ovezoz/proxy/digit_groups.hpp"
#include "rozuz_ovezoz/proxy/injected.hpp"
#include "rozuz_ovezoz/proxy/scan.hpp"
#include "rozuz_ovezoz/proxy/script_block.hpp"
#include "ruzad_ived/plugins/reminders/reminders.hpp"
#include "ruzad_ived/plugins/slot_machine/parser.hpp"

namespace rozuz_ovezoz::proxy::overlays
{

namespace
{

using Variant = ruzad_ived::page::PageKind::Variant;
namespace sb = script_block;

constexpr std::string_view OVERLAY_CORE = "overlay_core.js";
constexpr std::string_view EXPIRY = "overlay_expiry.js";
constexpr std::string_view ROULETTE_CALL = "new Roulette(";
// "Клан: <img" in windows-1251.
constexpr std::string_view DEALER_CLAN_MARK = "\xca\xeb\xe0\xed: <img";
// The price of one paid spin, in thousandths of a DNV.
constexpr int SLOT_SPIN_COST_MILLI = 200;
// Minutes of warning the auction page offers. DEFAULT_LEAD_MINUTES has to stay one of them,
// because it replaces a stored value that is not in this list.
constexpr std::array<std::uint32_t, 5> LEAD_CHOICES = {5, 10, 15, 30, 60};
constexpr std::uint32_t DEFAULT_LEAD_MINUTES = 10;

// A switch is off only when it holds the boolean false.
bool switch_on(settings::PlayerSettings& player, std::string_view section, std::string_view key)
{
    // A missing value, a number 0 or the text "false" all leave the switch on, so a damaged
    // setting cannot hide an overlay.
    const auto value = settings::read_player_setting(player, section, key);
    return !(value && value->is_boolean() && !value->get<bool>());
}

// Unlike switch_on, the caller names the default here. The type is checked before get<bool>, which
// would throw on a JSON value of another type.
bool flag(settings::PlayerSettings& player, std::string_view section, std::string_view key, bool fallback)
{
    const auto value = settings::read_player_setting(player, section, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::string_view word(bool value)
{
    return value ? "true" : "false";
}

// "window.<global>={k:v,...};"
class OptionText
{
public:
    // Opens the object literal; done() closes it. For example,
    // OptionText("__kdPostOpts").add("ignoreExp", false).done() gives
    // "window.__kdPostOpts={ignoreExp:false};".
    explicit OptionText(std::string_view global)
    {
        text_.append("window.").append(global).append("={");
    }

    // The value goes in as it stands, without quoting or escaping, so the caller must pass
    // finished JavaScript: a number, a literal, or JSON text from the script_block helpers. The
    // key is written bare and must be a valid identifier.
    OptionText& add(std::string_view key, std::string_view value)
    {
        if (!first_)
        {
            text_.push_back(',');
        }
        first_ = false;
        text_.append(key).push_back(':');
        text_.append(value);
        return *this;
    }

    // A bare string literal given as the value would pick this overload, since pointer to bool is
    // a built-in conversion and wins over one to string_view. Pass a std::string or string_view
    // for text, as word() does here to reach the other overload.
    OptionText& add(std::string_view key, bool value)
    {
        return add(key, word(value));
    }

    // Moves the text out, so the object is spent afterwards; call it once, as the last link of the
    // chain.
    [[nodiscard]] std::string done()
    {
        text_.append("};");
        return std::move(text_);
    }

private:
    std::string text_;
    bool first_ = true;
};

std::string saved_searches(settings::PlayerSettings& player, std::string_view section)
{
    return sb::json_string_list(sb::read_setting_string_list(player, section, "savedSearches"));
}

// While `inject_overlays` runs on this thread: the script elements of its
// rows so far, put before the closing body tag together, so that the page is
// searched and copied once for all of them rather than once for each.
thread_local std::string* batched_blocks = nullptr;

// With a batch open the body comes back untouched and only the queue grows. Without one, as when a
// builder taken from overlay_table() is called directly, the element goes into the page at once.
std::string insert_block(std::string body, std::string_view block)
{
    if (batched_blocks != nullptr)
    {
        batched_blocks->append(block);
        return body;
    }
    return scan::insert_before_closing(std::move(body), block);
}

// One script element before the closing body tag: the option text, the
// libraries and the overlay's own script, in that order. A script the build
// lacks leaves the page as it is.
std::string insert_script(
    std::string body,
    const OverlayInputs& in,
    std::string_view options,
    std::initializer_list<std::string_view> scripts)
{
    // Slots that no name fills stay empty views. A fourth name would return the page unchanged, so
    // a longer list needs both a larger array and another entry in the script_block call below.
    std::array<std::string_view, 3> texts{};
    std::size_t count = 0;
    for (const std::string_view name : scripts)
    {
        // An empty std::function would throw when called, so a lookup that is not set counts as a
        // script that was not found. One missing library is enough to drop the whole element; the
        // page's own script is not added without it.
        const auto text = in.scripts ? in.scripts(name) : std::nullopt;
        if (!text || count == texts.size())
        {
            return body;
        }
        texts[count++] = *text;
    }
    return insert_block(std::move(body), sb::script_block({options, texts[0], texts[1], texts[2]}));
}

bool contains(std::string_view body, std::string_view needle)
{
    return scan::find(body, needle).has_value();
}

std::string inject_inventory_overlay(std::string body, const OverlayInputs& in)
{
    if (!switch_on(in.player, "inventory", "overlayEnabled"))
    {
        return body;
    }
    // In each add the first name is the field of the page global and the last one is the stored
    // setting, and the two differ on purpose of neither side: "ignoreDur" comes from
    // "stackIgnoreDurability". Sorting by name is the one flag here that is on when nothing is
    // stored.
    const std::string options = OptionText("__kdInvOpts")
                                    .add("ignoreDur", flag(in.player, "inventory", "stackIgnoreDurability", false))
                                    .add("ignoreExp", flag(in.player, "inventory", "stackIgnoreExpiry", false))
                                    .add("mergeVariants", flag(in.player, "inventory", "stackMergeVariants", false))
                                    .add("ignoreGrav", flag(in.player, "inventory", "stackIgnoreEngraving", false))
                                    .add("sortByName", flag(in.player, "inventory", "sortByName", true))
                                    .add("savedSearches", saved_searches(in.player, "inventory"))
                                    .done();
    return insert_script(std::move(body), in, options, {EXPIRY, OVERLAY_CORE, "inventory_overlay.js"});
}

std::string inject_hold_repeat(std::string body, const OverlayInputs& in)
{
    return insert_script(std::move(body), in, {}, {"hold_repeat.js"});
}

// Changes the body itself instead of queuing an element, which is why its rows are marked
// reads_page. The switch comes from the global settings, so it is the same for every character.
std::string apply_digit_groups(std::string body, const OverlayInputs& in)
{
    return digit_groups::apply_digit_groups(std::move(body), digit_groups::digit_groups_enabled(in.global));
}

std::string inject_treasury_overlay(std::string body, const OverlayInputs& in)
{
    if (!switch_on(in.player, "clan_treasury", "filtersEnabled"))
    {
        return body;
    }
    const std::string options =
        OptionText("__kdTrOpts").add("savedSearches", saved_searches(in.player, "clan_treasury")).done();
    return insert_script(std::move(body), in, options, {OVERLAY_CORE, "treasury_overlay.js"});
}

// The character's switch, else the global one, else on.
bool battle_buttons_on(const OverlayInputs& in)
{
    // Only a stored boolean ends the search here. With false for the character and true globally
    // the button is off; with a text stored for the character the global value decides.
    const auto own = settings::read_player_setting(in.player, "battle", "singleTurnButton");
    if (own && own->is_boolean())
    {
        return own->get<bool>();
    }
    const auto global = settings::read_global_setting(in.global, "battle", "singleTurnButton");
    return !(global && global->is_boolean()) || global->get<bool>();
}

std::string inject_battle_button(std::string body, const OverlayInputs& in)
{
    if (!battle_buttons_on(in))
    {
        return body;
    }
    return insert_script(std::move(body), in, {}, {"battle_buttons.js"});
}

// Serves both the Craft and the Inventory rows, and adds its script only where the element with
// this id is in the page bytes.
std::string inject_craft_select_all(std::string body, const OverlayInputs& in)
{
    if (!contains(body, "id=\"FRES\""))
    {
        return body;
    }
    return insert_script(std::move(body), in, {}, {"craft_select_all.js"});
}

// The lock guard is a temporary of the return statement, so it is released once the copy is made.
// The page is then built from the copy without holding up a writer.
SlotSeriesState series_copy(const OverlayInputs& in)
{
    if (in.slot_series == nullptr)
    {
        return {};
    }
    return *locks::read_named(*in.slot_series, ruzad_ived::plugins::slot_machine::types::SERIES_STATE_SLOT);
}

std::string inject_slot_overlay(std::string body, const OverlayInputs& in)
{
    if (!switch_on(in.player, "slot_machine", "enabled"))
    {
        return body;
    }
    // Parsed from the body before anything is replaced in it, so the values describe the page as
    // the earlier steps left it.
    const auto page = ruzad_ived::plugins::slot_machine::parser::parse_slot_machine_page(body);
    if (!page)
    {
        return body;
    }
    const SlotSeriesState series = series_copy(in);
    // Looked up before the page is touched, because the replacement below disables the game's
    // machine and only this script takes its place. That is also why insert_script is not used: it
    // would find out about a missing script too late.
    const auto script = in.scripts ? in.scripts("slot_overlay.js") : std::nullopt;
    // Without the overlay the game's own machine must keep running.
    if (body.size() < 13 || !contains(body, ROULETTE_CALL) || !script)
    {
        return body;
    }
    // Keeps the statement valid while the object is no longer made: "x = new Roulette(a, b)" turns
    // into "x = void (a, b)", which still evaluates the arguments and yields undefined. Every
    // occurrence is replaced.
    body = scan::replace_all(std::move(body), ROULETTE_CALL, "void (");
    // Doubled braces are fmt's way to print one, so the result is a nested object literal that
    // add() can take as a value.
    const std::string counts = fmt::format(
        "{{done:{},total:{},wins:{},running:{}}}",
        series.done,
        series.total,
        series.wins,
        word(series.running()));
    const std::string options = OptionText("__kdSlotOpts")
                                    .add("freeAvailable", page->free_available)
                                    .add("enabled", page->enabled)
                                    .add("jackpot", sb::json_value_text(nlohmann::json(page->jackpot)))
                                    .add("costMilli", std::to_string(SLOT_SPIN_COST_MILLI))
                                    .add("series", counts)
                                    .done();
    return insert_block(std::move(body), sb::script_block({options, *script}));
}

std::string apply_presents_overlay(std::string body, const OverlayInputs& in)
{
    // The size test matches the mark, which is 10 bytes long: a shorter body cannot hold it. Note
    // that the switch lives in the souvenir shop's section although the rows using this builder
    // are of the Info kind.
    if (!switch_on(in.player, "souvenir_shop", "openAll") || body.size() <= 9 || !contains(body, "name=pfrom"))
    {
        return body;
    }
    return insert_script(std::move(body), in, {}, {OVERLAY_CORE, "presents_overlay.js"});
}

// Shared by the market and the shop, which differ only in the window global that receives the two
// flags.
std::string market_options(const OverlayInputs& in, std::string_view global)
{
    return OptionText(global)
        .add("groupingEnabled", flag(in.player, "market", "groupingEnabled", true))
        .add("groupBySeller", flag(in.player, "market", "groupBySeller", false))
        .done();
}

std::string inject_market_overlay(std::string body, const OverlayInputs& in)
{
    return insert_script(
        std::move(body),
        in,
        market_options(in, "__kdMarketOpts"),
        {OVERLAY_CORE, "market_overlay.js"});
}

// The shop has no section of its own: it follows the market's switches.
std::string inject_shop_overlay(std::string body, const OverlayInputs& in)
{
    return insert_script(std::move(body), in, market_options(in, "__kdShopOpts"), {OVERLAY_CORE, "shop_overlay.js"});
}

std::string inject_resource_exchange_overlay(std::string body, const OverlayInputs& in)
{
    if (!switch_on(in.player, "resource_exchange", "enabled"))
    {
        return body;
    }
    // A JSON string, so no origin text can end the statement or the element.
    const std::string base =
        "window.__kdImgBase=" + sb::json_value_text(nlohmann::json(std::string(in.local_origin) + "/__img/")) + ";";
    return insert_script(std::move(body), in, base, {"resource_exchange_overlay.js"});
}

std::string inject_dealer_house_overlay(std::string body, const OverlayInputs& in)
{
    if (!switch_on(in.player, "dealer_house", "enabled") || body.size() <= 9 || !contains(body, DEALER_CLAN_MARK))
    {
        return body;
    }
    return insert_script(std::move(body), in, {}, {"dealer_house_overlay.js"});
}

std::string inject_souvenir_shop_overlay(std::string body, const OverlayInputs& in)
{
    if (!switch_on(in.player, "souvenir_shop", "enabled"))
    {
        return body;
    }
    return insert_script(std::move(body), in, {}, {OVERLAY_CORE, "souvenir_shop_overlay.js"});
}

std::string inject_city_hall_overlay(std::string body, const OverlayInputs& in)
{
    if (!switch_on(in.player, "city_hall", "storeBulk"))
    {
        return body;
    }
    return insert_script(std::move(body), in, {}, {OVERLAY_CORE, "city_hall_overlay.js"});
}

std::string inject_auction_overlay(std::string body, const OverlayInputs& in)
{
    namespace reminders = ruzad_ived::plugins::reminders;
    const auto section = settings::read_player_section(in.player, "reminders");
    // A character without a reminders section is passed on as null. The pointer leads into the
    // local optional, which therefore has to outlive the call.
    const auto config = reminders::parse_reminders(section ? &*section : nullptr);
    // Started as an explicit array so that no auction reminders gives "[]"; a default json value
    // would print as null.
    nlohmann::json watches = nlohmann::json::array();
    for (const auto& reminder : config.items)
    {
        if (reminder.kind == reminders::ReminderKind::Auction)
        {
            watches.push_back({{"id", reminder.id}, {"name", reminder.text}, {"endsAt", game_time_text(reminder.at)}});
        }
    }
    // The stored lead is used only if the page offers it: 15 is kept, while 20 is not among the
    // choices and becomes 10.
    const bool offered =
        std::find(LEAD_CHOICES.begin(), LEAD_CHOICES.end(), config.auction_lead_minutes) != LEAD_CHOICES.end();
    // The choices are joined to "[5,10,15,30,60]", so the page's list and the check above come
    // from the same array.
    const std::string options =
        OptionText("__kdAuctionOpts")
            .add("watches", sb::json_value_text(watches))
            .add("leadMinutes", std::to_string(offered ? config.auction_lead_minutes : DEFAULT_LEAD_MINUTES))
            .add("leadChoices", fmt::format("[{}]", fmt::join(LEAD_CHOICES, ",")))
            .done();
    return insert_script(std::move(body), in, options, {"auction_overlay.js"});
}

std::string inject_castle_overlay(std::string body, const OverlayInputs& in)
{
    if (!switch_on(in.player, "clan_castle", "filtersEnabled"))
    {
        return body;
    }
    // Passed through as stored, with only the outer type checked; anything but an array becomes an
    // empty list. The explicit std::string gives both branches one type and keeps the value off
    // the bool overload of add.
    const auto buffs = settings::read_player_setting(in.player, "clan_castle", "mageTowerBuffs");
    const std::string options =
        OptionText("__kdCastleOpts")
            .add("groupingEnabled", flag(in.player, "clan_castle", "groupingEnabled", true))
            .add("groupByDurability", flag(in.player, "clan_castle", "groupByDurability", true))
            .add("savedSearches", saved_searches(in.player, "clan_castle"))
            .add("mageTowerBuffs", buffs && buffs->is_array() ? sb::json_value_text(*buffs) : std::string("[]"))
            .done();
    return insert_script(std::move(body), in, options, {OVERLAY_CORE, "castle_overlay.js"});
}

std::string inject_post_office_overlay(std::string body, const OverlayInputs& in)
{
    if (!switch_on(in.player, "post_office", "enabled"))
    {
        return body;
    }
    const std::string options =
        OptionText("__kdPostOpts").add("ignoreExp", flag(in.player, "post_office", "ignoreExpiry", false)).done();
    return insert_script(std::move(body), in, options, {EXPIRY, "post_office_overlay.js"});
}

std::string inject_quest_bridge(std::string body, const OverlayInputs& in)
{
    return insert_script(std::move(body), in, {}, {"quest_bridge.js"});
}

// Rows of one kind run from top to bottom. A builder that searches or edits the body needs true in
// the last field, or it would miss elements still in the queue. The row count is fixed in the
// header: with fewer rows here the array would still compile, but end in rows whose build pointer
// is null.
const std::array<OverlayRow, OVERLAY_ROW_COUNT> TABLE = {{
    {Variant::Inventory, "inject_inventory_overlay", inject_inventory_overlay, false},
    {Variant::Inventory, "inject_hold_repeat", inject_hold_repeat, false},
    {Variant::Inventory, "apply_digit_groups", apply_digit_groups, true},
    {Variant::Treasury, "inject_treasury_overlay", inject_treasury_overlay, false},
    {Variant::Battle, "inject_battle_button", inject_battle_button, false},
    {Variant::Craft, "inject_craft_select_all", inject_craft_select_all, true},
    {Variant::Inventory, "inject_craft_select_all", inject_craft_select_all, true},
    {Variant::Info, "inject_slot_overlay", inject_slot_overlay, true},
    {Variant::Info, "apply_presents_overlay", apply_presents_overlay, true},
    {Variant::Info, "inject_hold_repeat", inject_hold_repeat, false},
    {Variant::Info, "apply_digit_groups", apply_digit_groups, true},
    {Variant::Market, "inject_market_overlay", inject_market_overlay, false},
    {Variant::Shop, "inject_shop_overlay", inject_shop_overlay, false},
    {Variant::ResourceExchange, "inject_resource_exchange_overlay", inject_resource_exchange_overlay, false},
    {Variant::DealerHouse, "inject_dealer_house_overlay", inject_dealer_house_overlay, true},
    {Variant::SouvenirShop, "inject_souvenir_shop_overlay", inject_souvenir_shop_overlay, false},
    {Variant::CityHall, "inject_city_hall_overlay", inject_city_hall_overlay, false},
    {Variant::Auction, "inject_auction_overlay", inject_auction_overlay, false},
    {Variant::Castle, "inject_castle_overlay", inject_castle_overlay, false},
    {Variant::PostOffice, "inject_post_office_overlay", inject_post_office_overlay, false},
    {Variant::Map, "inject_quest_bridge", inject_quest_bridge, false},
}};

} // namespace

std::optional<std::string_view> embedded_script(std::string_view file_name)
{
    return injected::find_text(file_name);
}

const std::array<OverlayRow, OVERLAY_ROW_COUNT>& overlay_table()
{
    return TABLE;
}

std::string inject_overlays(std::string body, const ruzad_ived::page::PageKind& kind, const OverlayInputs& inputs)
{
    std::string blocks;
    // Clearing after the insertion keeps a later call from adding the same elements twice; with an
    // empty queue the body is not searched at all.
    const auto put_blocks = [&] {
        if (!blocks.empty())
        {
            body = scan::insert_before_closing(std::move(body), blocks);
            blocks.clear();
        }
    };

    // Puts the previous pointer back on every way out, an exception included, so a later call on
    // this thread never writes to a dead buffer. It is declared after the queue and thus destroyed
    // before it, and a nested call gets its outer queue back.
    struct Batch
    {
        std::string* before;

        ~Batch()
        {
            batched_blocks = before;
        }
    } const batch{std::exchange(batched_blocks, &blocks)};

    // On an inventory page the overlay and the hold-repeat script are queued and go in together
    // before digit grouping runs. The craft script then queues alone, if its mark is present, and
    // goes in after the loop.
    for (const OverlayRow& row : TABLE)
    {
        if (row.kind != kind.variant)
        {
            continue;
        }
        // A row that reads the page sees it with every element before it in.
        if (row.reads_page)
        {
            put_blocks();
        }
        body = row.build(std::move(body), inputs);
    }
    // Writes what the rows since the last reading row have queued; without it their scripts would
    // be lost.
    put_blocks();
    return body;
}

std::string game_time_text(std::uint64_t at)
{
    using namespace std::chrono;
    // The last moment a four-digit year can show; later ones saturate to it.
    constexpr std::uint64_t LAST = 253402300799999ULL;
    constexpr std::uint64_t GAME_OFFSET = 3ULL * 3600 * 1000;
    // Capped before the offset is added, so the sum can neither wrap around nor pass LAST. An
    // input of 0 gives "01.01.1970 03:00:00", and the largest 64-bit value gives "31.12.9999
    // 23:59:59".
    const std::uint64_t local = std::min(at, LAST - GAME_OFFSET) + GAME_OFFSET;
    const sys_time<milliseconds> moment{milliseconds{static_cast<std::int64_t>(local)}};
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    // What remains after whole days is under 24 hours, and milliseconds are cut off, not rounded.
    const hh_mm_ss time{floor<seconds>(moment - day)};
    return fmt::format(
        "{:02}.{:02}.{:04} {:02}:{:02}:{:02}",
        static_cast<unsigned>(date.day()),
        static_cast<unsigned>(date.month()),
        static_cast<int>(date.year()),
        time.hours().count(),
        time.minutes().count(),
        time.seconds().count());
}

} // namespace rozuz_ovezoz::proxy::overlays
