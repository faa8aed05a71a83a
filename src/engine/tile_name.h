// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A texture's tile, by its UDIM number: 1001 + u + 10·v, u from 0 to 9 and v from 0 up.
constexpr std::int32_t kFirstUdim = 1001;
constexpr std::int32_t kLastUdim = 1001 + 9 + 10 * 99999;
inline std::int32_t udimOf(int u, int v)
{
    return kFirstUdim + u + 10 * v;
}
inline int udimU(std::int32_t tile)
{
    return (tile - kFirstUdim) % 10;
}
inline int udimV(std::int32_t tile)
{
    return (tile - kFirstUdim) / 10;
}
inline bool isUdim(std::int64_t tile)
{
    return tile >= kFirstUdim && tile <= kLastUdim;
}

// The names of a texture's tiles, and of each frame of them: literal text, the tile written
// as its UDIM (Mari's <UDIM>, $UDIM, %(UDIM)d), as u and v from 1 (Mari's and Arnold's
// <UVTILE> u1_v1, Mudbox's _u<U>_v<V>) or from 0 (ZBrush's _u<u>_v<v>), and at most one
// frame number padded to a figure.
class TileName
{
  public:
    enum class Kind : std::uint8_t { Text, Udim, U1, V1, U0, V0, Frame, Word };
    struct Part
    {
        Kind kind = Kind::Text;
        std::string text; // of Text
        int figure = 0;   // of Frame
    };

    void addText(std::string_view text);
    void addToken(Kind kind, int figure = 0);

    const std::vector<Part> &parts() const { return m_parts; }
    bool hasFrame() const;
    // u and v counted from 0 in the names (ZBrush).
    bool fromZero() const;
    // Whether the tile is written as u and v rather than as its UDIM.
    bool asUv() const;

    // The name of the tile (a UDIM) and, where the names have one, the frame.
    std::string name(std::int32_t tile, std::int32_t frame = 0) const;
    // Whether name is one of these names, and of which tile and frame (0 without a frame).
    bool match(std::string_view name, std::int32_t &tile, std::int32_t &frame) const;

    // The tile as the names write it: 1001, u1_v1 or u0_v0.
    std::string tileText(std::int32_t tile) const;

    // The names of the texture's other maps: the last word of the name before the tile
    // (diffuse of tex_diffuse.<UDIM>.exr) stands for any other word, when a word stands before
    // it. Nothing when there is no such word.
    std::optional<TileName> siblings() const;
    // Of a name that siblings() matched: the word that stands for the map.
    std::string wordOf(std::string_view name) const;
    // The map's word of these names (diffuse).
    std::string word() const { return m_word; }

    // The pattern as it reads with the tile written as a token: tex_diffuse.<UDIM>.exr.
    std::string pattern() const;

  private:
    bool matchFrom(size_t part, std::string_view rest, std::int64_t *values) const;

    std::vector<Part> m_parts;
    std::string m_word;
};

// A tile's text of a list, as the pattern's names write it (1001, u1_v1 or, of ZBrush's names,
// u0_v0), or a UDIM number: its UDIM, or nothing when it is none.
std::optional<std::int32_t> tileOfText(std::string_view text, bool fromZero);

} // namespace engine
