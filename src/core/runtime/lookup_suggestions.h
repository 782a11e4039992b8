// `MemberLookupSuggestions` and `KeyLookupSuggestions`: names similar to one that was not found.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/util/string_similarity.h"

namespace vyl::core::runtime {

class VmClass;
class VmMap;
class VmObjectLike;
class Identifier;

// Names that score at least this similarity are suggested.
inline constexpr double kSuggestionThreshold = 0.77;

class MemberLookupSuggestions {
 public:
  struct Candidate {
    enum class Kind { PROPERTY, METHOD };

    Kind kind;
    std::string name;           // UTF-8
    std::string callSignature;  // what the message shows for the candidate
    double nameSimilarity;
    int arityDifference;

    // Candidates are the same when kind and name are; the rest describes the first one found.
    bool operator==(const Candidate& o) const { return kind == o.kind && name == o.name; }
    const std::string& toString() const { return callSignature; }
  };
  using Kind = Candidate::Kind;

  // Which kinds of member a lookup may suggest.
  struct Kinds {
    bool properties = true;
    bool methods = true;
  };

  // A member as the lookup sees it. Elements and entries have no name.
  struct Member {
    std::u16string_view name;
    bool isLocal = false;
    std::string callSignature;  // the name, or a method's name with its parameter list
    int arity = -1;             // a method's parameter count
  };

  // `lookupArity` is -1 for a property lookup and the call's argument count for a method call.
  MemberLookupSuggestions(std::u16string_view name, Kinds kinds, int lookupArity)
      : name_(name), kinds_(kinds), lookupArity_(lookupArity) {}
  // A lookup of `name` on (or, for an implicit receiver, from) `receiver`. `receiverClass` is
  // the receiver's class; a receiver that is not an object (an Int, say) has only that.
  MemberLookupSuggestions(VmObjectLike* receiver, VmClass* receiverClass, const Identifier* name, Kinds kinds,
                          int lookupArity);

  // The candidates visible from the place of the lookup, ordered (see `sorted`). With an
  // implicit receiver the lexical scopes and the base module are searched first; then the
  // receiver's parent chain and its class's methods.
  std::vector<Candidate> find(bool isImplicitReceiver);

  void clear() {
    candidates_.clear();
    for (auto& names : found_) names.clear();
  }

  // The members of one object's own member map, in its order.
  void addPropertyCandidates(std::span<const Member> members, bool localsAllowed);
  // Methods of a class, in the collection's order.
  void addMethodCandidates(std::span<const Member> methods, bool localsAllowed);
  void addIfSimilar(const Member& member, Kind kind, int arity, bool localsAllowed);
  // The same over an object's own member map, and over a class's method table.
  void addPropertyCandidates(VmObjectLike* object, bool localsAllowed);
  template <class MethodTable>
  void addClassMethodCandidates(const MethodTable& methods, bool localsAllowed);

  // The candidates found so far: higher similarity first, then smaller arity difference, then in
  // the order in which they were found.
  std::vector<Candidate> sorted() const;

 private:
  VmObjectLike* receiver_ = nullptr;
  VmClass* receiverClass_ = nullptr;
  std::u16string name_;
  Kinds kinds_;
  int lookupArity_;
  util::StringSimilarity similarity_{0.7};
  std::vector<Candidate> candidates_;  // first-found order, one per (kind, name)
  // The names in `candidates_`, by kind: an object of many similar names is not searched again
  // for each one.
  std::unordered_set<std::string> found_[2];
};

class KeyLookupSuggestions {
 public:
  struct Candidate {
    std::u16string key;
    double similarity;
    bool operator==(const Candidate& o) const { return key == o.key; }
    // The key as a string literal of the language ("\"name\"").
    std::string toString() const;
  };

  // The string keys of an object's members (entries of a `Dynamic` or `Mapping`), as its member
  // iteration gives them, that are similar to `key`.
  static std::vector<Candidate> forObject(VmObjectLike* object, std::u16string_view key);
  // The string keys of a map, in the map's order, that are similar to `key`.
  static std::vector<Candidate> forMap(const VmMap& map, std::u16string_view key);

  // Scores the string keys of a map or object, given in its order (the caller leaves out
  // keys that are not strings), and returns those similar to `key`, most similar first;
  // equal scores keep the given order. There is no limit on the number.
  static std::vector<Candidate> forKeys(std::span<const std::u16string_view> keys, std::u16string_view key);
};

}  // namespace vyl::core::runtime
