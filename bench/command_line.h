#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string_view>

// The command lines of the benchmark tools: "--name value" options and "--name" switches, any order.
namespace bench {

// One option: its name with the dashes; take gets its value, or nullptr for a switch.
struct Option {
    std::string_view name;
    bool hasValue;
    std::function<void(const char* value)> take;
};

// What a tool prints on a bad command line: its name and its synopsis.
struct Usage {
    const char* program;
    const char* synopsis;

    // Prints why and the synopsis on stderr and ends the process with status 2.
    [[noreturn]] void fail(const char* why) const
    {
        std::fprintf(stderr, "%s: %s\nusage: %s %s\n", program, why, program, synopsis);
        std::exit(2);
    }
};

// Hands every argument to its option; an unknown option or a missing value ends through usage.
inline void parseCommandLine(int argc, char** argv, std::initializer_list<Option> options, const Usage& usage)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const Option* found = nullptr;
        for (const Option& option : options)
            if (option.name == arg)
                found = &option;
        if (!found)
            usage.fail("unknown option");
        if (!found->hasValue) {
            found->take(nullptr);
            continue;
        }
        if (i + 1 >= argc)
            usage.fail("an option lacks its value");
        found->take(argv[++i]);
    }
}

} // namespace bench
