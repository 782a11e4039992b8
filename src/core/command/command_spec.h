// `CommandSpec` and its nested records: the command line a command module describes, exchanged between the evaluator and the `run` command.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/evaluator.h"
#include "core/runtime/value.h"
#include "core/util/uri.h"

namespace vyl::core::command {

// One command of a command module. Records are immutable once built; function objects are
// shared and compared by identity. The values they pass are language values of the evaluation
// that read the module, valid only inside it.
struct CommandSpec {
  // A language value, or absent for "no value".
  using Value = runtime::Value;
  // Option name to final value, in registration order.
  using OptionValues = std::vector<std::pair<std::string, Value>>;
  using TransformEach = std::shared_ptr<const std::function<Value(const std::string&, const util::Uri&)>>;
  using TransformAll = std::shared_ptr<const std::function<Value(const std::vector<Value>&, const util::Uri&)>>;

  struct CompletionCandidates {
    virtual ~CompletionCandidates() = default;
    struct StaticCompletionCandidates;
    struct Fixed;
    // Local file paths; recognised by identity.
    static const std::shared_ptr<const CompletionCandidates> PATHS;
  };
  struct CompletionCandidates::StaticCompletionCandidates final : CompletionCandidates {};
  struct CompletionCandidates::Fixed final : CompletionCandidates {
    explicit Fixed(std::vector<std::string> values) : values(std::move(values)) {}
    // The words in no defined order (insertion order here).
    const std::vector<std::string>& getValues() const { return values; }
    std::vector<std::string> values;
  };
  using Candidates = std::shared_ptr<const CompletionCandidates>;

  enum class OptionKind { Flag, BooleanFlag, CountedFlag, Argument };

  struct Option {
    virtual ~Option() = default;
    virtual OptionKind kind() const = 0;
    const std::string& getName() const { return name; }
    virtual bool equals(const Option& other) const = 0;
    virtual int32_t hashCode() const = 0;
    virtual std::string toString() const = 0;

    // A refused raw value; the message is shown as the option's usage error. It may quote a
    // value or an error report that holds U+0000, where `what()` ends: `message()` is whole.
    class BadValue : public std::runtime_error {
     public:
      explicit BadValue(const std::string& message) : std::runtime_error(message), message_(message) {}
      const std::string& message() const { return message_; }
      static BadValue badKeyValue(const std::string& value);
      static BadValue invalid(const std::string& value, const std::string& typeName);
      static BadValue invalidChoice(const std::string& value, const std::string& choice);
      static BadValue invalidChoice(const std::string& value, const std::vector<std::string>& choices);
      // The choices as the message and an option's metavar show them: "a, b, c".
      static std::string joinChoices(const std::vector<std::string>& choices);

     private:
      std::string message_;
    };
    // A required option that got no value; carries no message.
    class MissingOption : public std::exception {
     public:
      const char* what() const noexcept override { return ""; }
    };

    std::string name;
    std::optional<std::string> helpText;

   protected:
    Option(std::string name, std::optional<std::string> helpText)
        : name(std::move(name)), helpText(std::move(helpText)) {}
  };

  struct Flag final : Option {
    Flag(std::string name, std::optional<std::string> helpText, bool showAsRequired, TransformEach transformEach,
         TransformAll transformAll, Candidates completionCandidates, std::optional<std::string> shortName,
         std::optional<std::string> metavar, bool hidden, std::optional<std::string> defaultValue)
        : Option(std::move(name), std::move(helpText)),
          showAsRequired(showAsRequired),
          transformEach(std::move(transformEach)),
          transformAll(std::move(transformAll)),
          completionCandidates(std::move(completionCandidates)),
          shortName(std::move(shortName)),
          metavar(std::move(metavar)),
          hidden(hidden),
          defaultValue(std::move(defaultValue)) {}
    OptionKind kind() const override { return OptionKind::Flag; }
    std::vector<std::string> getNames() const;
    bool equals(const Option& other) const override;
    int32_t hashCode() const override;
    std::string toString() const override;

    bool showAsRequired;
    TransformEach transformEach;
    TransformAll transformAll;
    Candidates completionCandidates;
    std::optional<std::string> shortName;
    std::optional<std::string> metavar;
    bool hidden;
    std::optional<std::string> defaultValue;
  };

  struct BooleanFlag final : Option {
    BooleanFlag(std::string name, std::optional<std::string> helpText, std::optional<std::string> shortName,
                bool hidden, std::optional<bool> defaultValue)
        : Option(std::move(name), std::move(helpText)),
          shortName(std::move(shortName)),
          hidden(hidden),
          defaultValue(defaultValue) {}
    OptionKind kind() const override { return OptionKind::BooleanFlag; }
    std::vector<std::string> getNames() const;
    bool equals(const Option& other) const override;
    int32_t hashCode() const override;
    std::string toString() const override;

    std::optional<std::string> shortName;
    bool hidden;
    std::optional<bool> defaultValue;
  };

  struct CountedFlag final : Option {
    CountedFlag(std::string name, std::optional<std::string> helpText, std::optional<std::string> shortName,
                bool hidden)
        : Option(std::move(name), std::move(helpText)), shortName(std::move(shortName)), hidden(hidden) {}
    OptionKind kind() const override { return OptionKind::CountedFlag; }
    std::vector<std::string> getNames() const;
    bool equals(const Option& other) const override;
    int32_t hashCode() const override;
    std::string toString() const override;

    std::optional<std::string> shortName;
    bool hidden;
  };

  struct Argument final : Option {
    Argument(std::string name, std::optional<std::string> helpText, TransformEach transformEach,
             TransformAll transformAll, Candidates completionCandidates, bool repeated)
        : Option(std::move(name), std::move(helpText)),
          transformEach(std::move(transformEach)),
          transformAll(std::move(transformAll)),
          completionCandidates(std::move(completionCandidates)),
          repeated(repeated) {}
    OptionKind kind() const override { return OptionKind::Argument; }
    bool equals(const Option& other) const override;
    int32_t hashCode() const override;
    std::string toString() const override;

    TransformEach transformEach;
    TransformAll transformAll;
    Candidates completionCandidates;
    bool repeated;
  };

  // What a command produces.
  struct Result {
    std::vector<uint8_t> outputBytes;
    // `output.files`: path spec to its file, in the module's order; each evaluated when read.
    std::vector<std::pair<std::string, std::shared_ptr<FileOutput>>> outputFiles;
  };

  // The evaluated state of one command level; `contents` is the evaluator's own.
  struct State {
    using Reify = std::shared_ptr<const std::function<Result(const std::shared_ptr<const void>&)>>;
    std::shared_ptr<const void> contents;
    Reify reify;
    Result evaluate() const { return (*reify)(contents); }
    bool operator==(const State& other) const { return contents == other.contents && reify == other.reify; }
  };

  // Builds a level's state from its option values and the enclosing level's state (null for the root).
  using ApplyFunction = std::shared_ptr<const std::function<State(const OptionValues&, const State*)>>;

  std::string name;
  std::optional<std::string> helpText;
  bool hidden = false;
  bool noOp = false;
  std::vector<std::shared_ptr<const Option>> options;
  std::vector<std::shared_ptr<const CommandSpec>> subcommands;
  ApplyFunction apply;

  bool operator==(const CommandSpec& other) const;
  int32_t hashCode() const;
  std::string toString() const;
};

}  // namespace vyl::core::command
