/*
 * Builds two fixed voxel models from lists of box fills and gives the outline styles their names.
 * Each builder makes a fresh 16-cell cube and applies its list as one batch. The starter test
 * rebuilds the cat and compares revisions, so editing the cat's data can change which stored
 * models count as untouched.
 */
#include "studio/starter_models.h"

#include <array>
#include <cstdlib>

namespace kubra::studio {

using voxel::Op;

namespace {

// Both corners belong to the box: {7, 3, 10} to {7, 3, 11} is two cells, and equal corners paint a
// single one.
Op fill(std::array<int64_t, 3> from, std::array<int64_t, 3> to, int64_t color) {
    return Op{.Material = "", .Kind = "fill", .At = from, .To = to, .Color = color};
}

}  // namespace

// Low Y is the front and Z points up: the legs start at Z 0, the muzzle reaches Y 2 and the ears
// end at Z 15, the last index of the cube.
voxel::Document harborCat() {
    voxel::Document d = *voxel::New(16, 16, 16);
    // The operations refer to these twelve colors by position, 0 to 11, so reordering or removing
    // an entry recolors the cat.
    d.Palette = {
        {0xf9, 0xa6, 0x5a}, {0xda, 0x63, 0x2d}, {0xff, 0xe2, 0xac}, {0x28, 0x1f, 0x2b},
        {0xda, 0x61, 0x5c}, {0x22, 0x9a, 0x77}, {0x36, 0x6e, 0x7f}, {0x71, 0x39, 0x2e},
        {0xff, 0xc2, 0x41}, {0xff, 0xf9, 0xde}, {0xff, 0x9f, 0x80}, {0xa0, 0x43, 0x25},
    };
    // Order matters, because later fills paint over earlier ones. The ear slice {2, 5, 13} to {4,
    // 7, 13} is laid in color 1, then its front row at Y 5 is repainted in color 4.
    const std::vector<Op> ops = {
        // tail
        fill({1, 10, 1}, {7, 12, 2}, 1), fill({0, 10, 2}, {2, 12, 5}, 0), fill({0, 10, 3}, {2, 12, 3}, 11),
        fill({0, 11, 5}, {2, 13, 6}, 1), fill({0, 11, 6}, {2, 13, 7}, 2), fill({1, 12, 8}, {2, 13, 8}, 9),
        // body
        fill({4, 5, 1}, {10, 11, 6}, 1), fill({5, 4, 2}, {9, 6, 5}, 2), fill({6, 4, 3}, {8, 4, 5}, 9),
        fill({4, 10, 4}, {10, 11, 4}, 11), fill({5, 11, 2}, {9, 11, 2}, 11),
        // hind legs
        fill({3, 7, 0}, {5, 10, 3}, 0), fill({3, 8, 3}, {5, 9, 3}, 1), fill({9, 7, 0}, {11, 10, 3}, 0),
        fill({9, 8, 3}, {11, 9, 3}, 1),
        // front legs
        fill({4, 4, 1}, {6, 6, 3}, 0), fill({4, 3, 0}, {6, 6, 1}, 2), fill({4, 3, 1}, {6, 3, 1}, 9),
        fill({8, 4, 1}, {10, 6, 3}, 0), fill({8, 3, 0}, {10, 6, 1}, 2), fill({8, 3, 1}, {10, 3, 1}, 9),
        // head
        fill({3, 4, 6}, {11, 9, 11}, 0), fill({2, 4, 7}, {12, 9, 10}, 0), fill({3, 3, 7}, {11, 10, 10}, 0),
        fill({4, 4, 11}, {10, 9, 12}, 0), fill({4, 9, 7}, {10, 10, 11}, 1), fill({4, 3, 11}, {10, 3, 11}, 0),
        fill({7, 3, 10}, {7, 3, 11}, 1), fill({7, 4, 10}, {7, 10, 12}, 1), fill({5, 4, 11}, {5, 9, 12}, 1),
        fill({5, 3, 11}, {5, 3, 11}, 1), fill({5, 10, 8}, {5, 10, 10}, 11), fill({9, 4, 11}, {9, 9, 12}, 1),
        fill({9, 3, 11}, {9, 3, 11}, 1), fill({9, 10, 8}, {9, 10, 10}, 11),
        // sides of the head
        fill({2, 6, 10}, {2, 8, 10}, 1), fill({2, 7, 8}, {2, 9, 8}, 1), fill({2, 4, 7}, {2, 5, 7}, 2),
        fill({12, 6, 10}, {12, 8, 10}, 1), fill({12, 7, 8}, {12, 9, 8}, 1), fill({12, 4, 7}, {12, 5, 7}, 2),
        // ears
        fill({2, 5, 11}, {5, 8, 12}, 1), fill({2, 5, 12}, {5, 5, 12}, 10), fill({9, 5, 11}, {12, 8, 12}, 1),
        fill({9, 5, 12}, {12, 5, 12}, 10), fill({2, 5, 13}, {4, 7, 13}, 1), fill({2, 5, 13}, {4, 5, 13}, 4),
        fill({10, 5, 13}, {12, 7, 13}, 1), fill({10, 5, 13}, {12, 5, 13}, 4), fill({2, 5, 14}, {3, 7, 14}, 1),
        fill({11, 5, 14}, {12, 7, 14}, 1), fill({2, 5, 15}, {2, 6, 15}, 11), fill({12, 5, 15}, {12, 6, 15}, 11),
        // muzzle
        fill({4, 3, 6}, {10, 4, 7}, 2), fill({5, 2, 7}, {9, 2, 7}, 9), fill({6, 2, 8}, {8, 3, 8}, 2),
        fill({7, 2, 8}, {7, 2, 8}, 7), fill({7, 2, 7}, {7, 2, 7}, 11), fill({7, 3, 9}, {7, 3, 9}, 2),
        // eyes
        fill({4, 3, 8}, {5, 3, 9}, 3), fill({4, 3, 9}, {4, 3, 9}, 9), fill({9, 3, 8}, {10, 3, 9}, 3),
        fill({9, 3, 9}, {9, 3, 9}, 9),
        // cheeks
        fill({3, 3, 7}, {3, 3, 7}, 10), fill({11, 3, 7}, {11, 3, 7}, 10),
    };
    if (!d.Apply(ops)) std::abort();  // a fixed batch inside the limits
    return d;
}

// The palette is left as voxel::New supplies it, so colors 1 and 5 are positions in that one. The
// trunk is 2 by 2 cells, the crown 8 by 8 and the cap 4 by 4; where boxes overlap, as at Z 7, the
// later one decides the color.
voxel::Document harborTree() {
    voxel::Document d = *voxel::New(16, 16, 16);
    const std::vector<Op> ops = {fill({7, 7, 0}, {8, 8, 7}, 1), fill({4, 4, 7}, {11, 11, 10}, 5),
                                 fill({6, 6, 10}, {9, 9, 12}, 5)};
    // The operations are constants, so a failure here does not depend on user input and ends the
    // program instead of being returned.
    if (!d.Apply(ops)) std::abort();
    return d;
}

bool IsStarterModel(const voxel::Document* doc) {
    // Null is tested first and gives false. Otherwise the cat is built again for the comparison,
    // so the call costs more than it looks.
    return doc != nullptr && doc->Revision() == harborCat().Revision();
}

std::string_view String(Outline o) {
    switch (o) {
        case Outline::Auto: return "Auto";
        case Outline::Solid: return "Solid";
        case Outline::Brush: return "Brush";
        case Outline::Voxel: return "Voxel";
        case Outline::Tone: return "Tone";
    }
    // A value cast from a number outside the enumerators reaches this line and reads as Auto.
    return "Auto";
}

}  // namespace kubra::studio
