// Folding repeated frame cycles of a trace into loop elements.
//
// The folding is defined by a search over the positions of a range: for every start s, a
// prefix-function scan of the frames from s to the range's end finds the longest region that
// begins at s and repeats itself (the scan gives up on s when a border stops growing), and the
// first longest region wins. Run literally, that is a full scan per start and quadratic in the
// trace (a stack overflow through 40,000 distinct frames took most of a minute), and the
// recursion over the parts around the region repeats it.
//
// The same answers are found here without scanning every start:
// - frames are numbered once, so frames compare as integers;
// - for a start s whose scan is not given up, the region length it yields is
//   q - s + M, where M is the longest common prefix of the suffix at s with any later suffix
//   of the range and q the first later suffix that reaches M. A suffix array of the range
//   gives every such length in O(m log m);
// - a scan can only be given up inside a later run of s's frame that is longer than the run
//   s starts, so when there is none the start needs no scan at all;
// - only starts that could raise the best length, the starts near the end of the range where
//   the search stops, and the starts whose scan the table's last state depends on are scanned,
//   and they are scanned exactly as the plain search does.
// The output is the plain search's, element for element; small ranges run it as it stands.
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "core/runtime/stack_trace_renderer.h"

namespace vyl::core::runtime {

namespace {

using Element = StackTraceRenderer::Element;

constexpr int32_t kNone = INT32_MAX;

// Ranges up to this size run the plain search: it is cheaper than building the index.
constexpr int32_t kSmallRange = 48;

struct FramePtrHash {
  size_t operator()(const StackFrame* f) const {
    size_t h = std::hash<std::string>()(f->moduleUri);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(f->memberName ? std::hash<std::string>()(*f->memberName) : 0x51ed27);
    // The lines are hashed by their count and the first and last line's length and ends: a
    // frame of a very long line (or of many lines) costs no more to hash than any other, and
    // equal frames still hash alike.
    const SourceLines& lines = f->sourceLines;
    mix(lines.size());
    if (!lines.empty()) {
      for (std::string_view line : {lines.front(), lines.back()}) {
        mix(line.size());
        mix(std::hash<std::string_view>()(line.substr(0, 32)));
        mix(std::hash<std::string_view>()(line.substr(line.size() - std::min<size_t>(line.size(), 32))));
      }
    }
    mix(static_cast<size_t>(f->startLine));
    mix(static_cast<size_t>(f->startColumn));
    mix(static_cast<size_t>(f->endLine));
    mix(static_cast<size_t>(f->endColumn));
    return h;
  }
};

struct FramePtrEq {
  bool operator()(const StackFrame* a, const StackFrame* b) const { return *a == *b; }
};

// Suffix array of `s` (values from 1 to alphabet - 1), by prefix doubling with counting sorts.
std::vector<int32_t> suffixArray(std::vector<int32_t> s, int32_t alphabet) {
  s.push_back(0);  // a unique smallest sentinel makes sorting rotations sort suffixes
  auto n = static_cast<int32_t>(s.size());
  std::vector<int32_t> p(n), c(n), pn(n), cn(n), cnt(std::max(alphabet, n) + 1, 0);
  for (int32_t x : s) ++cnt[x];
  for (int32_t i = 1; i < alphabet; ++i) cnt[i] += cnt[i - 1];
  for (int32_t i = n - 1; i >= 0; --i) p[--cnt[s[i]]] = i;
  int32_t classes = 1;
  c[p[0]] = 0;
  for (int32_t i = 1; i < n; ++i) {
    if (s[p[i]] != s[p[i - 1]]) ++classes;
    c[p[i]] = classes - 1;
  }
  for (int32_t h = 1; h < n && classes < n; h <<= 1) {
    for (int32_t i = 0; i < n; ++i) pn[i] = p[i] - h < 0 ? p[i] - h + n : p[i] - h;
    std::fill(cnt.begin(), cnt.begin() + classes, 0);
    for (int32_t i = 0; i < n; ++i) ++cnt[c[pn[i]]];
    for (int32_t i = 1; i < classes; ++i) cnt[i] += cnt[i - 1];
    for (int32_t i = n - 1; i >= 0; --i) p[--cnt[c[pn[i]]]] = pn[i];
    cn[p[0]] = 0;
    classes = 1;
    for (int32_t i = 1; i < n; ++i) {
      int32_t a = p[i] + h >= n ? p[i] + h - n : p[i] + h;
      int32_t b = p[i - 1] + h >= n ? p[i - 1] + h - n : p[i - 1] + h;
      if (c[p[i]] != c[p[i - 1]] || c[a] != c[b]) ++classes;
      cn[p[i]] = classes - 1;
    }
    c.swap(cn);
  }
  p.erase(p.begin());  // the sentinel's suffix sorts first
  return p;
}

// For one range [start, end): the region length that the search yields for each start whose
// scan is not given up, and the first start above a length.
class RangeLengths {
 public:
  RangeLengths(const std::vector<int32_t>& ids, int32_t alphabet, int32_t start, int32_t end)
      : start_(start), end_(end) {
    int32_t m = end - start;
    std::vector<int32_t> seq(ids.begin() + start, ids.begin() + end);
    for (int32_t& x : seq) ++x;
    std::vector<int32_t> sa = suffixArray(seq, alphabet + 1);
    std::vector<int32_t> rank(m);
    for (int32_t i = 0; i < m; ++i) rank[sa[i]] = i;
    // lcp[r]: common prefix of the suffixes ranked r - 1 and r.
    std::vector<int32_t> lcp(m, 0);
    for (int32_t i = 0, h = 0; i < m; ++i) {
      if (rank[i] == 0) {
        h = 0;
        continue;
      }
      int32_t j = sa[rank[i] - 1];
      while (i + h < m && j + h < m && seq[i + h] == seq[j + h]) ++h;
      lcp[rank[i]] = h;
      if (h > 0) --h;
    }
    // Range minima of lcp.
    std::vector<std::vector<int32_t>> sparse{lcp};
    for (int32_t w = 1; 2 * w <= m; w <<= 1) {
      const std::vector<int32_t>& prev = sparse.back();
      std::vector<int32_t> next(m - 2 * w + 1);
      for (int32_t i = 0; i + 2 * w <= m; ++i) next[i] = std::min(prev[i], prev[i + w]);
      sparse.push_back(std::move(next));
    }
    auto minLcp = [&](int32_t a, int32_t b) {  // min of lcp[a..b], a <= b
      int32_t level = 31 - __builtin_clz(static_cast<uint32_t>(b - a + 1));
      return std::min(sparse[level][a], sparse[level][b - (1 << level) + 1]);
    };

    // Starts from the last down: the later suffixes are in `inserted` (by rank), and a tree
    // over ranks holds the smallest start of each.
    int32_t size = 1;
    while (size < m) size <<= 1;
    std::vector<int32_t> minStart(2 * static_cast<size_t>(size), kNone);
    auto setStart = [&](int32_t r, int32_t value) {
      size_t i = static_cast<size_t>(r + size);
      minStart[i] = value;
      for (i >>= 1; i > 0; i >>= 1) minStart[i] = std::min(minStart[2 * i], minStart[2 * i + 1]);
    };
    auto smallestStart = [&](int32_t lo, int32_t hi) {  // over ranks [lo, hi]
      int32_t best = kNone;
      for (size_t l = static_cast<size_t>(lo + size), r = static_cast<size_t>(hi + size) + 1; l < r; l >>= 1, r >>= 1) {
        if (l & 1) best = std::min(best, minStart[l++]);
        if (r & 1) best = std::min(best, minStart[--r]);
      }
      return best;
    };
    std::set<int32_t> inserted;
    lengths_.assign(m, 1);
    for (int32_t i = m - 1; i >= 0; --i) {
      int32_t r = rank[i];
      int32_t longest = 0;
      auto after = inserted.lower_bound(r);
      if (after != inserted.end()) longest = std::max(longest, minLcp(r + 1, *after));
      if (after != inserted.begin()) longest = std::max(longest, minLcp(*std::prev(after) + 1, r));
      if (longest > 0) {
        // The ranks whose suffix shares `longest` units with this one form an interval.
        int32_t a = 0, b = r;  // the smallest lo with min(lcp[lo+1..r]) >= longest
        while (a < b) {
          int32_t mid = a + (b - a) / 2;
          if (minLcp(mid + 1, r) >= longest) {
            b = mid;
          } else {
            a = mid + 1;
          }
        }
        int32_t lo = a;
        a = r, b = m - 1;  // the largest hi with min(lcp[r+1..hi]) >= longest
        while (a < b) {
          int32_t mid = b - (b - a) / 2;
          if (minLcp(r + 1, mid) >= longest) {
            a = mid;
          } else {
            b = mid - 1;
          }
        }
        int32_t hi = a;
        int32_t first = smallestStart(lo, hi);
        lengths_[i] = first - i + longest;
      }
      inserted.insert(r);
      setStart(r, i);
    }

    treeSize_ = size;
    maxTree_.assign(2 * static_cast<size_t>(size), 0);
    for (int32_t i = 0; i < m; ++i) maxTree_[static_cast<size_t>(size + i)] = lengths_[i];
    for (int32_t i = size - 1; i > 0; --i) maxTree_[i] = std::max(maxTree_[2 * i], maxTree_[2 * i + 1]);
  }

  int32_t start() const { return start_; }
  int32_t length(int32_t s) const { return lengths_[s - start_]; }

  // The first start in [from, to) whose length exceeds `threshold`, or kNone.
  int32_t firstAbove(int32_t from, int32_t to, int32_t threshold) const {
    int32_t found = firstAbove(1, 0, treeSize_, from - start_, to - start_, threshold);
    return found == kNone ? kNone : found + start_;
  }

 private:
  int32_t firstAbove(size_t node, int32_t lo, int32_t hi, int32_t from, int32_t to, int32_t threshold) const {
    if (hi <= from || lo >= to || maxTree_[node] <= threshold) return kNone;
    if (hi - lo == 1) return lo;
    int32_t mid = lo + (hi - lo) / 2;
    int32_t left = firstAbove(2 * node, lo, mid, from, to, threshold);
    return left != kNone ? left : firstAbove(2 * node + 1, mid, hi, from, to, threshold);
  }

  int32_t start_, end_;
  std::vector<int32_t> lengths_;
  std::vector<int32_t> maxTree_;
  int32_t treeSize_ = 1;
};

struct Scan {
  bool givenUp = false;
  int32_t stop = 0;  // the position where the scan was given up
  int32_t maxPos = 0;
};

struct Best {
  int32_t start = 0, end = 0, length = -1;
  int32_t tableAtEnd = 0;  // the table's entry at `end` once the search is over
};

class Folder {
 public:
  explicit Folder(const std::vector<StackFrame>& frames) : frames_(frames), n_(static_cast<int32_t>(frames.size())) {
    // Positions count from the outermost frame: position p is list index n - 1 - p.
    ids_.resize(n_);
    std::unordered_map<const StackFrame*, int32_t, FramePtrHash, FramePtrEq> numbers;
    numbers.reserve(frames.size());
    for (int32_t p = 0; p < n_; ++p) {
      auto [it, added] = numbers.emplace(&frame(p), static_cast<int32_t>(numbers.size()));
      ids_[p] = it->second;
    }
    alphabet_ = static_cast<int32_t>(numbers.size());
    table_.assign(frames.size(), 0);

    // Next occurrence of the same frame, the end of each run of equal frames, and the runs of
    // each frame: the next run of the same frame that is longer than a run.
    nextSame_.assign(frames.size(), kNone);
    runEnd_.assign(frames.size(), 0);
    runOf_.assign(frames.size(), -1);
    std::vector<int32_t> last(static_cast<size_t>(alphabet_), kNone);
    for (int32_t p = n_ - 1; p >= 0; --p) {
      nextSame_[p] = last[ids_[p]];
      last[ids_[p]] = p;
      runEnd_[p] = p + 1 < n_ && ids_[p + 1] == ids_[p] ? runEnd_[p + 1] : p + 1;
    }
    std::vector<std::vector<int32_t>> runsOfFrame(static_cast<size_t>(alphabet_));
    for (int32_t p = 0; p < n_; ++p) {
      if (p > 0 && ids_[p - 1] == ids_[p]) continue;
      runOf_[p] = static_cast<int32_t>(runStart_.size());
      runStart_.push_back(p);
      runLength_.push_back(runEnd_[p] - p);
      runsOfFrame[ids_[p]].push_back(runOf_[p]);
    }
    nextLongerRun_.assign(runStart_.size(), -1);
    for (const std::vector<int32_t>& runs : runsOfFrame) {
      std::vector<int32_t> pending;  // runs still waiting for a longer one
      for (int32_t run : runs) {
        while (!pending.empty() && runLength_[pending.back()] < runLength_[run]) {
          nextLongerRun_[pending.back()] = run;
          pending.pop_back();
        }
        pending.push_back(run);
      }
    }
  }

  std::vector<Element> fold() {
    std::vector<Element> result;
    struct Task {
      enum class Kind { Fold, Plain, PushLoop } kind;
      int32_t from, to;  // Fold: the range [from, to); Plain: positions to down to from
      std::vector<Element>* target;
      int32_t count = 0;
      std::unique_ptr<std::vector<Element>> loop;
    };
    std::vector<Task> tasks;
    tasks.push_back({Task::Kind::Fold, 0, n_, &result, 0, nullptr});
    // Explicit tasks rather than recursion: a trace of many short repetitions nests deeply.
    while (!tasks.empty()) {
      Task task = std::move(tasks.back());
      tasks.pop_back();
      if (task.kind == Task::Kind::Plain) {
        for (int32_t p = task.to; p >= task.from; --p) task.target->push_back(plain(p));
        continue;
      }
      if (task.kind == Task::Kind::PushLoop) {
        task.target->push_back(Element::loop(std::move(*task.loop), task.count));
        continue;
      }
      int32_t start = task.from, end = task.to;
      if (start >= end) continue;
      Best best = end - start <= kSmallRange ? plainSearch(start, end) : indexedSearch(start, end);
      if (best.length < 2) {
        for (int32_t p = end - 1; p >= start; --p) task.target->push_back(plain(p));
        continue;
      }
      int32_t cycle = best.length - best.tableAtEnd;
      int32_t count = best.length / cycle;
      auto loop = std::make_unique<std::vector<Element>>();
      std::vector<Element>* loopTarget = loop.get();
      // Run in this order: the frames nearer the top, the frames of the region beyond its whole
      // cycles (written as they are, never dropped), the cycle, the loop, the frames nearer the
      // bottom.
      tasks.push_back({Task::Kind::Fold, start, best.start, task.target, 0, nullptr});
      tasks.push_back({Task::Kind::PushLoop, 0, 0, task.target, count, std::move(loop)});
      tasks.push_back({Task::Kind::Fold, best.start, best.start + cycle, loopTarget, 0, nullptr});
      tasks.push_back({Task::Kind::Plain, best.start + count * cycle, best.end, task.target, 0, nullptr});
      tasks.push_back({Task::Kind::Fold, best.end + 1, end, task.target, 0, nullptr});
    }
    return result;
  }

 private:
  const StackFrame& frame(int32_t p) const { return frames_[static_cast<size_t>(n_ - 1 - p)]; }

  Element plain(int32_t p) const {
    Element e;
    e.frame = frame(p);
    return e;
  }

  // One start's scan over the positions below `limit`, as the search defines it.
  Scan scan(int32_t s, int32_t limit) {
    Scan result;
    table_[s] = 0;
    int32_t k = 0, maxPos = s, j = s + 1;
    while (j < limit) {
      if (ids_[j] == ids_[s + k]) {
        int32_t next = k + 1;
        table_[j] = next;
        if (next > table_[maxPos]) {
          maxPos = j;
          k = next;
          ++j;
        } else if (next == table_[j - 1]) {
          result.givenUp = true;
          result.stop = j;
          break;
        } else {
          k = next;
          ++j;
        }
      } else if (k > 0) {
        k = table_[s + k - 1];
      } else {
        table_[j] = 0;
        ++j;
      }
    }
    result.maxPos = maxPos;
    return result;
  }

  // The search as it stands: every start scanned in turn.
  Best plainSearch(int32_t start, int32_t end) {
    Best best;
    for (int32_t s = start; s < end; ++s) {
      Scan r = scan(s, end);
      if (r.givenUp) continue;
      int32_t length = r.maxPos + 1 - s;
      if (length >= 2 && length > best.length) {
        best.start = s;
        best.end = r.maxPos;
        best.length = length;
      }
      if (best.length > end - s || 2 * best.length > end - start) break;
    }
    if (best.length >= 2) best.tableAtEnd = table_[best.end];
    return best;
  }

  // Whether the scan from s over [s, end) is certain not to be given up: a scan is given up
  // only inside a later run of s's frame that is longer than the run s starts.
  bool certainlyKept(int32_t s, int32_t end) const {
    int32_t initialEnd = std::min(runEnd_[s], end);
    int32_t need = initialEnd - s + 1;
    int32_t next = nextSame_[initialEnd - 1];
    if (next >= end) return true;
    int32_t run = runOf_[next];
    while (run >= 0 && runLength_[run] < need) run = nextLongerRun_[run];
    return run < 0 || runStart_[run] + need > end;
  }

  bool kept(int32_t s, int32_t end) { return certainlyKept(s, end) || !scan(s, end).givenUp; }

  const RangeLengths& lengthsFor(int32_t start, int32_t end) {
    auto it = lengths_.find(end);
    if (it == lengths_.end() || it->second->start() > start) {
      auto made = std::make_unique<RangeLengths>(ids_, alphabet_, start, end);
      it = lengths_.insert_or_assign(end, std::move(made)).first;
    }
    return *it->second;
  }

  // The same search, scanning only the starts whose scan can change its outcome.
  Best indexedSearch(int32_t start, int32_t end) {
    const RangeLengths& lengths = lengthsFor(start, end);
    Best best;
    int32_t last = end - 1;  // the last start the search looks at
    int32_t s = start;
    while (s < end) {
      // From `stopFrom` on, a start that is kept ends the search.
      int32_t stopFrom = best.length >= 2 ? std::max(start, end - best.length + 1) : end;
      if (s < stopFrom) {
        int32_t candidate = lengths.firstAbove(s, stopFrom, std::max(best.length, 1));
        if (candidate == kNone) {
          s = stopFrom;
          continue;
        }
        if (kept(candidate, end)) {
          best.start = candidate;
          best.length = lengths.length(candidate);
          best.end = candidate + best.length - 1;
          if (2 * best.length > end - start) {
            last = candidate;
            break;
          }
        }
        s = candidate + 1;
        continue;
      }
      if (kept(s, end)) {
        last = s;
        break;
      }
      ++s;
    }
    if (best.length < 2) return best;
    // The table's entry at the region's end is the last write of the last scan that reached it.
    if (last >= best.end) {
      best.tableAtEnd = 0;  // the scan from the region's end itself starts by clearing it
    } else {
      for (int32_t t = last; t >= best.start; --t) {
        Scan r = scan(t, best.end + 1);
        if (r.givenUp && r.stop < best.end) continue;
        best.tableAtEnd = table_[best.end];
        break;
      }
    }
    return best;
  }

  const std::vector<StackFrame>& frames_;
  int32_t n_;
  std::vector<int32_t> ids_;
  int32_t alphabet_ = 0;
  std::vector<int32_t> table_;
  std::vector<int32_t> nextSame_, runEnd_, runOf_;
  std::vector<int32_t> runStart_, runLength_, nextLongerRun_;
  std::map<int32_t, std::unique_ptr<RangeLengths>> lengths_;
};

}  // namespace

std::vector<StackTraceRenderer::Element> StackTraceRenderer::compressFrames(const std::vector<StackFrame>& frames) {
  if (frames.empty()) return {};
  return Folder(frames).fold();
}

}  // namespace vyl::core::runtime
