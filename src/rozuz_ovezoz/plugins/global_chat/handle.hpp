#pragma once

// The engine's handle of the cross-player chat, built once with the engine:
// the request channel of the commands (its receiver taken once by the
// plugin's init), the settings watch the settings push writes, the published
// state, the chat's own HTTP client, the service's base address and the
// own-card watch.
//
// Thread: any; every mutable member sits behind its own lock or is a
// channel end.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/global_chat/requests.hpp"
#include "rozuz_ovezoz/plugins/global_chat/state.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "runtime/watch.hpp"

namespace rozuz_ovezoz::plugins::global_chat
{

inline constexpr std::string_view RECEIVER_TAKEN = "global chat receiver taken exactly once at init";

struct GlobalChatHandle
{
    explicit GlobalChatHandle(std::string base_address)
        : settings(rt::watch_channel(requests::GlobalChatSettings{}).first)
        , own_card(rt::watch_channel(requests::OwnCard{}).first)
        , base(std::move(base_address))
    {}

    GlobalChatHandle(const GlobalChatHandle&) = delete;
    GlobalChatHandle& operator=(const GlobalChatHandle&) = delete;

    tasks::channels::DriverChannel<requests::GlobalChatRequest> requests{requests::REQUEST_CHANNEL};
    rt::WatchSender<requests::GlobalChatSettings> settings;
    state::StateSlot state{state::GlobalChatState{}};
    // The chat's own client: no egress proxy, never the game's client.
    std::shared_ptr<http::Client> client;
    // Nothing sends on it yet; the driver follows it when something does.
    rt::WatchSender<requests::OwnCard> own_card;
    // Locked as `requests::BASE_SLOT`.
    locks::Mutex<std::string> base;
};

} // namespace rozuz_ovezoz::plugins::global_chat
