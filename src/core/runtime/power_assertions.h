// `PowerAssertions`: the source of a failed expression with the values of its parts hung under it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/source.h"
#include "core/runtime/vm_value_tracker.h"

namespace vyl::core::util {
class AnsiStringBuilder;
}

namespace vyl::core::runtime {

// The diagram: each source row of the expression, then rows ("layers") of value texts, each
// joined to the column of its anchor character by vertical bars, none overlapping another.
class PowerAssertions {
 public:
  // Value texts are cut at this length.
  static constexpr int32_t kValueTextLengthLimit = 100;

  // One item of a layer: a bar (`isMarker`) or a value's text, at a 1-based line and column.
  struct LayerEntry {
    int32_t startLine;
    int32_t startColumn;
    std::u16string src;  // empty for a bar
    bool isMarker;

    // The cells the item takes on a terminal: a wide character of a value's text takes two.
    int32_t length() const;
    LayerEntry toMarker() const { return {startLine, startColumn, {}, true}; }
    void appendTo(util::AnsiStringBuilder& out) const;
    std::string toString() const;  // "MarkerEntry[startLine=1, startColumn=6]", "SourceEntry[...]"
    bool operator==(const LayerEntry&) const = default;
  };
  using Layer = std::vector<LayerEntry>;
  using FirstLinePostfix = std::function<void(util::AnsiStringBuilder&)>;

  // The power-assertions setting of the current thread's evaluation context.
  static bool isEnabled();

  // Writes the diagram of the failed expression at `sourceSection`, whose evaluation under a
  // tracker gave `trackedValues`, each row after `indent`; `firstLinePostfix` (may be empty)
  // writes after the first source row. The writing has a colour state of its own.
  static void render(util::AnsiStringBuilder& out, const std::string& indent, const SourceSection& sourceSection,
                     const TrackedValues& trackedValues, const FirstLinePostfix& firstLinePostfix);

  // Steps of `render`, open for tests.
  static std::vector<SourceSection> lines(const SourceSection& section);
  static std::vector<LayerEntry> getLayerEntries(const TrackedValues& trackedValues, const SourceSection& section);
  static std::vector<Layer> buildLayers(const std::vector<LayerEntry>& entries, const SourceSection& row);
  static int32_t leadingWhitespace(std::u16string_view text);
  static std::u16string_view trimLeadingWhitespace(std::u16string_view text, int32_t n);

 private:
  static bool renderLine(util::AnsiStringBuilder& out, const std::string& indent, const SourceSection& row,
                         const std::vector<LayerEntry>& entries, int32_t offset, const FirstLinePostfix* postfix);
};

}  // namespace vyl::core::runtime
