/*
 * Checks the text form of a voxel model and the parsing of model files and operation batches.
 * Encoding is held against literal text and against a second path through the generic JSON writer;
 * decoded models must encode to the same bytes again. A revision is the hash of the encoded text,
 * so a change of one byte in the layout changes the identity of a model. Refusal tests compare
 * full error messages, which also fixes the order of the checks where an input breaks more than
 * one rule.
 */
#include "voxel/model_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "base/digest.h"
#include "base/json.h"
#include "voxel/model_wire.h"

namespace kubra::voxel {
namespace {

// The layout is exact to the byte: a line break after the opening bracket, four blanks before a
// voxel, no comma after the last one, and a final line break.
const char* const kTwoCells =
    "{\"schema\":\"kubra/v1\",\"size\":[2,1,1],\"palette\":[[255,0,0],[0,0,255]],\"voxels\":[\n"
    "    {\"at\":[0,0,0],\"color\":0},\n"
    "    {\"at\":[1,0,0],\"color\":1}\n"
    "]}\n";

Document twoCells() {
    Document d = *New(2, 1, 1);
    d.Palette = {{255, 0, 0}, {0, 0, 255}};
    d.Cells.set({1, 0, 0}, 1);  // set out of order on purpose
    d.Cells.set({0, 0, 0}, 0);
    return d;
}

// The file text produced through the generic JSON writer and the voxel-line layout; the
// direct writer must give the same bytes.
std::string encodeThroughWire(const Document& d) {
    wireDoc w;
    bool v2 = false;
    // Slots past the palette must not choose the schema, since their materials are not listed in
    // the file.
    for (size_t i = 0; i < d.Palette.size(); ++i) v2 |= d.Materials[i] != Material::Matte;
    w.Schema = v2 ? "kubra/v2" : "kubra/v1";
    w.Size = d.Size;
    for (const RGB& c : d.Palette) w.Palette.push_back({c.R, c.G, c.B});
    if (v2) {
        // The member stays absent for v1, because the decoder refuses even an empty materials list
        // there.
        w.Materials.emplace();
        for (size_t i = 0; i < d.Palette.size(); ++i) w.Materials->emplace_back(String(d.Materials[i]));
    }
    // Voxels go out in the order in which Cells yields them, so equal output also requires that
    // order to match the one Encode writes.
    for (const auto& [p, c] : d.Cells) w.Voxels.push_back({{p.X, p.Y, p.Z}, c});
    return layoutVoxelLines(*base::json::Encode(w));
}

TEST(ModelEncode, WritesOneVoxelPerLine) {
    const Document d = twoCells();
    EXPECT_EQ(*d.Encode(), kTwoCells);
    EXPECT_EQ(d.Revision(), base::Sha256Hex(kTwoCells));
    EXPECT_EQ(d.Revision().size(), 64u);

    // With no cells the brackets close on the same line, so the empty list is a case of its own in
    // the layout.
    Document empty = *New(3, 2, 1);
    EXPECT_EQ(*empty.Encode(),
              "{\"schema\":\"kubra/v1\",\"size\":[3,2,1],\"palette\":[[242,183,114],[205,123,82],[255,227,177],"
              "[37,56,69],[238,141,118],[106,164,128],[77,144,173],[197,155,231],[239,201,102],[229,233,235],"
              "[130,147,194],[101,112,128]],\"voxels\":[]}\n");

    Document one = *New(4, 4, 4);
    one.Cells.set({3, 2, 1}, 7);
    EXPECT_TRUE(one.Encode()->ends_with("\"voxels\":[\n    {\"at\":[3,2,1],\"color\":7}\n]}\n"));
}

TEST(ModelEncode, DirectWriterMatchesTheGenericWriter) {
    Document metal = Sample();
    metal.Materials[3] = Material::Glow;
    Document big = *New(128, 40, 40);
    // The fill makes 128 × 40 × 21 = 107,520 cells, with coordinates of one to three digits and a
    // two-digit colour, to compare number formatting over a long text.
    ASSERT_TRUE(big.Apply(std::vector<Op>{{.Material = "", .Kind = "fill", .At = {0, 0, 0}, .To = {127, 39, 20}, .Color = 11}}));
    for (const Document& d : {twoCells(), *New(1, 1, 1), Sample(), metal, big})
        EXPECT_EQ(*d.Encode(), encodeThroughWire(d));
}

TEST(ModelEncode, MaterialsSwitchTheSchemaAndBack) {
    Document d = twoCells();
    const std::string v1 = d.Revision();
    d.Materials[1] = Material::Metal;
    const std::string text = *d.Encode();
    EXPECT_TRUE(text.starts_with(
        "{\"schema\":\"kubra/v2\",\"size\":[2,1,1],\"palette\":[[255,0,0],[0,0,255]],\"materials\":[\"matte\",\"metal\"],\"voxels\":[\n"));
    EXPECT_NE(d.Revision(), v1);
    // With both palette slots matte again, the file returns to v1 and its old hash: the schema
    // follows from the current materials and is not remembered.
    d.Materials[1] = Material::Matte;
    EXPECT_EQ(d.Revision(), v1);
}

TEST(ModelEncode, MaterialsBeyondThePaletteDoNotChangeTheFile) {
    // A slot that the palette does not reach is not written, so it must not pick the
    // schema either: save and reload must keep the revision.
    Document d = twoCells();
    const std::string before = *d.Encode();
    d.Materials[200] = Material::Metal;
    // The palette has entries 0 and 1, so 2 is the first slot past its end; it catches a bound
    // that is off by one.
    d.Materials[2] = Material::Glow;
    const std::string text = *d.Encode();
    EXPECT_EQ(text, before);
    auto back = Decode(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->Encode(), text);
    EXPECT_EQ(back->Revision(), d.Revision());
}

TEST(ModelDecode, RoundTripsAndIgnoresCellOrderAndSpacing) {
    Document s = Sample();
    s.Materials[0] = Material::Skin;
    s.Materials[2] = Material::Cloth;
    const std::string text = *s.Encode();
    auto back = Decode(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back->Encode(), text);
    EXPECT_EQ(back->Materials[2], Material::Cloth);

    // Beyond order and spacing, this input relies on three allowances: Schema matches without
    // regard to case, the voxel without a color gets 0, and a null materials member counts as
    // absent in v1.
    const char* shuffled = R"(  { "voxels" : [ {"color":1,"at":[1,0,0]}, {"at":[0,0,0]} ],
        "palette":[[255,0,0],[0,0,255]], "size":[2,1,1], "Schema":"kubra/v1", "materials": null }
    )";
    auto d = Decode(shuffled);
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_EQ(*d->Encode(), kTwoCells);
}

TEST(ModelDecode, RefusesEveryBrokenFile) {
    const std::string head = R"("size":[2,2,2],"palette":[[1,2,3],[4,5,6]])";
    auto v1 = [&](std::string rest) { return "{\"schema\":\"kubra/v1\"," + head + rest + "}"; };
    auto v2 = [&](std::string rest) { return "{\"schema\":\"kubra/v2\"," + head + rest + "}"; };
    std::string palette257 = R"({"schema":"kubra/v1","size":[1,1,1],"palette":[)";
    for (int i = 0; i < 257; ++i) palette257 += i ? ",[0,0,0]" : "[0,0,0]";
    palette257 += "]}";
    // The entries are empty, so each would mean colour 0 at the origin, and all after the first
    // would be duplicates. The expected message is the one for limits, so the count has to be
    // checked before duplicates are looked for.
    std::string voxels200001 = R"({"schema":"kubra/v1","size":[1,1,1],"palette":[[0,0,0]],"voxels":[)";
    for (int i = 0; i < 200001; ++i) voxels200001 += i ? ",{}" : "{}";
    voxels200001 += "]}";
    struct Case { const char* name; std::string text; std::string message; };
    // Some cases break more than one rule, and the message tells which check comes first. An empty
    // schema with size zero reports the schema, and size 129 with no palette reports the size. A
    // component of 256 in a file with no size reports the type, as values are converted before the
    // limits are checked.
    const Case cases[] = {
        {"two values", v1("") + v1(""), "expected one JSON value"},
        {"truncated", v1("").substr(0, 30), "unexpected end of JSON input"},
        {"empty", "", "unexpected end of JSON input"},
        {"unknown member", v1(R"(,"extra":1)"), "json: unknown field \"extra\""},
        {"empty schema", R"({"schema":"","size":[0,0,0]})", "unsupported schema \"\""},
        {"schema in capitals", R"({"schema":"KUBRA/V1"})", "unsupported schema \"KUBRA/V1\""},
        {"size zero", R"({"schema":"kubra/v1","size":[0,1,1],"palette":[]})", "each dimension must be 1..128"},
        {"size too big", R"({"schema":"kubra/v1","size":[1,129,1]})", "each dimension must be 1..128"},
        {"empty palette", R"({"schema":"kubra/v1","size":[1,1,1],"palette":[]})", "palette or cells outside limits"},
        {"257 palette slots", palette257, "palette or cells outside limits"},
        {"200,001 voxels", voxels200001, "palette or cells outside limits"},
        {"component out of range", R"({"schema":"kubra/v1","palette":[[256,0,0]]})",
         "json: cannot unmarshal number 256 into field palette of type uint8"},
        {"fractional size", R"({"schema":"kubra/v1","size":[1.5,1,1]})",
         "json: cannot unmarshal number 1.5 into field size of type int64"},
        {"one material short", v2(R"(,"materials":["matte"])"), "expected one material per palette slot"},
        {"no materials in v2", v2(""), "expected one material per palette slot"},
        {"material in capitals", v2(R"(,"materials":["matte","Matte"])"), "unknown material at slot 1"},
        {"materials in v1", v1(R"(,"materials":[])"), "palette materials require kubra/v2"},
        {"voxel outside", v1(R"(,"voxels":[{"at":[2,0,0],"color":0}])"), "invalid voxel"},
        {"voxel below zero", v1(R"(,"voxels":[{"at":[0,-1,0],"color":0}])"), "invalid voxel"},
        {"colour = palette length", v1(R"(,"voxels":[{"at":[0,0,0],"color":2}])"), "invalid voxel"},
        {"duplicate voxel", v1(R"(,"voxels":[{"at":[1,1,1],"color":0},{"at":[1,1,1],"color":1}])"), "duplicate voxel"},
        {"deep nesting", "{\"voxels\":[" + std::string(5000, '[') + std::string(5000, ']') + "]}",
         "json: exceeded max nesting depth"},
    };
    for (const auto& c : cases) {
        auto d = Decode(c.text);
        ASSERT_FALSE(d) << c.name;
        EXPECT_EQ(d.error().message(), c.message) << c.name;
    }
}

TEST(ModelDecode, ShortAndLongPositionsAndSizeCap) {
    // Positions in a model file need not have three elements: [1,2] is filled up to (1, 2, 0), and
    // the fourth element of [1,2,3,4] is dropped. The operations reader is stricter and refuses a
    // two-element at.
    auto d = Decode(R"({"schema":"kubra/v1","size":[4,4,4],"palette":[[1,1,1]],"voxels":[{"at":[1,2],"color":0},{"at":[1,2,3,4]}]})");
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_TRUE(d->Cells.contains({1, 2, 0}));
    EXPECT_TRUE(d->Cells.contains({1, 2, 3}));

    // Exactly at the cap the file is read; one byte more is refused before parsing.
    std::string text = *twoCells().Encode();
    // Blanks may follow a JSON value, so the padding changes the length and nothing else.
    text.resize(kMaxModelBytes, ' ');
    EXPECT_TRUE(Decode(text));
    text += ' ';
    auto over = Decode(text);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "input exceeds size limit");
}

TEST(ModelDecodeOps, ReadsBatches) {
    // A null color on the erase and a null at on the material operation count as missing, where a
    // real value would be refused. The empty to is accepted there as well.
    auto ops = DecodeOps(R"([
        {"kind":"set","at":[1,2,3],"color":4},
        {"kind":"fill","at":[0,0,0],"to":[2,2,2],"color":0},
        {"kind":"erase","at":[1,1,1],"color":null},
        {"kind":"material","material":"metal","color":2,"at":null,"to":[]},
        {"kind":"paint","at":[0,0,0],"color":1}
    ])");
    ASSERT_TRUE(ops) << ops.error().message();
    ASSERT_EQ(ops->size(), 5u);
    EXPECT_EQ((*ops)[0].At, (std::array<int64_t, 3>{1, 2, 3}));
    EXPECT_EQ((*ops)[0].Color, 4);
    EXPECT_EQ((*ops)[1].To, (std::array<int64_t, 3>{2, 2, 2}));
    EXPECT_EQ((*ops)[3].Material, "metal");
    EXPECT_EQ((*ops)[3].Color, 2);
    EXPECT_EQ((*ops)[4].Kind, "paint");  // left for Apply to refuse
    EXPECT_TRUE(DecodeOps("[]")->empty());
}

TEST(ModelDecodeOps, RefusesBadEntries) {
    std::string ops1025 = "[";
    for (int i = 0; i < 1025; ++i) ops1025 += i ? ",{}" : "{}";
    ops1025 += "]";
    struct Case { const char* name; std::string text; const char* message; };
    // Numbering differs by kind: material errors count from 0 and the others from 1, so a bad
    // second entry reads "invalid material operation 1" but "operation 2" for a fill. An erase
    // with color 0 and a set with no color are both refused, so the reader must tell a missing
    // member from a zero.
    const Case cases[] = {
        {"null", "null", "expected bounded operations array"},
        {"1025 entries", ops1025, "expected bounded operations array"},
        {"object", "{}", "json: cannot unmarshal object into value of type array"},
        {"material with at", R"([{"kind":"material","material":"metal","color":1,"at":[0,0,0]}])", "invalid material operation 0"},
        {"material without colour", R"([{"kind":"set","at":[0,0,0],"color":1},{"kind":"material","material":"metal"}])",
         "invalid material operation 1"},
        {"material unknown name", R"([{"kind":"material","material":"Metal","color":1}])", "invalid material operation 0"},
        {"set without colour", R"([{"kind":"set","at":[0,0,0]}])", "operation 1: invalid at, to, or color"},
        {"set with to", R"([{"kind":"set","at":[0,0,0],"to":[1,1,1],"color":1}])", "operation 1: invalid at, to, or color"},
        {"fill with short to", R"([{"kind":"set","at":[0,0,0],"color":1},{"kind":"fill","at":[0,0,0],"to":[1,1],"color":1}])",
         "operation 2: invalid at, to, or color"},
        {"erase with colour 0", R"([{"kind":"erase","at":[0,0,0],"color":0}])", "operation 1: invalid at, to, or color"},
        {"set with material", R"([{"kind":"set","material":"metal","at":[0,0,0],"color":1}])",
         "operation 1: invalid at, to, or color"},
        {"two-element at", R"([{"kind":"set","at":[0,0],"color":1}])", "operation 1: invalid at, to, or color"},
        {"unknown member", R"([{"kind":"set","at":[0,0,0],"color":1,"colour":2}])", "json: unknown field \"colour\""},
    };
    for (const auto& c : cases) {
        auto ops = DecodeOps(c.text);
        ASSERT_FALSE(ops) << c.name;
        EXPECT_EQ(ops.error().message(), c.message) << c.name;
    }
}

}  // namespace
}  // namespace kubra::voxel

namespace kubra::voxel {
namespace {

TEST(ModelEncode, WritesOnlyWhatCanBeReadBack) {
    // Cells set directly can point past the palette; such a model is refused, not saved.
    Document d = *New(4, 4, 4);
    // A new document has 12 palette slots, so 20 points past the end. Apply would refuse this
    // index; a direct write to Cells does not go through that check.
    d.Cells.set({1, 1, 1}, 20);
    auto text = d.Encode();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), "invalid voxel");
    // Revision returns a 64-digit hash even for a model that Encode refuses, so having a revision
    // is no proof that the model can be saved.
    EXPECT_EQ(d.Revision().size(), 64u) << "a revision is still given";
    Document noPalette = *New(2, 2, 2);
    noPalette.Palette.clear();
    EXPECT_EQ(noPalette.Encode().error().message(), "palette or cells outside limits");
    Document wide = *New(2, 2, 2);
    wide.Palette.resize(257);
    EXPECT_EQ(wide.Encode().error().message(), "palette or cells outside limits");
    const std::string path = ::testing::TempDir() + "/kubra-invalid.kubra";
    // A file left by an earlier run would make the last check fail, so it is removed first. The
    // result is ignored, because there may be nothing to remove.
    std::remove(path.c_str());
    EXPECT_FALSE(d.Save(path));
    EXPECT_FALSE(std::ifstream(path).good()) << "an unreadable model was written";
}

}  // namespace
}  // namespace kubra::voxel
