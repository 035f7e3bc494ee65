/*
 * Gives libcurl an allocator that overwrites each block before freeing it, and holds the larger
 * bodies of the handle wrappers. ensure_global_init installs the allocator through curl's global
 * init, so it has to run before curl hands out its first memory; parse calls it itself. parse
 * yields an owning URL handle, whose raw pointer get_part can then read part by part.
 */
#include "rozuz_ovezoz/http/curl_handle.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <malloc.h>

#include "common/secret_wipe.hpp"

namespace rozuz_ovezoz::http::curl_handle
{

namespace
{

// curl's memory, wiped when curl lets it go: its buffers carry the proxy
// password, the SOCKS handshake and the login form.
void wiping_free(void* data)
{
    if (data != nullptr)
    {
        // curl passes no size, so the allocator is asked; its answer also covers the slack past
        // the requested bytes, which wiping_realloc lets curl use.
        common::secret_wipe::wipe_bytes(data, malloc_usable_size(data));
        std::free(data);
    }
}

void* wiping_realloc(void* data, std::size_t size)
{
    if (data == nullptr)
    {
        return std::malloc(size);
    }
    if (size == 0)
    {
        wiping_free(data);
        return nullptr;
    }
    // A block with room enough stays where it is: nothing is left behind.
    const std::size_t room = malloc_usable_size(data);
    if (size <= room)
    {
        return data;
    }
    void* grown = std::malloc(size);
    if (grown == nullptr)
    {
        return nullptr;
    }
    // size exceeds room here, so 24 usable bytes grown to 100 are copied whole.
    std::memcpy(grown, data, room);
    wiping_free(data);
    return grown;
}

char* wiping_strdup(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
    {
        std::memcpy(copy, text, size);
    }
    return copy;
}

void* plain_malloc(std::size_t size)
{
    return std::malloc(size);
}

void* plain_calloc(std::size_t count, std::size_t size)
{
    return std::calloc(count, size);
}

} // namespace

void ensure_global_init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init_mem(
            CURL_GLOBAL_DEFAULT,
            &plain_malloc,
            &wiping_free,
            &wiping_realloc,
            &wiping_strdup,
            &plain_calloc);
    });
}

bool Slist::append(const std::string& line)
{
    curl_slist* grown = curl_slist_append(head_, line.c_str());
    if (grown == nullptr)
    {
        return false;
    }
    // A failed append leaves the old list intact, so head_ changes only on success and still owns
    // the earlier lines.
    head_ = grown;
    return true;
}

std::expected<Url, std::string> parse(const std::string& url, unsigned flags)
{
    ensure_global_init();
    Url handle(curl_url());
    if (!handle)
    {
        return std::unexpected("out of memory");
    }
    CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), flags);
    if (rc != CURLUE_OK)
    {
        return std::unexpected(curl_url_strerror(rc));
    }
    return handle;
}

bool get_part(CURLU* url, CURLUPart part, std::string& out, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr)
    {
        return false;
    }
    out = text;
    // The text came from curl's allocator, so it goes back through curl_free and not std::free.
    curl_free(text);
    return true;
}

} // namespace rozuz_ovezoz::http::curl_handle
