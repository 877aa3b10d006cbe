/*
 * Translates between documents and their JSON text. Reading goes through decodeStrict into plain
 * wire records, which are then checked before a Document or a list of Op is handed out. Writing
 * goes through encodeText, which Encode guards with limits and Revision hashes directly. The text
 * depends only on the model's content, so loading a file and encoding it again gives a canonical
 * form, and the revision belongs to that form, not to the bytes on disk.
 */
#include "voxel/model_file.h"

#include <charconv>

#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"
#include "voxel/model_wire.h"

namespace kubra::voxel {

template <typename T>
Result<void> decodeStrict(std::string_view bytes, T& out) {
    // The cap comes before parsing, so oversized input costs no parsing work.
    if (bytes.size() > kMaxModelBytes) return Error("input exceeds size limit", base::ErrorKind::TooLarge);
    return base::json::DecodeOne(bytes, out);
}
// The template body is not in the header, so a further wire type used from another file needs its
// own instantiation here.
template Result<void> decodeStrict(std::string_view, wireDoc&);
template Result<void> decodeStrict(std::string_view, std::optional<std::vector<wireOp>>&);

// Expects the voxel list as the last member, so that the text ends in two closing characters,
// which are cut off and written again. Each boundary between two cells is three characters long
// and is rewritten with a line break and indentation inside it. Text without a voxel list, or with
// an empty one, only gains a final newline.
std::string layoutVoxelLines(std::string compact) {
    static constexpr std::string_view head = "\"voxels\":[";
    const size_t at = compact.find(head);
    if (at == std::string::npos || compact.ends_with("\"voxels\":[]}")) return compact + "\n";
    const size_t cut = at + head.size();
    const std::string_view cells = std::string_view(compact).substr(cut, compact.size() - 2 - cut);
    std::string out = compact.substr(0, cut);
    out += "\n    ";
    size_t start = 0;
    while (true) {
        const size_t k = cells.find("},{", start);
        if (k == std::string_view::npos) break;
        out.append(cells.substr(start, k - start));
        out += "},\n    {";
        start = k + 3;
    }
    out.append(cells.substr(start));
    out += "\n]}\n";
    return out;
}

namespace {

inline void appendInt(std::string& out, int64_t v) {
    // The longest int64_t takes 20 characters, so to_chars cannot run out of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, size_t(r.ptr - buf));
}

// The schema follows the materials of the palette's own slots: slots beyond the palette
// are not written, so they must not switch the file to v2 either, or a reload would give
// a different text and revision.
bool paletteHasMaterials(const Document& d) {
    const size_t n = std::min(d.Palette.size(), d.Materials.size());
    for (size_t i = 0; i < n; ++i)
        if (d.Materials[i] != Material::Matte) return true;
    return false;
}

// The file text of a document, written directly rather than through the generic writer:
// the text is fixed and this is the hot path of every save and revision.
std::string encodeText(const Document& d);

}  // namespace

Result<std::string> Document::Encode() const {
    // Only what Decode accepts is written, so that a save never reports success for a file
    // that cannot be opened again (cells set directly can point past the palette).
    if (Palette.empty() || Palette.size() > kMaxPaletteSlots || Cells.size() > kMaxCells)
        return Error("palette or cells outside limits");
    for (size_t i = Cells.nextOccupied(0), n = Cells.volume(); i < n; i = Cells.nextOccupied(i + 1))
        if (Cells.colorAt(i) >= Palette.size()) return Error("invalid voxel");
    return encodeText(*this);
}

// Skips the checks of Encode, so a document that Encode refuses still has a revision.
std::string Document::Revision() const { return base::Sha256Hex(encodeText(*this)); }

namespace {

std::string encodeText(const Document& d) {
    const auto& Palette = d.Palette;
    const auto& Materials = d.Materials;
    const auto& Cells = d.Cells;
    const auto& Size = d.Size;
    // A v2 file whose slots are all matte therefore comes back out as v1.
    const bool v2 = paletteHasMaterials(d);
    std::string out;
    out.reserve(96 + Palette.size() * 14 + Cells.size() * 34);
    out += v2 ? "{\"schema\":\"kubra/v2\",\"size\":[" : "{\"schema\":\"kubra/v1\",\"size\":[";
    appendInt(out, Size[0]);
    out += ',';
    appendInt(out, Size[1]);
    out += ',';
    appendInt(out, Size[2]);
    out += "],\"palette\":[";
    for (size_t i = 0; i < Palette.size(); ++i) {
        if (i) out += ',';
        out += '[';
        appendInt(out, Palette[i].R);
        out += ',';
        appendInt(out, Palette[i].G);
        out += ',';
        appendInt(out, Palette[i].B);
        out += ']';
    }
    out += ']';
    if (v2) {
        out += ",\"materials\":[";
        for (size_t i = 0; i < Palette.size(); ++i) {
            if (i) out += ',';
            out += '"';
            out += String(i < Materials.size() ? Materials[i] : Material::Matte);
            out += '"';
        }
        out += ']';
    }
    out += ",\"voxels\":[";
    if (Cells.empty()) {
        out += "]}\n";
        return out;
    }
    bool first = true;
    // Walking by index makes the text independent of the order in which cells were set.
    for (size_t i = Cells.nextOccupied(0), n = Cells.volume(); i < n; i = Cells.nextOccupied(i + 1)) {
        const Pos p = Cells.position(i);
        out += first ? "\n    {\"at\":[" : ",\n    {\"at\":[";
        first = false;
        appendInt(out, p.X);
        out += ',';
        appendInt(out, p.Y);
        out += ',';
        appendInt(out, p.Z);
        out += "],\"color\":";
        appendInt(out, Cells.colorAt(i));
        out += '}';
    }
    out += "\n]}\n";
    return out;
}

}  // namespace

Result<Document> Decode(std::string_view bytes) {
    wireDoc w;
    TRY(decodeStrict(bytes, w));
    if (w.Schema != "kubra/v1" && w.Schema != "kubra/v2")
        return base::errorf("unsupported schema {}", base::Quote(w.Schema));
    // New checks the size, so a valid grid exists before voxels are tested against it.
    Document d = TRY(New(w.Size[0], w.Size[1], w.Size[2]));
    if (w.Palette.empty() || w.Palette.size() > kMaxPaletteSlots || w.Voxels.size() > kMaxCells)
        return Error("palette or cells outside limits");
    if (w.Schema == "kubra/v2") {
        const std::vector<std::string> none;
        // A missing list counts as empty and fails the length check, as the palette has at least
        // one colour here.
        const auto& names = w.Materials ? *w.Materials : none;
        if (names.size() != w.Palette.size()) return Error("expected one material per palette slot");
        for (size_t i = 0; i < names.size(); ++i) {
            const auto m = ParseMaterial(names[i]);
            if (!m) return base::errorf("unknown material at slot {}", i);
            d.Materials[i] = *m;
        }
    } else if (w.Materials) {
        return Error("palette materials require kubra/v2");
    }
    // New filled in the default palette, which the file's own must replace, not extend.
    d.Palette.clear();
    d.Palette.reserve(w.Palette.size());
    for (const auto& c : w.Palette) d.Palette.push_back({c[0], c[1], c[2]});
    const auto paletteLen = int64_t(d.Palette.size());
    for (const auto& v : w.Voxels) {
        const Pos p{v.At[0], v.At[1], v.At[2]};
        if (!d.Cells.inside(p) || v.Color < 0 || v.Color >= paletteLen) return Error("invalid voxel");
        // A repeated position is refused, even with the same colour, instead of letting the last
        // one win.
        if (d.Cells.contains(p)) return Error("duplicate voxel");
        d.Cells.set(p, v.Color);
    }
    return d;
}

Result<std::vector<Op>> DecodeOps(std::string_view bytes) {
    std::optional<std::vector<wireOp>> w;
    TRY(decodeStrict(bytes, w));
    // The optional tells no array from an empty one, which passes.
    if (!w || w->size() > kMaxBatchOps) return Error("expected bounded operations array");
    std::vector<Op> ops;
    ops.reserve(w->size());
    for (size_t i = 0; i < w->size(); ++i) {
        const wireOp& o = (*w)[i];
        if (o.Kind == "material") {
            if (!ParseMaterial(o.Material) || !o.Color || !o.At.empty() || !o.To.empty())
                return base::errorf("invalid material operation {}", i);
            ops.push_back(Op{.Material = o.Material, .Kind = o.Kind, .At = {}, .To = {}, .Color = *o.Color});
            continue;
        }
        const bool fill = o.Kind == "fill";
        const bool erase = o.Kind == "erase";
        // At needs three numbers, to needs three for a fill and none otherwise, and color must be
        // absent for erase and present otherwise. A kind other than set, fill or erase is held to
        // the shape of set and passed on. Coordinates and colours are not checked for range here.
        const bool ok = o.Material.empty() && o.At.size() == 3 && (fill ? o.To.size() == 3 : o.To.empty()) &&
                        (erase ? !o.Color.has_value() : o.Color.has_value());
        if (!ok) return base::errorf("operation {}: invalid at, to, or color", i + 1);
        Op op{.Material = "", .Kind = o.Kind, .At = {o.At[0], o.At[1], o.At[2]}, .To = {}, .Color = o.Color.value_or(0)};
        if (fill) op.To = {o.To[0], o.To[1], o.To[2]};
        ops.push_back(std::move(op));
    }
    return ops;
}

Result<Document> Load(const std::string& path) {
    // The extra byte lets a file of 25,165,825 bytes reach decodeStrict, which refuses it as too
    // large.
    auto bytes = TRY(base::ReadFileLimited(path, kMaxModelBytes + 1));
    return Decode(bytes);
}

}  // namespace kubra::voxel
