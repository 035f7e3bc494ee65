#pragma once

// What the client tells the player: the user notices every driver raises,
// their Russian titles and bodies, the sound cue each plays, the seven kinds
// of sound cue, and the character's choice of stored sound files for them
// ("customCues" of the notifications section). Log lines go to the target
// "ruzad_ived::plugins::notifications".
//
// Thread: any; pure but for log lines.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "ruzad_ived/plugins/battle/battle.hpp"
#include "ruzad_ived/plugins/battle/page/opponents.hpp"
#include "ruzad_ived/plugins/fishing/fishing.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"
#include "ruzad_ived/rules/sound_file.hpp"

namespace ruzad_ived::plugins::notifications
{

inline constexpr std::string_view LOG_TARGET = "ruzad_ived::plugins::notifications";

// In this order; the order indexes the cue slots.
enum class SoundCue : std::uint8_t
{
    Private,
    Error,
    Captcha,
    Boss,
    Dig,
    PlantReady,
    Trash,
};

inline constexpr std::size_t SOUND_CUE_COUNT = 7;

// The names, as the settings and the commands write them, in cue order.
inline constexpr std::array<std::string_view, SOUND_CUE_COUNT> SOUND_CUE_NAMES =
    {"private", "error", "captcha", "boss", "dig", "plantReady", "trash"};

// One stored sound file per cue kind; an empty slot plays the built-in sound.
struct CustomCues
{
    std::array<std::optional<rules::sound_file::CueFile>, SOUND_CUE_COUNT> slots{};

    [[nodiscard]] const std::optional<rules::sound_file::CueFile>& operator[](SoundCue cue) const
    {
        return slots[static_cast<std::size_t>(cue)];
    }

    bool operator==(const CustomCues&) const = default;
};

// Reads "customCues" leniently, kind by kind: an object keyed by cue name,
// each entry {"file", "name"} or [file, name]. What cannot be used is logged
// and plays the built-in sound; it never fails.
[[nodiscard]] CustomCues parse_custom_cues(const nlohmann::json& value);

// The cue named exactly so ("plantReady"); none for any other text.
[[nodiscard]] std::optional<SoundCue> sound_cue_named(std::string_view name);

// ---- User notices ----

// In this order; each with the label that titles use.
enum class AutomationLoop : std::uint8_t
{
    Fishing,
    MineDigging,
    Hunt,
    Craft,
    SlotMachine,
    BeltPocket,
    TreasureSearch,
    Islands,
};

[[nodiscard]] std::string_view automation_label(AutomationLoop loop); // "Рыбалка" … "Острова"

enum class CraftStuckReason : std::uint8_t
{
    NoAnswer,
    Rejected,
    CheckingResources,
    Captcha,
    NotOnScreen,
    SessionEnded,
};

// "Крафт: мастерская не отвечает — повторяю попытки" and the like.
[[nodiscard]] std::string_view craft_stuck_text(CraftStuckReason reason);

enum class CraftExhaustion : std::uint8_t
{
    WaitNextCraft,
    WaitNextProcessing,
    PickedOthers,
};

[[nodiscard]] std::string_view craft_exhaustion_text(CraftExhaustion exhaustion);

enum class InjuryGrade : std::uint8_t
{
    Light,
    Medium,
    Heavy,
    Combat,
};

[[nodiscard]] std::string_view injury_word(InjuryGrade grade); // "лёгкая" … "боевая"

// The game chat's channels, in the chat's own order.
enum class ChatChannel : std::uint8_t
{
    Loc,
    Party,
    Clan,
    Whisper,
    Trade,
    System,
    Client,
    Global,
    GlobalWhisper,
    GlobalTrade,
};

namespace automation_stop
{
struct Overweight
{};

struct Captcha
{
    AutomationLoop automation = AutomationLoop::Fishing;
};

struct Other
{
    std::string text{}; // worded by the raiser
    AutomationLoop automation = AutomationLoop::Fishing;
};
} // namespace automation_stop

using AutomationStop = std::variant<automation_stop::Overweight, automation_stop::Captcha, automation_stop::Other>;

namespace notice
{
using battle::page::opponents::OpponentSummary;

struct CaptchaInBattle
{};

struct CaptchaOnRoute
{};

struct BattleStopped
{
    std::optional<OpponentSummary> opponents{};
    plugins::battle::StopReason reason{};
};

struct BossBattle
{
    std::string boss{};
};

struct RouteDone
{};

struct DigSiteFound
{
    std::optional<std::string> place{};
};

struct MovementError
{
    std::string text{};
};

struct ServerUnavailable
{};

struct PassageClosed
{
    std::string island{};
};

struct IslandNeedsHelp
{
    plugins::movement::islands::IslandStopReason reason{};
};

struct CannotLeave
{
    std::string place{};
};

struct ScheduleFired
{
    std::string target{};
};

struct TimedTripSkipped
{};

struct PlantReady
{
    std::string plant{};
    std::string place{};
};

struct CooldownPassed
{
    bool herbs = true; // false: trees
};

struct TrashFound
{
    std::string place{};
};

struct GatheringReset
{
    std::uint64_t cells = 0;
    std::uint64_t timers = 0;
};

struct Overweight
{};

struct AutomationStopped
{
    AutomationStop stop{};
};

struct CraftDone
{
    std::uint32_t count = 0;
    std::optional<CraftExhaustion> exhausted{};
};

struct CraftSequenceDone
{
    std::string name{};
    std::string summary{};
};

struct CraftStuck
{
    CraftStuckReason reason = CraftStuckReason::NoAnswer;
};

struct RestoreElixirsOut
{};

struct HealElixirsOut
{};

struct BlissOut
{
    std::string suffix{}; // a constant of the raiser's; may be empty
};

struct Trauma
{
    InjuryGrade grade = InjuryGrade::Light;
};

struct TimerItemUsed
{
    std::string item{};
};

struct TimerItemMissing
{
    std::string item{};
    bool last_charge_kept = false;
};

struct AbilityFailed
{
    std::string ability{};
};

struct AbilityUnavailable
{
    std::string ability{};
};

struct PotionLimit
{
    std::string potion{};
    std::uint8_t used = 0;
    std::uint8_t wanted = 0;
};

struct TimerLate
{
    std::string timer{};
    std::string lateness{}; // worded by the scheduler
};

struct TimerComplectWorn
{
    std::string complect{};
};

struct TimerFired
{
    std::string subject{};
    std::string detail{};
};

struct TimerComplectMissing
{
    std::string complect{};
};

struct DnvBid
{
    std::uint64_t amount = 0;
    std::uint64_t price = 0;
};

struct SequenceInterrupted
{
    std::string text{};
};

struct SeriesEnded
{
    std::string series{};
    std::string text{};
    bool interrupted = false;
};

struct AutoBuffTrip
{};

struct AutoBuffStopped
{
    std::string text{};
};

struct Reminder
{
    std::string text{};
};

struct CityHallLot
{
    std::string text{};
    std::uint8_t hall = 0; // 1 Форпост, 2 Октал, anything else the plain town hall
};

struct ChatPersonal
{
    std::string sender{};
    std::string text{};
    std::uint64_t more = 0; // further unread messages
    ChatChannel channel = ChatChannel::Loc;
};
} // namespace notice

// The 43 kinds, in this order.
using UserNotice = std::variant<
    notice::CaptchaInBattle,
    notice::CaptchaOnRoute,
    notice::BattleStopped,
    notice::BossBattle,
    notice::RouteDone,
    notice::DigSiteFound,
    notice::MovementError,
    notice::ServerUnavailable,
    notice::PassageClosed,
    notice::IslandNeedsHelp,
    notice::CannotLeave,
    notice::ScheduleFired,
    notice::TimedTripSkipped,
    notice::PlantReady,
    notice::CooldownPassed,
    notice::TrashFound,
    notice::GatheringReset,
    notice::Overweight,
    notice::AutomationStopped,
    notice::CraftDone,
    notice::CraftSequenceDone,
    notice::CraftStuck,
    notice::RestoreElixirsOut,
    notice::HealElixirsOut,
    notice::BlissOut,
    notice::Trauma,
    notice::TimerItemUsed,
    notice::TimerItemMissing,
    notice::AbilityFailed,
    notice::AbilityUnavailable,
    notice::PotionLimit,
    notice::TimerLate,
    notice::TimerComplectWorn,
    notice::TimerFired,
    notice::TimerComplectMissing,
    notice::DnvBid,
    notice::SequenceInterrupted,
    notice::SeriesEnded,
    notice::AutoBuffTrip,
    notice::AutoBuffStopped,
    notice::Reminder,
    notice::CityHallLot,
    notice::ChatPersonal>;

struct NoticeText
{
    std::string title{};
    std::string body{};

    bool operator==(const NoticeText&) const = default;
};

// The popup's (and the Telegram message's) title and body. Never fails.
[[nodiscard]] NoticeText notice_title_body(const UserNotice& notice);

// The key of the settings switch that lets the notice's popup through
// ("captcha", "automationStopped"); none for the one kind that needs no switch
// (an interrupted sequence). The same key names its Telegram switch.
[[nodiscard]] std::optional<std::string_view> notice_kind(const UserNotice& notice);

// The notice's own cue, whatever the settings say; none when it has none.
[[nodiscard]] std::optional<SoundCue> notice_cue_kind(const UserNotice& notice);

// The notice the fishing driver raises when fishing cannot go on.
[[nodiscard]] UserNotice fishing_stop_notice(const plugins::fishing::FishingStopReason& reason);

} // namespace ruzad_ived::plugins::notifications
