/*
 * Carries out a fight's actions over HTTP: the turn as a POST, and timeout claims, finalizing,
 * carving and the end-screen submit as GETs. Turn answers, carve answers and refused end-screen
 * answers go through `feed_decoded_battle_response` into the battle record, whose page slot
 * `end_battle` then reads as the live screen. Passing failures of the turn, claim, finalize and
 * end-battle calls are repeated over fixed delay tables, and a stop request cuts the waiting
 * short. `end_battle` adds an outer loop that judges each answer and resubmits with a fresh token,
 * schedules a re-read or leaves the fight open. The page epoch handed to the intake must be read
 * before the request goes out.
 */
#include "rozuz_ovezoz/plugins/battle/actions/executor.hpp"

#include <array>
#include <charconv>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/debug_text.hpp"
#include "common/http_date.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/battle/attack/attack.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle/records/page_slot.hpp"
#include "rozuz_ovezoz/plugins/battle/settle.hpp"
#include "rozuz_ovezoz/plugins/hunt/pages.hpp"
#include "rozuz_ovezoz/proxy/bookkeeping.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/session/guards.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/captcha.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"

namespace rozuz_ovezoz::plugins::battle::executor
{

namespace
{

using ruzad_ived::plugins::battle::CarveForm;
using ruzad_ived::plugins::battle::EndForm;
using ruzad_ived::plugins::battle::TurnForm;
namespace parser = ruzad_ived::plugins::battle::page::parser;
namespace pb = plugins::battle;
using Ms = std::chrono::milliseconds;

// One entry per pause, so a turn gets up to six POSTs with 8.9 s of pauses in total; adding an
// entry adds an attempt.
constexpr std::array<Ms, 5> TURN_RETRY_DELAYS{Ms(200), Ms(500), Ms(1200), Ms(2000), Ms(5000)};
// Used by `battle_get_retrying`: up to six GETs with 13 s of pauses between them.
constexpr std::array<Ms, 5> GET_RETRY_DELAYS{Ms(200), Ms(800), Ms(2000), Ms(4000), Ms(6000)};
// Pauses between whole end-battle rounds, on top of the GET retries inside each round. Two entries
// mean three submits, a count the give-up warning in `end_battle` spells out in words.
constexpr std::array<Ms, 2> END_RESUBMIT_DELAYS{Ms(250), Ms(750)};
constexpr std::string_view TURN_LABEL = "battle turn";
constexpr std::uint64_t DAY_MS = 86400000;
constexpr std::int64_t GAME_OFFSET_SECS = 10800;

// A form value over its UTF-8 bytes: letters, digits, "*", "-", ".", "_"
// kept, a blank as "+", every other byte as "%XX".
std::string form_encode(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        // The unsigned cast matters for non-ASCII bytes: a negative `char` would give a negative
        // index into HEX after the shift. The letter "п" is the bytes D0 BF and becomes "%D0%BF".
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= 'a' && byte <= 'z') || byte == '*' || byte == '-' || byte == '.' || byte == '_';
        if (keep)
        {
            out += c;
        }
        else if (byte == ' ')
        {
            out += '+';
        }
        else
        {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        }
    }
    return out;
}

// A page value spliced into a battle GET.
std::string game_value(std::string_view value)
{
    return ruzad_ived::page::util::url_encode_cp1251(value, std::nullopt);
}

// Strict decimal parse: the whole text must be digits. Empty text, a sign, a blank, trailing
// characters or a value above 4294967295 all give none, so callers need no range check against
// overflow.
std::optional<std::uint32_t> u32_text(std::string_view text)
{
    std::uint32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || text.empty())
    {
        return std::nullopt;
    }
    return value;
}

// Keeps empty pieces, so the result has one piece more than there are separators: "1__0" on '_'
// gives "1", "" and "0", and empty text gives one empty piece. The pieces view into `text`, which
// must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
        {
            return out;
        }
        start = at + 1;
    }
}

// Zero and unreadable text both give an empty suffix, so a malformed mana part leaves no trace in
// the summary; "5" gives " MP5".
std::string mana_suffix(std::string_view text)
{
    const auto mana = u32_text(text);
    return mana && *mana > 0 ? fmt::format(" MP{}", *mana) : std::string();
}

// The number indexes ZONES from zero, so "1" gives "Торс", while "4" or non-numeric text gives
// "?".
std::string_view zone_name(std::string_view text)
{
    static constexpr std::array<std::string_view, 4> ZONES{"Голова", "Торс", "Живот", "Ноги"};
    const auto zone = u32_text(text);
    return zone && *zone < ZONES.size() ? ZONES[*zone] : std::string_view("?");
}

// Kinds 0 and 1 have names; any higher number is printed as a spell number, so "7" gives "Маг#7".
std::string hit_kind(std::string_view text)
{
    const auto kind = u32_text(text);
    if (!kind)
    {
        return "?";
    }
    if (*kind == 0)
    {
        return "Простой";
    }
    if (*kind == 1)
    {
        return "Прицельный";
    }
    return fmt::format("Маг#{}", *kind);
}

// The server's time of day from a Date header, or none when it is unusable.
std::optional<std::int64_t> date_secs(const http::ResponseHead& head)
{
    const auto date = head.header("Date");
    return date ? common::http_date::parse_http_date(*date) : std::nullopt;
}

// Sets the shared server clock from a Unix time in seconds, reduced to the time of day at three
// hours ahead of UTC. For example 75600 plus 10800 is 86400, which wraps to 0, midnight.
void anchor_from_date(const BattlePorts& ports, std::int64_t unix_secs, std::int64_t latency_ms)
{
    std::int64_t day_secs = (unix_secs + GAME_OFFSET_SECS) % 86400;
    // `%` keeps the sign of the dividend in C++, so a time before the epoch would leave a negative
    // remainder; this brings it back into 0 to 86399 before the unsigned cast below.
    if (day_secs < 0)
    {
        day_secs += 86400;
    }
    // A Date header carries whole seconds, so the fixed 500 ms aims at the middle of that second.
    // Half the round trip stands for the answer's way back, with a negative latency taken as 0 and
    // the share capped at 500 ms. A latency of 300 ms adds 150 + 500 = 650 ms.
    const std::int64_t half = std::min<std::int64_t>(std::max<std::int64_t>(latency_ms, 0) / 2, 500);
    std::uint64_t ms = static_cast<std::uint64_t>(day_secs) * 1000 + static_cast<std::uint64_t>(half) + 500;
    // The additions come to at most 1000 ms, so second 86399 can reach exactly 86400000 and one
    // subtraction is enough to get back into the day.
    if (ms >= DAY_MS)
    {
        ms -= DAY_MS;
    }
    rozuz_ovezoz::session::server_clock::anchor_server_clock(*ports.server_clock, static_cast<std::uint32_t>(ms));
}

// The readable summaries stand beside the quoted raw `inu` and `inb`, so an entry the summaries
// can't decode can still be traced. The form's vcode is left out of the line.
void log_turn(const TurnForm& form, std::string_view inu, std::string_view inb, std::string_view ina, bool give_up)
{
    if (give_up)
    {
        common::log::info(LOG_TARGET, "battle: submit «Сдаться» (enemy={})", form.enemy);
        return;
    }
    common::log::info(
        LOG_TARGET,
        "battle: submit turn — kicks=[{}] block={} ina={} (enemy={} inu={} inb={})",
        kicks_summary(inu),
        block_summary(inb),
        ina.empty() ? std::string_view("—") : ina,
        form.enemy,
        common::debug_text::quoted(inu),
        common::debug_text::quoted(inb));
}

// Builds the body once per turn from the form and the chosen strikes, block and abilities, with
// the pairs in array order. Every key and value goes through `form_encode`, so a '&' or '=' inside
// a value can't split a pair.
std::string turn_body(
    const TurnForm& form,
    std::string_view inu,
    std::string_view inb,
    std::string_view ina,
    bool give_up)
{
    const std::array<std::pair<std::string_view, std::string>, 11> pairs{{
        {"post_id", "7"},
        {"vcode", form.vcode},
        {"enemy", std::to_string(form.enemy)},
        {"group", std::to_string(form.group)},
        {"inf_bot", std::to_string(form.inf_bot)},
        {"inf_zb", std::to_string(form.inf_zb)},
        {"lev_bot", std::to_string(form.lev_bot)},
        {"ftr", std::to_string(form.ftr)},
        {"inu", std::string(inu)},
        {"inb", std::string(inb)},
        {"ina", std::string(ina)},
    }};
    std::string body;
    for (const auto& [key, value] : pairs)
    {
        if (!body.empty())
        {
            body += '&';
        }
        body += form_encode(key);
        body += '=';
        body += form_encode(value);
    }
    // Giving up adds a pair at the end; the eleven ordinary pairs are still sent with whatever
    // `inu`, `inb` and `ina` hold.
    if (give_up)
    {
        body += "&giveup=1";
    }
    return body;
}

// Marks the send of a resumed turn in the timed resume record, once.
void mark_send(pb::TimedResumeSlot& slot)
{
    // The lock is held until the function returns, so the check and the write are one step.
    // Nothing is written unless the resume is armed and has woken, and a value already there is
    // kept.
    auto record = pb::lock_timed_resume_slot(slot);
    if (record->armed && record->woken_at && !record->send_after_wake_ms)
    {
        record->send_after_wake_ms = pb::saturating_ms(rt::Clock::now() - *record->woken_at);
    }
}

// Called for 2xx answers only. The round trip is that of the successful attempt, without earlier
// failures or the pauses between them, and the first one recorded stays. `date` may be none even
// though the round trip is stored.
void mark_answer(pb::TimedResumeSlot& slot, std::int64_t latency_ms, std::optional<std::int64_t> date)
{
    auto record = pb::lock_timed_resume_slot(slot);
    if (record->armed && record->woken_at && !record->post_rtt_ms)
    {
        record->post_rtt_ms = pb::saturating_ms(Ms(latency_ms));
        record->response_date_secs = date;
    }
}

// What a turn attempt ended with: the call's result, or a failure to retry.
struct Retry
{
    std::string text;
};

using Attempt = std::variant<action_queue::ActionResult, Retry>;

// Makes one attempt and sorts its outcome: an ActionResult ends the turn, whether it succeeded or
// failed, while a Retry lets `submit_battle_turn` try again.
Attempt post_turn_once(const BattlePorts& ports, http::Client& client, const std::string& url, const std::string& body)
{
    proxy_state::ProxyState& state = *ports.game.state;
    http::Request request;
    request.method = "POST";
    request.url = url;
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = body;
    request.stop = ports.game.stop;
    // Read before the send, so the intake gets the epoch as it stood when the request left, not
    // one that moved while the answer was on its way.
    const std::uint64_t read_in = pb::page_slot::battle_page_epoch(ports.battle->page);
    const rt::Instant start = rt::Clock::now();
    auto sent = client.send(std::move(request));
    if (!sent)
    {
        // The text reaches the log and the caller's error, so it goes through `redact_vcode`
        // first.
        std::string text =
            "turn POST failed: " + action_queue::util::redact_vcode(http::describe_http_error(sent.error()));
        // An invalid request would be just as invalid the next time, so it ends the turn at once;
        // other send errors may pass and are retried.
        if (sent.error().kind == http::ErrorKind::InvalidRequest)
        {
            return action_queue::ActionResult(std::unexpected(std::move(text)));
        }
        return Retry{std::move(text)};
    }
    const int status = sent->status();
    common::log::debug(LOG_TARGET, "battle: turn POST response HTTP {}", http::status_text(status));
    const std::int64_t latency = std::chrono::duration_cast<Ms>(rt::Clock::now() - start).count();
    const auto date = date_secs(sent->head());
    // Done before the status is looked at, so an error answer with a usable Date header sets the
    // clock too.
    if (date)
    {
        anchor_from_date(ports, *date, latency);
    }
    if (status >= 200 && status <= 299)
    {
        mark_answer(ports.battle->timed_resume, latency, date);
        auto page = sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
        if (!page)
        {
            // The server has already answered the turn with a 2xx, so a lost body still counts as
            // success: a Retry here would post the same turn a second time. The session page is
            // recorded without text and the fight's intake gets nothing.
            proxy::bookkeeping::record_session_page(state, url, std::nullopt);
            common::log::warn(
                LOG_TARGET,
                "battle: turn response body read failed: {}",
                http::describe_http_error(page.error()));
            return action_queue::ActionResult{};
        }
        // Decoded once: the session page and the fight's intake read the same text.
        const std::string text = common::cp1251::decode(*page);
        proxy::bookkeeping::record_session_page(state, url, text);
        feed_decoded_battle_response(ports, *page, text, read_in);
        return action_queue::ActionResult{};
    }
    const std::string text = "turn POST returned HTTP " + http::status_text(status);
    // Only 5xx is worth another attempt. Any other status outside 200 to 299, such as 404, is
    // final.
    if (status >= 500 && status <= 599)
    {
        (void)sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
        return Retry{text};
    }
    return action_queue::ActionResult(std::unexpected(text));
}

// Which of the end-screen answers the judge saw.
enum class Verdict : std::uint8_t
{
    // Also the verdict for an answer that shows another fight, a battle screen that isn't a
    // finished one, or some other recognised page.
    Closed,
    // The fight is still shown, but without anything new to submit; `end_battle` stops here
    // without scheduling a re-read.
    Stuck,
    Refused,
    NotFinalized,
    NoGamePage,
};

struct Judged
{
    Verdict verdict = Verdict::Closed;
    // Always set for Refused and NotFinalized, whose handling in `end_battle` dereferences it
    // unchecked. Keep that when adding a return to `judge_end_answer`.
    std::optional<EndForm> form; // the answer's end form
};

// Works by elimination: the fight counts as open only when the answer parses as a finished screen
// of the same fight. With no `kept_fight` the fight can't be compared, and a finished screen is
// taken as this one. A page that doesn't parse as a settled battle is left to the page classifier
// below.
Judged judge_end_answer(
    std::string_view body,
    const std::optional<std::string>& kept_fight,
    const std::string& submitted)
{
    auto page = parser::parse_battle_page(body);
    if (page)
    {
        if (const auto* settled = std::get_if<parser::Settled>(&*page))
        {
            if (settled->kind.variant != parser::SettleKind::Variant::finished)
            {
                return {Verdict::Closed, std::nullopt};
            }
            if (kept_fight && settled->fight_id != *kept_fight)
            {
                return {Verdict::Closed, std::nullopt};
            }
            if (!settled->end)
            {
                return {Verdict::Stuck, std::nullopt};
            }
            // Tested before the captcha and the token, so a form with both 30 s of protection and
            // a captcha is Refused and gets its timed re-read instead of ending as Stuck.
            if (settled->end->protection_sec > 0)
            {
                return {Verdict::Refused, settled->end};
            }
            // A resubmit needs a token other than the one just sent and no captcha waiting for a
            // code; failing either, another round would gain nothing.
            if (settled->end->captcha_code || settled->end->vcode == submitted)
            {
                return {Verdict::Stuck, settled->end};
            }
            return {Verdict::NotFinalized, settled->end};
        }
    }
    const auto kind = ruzad_ived::page::classify_page("/main.php", body).variant;
    using V = ruzad_ived::page::PageKind::Variant;
    // These kinds say nothing about the fight, so they must not fall through to Closed; the caller
    // re-reads the screen instead.
    if (kind == V::Login || kind == V::Chat || kind == V::Unknown)
    {
        return {Verdict::NoGamePage, std::nullopt};
    }
    return {Verdict::Closed, std::nullopt};
}

// Compares what identifies the fight's result and leaves out `vcode`, `captcha_code` and
// `protection_sec`, since those can change while the form stays the same. `decide_end_submit` then
// checks these three one by one.
bool same_form(const EndForm& a, const EndForm& b)
{
    return a.fexp == b.fexp && a.fres == b.fres && a.ftype == b.ftype && a.min1 == b.min1 && a.max1 == b.max1 &&
           a.min2 == b.min2 && a.max2 == b.max2 && a.sum1 == b.sum1 && a.sum2 == b.sum2;
}

// Why the live screen forbids the submit, with the re-serve seconds.
struct Hold
{
    std::string_view reason;
    // Zero means no re-read is scheduled for this hold.
    std::uint32_t seconds = 0;
};

// The form to submit, or why not to.
std::variant<EndForm, Hold> decide_end_submit(EndForm queued, const std::optional<parser::BattlePage>& live)
{
    const auto* settled = live ? std::get_if<parser::Settled>(&*live) : nullptr;
    // Without a finished live screen showing an end form there is nothing to check against, so the
    // queued form goes out as it is.
    if (settled == nullptr || settled->kind.variant != parser::SettleKind::Variant::finished || !settled->end)
    {
        return queued;
    }
    const EndForm& shown = *settled->end;
    if (!same_form(shown, queued))
    {
        return queued;
    }
    if (shown.protection_sec > 0)
    {
        return Hold{"«Защита от автобоя» is already running on the live screen", shown.protection_sec};
    }
    // Comes before the token check: the code the caller holds was given for the queued captcha, so
    // it must not be sent along with a form that now shows a different one.
    if (shown.captcha_code != queued.captcha_code)
    {
        return Hold{"the end form's captcha changed under the submit", 0};
    }
    if (shown.vcode != queued.vcode)
    {
        common::log::debug(LOG_TARGET, "battle: end-battle token rotated before the submit — using the live one");
        return shown;
    }
    return queued;
}

} // namespace

// Reads '@'-separated strikes of three '_'-separated parts: zone, kind and mana. "1_0_0@3_1_5"
// gives "Торс Простой, Ноги Прицельный MP5". Empty pieces are skipped, and a piece without exactly
// three parts is shown raw as "?(...)".
std::string kicks_summary(std::string_view inu)
{
    if (inu.empty())
    {
        return "—";
    }
    std::string out;
    for (const std::string_view piece : split(inu, '@'))
    {
        if (piece.empty())
        {
            continue;
        }
        if (!out.empty())
        {
            out += ", ";
        }
        const auto parts = split(piece, '_');
        if (parts.size() != 3)
        {
            out += fmt::format("?({})", piece);
            continue;
        }
        out += fmt::format("{} {}{}", zone_name(parts[0]), hit_kind(parts[1]), mana_suffix(parts[2]));
    }
    return out;
}

std::string block_summary(std::string_view inb)
{
    if (inb.empty())
    {
        return "—";
    }
    const auto parts = split(inb, '_');
    // An `action` can exist only when there are exactly three parts, which is what makes reading
    // `parts[2]` below valid. The first part isn't shown in the label.
    const auto action = parts.size() == 3 ? u32_text(parts[1]) : std::nullopt;
    if (!action)
    {
        return fmt::format("?({})", inb);
    }
    return ruzad_ived::plugins::battle::scenario::catalog::action_label(*action) + mana_suffix(parts[2]);
}

// Blocks until the turn is answered, refused for good, out of retries or stopped. Success means a
// 2xx status; it doesn't say that the answer could be read or parsed.
action_queue::ActionResult submit_battle_turn(
    const BattlePorts& ports,
    const TurnForm& form,
    std::string_view inu,
    std::string_view inb,
    std::string_view ina,
    bool give_up)
{
    proxy_state::ProxyState& state = *ports.game.state;
    // Lives until the function returns, so it covers the pauses between attempts as well as the
    // requests. The storm note and the send mark below are likewise made once per turn, not once
    // per attempt.
    rozuz_ovezoz::session::guards::InFlightMark in_flight(state.requests_in_flight);
    proxy_state::request_window::note_upstream_request(state.request_storm, TURN_LABEL);
    mark_send(ports.battle->timed_resume);
    // One client for every attempt: a proxy or route change during the
    // retries must not send the rest of this turn elsewhere.
    const auto client = proxy_state::upstream_client(state);
    const std::string body = turn_body(form, inu, inb, ina, give_up);
    log_turn(form, inu, inb, ina, give_up);
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, "main.php");
    const rt::StopToken stop = ports.game.stop;
    std::size_t next_delay = 0;
    while (true)
    {
        Attempt attempt = post_turn_once(ports, *client, url, body);
        if (auto* done = std::get_if<action_queue::ActionResult>(&attempt))
        {
            return std::move(*done);
        }
        std::string failure = std::move(std::get<Retry>(attempt).text);
        // Checked before sleeping, so the last failure is returned without a further pause.
        if (next_delay == TURN_RETRY_DELAYS.size())
        {
            return std::unexpected(std::move(failure));
        }
        const Ms delay = TURN_RETRY_DELAYS[next_delay++];
        common::log::debug(LOG_TARGET, "battle: turn POST failed, retrying in {}ms: {}", delay.count(), failure);
        // False means the wait was cut short by the stop; the turn then ends with the failure that
        // led to the retry.
        if (!rt::sleep_for(delay, stop))
        {
            return std::unexpected(std::move(failure));
        }
    }
}

void feed_battle_response(const BattlePorts& ports, std::string_view body, std::uint64_t read_in)
{
    feed_decoded_battle_response(ports, body, ruzad_ived::page::text::decode_cp1251(body), read_in);
}

// `body` and `text` must be the same page, raw and decoded: the captcha check and the replay copy
// take the bytes, the parser and the intake the text.
void feed_decoded_battle_response(
    const BattlePorts& ports,
    std::string_view body,
    const std::string& text,
    std::uint64_t read_in)
{
    const ruzad_ived::page::PageKind battle_kind(ruzad_ived::page::PageKind::Variant::Battle);
    // Set before the parse, so the modifiers follow the answer's captcha even when the page turns
    // out not to be a battle page. Only a parsed page reaches the intake and the replay copy.
    records::modifiers::set_active_modifiers(ports.modifiers, ruzad_ived::page::parse_captcha(body, battle_kind));
    auto page = parser::parse_battle_page_text(text);
    if (!page)
    {
        common::log::warn(LOG_TARGET, "battle: response parse failed: {}", page.error().text());
        return;
    }
    attack::ingest_battle_page(*ports.battle, *ports.sink, std::move(*page), text, read_in);
    ports.keep_for_replay(body);
}

// Repeats only transient outcomes; a body or a rejection returns at once. The URL stays the same
// for every attempt, token included, so a caller that needs a fresh token has to start a new call,
// as `end_battle` does.
std::expected<std::string, std::string> battle_get_retrying(
    const BattlePorts& ports,
    const std::string& url,
    std::string_view label)
{
    const rt::StopToken stop = ports.game.stop;
    std::size_t next_delay = 0;
    while (true)
    {
        action_queue::util::GetOutcome got = action_queue::util::game_get(ports.game, url, label);
        if (auto* body = std::get_if<action_queue::util::GetBody>(&got))
        {
            return std::move(body->bytes);
        }
        if (auto* rejected = std::get_if<action_queue::util::GetRejected>(&got))
        {
            return std::unexpected(std::move(rejected->text));
        }
        std::string text = std::move(std::get<action_queue::util::GetTransient>(got).text);
        if (next_delay == GET_RETRY_DELAYS.size())
        {
            return std::unexpected(std::move(text));
        }
        const Ms delay = GET_RETRY_DELAYS[next_delay++];
        common::log::debug(
            LOG_TARGET,
            "battle: {} settle GET failed, retrying in {}ms: {}",
            label,
            delay.count(),
            text);
        if (!rt::sleep_for(delay, stop))
        {
            return std::unexpected(std::move(text));
        }
    }
}

std::string end_battle_path(const EndForm& form, const std::optional<std::string>& code)
{
    std::string path = fmt::format(
        "main.php?get_id=61&act=7&fexp={}&fres={}&vcode={}&ftype={}&min1={}&max1={}&min2={}&max2={}&sum1={}&sum2={}",
        game_value(form.fexp),
        game_value(form.fres),
        game_value(form.vcode),
        game_value(form.ftype),
        form.min1,
        form.max1,
        form.min2,
        form.max2,
        form.sum1,
        form.sum2);
    // An empty but present code is still sent, as "&code="; only none leaves the parameter out.
    if (code)
    {
        path += "&code=" + game_value(*code);
    }
    return path;
}

// The page values `gr` and `vcode` are escaped because they are spliced into the query, where a
// raw '&' would start a new parameter.
std::string claim_path(ClaimKind kind, std::string_view gr, std::string_view vcode)
{
    return fmt::format(
        "main.php?get_id=61&act=6&mode={}&gr={}&vcode={}",
        kind == ClaimKind::Victory ? "1" : "0",
        game_value(gr),
        game_value(vcode));
}

std::string finalize_path(std::uint8_t st, std::string_view vcode)
{
    // {fmt} prints a `std::uint8_t` as a number, not as a character, so an `st` of 1 gives "st=1".
    return fmt::format("main.php?get_id=61&act=5&st={}&vcode={}", st, game_value(vcode));
}

std::string carve_path(const CarveForm& form)
{
    return fmt::format(
        "main.php?get_id=17&type={}&p={}&uid={}&s={}&m={}&vcode={}",
        form.kind,
        form.p,
        form.uid,
        form.s,
        form.m,
        game_value(form.vcode));
}

action_queue::ActionResult claim_fight_timeout(
    const BattlePorts& ports,
    std::string_view vcode,
    std::string_view gr,
    ClaimKind kind)
{
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, claim_path(kind, gr, vcode));
    common::log::debug(
        LOG_TARGET,
        "battle: claim-timeout GET (mode={}, gr={})",
        kind == ClaimKind::Victory ? "Victory" : "Draw",
        gr);
    // Only the outcome is used: the answer's body is dropped here and doesn't go through the
    // battle intake. `finalize_battle` does the same.
    auto got = battle_get_retrying(ports, url, "claim-timeout");
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    return {};
}

action_queue::ActionResult finalize_battle(const BattlePorts& ports, std::string_view vcode, std::uint8_t st)
{
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, finalize_path(st, vcode));
    common::log::debug(LOG_TARGET, "battle: finalize GET (st={})", st);
    auto got = battle_get_retrying(ports, url, "finalize");
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    return {};
}

// Goes through `get_body` without the retry loop of the other GETs. The detailed error is only
// logged; the caller gets a fixed short text.
action_queue::ActionResult carve(const BattlePorts& ports, const CarveForm& form)
{
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, carve_path(form));
    common::log::debug(LOG_TARGET, "hunt: carve GET (uid={})", form.uid);
    const std::uint64_t read_in = pb::page_slot::battle_page_epoch(ports.battle->page);
    auto got = action_queue::util::get_body(ports.game, url, "carve");
    if (!got)
    {
        common::log::warn(LOG_TARGET, "hunt: carve GET failed: {}", got.error());
        return std::unexpected(std::string("carve GET failed"));
    }
    // The hunt plugin is optional. When present it sees the raw body before the battle intake
    // does.
    if (ports.hunt)
    {
        plugins::hunt::observe_hunt_page(ports.hunt->events.sender, *got);
    }
    feed_battle_response(ports, *got, read_in);
    return {};
}

// Turns the protection time into a wait with 5 s to spare: 60 gives 65 s, while 1000 is cut to 600
// and gives 605 s. Cutting before adding also keeps the sum from overflowing. Zero, meaning no
// known protection, gives 61 s.
std::chrono::seconds end_screen_reread_delay(std::uint32_t protection_sec)
{
    if (protection_sec == 0)
    {
        return std::chrono::seconds(61);
    }
    return std::chrono::seconds(std::min<std::uint32_t>(protection_sec, 600) + 5);
}

void schedule_end_screen_settle(const BattlePorts& ports, std::uint32_t protection_sec)
{
    pb::BattleRecord& battle = *ports.battle;
    // Ties the deadline and the task to the page now in the slot. The key is moved into the task
    // only after `set_pending_deadline` has used it, so these steps can't be swapped.
    auto key = pb::page_slot::battle_page_key(battle.page);
    const rt::Instant deadline =
        pb::set_pending_deadline(battle.end_retry_deadline, key, end_screen_reread_delay(protection_sec));
    pb::settle::SettleTask task{.key = std::move(key), .deadline = deadline, .after_protection = protection_sec > 0};
    // `ports.settle()` runs here, on the caller's side, and the task owns both captures. Nothing
    // is held by reference, so the task doesn't depend on `ports` living until the deadline.
    ports.spawn("battle-end-reread", [settle = ports.settle(), task = std::move(task)] {
        pb::settle::settle_end_screen(settle, task);
    });
}

// An error is returned only when the GET itself fails for good. A held submit, a refusal, an
// unclear answer or a stop during the pause all give LeftOpen, which is not a failure.
std::expected<EndBattleOutcome, std::string> end_battle(
    const BattlePorts& ports,
    EndForm form,
    const std::optional<std::string>& code)
{
    // Taken once, before the first submit. The fight id kept from it is what every later answer is
    // compared with, even if the page slot changes meanwhile.
    const auto live = pb::page_slot::battle_page_snapshot(ports.battle->page);
    const std::optional<std::string> kept_fight =
        live ? std::optional<std::string>(parser::fight_id(*live)) : std::nullopt;
    auto decided = decide_end_submit(std::move(form), live);
    if (const auto* hold = std::get_if<Hold>(&decided))
    {
        common::log::warn(
            LOG_TARGET,
            "battle: not submitting act=7 — {}; leaving it for a later re-serve",
            hold->reason);
        if (hold->seconds > 0)
        {
            schedule_end_screen_settle(ports, hold->seconds);
        }
        return EndBattleOutcome::LeftOpen;
    }
    EndForm submitting = std::move(std::get<EndForm>(decided));
    const rt::StopToken stop = ports.game.stop;
    std::size_t next_delay = 0;
    while (true)
    {
        common::log::debug(LOG_TARGET, "battle: end-battle GET (ftype={})", submitting.ftype);
        const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, end_battle_path(submitting, code));
        // Read again for each round, so a refused answer is fed with the epoch from just before
        // its own request.
        const std::uint64_t read_in = pb::page_slot::battle_page_epoch(ports.battle->page);
        auto body = battle_get_retrying(ports, url, "end-battle");
        if (!body)
        {
            return std::unexpected(std::move(body.error()));
        }
        Judged judged = judge_end_answer(*body, kept_fight, submitting.vcode);
        switch (judged.verdict)
        {
            case Verdict::Closed:
                if (code)
                {
                    common::log::debug(LOG_TARGET, "battle: end-battle accepted the captcha code {}", *code);
                }
                return EndBattleOutcome::Closed;
            case Verdict::Stuck:
                common::log::warn(
                    LOG_TARGET,
                    "battle: end-battle ack still shows the fight open, no fresh token to retry with — leaving it "
                    "for a later re-serve");
                return EndBattleOutcome::LeftOpen;
            case Verdict::Refused:
            {
                // Fed before the re-read is scheduled, so that the schedule takes its key from the
                // page slot as the intake leaves it.
                feed_battle_response(ports, *body, read_in);
                const std::uint32_t secs = judged.form->protection_sec;
                // A refusal of a form that had a captcha, sent with a code, is not logged as a
                // warning here; the re-read is scheduled either way.
                if (!(code && submitting.captcha_code))
                {
                    common::log::warn(LOG_TARGET, "battle: end-battle refused ({}s protection)", secs);
                }
                schedule_end_screen_settle(ports, secs);
                return EndBattleOutcome::LeftOpen;
            }
            case Verdict::NoGamePage:
                common::log::warn(
                    LOG_TARGET,
                    "battle: end-battle answered with no game page ({} bytes) — can't tell whether the fight closed; "
                    "re-reading the screen after the retry gap",
                    body->size());
                schedule_end_screen_settle(ports, 0);
                return EndBattleOutcome::LeftOpen;
            // The one verdict that leaves the switch and goes on to the resubmit below.
            case Verdict::NotFinalized:
                break;
        }
        if (next_delay == END_RESUBMIT_DELAYS.size())
        {
            common::log::warn(
                LOG_TARGET,
                "battle: act=7 still hasn't finalized after 3 attempts — leaving the fight open for a later re-serve");
            schedule_end_screen_settle(ports, 0);
            return EndBattleOutcome::LeftOpen;
        }
        const Ms delay = END_RESUBMIT_DELAYS[next_delay++];
        common::log::warn(
            LOG_TARGET,
            "battle: act=7 did not finalize — retrying with a rotated token in {}ms",
            delay.count());
        if (!rt::sleep_for(delay, stop))
        {
            return EndBattleOutcome::LeftOpen;
        }
        // The next round sends the form from this answer, whose token differs from the one just
        // used; repeating the old form would only bring back the spent token.
        submitting = std::move(*judged.form);
    }
}

} // namespace rozuz_ovezoz::plugins::battle::executor
