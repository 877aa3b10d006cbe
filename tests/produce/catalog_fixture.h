#pragma once
// A produce output folder of two rows: "hero" (ready, with its scene and audit) and "ghost"
// (failed, with its error).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../scene/fixtures.h"
#include "base/digest.h"
#include "base/json.h"
#include "editor/produce/production_result.h"

namespace kubra::editor::testing {

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

struct outputFolder {
    std::string scene;                   // hero's scene bytes
    std::vector<productionResult> rows;  // as catalog.json lists them

    explicit outputFolder(const std::filesystem::path& dir) {
        scene = *MinimalScene().encode();
        writeBytes(dir / "hero.kubscene", scene);
        productionResult hero;
        hero.Key = "hero";
        hero.Title = "Hero";
        hero.Scene = "hero.kubscene";
        hero.Sha256 = base::Sha256Hex(scene);
        hero.Status = "ready";
        hero.Report = animation::Audit{};
        productionResult ghost;
        ghost.Key = "ghost";
        ghost.Status = "failed";
        ghost.Error = "入力が見つかりません";
        for (productionResult* r : {&hero, &ghost}) {
            r->RecordSha256 = r->checksum();
            writeBytes(dir / (r->Key + ".record.json"), *base::json::Encode(*r));
            productionResult row = *r;
            row.Report.reset();
            rows.push_back(row);
        }
        writeBytes(dir / "catalog.json", *base::json::Encode(rows));
    }
};

}  // namespace kubra::editor::testing
