/*
 * Runs one sweep of the DNV exchange: goes from the page the session rests on through the cabinet
 * to the exchange, leaves bids within the spending cap, best rate first, and walks back.
 * dnv_market_bid drives it in a loop in which a page is loaded, its offers are parsed, one is
 * chosen and its bid link is requested, and the exchange is loaded anew after each placed bid. The
 * newest page fit to lead back is carried along for the restore at the end. The answer is true
 * when the sweep was skipped or cut short, and false when it ran its course, a rejected bid
 * included.
 */
#include "rozuz_ovezoz/plugins/dnv_market/actions/executor.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/proxy/bookkeeping.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/session/guards.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/craft/run.hpp"
#include "ruzad_ived/plugins/fair_quests/fair_quests.hpp"

namespace rozuz_ovezoz::plugins::dnv_market::executor
{

namespace
{

using ruzad_ived::page::PageKind;
namespace text = ruzad_ived::page::text;

constexpr std::string_view CABINET_TAG = "dnv-market cabinet nav";
constexpr std::string_view MARKET_TAG = "dnv-market market";
constexpr std::string_view BID_LABEL = "dnv-market bid";
constexpr std::string_view RESTORE_LABEL = "dnv-market";
// Plain ASCII, so it can be found in the raw page bytes as well as in the decoded text.
constexpr std::string_view RETURN_MARKER = "go=ret";
// Cyrillic in the source's encoding, so it matches pages that have been through decode_cp1251 and
// not the raw bytes.
constexpr std::string_view BID_MARKER = "Оставить заявку";

// The three outcomes steer the sweep differently: Placed goes on to the next offer, Rejected ends
// the sweep as finished, and Failed ends it and asks for another try soon.
enum class BidResult
{
    Placed,
    Rejected,
    Failed,
};

// The pieces after each `open` ("<tr", "<td"), each up to the next one.
std::vector<std::string_view> pieces_after(std::string_view text, std::string_view open)
{
    // Text before the first `open` is dropped: "a<td>1<td>2" split at "<td" gives ">1" and ">2".
    // The pieces are views, so the page must outlive them.
    std::vector<std::string_view> pieces;
    auto at = text.find(open);
    while (at != std::string_view::npos)
    {
        const auto start = at + open.size();
        const auto next = text.find(open, start);
        pieces.push_back(text.substr(start, next == std::string_view::npos ? next : next - start));
        at = next;
    }
    return pieces;
}

// The rows, each cut at its first "</tr>".
std::vector<std::string_view> rows_of(std::string_view page)
{
    auto rows = pieces_after(page, "<tr");
    for (std::string_view& row : rows)
    {
        // A row without "</tr>" is kept whole, since find then gives npos and substr takes
        // everything.
        row = row.substr(0, row.find("</tr>"));
    }
    return rows;
}

// Takes the first single-quoted string after "location": a row holding
// location='main.php?a=1&amp;b=2' gives main.php?a=1&b=2.
std::optional<std::string> location_link(std::string_view row)
{
    const auto location = row.find("location");
    if (location == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto open = row.find('\'', location);
    // A missing opening quote is passed on as npos, so the one check below covers both quotes.
    const auto close = open == std::string_view::npos ? open : row.find('\'', open + 1);
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::string link(row.substr(open + 1, close - open - 1));
    // The search resumes behind the '&' just written, so nothing is decoded twice: "&amp;amp;"
    // becomes "&amp;" and stays so.
    for (auto amp = link.find("&amp;"); amp != std::string::npos; amp = link.find("&amp;", amp + 1))
    {
        link.replace(amp, 5, "&");
    }
    return link;
}

// "<b>1 200</b> NV" becomes "1 200 NV". A '>' outside a tag is kept as text, while a '<' that is
// not closed drops all that follows it.
std::string strip_tags(std::string_view cell)
{
    std::string out;
    bool in_tag = false;
    for (const char c : cell)
    {
        if (c == '<')
        {
            in_tag = true;
        }
        else if (c == '>' && in_tag)
        {
            in_tag = false;
        }
        else if (!in_tag)
        {
            out += c;
        }
    }
    return std::string(text::trim(out));
}

// Each cell's text after its tag's '>' up to "</td>", tags removed and trimmed.
std::vector<std::string> cells_of(std::string_view row)
{
    std::vector<std::string> cells;
    for (const std::string_view piece : pieces_after(row, "<td"))
    {
        if (const auto gt = piece.find('>'); gt != std::string_view::npos)
        {
            const std::string_view inside = piece.substr(gt + 1);
            cells.push_back(strip_tags(inside.substr(0, inside.find("</td>"))));
        }
    }
    return cells;
}

// The failure is logged here, so a caller that gets nullopt has only to decide how the sweep goes
// on.
std::optional<std::string> dnv_fetch(const DnvMarketPorts& ports, const std::string& url, std::string_view tag)
{
    auto body = action_queue::util::get_body(ports.game, url, tag);
    if (!body)
    {
        common::log::warn(LOG_TARGET, "{}: fetch failed: {}", tag, body.error());
        return std::nullopt;
    }
    return std::move(*body);
}

std::optional<PageKind> session_page_now(const DnvMarketPorts& ports)
{
    return proxy_state::session_page_kind(*ports.game.state);
}

void restore_after_dnv_sweep(const DnvMarketPorts& ports, std::string_view page, const std::optional<PageKind>& start)
{
    // Leaving comes first and the page kind is read afterwards, so the comparison shows where the
    // session really ended up. A mismatch is logged and not corrected.
    ports.leave_page(RESTORE_LABEL, page);
    const std::optional<PageKind> now = session_page_now(ports);
    if (now != start)
    {
        common::log::warn(
            LOG_TARGET,
            "dnv_market: session restored to {} but the sweep started from {} — a driver resting there may act "
            "against the wrong page",
            action_queue::util::page_kind_label(now, "unknown"),
            action_queue::util::page_kind_label(start, "unknown"));
    }
}

BidResult send_bid(const DnvMarketPorts& ports, const DnvOffer& offer)
{
    proxy_state::ProxyState& state = *ports.game.state;
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, offer.link);
    // Lives to the end of the function, so the mark also covers the bookkeeping after the answer.
    const rozuz_ovezoz::session::guards::InFlightMark in_flight(state.requests_in_flight);
    proxy_state::request_window::note_upstream_request(state.request_storm, BID_LABEL);
    const auto client = proxy_state::upstream_client(state);
    http::Request request;
    request.url = url;
    request.stop = ports.game.stop;
    auto sent = client->send(std::move(request));
    // The outcome is worked out in a lambda so that each of its early returns still passes through
    // the page bookkeeping below.
    const auto result = [&] {
        if (!sent)
        {
            // The error text can contain the requested address, and the bid link's vcode must not
            // reach the log.
            common::log::warn(
                LOG_TARGET,
                "dnv_market: bid request failed: {}",
                action_queue::util::redact_vcode(http::describe_http_error(sent.error())));
            return BidResult::Failed;
        }
        // Tested before the status, because a refusal shows in the final address after redirects:
        // a 200 that ended on a "msg=" address is still a rejection.
        if (sent->head().final_url.find("msg=") != std::string::npos)
        {
            common::log::warn(
                LOG_TARGET,
                "dnv_market: bid {} rejected ({}) — stopping sweep",
                offer.bid,
                action_queue::util::redact_vcode(sent->head().final_url));
            return BidResult::Rejected;
        }
        if (sent->status() < 200 || sent->status() > 299)
        {
            common::log::warn(LOG_TARGET, "dnv_market: bid returned HTTP {}", sent->status());
            return BidResult::Failed;
        }
        return BidResult::Placed;
    }();
    // The answer is not read; the session's page is no longer known.
    proxy::bookkeeping::record_session_page(state, url, std::nullopt);
    return result;
}

bool reload_wanted(const std::optional<PageKind>& current)
{
    // An unknown page asks for a reload too, since nothing shows it to be one of the kinds below
    // that are left alone.
    if (!current)
    {
        return true;
    }
    switch (current->variant)
    {
        case PageKind::Variant::Login:
        case PageKind::Variant::Battle:
        case PageKind::Variant::Map:
        case PageKind::Variant::Mine:
            return false;
        default:
            return true;
    }
}

std::optional<std::string> live_cabinet_link(const DnvMarketPorts& ports, const std::optional<PageKind>& start)
{
    // Only the stored page that matches the session's present kind is read, so an old map cannot
    // supply a link while the session is in a mine. With an unknown start both stay empty and no
    // link is found.
    std::optional<ruzad_ived::page::MapPage> map;
    std::optional<ruzad_ived::plugins::mines::parser::MinePage> mine;
    if (start == PageKind::Variant::Map)
    {
        map = *rozuz_ovezoz::locks::read_named(ports.movement->map_page, plugins::movement::MAP_PAGE_SLOT);
    }
    else if (start == PageKind::Variant::Mine)
    {
        mine = *rozuz_ovezoz::locks::read_named(ports.mine->page, rozuz_ovezoz::plugins::mines::record::MINE_PAGE_SLOT);
    }
    return find_cabinet_link(map, mine, start);
}

} // namespace

std::vector<DnvOffer> parse_dnv_offers(std::string_view page)
{
    std::vector<DnvOffer> offers;
    for (const std::string_view row : rows_of(page))
    {
        // Headers and rows without a bid button fall out here. The marker is in Cyrillic, so
        // `page` must be decoded text.
        if (row.find(BID_MARKER) == std::string_view::npos)
        {
            continue;
        }
        auto link = location_link(row);
        if (!link)
        {
            continue;
        }
        const auto cells = cells_of(row);
        // The first three cells are read by position as amount, rate and cost; further cells are
        // ignored. Cells "100", "5" and "500" give 100 DNV at rate 5 for 500 NV.
        if (cells.size() < 3)
        {
            continue;
        }
        const auto amount = ruzad_ived::plugins::fair_quests::digits_to_number(cells[0]);
        const auto rate = ruzad_ived::plugins::fair_quests::digits_to_number(cells[1]);
        const auto cost = ruzad_ived::plugins::fair_quests::digits_to_number(cells[2]);
        // An unreadable number drops this row alone; the rest of the page is still parsed.
        if (!amount || !rate || !cost)
        {
            continue;
        }
        // Parsed before the link is moved into the offer. A link without a "bid" field gives an
        // empty id.
        const auto query = text::parse_query(*link);
        const auto bid = query.find("bid");
        offers.push_back(DnvOffer{
            .link = std::move(*link),
            .bid = bid == query.end() ? std::string() : bid->second,
            .amount = *amount,
            .rate = *rate,
            .cost = *cost,
        });
    }
    return offers;
}

std::optional<std::size_t> choose_offer(
    std::span<const DnvOffer> offers,
    std::uint64_t max_spend,
    const std::set<std::string>& bids_used)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < offers.size(); ++i)
    {
        // The cap is held against the cost of each single offer, not against the sum of a sweep's
        // bids.
        if (offers[i].cost > max_spend || bids_used.contains(offers[i].bid))
        {
            continue;
        }
        // The strict comparison keeps the earlier of two equal rates. With a cap of 1000 and
        // offers of rate 5 cost 1200, rate 7 cost 700 and rate 7 cost 300, the first is too dear
        // and the second is chosen.
        if (!best || offers[i].rate < offers[*best].rate)
        {
            best = i;
        }
    }
    return best;
}

std::optional<std::string> find_cabinet_link(
    const std::optional<ruzad_ived::page::MapPage>& map,
    const std::optional<ruzad_ived::plugins::mines::parser::MinePage>& mine,
    const std::optional<PageKind>& session_page)
{
    if (!session_page)
    {
        return std::nullopt;
    }
    if (session_page->variant == PageKind::Variant::Map)
    {
        if (!map)
        {
            return std::nullopt;
        }
        for (const auto& button : map->mapbt)
        {
            if (button.kind == ruzad_ived::page::button::PageButtonKind::Variant::Inf)
            {
                return button.link;
            }
        }
        return std::nullopt;
    }
    if (session_page->variant == PageKind::Variant::Mine)
    {
        if (!mine)
        {
            return std::nullopt;
        }
        for (const auto& button : mine->buttons)
        {
            // A mine button without a vcode is passed over and the search goes on; on the map the
            // first matching button decides.
            if (button.id == "inf" && !button.vcode.empty())
            {
                return button.url;
            }
        }
    }
    return std::nullopt;
}

std::string sweep_result_text(std::size_t offers, std::optional<std::uint64_t> best_rate, std::uint64_t max_spend)
{
    // Meant for a sweep that left no bid. The best rate covers offers above the cap too, so the
    // line can name a rate that could not be used.
    if (offers == 0 || !best_rate)
    {
        return "Авто-Биржа DNV: биржа проверена — предложений нет.";
    }
    return fmt::format(
        "Авто-Биржа DNV: биржа проверена — {} {}, лучший курс {}; заявка не оставлена: ни одно не укладывается в {} "
        "NV.",
        offers,
        ruzad_ived::plugins::craft::run::russian_plural(offers, "предложение", "предложения", "предложений"),
        *best_rate,
        max_spend);
}

void report_dnv_bid(const DnvMarketPorts& ports, const DnvOffer& offer)
{
    common::log::info(
        LOG_TARGET,
        "dnv_market: left bid — {} DNV for {} NV (bid {})",
        offer.amount,
        offer.cost,
        offer.bid);
    ports.notify(ruzad_ived::plugins::notifications::notice::DnvBid{.amount = offer.amount, .price = offer.cost});
    ports.chat_line(fmt::format("{}оставлена заявка — {} DNV за {} NV.", "Авто-Биржа DNV: ", offer.amount, offer.cost));
}

bool dnv_market_bid(const DnvMarketPorts& ports, const kinds::DnvMarketSettings& settings)
{
    // These checks and the link lookup come before the first request, so a skip leaves the session
    // on its page. Each skip answers true, as a sweep cut short does.
    if (!rozuz_ovezoz::session::post_login::character_cookie(*ports.game.state))
    {
        common::log::debug(LOG_TARGET, "dnv_market: no active session — skipping");
        return true;
    }
    if (rozuz_ovezoz::records::services::is_captcha_active(*ports.modifiers))
    {
        common::log::debug(LOG_TARGET, "dnv_market: captcha active — skipping");
        return true;
    }
    if (settings.max_spend == 0)
    {
        common::log::debug(LOG_TARGET, "dnv_market: spend cap is 0 — nothing may be bid, skipping");
        return true;
    }
    // Noted before any fetch, because the sweep itself moves the session; the restore compares
    // against it at the end.
    const std::optional<PageKind> start = session_page_now(ports);
    const auto cabinet_link = live_cabinet_link(ports, start);
    if (!cabinet_link)
    {
        common::log::debug(
            LOG_TARGET,
            "dnv_market: no live go=inf from {} — skipping",
            action_queue::util::page_kind_label(start, "unknown"));
        return true;
    }
    const std::string cabinet_url = upstream::hosts::upstream_url(*ports.game.hosts, *cabinet_link);
    auto cabinet = dnv_fetch(ports, cabinet_url, CABINET_TAG);
    if (!cabinet)
    {
        // With no page received there is no link back to follow, so this exit does not try to
        // restore.
        return true;
    }
    // The fetch may have landed elsewhere. The session has moved by then, so the page received is
    // still handed over for the way back.
    if (ruzad_ived::page::classify_page(cabinet_url, *cabinet) != PageKind::Variant::Info)
    {
        common::log::warn(LOG_TARGET, "dnv_market: go=inf did not land on the cabinet — skipping");
        restore_after_dnv_sweep(ports, *cabinet, start);
        return true;
    }

    // Held as raw bytes, as fetched. It starts as the cabinet and is replaced by later pages,
    // whose return link is the fresher one.
    std::string return_page = std::move(*cabinet);
    const std::string exchange_url =
        upstream::hosts::upstream_main_base(*ports.game.hosts) + "/" + std::string(EXCHANGE_PATH);
    // Looked at between loading a page and sending a bid, so it does not interrupt a request and a
    // sweep may overrun it a little.
    const rt::Instant deadline = rt::Clock::now() + std::chrono::seconds(SWEEP_BUDGET_SECS);
    std::uint32_t page_loads = 0;
    std::size_t offer_count = 0;
    std::optional<std::uint64_t> best_rate;
    std::uint32_t bids_placed = 0;
    bool refresh_needed = false;
    bool retry_soon = false;
    bool none_fit = false;
    std::set<std::string> bids_used;

    // Each turn places at most one bid, so the limit on loads also bounds the bids. The refresh
    // after the loop is not counted.
    while (page_loads < PAGE_LOAD_LIMIT)
    {
        ++page_loads;
        auto exchange = dnv_fetch(ports, exchange_url, MARKET_TAG);
        if (!exchange)
        {
            retry_soon = true;
            break;
        }
        // Cleared only by a page that arrived. If the load right after a placed bid fails, the
        // flag is still set and the refresh below the loop tries once more.
        refresh_needed = false;
        // The decoded copy serves the Cyrillic searches; the raw body is kept apart to become the
        // return page.
        const std::string page = text::decode_cp1251(*exchange);
        if (page.find(EXCHANGE_TITLE) == std::string::npos)
        {
            common::log::warn(
                LOG_TARGET,
                "dnv_market: mselect=12 did not render the exchange (resting at {}) — skipping",
                action_queue::util::page_kind_label(start, "unknown"));
            retry_soon = true;
            // A page without the return link would be no way out, so the earlier return page is
            // kept in that case.
            if (page.find(RETURN_MARKER) != std::string::npos)
            {
                return_page = std::move(*exchange);
            }
            break;
        }
        const auto offers = parse_dnv_offers(page);
        offer_count = offers.size();
        for (const DnvOffer& offer : offers)
        {
            // Not reset between loads, so it is the lowest rate seen in the whole sweep, while the
            // offer count is that of the last page.
            best_rate = best_rate ? std::min(*best_rate, offer.rate) : offer.rate;
        }
        return_page = std::move(*exchange);
        const auto chosen = choose_offer(offers, settings.max_spend, bids_used);
        if (!chosen)
        {
            none_fit = true;
            break;
        }
        // Checked after an offer was chosen, so a sweep with nothing left to bid on ends as
        // finished and not as out of time.
        if (rt::Clock::now() >= deadline)
        {
            common::log::info(
                LOG_TARGET,
                "dnv_market: sweep budget ({}s) reached after {} bid(s) — stopping early, the next interval picks up "
                "the rest",
                SWEEP_BUDGET_SECS,
                bids_placed);
            retry_soon = true;
            break;
        }
        const DnvOffer& offer = offers[*chosen];
        // Noted before sending, whatever the outcome: the reloaded exchange may still list this
        // offer, and without the note it could be chosen again.
        bids_used.insert(offer.bid);
        const BidResult result = send_bid(ports, offer);
        if (result == BidResult::Placed)
        {
            report_dnv_bid(ports, offer);
            ++bids_placed;
            // A placed bid makes the return link in the held page stale, so a newer page has to be
            // fetched before leaving.
            refresh_needed = true;
            continue;
        }
        retry_soon = result == BidResult::Failed;
        if (result == BidResult::Rejected)
        {
            ports.chat_line(
                fmt::format("Авто-Биржа DNV: игра не приняла заявку — {} DNV за {} NV.", offer.amount, offer.cost));
        }
        break;
    }

    // Still set when the load limit ran out right after a bid, or when the load following a bid
    // failed.
    if (refresh_needed)
    {
        auto refreshed = dnv_fetch(ports, exchange_url, MARKET_TAG);
        // Searched in the undecoded body, which works because the marker is ASCII.
        if (refreshed && refreshed->find(RETURN_MARKER) != std::string::npos)
        {
            return_page = std::move(*refreshed);
        }
        else
        {
            common::log::warn(
                LOG_TARGET,
                "dnv_market: post-bid refresh carried no «Вернуться» — restoring with the pre-bid link, whose vcode "
                "the bid rotated");
        }
    }
    // Every way out of the loop passes here, so the session is led back after failures and
    // rejections too.
    restore_after_dnv_sweep(ports, return_page, start);
    const std::optional<PageKind> current =
        *rozuz_ovezoz::locks::lock_named(ports.game.state->current_page, proxy_state::slot::CURRENT_PAGE);
    // Asked after the restore, so the decision rests on the page the session came back to. A sweep
    // without a placed bid leaves the frame alone.
    if (bids_placed > 0 && reload_wanted(current))
    {
        proxy_state::ProxyState& state = *ports.game.state;
        events::frame_reload::request_frame_reload(
            events::frame_reload::FrameReloadPorts{*ports.sink, state.frame_link, state.page_load_epoch},
            RELOAD_SOURCE,
            events::frame_reload::FrameReloadKind::Fresh);
    }
    // A sweep cut short has already logged its reason, so the summary is for those that ran their
    // course.
    if (!retry_soon)
    {
        common::log::info(
            LOG_TARGET,
            "dnv_market: swept — {} offer(s), best rate {}, {} bid(s) placed, session restored to {}",
            offer_count,
            best_rate ? std::to_string(*best_rate) : std::string("n/a"),
            bids_placed,
            action_queue::util::page_kind_label(session_page_now(ports), "unknown"));
        // Each bid has its own line; a sweep that found none to leave says
        // what it found.
        if (bids_placed == 0 && none_fit)
        {
            ports.chat_line(sweep_result_text(offer_count, best_rate, settings.max_spend));
        }
    }
    // A rejected bid answers false here, like a full sweep; a failed load, a wrong page, a spent
    // budget or a failed bid answers true.
    return retry_soon;
}

} // namespace rozuz_ovezoz::plugins::dnv_market::executor
