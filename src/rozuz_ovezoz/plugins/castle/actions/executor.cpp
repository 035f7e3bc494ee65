/*
 * Turns a list of wanted effect numbers into one purchase form and sorts the answer into bought,
 * nothing on offer or failed. castle_buff takes the access code from its caller or reads it off
 * the main page, then buy runs the exchange: open_tower fetches the offer, plan_purchase matches
 * it with the wish, and the form is posted once. Codes chain the requests: one opens the tower, an
 * empty reply may hand back the next, and a filled offer may name the one for its purchase. A
 * failed request ends the exchange; only an empty offer is asked for again.
 */
#include "rozuz_ovezoz/plugins/castle/actions/executor.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_fort.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/mtower.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"

namespace rozuz_ovezoz::plugins::castle::executor
{

namespace
{

namespace mtower = ruzad_ived::page::mtower;

constexpr std::string_view APPLY_LABEL = "castle buff apply";

// An opened offer: its effects and purchase code, or empty with the fresh
// access code the game handed back (if any).
struct Opened
{
    mtower::MtowerOffer offer;
    std::optional<std::string> fresh_code;
};

std::expected<Opened, std::string> open_tower(const action_queue::util::GamePorts& game, const std::string& code)
{
    const std::string path = fmt::format(
        "gameplay/ajax/castle_ajax.php?action=building&building=mtower&vcode={}&r={}",
        ruzad_ived::page::util::url_encode_cp1251(code, U'+'),
        action_queue::util::cache_buster_value());
    auto body =
        action_queue::util::get_body(game, upstream::hosts::upstream_url(*game.hosts, path), "castle-mtower-open");
    if (!body)
    {
        return std::unexpected("башня магов (открытие): " + body.error());
    }
    Opened out;
    auto offer = mtower::parse_mtower_offer(*body);
    // An error other than CastleReplyError is no failure here: the offer stays empty and the same
    // body is searched below for a fresh code.
    if (offer)
    {
        out.offer = std::move(*offer);
    }
    else if (const auto* broken = std::get_if<mtower::CastleReplyError>(&offer.error()))
    {
        return std::unexpected("башня магов (разбор): " + broken->text());
    }
    if (out.offer.effects.empty())
    {
        // A body that is no envelope, or whose ba.mtower is missing or empty, leaves fresh_code
        // unset. buy takes that as nothing on offer, not as an error.
        if (auto envelope = mtower::parse_mtower_envelope(ruzad_ived::page::text::decode_cp1251(*body));
            envelope && envelope->ba && envelope->ba->mtower && !envelope->ba->mtower->empty())
        {
            out.fresh_code = *envelope->ba->mtower;
        }
    }
    return out;
}

kinds::CastleBuffReply buy(
    const action_queue::util::GamePorts& game,
    const std::vector<std::uint32_t>& effects,
    std::string code)
{
    // Lives outside the loop because the plan and the purchase code below need the offer of the
    // last opening.
    Opened opened;
    for (std::uint32_t openings = 1;; ++openings)
    {
        auto got = open_tower(game, code);
        if (!got)
        {
            return kinds::CastleFailed{std::move(got.error())};
        }
        opened = std::move(*got);
        if (!opened.offer.effects.empty())
        {
            break;
        }
        if (!opened.fresh_code)
        {
            common::log::info(LOG_TARGET, "castle mtower: no effects on offer after {} open(s)", openings);
            return kinds::CastleNoOffer{"нечего покупать (нет эффектов на витрине)"};
        }
        // The count starts at 1 and is checked before the code is replaced, so with MAX_OPENINGS
        // at 4 the fourth empty reply ends here and no fifth request goes out.
        if (openings >= MAX_OPENINGS)
        {
            common::log::warn(
                LOG_TARGET,
                "castle mtower: still empty after {} open(s), each handing back a fresh ba.mtower — giving up on the "
                "access code",
                openings);
            return kinds::CastleNoOffer{"не удалось открыть витрину (код доступа устарел)"};
        }
        common::log::info(
            LOG_TARGET,
            "castle mtower: empty offer (stale access vcode) — re-opening with fresh ba.mtower (attempt {}/{})",
            openings,
            MAX_OPENINGS);
        code = std::move(*opened.fresh_code);
    }
    PurchasePlan plan = plan_purchase(effects, opened.offer.effects);
    // Nothing is posted for an empty plan, so the game never sees a form without effects.
    if (plan.planned.empty())
    {
        return kinds::CastleNoOffer{"нет доступных эффектов для покупки"};
    }
    // The offer names the code its purchase must carry.
    const std::string& purchase_code = opened.offer.vcode.empty() ? code : opened.offer.vcode;
    // One value serves both the address and the form body, so the two carry the same r.
    const std::string r = action_queue::util::cache_buster_value();
    const std::string body = fmt::format(
        "action=mtowerApply&effects={}&vcode={}&r={}",
        ruzad_ived::page::util::url_encode_cp1251(fmt::format("{}", fmt::join(plan.planned, ",")), U'+'),
        ruzad_ived::page::util::url_encode_cp1251(purchase_code, U'+'),
        r);
    auto posted = action_queue::util::post_game_form(game, "gameplay/ajax/castle_ajax.php?r=" + r, body, APPLY_LABEL);
    if (!posted)
    {
        return kinds::CastleFailed{
            .text = "башня магов (применение): " + player_actions::executor::post_failure_text(posted.error()),
            .skipped = std::move(plan.skipped)};
    }
    auto envelope = mtower::parse_mtower_envelope(ruzad_ived::page::text::decode_cp1251(*posted));
    if (!envelope)
    {
        common::log::warn(
            LOG_TARGET,
            "castle mtower: apply not confirmed ({} bytes): {}",
            posted->size(),
            envelope.error().message);
        // The form has already gone out here, so this failure means that the purchase was not
        // confirmed, not that nothing was sent. The skipped effects go along because the plan was
        // already made.
        return kinds::CastleFailed{
            .text = "башня магов (разбор ответа): " + envelope.error().message,
            .skipped = std::move(plan.skipped)};
    }
    auto verdict = mtower::check_purchase_reply(*envelope);
    // Logged before the returns below, which move the plan's lists and the verdict's text away.
    common::log::info(
        LOG_TARGET,
        "castle mtower: planned {}, skipped {}, cost {} NV → {}",
        plan.planned,
        plan.skipped,
        plan.cost,
        verdict ? "bought: " + *verdict : verdict.error());
    if (!verdict)
    {
        // Set only when the envelope itself carries a non-empty error. A refusal that
        // check_purchase_reply derives in another way leaves it empty, so a caller can tell the
        // two apart.
        std::optional<std::string> server_error;
        if (envelope->error && !envelope->error->empty())
        {
            server_error = *envelope->error;
        }
        return kinds::CastleFailed{
            .text = std::move(verdict.error()),
            .server_error = std::move(server_error),
            .skipped = std::move(plan.skipped)};
    }
    return kinds::CastlePurchase{
        .bought = std::move(plan.planned),
        .skipped = std::move(plan.skipped),
        .cost = plan.cost,
        .message = std::move(*verdict)};
}

} // namespace

// Walks the wish, not the offer, so the effects are bought in the wanted order. Wanted 5, 3, 5, 9
// against an offer of (3, 100) and (5, 40) gives planned 5, 3, skipped 9 and cost 140.
PurchasePlan plan_purchase(
    std::span<const std::uint32_t> wanted,
    std::span<const std::pair<std::uint32_t, std::uint32_t>> offer)
{
    PurchasePlan plan;
    std::unordered_set<std::uint32_t> seen;
    for (const std::uint32_t effect : wanted)
    {
        // insert reports false for a number already met, so a repeat is neither paid for twice nor
        // listed twice among the skipped.
        if (!seen.insert(effect).second)
        {
            continue;
        }
        const auto found = std::ranges::find(offer, effect, &std::pair<std::uint32_t, std::uint32_t>::first);
        if (found == offer.end())
        {
            plan.skipped.push_back(effect);
            continue;
        }
        plan.planned.push_back(effect);
        // Comparing the price with the room left avoids the wrap of an unsigned sum. At a cost of
        // 4294967290 the room is 5, so a price of 10 sets the cost to 4294967295 instead of 4.
        const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - plan.cost;
        plan.cost = found->second > room ? std::numeric_limits<std::uint32_t>::max() : plan.cost + found->second;
    }
    return plan;
}

// Tries each occurrence of the word until one is followed by a colon and a quoted text, so
// mentions elsewhere in the page's markup are passed over. For "mtower": "ab12" it returns ab12;
// an empty pair of quotes gives an empty string, not nullopt.
std::optional<std::string> mtower_code_on_page(std::string_view page)
{
    for (std::size_t at = page.find("mtower"); at != std::string_view::npos; at = page.find("mtower", at + 1))
    {
        std::size_t i = at + 6;
        // The key may stand quoted: "mtower":"…".
        if (i < page.size() && (page[i] == '"' || page[i] == '\''))
        {
            ++i;
        }
        while (i < page.size() && (page[i] == ' ' || page[i] == '\t'))
        {
            ++i;
        }
        if (i >= page.size() || page[i] != ':')
        {
            continue;
        }
        ++i;
        while (i < page.size() && (page[i] == ' ' || page[i] == '\t'))
        {
            ++i;
        }
        if (i >= page.size() || (page[i] != '"' && page[i] != '\''))
        {
            continue;
        }
        // The text must close with the same quote that opened it, so the other kind may stand
        // inside.
        const char quote = page[i];
        const std::size_t end = page.find(quote, i + 1);
        if (end == std::string_view::npos)
        {
            // An unclosed text ends the whole search; later occurrences are not tried.
            return std::nullopt;
        }
        // Copied out of the view, because castle_buff passes a decoded page that is gone once the
        // call's statement ends.
        return std::string(page.substr(i + 1, end - i - 1));
    }
    return std::nullopt;
}

kinds::CastleBuffReply castle_buff(
    const action_queue::util::GamePorts& game,
    const std::vector<std::uint32_t>& effects,
    const std::optional<std::string>& mtower_vcode)
{
    // Kept in a local until the function returns, so the hold spans the page request, each opening
    // and the purchase.
    const auto held = plugins::auto_siege::executor_fort::hold_in_flight(*game.state, APPLY_LABEL);
    // A given code is tried as it is, without a look at the main page. If it is stale, the
    // reopening loop in buy replaces it with the code the tower hands back.
    if (mtower_vcode)
    {
        return buy(game, effects, *mtower_vcode);
    }
    auto page = action_queue::util::get_body(
        game,
        upstream::hosts::upstream_main_base(*game.hosts) + "/main.php",
        "castle-buff-refresh");
    if (!page)
    {
        return kinds::CastleFailed{"башня магов (замок): " + page.error()};
    }
    auto code = mtower_code_on_page(ruzad_ived::page::text::decode_cp1251(*page));
    if (!code)
    {
        return kinds::CastleFailed{"башня магов: не удалось получить код доступа (вы в замке?)"};
    }
    return buy(game, effects, std::move(*code));
}

} // namespace rozuz_ovezoz::plugins::castle::executor
