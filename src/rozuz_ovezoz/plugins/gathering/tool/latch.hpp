#pragma once

// The gathering tool latch as the tool equip sees it: whether the
// profession's tool is known to be missing, the wear count of each tool put
// on, and the outcome of every equip with its log line, chat line,
// "gathering:tool" when what the front end shows changed, and the time the
// timer tick may try again.
//
// Three failed equips in a row stop the automatic equip until the settings
// change; a missing tool stops it until the inventory is opened.
//
// Thread: any; the latch's lock is held for one read or change, never while
// an event, a chat line or a file write goes out.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"
#include "rozuz_ovezoz/records/journal.hpp"

namespace rozuz_ovezoz::plugins::gathering::tool
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::gathering_tool";
inline constexpr std::string_view TOOL_EVENT = "gathering:tool";
inline constexpr std::uint32_t FAILURE_LIMIT = 3;
// How long the automatic equip waits after a fight broke into one, and after
// a failed one.
inline constexpr std::uint64_t FIGHT_RETRY_MS = 10'000;
inline constexpr std::uint64_t FAILURE_RETRY_MS = 60'000;

struct ToolLatchPorts
{
    std::shared_ptr<plugins::gathering::push_state::PushState> push_state{};
    rozuz_ovezoz::events::event_sink::SharedEventSink sink{};
    // A client warning line: the absence and the third failure.
    std::function<void(std::string_view)> chat_line{};
    rozuz_ovezoz::records::journal::RecordPorts records{};
    // Wall clock, Unix ms: the retry times are set from it.
    std::function<std::uint64_t()> now_ms{};
};

class ToolLatch final : public kinds::GatheringToolPort
{
public:
    explicit ToolLatch(ToolLatchPorts ports)
        : ports_(std::move(ports))
    {}

    bool tool_missing(kinds::Profession profession) override;
    void record_spent(kinds::Profession profession, std::string_view name, std::string_view uid) override;
    void apply_tool_outcome(kinds::Profession profession, const kinds::ToolEquipOutcome& outcome) override;

private:
    ToolLatchPorts ports_;
};

// "Лесоруб: не удалось надеть инструмент 3 раза подряд (<text>) — «Надевать
// топор» приостановлено до изменения настроек."
[[nodiscard]] std::string failure_chat_text(kinds::Profession profession, std::string_view text);
// "Травник: в рюкзаке нет ни одного серпа из списка — «Надевать серп»
// приостановлено. Снова заработает, когда вы откроете инвентарь или измените
// настройки."
[[nodiscard]] std::string absence_chat_text(kinds::Profession profession);

} // namespace rozuz_ovezoz::plugins::gathering::tool
