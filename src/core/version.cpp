// Parsing, ordering and text form of semantic versions.
#include "core/version.h"

#include <stdexcept>

#include "core/release.h"
#include "core/util/host_errors.h"
#include "core/runtime/vm_string.h"

namespace vyl::core {

namespace {

// Turns version text into a `Version`, orders versions and writes them back as text. Parsing first
// splits the text by shape and then converts the three numbers, so a wrong shape and a number that
// is too large can be told apart. The constructor cuts the pre-release into identifiers once, and
// ordering walks those, while equality and hash use the pre-release text. Build text is kept for
// output only and has no part in order, equality or hash.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// LF, CR, U+0085, U+2028 and U+2029 (in UTF-8) at `i`: the characters `.` does not match.
bool isLineTerminatorAt(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == '\n' || c == '\r') return true;
  // The length checks come first, so a sequence cut off at the end of the text is not read past
  // it.
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return true;
  return c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9);
}

// The views point into the text given to `match`, so that text must outlive this. "1.2.3-rc.1+b5"
// gives the numbers 1, 2 and 3, the pre-release "rc.1" and the build "b5".
struct Match {
  std::string_view numbers[3];
  std::optional<std::string_view> preRelease;
  std::optional<std::string_view> build;
};

// The whole text against "(\d+)\.(\d+)\.(\d+)(?:-([^+]+))?(?:\+(.+))?" (ASCII digits).
std::optional<Match> match(std::string_view s) {
  Match m;
  size_t i = 0;
  for (int n = 0; n < 3; ++n) {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return std::nullopt;
    m.numbers[n] = s.substr(start, i - start);
    if (n < 2) {
      if (i >= s.size() || s[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i < s.size() && s[i] == '-') {
    size_t start = i + 1;
    size_t end = s.find('+', start);
    // Only '+' ends the pre-release, so it may hold further hyphens and dots.
    if (end == std::string_view::npos) end = s.size();
    if (end > start) {  // else the optional group does not take part, and '-' must then fail
      m.preRelease = s.substr(start, end - start);
      i = end;
    }
  }
  if (i < s.size() && s[i] == '+') {
    size_t start = i + 1;
    if (start >= s.size()) return std::nullopt;
    // Testing at every byte is harmless inside a longer character, since a UTF-8 continuation byte
    // is never 0xC2 or 0xE2.
    for (size_t k = start; k < s.size(); ++k)
      if (isLineTerminatorAt(s, k)) return std::nullopt;
    m.build = s.substr(start);
    i = s.size();
  }
  // Rejects trailing text, including a '-' left in place by an empty pre-release, as in "1.2.3-"
  // or "1.2.3-+b".
  if (i != s.size()) return std::nullopt;
  return m;
}

std::optional<int32_t> toInt32(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the input is:
    // 2147483647 passes, 2147483648 does not. Leading zeros are accepted.
    if (value > 2147483647) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

// "0" or a digit 1 to 9 followed by digits.
bool isNumericIdentifier(std::string_view piece) {
  if (piece.empty() || (piece[0] == '0' && piece.size() > 1)) return false;
  for (char c : piece)
    if (!isDigit(c)) return false;
  return true;
}

// The value of a numeric identifier; absent when it does not fit 64 bits.
std::optional<int64_t> toInt64(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) {
    // Tests before multiplying. With 922337203685477580 read so far, a final 7 still fits, but an
    // 8 lowers the limit to 922337203685477579 and is refused.
    if (value > (9223372036854775807ULL - static_cast<uint64_t>(c - '0')) / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return static_cast<int64_t>(value);
}

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Ordinary string order over UTF-16 code units.
int compareTexts(const std::string& a, const std::string& b) {
  // For ASCII, byte order and UTF-16 order agree, so no conversion is needed. Beyond it they can
  // differ: U+10000 sorts before U+FFFF in UTF-16 units but after it in UTF-8 bytes.
  if (isAscii(a) && isAscii(b)) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  int c = runtime::utf8ToUtf16(a).compare(runtime::utf8ToUtf16(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

// Numeric identifiers sort below textual ones, and non-empty `digits` marks a number too big for
// 64 bits, which sorts above those that fit: 1, then 9223372036854775808, then "alpha".
int Version::Identifier::compareTo(const Identifier& other) const {
  if (text && other.text) return compareTexts(*text, *other.text);
  if (text) return 1;
  if (other.text) return -1;
  bool big = !digits.empty(), otherBig = !other.digits.empty();
  if (big || otherBig) {
    if (!otherBig) return 1;
    if (!big) return -1;
    // Without leading zeros, the longer number is the greater; of equal lengths, the digits tell.
    if (digits.size() != other.digits.size()) return digits.size() < other.digits.size() ? -1 : 1;
    int c = digits.compare(other.digits);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return number < other.number ? -1 : number > other.number ? 1 : 0;
}

Version::Version(int32_t major, int32_t minor, int32_t patch, std::optional<std::string> preRelease,
                 std::optional<std::string> build)
    : major_(major), minor_(minor), patch_(patch), preRelease_(std::move(preRelease)), build_(std::move(build)) {
  if (!preRelease_) return;
  // Views the member, because the parameter has been moved from; the pieces are copied into the
  // identifiers below.
  std::string_view rest = *preRelease_;
  std::vector<std::string_view> pieces;
  for (;;) {
    size_t dot = rest.find('.');
    pieces.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();  // "rc." is "rc"
  for (std::string_view piece : pieces) {
    Identifier id;
    // "rc.1.01" becomes the text "rc", the number 1 and the text "01", as a leading zero makes a
    // piece textual. An empty piece between two dots is kept as empty text.
    if (!isNumericIdentifier(piece)) {
      id.text = std::string(piece);
    } else if (auto n = toInt64(piece)) {
      id.number = *n;
    } else {
      id.digits = std::string(piece);
    }
    identifiers_.push_back(std::move(id));
  }
}

std::optional<Version> Version::parseOrNull(std::string_view text) {
  auto m = match(text);
  if (!m) return std::nullopt;
  auto major = toInt32(m->numbers[0]);
  auto minor = toInt32(m->numbers[1]);
  auto patch = toInt32(m->numbers[2]);
  // The shape was right but a number exceeds 32 bits; `parse` tells this case from a mismatch by
  // matching again.
  if (!major || !minor || !patch) return std::nullopt;
  auto optional = [](const std::optional<std::string_view>& v) {
    return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
  };
  return Version(*major, *minor, *patch, optional(m->preRelease), optional(m->build));
}

Version Version::parse(std::string_view text) {
  if (auto v = parseOrNull(text)) return *v;
  // The message quotes the text, which may hold U+0000: `message()` keeps it whole.
  std::string quoted = "`" + std::string(text) + "`";
  if (match(text)) throw util::IllegalArgumentError(quoted + " is too large to fit into a Version.");
  throw util::IllegalArgumentError(quoted + " could not be parsed as a semantic version number.");
}

const Version& Version::current() {
  return Release::current().version;
}

int Version::compareTo(const Version& other) const {
  if (major_ != other.major_) return major_ < other.major_ ? -1 : 1;
  if (minor_ != other.minor_) return minor_ < other.minor_ ? -1 : 1;
  if (patch_ != other.patch_) return patch_ < other.patch_ ? -1 : 1;
  // With equal numbers, a version that has a pre-release comes before the one without: 1.0.0-rc is
  // less than 1.0.0.
  if (!preRelease_ || !other.preRelease_) {
    if (!preRelease_ && !other.preRelease_) return 0;
    return preRelease_ ? -1 : 1;
  }
  const auto& a = identifiers_;
  const auto& b = other.identifiers_;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int c = a[i].compareTo(b[i]);
    if (c != 0) return c;
  }
  // When the shared identifiers are all equal, the longer list is the greater: 1.0.0-rc is less
  // than 1.0.0-rc.1.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool Version::operator==(const Version& other) const {
  return major_ == other.major_ && minor_ == other.minor_ && patch_ == other.patch_ &&
         preRelease_ == other.preRelease_;
}

// Mixes the same fields that `==` compares, so equal versions hash alike. An absent pre-release
// adds 0: 1.2.3 goes 32, 994, 30817 and ends at 955327.
int32_t Version::hashCode() const {
  uint32_t h = 1;
  h = 31 * h + static_cast<uint32_t>(major_);
  h = 31 * h + static_cast<uint32_t>(minor_);
  h = 31 * h + static_cast<uint32_t>(patch_);
  uint32_t pre = 0;
  if (preRelease_)
    for (char16_t unit : runtime::utf8ToUtf16(*preRelease_)) pre = 31 * pre + unit;
  h = 31 * h + pre;
  return static_cast<int32_t>(h);
}

// Numbers are written from their values, so "01.2.3" comes back as "1.2.3", while pre-release and
// build return exactly as given.
std::string Version::toString() const {
  std::string s = std::to_string(major_) + "." + std::to_string(minor_) + "." + std::to_string(patch_);
  if (preRelease_) s += "-" + *preRelease_;
  if (build_) s += "+" + *build_;
  return s;
}

const std::vector<Version::Identifier>& Version::getPreReleaseIdentifiers() const { return identifiers_; }

}  // namespace vyl::core
