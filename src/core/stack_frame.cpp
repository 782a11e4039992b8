// The shared source lines of stack frames.
#include "core/stack_frame.h"

#include <algorithm>

namespace vyl::core {

namespace {

// Sums the lengths first, so that the appends need not reallocate. `starts` already holds a 0 and
// ends one longer than the lines: "ab" and "c" give the text "abc" and the starts 0, 2, 3.
template <typename Lines>
std::shared_ptr<const SourceLines::Table> tableOf(const Lines& lines) {
  auto table = std::make_shared<SourceLines::Table>();
  size_t length = 0;
  for (const auto& line : lines) length += std::string_view(line).size();
  table->text.reserve(length);
  table->starts.reserve(lines.size() + 1);
  for (const auto& line : lines) table->append(line);
  return table;
}

}  // namespace

SourceLines::SourceLines(std::initializer_list<std::string_view> lines)
    : table_(tableOf(lines)), count_(lines.size()) {}

SourceLines::SourceLines(const std::vector<std::string>& lines) : table_(tableOf(lines)), count_(lines.size()) {}

// The caller must keep `first + count` within the table's line count.
SourceLines::SourceLines(std::shared_ptr<const Table> table, size_t first, size_t count)
    : table_(std::move(table)), first_(first), count_(count) {}

bool SourceLines::operator==(const SourceLines& other) const {
  if (count_ != other.count_) return false;
  if (table_ == other.table_ && first_ == other.first_) return true;
  // The counts match by now, which this form of `std::equal` needs, as it takes no end for the
  // second range.
  return std::equal(begin(), end(), other.begin());
}

bool SourceLines::operator==(const std::vector<std::string>& other) const {
  return count_ == other.size() && std::equal(begin(), end(), other.begin());
}

}  // namespace vyl::core
