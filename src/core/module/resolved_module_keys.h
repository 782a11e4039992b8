// The resolved module keys: a file (or an archive entry on the module path), a built-in resource, a text, a delegate.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/module/module_key.h"

namespace vyl::core::util {
class ZipArchive;
}

namespace vyl::core::module {

// A module read from a file. With `fromSecurePath` (the path came from the root-directory
// check) the file is opened without following a last symbolic link and decoded leniently;
// otherwise malformed UTF-8 is an I/O error. A module-path module inside an archive reads its
// entry instead.
class FileKey final : public ResolvedModuleKey {
 public:
  FileKey(std::shared_ptr<ModuleKey> original, util::Uri uri, std::filesystem::path path, bool fromSecurePath)
      : original_(std::move(original)), uri_(std::move(uri)), path_(std::move(path)), fromSecurePath_(fromSecurePath) {}
  FileKey(std::shared_ptr<ModuleKey> original, util::Uri uri, std::shared_ptr<util::ZipArchive> archive, std::string entry)
      : original_(std::move(original)), uri_(std::move(uri)), archive_(std::move(archive)), entry_(std::move(entry)) {}

  std::shared_ptr<ModuleKey> getOriginal() override { return original_; }
  const util::Uri& getUri() const override { return uri_; }
  std::string loadSource() override;
  const std::filesystem::path& path() const { return path_; }
  bool fromSecurePath() const { return fromSecurePath_; }

 private:
  std::shared_ptr<ModuleKey> original_;
  util::Uri uri_;
  std::filesystem::path path_;
  bool fromSecurePath_ = false;
  std::shared_ptr<util::ZipArchive> archive_;
  std::string entry_;
};

// A module among the program's built-in resources.
class UrlKey final : public ResolvedModuleKey {
 public:
  UrlKey(std::shared_ptr<ModuleKey> original, util::Uri uri, std::string resourceName)
      : original_(std::move(original)), uri_(std::move(uri)), resourceName_(std::move(resourceName)) {}
  std::shared_ptr<ModuleKey> getOriginal() override { return original_; }
  const util::Uri& getUri() const override { return uri_; }
  std::string loadSource() override;

 private:
  std::shared_ptr<ModuleKey> original_;
  util::Uri uri_;
  std::string resourceName_;
};

// A module whose text was fetched while resolving, or given in memory.
class VirtualKey final : public ResolvedModuleKey {
 public:
  // Keeps its original key alive (the caller may hold only the resolved key).
  VirtualKey(std::shared_ptr<ModuleKey> original, util::Uri uri, std::string text)
      : strongOriginal_(original), original_(original), uri_(std::move(uri)), text_(std::move(text)) {}
  // For a key that owns its own resolved key, which must not own it back.
  VirtualKey(std::weak_ptr<ModuleKey> original, util::Uri uri, std::string text)
      : original_(std::move(original)), uri_(std::move(uri)), text_(std::move(text)) {}
  std::shared_ptr<ModuleKey> getOriginal() override { return original_.lock(); }
  const util::Uri& getUri() const override { return uri_; }
  std::string loadSource() override { return text_; }

 private:
  std::shared_ptr<ModuleKey> strongOriginal_;
  std::weak_ptr<ModuleKey> original_;
  util::Uri uri_;
  std::string text_;
};

// A project-package module served by a local project: the delegate's URI and text.
class DelegatedKey final : public ResolvedModuleKey {
 public:
  DelegatedKey(std::shared_ptr<ResolvedModuleKey> delegate, std::shared_ptr<ModuleKey> original)
      : delegate_(std::move(delegate)), original_(std::move(original)) {}
  std::shared_ptr<ModuleKey> getOriginal() override { return original_; }
  const util::Uri& getUri() const override { return delegate_->getUri(); }
  std::string loadSource() override { return delegate_->loadSource(); }

 private:
  std::shared_ptr<ResolvedModuleKey> delegate_;
  std::shared_ptr<ModuleKey> original_;
};

}  // namespace vyl::core::module
