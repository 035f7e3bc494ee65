#pragma once

// The chat notices of a batch: chosen system lines, siege announcements and
// the lines addressed to the character go to the player's Telegram chat,
// and the first line addressed to the character raises one notice.
//
// Thread: the caller's (the line pipeline's) task.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"
#include "ruzad_ived/plugins/notifications/settings/notifications.hpp"

namespace rozuz_ovezoz::plugins::chat::notices
{

// A Telegram message: title and body.
using TelegramEntry = std::pair<std::string, std::string>;

struct NoticePorts
{
    std::function<ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings()> telegram_settings{};
    std::function<void(std::string title, std::string body)> forward_to_telegram{};
    // The character's name from the session's nick cookie.
    std::function<std::optional<std::string>()> own_nick{};
    std::function<void(ruzad_ived::plugins::notifications::UserNotice)> notify{};
};

// The entries of the lines addressed to the character (none with `enabled`
// off), titled by channel: "Приват от Ник", "Клан · Ник → вам", ….
[[nodiscard]] std::vector<TelegramEntry> personal_message_entries(
    bool enabled,
    const pipeline::ChatBatch& messages,
    std::string_view own_nick);

// The Telegram entries of a batch, in order: the kind groups, then (unless
// a backlog) the siege announcements and the personal entries.
[[nodiscard]] std::vector<TelegramEntry> telegram_entries(
    const ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings& settings,
    const pipeline::ChatBatch& messages,
    bool backlog,
    const std::optional<std::string>& own_nick);

void forward_chat_to_telegram(const NoticePorts& ports, const pipeline::ChatBatch& messages, bool backlog);
void notify_personal_message(const NoticePorts& ports, const pipeline::ChatBatch& messages, bool backlog);

// Both, in that order: the pipeline's notices step.
void chat_notices(const NoticePorts& ports, const pipeline::ChatBatch& messages, bool backlog);

} // namespace rozuz_ovezoz::plugins::chat::notices
