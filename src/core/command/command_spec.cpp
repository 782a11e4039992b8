// The command-spec records: flag names, the bad-value messages, field-wise equality, hashes and text forms.
#include "core/command/command_spec.h"

#include <algorithm>
#include <functional>

namespace vyl::core::command {

namespace {

using Spec = CommandSpec;

// h = 31·h + field hash, from 0.
struct Hasher {
  int32_t h = 0;
  Hasher& add(int32_t field) {
    // Unsigned arithmetic makes an overflow wrap around, where the signed form would be undefined.
    // Adding 1 and then 2 gives 31·0 + 1 = 1 and 31·1 + 2 = 33, so the order of the fields
    // matters.
    h = static_cast<int32_t>(31u * static_cast<uint32_t>(h) + static_cast<uint32_t>(field));
    return *this;
  }
  // Both numbers differ from the 0 that an absent optional adds, so absent, false and true each
  // change the hash in their own way.
  Hasher& add(bool b) { return add(static_cast<int32_t>(b ? 1231 : 1237)); }
  Hasher& add(const std::string& s) {
    int32_t v = 0;
    // Reading the bytes as unsigned keeps the hash of non-ASCII text the same whether or not plain
    // char is signed. The text is hashed by itself first and then added as one field: "ab" gives
    // 31·97 + 98 = 3105.
    for (unsigned char c : s) v = static_cast<int32_t>(31u * static_cast<uint32_t>(v) + c);
    return add(v);
  }
  // An absent text and an empty one both add 0. They hash alike but stay unequal, because equality
  // compares the optionals themselves.
  Hasher& add(const std::optional<std::string>& s) { return s ? add(*s) : add(static_cast<int32_t>(0)); }
  Hasher& add(const std::optional<bool>& b) { return b ? add(*b) : add(static_cast<int32_t>(0)); }
  Hasher& addIdentity(const void* p) {
    // The hash follows the pointer and not what it points at, so it holds only within the running
    // process and must not be stored.
    return add(static_cast<int32_t>(std::hash<const void*>()(p)));
  }
};

// An absent text prints just like the text "null", so these forms are for reading and cannot
// decide equality.
std::string text(const std::optional<std::string>& s) { return s ? *s : "null"; }
std::string text(bool b) { return b ? "true" : "false"; }
std::string text(const std::optional<bool>& b) { return b ? text(*b) : "null"; }

std::vector<std::string> flagNames(const std::string& name, const std::optional<std::string>& shortName) {
  if (shortName) return {"-" + *shortName, "--" + name};
  return {"--" + name};
}

// Fills each "%s" with the next argument in a single pass. Inserted text is not scanned again, so
// a user's value may itself hold "%s": the arguments "%s" and "Int" in "%s is not a valid %s" give
// "%s is not a valid Int". Placeholders left without an argument stay as written.
std::string formatPattern(const std::string& pattern, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next < args.size()) {
      out += args[next++];
      // Steps over the "s"; the loop's own increment steps over the "%".
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

const std::shared_ptr<const Spec::CompletionCandidates> Spec::CompletionCandidates::PATHS =
    std::make_shared<const Spec::CompletionCandidates::StaticCompletionCandidates>();

Spec::Option::BadValue Spec::Option::BadValue::badKeyValue(const std::string& value) {
  return BadValue(formatPattern("%s is not a valid key=value pair", {value}));
}

Spec::Option::BadValue Spec::Option::BadValue::invalid(const std::string& value, const std::string& typeName) {
  return BadValue(formatPattern("%s is not a valid %s", {value, typeName}));
}

Spec::Option::BadValue Spec::Option::BadValue::invalidChoice(const std::string& value, const std::string& choice) {
  return BadValue(formatPattern("invalid choice: %s. (choose from %s)", {value, choice}));
}

Spec::Option::BadValue Spec::Option::BadValue::invalidChoice(const std::string& value,
                                                             const std::vector<std::string>& choices) {
  return invalidChoice(value, joinChoices(choices));
}

std::string Spec::Option::BadValue::joinChoices(const std::vector<std::string>& choices) {
  // Separated by position, not by what came before: an empty text is a choice too.
  std::string joined;
  // For the choices "" and "a" this gives ", a", which still shows two entries.
  for (size_t i = 0; i < choices.size(); ++i) joined += (i ? ", " : "") + choices[i];
  return joined;
}

std::vector<std::string> Spec::Flag::getNames() const { return flagNames(name, shortName); }
std::vector<std::string> Spec::BooleanFlag::getNames() const { return flagNames(name, shortName); }
std::vector<std::string> Spec::CountedFlag::getNames() const { return flagNames(name, shortName); }

// The class is final, so the cast succeeds for a Flag and nothing else, and options of different
// kinds are unequal. Transforms and candidates compare by pointer: two flags alike in every text
// differ if their function objects were made separately.
bool Spec::Flag::equals(const Option& other) const {
  auto* o = dynamic_cast<const Flag*>(&other);
  return o && name == o->name && helpText == o->helpText && showAsRequired == o->showAsRequired &&
         transformEach == o->transformEach && transformAll == o->transformAll &&
         completionCandidates == o->completionCandidates && shortName == o->shortName && metavar == o->metavar &&
         hidden == o->hidden && defaultValue == o->defaultValue;
}

// Covers the fields that `equals` compares, and takes the shared objects by pointer as it does. A
// field added to the hash alone would let equal flags hash differently.
int32_t Spec::Flag::hashCode() const {
  return Hasher()
      .add(name)
      .add(helpText)
      .add(showAsRequired)
      .addIdentity(transformEach.get())
      .addIdentity(transformAll.get())
      .addIdentity(completionCandidates.get())
      .add(shortName)
      .add(metavar)
      .add(hidden)
      .add(defaultValue)
      .h;
}

// The transforms and completion candidates are left out, so two unequal flags can print the same
// text.
std::string Spec::Flag::toString() const {
  return "Flag[name=" + name + ", helpText=" + text(helpText) + ", showAsRequired=" + text(showAsRequired) +
         ", shortName=" + text(shortName) + ", metavar=" + text(metavar) + ", hidden=" + text(hidden) +
         ", defaultValue=" + text(defaultValue) + "]";
}

// The default has three states: absent, false and true. A switch without a default is not equal to
// one that defaults to false.
bool Spec::BooleanFlag::equals(const Option& other) const {
  auto* o = dynamic_cast<const BooleanFlag*>(&other);
  return o && name == o->name && helpText == o->helpText && shortName == o->shortName && hidden == o->hidden &&
         defaultValue == o->defaultValue;
}

int32_t Spec::BooleanFlag::hashCode() const {
  return Hasher().add(name).add(helpText).add(shortName).add(hidden).add(defaultValue).h;
}

std::string Spec::BooleanFlag::toString() const {
  return "BooleanFlag[name=" + name + ", helpText=" + text(helpText) + ", shortName=" + text(shortName) +
         ", hidden=" + text(hidden) + ", defaultValue=" + text(defaultValue) + "]";
}

bool Spec::CountedFlag::equals(const Option& other) const {
  auto* o = dynamic_cast<const CountedFlag*>(&other);
  return o && name == o->name && helpText == o->helpText && shortName == o->shortName && hidden == o->hidden;
}

int32_t Spec::CountedFlag::hashCode() const { return Hasher().add(name).add(helpText).add(shortName).add(hidden).h; }

std::string Spec::CountedFlag::toString() const {
  return "CountedFlag[name=" + name + ", helpText=" + text(helpText) + ", shortName=" + text(shortName) +
         ", hidden=" + text(hidden) + "]";
}

// `repeated` is part of the identity: an argument that takes one value differs from one that takes
// several, even under the same name.
bool Spec::Argument::equals(const Option& other) const {
  auto* o = dynamic_cast<const Argument*>(&other);
  return o && name == o->name && helpText == o->helpText && transformEach == o->transformEach &&
         transformAll == o->transformAll && completionCandidates == o->completionCandidates && repeated == o->repeated;
}

int32_t Spec::Argument::hashCode() const {
  return Hasher()
      .add(name)
      .add(helpText)
      .addIdentity(transformEach.get())
      .addIdentity(transformAll.get())
      .addIdentity(completionCandidates.get())
      .add(repeated)
      .h;
}

std::string Spec::Argument::toString() const {
  return "Argument[name=" + name + ", helpText=" + text(helpText) + ", repeated=" + text(repeated) + "]";
}

// The option sequence compares by identity, as the records say.
bool Spec::operator==(const CommandSpec& other) const {
  // Subcommands compare by content and in order, through their pointers. The form of std::equal
  // with both ends also compares the lengths, so neither list is read past its end.
  return name == other.name && helpText == other.helpText && hidden == other.hidden && noOp == other.noOp &&
         &options == &other.options &&
         std::equal(subcommands.begin(), subcommands.end(), other.subcommands.begin(), other.subcommands.end(),
                    [](const auto& a, const auto& b) { return *a == *b; }) &&
         apply == other.apply;
}

int32_t Spec::hashCode() const {
  Hasher h;
  h.add(name).add(helpText).add(hidden).add(noOp).addIdentity(&options);
  // Starting from 1 lets an empty list add 1 and not 0. One subcommand with hash 5 gives 31·1 + 5
  // = 36. Each subcommand hashes its own subcommands in turn.
  int32_t list = 1;
  for (const auto& sub : subcommands) {
    list = static_cast<int32_t>(31u * static_cast<uint32_t>(list) + static_cast<uint32_t>(sub->hashCode()));
  }
  return h.add(list).addIdentity(apply.get()).h;
}

std::string Spec::toString() const {
  std::string out = "CommandSpec[name=" + name + ", helpText=" + text(helpText) + ", hidden=" + text(hidden) +
                    ", noOp=" + text(noOp) + ", options=[";
  for (size_t i = 0; i < options.size(); ++i) out += (i ? ", " : "") + options[i]->toString();
  out += "], subcommands=[";
  // Prints the whole tree below this command, since each subcommand writes its own options and
  // subcommands the same way.
  for (size_t i = 0; i < subcommands.size(); ++i) out += (i ? ", " : "") + subcommands[i]->toString();
  // The first bracket closes the subcommand list, the second the record.
  return out + "]]";
}

}  // namespace vyl::core::command
