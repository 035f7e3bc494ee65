#pragma once

// The siege steps of a sequence: the wait for a siege's announcement (or a
// tower that already takes applications), and the city defence join that
// files the application, switches the step's battle groups on, runs the
// auto-siege and switches the groups off again. The texts and verdicts are
// plain functions below.
//
// Thread: the runner's task; the text functions are pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/request_estimate.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/records/heard.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::auto_siege
{

using sequences::StepOutcome;

// Past `siege_at` + 360 s the step comes too late; past + 300 s it gives up.
inline constexpr std::uint64_t GIVE_UP_AFTER_MS = 300000;
inline constexpr std::uint64_t TOO_LATE_AFTER_MS = 360000;
// The tower is looked at from 30 s after the siege's start, every 30 s.
inline constexpr std::uint64_t PROBE_EVERY_MS = 30000;

// `heard` is the chat's last siege announcement.
[[nodiscard]] StepOutcome await_siege(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::AwaitSiege& step,
    SiegeHeardSlot& heard);
[[nodiscard]] StepOutcome join_city_defence(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::JoinCityDefence& step,
    const plugins::battle::BattleRecord& battle,
    const action_queue::request_estimate::RequestEstimate& estimate);

// The wait's detail: "…: жду объявления, осада через N мин" while the siege
// is ahead (whole minutes, rounded up), "…: жду объявления осады" after.
[[nodiscard]] std::string await_detail(std::string_view name, std::uint64_t siege_at, std::uint64_t now_ms);

// None when joined; else the step's ending for the tower's answer.
[[nodiscard]] std::optional<StepOutcome> join_refusal(const kinds::CitydefJoinReply& reply);

// ", группа боя «A»", ", группы боя «A», «B»", or empty.
[[nodiscard]] std::string groups_part(std::span<const std::string> names);

// "Авто-Осада: заявка принята (…) — защитников N[, ставка B NV][groups]".
[[nodiscard]] std::string joined_line(
    std::string_view name,
    const kinds::CitydefJoined& joined,
    std::span<const std::string> group_names);

// The auto-siege's budget: `limit_nv` cut down to whole thousands, at least 1000.
[[nodiscard]] std::uint64_t budget_of(std::uint64_t limit_nv);

} // namespace rozuz_ovezoz::plugins::auto_siege
