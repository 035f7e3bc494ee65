/*
 * Carries out the fair's quest and shop work as a series of game requests: listing quests, taking
 * or handing one in, re-checking which are ready, counting carried items and buying goods. The
 * quest actions start by reading the map page for the quest button's code, which their later
 * requests must carry. The shop action likewise reads a shell page first and builds its requests
 * from that. Failures come back as reply values with a text to show, and nothing is kept in this
 * file between calls. Waits between requests end early when the engine stops, and the action then
 * reports that it was stopped.
 */
#include "rozuz_ovezoz/plugins/fair_quests/actions/executor.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "common/percent.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/kinds.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/shop.hpp"
#include "ruzad_ived/page/shop_requests.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/item_link.hpp"

namespace rozuz_ovezoz::plugins::fair_quests::executor
{

namespace
{

namespace quest = ruzad_ived::plugins::fair_quests::page::quest;
namespace shop = ruzad_ived::page::shop;
namespace json_fields = ruzad_ived::page::json_fields;

constexpr std::string_view MAP_TAG = "fair-quest-map";
constexpr std::string_view MENU_TAG = "fair-quest-menu";
constexpr std::string_view SELECT_TAG = "fair-quest-select";
constexpr std::string_view ACT_TAG = "fair-quest-act";
constexpr std::string_view ITEMS_TAG = "fair-quest-items";
constexpr std::string_view SHOP_OPEN_TAG = "fair-shop-open";
constexpr std::string_view SHOP_LIST_TAG = "fair-shop-list";
constexpr std::string_view SHOP_BUY_TAG = "fair-shop-buy";
constexpr std::string_view NO_QUESTS_TEXT = "на этой клетке нет квестов";
constexpr std::string_view STOPPED_TEXT = "остановлено";
// Spaces out the requests: before a quest action, before each re-checked quest and between two
// purchases. Re-checking 5 quests therefore takes at least 5 seconds.
constexpr auto QUEST_PAUSE = std::chrono::seconds(1);

// The map and the shop shell are both read from this one address, so callers have to tell from the
// content which page came back.
std::string main_url(const FairQuestsPorts& ports)
{
    return upstream::hosts::upstream_main_base(*ports.session.game.hosts) + "/main.php";
}

std::string game_url(const FairQuestsPorts& ports, std::string_view path)
{
    return upstream::hosts::upstream_url(*ports.session.game.hosts, path);
}

// False when the engine stops during the wait.
bool pause(const FairQuestsPorts& ports)
{
    return rt::sleep_for(QUEST_PAUSE, ports.session.game.stop);
}

// Has three outcomes that callers keep apart: an error when the page could not be fetched, an
// empty optional when it was fetched but shows no usable quest button, and otherwise the code.
std::expected<std::optional<std::string>, std::string> quest_giver_code(const FairQuestsPorts& ports)
{
    auto page = action_queue::util::get_body(ports.session.game, main_url(ports), MAP_TAG);
    if (!page)
    {
        return std::unexpected(fmt::format("карта не прочиталась: {}", page.error()));
    }
    return quest_button_code(ruzad_ived::page::text::decode_cp1251(*page));
}

// Folds "no quest button" into the error text, for fair_quest_act, which reports both cases as a
// failure. The menu and the re-check call quest_giver_code directly because they answer a missing
// button differently.
std::expected<std::string, std::string> quest_code_on_tile(const FairQuestsPorts& ports)
{
    auto code = quest_giver_code(ports);
    if (!code)
    {
        return std::unexpected(std::move(code.error()));
    }
    if (!*code)
    {
        return std::unexpected(std::string(NO_QUESTS_TEXT));
    }
    return std::move(**code);
}

// Why a quest did not open. fair_quest_recheck uses `unread` to choose between "unverified" and
// "failed"; fair_quest_act passes on the text alone.
struct SelectFailure
{
    std::string text;
    // The game answered, but the answer did not read.
    bool unread = false;
};

// The opened quest, or none when the game answered with the list.
std::expected<std::optional<quest::QuestStep>, SelectFailure> select_quest(
    const FairQuestsPorts& ports,
    std::string_view code,
    std::uint32_t qid)
{
    auto body = action_queue::util::get_body(
        ports.session.game,
        game_url(ports, quest_select_path(code, qid, action_queue::util::cache_buster_value())),
        SELECT_TAG);
    if (!body)
    {
        // `unread` stays false here: no page arrived, so this is a failed request and not an
        // unreadable answer.
        return std::unexpected(SelectFailure{.text = fmt::format("квест {} не открылся: {}", qid, body.error())});
    }
    auto reply = quest::parse_quest_reply(*body);
    if (!reply)
    {
        common::log::warn(LOG_TARGET, "fair-quests: quest {} reply didn't parse: {}", qid, reply.error().text());
        return std::unexpected(
            SelectFailure{.text = fmt::format("не удалось прочитать квест {}", qid), .unread = true});
    }
    if (auto* step = std::get_if<quest::QuestStep>(&*reply))
    {
        return std::move(*step);
    }
    return std::nullopt;
}

// The game's words when it answered "ERROR@<text>"; a bare "ERROR@" says
// nothing to show and reads as an answer that does not parse.
std::optional<std::string> refusal(std::string_view body)
{
    // Both callers try this before parse_quest_reply, so the game's own words reach the user
    // instead of the general "could not read" text.
    const std::string text = ruzad_ived::page::text::decode_cp1251(body);
    const auto verdict = quest::parse_ajax_verdict(ruzad_ived::page::text::trim(text));
    const auto* refused = std::get_if<quest::Refused>(&verdict);
    if (refused == nullptr || refused->message.empty())
    {
        return std::nullopt;
    }
    return refused->message;
}

std::string answer_texts(const quest::QuestStep& step)
{
    return fmt::format("{}", fmt::join(step.pages, " "));
}

// The money a shop reply's basic_act block shows.
std::optional<double> shop_money(const shop::ShopReply& reply)
{
    return shop::carried_money(fmt::format("{}", fmt::join(reply.basic_act, "@")));
}

// Takes the reply by value and adds only the message, so the counts gathered so far survive an
// early end. A purchase that breaks off after 2 of 5 units still reports bought 2 and target 5.
kinds::FairShopReply stopped(kinds::FairShopReply reply, std::string message)
{
    reply.message = std::move(message);
    return reply;
}

} // namespace

// Finds the quest button in the page's `mapbt` array, where an entry's element 0 names the button
// and element 2 holds its code. An entry such as ["que", "x", "abc"] gives "abc".
std::optional<std::string> quest_button_code(std::string_view map_text)
{
    const auto mapbt = json_fields::find_js_value(map_text, "mapbt", '[', ']');
    if (!mapbt || !mapbt->is_array())
    {
        return std::nullopt;
    }
    for (const nlohmann::json& entry : *mapbt)
    {
        if (!entry.is_array() || json_fields::string_view_of(json_fields::element(entry, 0)) != "que")
        {
            continue;
        }
        const auto code = json_fields::string_view_of(json_fields::element(entry, 2));
        // The first "que" entry decides: if its code is missing or empty the answer is none, and
        // later entries are not tried.
        if (!code || code->empty())
        {
            return std::nullopt;
        }
        // Copied into a string because the view points into the parsed array, which ends with this
        // function.
        return std::string(*code);
    }
    return std::nullopt;
}

std::string quest_select_path(std::string_view vcode, std::uint32_t qid, std::string_view r)
{
    const std::string code = common::percent::percent_encode(vcode);
    // Quest id 0 stands for the list of quests, so the qid parameter is left out altogether. With
    // 7 the query gains "&qid=7".
    if (qid == 0)
    {
        return fmt::format("{}?vcode={}&act=1&r={}", QUEST_AJAX, code, r);
    }
    return fmt::format("{}?vcode={}&act=1&qid={}&r={}", QUEST_AJAX, code, qid, r);
}

// Handing in sends act=2 and taking sends act=1. Taking thus has the same vcode, act and qid as
// quest_select_path and differs from it only in carrying no `r`.
std::string quest_act_path(std::string_view vcode, bool hand_in, std::uint32_t qid)
{
    return fmt::format(
        "{}?vcode={}&act={}&qid={}",
        QUEST_AJAX,
        common::percent::percent_encode(vcode),
        hand_in ? 2 : 1,
        qid);
}

std::uint32_t units_to_buy(
    std::span<const std::uint32_t> portions,
    std::optional<double> money,
    std::optional<double> price)
{
    // Summed in 64 bits because a 32-bit sum could wrap: two portions of 3,000,000,000 make
    // 6,000,000,000, which the return below caps at 4,294,967,295.
    const std::uint64_t wanted = std::accumulate(portions.begin(), portions.end(), std::uint64_t{0});
    // With money or price unknown no budget can be worked out, so the full amount is returned and
    // the shop is left to refuse. Writing the test as !(price > 0) also catches a NaN price, which
    // price <= 0 would let through, and it keeps zero out of the division.
    if (!money || !price || !(*price > 0))
    {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, std::numeric_limits<std::uint32_t>::max()));
    }
    // Only whole units count: 25 in money at a price of 10 is 2.5, so 2 units are affordable.
    const double units = std::floor(*money / *price);
    // Clamped as any amount: money read as infinite pays for every lot, and
    // only a number that is none pays for nothing.
    const auto afford = static_cast<std::uint64_t>(
        std::clamp(std::isnan(units) ? 0.0 : units, 0.0, double{std::numeric_limits<std::uint32_t>::max()}));
    // The picks are indexes into `portions`, and each picked portion is bought whole. Picks 0 and
    // 2 of {5, 4, 3} add up to 8 units.
    const auto picked = ruzad_ived::page::shop_requests::pick_within_budget(portions, afford);
    std::uint64_t buying = 0;
    for (const std::size_t index : picked)
    {
        buying += portions[index];
    }
    common::log::debug(
        LOG_TARGET,
        "fair-quests: {:.2f} NV at {:.2f} NV each pays for {} unit(s); lots {} → buying {}",
        *money,
        *price,
        afford,
        fmt::format("[{}]", fmt::join(portions, ", ")),
        buying);
    // The cast relies on the picked portions adding up to no more than `afford`, which is itself
    // capped at the 32-bit maximum.
    return static_cast<std::uint32_t>(buying);
}

kinds::FairQuestMenuReply fair_quest_menu(const FairQuestsPorts& ports)
{
    auto code = quest_giver_code(ports);
    if (!code)
    {
        return kinds::FairFailed{std::move(code.error())};
    }
    // The page was read but has no quest button, which is an answer in its own right and not a
    // failure.
    if (!*code)
    {
        return kinds::FairNoQuestGiver{};
    }
    auto body = action_queue::util::get_body(
        ports.session.game,
        game_url(ports, quest_select_path(**code, 0, action_queue::util::cache_buster_value())),
        MENU_TAG);
    if (!body)
    {
        return kinds::FairFailed{fmt::format("список квестов не открылся: {}", body.error())};
    }
    if (auto refused = refusal(*body))
    {
        return kinds::FairRefused{std::move(*refused)};
    }
    auto reply = quest::parse_quest_reply(*body);
    if (!reply)
    {
        common::log::warn(LOG_TARGET, "fair-quests: menu reply didn't parse: {}", reply.error().text());
        return kinds::FairFailed{"не удалось прочитать список квестов"};
    }
    // The game may skip the list and open a quest at once. The caller then gets that quest's
    // number in place of choices.
    if (auto* step = std::get_if<quest::QuestStep>(&*reply))
    {
        common::log::debug(
            LOG_TARGET,
            "fair-quests: the menu opened quest {} directly (mode {})",
            step->action_number,
            step->mode);
        return kinds::FairMenuOpened{step->action_number};
    }
    // The opened-quest case has returned above, so the list is what remains; std::get would throw
    // on anything else.
    auto& list = std::get<quest::QuestChoices>(*reply);
    common::log::debug(LOG_TARGET, "fair-quests: menu lists {} quest(s)", list.choices.size());
    return kinds::FairMenuList{std::move(list.choices)};
}

// Opens the quest first and acts only if the game shows that very quest in the mode the action
// needs. Opening and acting both use the code read from the map at the start of this call.
kinds::FairQuestActReply fair_quest_act(const FairQuestsPorts& ports, std::uint32_t qid, bool hand_in)
{
    auto code = quest_code_on_tile(ports);
    if (!code)
    {
        return kinds::FairFailed{std::move(code.error())};
    }
    auto opened = select_quest(ports, *code, qid);
    if (!opened)
    {
        return kinds::FairFailed{std::move(opened.error().text)};
    }
    if (!*opened)
    {
        // The game answered with its list, so there is no mode to report and 0 takes its place.
        return kinds::FairActNotReady{0};
    }
    const quest::QuestStep& step = **opened;
    // The mode just read belongs to whichever quest the game opened. If that is another one, it
    // says nothing about `qid`, so no action is sent.
    if (step.action_number != qid)
    {
        common::log::warn(LOG_TARGET, "fair-quests: asked for quest {}, the game opened {}", qid, step.action_number);
        return kinds::FairActNotReady{step.mode};
    }
    // An opened quest must be in mode 2 to be handed in and in mode 1 to be taken. These are the
    // same numbers quest_act_path sends as `act`.
    const std::uint8_t wanted_mode = hand_in ? 2 : 1;
    if (step.mode != wanted_mode)
    {
        return kinds::FairActNotReady{step.mode};
    }
    // A stop during the wait ends the call before the action request goes out, so nothing has
    // changed in the game.
    if (!pause(ports))
    {
        return kinds::FairFailed{fmt::format("действие по квесту {} не выполнено: {}", qid, STOPPED_TEXT)};
    }
    auto body =
        action_queue::util::get_body(ports.session.game, game_url(ports, quest_act_path(*code, hand_in, qid)), ACT_TAG);
    if (!body)
    {
        return kinds::FairFailed{fmt::format("действие по квесту {} не выполнено: {}", qid, body.error())};
    }
    if (auto refused = refusal(*body))
    {
        return kinds::FairRefused{std::move(*refused)};
    }
    auto reply = quest::parse_quest_reply(*body);
    // The request has already been sent by now, so this failure does not tell whether the game
    // carried the action out.
    if (!reply)
    {
        common::log::warn(LOG_TARGET, "fair-quests: quest {} action reply didn't parse: {}", qid, reply.error().text());
        return kinds::FairFailed{fmt::format("не удалось прочитать ответ по квесту {}", qid)};
    }
    if (const auto* done = std::get_if<quest::QuestStep>(&*reply))
    {
        return kinds::FairActDone{answer_texts(*done)};
    }
    return kinds::FairFailed{fmt::format("квест {}: игра вернула список вместо ответа", qid)};
}

// Opens each quest in turn and returns the ids that can be handed in, in the order they were
// given. The result is all or nothing: if 3 is ready but 9 cannot be read, the reply is the
// problem with 9 and 3 is not reported. An empty `qids` still reads the map and then gives an
// empty list.
kinds::FairRecheckReply fair_quest_recheck(const FairQuestsPorts& ports, std::span<const std::uint32_t> qids)
{
    auto code = quest_giver_code(ports);
    if (!code)
    {
        return kinds::FairFailed{std::move(code.error())};
    }
    if (!*code)
    {
        // Away from the quest giver the quests' state cannot be seen, so the reply is "unverified"
        // and not an empty list, which would mean that none is ready.
        return kinds::FairRecheckUnverified{std::string(NO_QUESTS_TEXT)};
    }
    std::vector<std::uint32_t> ready;
    for (const std::uint32_t qid : qids)
    {
        if (!pause(ports))
        {
            return kinds::FairFailed{fmt::format("квест {} не открылся: {}", qid, STOPPED_TEXT)};
        }
        auto opened = select_quest(ports, **code, qid);
        if (!opened)
        {
            // An answer that arrived but did not read leaves the state unknown, while a request
            // that failed is reported as a failure.
            if (opened.error().unread)
            {
                return kinds::FairRecheckUnverified{std::move(opened.error().text)};
            }
            return kinds::FairFailed{std::move(opened.error().text)};
        }
        std::optional<std::uint8_t> mode;
        // The mode counts only when the game opened the quest asked for. After a list or another
        // quest it stays empty, and an empty optional never equals 2, so that quest is not
        // reported as ready.
        if (*opened && (*opened)->action_number == qid)
        {
            mode = (*opened)->mode;
        }
        common::log::debug(
            LOG_TARGET,
            "fair-quests: re-check of quest {}: mode {}",
            qid,
            mode ? std::to_string(*mode) : std::string("none"));
        if (mode == 2)
        {
            ready.push_back(qid);
        }
    }
    return kinds::FairRecheckOpen{std::move(ready)};
}

// Reads the inventory once and counts each name against it. The reply has one entry per requested
// name in the same order, with 0 for an item that is not carried.
kinds::FairQuestItemsReply fair_quest_items(const FairQuestsPorts& ports, std::span<const std::string> names)
{
    auto page = action_queue::executors::session::open_inventory_page(
        ports.session,
        action_queue::executors::session::GuardLevel::Light,
        ITEMS_TAG,
        std::nullopt);
    if (!page)
    {
        const std::string text = action_queue::executors::session::inventory_open_message(page.error());
        // A failed page load or a battle in the way is reported as transient; every other reason
        // is a plain failure.
        if (std::holds_alternative<action_queue::executors::session::OpenFailed>(page.error()) ||
            std::holds_alternative<action_queue::executors::session::OpenBattleInterrupted>(page.error()))
        {
            return kinds::FairItemsTransient{text};
        }
        return kinds::FairFailed{text};
    }
    // Settled as soon as the page is in hand, so what follows works on the page text alone.
    action_queue::executors::session::settle_excursion(
        ports.session,
        *page,
        ITEMS_TAG,
        action_queue::excursion::SettleMode::RestoreOnly);
    const auto rows = ruzad_ived::plugins::inventory::page::item_link::parse_linked_items(*page);
    kinds::FairItemCounts counted;
    for (const std::string& name : names)
    {
        // Only the requested name is normalized here, so the match relies on the parsed rows
        // already holding names in that form. The reply keeps the name as the caller wrote it.
        const std::string wanted = ruzad_ived::page::names::normalize_name(name);
        std::uint64_t count = 0;
        for (const auto& row : rows)
        {
            // The same item can take up several rows, and their counts are added: rows of 3 and 4
            // give 7. The sum is kept in 64 bits and capped only when it is stored.
            count += row.name == wanted ? row.count : 0;
        }
        counted.counts.emplace_back(
            name,
            static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max())));
    }
    std::vector<std::string> shown;
    for (const auto& [name, count] : counted.counts)
    {
        shown.push_back(fmt::format("{}: {}", name, count));
    }
    common::log::debug(LOG_TARGET, "fair-quests: {} carried row(s); counted [{}]", rows.size(), fmt::join(shown, ", "));
    return counted;
}

// Buys one unit per request, reading the shelf again from each answer. In the reply, `wanted` is
// the sum of all portions, `target` what the money allows and `bought` what the shop accepted. A
// message is set only when something cut the purchase short.
kinds::FairShopReply fair_shop_buy(
    const FairQuestsPorts& ports,
    std::string_view item,
    std::span<const std::uint32_t> portions,
    std::uint32_t cat_id)
{
    kinds::FairShopReply reply;
    const std::uint64_t wanted = std::accumulate(portions.begin(), portions.end(), std::uint64_t{0});
    reply.wanted =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, std::numeric_limits<std::uint32_t>::max()));
    // Nothing to buy, so the shop is not contacted at all.
    if (reply.wanted == 0)
    {
        return reply;
    }
    auto page = action_queue::util::get_body(ports.session.game, main_url(ports), SHOP_OPEN_TAG);
    if (!page)
    {
        return stopped(reply, fmt::format("лавка не открылась: {}", page.error()));
    }
    // The shell supplies the page id and the code that the listing request needs; the page id goes
    // into every purchase form as well.
    auto shell = action_queue::executors::shop_sell::read_shop_shell(*page);
    if (!shell)
    {
        common::log::warn(LOG_TARGET, "fair-quests: shop shell didn't parse: {}", shell.error());
        return stopped(reply, std::string(action_queue::executors::shop_sell::NOT_A_SHOP_TEXT));
    }
    const std::string list_path = ruzad_ived::page::shop_requests::shop_show_items_url(
        shell->pg_id,
        cat_id,
        shell->code,
        action_queue::util::cache_buster_value());
    auto listing_body = action_queue::util::get_body(ports.session.game, game_url(ports, list_path), SHOP_LIST_TAG);
    if (!listing_body)
    {
        return stopped(reply, fmt::format("список товаров не открылся: {}", listing_body.error()));
    }
    auto listing = shop::parse_shop_reply(*listing_body);
    if (!listing)
    {
        common::log::warn(LOG_TARGET, "fair-quests: shop listing didn't parse: {}", listing.error().text());
        return stopped(reply, "не удалось прочитать список товаров");
    }
    const auto row = shop::find_shop_item(listing->items, item);
    if (!row)
    {
        return stopped(reply, fmt::format("«{}» нет в продаже", item));
    }
    // Worked out once, from the money and price in the first listing. If not even one portion can
    // be paid for it is 0, the loop is skipped and the reply goes back with target 0 and no
    // message.
    const std::uint32_t buying = units_to_buy(portions, shop_money(*listing), row->price);
    reply.target = buying;
    // Moves the listing away, so `row` must not be used below this line; the loop looks the item
    // up again in `latest`.
    shop::ShopReply latest = std::move(*listing);
    for (std::uint32_t pass = 0; pass < buying; ++pass)
    {
        // The row is read again on every pass, so units bought stay counted.
        const auto current = shop::find_shop_item(latest.items, item);
        // Covers both a row that has vanished and one that shows zero. Units bought on earlier
        // passes remain in the reply.
        if (!current || current->quantity == 0)
        {
            return stopped(reply, fmt::format("«{}» закончился в лавке", item));
        }
        reply.left_known = true;
        reply.left = current->quantity;
        // The first purchase goes out at once and only later ones wait, so 5 units take 4 pauses.
        if (pass > 0 && !pause(ports))
        {
            return stopped(reply, fmt::format("покупка не прошла: {}", STOPPED_TEXT));
        }
        // The purchase id and text come from the current row, so each form uses what the latest
        // answer holds and not the first listing.
        const std::string form =
            ruzad_ived::page::shop_requests::shop_buy_body(cat_id, current->buy_id, current->buy_text, shell->pg_id);
        auto bought = action_queue::util::post_form_tagged(
            ports.session.game,
            ruzad_ived::page::shop_requests::SHOP,
            form,
            SHOP_BUY_TAG);
        if (!bought)
        {
            return stopped(reply, fmt::format("покупка не прошла: {}", bought.error()));
        }
        auto answer = shop::parse_shop_reply(*bought);
        if (!answer)
        {
            common::log::warn(LOG_TARGET, "fair-quests: buy reply didn't parse: {}", answer.error().text());
            return stopped(reply, std::string(action_queue::executors::shop_sell::UNREADABLE_REPLY_TEXT));
        }
        latest = std::move(*answer);
        // A refusal still parses as a shop reply, so it has to be caught before the count goes up.
        // The unit just asked for is not counted.
        if (latest.error)
        {
            common::log::debug(
                LOG_TARGET,
                "fair-quests: shop refused after {} unit(s): {}",
                reply.bought,
                *latest.error);
            return stopped(reply, *latest.error);
        }
        ++reply.bought;
        if (const auto after = shop::find_shop_item(latest.items, item))
        {
            reply.left = after->quantity;
        }
        else
        {
            // The answer no longer lists the item, so the number left is unknown. If more units
            // are due, the next pass finds no row and ends with the "sold out" message; after the
            // last unit the loop simply finishes.
            reply.left_known = false;
        }
    }
    common::log::debug(
        LOG_TARGET,
        "fair-quests: bought {}/{} «{}», {} left on the shelf",
        reply.bought,
        reply.wanted,
        item,
        reply.left_known ? std::to_string(reply.left) : std::string("?"));
    return reply;
}

} // namespace rozuz_ovezoz::plugins::fair_quests::executor
