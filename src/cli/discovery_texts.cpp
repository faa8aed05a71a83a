// SPDX-License-Identifier: MIT
#include "cli/discovery_texts.h"

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "cli/texts.h"
#include "engine/conversions.h"
#include "engine/frame_list.h"
#include "engine/paths.h"
#include "engine/tile_name.h"

#include <algorithm>
#include <cstdio>

namespace cli {

// Turns the values of a series into the short strings that discovery prints, keeping no state
// between calls. The functions that cut, shortened and tilesText, add items while they fit and
// count down those left, then end with that count as grouped writes it. Names go through joined
// first and quotedName after, so that the folder's bytes are escaped too. Padding rests on
// columnsOf, which measures columns where the cuts measure bytes.
std::string grouped(std::int64_t number)
{
    return engine::groupedNumber(number);
}

std::string shortened(const engine::FrameSet &missing, std::size_t width)
{
    std::string shown;
    std::int64_t left = missing.size();
    engine::FrameList list(shown);
    // Run by run, and a stepped run number by number, until the line is full.
    for (const engine::FrameSet::Run &r : missing.runs()) {
        // Both ends count: a run from 1 to 10 by 3 gives 9 / 3 + 1 = 4 frames.
        const std::int64_t count = (std::int64_t(r.last) - r.first) / r.step + 1;
        if (r.step == 1) {
            const std::string before = shown;
            list.addRun(r.first, r.last);
            // The list writes into shown, so it is finished before the length is measured.
            list.finish();
            if (shown.size() > width) {
                // A run of step 1 goes in whole or not at all; its frames stay in left.
                shown = before;
                break;
            }
            left -= count;
            continue;
        }
        bool full = false;
        // 64 bits, so that stepping past a last frame near the 32-bit limit cannot overflow.
        for (std::int64_t n = r.first; n <= r.last && !full; n += r.step) {
            const std::string before = shown;
            list.add(std::int32_t(n));
            list.finish();
            full = shown.size() > width;
            if (full)
                shown = before;
            else
                --left;
        }
        if (full)
            break;
    }
    if (left == 0)
        return shown;
    return (shown.empty() ? std::string() : shown + ",") + "… (+" + grouped(left) + ")";
}

std::string tilesText(const engine::FoundSeries &s, std::size_t width)
{
    std::string shown;
    std::int64_t left = s.present();
    for (const std::int32_t t : s.numbers) {
        const std::string one = std::to_string(t) + " (" + std::to_string(engine::udimU(t)) + ',' +
                                std::to_string(engine::udimV(t)) + ')';
        // The 2 is the separator. The first tile is written whatever its length. At width 60,
        // tiles of 10 bytes stop after five: 58 bytes, and a sixth would make 70.
        if (!shown.empty() && shown.size() + 2 + one.size() > width)
            break;
        shown += (shown.empty() ? "" : ", ") + one;
        --left;
    }
    return left == 0 ? shown : shown + ", … (+" + grouped(left) + ")";
}

std::string spanOf(const engine::FrameSet &range)
{
    if (range.isEmpty())
        return "-";
    return std::to_string(range.first()) + '-' + std::to_string(range.last());
}

std::string quotedName(std::string_view name)
{
    const auto control = [](char c) {
        // Without the cast, bytes of UTF-8 would be negative where char is signed, and pass for
        // control characters.
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
    };
    if (std::none_of(name.begin(), name.end(), control))
        return std::string(name);
    std::string out = "$'";
    for (char c : name) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (control(c)) {
                char octal[8];
                // Always three digits, so that a digit following in the name is not read as part
                // of the escape: byte 1 before a 7 gives \0017.
                std::snprintf(octal, sizeof octal, "\\%03o",
                              unsigned(static_cast<unsigned char>(c)));
                out += octal;
            } else {
                out += c;
            }
        }
    }
    return out + '\'';
}

std::string joined(std::string_view folder, std::string_view name, bool withFolder)
{
    if (!withFolder || folder == ".")
        return std::string(name);
    const std::string path = engine::joinPath(folder, name);
    return path.starts_with("./") ? path.substr(2) : path;
}

int columnsOf(std::string_view bytes)
{
    return displayWidth(shownText(bytes));
}

std::string padded(std::string_view text, int width)
{
    const int used = columnsOf(text);
    std::string out(text);
    // A text already wider than width is left whole, never cut.
    if (used < width)
        out.append(std::size_t(width - used), ' ');
    return out;
}

} // namespace cli
