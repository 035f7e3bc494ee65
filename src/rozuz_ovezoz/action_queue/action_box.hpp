#pragma once

// One action of any kind, for ports that take whichever kind the driver
// builds: the kind goes into a `QueuedAction` on the heap where the variant
// is known (engine/queued_variant.cpp), so a driver that builds `ActionBox{SomeKind{...}}`
// needs its kind's header only, and a change to another feature's kinds does
// not reach it. The code that knows the variant takes the action back out
// (`QueuedAction{std::move(box)}`) or sends the box as it is.
//
// Thread: any; a box is moved, never shared.

#include <concepts>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "rozuz_ovezoz/action_queue/queued_action_fwd.hpp"

namespace rozuz_ovezoz::action_queue
{

// A kind of the variant: each says what it is.
template <class Kind>
concept QueuedKind = DeclaresKind<Kind>;

class ActionBox
{
public:
    // Defined for every kind in engine/queued_variant.cpp.
    template <QueuedKind Kind>
    ActionBox(Kind action); // NOLINT(google-explicit-constructor): ports take kinds as they are built

    // For code that has the variant, which builds the whole action itself.
    explicit ActionBox(QueuedAction&& action);

    ActionBox(ActionBox&&) noexcept = default;
    ActionBox& operator=(ActionBox&&) noexcept = default;
    ~ActionBox() = default;

    // Hands the action on and leaves the box empty; an empty box (one moved
    // from, or taken from before) gives a `Noop`.
    operator QueuedAction() &&; // NOLINT(google-explicit-constructor): the variant's side takes the box for an action

    // The action held, for code that has the variant and looks without taking;
    // none for an empty box.
    [[nodiscard]] const QueuedAction* get() const noexcept
    {
        return action_.get();
    }

private:
    struct Release
    {
        void operator()(QueuedAction* action) const noexcept;
    };

    std::unique_ptr<QueuedAction, Release> action_;
};

// `enqueue_action` for a boxed action, the same errors.
[[nodiscard]] std::expected<void, std::string> enqueue_action(const ActionSender& queue, ActionBox action);

} // namespace rozuz_ovezoz::action_queue
