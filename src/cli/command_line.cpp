// SPDX-License-Identifier: MIT
#include "cli/command_line.h"

#include "cli/arguments.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <map>

namespace cli {
namespace {

QStringList namesOf(const std::vector<std::string> &names)
{
    QStringList out;
    for (const std::string &n : names)
        out << QString::fromStdString(n);
    return out;
}

std::string bytesOf(const QString &text)
{
    return argumentBytes(text).toStdString();
}

std::vector<std::string> bytesOf(const QStringList &texts)
{
    std::vector<std::string> out;
    out.reserve(std::size_t(texts.size()));
    for (const QString &t : texts)
        out.push_back(bytesOf(t));
    return out;
}

QCommandLineOption qtOption(const CommandLineOption &o)
{
    return QCommandLineOption(namesOf(o.names()), QString::fromStdString(o.description()),
                              QString::fromStdString(o.valueName()));
}

CommandLineOption ownOption(const QCommandLineOption &o)
{
    std::vector<std::string> names;
    for (const QString &n : o.names())
        names.push_back(n.toStdString());
    return CommandLineOption(std::move(names), o.description().toStdString(),
                             o.valueName().toStdString());
}

} // namespace

CommandLineOption::CommandLineOption(std::string name, std::string description,
                                     std::string valueName)
    : m_names{std::move(name)}, m_description(std::move(description)),
      m_valueName(std::move(valueName))
{}

CommandLineOption::CommandLineOption(std::vector<std::string> names, std::string description,
                                     std::string valueName)
    : m_names(std::move(names)), m_description(std::move(description)),
      m_valueName(std::move(valueName))
{}

struct CommandLineParser::State
{
    QCommandLineParser parser;
    QStringList arguments;
};

CommandLineParser::CommandLineParser() : m_state(new State) {}

CommandLineParser::~CommandLineParser()
{
    delete m_state;
}

void CommandLineParser::addOption(const CommandLineOption &option)
{
    m_state->parser.addOption(qtOption(option));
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
    return ownOption(m_state->parser.addHelpOption());
}

CommandLineOption CommandLineParser::addVersionOption()
{
    return ownOption(m_state->parser.addVersionOption());
}

bool CommandLineParser::parse(const std::vector<std::string> &arguments)
{
    m_state->arguments.clear();
    for (const std::string &a : arguments)
        m_state->arguments << argumentText(QByteArrayView(a.data(), qsizetype(a.size())));
    return m_state->parser.parse(m_state->arguments);
}

bool CommandLineParser::isSet(const CommandLineOption &option) const
{
    return isSet(option.names().front());
}

bool CommandLineParser::isSet(std::string_view name) const
{
    return m_state->parser.isSet(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

std::string CommandLineParser::value(const CommandLineOption &option) const
{
    return value(option.names().front());
}

std::string CommandLineParser::value(std::string_view name) const
{
    return bytesOf(m_state->parser.value(QString::fromUtf8(name.data(), qsizetype(name.size()))));
}

std::vector<std::string> CommandLineParser::values(const CommandLineOption &option) const
{
    return values(option.names().front());
}

std::vector<std::string> CommandLineParser::values(std::string_view name) const
{
    return bytesOf(m_state->parser.values(QString::fromUtf8(name.data(), qsizetype(name.size()))));
}

std::vector<std::string> CommandLineParser::positionalArguments() const
{
    return bytesOf(m_state->parser.positionalArguments());
}

std::vector<std::string> CommandLineParser::unknownOptionNames() const
{
    std::vector<std::string> out;
    for (const QString &n : m_state->parser.unknownOptionNames())
        out.push_back(n.toStdString());
    return out;
}

std::string CommandLineParser::errorText() const
{
    return parseErrorText(m_state->parser, m_state->arguments).toStdString();
}

} // namespace cli
