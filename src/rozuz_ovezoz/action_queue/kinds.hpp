#pragma once

// What every action kind says of itself, as `static constexpr ActionKind KIND`
// in its struct: the label senders and logs use, the progress text shown
// while it runs (empty: none), and whether it is an excursion kind, which
// leaves the game frame for a while and so waits for the frame to be quiet
// instead of discharging a pending settle. Beside the struct its kinds header
// declares the kind's executor, `void perform(Performer&, Kind&)`, which the
// feature's init defines; the dispatcher finds it by the kind's type.
//
// Pure; any thread.

#include <concepts>
#include <string_view>
#include <type_traits>

namespace rozuz_ovezoz::action_queue
{

// What the dispatcher hands a kind's executor; only the composition root
// (`engine/ports_perform.hpp`) defines it.
struct Performer;

namespace kinds
{

struct ActionKind
{
    std::string_view label;
    std::string_view progress; // empty: no busy period
    bool excursion = false;
};

} // namespace kinds

// A kind as the queue takes it: it says what it is and has its executor.
template <class Kind>
concept HasExecutor = requires(Performer& performer, Kind& action)
{
    perform(performer, action);
};

template <class Kind>
concept DeclaresKind = std::same_as<std::remove_cv_t<decltype(Kind::KIND)>, kinds::ActionKind>;

} // namespace rozuz_ovezoz::action_queue
