/*
 * Holds the code that must know every action kind in full: moving and destroying a whole action,
 * finding its kind, boxing it and sending it. The overloads form a chain: a single kind or a box
 * is turned into a `QueuedAction`, and the overload taking that type does the actual send.
 * Compile-time checks guard the labels and the no-throw moves, and the kind list at the end
 * creates the template code for each kind.
 */
#include "rozuz_ovezoz/engine/queued_variant.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"

namespace rozuz_ovezoz::action_queue
{

namespace
{

// Logs and the busy texts tell kinds apart by their labels, so no two kinds
// of the variant share one.
template <std::size_t... I>
constexpr bool labels_distinct(std::index_sequence<I...>)
{
    constexpr std::array<std::string_view, sizeof...(I)> labels{
        std::variant_alternative_t<I, QueuedActionVariant>::KIND.label...};
    for (std::size_t i = 0; i < labels.size(); ++i)
    {
        // Starting at `i + 1` compares each pair once and never a label with itself. Labels a, b,
        // a fail at `i` = 0, `j` = 2.
        for (std::size_t j = i + 1; j < labels.size(); ++j)
        {
            if (labels[i] == labels[j])
            {
                return false;
            }
        }
    }
    return true;
}

static_assert(labels_distinct(std::make_index_sequence<std::variant_size_v<QueuedActionVariant>>{}));

} // namespace

// The declarations promise no throw; every kind has to keep that promise.
static_assert(std::is_nothrow_move_constructible_v<QueuedActionVariant>);
// Without this check, a kind with a throwing move would still compile and would terminate the
// program when it threw.
static_assert(std::is_nothrow_move_assignable_v<QueuedActionVariant>);

QueuedAction::QueuedAction() = default;
QueuedAction::QueuedAction(QueuedAction&& other) noexcept = default;
QueuedAction& QueuedAction::operator=(QueuedAction&& other) noexcept = default;
QueuedAction::~QueuedAction() = default;

const kinds::ActionKind& kind_of(const QueuedAction& action)
{
    // The result refers to the kind's static `KIND`, so it stays valid after the action is gone.
    return std::visit(
        [](const auto& variant) -> const kinds::ActionKind& { return std::decay_t<decltype(variant)>::KIND; },
        action);
}

std::expected<void, std::string> enqueue_action(const ActionSender& queue, QueuedAction action)
{
    // The action was taken by value, so the caller no longer has it even when the send fails.
    if (!queue.send(std::move(action)))
    {
        return std::unexpected(std::string("action queue send: ") + std::string(rt::SendError::text()));
    }
    return {};
}

// The constraint leaves whole actions to the overload above, which this one calls after wrapping
// the kind.
template <class Kind>

requires(!std::same_as<Kind, QueuedAction>)
    std::expected<void, std::string> enqueue_action(const ActionSender& queue, Kind action)
{
    return enqueue_action(queue, QueuedAction{std::move(action)});
}

template <QueuedKind Kind>
ActionBox::ActionBox(Kind action)
    : action_(new QueuedAction{std::move(action)})
{}

ActionBox::ActionBox(QueuedAction&& action)
    : action_(new QueuedAction{std::move(action)})
{}

ActionBox::operator QueuedAction() &&
{
    // Taking ownership first leaves the box empty, and `held` frees the allocation after its
    // content has been moved out. Converting an emptied box gives a `Noop`.
    const std::unique_ptr<QueuedAction, Release> held = std::move(action_);
    if (!held)
    {
        return QueuedAction{};
    }
    return std::move(*held);
}

// Defined here because deleting needs the complete `QueuedAction`.
void ActionBox::Release::operator()(QueuedAction* action) const noexcept
{
    delete action;
}

std::expected<void, std::string> enqueue_action(const ActionSender& queue, ActionBox action)
{
    return enqueue_action(queue, QueuedAction{std::move(action)});
}

// The templates' bodies are in this file, so each kind has to be instantiated here for senders
// elsewhere to link. No separator is needed, so one macro serves as both `FIRST` and `NEXT`.
#define ROZUZ_OVEZOZ_SEND_KIND(kind)                                                                                   \
    template std::expected<void, std::string> enqueue_action<kind>(const ActionSender&, kind);                         \
    template ActionBox::ActionBox(kind);
ROZUZ_OVEZOZ_QUEUED_KINDS(ROZUZ_OVEZOZ_SEND_KIND, ROZUZ_OVEZOZ_SEND_KIND)
#undef ROZUZ_OVEZOZ_SEND_KIND

} // namespace rozuz_ovezoz::action_queue

namespace rozuz_ovezoz::action_queue::deferred
{

std::uint64_t enqueue_deferred(DeferredQueue& queue, action_queue::QueuedAction action)
{
    // Boxing selects the overload that does the queueing, and its number is returned unchanged.
    return enqueue_deferred(queue, action_queue::ActionBox{std::move(action)});
}

} // namespace rozuz_ovezoz::action_queue::deferred
