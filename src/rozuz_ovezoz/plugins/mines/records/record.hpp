#pragma once

// The mine walker's record in the engine context: its channel, its phase and
// view for the idle checks, the last mine page and the count of steps.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/mines/records/view.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/stores/driver_states.hpp"
#include "rozuz_ovezoz/tasks/state_answers.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace rozuz_ovezoz::plugins::mines::record
{

inline constexpr std::string_view MINE_STATE_SLOT = "mine_state";
inline constexpr std::string_view MINE_PAGE_SLOT = "mine_page";

struct MineRecord
{
    tasks::channels::DriverChannel<ruzad_ived::plugins::mines::driver::MineEvent> events{"mine event"};
    // The walker's phase, for the idle checks; written with `view`.
    locks::RwLock<stores::driver_states::MineState> state;
    locks::RwLock<rozuz_ovezoz::plugins::mines::view::MineStateView> view;
    // The walk commands' asks for the walker's state after their request.
    tasks::state_answers::StateAnswers<rozuz_ovezoz::plugins::mines::view::MineStateView> answers;
    // The last mine page; none before the first one.
    locks::RwLock<std::optional<ruzad_ived::plugins::mines::parser::MinePage>> page;
    // Mine steps and digs answered since the engine started; wraps.
    std::atomic<std::uint32_t> steps{0};
};

// The write guard of the mine page slot; a writer holds it only for its
// change and the copy it announces after letting go.
[[nodiscard]] inline locks::WriteGuard<std::optional<ruzad_ived::plugins::mines::parser::MinePage>> lock_mine_page(
    MineRecord& mine)
{
    return locks::write_named(mine.page, MINE_PAGE_SLOT);
}

} // namespace rozuz_ovezoz::plugins::mines::record
