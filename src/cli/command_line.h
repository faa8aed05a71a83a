// SPDX-License-Identifier: MIT
#pragma once

// The command line read into options and positional arguments, as bytes: an argument is
// whatever the shell passed, a name in any character set included. The rules are the common
// ones: --name=value, --name value, -n value, -nvalue, short options packed (-rv), and "--"
// ends the options.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class CommandLineOption
{
  public:
    // An option that takes a value names it with valueName, and has defaultValue when it is
    // not given; a switch has neither.
    explicit CommandLineOption(std::string name, std::string description = {},
                               std::string valueName = {}, std::string defaultValue = {});
    explicit CommandLineOption(std::vector<std::string> names, std::string description = {},
                               std::string valueName = {}, std::string defaultValue = {});

    const std::vector<std::string> &names() const { return m_names; }
    const std::string &description() const { return m_description; }
    const std::string &valueName() const { return m_valueName; }
    const std::string &defaultValue() const { return m_defaultValue; }
    bool takesValue() const { return !m_valueName.empty(); }

  private:
    std::vector<std::string> m_names;
    std::string m_description;
    std::string m_valueName;
    std::string m_defaultValue;
};

class CommandLineParser
{
  public:
    CommandLineParser();
    ~CommandLineParser();
    CommandLineParser(const CommandLineParser &) = delete;
    CommandLineParser &operator=(const CommandLineParser &) = delete;

    void addOption(const CommandLineOption &option);
    void addOptions(std::initializer_list<CommandLineOption> options);
    void addOptions(const std::vector<CommandLineOption> &options);
    // -h and --help; -v and --version.
    CommandLineOption addHelpOption();
    CommandLineOption addVersionOption();

    // The arguments begin with the program's name. False, with errorText() set, when an
    // option is unknown, lacks its value or has one it does not take.
    bool parse(const std::vector<std::string> &arguments);

    bool isSet(const CommandLineOption &option) const;
    bool isSet(std::string_view name) const;
    // The last value given, else the option's default value.
    std::string value(const CommandLineOption &option) const;
    std::string value(std::string_view name) const;
    // The values given, else the option's default value alone (none when it is empty).
    std::vector<std::string> values(const CommandLineOption &option) const;
    std::vector<std::string> values(std::string_view name) const;
    std::vector<std::string> positionalArguments() const;
    // The unknown options, named without their dashes.
    std::vector<std::string> unknownOptionNames() const;
    // What was wrong, in the user's language (UTF-8).
    std::string errorText() const;

  private:
    struct State;
    State *m_state;
};

} // namespace cli
