// Answer lines a batch run keeps for the lines that ask the same again.
//
// Five-digit ZIP texts are kept in a table indexed by the code; every other line (a
// city and state, a ZIP text of another form, any line when match lines are asked for)
// by its exact text. Every answer kept was made by the engine for that very text, so a
// line answered from here gets the engine's bytes. What is kept stays where it is for
// the run's life. The answers and texts kept take at most kByteLimit bytes in all;
// past that, lines are answered by the engine each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelmora::lookup {

struct KeptAnswer {
  std::string_view text;  // the answer line, newline included
  bool damaged = false;   // the answer says the data set is damaged
};

class KeptAnswers {
 public:
  static constexpr int kZipCodes = 100'000;
  static constexpr std::size_t kByteLimit = std::size_t{8} << 20;

  KeptAnswers();

  // The code a line asks for when it is exactly five digits, else -1.
  static int FiveDigits(std::string_view line) {
    if (line.size() != 5) return -1;
    int zip = 0;
    for (const char c : line) {
      if (c < '0' || c > '9') return -1;
      zip = zip * 10 + (c - '0');
    }
    return zip;
  }

  std::optional<KeptAnswer> Zip(int zip) const {
    const char* entry = EntryOf(zip);
    if (entry == nullptr) return std::nullopt;
    // An entry: the answer's size in two bytes (low first), whether it is damaged, the
    // answer.
    const std::size_t size = static_cast<unsigned char>(entry[0]) |
                             std::size_t{static_cast<unsigned char>(entry[1])} << 8;
    return KeptAnswer{std::string_view(entry + kEntryHeader, size), entry[2] != 0};
  }
  // Where Zip(zip) looks, first and then, for a caller that asks for the memory ahead;
  // nullptr when nothing is kept.
  const void* SlotOf(int zip) const { return &slots_[static_cast<std::size_t>(zip)]; }
  const char* EntryOf(int zip) const {
    const std::uint32_t slot = slots_[static_cast<std::size_t>(zip)];
    return slot == 0 ? nullptr : zip_store_.data() + (slot - 1);
  }
  // Keeps `answer` for `zip` unless one is kept already or there is no room.
  void KeepZip(int zip, std::string_view answer, bool damaged);

  std::optional<KeptAnswer> Line(std::string_view line) const {
    const auto found = lines_.find(line);
    if (found == lines_.end()) return std::nullopt;
    return KeptAnswer{found->second.text, found->second.damaged};
  }
  void KeepLine(std::string_view line, std::string_view answer, bool damaged);

 private:
  static constexpr std::size_t kEntryHeader = 3;
  struct KeptLine {
    std::string text;
    bool damaged;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  bool TakeRoom(std::size_t bytes);

  // Per code: 0, or where its entry starts in zip_store_, plus 1. Four bytes each, so
  // that the table of all codes fits a processor's second-level cache.
  std::vector<std::uint32_t> slots_;
  // Reserved whole at the start and never grown past it, so that its bytes never move;
  // only the pages written are taken from the system.
  std::string zip_store_;
  // A node's text stays where it is while the node lives.
  std::unordered_map<std::string, KeptLine, TextHash, std::equal_to<>> lines_;
  std::size_t bytes_ = 0;
};

}  // namespace pelmora::lookup
