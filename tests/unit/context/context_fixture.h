// Shared pieces of the context tests: a security manager that refuses by prefix, message texts, temp directories.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"
#include "core/security_manager.h"
#include "core/util/ansi_string_builder.h"
#include "core/util/uri.h"

namespace vyl::core::contexttest {

namespace fs = std::filesystem;
using util::Uri;

class PrefixSecurityManager : public SecurityManager {
 public:
  // No URI text begins with this control character, so nothing is refused until a test sets a
  // prefix. An empty prefix would refuse everything, since every string starts with it.
  std::string refusedModulePrefix = "\x01";
  std::string refusedResourcePrefix = "\x01";
  int moduleChecks = 0;
  void checkResolveModule(const Uri& uri) override {
    // Counted before the prefix test, so a refused module is included in the number.
    ++moduleChecks;
    if (uri.toString().starts_with(refusedModulePrefix))
      throw SecurityManagerException("Refusing to load module `" + uri.toString() +
                                     "` because it does not match any entry in the module allowlist (`--allowed-modules`).");
  }
  void checkReadResource(const Uri& uri) override {
    if (uri.toString().starts_with(refusedResourcePrefix))
      throw SecurityManagerException("Refusing to read resource `" + uri.toString() +
                                     "` because it does not match any entry in the resource allowlist (`--allowed-resources`).");
  }
  std::optional<fs::path> resolveSecurePath(const Uri&, bool) override { return std::nullopt; }
};

// The message of an evaluation error as the report shows it (text arguments only).
inline std::string messageOf(const runtime::VmException& e) {
  // An external message is passed to ErrorMessages together with its arguments to make the final
  // text; otherwise message() is already that text.
  return e.isExternalMessage() ? runtime::ErrorMessages::create(e.message(), e.messageArguments()) : e.message();
}

// The hint of an evaluation error as plain text, or none.
inline std::optional<std::string> hintOf(const runtime::VmException& e) {
  // A hint is held as a callable that writes into a builder, so its presence must be tested before
  // it is run.
  if (!e.hintBuilder()) return std::nullopt;
  util::AnsiStringBuilder b(false);
  e.hintBuilder()(b, false);
  return b.toString();
}

class TempDir {
 public:
  // The random number keeps tests that run at the same time out of each other's directories.
  TempDir() : root(fs::temp_directory_path() / ("vyl-context-" + std::to_string(std::random_device()()))) {
    fs::create_directories(root);
  }
  ~TempDir() { fs::remove_all(root); }
  void write(const std::string& relative, const std::string& text) const {
    // An output stream does not create missing directories, so for `dir/shared.vyl` the parent
    // `dir` has to exist first.
    fs::create_directories((root / relative).parent_path());
    // Binary mode keeps line ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete on return, and writing the same name again replaces its
    // content.
    std::ofstream(root / relative, std::ios::binary) << text;
  }
  Uri uri(const std::string& relative) const {
    // An empty relative path gives the root with a trailing separator, which lets callers use it
    // as a prefix to cut off.
    return Uri::fromComponents("file", std::nullopt, "", -1, (root / relative).string(), std::nullopt, std::nullopt);
  }
  fs::path root;
};

}  // namespace vyl::core::contexttest
