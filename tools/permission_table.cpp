// Resolves the permission manifests and capabilities under data/permissions
// into the command authority and writes it as C++ (the definition of
// authority_table::resolved_table), so that the client carries the resolved
// table and never the manifests.
//
//   keldmark_permission_table --manifests M.json --capabilities C.json --out table.cpp

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/commands/permission_manifests.hpp"
#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "cpp_literal.hpp"

namespace
{

namespace authority = keldmark_lib::commands::authority;
namespace manifests = keldmark_lib::commands::permission_manifests;

// A string_view need not end in a null character, so the length is passed along with the pointer.
[[noreturn]] void fail(std::string_view message)
{
    std::fprintf(stderr, "keldmark_permission_table: %.*s\n", static_cast<int>(message.size()), message.data());
    std::exit(1);
}

// Reads a whole input file or ends the program. A file over the limit is refused outright, so a
// cut-off part of it never reaches the JSON readers.
std::string read(const std::string& path)
{
    auto file = common::bounded_read::read_file_bounded(path, manifests::MAX_DATA_BYTES);
    if (!file)
    {
        fail(fmt::format("{}: {}", path, file.error().message()));
    }
    if (file->exceeds)
    {
        fail(fmt::format("{}: larger than {} bytes", path, manifests::MAX_DATA_BYTES));
    }
    return std::move(file->bytes);
}

using keldmark_tools::cpp_literal;

// Writes a braced C++ initializer with the texts in their given order; an empty vector gives {},
// which is still a valid initializer.
std::string list(const std::vector<std::string>& texts)
{
    std::string out = "{";
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        out += (i == 0 ? "" : ", ") + cpp_literal(texts[i]);
    }
    return out + "}";
}

// Doubled braces are fmt's escape for a literal brace. The generated code uses designated
// initializers, which C++ accepts only in declaration order, so the fields here must follow the
// order in AllowEntry. A scope of 7 is written as 7u, an absent one as std::nullopt.
std::string entry(const authority::AllowEntry& entry)
{
    return fmt::format(
        "AllowEntry{{.windows = {}, .webviews = {}, .local = {}, .scope = {}}}",
        list(entry.windows),
        list(entry.webviews),
        entry.local ? "true" : "false",
        entry.scope ? fmt::format("{}u", *entry.scope) : std::string("std::nullopt"));
}

// Each value goes out as its JSON text inside a C++ literal, wrapped in a parse call. The
// generated function therefore parses these texts when it runs, not when it is compiled.
std::string values(const std::vector<nlohmann::json>& values)
{
    std::string out = "{";
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        out += (i == 0 ? "" : ", ") + fmt::format("nlohmann::json::parse({})", cpp_literal(values[i].dump()));
    }
    return out + "}";
}

std::string scope(const authority::ScopeValues& scope)
{
    return fmt::format("ScopeValues{{.allow = {}, .deny = {}}}", values(scope.allow), values(scope.deny));
}

std::string source(const authority::CommandAuthority& table)
{
    // The using lines let the initializers from entry() and scope() name AllowEntry and
    // ScopeValues without a namespace.
    std::string out = "// Written by tools/permission_table from data/permissions; edit the data, not this file.\n"
                      "#include \"app/commands/authority_table.hpp\"\n\n"
                      "namespace keldmark_lib::commands::authority_table\n{\n\n"
                      "using authority::AllowEntry;\nusing authority::ScopeValues;\n\n"
                      "authority::CommandAuthority resolved_table()\n{\n    authority::CommandAuthority out;\n";
    // The strings are also the member names written into the output, so they must match the
    // members of CommandAuthority. An entry under key k in denied becomes
    // out.denied["k"].push_back(...), one line per entry in its original order; a key with no
    // entries writes no line.
    for (const auto& [name, map] : {std::pair{"allowed", &table.allowed}, std::pair{"denied", &table.denied}})
    {
        for (const auto& [key, entries] : *map)
        {
            for (const auto& one : entries)
            {
                out += fmt::format("    out.{}[{}].push_back({});\n", name, cpp_literal(key), entry(one));
            }
        }
    }
    for (const auto& [number, values] : table.command_scopes)
    {
        out += fmt::format("    out.command_scopes[{}u] = {};\n", number, scope(values));
    }
    for (const auto& [facility, values] : table.global_scopes)
    {
        out += fmt::format("    out.global_scopes[{}] = {};\n", cpp_literal(facility), scope(values));
    }
    return out + "    return out;\n}\n\n} // namespace keldmark_lib::commands::authority_table\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::string manifests_path;
    std::string capabilities_path;
    std::string out;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string_view flag = argv[i];
        if (flag == "--manifests")
            manifests_path = argv[i + 1];
        else if (flag == "--capabilities")
            capabilities_path = argv[i + 1];
        else if (flag == "--out")
            out = argv[i + 1];
        else
            fail("unknown option " + std::string(flag));
    }
    // Complete pairs leave argc odd, so an even argc means a flag without its value, which the
    // loop above passed over.
    if (manifests_path.empty() || capabilities_path.empty() || out.empty() || argc % 2 == 0)
    {
        fail("usage: --manifests M.json --capabilities C.json --out table.cpp");
    }
    // read() ends the program itself when the file cannot be read, so the error handled here
    // concerns the content of the manifests.
    auto read_manifests = manifests::read_manifests(read(manifests_path));
    if (!read_manifests)
    {
        fail(fmt::format("{}: {}", manifests_path, read_manifests.error()));
    }
    auto read_capabilities = manifests::read_capabilities(read(capabilities_path));
    if (!read_capabilities)
    {
        fail(fmt::format("{}: {}", capabilities_path, read_capabilities.error()));
    }
    auto table = manifests::resolve(*read_manifests, *read_capabilities);
    if (!table)
    {
        // No path is put in front, unlike above, because resolving draws on both inputs.
        fail(table.error());
    }
    // Writing comes last, after both inputs have been read and resolved, so an error in either
    // leaves an existing output file as it was.
    if (auto written = common::atomic_file::write_file_atomic(out, source(*table)); !written)
    {
        fail(written.error().text());
    }
    return 0;
}
