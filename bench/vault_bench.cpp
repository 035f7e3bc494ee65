// The cost of an unlock is the master-password key derivation; it runs on the
// blocking pool, so the pool hop is measured with it. Opening and saving a
// vault file with the scrypt work factor at 0 should cost next to nothing
// beside it.

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/commands/command.hpp"
#include "app/vault/vault.hpp"

namespace
{

using namespace keldmark_lib::vault;

void derive_vault_key_on_the_blocking_pool(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto key =
            keldmark_lib::commands::command::run_blocking([] { return derive_vault_key("correct horse battery"); });
        if (!key || !*key)
        {
            state.SkipWithError("derivation failed");
            return;
        }
        benchmark::DoNotOptimize(key->value().data());
    }
}

BENCHMARK(derive_vault_key_on_the_blocking_pool)->Unit(benchmark::kMillisecond);

void save_and_open_a_vault_file(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("keldmark-vault-bench-" + std::to_string(::getpid()));
    const SecretBytes key = SecretBytes::copy_of(std::string(KEY_SIZE, 'k'));
    auto store = open_vault_store(folder / "vault.hold", key.bytes(), {});
    if (!store)
    {
        state.SkipWithError("open failed");
        return;
    }
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i)
    {
        const std::string id = "x" + std::to_string(i);
        const std::string record =
            R"({"nick":"Охотник)" + std::to_string(i) + R"(","password":"p4ssw0rd-long-enough"})";
        store->records().insert(
            {reinterpret_cast<const std::uint8_t*>(id.data()), id.size()},
            {reinterpret_cast<const std::uint8_t*>(record.data()), record.size()});
    }
    for (auto _ : state)
    {
        if (!save_vault_store(*store) || !open_vault_store(folder / "vault.hold", key.bytes(), {}))
        {
            state.SkipWithError("save or open failed");
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(save_and_open_a_vault_file)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
