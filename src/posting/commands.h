#pragma once
// The publishing commands: submit-preview publishes a model from an approved manifest,
// site runs the site studio from the command line.

#include <cstdio>
#include <string>
#include <vector>

#include "base/result.h"

namespace kubra::posting {

// submit-preview --file MODEL --posting MANIFEST: the receipt goes to out as one line.
base::Result<void> postPreview(const std::vector<std::string>& args, std::FILE* out);

// site [--file MODEL]: prints the studio's address and serves it for 30 minutes.
base::Result<void> runSiteStudio(const std::vector<std::string>& args, std::FILE* out);

// The account service's origin: KUBRA_ACCOUNT_ORIGIN when set, else the build's setting.
std::string accountOrigin();

}  // namespace kubra::posting
