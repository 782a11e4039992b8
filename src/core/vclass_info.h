// `VClassInfo`: the identity of a class (module name, simple name, module URI), shared by the
// runtime class values and the embedding interface's exported values.
#pragma once

#include <memory>
#include <string>

namespace vyl::core {

// Immutable once made. The 29 classes of the base module have one shared identity each,
// made once for the process (`get` hands them out); code compares against those by pointer
// (`isBaseClass`) or by qualified name (`==`).
class VClassInfo {
 public:
  VClassInfo(std::string moduleName, std::string simpleName, std::string moduleUri);

  // The shared identity of a base-module class, or a new one for any other class.
  static std::shared_ptr<const VClassInfo> get(const std::string& moduleName, const std::string& className,
                                               const std::string& moduleUri);
  // The shared identity of the base-module class of that name; null when there is none.
  static std::shared_ptr<const VClassInfo> baseClass(const std::string& className);

  const std::string& moduleName() const { return moduleName_; }
  const std::string& simpleName() const { return simpleName_; }
  const std::string& moduleUri() const { return moduleUri_; }
  const std::string& qualifiedName() const { return qualifiedName_; }

  // The class of a module is named "ModuleClass".
  bool isModuleClass() const { return simpleName_ == "ModuleClass"; }
  // The simple name for a base-module class, the module name for a module's class, else the
  // qualified name.
  std::string getDisplayName() const;
  std::string toString() const { return getDisplayName(); }

  bool operator==(const VClassInfo& o) const { return qualifiedName_ == o.qualifiedName_; }
  // The polynomial string hash of the qualified name.
  int32_t hashCode() const;

 private:
  std::string moduleName_;
  std::string simpleName_;
  std::string moduleUri_;
  std::string qualifiedName_;
};

}  // namespace vyl::core
