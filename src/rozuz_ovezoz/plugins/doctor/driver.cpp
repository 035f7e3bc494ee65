/*
 * Turns JSON messages into typed events and runs the loop that decides whom to heal and when.
 * run_doctor_driver waits for a message or for the driver's deadline, then hands control to
 * on_event or on_timer. Events change the config, the tracker, the queue or the held roster; a
 * timer call spends at most one heal attempt and blocks until its reply. The queue and turbo paths
 * share the tracker with its pauses, attempts and counters, and next_action_at_ carries the pace
 * across both. Nothing here locks, so the driver has to stay on one task.
 */
#include "rozuz_ovezoz/plugins/doctor/driver.hpp"

#include <algorithm>
#include <span>
#include <type_traits>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/doctor/notices.hpp"

namespace rozuz_ovezoz::plugins::doctor
{

namespace
{

namespace aq = action_queue;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
namespace notices = ruzad_ived::plugins::doctor::notices;
using ah::HealOutcomeKind;
using ah::TraumaKind;
using nlohmann::json;
using ruzad_ived::plugins::doctor::settings::doctor_auto_heal::AutoHealScope;

// ---- Messages ----

std::optional<bool> flag_at(const json& object, const char* key)
{
    const auto found = object.find(key);
    // Only a real JSON boolean counts: 1 or "true" gives nullopt, just as a missing key does.
    if (found == object.end() || !found->is_boolean())
    {
        return std::nullopt;
    }
    return found->get<bool>();
}

std::optional<std::uint64_t> unsigned_at(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : ruzad_ived::page::util::json_is_unsigned_int(*found);
}

std::optional<std::string> name_at(const json& object, const char* key)
{
    const auto found = object.find(key);
    // The size is read through a reference, so an oversized string is refused before it is copied.
    // The limit counts bytes, not letters: 256 bytes pass, 257 do not.
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().size() > NAME_LIMIT)
    {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// All or nothing: one absent or mistyped field refuses the whole message, so a config never mixes
// received values with defaults.
std::optional<event::Config> read_config(const json& body)
{
    if (!body.is_object())
    {
        return std::nullopt;
    }
    event::Config out;
    const auto grades = body.find("auto_grades");
    const auto scope = unsigned_at(body, "scope");
    const auto skip_low = flag_at(body, "skip_low_levels");
    const auto notify = flag_at(body, "notify_in_chat");
    const auto skip_crafted = flag_at(body, "skip_crafted_bags");
    const auto turbo = flag_at(body, "turbo");
    // The test against end() has to come before the others that dereference the iterator. The
    // range checks here and in the loop make the later enum casts valid: scope 0 to 2, grade 0 to
    // 3. The size is checked before repeats are looked at, so [0,1,2,3,3] is refused.
    if (grades == body.end() || !grades->is_array() || grades->size() > 4 || !scope || *scope > 2 || !skip_low ||
        !notify || !skip_crafted || !turbo)
    {
        return std::nullopt;
    }
    for (const json& grade : *grades)
    {
        const auto value = ruzad_ived::page::util::json_is_unsigned_int(grade);
        if (!value || *value > 3)
        {
            return std::nullopt;
        }
        out.config.auto_grades.insert(static_cast<TraumaKind>(*value));
    }
    out.config.scope = static_cast<AutoHealScope>(*scope);
    out.config.skip_low_levels = *skip_low;
    out.config.notify_in_chat = *notify;
    out.config.skip_crafted_bags = *skip_crafted;
    out.config.turbo = *turbo;
    return out;
}

// Unlike the config, a roster is read leniently: without at_ms or a players array it fails as a
// whole, but a malformed player is skipped and the others are kept.
std::optional<event::Roster> read_roster(const json& body)
{
    const auto at = body.is_object() ? unsigned_at(body, "at_ms") : std::nullopt;
    const auto players = body.is_object() ? body.find("players") : body.end();
    if (!at || players == body.end() || !players->is_array())
    {
        return std::nullopt;
    }
    event::Roster out;
    out.at_ms = *at;
    for (const json& one : *players)
    {
        // Counts accepted players, so skipped entries do not use up places.
        if (out.players.size() == ROSTER_LIMIT)
        {
            break;
        }
        if (!one.is_object())
        {
            continue;
        }
        auto key = name_at(one, "key");
        auto nick = name_at(one, "nick");
        const auto level = unsigned_at(one, "level");
        if (!key || !nick || !level)
        {
            continue;
        }
        // The level saturates instead of wrapping: 5000000000 becomes 4294967295, where a bare
        // cast would give 705032704.
        ah::RosterPlayer player{
            .key = std::move(*key),
            .nick = std::move(*nick),
            .level = static_cast<std::uint32_t>(std::min<std::uint64_t>(*level, UINT32_MAX)),
            .traumas = std::nullopt};
        // A missing or non-text trauma keeps the player with no trauma text. A long one is cut to
        // the limit, while a long key or nick drops the player.
        if (const auto trauma = one.find("trauma"); trauma != one.end() && trauma->is_string())
        {
            player.traumas = trauma->get<std::string>().substr(0, NAME_LIMIT);
        }
        out.players.push_back(std::move(player));
    }
    return out;
}

// One unknown key fails the whole list. An empty array is valid and gives an empty list; order and
// repeats are kept for the caller.
std::optional<std::vector<TraumaKind>> read_kinds(const json& body)
{
    if (!body.is_array() || body.size() > 16)
    {
        return std::nullopt;
    }
    std::vector<TraumaKind> kinds;
    for (const json& key : body)
    {
        const auto kind = key.is_string() ? ah::trauma_of_key(key.get_ref<const std::string&>()) : std::nullopt;
        if (!kind)
        {
            return std::nullopt;
        }
        kinds.push_back(*kind);
    }
    return kinds;
}

// ---- Outcomes ----

struct Judged
{
    HealOutcomeKind kind = HealOutcomeKind::Unknown;
    // Carries meaning only when kind is OutOfStock; for the other kinds it stays at this default.
    ah::StockReason reason = ah::StockReason::Missing;
    // The reason text of a refusal or a failure.
    std::string text;
};

Judged judged_of(const player_actions_kinds::HealOutcome& outcome)
{
    Judged out;
    // The variant's alternatives must stand in the same order as the HealOutcomeKind enumerators.
    // An alternative inserted in the middle of one alone would silently shift the meaning of the
    // later ones.
    out.kind = static_cast<HealOutcomeKind>(outcome.index());
    if (const auto* stock = std::get_if<player_actions_kinds::HealOutOfStock>(&outcome))
    {
        // Converted by number, so both reason enums have to keep matching values.
        out.reason = static_cast<ah::StockReason>(stock->reason);
    }
    else if (const auto* blocked = std::get_if<player_actions_kinds::HealBlocked>(&outcome))
    {
        out.text = blocked->reason;
    }
    else if (const auto* failed = std::get_if<player_actions_kinds::HealFailed>(&outcome))
    {
        out.text = failed->reason;
    }
    return out;
}

// The enum value is the index into the table, so names must follow the enumerator order and a new
// kind needs its own entry.
std::string_view kind_name(HealOutcomeKind kind)
{
    constexpr std::string_view NAMES[] =
        {"requestSent", "healed", "noTrauma", "inBattle", "outOfStock", "blocked", "failed", "unknown"};
    return NAMES[static_cast<std::size_t>(kind)];
}

std::string_view stock_name(ah::StockReason reason)
{
    constexpr std::string_view NAMES[] = {"missing", "unusable", "onlyCrafted"};
    return NAMES[static_cast<std::size_t>(reason)];
}

// Builds log text such as "healed", "outOfStock (onlyCrafted)" or "blocked (some reason)".
std::string outcome_text(const Judged& judged)
{
    std::string out(kind_name(judged.kind));
    if (judged.kind == HealOutcomeKind::OutOfStock)
    {
        out += fmt::format(" ({})", stock_name(judged.reason));
    }
    else if (!judged.text.empty())
    {
        out += fmt::format(" ({})", judged.text);
    }
    return out;
}

// How the kits tab was used, for the turbo waits.
enum class TurboSource : std::uint8_t
{
    Plain,
    InventoryRefused,
    Rotated,
};

// Only two sources change what turbo_tick does: InventoryRefused matters for a blocked heal and
// Rotated for an unknown outcome. The return after the switch covers a value outside the
// enumerators.
TurboSource source_of(player_actions_kinds::TurboFollowUp follow_up)
{
    switch (follow_up)
    {
        case player_actions_kinds::TurboFollowUp::Nothing:
            return TurboSource::Plain;
        case player_actions_kinds::TurboFollowUp::PageLeft:
            return TurboSource::InventoryRefused;
        case player_actions_kinds::TurboFollowUp::CodeRotated:
            return TurboSource::Rotated;
    }
    return TurboSource::Plain;
}

std::string_view source_name(TurboSource source)
{
    constexpr std::string_view NAMES[] = {"plain", "inventoryRefused", "rotated"};
    return NAMES[static_cast<std::size_t>(source)];
}

// No automatic grades means auto-heal is off whatever the scope. Self-only scope also leaves this
// mode off; on_config and own-trauma events ask for single roster reads instead.
bool doctor_mode_on(const ah::DoctorAutoHeal& config)
{
    return !config.auto_grades.empty() && config.scope != AutoHealScope::SelfOnly;
}

bool turbo_mode_on(const ah::DoctorAutoHeal& config)
{
    return !config.auto_grades.empty() && config.turbo;
}

// A kind can sit in the paused map without being blocked: a RecheckOnce mark gives false here,
// which lets the kind be tried again.
bool stock_paused(const ah::AutoHealTracker& tracker, TraumaKind kind)
{
    const auto found = tracker.paused.find(kind);
    return found != tracker.paused.end() && std::holds_alternative<ah::StockReason>(found->second);
}

std::string kinds_text(const std::vector<TraumaKind>& kinds)
{
    std::string out;
    for (const TraumaKind kind : kinds)
    {
        out += out.empty() ? "" : ", ";
        out += ah::trauma_key(kind);
    }
    return out;
}

} // namespace

// Events without data are bare strings; the others are objects with exactly one key, the event's
// name. An object holding both "Config" and "Roster" is therefore refused rather than half read.
std::optional<DoctorEvent> parse_event(const json& message)
{
    if (message.is_string())
    {
        const auto& text = message.get_ref<const std::string&>();
        if (text == "InventoryLeft")
        {
            return event::InventoryLeft{};
        }
        if (text == "Resume")
        {
            return event::Resume{};
        }
        return std::nullopt;
    }
    if (!message.is_object() || message.size() != 1)
    {
        return std::nullopt;
    }
    const auto entry = message.begin();
    const std::string& name = entry.key();
    const json& body = entry.value();
    if (name == "Config")
    {
        // An empty result converts to an empty DoctorEvent optional, so a refused body reaches the
        // caller as nullopt.
        return read_config(body);
    }
    if (name == "Roster")
    {
        return read_roster(body);
    }
    if (name == "MedkitsPage" || name == "OwnTraumas")
    {
        auto kinds = read_kinds(body);
        if (!kinds)
        {
            return std::nullopt;
        }
        if (name == "OwnTraumas")
        {
            return event::OwnTraumas{std::move(*kinds)};
        }
        // Goes through a set, so repeated keys on the page collapse into one.
        return event::MedkitsPage{std::set<TraumaKind>(kinds->begin(), kinds->end())};
    }
    return std::nullopt;
}

json roster_message(const ruzad_ived::plugins::chat::userlist::UserList& list, std::uint64_t at_ms)
{
    json players = json::array();
    for (const auto& user : list.users)
    {
        // The same cap that read_roster applies, so a full message does not lose further players
        // to the cap when it is read.
        if (players.size() == ROSTER_LIMIT)
        {
            break;
        }
        json one{{"key", user.login.empty() ? user.nick : user.login}, {"nick", user.nick}, {"level", user.level}};
        // Without a trauma the key is left out, which read_roster takes as no trauma text.
        if (user.trauma)
        {
            one["trauma"] = *user.trauma;
        }
        players.push_back(std::move(one));
    }
    return json{{"Roster", {{"at_ms", at_ms}, {"players", std::move(players)}}}};
}

DoctorDriver::DoctorDriver(DoctorPorts ports)
    : ports_(std::move(ports))
{}

// Tells the loop how long it may sleep. It is asked again on every pass, because both events and
// timer work move it.
rt::Instant DoctorDriver::deadline() const
{
    if (turbo_ != TurboSlot::Off)
    {
        // Armed mode has no deadline, so only a message wakes the loop until a roster arrives.
        return turbo_deadline_.value_or(rt::never());
    }
    if (queue_.empty())
    {
        return rt::never();
    }
    // Before the first heal there is no pace to keep, so a filled queue is due at once. A time
    // already past is due at once too.
    return next_action_at_.value_or(rt::Clock::now());
}

// A fixed pace wins, even a value of 0. This port alone is tested for being set; the other ports
// are called directly and have to be filled in.
std::chrono::milliseconds DoctorDriver::pace()
{
    if (const auto fixed = ports_.fixed_pace_ms ? ports_.fixed_pace_ms() : std::nullopt)
    {
        return std::chrono::milliseconds(*fixed);
    }
    return std::chrono::milliseconds(std::uniform_int_distribution<std::uint32_t>(PACE_MIN_MS, PACE_MAX_MS)(random_));
}

// A failed request is only logged. The driver does not wait for the roster here: it reacts when
// one comes in as a Roster event.
void DoctorDriver::refresh_roster(std::string_view label)
{
    if (auto sent = ports_.refresh_roster(); !sent)
    {
        common::log::warn(LOG_TARGET, "doctor: {} roster refresh failed: {}", label, sent.error());
    }
}

// Sends the one refresh owed after a run of heals, once the queue has drained. The flag is cleared
// before the request, so a failure does not repeat it. Only queue_step sets the flag.
void DoctorDriver::refresh_if_done()
{
    if (queue_.empty() && post_heal_)
    {
        post_heal_ = false;
        refresh_roster("post-heal");
    }
}

// Posted whatever notify_in_chat says, since that switch is consulted only in say_outcome.
void DoctorDriver::post_pause_notice(const ah::HealPause& pause)
{
    const std::string text = ah::pause_notice_text(pause);
    common::log::warn(LOG_TARGET, "doctor: {}", text);
    ports_.post_line(text, true);
}

void DoctorDriver::say_outcome(const ah::HealCandidate& candidate, HealOutcomeKind outcome, std::string_view failure)
{
    if (!config_.notify_in_chat)
    {
        return;
    }
    // No text for this outcome means nothing is posted.
    if (const auto line =
            notices::doctor_heal_text(candidate.nick, candidate.kind, static_cast<std::uint8_t>(outcome), failure))
    {
        ports_.post_line(line->plain(), false);
    }
}

// Picks the handler by the event's type at compile time. The last branch takes whatever the
// earlier ones do not name, which is Resume today, so a new event type needs its own branch above
// it.
void DoctorDriver::on_event(const DoctorEvent& event)
{
    std::visit(
        [this](const auto& message) {
            using T = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<T, event::Config>)
            {
                on_config(message.config);
            }
            else if constexpr (std::is_same_v<T, event::Roster>)
            {
                on_roster(message);
            }
            else if constexpr (std::is_same_v<T, event::MedkitsPage>)
            {
                // Any mark on an offered kind is erased, a RecheckOnce too, but the log line
                // appears only if a real stock pause ended.
                bool lifted = false;
                for (const TraumaKind kind : message.kinds)
                {
                    const auto found = tracker_.paused.find(kind);
                    if (found == tracker_.paused.end())
                    {
                        continue;
                    }
                    // Has to be read before the erase, which invalidates the iterator.
                    lifted = lifted || std::holds_alternative<ah::StockReason>(found->second);
                    tracker_.paused.erase(found);
                }
                if (lifted)
                {
                    common::log::info(LOG_TARGET, "doctor: «Аптечки» offers bags again — paused types resume");
                }
            }
            else if constexpr (std::is_same_v<T, event::OwnTraumas>)
            {
                if (message.kinds.empty() || config_.auto_grades.empty() || tracker_.fuse_tripped)
                {
                    return;
                }
                // A refresh is worth asking for only if it could lead to a heal: at least one of
                // the gained kinds must be automatic and not paused for stock.
                const bool wanted = std::ranges::any_of(message.kinds, [this](TraumaKind kind) {
                    return config_.auto_grades.contains(kind) && !stock_paused(tracker_, kind);
                });
                if (wanted)
                {
                    common::log::debug(
                        LOG_TARGET,
                        "doctor: own trauma gained ({}) — refreshing the roster",
                        kinds_text(message.kinds));
                    refresh_roster("own-trauma");
                }
            }
            else if constexpr (std::is_same_v<T, event::InventoryLeft>)
            {
                bool changed = false;
                // The marks are changed in place and not erased. A kind with a RecheckOnce mark
                // passes stock_paused again while the tracker still remembers that it had been
                // paused.
                for (auto& [kind, mark] : tracker_.paused)
                {
                    if (std::holds_alternative<ah::StockReason>(mark))
                    {
                        mark = ah::RecheckOnce{};
                        changed = true;
                    }
                }
                if (changed)
                {
                    common::log::info(LOG_TARGET, "doctor: inventory left — paused auto-heal types re-check once");
                }
            }
            else
            {
                ah::lift_auto_heal_pauses(tracker_);
                common::log::info(LOG_TARGET, "doctor: auto-heal pauses lifted («Возобновить»)");
            }
        },
        event);
}

// Starts over on every config message, even one equal to the last: pauses are lifted, and the
// queue and the owed refresh are dropped. The old config is kept aside because the steps below act
// on the change from off to on or back, not on the state alone.
void DoctorDriver::on_config(const ah::DoctorAutoHeal& config)
{
    const ah::DoctorAutoHeal old = std::exchange(config_, config);
    ah::lift_auto_heal_pauses(tracker_);
    queue_.clear();
    post_heal_ = false;
    ports_.apply_roster_mode(MODE_DOCTOR, doctor_mode_on(old), doctor_mode_on(config_));
    const bool turbo_was = turbo_mode_on(old);
    const bool turbo_now = turbo_mode_on(config_);
    ports_.apply_roster_mode(MODE_TURBO, turbo_was, turbo_now);
    // If turbo was on and stays on, neither branch runs: the held roster and its deadline survive,
    // and the next tick plans the same roster under the new config.
    if (turbo_now && !turbo_was)
    {
        common::log::info(LOG_TARGET, "doctor: turbo mode on");
        // Armed and not Holding, since the normal path keeps no roster that could be healed from;
        // the next one starts the work.
        turbo_ = TurboSlot::Armed;
        held_ = {};
        turbo_deadline_.reset();
    }
    else if (turbo_was && !turbo_now)
    {
        common::log::info(LOG_TARGET, "doctor: turbo mode off");
        turbo_ = TurboSlot::Off;
        held_ = {};
        turbo_deadline_.reset();
        // Only turbo's own records go. Attempts noted by the normal mode stay and still limit its
        // next heals.
        std::erase_if(tracker_.attempts, [](const auto& entry) {
            return std::holds_alternative<ah::TurboRecord>(entry.second);
        });
        tracker_.turbo_refusals = 0;
        ports_.clear_station();
    }
    // Self-only scope does not switch the doctor's roster mode on, so the first roster is
    // requested by hand. This happens only when auto-heal goes from off to on, not when just the
    // scope changes.
    if (!config_.auto_grades.empty() && old.auto_grades.empty() && config_.scope == AutoHealScope::SelfOnly)
    {
        refresh_roster("initial");
    }
    if (config_.auto_grades.empty() && !old.auto_grades.empty())
    {
        // Switching auto-heal off forgets everything, the attempts and counters included, which is
        // more than the lifting of pauses above.
        tracker_ = {};
    }
}

// Turbo stores the roster for later ticks; normal mode plans it here and fills the queue.
void DoctorDriver::on_roster(const event::Roster& roster)
{
    if (turbo_ != TurboSlot::Off)
    {
        held_ = roster;
        turbo_ = TurboSlot::Holding;
        const rt::Instant now = rt::Clock::now();
        // The roster is due now, or when the pace of the last heal allows it. With the next action
        // 200 ms ahead it waits those 200 ms. An idle wait does not move next_action_at_, so a new
        // roster cuts it short.
        turbo_deadline_ = next_action_at_ && *next_action_at_ > now ? *next_action_at_ : now;
        return;
    }
    const ScopeLists lists = ports_.scope_lists(config_);
    const std::uint64_t now_ms = ports_.now_ms();
    // This is the driver's clock on arrival, not the roster's own at_ms. The same moment then
    // serves every attempt check below.
    tracker_.roster_ms = now_ms;
    const auto candidates = ah::plan_auto_heal(tracker_, roster.players, config_, lists.allowed, lists.blocked);
    // The new plan replaces the queue, so heals left over from an older roster are dropped.
    queue_.clear();
    for (const ah::HealCandidate& candidate : candidates)
    {
        if (std::holds_alternative<ah::AttemptAllowed>(
                ah::check_heal_attempt(tracker_.attempts, roster.at_ms, now_ms, candidate)))
        {
            queue_.push_back(candidate);
        }
    }
    // If the plan came out empty while a refresh is still owed, it is sent now, as no queue step
    // will follow to do it.
    refresh_if_done();
}

void DoctorDriver::on_timer(const rt::StopToken& stop)
{
    if (turbo_ != TurboSlot::Off)
    {
        turbo_tick(stop);
    }
    else
    {
        queue_step(stop);
    }
}

// Spends at most one heal per call and sets the time of the next; the loop comes back for the rest
// of the queue.
void DoctorDriver::queue_step(const rt::StopToken& stop)
{
    // The queue was planned earlier, and replies since then may have changed the tracker. If the
    // first of three queued heals leaves their kind paused for stock, the next call drops the
    // other two here without sending them.
    while (!queue_.empty())
    {
        const ah::HealCandidate& front = queue_.front();
        if (!tracker_.fuse_tripped && config_.auto_grades.contains(front.kind) && !stock_paused(tracker_, front.kind))
        {
            break;
        }
        queue_.pop_front();
    }
    if (queue_.empty())
    {
        // Nothing was sent, so the pace is left as it is.
        refresh_if_done();
        return;
    }
    // Taken off the queue before sending, so a failed heal is not repeated from here; the player
    // returns only through a later roster.
    const ah::HealCandidate candidate = std::move(queue_.front());
    queue_.pop_front();
    auto [reply, answer] = rt::oneshot<player_actions_kinds::HealOutcome>();
    std::optional<std::string> failure;
    if (auto sent = ports_.enqueue(aq::ActionBox{player_actions_kinds::DoctorHeal{
            .target_nick = candidate.nick,
            .reply = std::move(reply),
            .price = 0,
            .trauma = candidate.kind}});
        !sent)
    {
        common::log::error(aq::LOG_TARGET, "{}: enqueue failed: {}", HEAL_LABEL, sent.error());
        failure = fmt::format("{}: failed to enqueue action: {}", HEAL_LABEL, sent.error());
    }
    else
    {
        auto got = answer.recv(stop);
        // A stop ends the step with no verdict and no pacing, since nothing is known about the
        // heal.
        if (!got && got.error() == rt::RecvError::Stopped)
        {
            return;
        }
        // The reply end was given up without an answer. Like a failed enqueue this skips the
        // verdict, so it neither pauses a kind nor counts against one.
        if (!got)
        {
            failure = fmt::format("{}: dispatcher dropped the reply", HEAL_LABEL);
        }
        else
        {
            const Judged judged = judged_of(*got);
            // The clock is read again because the wait for the reply may have taken long.
            const ah::HealVerdict verdict =
                ah::judge_heal_outcome(tracker_, candidate, judged.kind, judged.reason, ports_.now_ms());
            common::log::debug(
                LOG_TARGET,
                "doctor: auto-heal ({}) for {} → {}",
                notices::grade_text(candidate.kind),
                candidate.nick,
                outcome_text(judged));
            if (verdict.pause)
            {
                post_pause_notice(*verdict.pause);
            }
            if (verdict.say)
            {
                say_outcome(candidate, judged.kind, judged.text);
            }
            // Stays set once a single heal asks for it, until the queue has drained.
            post_heal_ = post_heal_ || verdict.refresh;
        }
    }
    if (failure)
    {
        common::log::warn(LOG_TARGET, "doctor: heal enqueue failed: {}", *failure);
    }
    // Counted from the end of the attempt and set after failures too; otherwise a refusing action
    // queue would be tried again without a pause.
    next_action_at_ = rt::Clock::now() + pace();
    refresh_if_done();
}

// Heals at most one candidate from the held roster, then sets its own next deadline. The roster
// stays held, so later ticks go on with it until a newer one replaces it.
void DoctorDriver::turbo_tick(const rt::StopToken& stop)
{
    if (turbo_ != TurboSlot::Holding)
    {
        // With no roster there is nothing to wait for; clearing the deadline keeps the loop from
        // waking again and again.
        turbo_deadline_.reset();
        return;
    }
    const ScopeLists lists = ports_.scope_lists(config_);
    // Planned afresh on every tick, so the scope lists and the marks left by the previous heal
    // take effect at once.
    const auto candidates = ah::plan_auto_heal(tracker_, held_.players, config_, lists.allowed, lists.blocked);
    const std::uint64_t planned_ms = ports_.now_ms();
    std::optional<ah::HealCandidate> choice;
    std::optional<std::uint64_t> choice_try;
    for (const ah::HealCandidate& candidate : candidates)
    {
        const auto check = ah::check_heal_attempt(tracker_.attempts, held_.at_ms, planned_ms, candidate);
        const auto* allowed = std::get_if<ah::AttemptAllowed>(&check);
        if (allowed == nullptr)
        {
            continue;
        }
        // Prefers a candidate never tried, otherwise the one tried longest ago. Last tries of 900,
        // 400 and 700 pick 400; 900, none and 400 pick the second, as an empty choice_try cannot
        // be replaced. Equal times keep the earlier one in the plan.
        if (!choice || (choice_try && (!allowed->last_try_ms || *allowed->last_try_ms < *choice_try)))
        {
            choice = candidate;
            choice_try = allowed->last_try_ms;
        }
    }
    if (!choice)
    {
        // The same roster is looked at again after the idle wait, because attempts refused now may
        // be allowed later.
        turbo_deadline_ = rt::Clock::now() + TURBO_IDLE;
        return;
    }
    const std::chrono::milliseconds heal_pace = pace();
    std::chrono::milliseconds extra{0};
    auto [reply, answer] = rt::oneshot<player_actions_kinds::TurboHealReply>();
    std::optional<std::string> failure;
    std::optional<player_actions_kinds::TurboHealReply> got;
    if (auto sent = ports_.enqueue(aq::ActionBox{player_actions_kinds::DoctorTurbo{
            .target_nick = choice->nick,
            .reply = std::move(reply),
            .trauma = choice->kind}});
        !sent)
    {
        common::log::error(aq::LOG_TARGET, "{}: enqueue failed: {}", TURBO_LABEL, sent.error());
        failure = fmt::format("{}: failed to enqueue action: {}", TURBO_LABEL, sent.error());
    }
    else
    {
        auto received = answer.recv(stop);
        if (!received && received.error() == rt::RecvError::Stopped)
        {
            return;
        }
        if (!received)
        {
            failure = fmt::format("{}: dispatcher dropped the reply", TURBO_LABEL);
        }
        else
        {
            got = std::move(*received);
        }
    }
    if (failure)
    {
        common::log::warn(LOG_TARGET, "doctor: turbo heal enqueue failed: {}", *failure);
    }
    if (got)
    {
        const Judged judged = judged_of(got->outcome);
        const TurboSource source = source_of(got->follow_up);
        const std::uint64_t now_ms = ports_.now_ms();
        const ah::AttemptKey pair{choice->key, choice->kind};
        bool say = false;
        std::optional<ah::HealPause> pause;
        bool judge = false;
        // Turbo has its own rules for the outcomes named here; the others go to the judge shared
        // with the normal mode.
        switch (judged.kind)
        {
            case HealOutcomeKind::Healed:
                // A success shows that this kind can be healed, so its mark goes and the failure
                // count restarts.
                tracker_.paused.erase(choice->kind);
                tracker_.failures = 0;
                tracker_.attempts[pair] = ah::TurboRecord{
                    .battle_since_ms = std::nullopt,
                    .healed = true,
                    .healed_at_ms = now_ms,
                    .last_try_ms = now_ms,
                    .due_ms = 0,
                    .unknown_once = false};
                say = true;
                break;
            case HealOutcomeKind::InBattle:
            {
                tracker_.paused.erase(choice->kind);
                const ah::TurboRecord found = ah::find_turbo_record(tracker_.attempts, *choice);
                // The first battle reply starts the clock and later ones keep its start, so the
                // length of the battle can be measured.
                const std::uint64_t since = found.battle_since_ms.value_or(now_ms);
                // The min gives 0 if the wall clock moved back, where the unsigned subtraction
                // would wrap to a huge number. After 59999 ms in battle the retry comes in 1000
                // ms, from 60000 ms on in 5000 ms.
                const std::uint64_t delay = now_ms - std::min(since, now_ms) >= TURBO_LONG_BATTLE_MS
                                                ? TURBO_LONG_BATTLE_RETRY_MS
                                                : TURBO_BATTLE_RETRY_MS;
                tracker_.attempts[pair] = ah::TurboRecord{
                    .battle_since_ms = since,
                    .healed = false,
                    .healed_at_ms = 0,
                    .last_try_ms = now_ms,
                    .due_ms = now_ms + delay,
                    .unknown_once = false};
                // Said only for the first battle reply, not for each retry.
                say = !found.battle_since_ms;
                break;
            }
            case HealOutcomeKind::Blocked:
                if (source == TurboSource::InventoryRefused)
                {
                    // The count stops at the maximum instead of wrapping to 0. Refusals one to
                    // four add no wait; from the fifth on the extra wait is 5000 ms. A block
                    // leaves no attempt record.
                    tracker_.turbo_refusals += tracker_.turbo_refusals == UINT32_MAX ? 0 : 1;
                    extra =
                        tracker_.turbo_refusals >= TURBO_REFUSALS_SLOW ? TURBO_REFUSED : std::chrono::milliseconds{0};
                }
                else
                {
                    extra = TURBO_BLOCKED;
                }
                break;
            case HealOutcomeKind::Unknown:
            {
                // After a rotated code the unknown result is not held against the pair: no record
                // is written, and unknown_once stays as it was.
                if (source == TurboSource::Rotated)
                {
                    tracker_.paused.erase(choice->kind);
                    break;
                }
                ah::TurboRecord found = ah::find_turbo_record(tracker_.attempts, *choice);
                // One unknown outcome per player and kind is let pass and noted; the next one goes
                // to the shared judge. A healed or in-battle reply writes a fresh record and so
                // clears the note.
                if (found.unknown_once)
                {
                    judge = true;
                    break;
                }
                tracker_.paused.erase(choice->kind);
                found.unknown_once = true;
                found.last_try_ms = now_ms;
                tracker_.attempts[pair] = found;
                break;
            }
            default:
                judge = true;
                break;
        }
        if (judge)
        {
            const ah::HealVerdict verdict =
                ah::judge_heal_outcome(tracker_, *choice, judged.kind, judged.reason, now_ms);
            say = verdict.say;
            pause = verdict.pause;
        }
        // Any reply other than a block ends the run of refusals. A failed enqueue or a lost reply
        // does not get here and leaves the count alone.
        if (judged.kind != HealOutcomeKind::Blocked)
        {
            tracker_.turbo_refusals = 0;
            extra = std::chrono::milliseconds{0};
        }
        common::log::debug(
            LOG_TARGET,
            "doctor: turbo heal ({}) for {} → {} ({})",
            notices::grade_text(choice->kind),
            choice->nick,
            outcome_text(judged),
            source_name(source));
        if (pause)
        {
            post_pause_notice(*pause);
        }
        if (say)
        {
            say_outcome(*choice, judged.kind, judged.text);
        }
    }
    // The longer wait wins; they are not added. A pace of 400 ms with an extra of 1000 ms waits
    // 1000 ms, and with no extra 400 ms.
    next_action_at_ = rt::Clock::now() + std::max(extra, heal_pace);
    // Both are needed: the turbo deadline wakes the loop, while next_action_at_ also holds back a
    // new roster, or the queue once turbo is off.
    turbo_deadline_ = next_action_at_;
}

void DoctorDriver::publish_auto_heal_status()
{
    const std::uint64_t cadence = ah::in_battle_cadence_ms(tracker_);
    if (cadence != last_cadence_)
    {
        // Remembered before the push, so a failing push is logged once per change and not on every
        // pass of the loop.
        last_cadence_ = cadence;
        if (auto pushed = ports_.push_cadence(MODE_IN_BATTLE, cadence); !pushed)
        {
            common::log::warn(LOG_TARGET, "doctor: in-battle retry cadence push failed: {}", pushed.error());
        }
    }
    ah::AutoHealStatus status = ah::auto_heal_status(tracker_);
    // Nothing has been published at first, so the first call always publishes.
    if (published_ && *published_ == status)
    {
        return;
    }
    ports_.publish(status);
    published_ = std::move(status);
}

// Each pass waits, handles one message or one timer call, then publishes what changed. Messages
// that arrive during a heal wait in the channel until its reply has come.
void run_doctor_driver(DoctorPorts ports, rt::Receiver<json> events, rt::StopToken stop)
{
    DoctorDriver driver(std::move(ports));
    common::log::trace(LOG_TARGET, "doctor auto-heal driver started");
    while (!stop.stop_requested())
    {
        // Events are the only source; the deadline and the stop token are passed to the wait
        // separately.
        rt::Waitable* sources[] = {&events.waitable()};
        const rt::WaitOutcome outcome = rt::wait_any(std::span<rt::Waitable* const>(sources), driver.deadline(), stop);
        if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
        {
            return;
        }
        if (outcome.kind == rt::WaitOutcome::Kind::Deadline)
        {
            driver.on_timer(stop);
        }
        else
        {
            auto got = events.try_recv();
            if (!got && got.error() == rt::TryRecvError::Closed)
            {
                common::log::trace(LOG_TARGET, "doctor auto-heal driver: channel closed, exiting");
                return;
            }
            // Woken with nothing to read: wait again, with no status to bring up to date.
            if (!got)
            {
                continue;
            }
            if (auto event = parse_event(*got))
            {
                driver.on_event(*event);
            }
            else
            {
                common::log::warn(LOG_TARGET, "doctor: a message of an unknown shape was dropped");
            }
        }
        driver.publish_auto_heal_status();
    }
}

} // namespace rozuz_ovezoz::plugins::doctor
