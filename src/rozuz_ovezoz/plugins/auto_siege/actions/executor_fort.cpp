/*
 * Judges each fort command twice, first on a freshly fetched page and then on the game's reply to
 * the post. The page supplies both the facts to check and the codes that go into the post, so a
 * check that fails returns its outcome before any command is sent. In the reply, messages are read
 * before any sign of success. The accept posts straight after its checks, while the attack and the
 * statue hold an in-flight mark from before the page read and pause before posting. Nothing is
 * remembered between calls.
 */
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_fort.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/percent.hpp"
#include "rozuz_ovezoz/action_queue/click_pause.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/names.hpp"

namespace rozuz_ovezoz::plugins::auto_siege::executor_fort
{

namespace
{

using ruzad_ived::page::PageKind;
using ruzad_ived::plugins::auto_siege::page::siege::FortPage;

constexpr std::string_view ACCEPT_LABEL = "fort-accept";
constexpr std::string_view ATTACK_LABEL = "fort-attack";
constexpr std::string_view STATUE_LABEL = "fort-statue";
constexpr std::string_view EVENT_PATH = "gameplay/ajax/event.php";
// Must stay in lower case: fort_attack lower-cases the refusal text before searching it for this
// mark.
constexpr std::string_view NO_SCROLL_MARK = "свитка осады";

// For log lines: a page without a name gives "?" and does not fail the action.
std::string fort_name(const FortPage& page)
{
    return page.name.value_or("?");
}

// The sleep's result is dropped, so a stop merely cuts the pause short and the caller goes on to
// its post call, which is handed the same ports.game.
void click_pause(const FortPorts& ports, const action_queue::click_pause::ClickPause& pause)
{
    (void)rt::sleep_for(action_queue::click_pause::draw(pause), ports.game.stop);
}

} // namespace

// The caller has to keep the result in a named local. A discarded mark would die at the end of the
// statement and give its count back before the request had even started.
rozuz_ovezoz::session::guards::InFlightMark hold_in_flight(proxy_state::ProxyState& state, std::string_view label)
{
    proxy_state::request_window::note_upstream_request(state.request_storm, label);
    return rozuz_ovezoz::session::guards::InFlightMark(state.requests_in_flight);
}

// The value changes with the clock, so repeated commands do not share one body. With 123456789 ns
// into the second, the division and multiplication by 100 give 123456700 and the text
// "0.123456700".
std::string outpost_cache_buster()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // For a clock set before the epoch the remainder below could be negative, which would put a
    // minus sign after "0.".
    if (since.count() < 0)
    {
        return "0.000000000";
    }
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1'000'000'000;
    return fmt::format("0.{:09}", nanos / 100 * 100);
}

// Gives a page or a text ready to be used as the failure outcome. A missing page, a page of
// another kind and a fort page that does not parse all end here, so callers work with a parsed
// fort.
std::expected<FortPage, std::string> read_fort_page(const FortPorts& ports, std::string_view label)
{
    const auto answer = ports.main_via_proxy();
    // The missing page is tested first because the variant is read through it.
    if (!answer.page || answer.page->variant != PageKind::Variant::Fort)
    {
        common::log::warn(
            LOG_TARGET,
            "{}: the fresh page is {}, not a fort — not posting",
            label,
            action_queue::util::page_kind_label(answer.page, "unknown"));
        return std::unexpected(std::string(NOT_IN_FORT_TEXT));
    }
    auto page = ruzad_ived::plugins::auto_siege::page::siege::parse_fort_page(answer.body);
    if (!page)
    {
        return std::unexpected("страница форта не прочитана: " + page.error());
    }
    return page;
}

// The steps run in the order post, refresh, parse. `params` is pasted into the form body as it is,
// so callers must percent-encode a code before passing it in.
std::expected<ruzad_ived::plugins::auto_siege::page::siege::OutpostReply, std::string> outpost_ajax(
    const FortPorts& ports,
    std::string_view params,
    std::string_view what,
    std::string_view label,
    bool refresh)
{
    const std::string body = fmt::format("type=outpost&{}&r={}", params, outpost_cache_buster());
    auto posted = action_queue::util::post_game_form(ports.game, EVENT_PATH, body, label);
    if (!posted)
    {
        return std::unexpected(
            fmt::format("{}: {}", what, action_queue::util::describe_post_failure(label, posted.error())));
    }
    // Comes after a successful post and before the parse, so the frame is reloaded even when the
    // reply turns out unreadable. The fetched page is not used here, and a failed reload does not
    // change the result.
    if (refresh)
    {
        (void)ports.main_via_proxy();
    }
    auto reply = ruzad_ived::plugins::auto_siege::page::siege::parse_outpost_reply(*posted);
    if (!reply)
    {
        const std::string error = reply.error().text();
        // A gone session is the game's own answer, not a reply we misread:
        // no parse warning, but the failure still names the action.
        if (!reply.error().session_lost())
        {
            common::log::warn(LOG_TARGET, "{}: reply parse failed ({} bytes): {}", label, posted->size(), error);
        }
        return std::unexpected(fmt::format("{}: неожиданный ответ ({})", what, error));
    }
    return std::move(*reply);
}

// A list holding nothing but empty strings still counts as a refusal for the callers, which test
// the list and not the texts. Such a refusal gets the fallback text.
std::string first_message(const std::vector<std::string>& messages)
{
    for (const auto& message : messages)
    {
        if (!message.empty())
        {
            return message;
        }
    }
    return std::string(NO_EXPLANATION_TEXT);
}

// Accepts the request the page offers a "confirm" action for. The result is built from the reply's
// status once the post went out, and from the page's status before that.
kinds::FortReply fort_accept(const FortPorts& ports, std::uint64_t wins_limit)
{
    auto page = read_fort_page(ports, ACCEPT_LABEL);
    if (!page)
    {
        return kinds::FortFailed{std::move(page.error())};
    }
    // The fort's accept and attack both require siege status 1, whereas the statue requires 0.
    if (page->status.siege_status.value != 1)
    {
        return kinds::FortNotOffered{page->status};
    }
    const auto confirm = ruzad_ived::plugins::auto_siege::page::siege::find_request_action(
        page->status.requests,
        page->actions,
        "confirm");
    if (!confirm)
    {
        return kinds::FortNotOffered{page->status};
    }
    const auto& [code, request] = *confirm;
    const std::string fort = fort_name(*page);
    // Reaching the limit is enough: with a limit of 3, two defence wins let the accept go on and
    // three stop it. A limit of 0 stops it at once.
    if (page->status.def_points >= wins_limit)
    {
        common::log::info(
            LOG_TARGET,
            "{}: «{}» is held ({} defence wins) — not accepting",
            ACCEPT_LABEL,
            fort,
            page->status.def_points);
        return kinds::FortHeld{page->status};
    }
    common::log::info(LOG_TARGET, "{}: accepting attack {} at «{}»", ACCEPT_LABEL, request, fort);
    auto reply = outpost_ajax(
        ports,
        fmt::format("action=requestConfirm&requestId={}&vcode={}", request, common::percent::percent_encode(code)),
        "бой не принят",
        ACCEPT_LABEL,
        true);
    if (!reply)
    {
        return kinds::FortFailed{std::move(reply.error())};
    }
    // Tested before `ok`, so a reply that carries both a message and the success flag is reported
    // as refused.
    if (!reply->messages.empty())
    {
        std::string text = first_message(reply->messages);
        common::log::info(LOG_TARGET, "{}: attack {} refused — {}", ACCEPT_LABEL, request, text);
        return kinds::FortRefused{std::move(text), reply->status};
    }
    if (reply->ok)
    {
        common::log::info(LOG_TARGET, "{}: attack {} accepted", ACCEPT_LABEL, request);
        return kinds::FortFightStarted{reply->status, std::nullopt};
    }
    // Neither a message nor the flag: the fight cannot be assumed, so this is a failure although
    // the post itself went through.
    common::log::warn(LOG_TARGET, "{}: attack {} — no confirmation and no message in the reply", ACCEPT_LABEL, request);
    return kinds::FortFailed{"бой не принят: игра не подтвердила"};
}

// The checks run from the most general to the most specific, and the first that applies names the
// outcome. After the post the result depends on who held the fort on the page read beforehand:
// bots mean a fight at once, anyone else means a filed request.
kinds::FortReply fort_attack(
    const FortPorts& ports,
    std::uint64_t wins_limit,
    const action_queue::click_pause::ClickPause& pause)
{
    // Named so that it lives until the function returns and covers the page read, the pause and
    // the post together.
    const auto held = hold_in_flight(*ports.game.state, ATTACK_LABEL);
    auto page = read_fort_page(ports, ATTACK_LABEL);
    if (!page)
    {
        return kinds::FortFailed{std::move(page.error())};
    }
    // A reference into `page`, as is the `code` iterator below, so `page` must not be moved from
    // or reassigned before the post is built.
    const auto& status = page->status;
    const std::string fort = fort_name(*page);
    if (status.siege_status.value != 1)
    {
        return kinds::FortNotOffered{status};
    }
    if (status.is_owner)
    {
        common::log::info(
            LOG_TARGET,
            "{}: «{}» is our own clan's ({}) — not attacking",
            ATTACK_LABEL,
            fort,
            page->owner_name.value_or("?"));
        return kinds::FortOwnClan{status};
    }
    // A "cancel" action marks a request of ours that is already filed. It is tested before the
    // wins limit, so a pending request is reported as waiting even when the limit has been
    // reached, and no second one is posted.
    if (const auto waiting =
            ruzad_ived::plugins::auto_siege::page::siege::find_request_action(status.requests, page->actions, "cancel"))
    {
        common::log::info(
            LOG_TARGET,
            "{}: «{}» — our request {} is already waiting",
            ATTACK_LABEL,
            fort,
            waiting->second);
        return kinds::FortWaiting{waiting->second, status};
    }
    const auto code = page->actions.find("addRequest");
    // An empty code is treated like a missing one, since there would be nothing to post with.
    if (code == page->actions.end() || code->second.empty())
    {
        return kinds::FortNotOffered{status};
    }
    if (status.att_points >= wins_limit)
    {
        common::log::info(
            LOG_TARGET,
            "{}: «{}» is held ({} attack wins) — not attacking",
            ATTACK_LABEL,
            fort,
            status.att_points);
        return kinds::FortHeld{status};
    }
    // Placed after the checks, so an attack that is not going to be posted returns without
    // waiting.
    click_pause(ports, pause);
    common::log::info(LOG_TARGET, "{}: attacking «{}»", ATTACK_LABEL, fort);
    auto reply = outpost_ajax(
        ports,
        "action=requestAdd&vcode=" + common::percent::percent_encode(code->second),
        "атака не начата",
        ATTACK_LABEL,
        true);
    if (!reply)
    {
        return kinds::FortFailed{std::move(reply.error())};
    }
    if (!reply->messages.empty())
    {
        std::string text = first_message(reply->messages);
        // A missing scroll gets its own outcome instead of the general refusal, so the caller can
        // tell the two apart without reading the text.
        if (ruzad_ived::page::names::lower_case(text).find(NO_SCROLL_MARK) != std::string::npos)
        {
            common::log::info(LOG_TARGET, "{}: «{}» — no siege scroll left", ATTACK_LABEL, fort);
            return kinds::FortNoScroll{reply->status};
        }
        common::log::info(LOG_TARGET, "{}: «{}» refused — {}", ATTACK_LABEL, fort, text);
        return kinds::FortRefused{std::move(text), reply->status};
    }
    // Uses the status from before the post. The request number is then looked for in the reply,
    // and without one the attack counts as not filed.
    if (!status.owner_is_bots)
    {
        const auto ours = ruzad_ived::plugins::auto_siege::page::siege::find_cancel_request(
            reply->request_id,
            reply->status,
            reply->actions);
        if (ours)
        {
            common::log::info(
                LOG_TARGET,
                "{}: «{}» — request {} filed, waiting for a defender",
                ATTACK_LABEL,
                fort,
                *ours);
            return kinds::FortWaiting{*ours, reply->status};
        }
        common::log::warn(LOG_TARGET, "{}: «{}» — no request of ours in the reply", ATTACK_LABEL, fort);
        return kinds::FortFailed{"заявка не подана: игра не назвала её номер"};
    }
    const ruzad_ived::plugins::auto_siege::page::siege::SiegeRequest* row = nullptr;
    if (reply->request_id)
    {
        for (const auto& request : reply->status.requests)
        {
            // A fight id of 0 is no fight, so a matching row that still has 0 is passed over and
            // the result goes out without a fight id.
            if (request.id == *reply->request_id && request.fight_id != 0)
            {
                row = &request;
                break;
            }
        }
    }
    if (row != nullptr)
    {
        common::log::info(LOG_TARGET, "{}: «{}» attacked — fight {}", ATTACK_LABEL, fort, row->fight_id);
    }
    else
    {
        common::log::warn(
            LOG_TARGET,
            "{}: «{}» attacked — no fight row in the reply (request {})",
            ATTACK_LABEL,
            fort,
            reply->request_id ? fmt::format("Some({})", *reply->request_id) : std::string("None"));
    }
    return kinds::FortFightStarted{
        reply->status,
        row != nullptr ? std::optional<std::uint64_t>(row->fight_id) : std::nullopt};
}

// Needs a quiet siege phase, ownership and an effect that is not running, checked in that order.
// Success is read from the countdown in the reply, not from its `ok` flag.
kinds::StatueReply fort_statue(
    const FortPorts& ports,
    bool refresh_after,
    const action_queue::click_pause::ClickPause& pause)
{
    const auto held = hold_in_flight(*ports.game.state, STATUE_LABEL);
    auto page = read_fort_page(ports, STATUE_LABEL);
    if (!page)
    {
        return kinds::StatueFailed{std::move(page.error())};
    }
    const auto& status = page->status;
    const std::string fort = fort_name(*page);
    if (status.siege_status.value != 0)
    {
        return kinds::StatueSiegeUnderWay{};
    }
    // A page without an effect countdown offers no statue. This test must precede the dereference
    // of owner_effect below.
    if (!status.owner_effect || !status.is_owner)
    {
        return kinds::StatueNotOffered{};
    }
    // Seconds still left mean the effect is active and nothing is posted. Zero or less lets the
    // action go on.
    if (*status.owner_effect > 0)
    {
        return kinds::StatueAlreadyActive{*status.owner_effect};
    }
    const auto code = page->actions.find("applyEffect");
    if (code == page->actions.end() || code->second.empty())
    {
        return kinds::StatueNotOffered{};
    }
    click_pause(ports, pause);
    common::log::info(LOG_TARGET, "{}: applying «{}»'s statue", STATUE_LABEL, fort);
    auto reply = outpost_ajax(
        ports,
        "action=applyEffect&vcode=" + common::percent::percent_encode(code->second),
        "бафф не применён",
        STATUE_LABEL,
        refresh_after);
    if (!reply)
    {
        return kinds::StatueFailed{std::move(reply.error())};
    }
    if (!reply->messages.empty())
    {
        return kinds::StatueRefused{first_message(reply->messages)};
    }
    // A reply without a countdown is read as 0 and falls through to the failure. The effect's name
    // comes from the page read earlier, the countdown from the reply.
    if (const auto countdown = reply->status.owner_effect.value_or(0); countdown > 0)
    {
        return kinds::StatueApplied{page->effect_name.value_or(""), countdown};
    }
    common::log::warn(LOG_TARGET, "{}: «{}» — no countdown and no message in the reply", STATUE_LABEL, fort);
    return kinds::StatueFailed{"бафф не применён: игра не подтвердила"};
}

} // namespace rozuz_ovezoz::plugins::auto_siege::executor_fort
