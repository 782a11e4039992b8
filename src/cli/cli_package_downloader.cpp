// Downloading packages into the cache: every package is tried, and the failures are reported together.
#include "cli/cli_package_downloader.h"

#include <exception>
#include <unordered_map>

#include "cli/commons/cli_exception.h"
#include "core/packages/package_resolvers.h"
#include "core/whole_message.h"

namespace vyl::cli {

using core::packages::PackageUri;

namespace {

std::string messageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::string message = core::wholeMessage(e);
    if (!message.empty()) return message;
    return "An unexpected error occurred: " + std::string(typeid(e).name());
  } catch (...) {
    return "An unexpected error occurred: unknown failure";
  }
}

}  // namespace

void CliPackageDownloader::doRun() {
  const auto& cacheDir = getModuleCacheDir();
  if (!cacheDir) throw commons::CliException("Cannot download packages because no cache directory is specified.", 1);
  auto resolver = core::packages::PackageResolver::getInstance(getSecurityManager(), getHttpClient(), cacheDir);
  std::vector<std::pair<PackageUri, std::exception_ptr>> failures;
  // Where each failed package stands in `failures`: a package named again takes the later
  // failure in its first place, found without a pass over all the failures before it.
  std::unordered_map<PackageUri, size_t, core::packages::PackageUriHash> failureIndex;
  for (const auto& uri : packageUris_) {
    std::optional<PackageUri> packageUri;
    try {
      packageUri.emplace(uri);
      resolver->downloadPackage(*packageUri, packageUri->checksums(), noTransitive_);
    } catch (...) {
      PackageUri key = packageUri ? *packageUri : PackageUri::parse(uri.toString());
      auto [at, added] = failureIndex.emplace(key, failures.size());
      if (added) {
        failures.emplace_back(std::move(key), std::current_exception());
      } else {
        failures[at->second].second = std::current_exception();
      }
    }
  }
  resolver->close();
  if (failures.empty()) return;
  if (failures.size() == 1) throw commons::CliException(messageOf(failures[0].second), 1);
  std::string message = "Failed to download some packages.\n";
  for (const auto& [uri, failure] : failures) {
    message += "\nFailed to download " + uri.toString() + " because:\n" + messageOf(failure) + "\n";
  }
  throw commons::CliException(message, 1);
}

}  // namespace vyl::cli
