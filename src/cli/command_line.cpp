// SPDX-License-Identifier: MIT
#include "cli/command_line.h"

#include "cli/texts.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace cli {
namespace {

// The length of the character that starts at i: a whole UTF-8 sequence, else one byte.
std::size_t characterAt(std::string_view text, std::size_t i)
{
    // Bytes below 0xC2 are ASCII, stray continuation bytes or leads that UTF-8 never uses, and
    // from 0xF5 up no sequence can start. All of these count as one byte.
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0xC2   ? 1
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 1;
    // A sequence cut off by the end of the text counts as one byte, so callers that add the length
    // never step past the end.
    if (i + length > text.size())
        return 1;
    // Every following byte must be a continuation byte (10xxxxxx). A Latin-1 0xE9 before "ab" is
    // therefore one byte and does not swallow the letters.
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

std::size_t characterCount(std::string_view text)
{
    // characterAt returns at least 1, so the loop always ends, even on bytes that are not UTF-8.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += characterAt(text, i))
        ++count;
    return count;
}

std::string joined(const std::vector<std::string> &items, std::string_view between)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += between;
        out += items[i];
    }
    return out;
}

std::string shownList(const std::vector<std::string> &items, std::string_view between)
{
    std::vector<std::string> shown;
    shown.reserve(items.size());
    for (const std::string &item : items)
        shown.push_back(shownText(item));
    return joined(shown, between);
}

} // namespace

CommandLineOption::CommandLineOption(std::string name, std::string description,
                                     std::string valueName, std::string defaultValue)
    : m_names{std::move(name)}, m_description(std::move(description)),
      m_valueName(std::move(valueName)), m_defaultValue(std::move(defaultValue))
{}

CommandLineOption::CommandLineOption(std::vector<std::string> names, std::string description,
                                     std::string valueName, std::string defaultValue)
    : m_names(std::move(names)), m_description(std::move(description)),
      m_valueName(std::move(valueName)), m_defaultValue(std::move(defaultValue))
{}

struct CommandLineParser::State
{
    // An option's index here is its place; byName and values both refer to it, so options are only
    // ever appended.
    std::vector<CommandLineOption> options;
    // Each name of each option, to the option's place in options.
    std::map<std::string, std::size_t, std::less<>> byName;

    // What the last parse found.
    std::vector<std::string> arguments;
    std::vector<std::string> found; // the names given, as given
    std::vector<std::string> unknown;
    // One list per option, at the same index as in options. parse() sizes it, so it is shorter
    // than options before the first parse or when options were added since.
    std::vector<std::vector<std::string>> values;
    std::vector<std::string> positional;
    std::string error; // a value missing or not taken: the last such error

    // Null when no option has the name. The pointer leads into the map's own node, which stays put
    // when other names are added.
    const std::size_t *placeOf(std::string_view name) const
    {
        const auto it = byName.find(name);
        return it == byName.end() ? nullptr : &it->second;
    }

    bool takesValue(std::string_view name) const
    {
        const std::size_t *place = placeOf(name);
        return place && options[*place].takesValue();
    }

    // Files the name under found or unknown, once for each time it was given.
    bool registerName(const std::string &name)
    {
        if (placeOf(name)) {
            found.push_back(name);
            return true;
        }
        unknown.push_back(name);
        return false;
    }

    // The value of the option just named by argument: after its '=', else the next argument.
    // A switch takes none. False, with the error set, when that is not so.
    bool readValue(std::string_view name, const std::string &argument, std::size_t &next)
    {
        // An unknown name is already recorded by registerName and has no value to look for.
        // readShort depends on this, since its last name may be unknown.
        const std::size_t *place = placeOf(name);
        if (!place)
            return true;
        // The first '=' divides name and value, so "--name=a=b" gives the value "a=b".
        const std::size_t assign = argument.find('=');
        if (options[*place].takesValue()) {
            if (assign != std::string::npos) {
                values[*place].push_back(argument.substr(assign + 1));
                return true;
            }
            // next is parse()'s own loop index. Moving it on here ends that loop, as no argument
            // is left.
            if (next + 1 >= arguments.size()) {
                error = tr("Missing value after '%1'.").arg(shownText(argument));
                ++next;
                return false;
            }
            // The next argument is taken whatever it looks like, a leading dash included, and the
            // index moves on so that parse() does not read it again as an option.
            values[*place].push_back(arguments[++next]);
            return true;
        }
        if (assign != std::string::npos) {
            error = tr("Unexpected value after '%1'.").arg(shownText(argument.substr(0, assign)));
            return false;
        }
        return true;
    }

    // -abc: each character an option, until one that takes a value, which takes the rest
    // (after a '=', if one follows it) or else the next argument.
    bool readShort(const std::string &argument, std::size_t &next)
    {
        bool ok = true;
        // Declared outside the loop because readValue needs the last name read after the loop has
        // ended.
        std::string name;
        bool valueFound = false;
        // Where r is a switch and n takes a value, "-rn5" registers both and gives n "5". In "-rn"
        // nothing follows n, so readValue fetches the next argument.
        for (std::size_t pos = 1; pos < argument.size();) {
            const std::size_t length = characterAt(argument, pos);
            name = argument.substr(pos, length);
            pos += length;
            if (!registerName(name)) {
                ok = false;
                continue;
            }
            if (takesValue(name)) {
                if (pos < argument.size()) {
                    // "-n5" and "-n=5" both give "5"; "-n=" gives an empty value, which still
                    // counts as given.
                    if (argument[pos] == '=')
                        ++pos;
                    values[*placeOf(name)].push_back(argument.substr(pos));
                    valueFound = true;
                }
                break;
            }
            // Stops at a '=' after a switch, so that it is not read as an option's name; readValue
            // then reports the unexpected value.
            if (pos < argument.size() && argument[pos] == '=')
                break;
        }
        // Skipped when the value was already taken from this argument, or a second one would be
        // read from the next.
        if (!valueFound && !readValue(name, argument, next))
            ok = false;
        return ok;
    }

    // The error in the parser's own words, the unknown options named without their dashes.
    std::string plainError() const
    {
        if (!error.empty())
            return error;
        if (unknown.size() == 1)
            return tr("Unknown option '%1'.").arg(shownText(unknown.front()));
        if (unknown.size() > 1)
            return tr("Unknown options: %1.").arg(shownList(unknown, ", "));
        return {};
    }
};

// The parser owns its State; copying is deleted, so the destructor frees it exactly once.
CommandLineParser::CommandLineParser() : m_state(new State) {}

CommandLineParser::~CommandLineParser()
{
    delete m_state;
}

void CommandLineParser::addOption(const CommandLineOption &option)
{
    // Taken before the push, so it is the index the new option is about to get.
    const std::size_t place = m_state->options.size();
    m_state->options.push_back(option);
    // emplace leaves an existing entry alone: a name used by two options stays with the one added
    // first.
    for (const std::string &name : option.names())
        m_state->byName.emplace(name, place);
}

void CommandLineParser::addOptions(std::initializer_list<CommandLineOption> options)
{
    for (const CommandLineOption &o : options)
        addOption(o);
}

void CommandLineParser::addOptions(const std::vector<CommandLineOption> &options)
{
    for (const CommandLineOption &o : options)
        addOption(o);
}

CommandLineOption CommandLineParser::addHelpOption()
{
    CommandLineOption help(std::vector<std::string>{"h", "help"},
                           tr("Displays help on commandline options."));
    addOption(help);
    addOption(CommandLineOption("help-all", tr("Displays help including Qt specific options.")));
    // The caller gets a copy, which works for isSet() because options are looked up by name and
    // not by identity.
    return help;
}

CommandLineOption CommandLineParser::addVersionOption()
{
    CommandLineOption version(std::vector<std::string>{"v", "version"},
                              tr("Displays version information."));
    addOption(version);
    return version;
}

bool CommandLineParser::parse(const std::vector<std::string> &arguments)
{
    State &s = *m_state;
    // Kept as a copy, because readValue reads on through it and errorText() searches it after the
    // parse.
    s.arguments = arguments;
    s.found.clear();
    s.unknown.clear();
    // One empty list for each option known by now, so options must be added before parse() for
    // their values to have a place.
    s.values.assign(s.options.size(), {});
    s.positional.clear();
    s.error.clear();
    if (arguments.empty())
        return false;
    bool ok = true;
    bool onlyPositional = false;
    // The program's name first.
    for (std::size_t i = 1; i < s.arguments.size(); ++i) {
        const std::string &argument = s.arguments[i];
        // A lone "-" and an empty argument are positional, and so is everything after "--".
        if (onlyPositional || argument.size() < 2 || argument[0] != '-') {
            s.positional.push_back(argument);
        } else if (argument[1] == '-') {
            if (argument.size() == 2) {
                onlyPositional = true;
                continue;
            }
            // "--name=value" finds '=' at 6 and takes 4 characters. Without a '=' the count stays
            // huge and substr takes all that is left.
            const std::string name = argument.substr(2, argument.find('=') - 2);
            // An unknown name stops the test before readValue, so the argument after it is read on
            // its own. The loop goes on after an error, which lets errorText() list every unknown
            // option.
            if (!s.registerName(name) || !s.readValue(name, argument, i))
                ok = false;
        } else if (!s.readShort(argument, i)) {
            ok = false;
        }
    }
    return ok;
}

bool CommandLineParser::isSet(const CommandLineOption &option) const
{
    // An option must have at least one name, as front() needs one.
    return isSet(option.names().front());
}

bool CommandLineParser::isSet(std::string_view name) const
{
    const std::size_t *place = m_state->placeOf(name);
    if (!place)
        return std::find(m_state->found.begin(), m_state->found.end(), name) !=
               m_state->found.end();
    // Any alias answers for the option: after "-h", isSet("help") is true.
    const std::vector<std::string> &aliases = m_state->options[*place].names();
    return std::any_of(m_state->found.begin(), m_state->found.end(), [&](const std::string &f) {
        return std::find(aliases.begin(), aliases.end(), f) != aliases.end();
    });
}

std::string CommandLineParser::value(const CommandLineOption &option) const
{
    return value(option.names().front());
}

std::string CommandLineParser::value(std::string_view name) const
{
    const std::vector<std::string> all = values(name);
    return all.empty() ? std::string() : all.back();
}

std::vector<std::string> CommandLineParser::values(const CommandLineOption &option) const
{
    return values(option.names().front());
}

std::vector<std::string> CommandLineParser::values(std::string_view name) const
{
    const std::size_t *place = m_state->placeOf(name);
    if (!place)
        return {};
    // The size check covers options that the last parse did not know, and a parser that has not
    // parsed yet; both fall through to the default.
    if (*place < m_state->values.size() && !m_state->values[*place].empty())
        return m_state->values[*place];
    const std::string &byDefault = m_state->options[*place].defaultValue();
    return byDefault.empty() ? std::vector<std::string>{} : std::vector<std::string>{byDefault};
}

std::vector<std::string> CommandLineParser::positionalArguments() const
{
    return m_state->positional;
}

std::vector<std::string> CommandLineParser::unknownOptionNames() const
{
    return m_state->unknown;
}

std::string CommandLineParser::errorText() const
{
    const State &s = *m_state;
    // The catalogue names an unknown option as it was typed (--bogus, -x); without it the
    // parser's own words name it without its dashes.
    const char *source = s.unknown.size() == 1 ? "Unknown option '%1'." : "Unknown options: %1.";
    // tr giving back the source text itself is taken as no translation, and plainError() answers
    // instead.
    const engine::Text own = tr(source, "an option as it was typed");
    if (s.unknown.empty() || own.str() == source)
        return s.plainError();
    std::vector<std::string> typed;
    // Unknown names are stored without dashes, so the dashes are worked out again here. More than
    // one character means a long option. A single one was long only if "--x" or "--x=..." stands
    // among the arguments. Characters are counted, not bytes, so a two-byte letter after one dash
    // keeps its single dash.
    for (const std::string &name : s.unknown) {
        const std::string asLong = "--" + name;
        const bool wasLong =
            characterCount(name) > 1 ||
            std::any_of(s.arguments.begin(), s.arguments.end(), [&](const std::string &a) {
                // rfind from position 0 can match only at the start, so this tests for a prefix.
                return a == asLong || a.rfind(asLong + '=', 0) == 0;
            });
        typed.push_back(wasLong ? asLong : '-' + name);
    }
    return own.arg(shownList(typed, tr(", ", "between the items of a list").str()));
}

} // namespace cli
