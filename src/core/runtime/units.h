// The unit enumerations of data sizes and durations, ordered by size, with symbols and factors.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vyl::core::runtime {

enum class DataSizeUnit : uint8_t {
  BYTES, KILOBYTES, KIBIBYTES, MEGABYTES, MEBIBYTES, GIGABYTES, GIBIBYTES, TERABYTES, TEBIBYTES,
  PETABYTES, PEBIBYTES
};

enum class DurationUnit : uint8_t { NANOS, MICROS, MILLIS, SECONDS, MINUTES, HOURS, DAYS };

struct UnitInfo {
  std::u16string_view symbol;  // also the unit's text form
  int64_t factor;              // bytes or nanoseconds in one unit
};

inline constexpr UnitInfo kDataSizeUnits[] = {
    {u"b", 1},
    {u"kb", 1000},
    {u"kib", 1024},
    {u"mb", 1000000},
    {u"mib", 1048576},
    {u"gb", 1000000000},
    {u"gib", 1073741824},
    {u"tb", 1000000000000},
    {u"tib", 1099511627776},
    {u"pb", 1000000000000000},
    {u"pib", 1125899906842624},
};

inline constexpr UnitInfo kDurationUnits[] = {
    {u"ns", 1},
    {u"us", 1000},
    {u"ms", 1000000},
    {u"s", 1000000000},
    {u"min", 60000000000},
    {u"h", 3600000000000},
    {u"d", 86400000000000},
};

inline const UnitInfo& unitInfo(DataSizeUnit u) { return kDataSizeUnits[static_cast<int>(u)]; }
inline const UnitInfo& unitInfo(DurationUnit u) { return kDurationUnits[static_cast<int>(u)]; }
inline int ordinal(DataSizeUnit u) { return static_cast<int>(u); }
inline int ordinal(DurationUnit u) { return static_cast<int>(u); }

// The unit whose symbol is `symbol`, or nothing.
std::optional<DataSizeUnit> parseDataSizeUnit(std::u16string_view symbol);
std::optional<DurationUnit> parseDurationUnit(std::u16string_view symbol);

}  // namespace vyl::core::runtime
