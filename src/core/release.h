// The description of this release of the program, fixed when it is built.
#pragma once

#include <string>

namespace vyl::core {

struct Release {
  std::string version;      // the program's version, e.g. "0.32.2"
  std::string os;           // operating-system name and version of the build
  std::string flavor;       // the kind of build: "native"
  std::string versionInfo;  // "Vyl <version> (<os>, <flavor>)"
  std::string commitId;     // seven hexadecimal digits of the source revision

  struct SourceCode {
    std::string homepage;  // the project on the source-code host, ending in "/"
    std::string version;   // the version as it names the release's revision there
    // homepage + "blob/" + version + "/" + path, the path unchanged (it may carry an anchor).
    std::string getFilePage(const std::string& path) const { return homepage + "blob/" + version + "/" + path; }
  };
  SourceCode sourceCode;

  static const Release& current();
};

}  // namespace vyl::core
