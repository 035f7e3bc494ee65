#pragma once

// The one road of every chat line the client learns of: the lines the chat
// frame script brings, and the client's own notices. A batch passes, in
// order: the blocked filter, the history, the loot lines, the battle
// experience lines, the trade lines, the chat notices, the boss attack lines
// and last one "chat:message" to the front end.
//
// Thread: the caller's task; several batches may run at once (each step
// takes its own locks).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/battle_log/journal.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/battle_log.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "ruzad_ived/plugins/battle/exp_match.hpp"
#include "ruzad_ived/plugins/chat/line.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

namespace rozuz_ovezoz::plugins::chat::pipeline
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::chat";
inline constexpr std::string_view LOOT_TARGET = "rozuz_ovezoz::plugins::loot";
inline constexpr std::string_view QUEST_TARGET = "ruzad_ived::plugins::loot::parser";
inline constexpr std::string_view TRADE_TARGET = "rozuz_ovezoz::plugins::trade";
inline constexpr std::string_view EXP_TARGET = "rozuz_ovezoz::plugins::battle_exp";
inline constexpr std::string_view CLAN_WARS_TARGET = "rozuz_ovezoz::plugins::clan_wars";
inline constexpr std::string_view SINK_TARGET = "rozuz_ovezoz::event_sink";

inline constexpr std::uint64_t VERDICT_FRESH_MS = 1'800'000;

using ruzad_ived::plugins::chat::message::ChatMessage;
using ruzad_ived::plugins::chat::message::MsgPart;
using ruzad_ived::plugins::chat::message::SystemKind;
using ChatBatch = std::vector<ChatMessage>;

struct BossVerdict
{
    bool at_war = false;
    std::optional<std::string> clan;
    std::uint64_t resolved_at = 0; // Unix ms
    std::optional<std::string> fight_id{};
};

// The clan-war status of players a boss attacked; the city and clan
// features supply it.
class ClanWarStatus
{
public:
    virtual ~ClanWarStatus() = default;
    // The last verdict on the player, however old.
    [[nodiscard]] virtual std::optional<BossVerdict> verdict(std::string_view nick) = 0;
    // Marks the player as being resolved; false when already marked.
    [[nodiscard]] virtual bool begin_resolution(std::string_view nick) = 0;
    // Starts the resolution, not waited for; it releases the mark itself.
    virtual void resolve(std::string nick) = 0;
    // "boss:clan-status".
    virtual void emit_status(std::string_view nick, const BossVerdict& verdict) = 0;
};

// What the pipeline uses of the engine; built at the composition root,
// faked by tests. Cheap to copy.
struct PipelinePorts
{
    rozuz_ovezoz::records::journal::RecordPorts records{};
    std::shared_ptr<ChatLinesRecord> lines{};
    std::shared_ptr<battle_log::journal::BattleJournalStore> battle_journal{};
    // A member of a section of the active character's (or the global) settings.
    std::function<std::optional<nlohmann::json>(std::string_view, std::string_view)> player_setting{};
    std::function<std::optional<nlohmann::json>(std::string_view, std::string_view)> global_setting{};
    // The server clock's time of day in ms when it is anchored.
    std::function<std::optional<std::uint32_t>()> server_ms_of_day{};
    // The local wall clock, Unix ms (0 before 1970).
    std::function<std::uint64_t()> now_ms{};
    // The battle log driver's experience-cap message.
    std::function<void(battle_log::FightExp)> send_fight_exp{};
    // The Telegram forwarding and personal-message notices of a batch
    // (batch, backlog).
    std::function<void(const ChatBatch&, bool)> chat_notices{};
    // A siege announcement of the game's lines, by siege target (not from a
    // backlog).
    std::function<void(std::uint8_t)> siege_heard{};
    std::shared_ptr<ClanWarStatus> clan_wars{};
};

// What a feature hands to `post_client_chat_line`.
struct ClientLine
{
    std::string text;
    std::optional<std::vector<MsgPart>> parts;
    bool alert = false;
    bool notice = false;
    bool m = false;
    ruzad_ived::plugins::chat::message::ChatChannel ch = ruzad_ived::plugins::chat::message::ChatChannel::Client;
    std::optional<SystemKind> sys;
};

// The server's instant now, from its time of day; none while the clock is
// not anchored.
[[nodiscard]] std::optional<std::uint64_t> server_now(const PipelinePorts& ports);
// The same from the two readings.
[[nodiscard]] std::uint64_t server_now_at(std::uint64_t local_ms, std::uint32_t ms_of_day);

// The system texts of a message: its text parts, or its text when it has none.
[[nodiscard]] std::vector<std::string> system_texts(const ruzad_ived::plugins::chat::message::ChatMessage& message);

// Also notes each siege announcement of a batch that is no backlog.
void process_chat_lines(const PipelinePorts& ports, ChatBatch batch, bool backlog);

// One client line through the pipeline, not a backlog.
void post_client_chat_line(const PipelinePorts& ports, ClientLine line);

// The recognisers, in the pipeline's order.
void record_loot_lines(const PipelinePorts& ports, const ChatBatch& batch);
void record_experience_lines(const PipelinePorts& ports, const ChatBatch& batch, bool backlog);
void record_trade_lines(const PipelinePorts& ports, const ChatBatch& batch);
void check_boss_attack_lines(const PipelinePorts& ports, const ChatBatch& batch);

// Records the outcomes in order: session experience and "battle:exp", the
// experience finding, the summary line, the capped fight's journal entry.
void record_exp_outcomes(
    const PipelinePorts& ports,
    std::vector<ruzad_ived::plugins::battle::exp_match::ExpOutcome> outcomes);

// The attacked player of a boss line ("Случайное событие! … напал на игрока Ник.").
[[nodiscard]] std::optional<std::string> boss_attack_target(std::string_view text);

// The "blocked" list of the character's "player_info" settings, else the
// global one, else nobody.
[[nodiscard]] ruzad_ived::plugins::chat::line::BlockedSet blocked_senders(const PipelinePorts& ports);

// A switch of the chat code: off only when it is the boolean false.
[[nodiscard]] bool switch_on(const std::optional<nlohmann::json>& value);

// Both counters to 0, then "battle:exp" {0, 0, 0}.
void reset_session_xp(const PipelinePorts& ports);

// The fights still waiting for their experience line count with what is
// known of them, and the matching starts empty.
void finish_pending_fights(const PipelinePorts& ports);

// A game session began: the fights of the one before are finished, then
// the session's experience starts at 0.
void begin_session(const PipelinePorts& ports);

} // namespace rozuz_ovezoz::plugins::chat::pipeline
