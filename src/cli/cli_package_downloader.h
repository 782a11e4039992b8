// `CliPackageDownloader`: the runner of `vyl download-package`.
#pragma once

#include <vector>

#include "cli/commons/cli_command.h"
#include "core/util/uri.h"

namespace vyl::cli {

// Keeps the requested URIs unparsed until the command runs, then passes them in order to one
// resolver.
class CliPackageDownloader final : public commons::CliCommand {
 public:
  CliPackageDownloader(commons::CliBaseOptions options, std::vector<core::util::Uri> packageUris, bool noTransitive)
      : CliCommand(std::move(options)), packageUris_(std::move(packageUris)), noTransitive_(noTransitive) {}

 protected:
  // Throws before any download if no cache directory is set; a single failure is reported without
  // the summary heading.
  void doRun() override;

 private:
  std::vector<core::util::Uri> packageUris_;
  bool noTransitive_;
};

}  // namespace vyl::cli
