/*
 * Runs the global chat connection in one loop until a stop is requested. run_chat_driver reads the
 * credentials, honours a hold left by a refusal, and calls run_connection, which opens a
 * transport, applies the hello frame and serves the session until it ends. How it ended picks the
 * next step: a pause that grows with the attempts, a hold, or a new pass at once.
 * GlobalChatContext carries what outlives a connection, such as attempts, holds and the transport
 * fallback; Session carries what belongs to one connection. Results leave through the published
 * state, recorded lines, error texts and replies to requests.
 */
#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>

#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/plugins/global_chat/roster.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/chat/global_line.hpp"
#include "ruzad_ived/plugins/chat/line.hpp"

namespace rozuz_ovezoz::plugins::global_chat::driver
{

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using frames::ErrorCode;
using requests::GlobalChatRequest;
using state::GlobalChatStatus;

// With no credentials, or on hold, the driver looks at the credentials and the hold again after
// this wait.
constexpr auto OFFLINE_STEP = 2s;
// A service that answers is probed every 5 minutes, one that does not every minute, so its return
// is noticed sooner.
constexpr auto PROBE_UP_EVERY = 300s;
constexpr auto PROBE_DOWN_EVERY = 60s;
// An outage has to last 2 minutes before the service is marked unavailable, so a short break does
// not flip the state.
constexpr std::uint64_t UNAVAILABLE_AFTER_MS = 120000;
// While WebSocket is blocked, long polling is used for 10 minutes before a WebSocket is tried
// again.
constexpr std::uint64_t WS_BLOCK_MS = 600000;
constexpr auto FIRST_FRAME_LIMIT = 25s;
constexpr auto SWEEP_EVERY = 2s;
constexpr auto PING_EVERY = 30s;
// A WebSocket silent this long is taken for dead.
constexpr auto SILENCE_LIMIT = 60s;
constexpr auto BAN_FLOOR = 60s;
constexpr auto THROTTLE_FLOOR = 60s;
constexpr auto AUTH_RETRY_FLOOR = 2s;
// A retry-after floor never waits longer than this.
constexpr std::uint64_t MAX_FLOOR_SECS = 24 * 3600;

// Stops at the largest value instead of wrapping: a huge number of seconds turned into
// milliseconds must stay a very late time and not become an early one.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    // Comparing with max - a keeps the test itself from overflowing: for a = max - 5, b = 5 still
    // adds exactly and b = 6 is cut to max.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Takes one request without waiting. `closed` is written only when nothing was taken, and tells an
// empty queue from a closed one.
std::optional<GlobalChatRequest> take_request(GlobalChatContext& context, bool& closed)
{
    auto next = context.ports.requests.try_recv();
    if (!next)
    {
        closed = next.error() == rt::TryRecvError::Closed;
        return std::nullopt;
    }
    return std::move(*next);
}

// ---- Session ------------------------------------------------------------------

enum class End : std::uint8_t
{
    None,
    // Ended from this side: a stop, the chat turned off, changed or missing credentials, or a
    // closed request queue. No reconnect pause follows.
    Stopped,
    // The transport failed or fell silent. The reconnect pause treats this as the server not being
    // reached.
    Dropped,
    // The server sent an error that ends the session; `refusal` holds its details for
    // handle_refusal.
    Refused,
};

// State of one open connection. It lives until run_connection returns, which may be after a
// reconnect pause, so the transport and the waiting replies are released by hand before that
// pause.
struct Session
{
    Session(transport::ChatTransport t, requests::ChatCredentials c)
        : transport(std::move(t))
        , credentials(std::move(c))
    {}

    transport::ChatTransport transport;
    requests::ChatCredentials credentials;
    // Already passed through nick_key, so compare it only with other nick_key results.
    std::string own_nick;
    // Identifies the credentials this session signed in with; the sweep compares it with the
    // current ones.
    std::uint64_t fingerprint = 0;
    // Senders for requests still awaiting an answer, keyed by the id sent to the server. An entry
    // is taken out of the map before it is answered, so it cannot be answered twice.
    std::map<std::string, rt::OneshotSender<requests::Reply<frames::ServerFrame>>, std::less<>> pending_replies;
    // Empty when the hello named no interval; the session then asks for no recheck.
    std::optional<std::uint64_t> recheck_every_ms;
    RecheckPacing recheck;
    // Id of the recheck under way, which keeps its ack or error apart from the replies in
    // pending_replies.
    std::optional<std::string> recheck_id;
    std::optional<frames::Player> own_card;
    std::optional<rt::WatchReceiver<OwnCard>> card_watch;
    Clock::time_point next_sweep;
    Clock::time_point next_ping;
    Clock::time_point last_frame;
    End end = End::None;
    Refusal refusal;
    // Roster frames wait here until the burst ends.
    roster::RosterBatch roster;
};

// A roster burst still streaming is published at least this often.
constexpr auto ROSTER_BATCH_WAIT = 100ms;

// Level, alignment and clan decide whether a card has changed. The nick is matched by the caller
// beforehand.
bool cards_agree(const frames::Player& a, const frames::Player& b)
{
    return a.level == b.level && a.align == b.align && a.clan == b.clan;
}

// The counter lives in the context and not in the session, so ids go on rising across reconnects
// and an id from an earlier connection is not used again.
std::string next_id(GlobalChatContext& context)
{
    ++context.request_counter;
    return std::to_string(context.request_counter);
}

// The recheck test of each pass: true when the session goes on; `due` is set
// when a recheck waits for its time.
bool recheck(GlobalChatContext& context, Session& session, std::optional<Clock::time_point>& due)
{
    due.reset();
    if (!session.own_card || !session.recheck_every_ms)
    {
        return true;
    }
    const auto snapshot = state::read_state(*context.ports.state.slot);
    const auto entry = std::find_if(snapshot.roster.begin(), snapshot.roster.end(), [&](const frames::Player& p) {
        return nick_key(p.nick) == session.own_nick;
    });
    // Without our own entry in the roster there is nothing to compare the card with, so the
    // session simply goes on.
    if (entry == snapshot.roster.end())
    {
        return true;
    }
    const auto& card = *session.own_card;
    if (nick_key(card.nick) != nick_key(entry->nick) || cards_agree(card, *entry))
    {
        return true;
    }
    // The same card is not asked about twice in a row. If the server still disagreed after a
    // recheck, the request would otherwise repeat at every interval. Another card, or a deferral
    // that clears last_rechecked, opens the way again.
    if (session.recheck.last_rechecked && *session.recheck.last_rechecked == card)
    {
        return true;
    }
    const auto now = context.chat_clock_ms();
    if (now < session.recheck.due_ms)
    {
        // The change is not lost: the loop wakes at `due` and runs the whole test again. With
        // due_ms at 90000 and the clock at 60000 that is 30 seconds from now.
        due = Clock::now() + std::chrono::milliseconds(session.recheck.due_ms - now);
        return true;
    }
    common::log::info(LOG_TARGET, "global chat: our card changed; asking the server to read it again");
    const auto id = next_id(context);
    session.recheck.last_rechecked = card;
    session.recheck_id = id;
    session.recheck.due_ms = saturating_add(now, *session.recheck_every_ms);
    if (!session.transport.send_client_frame(frames::client::Recheck{.cookie = session.credentials.cookie, .id = id}))
    {
        session.end = End::Dropped;
        return false;
    }
    return true;
}

// Publishes the batch once it is 100 ms old while roster frames keep coming. A burst that ends
// sooner is published by the session loop when nothing else is ready.
void roster_due(GlobalChatContext& context, Session& session)
{
    if (Clock::now() - session.roster.since() >= ROSTER_BATCH_WAIT)
    {
        session.roster.flush(context.ports.state);
    }
}

void record(GlobalChatContext& context, const Session& session, ruzad_ived::plugins::chat::message::ChatMessage line)
{
    // The recorder is optional: without one the line is dropped and the session runs on.
    if (context.ports.record_line)
    {
        context.ports.record_line(session.credentials.puid, std::move(line));
    }
}

// Sends one request to the server. A post is answered as soon as the transport takes its frame,
// which does not yet mean that the server accepted it. An ask is answered later, when a frame with
// its id comes back through route_reply or handle_error. A failed send answers with the
// no-connection text and ends the session as dropped.
void serve_request(GlobalChatContext& context, Session& session, GlobalChatRequest request)
{
    if (auto* post = std::get_if<requests::Post>(&request))
    {
        // The command stopped waiting: the player was told it did not go.
        if (post->reply.is_closed())
        {
            return;
        }
        if (session.transport.send_client_frame(post->frame))
        {
            (void)post->reply.send(requests::Reply<requests::Posted>{requests::Posted{}});
            return;
        }
        (void)post->reply.send(requests::Reply<requests::Posted>{std::string(requests::NO_CONNECTION)});
        session.end = End::Dropped;
        return;
    }
    auto& ask = std::get<requests::Ask>(request);
    // The asker has stopped waiting, so nothing is sent and no id is used up.
    if (ask.reply.is_closed())
    {
        return;
    }
    const auto id = next_id(context);
    frames::ClientFrame frame = std::visit(
        [&](const auto& r) -> frames::ClientFrame {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, requests::mod::Action>)
            {
                return frames::client::Mod{
                    .action = r.action,
                    .nick = r.nick,
                    .secs = r.secs,
                    .reason = r.reason,
                    .id = id};
            }
            else if constexpr (std::is_same_v<R, requests::mod::Grant>)
            {
                if (r.grant)
                {
                    return frames::client::Grant{.nick = r.nick, .id = id};
                }
                return frames::client::Revoke{.nick = r.nick, .id = id};
            }
            else if constexpr (std::is_same_v<R, requests::mod::State>)
            {
                return frames::client::ModState{.id = id};
            }
            else
            {
                return frames::client::ModLog{.before = r.before, .id = id};
            }
        },
        ask.request);
    // The sender is stored under its id before the frame goes out, so a reply always finds it. A
    // failed send takes it out again below and answers it there.
    session.pending_replies.insert_or_assign(id, std::move(ask.reply));
    if (!session.transport.send_client_frame(frame))
    {
        auto node = session.pending_replies.extract(id);
        (void)node.mapped().send(requests::Reply<frames::ServerFrame>{std::string(requests::NO_CONNECTION)});
        session.end = End::Dropped;
    }
}

// Hands a frame to whoever asked for it. A frame without an id, or with an id that is no longer in
// the map because it was swept or answered, is dropped.
void route_reply(Session& session, const std::optional<std::string>& id, frames::ServerFrame frame)
{
    if (!id)
    {
        return;
    }
    auto node = session.pending_replies.extract(*id);
    if (!node.empty())
    {
        (void)node.mapped().send(requests::Reply<frames::ServerFrame>{std::move(frame)});
    }
}

// Sorts a server error by who has to hear of it, and the order matters. Errors that end the
// session come first, even with an id; then the recheck's own; then those of a waiting request.
// Only errors without an id go on to become a mute, a trade pause or a message to the player.
void handle_error(GlobalChatContext& context, Session& session, const frames::server::Error& error)
{
    if (ends_session(error.code))
    {
        session.end = End::Refused;
        session.refusal = Refusal{error.code, error.retry_after, error.until};
        return;
    }
    if (error.id && error.id == session.recheck_id)
    {
        session.recheck_id.reset();
        common::log::info(LOG_TARGET, "global chat: recheck refused ({})", frames::error_code_log_name(error.code));
        // With a delay the same card is asked about again later. Without one last_rechecked stays
        // set, which keeps this card from being asked about again.
        if (error.retry_after)
        {
            defer_chat_recheck(session.recheck, *error.retry_after, context.chat_clock_ms());
        }
        return;
    }
    // An error with an id does not become a general message, even when its asker is already gone.
    if (error.id)
    {
        auto node = session.pending_replies.extract(*error.id);
        if (!node.empty())
        {
            (void)node.mapped().send(requests::Reply<frames::ServerFrame>{error_text(error.code)});
        }
        return;
    }
    if (error.code == ErrorCode::Muted)
    {
        set_muted(context, error.until ? Mute{MutedUntil{*error.until}} : Mute{MutedForGood{}});
        return;
    }
    // The server's delay sets when trade opens again, and the text names both the usual pace and
    // the seconds left. Without a delay the error falls through to the general text.
    if (error.code == ErrorCode::RateLimited && error.retry_after)
    {
        set_trade_ready(context, error.retry_after);
        const auto every = state::read_state(*context.ports.state.slot).trade_every;
        context.ports.emit_error(trade_pace_text(every, *error.retry_after));
        return;
    }
    context.ports.emit_error(error_text_with_detail(error.code, error.detail));
}

// Applies one server frame. Roster frames are gathered in the batch, chat lines and notices are
// recorded, errors go to handle_error, and acks and moderation replies go to their askers. A frame
// kind without a branch here has no effect of its own.
void dispatch(GlobalChatContext& context, Session& session, frames::ServerFrame frame)
{
    namespace msg = ruzad_ived::plugins::chat::message;
    namespace line = ruzad_ived::plugins::chat::global_line;
    const bool roster_frame = std::holds_alternative<frames::server::Join>(frame) ||
                              std::holds_alternative<frames::server::Update>(frame) ||
                              std::holds_alternative<frames::server::Leave>(frame);
    if (!roster_frame)
    {
        // Anything else sees the roster as far as it came.
        session.roster.flush(context.ports.state);
    }
    std::visit(
        [&](auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, frames::server::Msg> || std::is_same_v<F, frames::server::Trade>)
            {
                const bool own = nick_key(f.from) == session.own_nick;
                constexpr bool trade = std::is_same_v<F, frames::server::Trade>;
                // Our own line coming back from the server shows that we can write, so a mute is
                // cleared. A trade line also starts the usual trade wait anew, counted from now.
                if (own)
                {
                    set_muted(context, NotMuted{});
                    if (trade)
                    {
                        set_trade_ready(context, std::nullopt);
                    }
                }
                record(
                    context,
                    session,
                    line::global_chat_message(
                        trade ? msg::ChatChannel::GlobalTrade : msg::ChatChannel::Global,
                        f.from,
                        f.text,
                        f.at,
                        own,
                        f.roll));
            }
            else if constexpr (std::is_same_v<F, frames::server::Whisper>)
            {
                const bool own = nick_key(f.from) == session.own_nick;
                if (own)
                {
                    set_muted(context, NotMuted{});
                }
                msg::ChatMessage out;
                out.ch = msg::ChatChannel::GlobalWhisper;
                out.ts = f.at;
                out.n = f.from;
                out.msg = f.text;
                out.self = own;
                out.to = {f.to};
                record(context, session, std::move(out));
            }
            else if constexpr (std::is_same_v<F, frames::server::Join> || std::is_same_v<F, frames::server::Update>)
            {
                session.roster.upsert(context.ports.state, f.player, session.own_nick);
                roster_due(context, session);
            }
            else if constexpr (std::is_same_v<F, frames::server::Leave>)
            {
                session.roster.leave(context.ports.state, f.nick);
                roster_due(context, session);
            }
            else if constexpr (std::is_same_v<F, frames::server::Notice>)
            {
                // A notice about another player changes no state here; it is only recorded as a
                // line.
                if (nick_key(f.nick) == session.own_nick)
                {
                    // A lost roulette sets the same mute as a moderator's, and one without an end
                    // time counts as a mute for good.
                    if (f.kind == frames::NoticeKind::Muted || f.kind == frames::NoticeKind::Roulette)
                    {
                        set_muted(context, f.until ? Mute{MutedUntil{*f.until}} : Mute{MutedForGood{}});
                    }
                    else if (f.kind == frames::NoticeKind::Unmuted)
                    {
                        set_muted(context, NotMuted{});
                    }
                }
                record(context, session, notice_line(f, context.ports.wall_ms()));
            }
            else if constexpr (std::is_same_v<F, frames::server::Error>)
            {
                handle_error(context, session, f);
            }
            else if constexpr (std::is_same_v<F, frames::server::Ack>)
            {
                // No asker waits for the recheck's ack, so it just clears the id.
                if (f.id && f.id == session.recheck_id)
                {
                    session.recheck_id.reset();
                    return;
                }
                // The id is copied out first because `f` refers into `frame`, which the next call
                // moves from.
                auto id = f.id;
                route_reply(session, id, std::move(frame));
            }
            else if constexpr (std::is_same_v<F, frames::server::ModState> || std::is_same_v<F, frames::server::ModLog>)
            {
                auto id = f.id;
                route_reply(session, id, std::move(frame));
            }
        },
        frame);
}

// Puts a fresh connection's state in place with one update: the hello's roster replaces the old
// one whole, and a ban or mute left from before is cleared. trade_ready_at is not touched, so a
// trade wait runs on across a reconnect.
void apply_hello(GlobalChatContext& context, Session& session, const frames::server::Hello& hello)
{
    state::update_state(context.ports.state, [&](state::GlobalChatState& s) {
        s.status = GlobalChatStatus::Online;
        s.banned_until.reset();
        s.roster = hello.roster;
        s.role = hello.you.role;
        s.muted = false;
        s.muted_until.reset();
        s.trade_every = hello.limits.trade_every;
    });
    if (hello.limits.recheck_every)
    {
        session.recheck_every_ms = saturating_mul(*hello.limits.recheck_every, 1000);
    }
}

// One pass of the race: the first ready event, looked for from a random
// branch on. False when nothing was ready.
bool serve_one(GlobalChatContext& context, Session& session, std::optional<Clock::time_point> recheck_due)
{
    // One clock reading serves the whole pass. Used as the receive deadline, it has the transport
    // report what it has instead of waiting for more.
    const auto now = Clock::now();
    constexpr std::size_t EVENTS = 7;
    // The random start keeps a steady stream of frames from starving the other events. With start
    // 5 the order is 5, 6, 0, 1, 2, 3, 4, and the first ready event ends the pass.
    const std::size_t start = std::uniform_int_distribution<std::size_t>(0, EVENTS - 1)(context.random);
    for (std::size_t i = 0; i < EVENTS; ++i)
    {
        switch ((start + i) % EVENTS)
        {
            case 0:
            {
                bool timed_out = false;
                auto frame = session.transport.receive_server_frame(now, &timed_out);
                if (frame)
                {
                    session.last_frame = Clock::now();
                    dispatch(context, session, std::move(*frame));
                    return true;
                }
                // No frame and no timeout means that the transport is finished. A timeout only
                // means that nothing has come yet, and the next event is looked at.
                if (!timed_out)
                {
                    session.end = End::Dropped;
                    return true;
                }
                break;
            }
            case 1:
                if (session.card_watch && session.card_watch->has_changed())
                {
                    session.own_card = session.card_watch->borrow_and_update();
                    return true;
                }
                break;
            case 2:
                // The recheck is not made here: returning true sends the loop round, where the
                // test at the top finds that its time has come.
                if (recheck_due && now >= *recheck_due)
                {
                    return true;
                }
                break;
            case 3:
            {
                bool closed = false;
                if (auto request = take_request(context, closed))
                {
                    session.roster.flush(context.ports.state);
                    serve_request(context, session, std::move(*request));
                    return true;
                }
                if (closed)
                {
                    session.end = End::Stopped;
                    return true;
                }
                break;
            }
            case 4:
                if (context.ports.settings.has_changed())
                {
                    // Turning the chat off ends the session. Any other settings change is marked
                    // as seen and passed over, so it does not keep this branch ready.
                    if (!context.ports.settings.borrow_and_update().enabled)
                    {
                        session.end = End::Stopped;
                    }
                    return true;
                }
                break;
            case 5:
                if (now >= session.next_sweep)
                {
                    // Stepping from the planned time and not from now keeps the pace even. After a
                    // long stall the missed sweeps follow one another quickly.
                    session.next_sweep += SWEEP_EVERY;
                    // Askers that gave up leave closed senders behind, which would otherwise stay
                    // in the map until a reply came or the session ended.
                    std::erase_if(session.pending_replies, [](const auto& entry) { return entry.second.is_closed(); });
                    const auto enabled = context.ports.settings.borrow().enabled;
                    auto current = context.ports.read_credentials(enabled);
                    // Different credentials, or none, end the session as stopped. The driver's
                    // next pass reads them afresh and signs in anew or shows the chat as off.
                    if (!current || requests::credentials_fingerprint(*current) != session.fingerprint)
                    {
                        session.end = End::Stopped;
                    }
                    return true;
                }
                break;
            case 6:
                // A long poll is neither pinged here nor held to the silence limit.
                if (session.transport.is_websocket() && now >= session.next_ping)
                {
                    session.next_ping += PING_EVERY;
                    if (!session.transport.send_client_frame(frames::client::Ping{}))
                    {
                        session.end = End::Dropped;
                    }
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

// Serves the session until something sets `end`. Each pass tests for a stop, a due recheck and a
// silent WebSocket, then serves what is ready. It sleeps only when nothing is ready and no roster
// burst is waiting, and then no longer than to the nearest deadline.
void run_session(GlobalChatContext& context, Session& session)
{
    session.own_nick = nick_key(session.credentials.nick);
    session.fingerprint = requests::credentials_fingerprint(session.credentials);
    if (context.ports.own_card)
    {
        session.card_watch.emplace(context.ports.own_card());
    }
    const auto start = Clock::now();
    // The first sweep is due at once, so credentials that changed while the connection was being
    // opened end the session right away.
    session.next_sweep = start;
    session.next_ping = start + PING_EVERY;
    session.last_frame = start;
    while (session.end == End::None)
    {
        if (context.ports.stop.stop_requested())
        {
            session.end = End::Stopped;
            break;
        }
        std::optional<Clock::time_point> due;
        // The recheck reads the published roster: a burst is published first.
        if (!session.roster.pending() && !recheck(context, session, due))
        {
            // recheck has already set `end` to Dropped when it returns false.
            break;
        }
        if (session.transport.is_websocket() && Clock::now() - session.last_frame >= SILENCE_LIMIT)
        {
            session.end = End::Dropped;
            break;
        }
        // With frames pending the left side is true and serve_one runs in the body. Otherwise it
        // runs here, and once more in the body only if frames are pending afterwards. Either way
        // the loop starts over, so the stop and silence tests come round between events.
        if (session.transport.has_pending() || serve_one(context, session, due))
        {
            if (session.transport.has_pending() && session.end == End::None)
            {
                (void)serve_one(context, session, due);
            }
            continue;
        }
        if (session.roster.pending())
        {
            // Nothing else was ready, so the burst is over. Going round again gives the recheck
            // its turn, which it did not get while the batch was pending.
            session.roster.flush(context.ports.state);
            continue;
        }
        // The sleep has to end for everything that the clock alone makes due: the sweep, and for a
        // WebSocket also the next ping and the end of the silence limit.
        auto deadline = session.next_sweep;
        if (session.transport.is_websocket())
        {
            deadline = std::min({deadline, session.next_ping, session.last_frame + SILENCE_LIMIT});
        }
        if (due)
        {
            deadline = std::min(deadline, *due);
        }
        // The sources that serve_one polls have to be listed here. One left out would be noticed
        // only at the next deadline, up to 2 seconds later.
        rt::Select select;
        select.add(session.transport.waitable());
        select.add(context.ports.requests.waitable());
        select.add(context.ports.settings);
        if (session.card_watch)
        {
            select.add(*session.card_watch);
        }
        (void)select.wait_until(deadline, context.ports.stop);
    }
    // Roster changes that came before the end are published whatever ended the session.
    session.roster.flush(context.ports.state);
}

} // namespace

// ---- Context ------------------------------------------------------------------

GlobalChatContext::GlobalChatContext(DriverPorts driver_ports)
    : ports(std::move(driver_ports))
    , next_probe(Clock::now())
    , clock_anchor(next_probe)
    , random(std::random_device{}())
{
    // Without a clock from the caller the system clock is used. A time before 1970 reads as 0,
    // since a negative count would turn into a huge unsigned one.
    if (!ports.wall_ms)
    {
        ports.wall_ms = [] {
            const auto since = std::chrono::system_clock::now().time_since_epoch();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
            return ms < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(ms);
        };
    }
    // An empty function stands in, so the rest of the driver can call emit_error without testing
    // it first.
    if (!ports.emit_error)
    {
        ports.emit_error = [](const std::string&) {
        };
    }
}

// Milliseconds since the context was made, on the steady clock, so a change of the system time
// does not disturb retries and rechecks. Compare it only with values from this same clock, not
// with wall_ms.
std::uint64_t GlobalChatContext::chat_clock_ms() const
{
    const auto elapsed = Clock::now() - clock_anchor;
    if (elapsed <= Clock::duration::zero())
    {
        return 0;
    }
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Waits without a connection and refuses requests as they come, so that nobody waits for a line
// that cannot go. A settings change or a stop ends the wait early. The change is left unread for
// the driver's next pass, and the caller is not told which of them ended the wait.
void offline_wait(GlobalChatContext& context, Clock::duration duration)
{
    const auto deadline = Clock::now() + duration;
    for (;;)
    {
        bool closed = false;
        while (auto request = take_request(context, closed))
        {
            requests::refuse_request(*request, requests::NO_CONNECTION);
        }
        if (context.ports.settings.has_changed() || context.ports.stop.stop_requested() || Clock::now() >= deadline)
        {
            return;
        }
        rt::Select select;
        // A closed queue is left out, since one that keeps reporting ready would turn the wait
        // into a busy loop.
        if (!closed)
        {
            select.add(context.ports.requests.waitable());
        }
        select.add(context.ports.settings);
        (void)select.wait_until(deadline, context.ports.stop);
    }
}

// reconnect_pause raises the count before asking, so the first failure sees 1. The waits run 1, 2,
// 5 and 15 seconds, then 30 for every further attempt.
std::chrono::seconds base_delay(std::uint32_t attempts)
{
    switch (attempts)
    {
        case 0:
        case 1:
            return 1s;
        case 2:
            return 2s;
        case 3:
            return 5s;
        case 4:
            return 15s;
        default:
            return 30s;
    }
}

// Adds up to half of the base by the random `u`, so clients cut off together do not all return
// together: 2 s with u = 0.5 gives 2.5 s. The floor can only raise the result: 60 s replaces those
// 2.5 s, with no random part added to it.
std::chrono::nanoseconds stretched_delay(std::chrono::seconds base, double u, std::optional<std::chrono::seconds> floor)
{
    const auto base_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(base);
    auto delay =
        std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(base_ns.count()) * (1.0 + 0.5 * u)));
    if (floor && *floor > delay)
    {
        delay = *floor;
    }
    return delay;
}

// Counts an attempt, shows Offline and waits. `server_reached` says whether the server gave an
// answer: a refusal is one and leaves the outage clock alone, while a failed connect or a dropped
// link starts that clock or is measured against it.
void reconnect_pause(GlobalChatContext& context, std::optional<std::chrono::seconds> floor, bool server_reached)
{
    if (!server_reached)
    {
        const auto now = context.chat_clock_ms();
        if (context.down_since_ms)
        {
            // The first failure only notes the time. A later one, once 120 seconds have passed,
            // marks the service unavailable, and `available` keeps that from being published
            // twice.
            const auto down = now > *context.down_since_ms ? now - *context.down_since_ms : 0;
            if (down >= UNAVAILABLE_AFTER_MS && context.available)
            {
                context.available = false;
                state::set_available(context.ports.state, false);
            }
        }
        else
        {
            context.down_since_ms = now;
        }
    }
    // Stops at the largest count, because wrapping to 0 would bring the wait back to 1 second.
    if (context.attempts < std::numeric_limits<std::uint32_t>::max())
    {
        ++context.attempts;
    }
    state::set_status(context.ports.state, GlobalChatStatus::Offline);
    // 53 random bits, as a fraction in [0, 1).
    const double u = static_cast<double>(context.random() >> 11) * 0x1.0p-53;
    offline_wait(context, stretched_delay(base_delay(context.attempts), u, floor));
}

// Derives the WebSocket address from the service's base: https becomes wss and http becomes ws, so
// encryption carries over. A base with neither prefix is kept as it is and gets just the path.
std::string socket_address(std::string_view base)
{
    std::string out;
    if (base.starts_with("https://"))
    {
        out = "wss://" + std::string(base.substr(8));
    }
    else if (base.starts_with("http://"))
    {
        out = "ws://" + std::string(base.substr(7));
    }
    else
    {
        out = std::string(base);
    }
    return out + "/ws";
}

// Opens one transport of the given kind and returns what came first. Opened holds the transport
// with the first frame, Refusal the server's error, and Failed everything without a usable answer.
// A WebSocket sends the auth frame as its first message; long polling posts the same text as a
// session request and polls with the sid it gets back.
OpenResult open_connection(GlobalChatContext& context, const requests::ChatCredentials& credentials, TransportKind kind)
{
    const std::string base = context.ports.base();
    const std::string auth = frames::encode_client_frame(frames::auth_frame(credentials.nick, credentials.cookie));
    if (kind == TransportKind::WebSocket)
    {
        auto socket = transport::open_websocket(socket_address(base), transport::CONNECT_LIMIT);
        if (!socket)
        {
            if (!socket.error().timed_out)
            {
                common::log::debug(LOG_TARGET, "global chat: websocket connect failed: {}", socket.error().text);
            }
            return Failed{};
        }
        if (!(*socket)->send_text(auth, transport::SEND_LIMIT))
        {
            return Failed{};
        }
        transport::ChatTransport chat(std::move(*socket));
        auto first = chat.receive_server_frame(Clock::now() + FIRST_FRAME_LIMIT);
        if (!first)
        {
            return Failed{};
        }
        if (const auto* error = std::get_if<frames::server::Error>(&*first))
        {
            return Refusal{error->code, error->retry_after, error->until};
        }
        // Any first frame other than an error counts as opened; run_connection checks that it is a
        // hello.
        return Opened{std::move(chat), std::move(*first)};
    }
    if (!context.ports.client)
    {
        common::log::debug(LOG_TARGET, "global chat: session request failed: transfer failed: no client");
        return Failed{};
    }
    http::Request request;
    request.method = "POST";
    request.url = base + "/session";
    request.headers.push_back({"content-type", "application/json"});
    request.body = auth;
    request.timeout = transport::SESSION_LIMIT;
    auto response = context.ports.client->send(std::move(request));
    if (!response)
    {
        common::log::debug(
            LOG_TARGET,
            "global chat: session request failed: {}",
            http::describe_http_error(response.error()));
        return Failed{};
    }
    // A bad status does not end the attempt yet, because the body may carry an error frame that
    // explains the refusal. It is read below and turned into a Refusal.
    const bool success = response->status() >= 200 && response->status() <= 299;
    auto body = response->read_body_limited(frames::MAX_FRAME_BYTES);
    if (!body)
    {
        return Failed{};
    }
    if (success)
    {
        auto opened = transport::read_session_opened(*body);
        if (!opened)
        {
            return Failed{};
        }
        auto poll = transport::start_long_poll(base, opened->sid, context.ports.client);
        return Opened{transport::ChatTransport(std::move(poll)), std::move(opened->hello)};
    }
    auto frame = frames::parse_server_frame(*body);
    if (frame)
    {
        if (const auto* error = std::get_if<frames::server::Error>(&*frame))
        {
            return Refusal{error->code, error->retry_after, error->until};
        }
    }
    return Failed{};
}

// Chooses between a pause and a hold. A hold is for a refusal that trying again would not change:
// a second failed sign-in, a ban or an outdated version. While it applies, run_chat_driver opens
// no connection. The other refusals end in a reconnect pause, with the server counted as reached.
void handle_refusal(GlobalChatContext& context, const Refusal& refusal, const requests::ChatCredentials& credentials)
{
    const auto fingerprint = requests::credentials_fingerprint(credentials);
    const auto stopped = [&] {
        common::log::info(LOG_TARGET, "global chat: stopped ({})", frames::error_code_log_name(refusal.code));
    };
    switch (refusal.code)
    {
        case ErrorCode::AuthFailed:
            // Right after a login the service may not know the new session
            // yet: the next pass reads the credentials afresh and tries once more.
            if (context.auth_retried != fingerprint)
            {
                common::log::info(LOG_TARGET, "global chat: sign-in refused (AuthFailed); trying once more");
                // Remembering the fingerprint gives other credentials a retry of their own. A
                // successful connection clears it.
                context.auth_retried = fingerprint;
                reconnect_pause(context, AUTH_RETRY_FLOOR, true);
                return;
            }
            stopped();
            context.hold = ConnectHold{HoldKind::UntilCredentialsChange, {}, fingerprint, GlobalChatStatus::AuthFailed};
            state::set_status(context.ports.state, GlobalChatStatus::AuthFailed);
            context.ports.emit_error(std::string(AUTH_REFUSED));
            return;
        case ErrorCode::Banned:
        {
            stopped();
            // This is the hold for a ban without an end time; a usable end time turns it into a
            // deadline below.
            ConnectHold hold{HoldKind::UntilCredentialsChange, {}, fingerprint, GlobalChatStatus::Banned};
            if (refusal.until)
            {
                const std::uint64_t now = context.ports.wall_ms() / 1000;
                // Both times are Unix seconds. A ban already over by our clock leaves 0 instead of
                // wrapping, and the wait is at least 60 seconds: `until` 1000 at 990 leaves 10,
                // which is raised to 60.
                const std::uint64_t remaining = *refusal.until > now ? *refusal.until - now : 0;
                const auto wait = std::max<std::uint64_t>(remaining, 60);
                // A wait too long for the clock means no deadline.
                if (wait < static_cast<std::uint64_t>(
                               std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - Clock::now())
                                   .count()))
                {
                    hold.kind = HoldKind::Deadline;
                    hold.deadline = Clock::now() + std::chrono::seconds(wait);
                }
            }
            context.hold = hold;
            state::set_status(context.ports.state, GlobalChatStatus::Banned);
            state::update_state(context.ports.state, [&](state::GlobalChatState& s) {
                s.banned_until = refusal.until;
            });
            return;
        }
        case ErrorCode::Version:
            stopped();
            // ForGood is tested without the fingerprint, so changed credentials do not lift this
            // hold; it lasts as long as the driver's context.
            context.hold = ConnectHold{HoldKind::ForGood, {}, 0, GlobalChatStatus::Outdated};
            state::set_status(context.ports.state, GlobalChatStatus::Outdated);
            return;
        case ErrorCode::AuthThrottled:
        case ErrorCode::TooManyConnections:
            reconnect_pause(context, THROTTLE_FLOOR, true);
            return;
        default:
        {
            std::optional<std::chrono::seconds> floor;
            if (refusal.retry_after)
            {
                // Capping before the conversion keeps a huge unsigned value from turning into a
                // negative or overflowing duration.
                floor = std::chrono::seconds(std::min(*refusal.retry_after, MAX_FLOOR_SECS));
            }
            reconnect_pause(context, floor, true);
            return;
        }
    }
}

// Makes one attempt, from the choice of transport to the end of the session, together with the
// pause or hold that follows. It returns when the driver should read the settings and credentials
// again.
void run_connection(GlobalChatContext& context, const requests::ChatCredentials& credentials)
{
    state::set_status(context.ports.state, GlobalChatStatus::Connecting);
    auto kind = TransportKind::WebSocket;
    if (context.ws_blocked_since_ms)
    {
        const auto now = context.chat_clock_ms();
        const auto since = now > *context.ws_blocked_since_ms ? now - *context.ws_blocked_since_ms : 0;
        if (since < WS_BLOCK_MS)
        {
            kind = TransportKind::LongPoll;
        }
        else
        {
            context.ws_blocked_since_ms.reset();
            // One failure stays on the count, so a single failed WebSocket after the block starts
            // the next 10 minutes of long polling. After a successful WebSocket it takes two.
            context.ws_failures = 1;
        }
    }
    auto result = open_connection(context, credentials, kind);
    const auto reached = [&] {
        context.down_since_ms.reset();
        if (!context.available)
        {
            context.available = true;
            state::set_available(context.ports.state, true);
        }
    };
    if (std::holds_alternative<Failed>(result))
    {
        // A failed long poll leaves the WebSocket count alone, so it does not lengthen the block.
        if (kind == TransportKind::WebSocket)
        {
            ++context.ws_failures;
            if (context.ws_failures >= 2)
            {
                context.ws_blocked_since_ms = context.chat_clock_ms();
            }
        }
        reconnect_pause(context, std::nullopt, false);
        return;
    }
    if (auto* refusal = std::get_if<Refusal>(&result))
    {
        // A refusal is still an answer: the outage clock stops and the service is marked available
        // again.
        reached();
        handle_refusal(context, *refusal, credentials);
        return;
    }
    auto& opened = std::get<Opened>(result);
    if (kind == TransportKind::WebSocket)
    {
        context.ws_failures = 0;
        context.ws_blocked_since_ms.reset();
    }
    reached();
    // An opened connection starts the delays from the beginning and allows one more retry after a
    // failed sign-in.
    context.attempts = 0;
    context.auth_retried.reset();
    common::log::info(
        LOG_TARGET,
        "global chat: connected ({})",
        kind == TransportKind::WebSocket ? "WebSocket" : "LongPoll");
    const auto* hello = std::get_if<frames::server::Hello>(&opened.first);
    if (hello == nullptr)
    {
        common::log::warn(LOG_TARGET, "global chat: first frame was not hello");
        opened.transport.close_transport();
        reconnect_pause(context, std::nullopt, true);
        return;
    }
    // Only the transport is moved out of `opened`, so `hello`, which points into opened.first,
    // stays valid for the next call.
    Session session(std::move(opened.transport), credentials);
    apply_hello(context, session, *hello);
    run_session(context, session);
    switch (session.end)
    {
        case End::Refused:
            // Cleared by hand, because `session` lives on through any pause below and its askers
            // should not be kept that long.
            session.pending_replies.clear();
            common::log::info(
                LOG_TARGET,
                "global chat: server closed the connection ({})",
                frames::error_code_log_name(session.refusal.code));
            {
                // Moving the transport into a local that dies at the end of this block destroys it
                // before handle_refusal can pause.
                auto dropped = std::move(session.transport);
                (void)dropped;
            }
            handle_refusal(context, session.refusal, credentials);
            return;
        case End::Dropped:
            session.pending_replies.clear();
            {
                // Gone without a goodbye, before the pause: a long poll left
                // alive would go on polling the dead session meanwhile.
                auto dropped = std::move(session.transport);
                (void)dropped;
            }
            common::log::info(LOG_TARGET, "global chat: connection dropped");
            reconnect_pause(context, std::nullopt, false);
            return;
        // An end from this side closes the transport explicitly and does not pause, so the
        // driver's next pass follows at once.
        case End::Stopped:
        case End::None:
            session.pending_replies.clear();
            session.transport.close_transport();
            return;
    }
}

namespace
{

// Learns whether the service is up while there is no session to show it. The health request goes
// out only when next_probe has passed, but every call ends in a short offline wait, so credentials
// and holds are looked at between probes.
void probe_service(GlobalChatContext& context)
{
    if (Clock::now() >= context.next_probe)
    {
        // Without an HTTP client no probe can succeed, and the service counts as down.
        bool up = false;
        if (context.ports.client)
        {
            http::Request request;
            request.method = "GET";
            request.url = context.ports.base() + "/health";
            request.timeout = 10s;
            // Lets a stop cut the request short instead of holding up the shutdown until the
            // timeout.
            request.stop = context.ports.stop;
            auto response = context.ports.client->send(std::move(request));
            up = response && response->status() >= 200 && response->status() <= 299;
        }
        if (up)
        {
            context.down_since_ms.reset();
            if (!context.available)
            {
                context.available = true;
                state::set_available(context.ports.state, true);
            }
            context.next_probe = Clock::now() + PROBE_UP_EVERY;
        }
        else
        {
            // This is the same outage clock that reconnect_pause uses, so time without the service
            // adds up across failed connections and failed probes.
            const auto now = context.chat_clock_ms();
            if (context.down_since_ms)
            {
                const auto down = now > *context.down_since_ms ? now - *context.down_since_ms : 0;
                if (down >= UNAVAILABLE_AFTER_MS && context.available)
                {
                    context.available = false;
                    state::set_available(context.ports.state, false);
                }
            }
            else
            {
                context.down_since_ms = now;
            }
            context.next_probe = Clock::now() + PROBE_DOWN_EVERY;
        }
    }
    offline_wait(context, OFFLINE_STEP);
}

} // namespace

// Owns the context and loops until a stop. Each pass reads the settings and credentials, then
// either idles in probe_service, with the chat off or on hold, or makes one connection attempt
// that lasts until its session and pause are over.
void run_chat_driver(DriverPorts ports)
{
    GlobalChatContext context(std::move(ports));
    while (!context.ports.stop.stop_requested())
    {
        // The settings are marked as seen before the credentials are read, so a change made after
        // this point ends the next wait early instead of being missed.
        const auto settings = context.ports.settings.borrow_and_update();
        auto credentials = context.ports.read_credentials(settings.enabled);
        if (!credentials)
        {
            state::set_status(context.ports.state, GlobalChatStatus::Off);
            state::update_state(context.ports.state, [](state::GlobalChatState& s) {
                s.muted = false;
                s.muted_until.reset();
                s.trade_every.reset();
                s.trade_ready_at.reset();
            });
            // With the last notice forgotten, a mute met after the next sign-in is announced even
            // if it equals the earlier one.
            context.last_mute_notice = NotMuted{};
            probe_service(context);
            continue;
        }
        if (context.hold)
        {
            const auto& hold = *context.hold;
            // Other credentials pass a ban or a failed sign-in, but the hold is kept unless a new
            // one replaces it, so returning to the refused credentials is held again. It is
            // dropped below once its deadline has passed for the same credentials.
            const bool other = requests::credentials_fingerprint(*credentials) != hold.fingerprint;
            if (hold.kind == HoldKind::ForGood || (!other && hold.kind == HoldKind::UntilCredentialsChange) ||
                (!other && hold.kind == HoldKind::Deadline && Clock::now() < hold.deadline))
            {
                state::set_status(context.ports.state, hold.status);
                probe_service(context);
                continue;
            }
            if (!other)
            {
                context.hold.reset();
            }
        }
        run_connection(context, *credentials);
    }
}

// ---- Texts and small state changes ----------------------------------------------

std::string nick_key(std::string_view nick)
{
    // Trimmed and lower-cased, so spellings that differ in letter case or outer spaces count as
    // one nick.
    return ruzad_ived::page::names::lower_case(common::utf8::trim_white_space(nick));
}

// Codes without a text of their own read as no connection. Among them are the codes that end a
// session, except for a ban.
std::string error_text(ErrorCode code)
{
    switch (code)
    {
        case ErrorCode::Banned:
            return "Доступ к общему чату закрыт.";
        case ErrorCode::Muted:
            return "Вам запрещено писать в общий чат.";
        case ErrorCode::RateLimited:
            return "Слишком часто — подождите немного.";
        case ErrorCode::TooLong:
            return "Сообщение слишком длинное.";
        case ErrorCode::TooManySmileys:
            return "Слишком много смайликов.";
        case ErrorCode::Empty:
            return "Пустое сообщение.";
        case ErrorCode::Forbidden:
            return "Недостаточно прав.";
        case ErrorCode::BadTarget:
            return "Неверный ник, срок или причина.";
        case ErrorCode::NotPresent:
            return "Этого игрока сейчас нет в общем чате.";
        case ErrorCode::RecipientOutdated:
            return "У игрока старая версия клиента — личное сообщение не дойдёт.";
        default:
            return std::string(requests::NO_CONNECTION);
    }
}

// These two codes can name the player concerned. For other codes, or without a detail, the plain
// text is used.
std::string error_text_with_detail(ErrorCode code, const std::optional<std::string>& detail)
{
    if (detail && code == ErrorCode::NotPresent)
    {
        return "Игрока " + *detail + " сейчас нет в общем чате.";
    }
    if (detail && code == ErrorCode::RecipientOutdated)
    {
        return "У игрока " + *detail + " старая версия клиента — личное сообщение не дойдёт.";
    }
    return error_text(code);
}

// Words the allowed pace and the seconds left. A pace of 60 has a phrase of its own, 300 gives
// «раз в 5 мин», 90 is not a whole number of minutes and gives «раз в 90 с», and an unknown pace
// is worded without a number.
std::string trade_pace_text(std::optional<std::uint64_t> trade_every, std::uint64_t retry_after)
{
    std::string pace;
    if (!trade_every)
    {
        pace = "не так часто";
    }
    else if (*trade_every == 60)
    {
        pace = "раз в минуту";
    }
    else if (*trade_every % 60 == 0)
    {
        pace = "раз в " + std::to_string(*trade_every / 60) + " мин";
    }
    else
    {
        pace = "раз в " + std::to_string(*trade_every) + " с";
    }
    return "В «Торговлю» можно писать " + pace + " — осталось " + std::to_string(retry_after) + " с.";
}

// Adding 30 seconds rounds to the nearest minute: 89 becomes 119 and gives 1 minute, 90 becomes
// 120 and gives 2. The hour test uses the rounded value, so 3570 reads «1 ч» and not 60 minutes.
// 5400 gives «1 ч 30 мин».
std::string roulette_duration(std::uint64_t secs)
{
    const auto t = saturating_add(secs, 30);
    const auto m = t / 60;
    if (t <= 3599)
    {
        return std::to_string(m) + " мин";
    }
    const auto h = t / 3600;
    const auto r = m % 60;
    if (r == 0)
    {
        return std::to_string(h) + " ч";
    }
    return std::to_string(h) + " ч " + std::to_string(r) + " мин";
}

// Builds the line from parts, so the nick and the end time stay separate pieces, and takes the
// plain text from the same parts, so the two agree.
ruzad_ived::plugins::chat::message::ChatMessage notice_line(const frames::server::Notice& notice, std::uint64_t now_ms)
{
    namespace msg = ruzad_ived::plugins::chat::message;
    std::vector<msg::MsgPart> parts;
    parts.emplace_back(msg::PartPlayer{notice.nick});
    switch (notice.kind)
    {
        case frames::NoticeKind::Muted:
            parts.emplace_back(msg::PartText{" не может писать в общий чат"});
            parts.emplace_back(msg::PartUntil{notice.until});
            break;
        case frames::NoticeKind::Banned:
            parts.emplace_back(msg::PartText{" отключён от общего чата"});
            parts.emplace_back(msg::PartUntil{notice.until});
            break;
        case frames::NoticeKind::Unmuted:
            parts.emplace_back(msg::PartText{" снова может писать в общий чат"});
            break;
        case frames::NoticeKind::Unbanned:
            parts.emplace_back(msg::PartText{" снова может заходить в общий чат"});
            break;
        case frames::NoticeKind::Roulette:
            // A roulette notice with a length is worded by that length; without one it reads like
            // an ordinary mute with its end time.
            if (notice.secs)
            {
                parts.emplace_back(msg::PartText{" проиграл в нашу рулетку и помолчит "});
                parts.emplace_back(msg::PartText{roulette_duration(*notice.secs)});
            }
            else
            {
                parts.emplace_back(msg::PartText{" не может писать в общий чат"});
                parts.emplace_back(msg::PartUntil{notice.until});
            }
            break;
    }
    parts.emplace_back(msg::PartText{"."});
    msg::ChatMessage line;
    line.ch = msg::ChatChannel::Global;
    line.ts = now_ms;
    // The plain text has to be made before the parts are moved into the line.
    line.msg = ruzad_ived::plugins::chat::line::parts_plain_text(parts);
    line.parts = std::move(parts);
    return line;
}

// Puts the next recheck off. Clearing last_rechecked lets the same card be asked about again, and
// max does not bring a later time forward: due 90000 with a 10 second delay at 50000 stays 90000.
void defer_chat_recheck(RecheckPacing& pacing, std::uint64_t delay_secs, std::uint64_t now_ms)
{
    pacing.last_rechecked.reset();
    pacing.due_ms = std::max(pacing.due_ms, saturating_add(now_ms, saturating_mul(delay_secs, 1000)));
}

// Codes after which the session cannot go on. handle_error tests this first, and any other code,
// such as Muted or RateLimited, leaves the connection running.
bool ends_session(ErrorCode code)
{
    switch (code)
    {
        case ErrorCode::AuthFailed:
        case ErrorCode::AuthUnavailable:
        case ErrorCode::AuthThrottled:
        case ErrorCode::Banned:
        case ErrorCode::Version:
        case ErrorCode::TooManyConnections:
        case ErrorCode::NoSession:
            return true;
        default:
            return false;
    }
}

// Publishes the mute and tells the player about it once: an equal mute arriving again is silent, a
// different one is announced. NotMuted clears the state and is remembered too, so the next mute is
// announced even if it equals the one before.
void set_muted(GlobalChatContext& context, const Mute& mute)
{
    state::update_state(context.ports.state, [&](state::GlobalChatState& s) {
        s.muted = !std::holds_alternative<NotMuted>(mute);
        if (const auto* until = std::get_if<MutedUntil>(&mute))
        {
            s.muted_until = until->at;
        }
        else
        {
            s.muted_until.reset();
        }
    });
    if (!std::holds_alternative<NotMuted>(mute) && context.last_mute_notice != mute)
    {
        context.ports.emit_error("Вам запрещено писать в общий чат.");
    }
    context.last_mute_notice = mute;
}

// Sets when the next trade line may go, in Unix ms. A delay given by the caller wins; otherwise
// the server's usual pace is used, and with none known the time is now. A delay of 30 at 1000000
// gives 1030000.
void set_trade_ready(GlobalChatContext& context, std::optional<std::uint64_t> delay_secs)
{
    const auto now = context.ports.wall_ms();
    const auto snapshot = state::read_state(*context.ports.state.slot);
    const std::uint64_t delay = delay_secs ? *delay_secs : snapshot.trade_every.value_or(0);
    const auto ready = saturating_add(now, saturating_mul(delay, 1000));
    state::update_state(context.ports.state, [ready](state::GlobalChatState& s) { s.trade_ready_at = ready; });
}

} // namespace rozuz_ovezoz::plugins::global_chat::driver
