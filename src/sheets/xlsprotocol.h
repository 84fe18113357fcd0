#pragma once
// What the .xls reading program (xlsread) writes to the desk, and the desk reads back: a
// header, then one record per cell, then an end record with the count. No Qt, no library.

#include <cstdint>

namespace wd::xlsprotocol {

inline constexpr char kMagic[] = "WDX1";
inline constexpr char kText = 'T';
inline constexpr char kNumber = 'N';
inline constexpr char kRefused = 'X';
inline constexpr char kEnd = 'Z';

// Why the library could not read a file.
enum class Reason : std::uint8_t { Corrupt = 1, Password = 2, NoSheet = 3, Charset = 4, Memory = 5 };

}  // namespace wd::xlsprotocol
