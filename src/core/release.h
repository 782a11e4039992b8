// The descriptions of this release of the program and of the platform it was built for, fixed
// when it is built: one current value each, shared by everything that asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/version.h"

namespace vyl::core {

// Each record compares field by field, hashes as h = 31 * h + field hash over its fields in
// order (texts by the UTF-16 string hash), and prints as `Name[field=value, ...]`.
struct Platform {
  struct Language {
    std::string version;
    bool operator==(const Language&) const = default;
    int32_t hashCode() const;
    std::string toString() const;
  };
  struct Runtime {
    std::string name, version;
    bool operator==(const Runtime&) const = default;
    int32_t hashCode() const;
    std::string toString() const;
  };
  struct VirtualMachine {
    std::string name, version;
    bool operator==(const VirtualMachine&) const = default;
    int32_t hashCode() const;
    std::string toString() const;
  };
  struct OperatingSystem {
    std::string name, version;  // "Linux", "macOS" or "Windows"
    bool operator==(const OperatingSystem&) const = default;
    int32_t hashCode() const;
    std::string toString() const;
  };
  struct Processor {
    std::string architecture;  // "amd64" on 64-bit x86
    bool operator==(const Processor&) const = default;
    int32_t hashCode() const;
    std::string toString() const;
  };
  Language language;
  Runtime runtime;
  VirtualMachine virtualMachine;
  OperatingSystem operatingSystem;
  Processor processor;

  bool operator==(const Platform&) const = default;
  int32_t hashCode() const;
  std::string toString() const;

  static const Platform& current();
};

struct Release {
  struct SourceCode {
    std::string homepage;  // the project on the source-code host, ending in "/"
    std::string version;   // the version as it names the release's revision there
    // homepage + "blob/" + version + "/" + path, the path unchanged (it may carry an anchor).
    std::string getFilePage(const std::string& path) const { return homepage + "blob/" + version + "/" + path; }
    bool operator==(const SourceCode&) const = default;
    int32_t hashCode() const;
    std::string toString() const;
  };
  struct Documentation {
    std::string homepage;  // the documentation of this version, ending in "/"
    bool operator==(const Documentation&) const = default;
    int32_t hashCode() const;
    std::string toString() const;
  };
  struct StandardLibrary {
    std::vector<std::string> modules;  // the module URIs, in release order, each once
    // As sets: the order takes no part.
    bool operator==(const StandardLibrary& other) const;
    int32_t hashCode() const;
    std::string toString() const;
  };

  Version version;          // the program's version
  std::string os;           // operating-system name and version of the build
  std::string flavor;       // the kind of build: "native"
  std::string versionInfo;  // "Vyl <version> (<os>, <flavor>)"
  std::string commitId;     // seven hexadecimal digits of the source revision
  SourceCode sourceCode;
  Documentation documentation;
  StandardLibrary standardLibrary;

  // The version's equality (its build part takes no part), the other fields by content.
  bool operator==(const Release&) const = default;
  int32_t hashCode() const;
  std::string toString() const;

  static const Release& current();
};

}  // namespace vyl::core
