// SPDX-License-Identifier: MIT
#include "cli/texts.h"

#include "engine/code_page.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <unordered_map>

// The Japanese catalogue, compiled from po/ja.po by msgfmt and built into the program.
extern const unsigned char morventScanJaMo[];
extern const std::size_t morventScanJaMoSize;

namespace cli {
namespace {

// A gettext catalogue (.mo) read into a table: each source, after its context and a 0x04 when
// it has one, to its translation (the first form of one with plurals, the only one Japanese
// has).
class Catalogue
{
  public:
    Catalogue(const unsigned char *data, std::size_t size) : m_data(data), m_size(size)
    {
        const std::uint32_t magic = word(0);
        if (magic == 0x950412de)
            m_swapped = false;
        else if (magic == 0xde120495)
            m_swapped = true;
        else
            return;
        const std::uint32_t count = word(8);
        const std::uint32_t sources = word(12);
        const std::uint32_t translations = word(16);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string_view source = string(sources + 8 * i);
            const std::string_view translation = string(translations + 8 * i);
            if (source.empty())
                continue; // the header
            // "source\0plural" and "form\0form…": the first of each.
            m_table.emplace(std::string(source.substr(0, source.find('\0'))),
                            std::string(translation.substr(0, translation.find('\0'))));
        }
    }

    const std::string *find(const std::string &key) const
    {
        const auto it = m_table.find(key);
        return it == m_table.end() || it->second.empty() ? nullptr : &it->second;
    }

  private:
    std::uint32_t word(std::size_t at) const
    {
        if (at + 4 > m_size)
            return 0;
        std::uint32_t w = 0;
        std::memcpy(&w, m_data + at, 4);
        return m_swapped ? __builtin_bswap32(w) : w;
    }

    std::string_view string(std::size_t entry) const
    {
        const std::uint32_t length = word(entry);
        const std::uint32_t at = word(entry + 4);
        if (std::size_t(at) + length > m_size)
            return {};
        return {reinterpret_cast<const char *>(m_data) + at, length};
    }

    const unsigned char *m_data;
    std::size_t m_size;
    bool m_swapped = false;
    std::unordered_map<std::string, std::string> m_table;
};

const Catalogue &japanese()
{
    static const Catalogue catalogue(morventScanJaMo, morventScanJaMoSize);
    return catalogue;
}

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

Language languageOfEnvironment()
{
    return languageFor(environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG"),
                       environment("LANGUAGE"));
}

// -1 until the environment is read or a language is set.
std::atomic<int> chosen{-1};

void replaceCount(std::string &text, long long n)
{
    const std::string number = std::to_string(n);
    for (std::size_t at = text.find("%n"); at != std::string::npos;
         at = text.find("%n", at + number.size()))
        text.replace(at, 2, number);
}

const std::string &characterSet()
{
    static const std::string name = engine::CodePage::systemName();
    return name;
}

// The bytes as UTF-8, if they are whole characters of the character set.
bool decoded(iconv_t cd, std::string_view bytes, std::string &out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string buffer(bytes.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char *to = buffer.data();
    std::size_t toLeft = buffer.size();
    if (iconv(cd, &in, &inLeft, &to, &toLeft) == std::size_t(-1) || inLeft != 0)
        return false;
    out.append(buffer.data(), std::size_t(to - buffer.data()));
    return true;
}

} // namespace

Language language()
{
    int now = chosen.load();
    if (now < 0) {
        int expected = -1;
        chosen.compare_exchange_strong(expected, int(languageOfEnvironment()));
        now = chosen.load();
    }
    return Language(now);
}

void useLanguage(Language language)
{
    chosen.store(int(language));
}

Language languageFor(std::string_view lcAll, std::string_view lcMessages, std::string_view lang,
                     std::string_view languages)
{
    const std::string_view locale = !lcAll.empty()        ? lcAll
                                    : !lcMessages.empty() ? lcMessages
                                                          : lang;
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return Language::English;
    // LANGUAGE's first language comes before the locale's, as it does for Qt's programs (the
    // window's too): a list of several is not looked through for one that has a catalogue.
    const std::string_view first = languages.substr(0, languages.find(':'));
    return namesJapanese(first.empty() ? locale : first) ? Language::Japanese : Language::English;
}

bool namesJapanese(std::string_view localeName)
{
    const std::string_view code = localeName.substr(0, localeName.find_first_of("_-.@"));
    return code == "ja" || code == "jpn";
}

engine::Text tr(const char *source, const char *disambiguation, long long n)
{
    std::string text = source;
    if (language() == Language::Japanese) {
        const Catalogue &catalogue = japanese();
        const std::string *found = nullptr;
        // As the catalogue's tools do: a source with a disambiguation that has none of its own
        // takes the translation of the plain source.
        if (disambiguation && *disambiguation)
            found = catalogue.find(std::string(disambiguation) + '\x04' + source);
        if (!found)
            found = catalogue.find(source);
        if (found)
            text = *found;
    }
    if (n >= 0)
        replaceCount(text, n);
    return engine::Text(std::move(text));
}

std::string shownText(std::string_view bytes)
{
    // Most names are ASCII, which every character set of a locale writes as itself.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(bytes);
    const std::string &set = characterSet();
    iconv_t cd = iconv_open("UTF-8", set.c_str());
    const bool open = cd != reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
    std::string out;
    if (open && decoded(cd, bytes, out)) {
        iconv_close(cd);
        return out;
    }
    out.clear();
    // Character by character: a byte that starts none is shown as no character.
    for (std::size_t i = 0; i < bytes.size();) {
        bool taken = false;
        for (std::size_t length = 1; open && length <= 4 && i + length <= bytes.size() && !taken;
             ++length) {
            if (decoded(cd, bytes.substr(i, length), out)) {
                i += length;
                taken = true;
            }
        }
        if (!taken) {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    if (open)
        iconv_close(cd);
    return out;
}

} // namespace cli
