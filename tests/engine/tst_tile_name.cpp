// SPDX-License-Identifier: MIT
#include "engine/tile_name.h"

#include <QTest>
#include <cstdint>
#include <optional>
#include <string>

// Checks engine::TileName, which describes names of texture tiles as pieces of text and tokens,
// and tileOfText, which reads a tile typed by itself. The helper tileName() builds a description
// from its parts, and match() then turns a file name into a tile and a frame while name() goes the
// other way. All ways of writing a tile meet in one number, 1001 + u + 10 * v with u and v counted
// from zero and u at most 9. The tables use tile 0 for input that must be refused.
class TileNameTest : public QObject
{
    Q_OBJECT

  private slots:
    void tileNames_data();
    void tileNames();
    void tilesOfText_data();
    void tilesOfText();
    void otherMapsOfATexture();
    void tileTexts();
};

namespace {

using Kind = engine::TileName::Kind;

// The names of the parts: text between the tokens.
engine::TileName tileName(std::initializer_list<std::pair<Kind, const char *>> parts,
                          int figure = 4)
{
    engine::TileName name;
    // The parts are added in the order they stand in the name. A token's text is ignored, and the
    // width goes to Frame tokens alone.
    for (const auto &[kind, text] : parts) {
        if (kind == Kind::Text)
            name.addText(text);
        else
            name.addToken(kind, kind == Kind::Frame ? figure : 0);
    }
    return name;
}

// The bytes of a row of the table.
std::string bytes(const QByteArray &row)
{
    return std::string(row.constData(), size_t(row.size()));
}

} // namespace

void TileNameTest::tileNames_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("tile"); // 0: no name of these
    QTest::addColumn<int>("frame");
    // 0 tex.<UDIM>.exr, 1 tex_u<U>_v<V>.exr, 2 tex_u<u>_v<v>.exr, 3 tex.<UDIM>.####.exr,
    // 4 t<UDIM>####.x: digits that touch.
    QTest::newRow("udim") << 0 << QByteArray("tex.1001.exr") << 1001 << 0;
    QTest::newRow("udim far up") << 0 << QByteArray("tex.10010.exr") << 10010 << 0;
    QTest::newRow("below 1001") << 0 << QByteArray("tex.1000.exr") << 0 << 0;
    // A leading zero is refused: name() would write 1001 and not give this name back.
    QTest::newRow("udim padded") << 0 << QByteArray("tex.01001.exr") << 0 << 0;
    // 1010 is the last tile of the first row, 1001 + 9.
    QTest::newRow("udim of u 9") << 0 << QByteArray("tex.1010.exr") << 1010 << 0;
    // Counted from one, u2_v3 is 1001 + 1 + 2 * 10 = 1022.
    QTest::newRow("mudbox") << 1 << QByteArray("tex_u2_v3.exr") << 1022 << 0;
    QTest::newRow("mudbox u10") << 1 << QByteArray("tex_u10_v1.exr") << 1010 << 0;
    // u11 would come out as 1011, the number that u1_v2 already has, so it is refused to keep each
    // tile's name unique.
    QTest::newRow("mudbox u11") << 1 << QByteArray("tex_u11_v1.exr") << 0 << 0;
    QTest::newRow("mudbox u0") << 1 << QByteArray("tex_u0_v1.exr") << 0 << 0;
    QTest::newRow("mudbox padded") << 1 << QByteArray("tex_u01_v1.exr") << 0 << 0;
    QTest::newRow("zbrush") << 2 << QByteArray("tex_u0_v0.exr") << 1001 << 0;
    // Counted from zero, this is 1001 + 9 + 12 * 10 = 1130.
    QTest::newRow("zbrush u9 v12") << 2 << QByteArray("tex_u9_v12.exr") << 1130 << 0;
    // The limit is one lower when counting from zero, as u10_v0 would share 1011 with u0_v1.
    QTest::newRow("zbrush u10") << 2 << QByteArray("tex_u10_v0.exr") << 0 << 0;
    QTest::newRow("frame") << 3 << QByteArray("tex.1002.0007.exr") << 1002 << 7;
    // The width of 4 is a least width: five digits pass, and the three in "frame too narrow" do
    // not.
    QTest::newRow("frame wider") << 3 << QByteArray("tex.1002.12345.exr") << 1002 << 12345;
    QTest::newRow("frame negative") << 3 << QByteArray("tex.1002.-0007.exr") << 1002 << -7;
    QTest::newRow("frame too narrow") << 3 << QByteArray("tex.1002.007.exr") << 0 << 0;
    // With nothing between the tokens, the eight digits split in one way: the frame needs four at
    // least, and a tile of three digits would lie below 1001.
    QTest::newRow("digits that touch") << 4 << QByteArray("t10110007.x") << 1011 << 7;
    // The whole name has to match; a rest after the suffix refuses it.
    QTest::newRow("another suffix") << 0 << QByteArray("tex.1001.exr.tmp") << 0 << 0;
}

// A tile's name read back as the tile and frame it was written for, and only such a name.
void TileNameTest::tileNames()
{
    QFETCH(int, which);
    QFETCH(QByteArray, name);
    QFETCH(int, tile);
    QFETCH(int, frame);
    // The column "which" indexes this array, so its order must stay that of the list in
    // tileNames_data().
    const engine::TileName names[] = {
        tileName({{Kind::Text, "tex."}, {Kind::Udim, ""}, {Kind::Text, ".exr"}}),
        tileName({{Kind::Text, "tex_u"},
                  {Kind::U1, ""},
                  {Kind::Text, "_v"},
                  {Kind::V1, ""},
                  {Kind::Text, ".exr"}}),
        tileName({{Kind::Text, "tex_u"},
                  {Kind::U0, ""},
                  {Kind::Text, "_v"},
                  {Kind::V0, ""},
                  {Kind::Text, ".exr"}}),
        tileName({{Kind::Text, "tex."},
                  {Kind::Udim, ""},
                  {Kind::Text, "."},
                  {Kind::Frame, ""},
                  {Kind::Text, ".exr"}}),
        tileName({{Kind::Text, "t"}, {Kind::Udim, ""}, {Kind::Frame, ""}, {Kind::Text, ".x"}}),
    };
    const engine::TileName &n = names[which];
    std::int32_t t = 0, f = 0;
    // The answer comes back as the return value, and tile and frame through the two references.
    // They are looked at only for a row that should match.
    QCOMPARE(n.match(bytes(name), t, f), tile != 0);
    if (tile == 0)
        return;
    QCOMPARE(t, tile);
    // A description without a Frame token gives frame 0.
    QCOMPARE(f, frame);
    // Writing the result again must give the same bytes, which is why padded or signed variants
    // cannot be accepted loosely.
    QCOMPARE(n.name(t, f), bytes(name));
}

void TileNameTest::tilesOfText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("fromZero");
    QTest::addColumn<int>("tile"); // 0: none
    QTest::newRow("udim") << QByteArray("1011") << false << 1011;
    // A plain number means the same tile whichever way u and v are counted.
    QTest::newRow("udim of zbrush") << QByteArray("1011") << true << 1011;
    QTest::newRow("u1_v1") << QByteArray("u1_v1") << false << 1001;
    // Blanks around the text and capital letters are accepted: 1001 + 9 + 10 = 1020.
    QTest::newRow("U10_V2") << QByteArray(" U10_V2 ") << false << 1020;
    // The same text is refused or read as 1001 depending on fromZero, so the caller has to know
    // how the texture counts.
    QTest::newRow("u0_v0 from one") << QByteArray("u0_v0") << false << 0;
    QTest::newRow("u0_v0 from zero") << QByteArray("u0_v0") << true << 1001;
    QTest::newRow("u10 from zero") << QByteArray("u10_v0") << true << 0;
    QTest::newRow("1000") << QByteArray("1000") << false << 0;
    QTest::newRow("u1v1") << QByteArray("u1v1") << false << 0;
    QTest::newRow("u1_v") << QByteArray("u1_v") << false << 0;
    // A sign is refused, although common number parsers would take "+1".
    QTest::newRow("u+1_v1") << QByteArray("u+1_v1") << false << 0;
    // The text must be one tile and nothing more; a range does not yield its first tile.
    QTest::newRow("range") << QByteArray("1001-1002") << false << 0;
}

void TileNameTest::tilesOfText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, fromZero);
    QFETCH(int, tile);
    const std::optional<std::int32_t> t = engine::tileOfText(bytes(text), fromZero);
    QCOMPARE(t.has_value(), tile != 0);
    if (t)
        QCOMPARE(*t, tile);
}

// The map is the last word before the tile, when a word of the texture's own stands before.
void TileNameTest::otherMapsOfATexture()
{
    const engine::TileName diffuse =
        tileName({{Kind::Text, "maps/rock_diffuse."}, {Kind::Udim, ""}, {Kind::Text, ".exr"}});
    // siblings() gives a description in which the map's word, here "diffuse", is open and all else
    // is fixed. It is empty when there is no such word.
    const std::optional<engine::TileName> others = diffuse.siblings();
    QVERIFY(others);
    QCOMPARE(others->word(), std::string("diffuse"));
    std::int32_t t = 0, f = 0;
    // The open word matches "normal" as well, and wordOf() tells which word stood there.
    QVERIFY(others->match("maps/rock_normal.1002.exr", t, f));
    QCOMPARE(t, 1002);
    QCOMPARE(others->wordOf("maps/rock_normal.1002.exr"), std::string("normal"));
    // "rock" is fixed, so another texture's map does not match.
    QVERIFY(!others->match("maps/wood_normal.1002.exr", t, f));
    // The open place takes a single word, and "normal_v2" is two.
    QVERIFY(!others->match("maps/rock_normal_v2.1002.exr", t, f));
    // A name of one word has no other maps; nor a name that begins with its tile.
    QVERIFY(
        !tileName({{Kind::Text, "maps/rock."}, {Kind::Udim, ""}, {Kind::Text, ".exr"}}).siblings());
    // The word must stand before the tile; one that follows it does not count.
    QVERIFY(!tileName({{Kind::Udim, ""}, {Kind::Text, "_diffuse.exr"}}).siblings());
    QCOMPARE(diffuse.pattern(), std::string("maps/rock_diffuse.<UDIM>.exr"));
    QCOMPARE(diffuse.tileText(1012), std::string("1012"));
}

// The tile as each way of writing it writes it, and read back by tileOfText.
void TileNameTest::tileTexts()
{
    const engine::TileName udim =
        tileName({{Kind::Text, "tex."}, {Kind::Udim, ""}, {Kind::Text, ".exr"}});
    const engine::TileName one =
        tileName({{Kind::Text, "t_u"}, {Kind::U1, ""}, {Kind::Text, "_v"}, {Kind::V1, ""}});
    const engine::TileName zero =
        tileName({{Kind::Text, "t_u"}, {Kind::U0, ""}, {Kind::Text, "_v"}, {Kind::V0, ""}});
    QCOMPARE(udim.tileText(1022), std::string("1022"));
    // 1022 is 21 past 1001, so u is 1 and v is 2 counted from zero. Counted from one, that is
    // u2_v3.
    QCOMPARE(one.tileText(1022), std::string("u2_v3"));
    QCOMPARE(zero.tileText(1022), std::string("u1_v2"));
    QCOMPARE(one.pattern(), std::string("t_u<U>_v<V>"));
    QCOMPARE(zero.pattern(), std::string("t_u<u>_v<v>"));
    QVERIFY(!udim.asUv() && one.asUv() && zero.asUv());
    QVERIFY(!one.fromZero() && zero.fromZero());
    // These lie at the edges: the first tile, the last of the first row, the first of the second
    // row, one with a v of three digits (1999 is u9_v100 from one), and the highest number
    // allowed.
    for (const std::int32_t tile : {1001, 1010, 1011, 1999, engine::kLastUdim}) {
        QCOMPARE(engine::tileOfText(one.tileText(tile), false), std::optional<std::int32_t>(tile));
        QCOMPARE(engine::tileOfText(zero.tileText(tile), true), std::optional<std::int32_t>(tile));
        QCOMPARE(engine::tileOfText(udim.tileText(tile), false), std::optional<std::int32_t>(tile));
    }
    // Beyond the last UDIM, and digits too many for any number.
    QVERIFY(!engine::tileOfText("1001001", false));
    // Twenty nines do not fit in 64 bits, so the reader must notice the overflow and not wrap
    // round to some valid tile. The next check does the same for v.
    QVERIFY(!engine::tileOfText("99999999999999999999", false));
    QVERIFY(!engine::tileOfText("u1_v99999999999999999999", false));
    QVERIFY(!engine::tileOfText("", false));
}

QTEST_APPLESS_MAIN(TileNameTest)
#include "tst_tile_name.moc"
