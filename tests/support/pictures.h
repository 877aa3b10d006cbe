#pragma once
// Compares a picture with a stored one in tests/data/<folder>/<name>.png: at most 0.5 % of
// the pixels may differ by more than 6 in any channel. KUBRA_UPDATE_PICTURES=1 stores the
// picture instead; every picture is also written to /tmp/<folder>-<name>.png for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "base/png.h"

namespace kubra::testing {

inline void expectStoredPicture(const base::Image& got, const std::string& folder, const std::string& name) {
    const std::string stored = std::string(KUBRA_TEST_DATA) + "/" + folder + "/" + name + ".png";
    auto png = base::EncodePNG(got);
    ASSERT_TRUE(png) << png.error().message();
    std::ofstream("/tmp/" + folder + "-" + name + ".png", std::ios::binary) << *png;
    const char* update = std::getenv("KUBRA_UPDATE_PICTURES");
    if (update && *update == '1') {
        std::ofstream(stored, std::ios::binary) << *png;
        return;
    }
    std::ifstream in(stored, std::ios::binary);
    ASSERT_TRUE(in) << "no stored picture " << stored;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto want = base::DecodePNG(bytes);
    ASSERT_TRUE(want) << want.error().message();
    ASSERT_EQ(want->Width, got.Width) << name;
    ASSERT_EQ(want->Height, got.Height) << name;
    size_t off = 0;
    for (size_t i = 0; i < got.Pix.size(); i += 4) {
        for (size_t k = 0; k < 4; ++k) {
            if (std::abs(int(got.Pix[i + k]) - int(want->Pix[i + k])) > 6) {
                ++off;
                break;
            }
        }
    }
    const size_t pixels = got.Pix.size() / 4;
    EXPECT_LE(off * 200, pixels) << name << ": " << off << " of " << pixels << " pixels differ";
}

}  // namespace kubra::testing
