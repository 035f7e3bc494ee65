/*
 * Joins the defence queue of a siege tower and raises the player's bid in it before the draw. Both
 * operations fetch the main page, require it to be a tower and take from it the code for their
 * first command. Each command's reply is a fresh queue that may carry the code for the next bid,
 * so commands run strictly one after another. A join may add a single bid, while a late bid keeps
 * clicking until the decision changes, the time runs out, no further code is offered, a click
 * fails or the run is stopped.
 */
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_citydef.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/percent.hpp"
#include "rozuz_ovezoz/action_queue/click_pause.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_fort.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/plugins/auto_siege/page/building_object.hpp"
#include "ruzad_ived/plugins/auto_siege/page/citydef.hpp"
#include "ruzad_ived/plugins/auto_siege/page/siege.hpp"

namespace rozuz_ovezoz::plugins::auto_siege::executor_citydef
{

namespace
{

using ruzad_ived::page::PageKind;
namespace bids = ruzad_ived::plugins::auto_siege::page::citydef;
namespace siege = ruzad_ived::plugins::auto_siege::page::siege;

constexpr std::string_view EVENT_PATH = "gameplay/ajax/event.php";
// Kept as 64 bits so that wider counts can be capped with it before they are narrowed to 32.
constexpr std::uint64_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

std::string main_url(const CitydefPorts& ports)
{
    return upstream::hosts::upstream_main_base(*ports.game.hosts) + "/main.php";
}

// The money on the first request marked as the player's. None means no such request is in the
// queue, which differs from a bid of 0.
std::optional<std::uint64_t> my_bid(const siege::FortStatus& status)
{
    const auto mine = std::ranges::find_if(status.requests, &siege::FortRequest::has_player);
    return mine == status.requests.end() ? std::nullopt : std::optional(mine->money);
}

// The rule's current bid becomes the base, so raising `rule.bid` during a run changes every later
// decision and price.
bids::BidLimits limits_of(const kinds::BidRule& rule)
{
    return bids::BidLimits{.budget = rule.cap, .base = rule.bid, .places = rule.place};
}

std::string_view verdict_name(const bids::BidDecision& decision)
{
    switch (decision.code)
    {
        case bids::BidDecision::Code::Bid:
            return "Bid";
        case bids::BidDecision::Code::FreePlace:
            return "NoDraw";
        case bids::BidDecision::Code::NoBudget:
            return "OverBudget";
        case bids::BidDecision::Code::TooExpensive:
            return "BoardFull";
        case bids::BidDecision::Code::Holding:
            return "OnBoard";
        case bids::BidDecision::Code::Outbid:
            return "Capped";
    }
    return "?";
}

// The value is added only when the decision carries one: a bid verdict with the value 300 reads
// "Bid 300".
std::string describe_verdict(const bids::BidDecision& decision)
{
    if (decision.value)
    {
        return fmt::format("{} {}", verdict_name(decision), *decision.value);
    }
    return std::string(verdict_name(decision));
}

// Posts one city defence command and reads the queue it answers with.
std::expected<siege::FortReply, std::string> citydef_ajax(
    const CitydefPorts& ports,
    std::string_view action,
    std::string_view vcode,
    std::string_view label)
{
    // The code is percent-encoded but `action` goes in as it is, so callers must pass a plain
    // word.
    const std::string body = fmt::format(
        "type=citydef&action={}&vcode={}&r={}",
        action,
        common::percent::percent_encode(vcode),
        action_queue::util::cache_buster_value());
    auto posted = action_queue::util::post_game_form(ports.game, EVENT_PATH, body, label);
    if (!posted)
    {
        return std::unexpected(action_queue::util::describe_post_failure(label, posted.error()));
    }
    // Success means only that the reply was a readable queue. The game can still refuse the
    // command through `messages`, so callers must check those before they count the command as
    // done.
    auto queue = siege::parse_fort_requests(*posted);
    if (!queue)
    {
        const std::string error = queue.error().text();
        common::log::warn(LOG_TARGET, "citydef: {} reply parse failed ({} bytes): {}", label, posted->size(), error);
        return std::unexpected(fmt::format("{}: неожиданный ответ ({})", label, error));
    }
    return std::move(*queue);
}

// The two bid fields are independent: `my_bid` is whatever the queue lists for the player, and it
// can be set while `bid_placed` is false.
kinds::CitydefJoined joined(const siege::FortStatus& status, bool bid_placed)
{
    return kinds::CitydefJoined{.bid_placed = bid_placed, .total = status.total_requests, .my_bid = my_bid(status)};
}

// The one bid a join may place; the answer is the join's whatever it does.
kinds::CitydefJoinReply bid_after_join(const CitydefPorts& ports, const siege::FortReply& queue)
{
    // The decision rests on this built-in rule, not on one from the caller, and starts from a base
    // of 0 whatever the queue lists.
    const kinds::BidRule fixed{.cap = 1000, .bid = 0, .place = 0};
    const auto verdict = bids::bid_decision(queue.status, limits_of(fixed));
    if (verdict.code != bids::BidDecision::Code::Bid)
    {
        common::log::info(
            LOG_TARGET,
            "citydef: not bidding ({}) — {}",
            describe_verdict(verdict),
            bids::board_summary(queue.status));
        return joined(queue.status, false);
    }
    const auto up = siege::fort_up_request(queue);
    if (!up)
    {
        common::log::warn(LOG_TARGET, "citydef: joined but the reply offered no upRequest — not bidding");
        return joined(queue.status, false);
    }
    // From here on a failed or refused bid is only logged. The join has already taken effect, so
    // the answer falls back to the queue the join returned.
    auto bid = citydef_ajax(ports, "requestUp", *up, "citydef bid");
    if (!bid)
    {
        common::log::warn(LOG_TARGET, "citydef: bid failed — {}", bid.error());
        return joined(queue.status, false);
    }
    if (!bid->messages.empty())
    {
        common::log::warn(LOG_TARGET, "citydef: bid refused — {}", executor_fort::first_message(bid->messages));
        return joined(queue.status, false);
    }
    common::log::info(LOG_TARGET, "citydef: bid placed — {}", bids::board_summary(bid->status));
    // A reply without messages is not enough: the bid counts as placed only if the new queue lists
    // one for the player.
    return joined(bid->status, my_bid(bid->status).has_value());
}

// Gives 0 at the draw and after it. Without the early return, a draw 250 ms in the past would turn
// into a huge unsigned number and look like plenty of time.
std::uint64_t ms_left(rt::Instant draw_at)
{
    const rt::Instant now = rt::Clock::now();
    if (draw_at <= now)
    {
        return 0;
    }
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(draw_at - now).count());
}

// Clamped at both ends before narrowing, so a very long span stays at the 32-bit maximum (about
// 49.7 days) instead of wrapping to a small one.
std::uint32_t elapsed_ms(rt::Instant since)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(rt::Clock::now() - since).count();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, static_cast<std::int64_t>(U32_MAX)));
}

// One late bid run; the tower page is kept for replay once read, and the
// frame reload that implies comes before the answer.
class LateBid
{
public:
    // Ports and action are held by reference and must outlive the object; the pause is copied. The
    // run raises `action.rule.bid` in place, so the caller's action is changed afterwards.
    LateBid(const CitydefPorts& ports, kinds::CitydefBid& action, const action_queue::click_pause::ClickPause& pause)
        : ports_(ports)
        , action_(action)
        , pause_(pause)
    {}

    kinds::SiegeBidReply run()
    {
        // Each return of `run_phases` comes back through here, so no outcome can skip the reload
        // once the tower page has been kept.
        kinds::SiegeBidReply reply = run_phases();
        if (kept_page_)
        {
            proxy_state::ProxyState& state = *ports_.game.state;
            events::frame_reload::request_frame_reload(
                events::frame_reload::FrameReloadPorts{*ports_.sink, state.frame_link, state.page_load_epoch},
                RELOAD_SOURCE,
                events::frame_reload::FrameReloadKind::Replay);
        }
        return reply;
    }

private:
    // The board is judged twice before any click: first as printed on the tower page, which can
    // end the run after one request, then as polled afresh in `poll`.
    kinds::SiegeBidReply run_phases()
    {
        auto page = action_queue::util::get_body(ports_.game, main_url(ports_), "citydef-bid-refresh");
        if (!page)
        {
            return kinds::SiegeBidFailed{std::move(page.error())};
        }
        const PageKind kind = ruzad_ived::page::classify_page("/main.php", *page);
        if (kind.variant != PageKind::Variant::CityDef)
        {
            return kinds::SiegeBidFailed{"страница не башня"};
        }
        auto tower = ruzad_ived::plugins::auto_siege::page::building_object::parse_obj_info(*page);
        if (!tower)
        {
            return kinds::SiegeBidFailed{"страница башни не разобрана: " + tower.error().text()};
        }
        // Kept before the verdict, so the frame shows the tower even when the run ends without a
        // bid.
        ports_.keep_for_replay(*page, kind);
        kept_page_ = true;
        if (auto verdict = verdict_unless_bid(tower->board))
        {
            return *verdict;
        }
        // A missing code and an empty one are treated alike, since neither can be sent.
        const auto status_code = ruzad_ived::page::object_action(tower->actions, "getStatus");
        if (!status_code || status_code->empty())
        {
            return kinds::SiegeBidFailed{"страница башни не предлагает getStatus"};
        }
        return poll(*status_code);
    }

    // An empty result means "go on and bid"; any other decision becomes the final reply, together
    // with the board it was based on.
    std::optional<kinds::SiegeBidReply> verdict_unless_bid(const siege::FortStatus& status) const
    {
        const auto verdict = bids::bid_decision(status, limits_of(action_.rule));
        if (verdict.code == bids::BidDecision::Code::Bid)
        {
            return std::nullopt;
        }
        return kinds::SiegeBidVerdict{
            .verdict = verdict,
            .total = status.total_requests,
            .my_bid = my_bid(status),
            .board = status};
    }

    // The price depends on both the queue and the rule's current bid, so call `raise_to_own` for a
    // new queue before asking for it.
    std::uint64_t price_of(const siege::FortStatus& status) const
    {
        return bids::target_bid(limits_of(action_.rule), status.requests);
    }

    // Reads the current queue, takes the first pace measurement from that request and starts the
    // burst only if all the clicks needed fit before the draw.
    kinds::SiegeBidReply poll(const std::string& status_code)
    {
        const rt::Instant started = rt::Clock::now();
        const std::string path = fmt::format(
            "{}?type=citydef&action=getStatus&vcode={}&r={}",
            EVENT_PATH,
            common::percent::percent_encode(status_code),
            action_queue::util::cache_buster_value());
        auto body = action_queue::util::get_body(
            ports_.game,
            upstream::hosts::upstream_url(*ports_.game.hosts, path),
            "citydef bid poll");
        if (!body)
        {
            return kinds::SiegeBidFailed{std::move(body.error())};
        }
        auto queue = siege::parse_fort_requests(*body);
        if (!queue)
        {
            const std::string error = queue.error().text();
            common::log::warn(
                LOG_TARGET,
                "citydef: citydef bid poll reply parse failed ({} bytes): {}",
                body->size(),
                error);
            return kinds::SiegeBidFailed{fmt::format("citydef bid poll: неожиданный ответ ({})", error)};
        }
        // The first hop estimate is the time this poll took, parsing included. The pause is the
        // planned figure and stays fixed, while the real pauses are drawn one by one.
        pace_.hop_ms = elapsed_ms(started);
        pace_.pause_ms = action_queue::click_pause::planned_ms(pause_);
        if (auto verdict = verdict_unless_bid(queue->status))
        {
            return *verdict;
        }
        auto up = siege::fort_up_request(*queue);
        if (!up)
        {
            return kinds::SiegeBidFailed{"очередь прочитана, но ставка не предложена"};
        }
        // Must come before the price and the click count. With a rule bid of 100 and 300 already
        // listed for the player, counting from 100 would include clicks that are already made.
        raise_to_own(queue->status);
        last_ = queue->status;
        const std::uint64_t price = price_of(queue->status);
        const std::uint32_t clicks = clicks_to(price, action_.rule.bid);
        const std::uint64_t left = ms_left(action_.draw_at);
        // A plan that needs exactly the time left still fits. Giving up here costs nothing, as no
        // click has been sent yet.
        if (time_to_start_ms(clicks, pace_) > left)
        {
            common::log::info(
                LOG_TARGET,
                "citydef: a place at {} takes {} click(s), more than fit in the {} ms to the draw ({})",
                price,
                clicks,
                left,
                describe_pace(pace_));
            return kinds::SiegeBidOutOfTime{.clicks = 0, .price = price};
        }
        // A closed reply is the sign that the run was stopped; this is the last look before the
        // first click.
        if (action_.reply.is_closed())
        {
            return kinds::SiegeBidFailed{"прогон остановлен"};
        }
        return burst(std::move(*up));
    }

    // Moves the bid only upwards. A queue that lists a lower bid, or none, leaves the rule as it
    // was.
    void raise_to_own(const siege::FortStatus& status)
    {
        if (const auto mine = my_bid(status); mine && *mine > action_.rule.bid)
        {
            action_.rule.bid = *mine;
        }
    }

    // Built from `last_` and the rule's bid, so both must be brought up to date from the newest
    // reply before this is called.
    kinds::SiegeBidReply finished() const
    {
        return kinds::SiegeBidFinished{
            .clicks = clicks_,
            .total = last_.total_requests,
            .standing = bids::bid_standing(action_.rule.bid, last_),
            .my_bid = my_bid(last_)};
    }

    // True (and logged) when the clicks still needed to reach the board's price no longer fit before the draw;
    // `needed_ms` is the pace model for the next step and `after` extends the log line.
    bool out_of_time(
        const siege::FortStatus& status,
        std::uint64_t (*needed_ms)(std::uint32_t, const BurstPace&),
        std::string_view after) const
    {
        const std::uint64_t price = price_of(status);
        const std::uint64_t left = ms_left(action_.draw_at);
        // The caller picks the model to suit the next step: `time_to_go_on_ms` when a pause comes
        // first, `time_to_start_ms` when the click can go out at once.
        if (needed_ms(clicks_to(price, action_.rule.bid), pace_) <= left)
        {
            return false;
        }
        common::log::warn(
            LOG_TARGET,
            "citydef: out of time after {} click(s){} — a place at {} no longer fits in the {} ms to the draw ({})",
            clicks_,
            after,
            price,
            left,
            describe_pace(pace_));
        return true;
    }

    // Sends one click per round with the code from the previous reply. `clicks_` grows only after
    // a readable reply without messages, so when the loop ends on an error the click just sent is
    // not in the count, although it may have reached the game.
    kinds::SiegeBidReply burst(std::string code)
    {
        while (true)
        {
            const rt::Instant started = rt::Clock::now();
            auto queue = citydef_ajax(ports_, "requestUp", code, "citydef late bid");
            if (!queue)
            {
                common::log::warn(
                    LOG_TARGET,
                    "citydef: late bid unconfirmed after {} click(s) — {}",
                    clicks_,
                    queue.error());
                return kinds::SiegeBidBurstEnded{clicks_, std::move(queue.error())};
            }
            if (!queue->messages.empty())
            {
                std::string text = executor_fort::first_message(queue->messages);
                common::log::warn(LOG_TARGET, "citydef: late bid refused after {} click(s) — {}", clicks_, text);
                return kinds::SiegeBidBurstEnded{clicks_, std::move(text)};
            }
            ++clicks_;
            // Keeps the slowest hop seen: after 80, 120 and 90 ms it stays at 120. The time checks
            // therefore plan with the worst case so far.
            pace_.hop_ms = std::max(pace_.hop_ms, elapsed_ms(started));
            common::log::info(
                LOG_TARGET,
                "citydef: late bid placed (my bid was {}) — {}",
                action_.rule.bid,
                bids::board_summary(queue->status));
            // Adds one click's worth and stops at the maximum; comparing with the maximum less
            // `CLICK` keeps the test itself from overflowing. The bid advances this way even if
            // the reply does not list it, and `raise_to_own` then lifts it if the queue shows
            // more.
            action_.rule.bid = action_.rule.bid > std::numeric_limits<std::uint64_t>::max() - bids::CLICK
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : action_.rule.bid + bids::CLICK;
            raise_to_own(queue->status);
            last_ = queue->status;
            if (bids::bid_decision(queue->status, limits_of(action_.rule)).code != bids::BidDecision::Code::Bid)
            {
                return finished();
            }
            // Checked before the wait, so the burst ends at once when the next pause and the
            // clicks after it no longer fit.
            if (out_of_time(queue->status, time_to_go_on_ms, ""))
            {
                return kinds::SiegeBidOutOfTime{.clicks = clicks_, .price = price_of(queue->status)};
            }
            auto next = siege::fort_up_request(*queue);
            if (!next)
            {
                common::log::warn(LOG_TARGET, "citydef: a bid reply offered no next upRequest — ending the burst");
                return finished();
            }
            code = std::move(*next);
            // The pause is spent waiting on the reply handle, so that a stop need not wait for its
            // end. The result is dropped because the closed state is asked for again below.
            const rt::Instant until = rt::Clock::now() + action_queue::click_pause::draw(pause_);
            (void)action_.reply.closed_until(until, ports_.game.stop);
            if (action_.reply.is_closed())
            {
                common::log::info(
                    LOG_TARGET,
                    "citydef: the run was stopped — ending the burst after {} click(s)",
                    clicks_);
                return finished();
            }
            // The drawn pause can differ from the planned one and the clock has moved on, so the
            // same queue is measured again just before the click.
            if (out_of_time(queue->status, time_to_start_ms, " and a pause"))
            {
                return kinds::SiegeBidOutOfTime{.clicks = clicks_, .price = price_of(queue->status)};
            }
        }
    }

    const CitydefPorts& ports_;
    kinds::CitydefBid& action_;
    action_queue::click_pause::ClickPause pause_;
    BurstPace pace_;
    siege::FortStatus last_;
    std::uint32_t clicks_ = 0;
    bool kept_page_ = false;
};

} // namespace

std::string describe_pace(const BurstPace& pace)
{
    return fmt::format("hop {} ms, pause {} ms", pace.hop_ms, pace.pause_ms);
}

// Divides the gap by `CLICK` and rounds up. If `CLICK` were 100, going from 50 to 300 would take 3
// clicks: 250 / 100 is 2, plus 1 for the remainder. Adding the remainder's click separately avoids
// the overflow that rounding up by addition could cause.
std::uint32_t clicks_to(std::uint64_t price, std::uint64_t bid)
{
    if (price <= bid)
    {
        return 0;
    }
    const std::uint64_t gap = price - bid;
    const std::uint64_t clicks = gap / bids::CLICK + (gap % bids::CLICK != 0 ? 1 : 0);
    return static_cast<std::uint32_t>(std::min(clicks, U32_MAX));
}

// The first click goes out at once, so n clicks have n - 1 pauses between them. With a hop of 200
// ms and a pause of 500 ms, 3 clicks take 600 + 1000 = 1600 ms plus the margin. The test for 0
// keeps `clicks - 1` from wrapping, which leaves only the margin.
std::uint64_t time_to_start_ms(std::uint32_t clicks, const BurstPace& pace)
{
    const std::uint64_t pauses = clicks == 0 ? 0 : clicks - 1;
    return std::uint64_t{pace.hop_ms} * clicks + std::uint64_t{pace.pause_ms} * pauses + DRAW_MARGIN_MS;
}

// Here a pause precedes every click: the same 3 clicks take 700 * 3 = 2100 ms plus the margin.
std::uint64_t time_to_go_on_ms(std::uint32_t clicks, const BurstPace& pace)
{
    return (std::uint64_t{pace.hop_ms} + pace.pause_ms) * clicks + DRAW_MARGIN_MS;
}

// Posts the join only after the page proves to be a tower that offers `addRequest`, so the earlier
// exits leave the queue untouched. Once the join is accepted, the optional bid can no longer turn
// the answer into a failure.
kinds::CitydefJoinReply citydef_join(const CitydefPorts& ports, bool bid_after)
{
    auto page = action_queue::util::get_body(ports.game, main_url(ports), "citydef-join-refresh");
    if (!page)
    {
        return kinds::CitydefFailed{"заявка не отправлена: " + page.error()};
    }
    const PageKind kind = ruzad_ived::page::classify_page("/main.php", *page);
    if (kind.variant != PageKind::Variant::CityDef)
    {
        common::log::warn(
            LOG_TARGET,
            "citydef: self-fetch is {}, not a siege tower — not joining",
            action_queue::util::page_kind_label(kind, "unknown"));
        return kinds::CitydefNotTower{};
    }
    auto tower = ruzad_ived::plugins::auto_siege::page::building_object::parse_obj_info(*page);
    if (!tower)
    {
        common::log::warn(LOG_TARGET, "citydef: tower page parse failed: {}", tower.error().text());
        return kinds::CitydefFailed{"не удалось прочитать страницу башни"};
    }
    const auto add = ruzad_ived::page::object_action(tower->actions, "addRequest");
    if (!add || add->empty())
    {
        return kinds::CitydefNotOffered{};
    }
    auto queue = citydef_ajax(ports, "requestAdd", *add, "citydef join");
    if (!queue)
    {
        return kinds::CitydefFailed{std::move(queue.error())};
    }
    // Any message in the reply counts as a refusal, and the first one is handed back as the
    // reason.
    if (!queue->messages.empty())
    {
        std::string text = executor_fort::first_message(queue->messages);
        common::log::info(LOG_TARGET, "citydef: join refused — {}", text);
        return kinds::CitydefRefused{std::move(text)};
    }
    common::log::info(
        LOG_TARGET,
        "citydef: joined «{}» — {}",
        tower->name.value_or("?"),
        bids::board_summary(queue->status));
    if (!bid_after)
    {
        return joined(queue->status, false);
    }
    return bid_after_join(ports, *queue);
}

// The result is returned and not sent through `action.reply`, which the run only watches for being
// closed.
kinds::SiegeBidReply citydef_bid(
    const CitydefPorts& ports,
    kinds::CitydefBid& action,
    const action_queue::click_pause::ClickPause& pause)
{
    return LateBid(ports, action, pause).run();
}

} // namespace rozuz_ovezoz::plugins::auto_siege::executor_citydef
