// `StackFrame`: one source location of an error report.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::core {

// The source lines of a frame, first line first. Lines taken from a module are a range of one
// copy of that module's lines that all its frames share: a trace thousands of frames deep
// through a module of long lines holds the text once, not once per frame, and copying a frame
// copies no text. Lines that a host gives (a transformer replacing them) are a copy of their
// own. A line read from it stays valid as long as any copy of these lines lives.
class SourceLines {
 public:
  // Lines stored end to end in one text: line i is `text[starts[i], starts[i + 1])`.
  struct Table {
    std::string text;
    std::vector<size_t> starts{0};

    size_t lineCount() const { return starts.size() - 1; }
    std::string_view line(size_t i) const { return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i]); }
    void append(std::string_view line) {
      text.append(line);
      starts.push_back(text.size());
    }
  };

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const Table* table, size_t index) : table_(table), index_(index) {}
    std::string_view operator*() const { return table_->line(index_); }
    std::string_view operator[](difference_type n) const { return table_->line(index_ + n); }
    const_iterator& operator++() { return ++index_, *this; }
    const_iterator operator++(int) { return const_iterator(table_, index_++); }
    const_iterator& operator--() { return --index_, *this; }
    const_iterator operator--(int) { return const_iterator(table_, index_--); }
    const_iterator& operator+=(difference_type n) { return index_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return index_ -= n, *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    bool operator==(const const_iterator& o) const { return index_ == o.index_; }
    auto operator<=>(const const_iterator& o) const { return index_ <=> o.index_; }

   private:
    const Table* table_ = nullptr;
    size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = size_t;

  SourceLines() = default;
  SourceLines(std::initializer_list<std::string_view> lines);
  SourceLines(const std::vector<std::string>& lines);  // NOLINT: lines are given as a list of texts
  // The lines [first, first + count) of a shared table.
  SourceLines(std::shared_ptr<const Table> table, size_t first, size_t count);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](size_t i) const { return table_->line(first_ + i); }
  std::string_view front() const { return (*this)[0]; }
  std::string_view back() const { return (*this)[count_ - 1]; }
  const_iterator begin() const { return const_iterator(table_.get(), first_); }
  const_iterator end() const { return const_iterator(table_.get(), first_ + count_); }
  std::vector<std::string> toVector() const { return std::vector<std::string>(begin(), end()); }

  // Equal when the lines are equal text for text, wherever they are stored.
  bool operator==(const SourceLines& other) const;
  bool operator==(const std::vector<std::string>& other) const;

 private:
  std::shared_ptr<const Table> table_;
  size_t first_ = 0;
  size_t count_ = 0;
};

struct StackFrame {
  std::string moduleUri;
  std::optional<std::string> memberName;
  SourceLines sourceLines;  // the lines of the section, first line first
  int startLine = 0;        // lines and columns count from 1
  int startColumn = 0;
  int endLine = 0;
  int endColumn = 0;

  // All seven fields equal; the positions are compared first, as they differ most cheaply.
  bool operator==(const StackFrame& o) const {
    return startLine == o.startLine && startColumn == o.startColumn && endLine == o.endLine &&
           endColumn == o.endColumn && moduleUri == o.moduleUri && memberName == o.memberName &&
           sourceLines == o.sourceLines;
  }
};

}  // namespace vyl::core
