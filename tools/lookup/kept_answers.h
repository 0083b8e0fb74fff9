// Answer lines a batch run keeps for the lines that ask the same again.
//
// Five-digit ZIP texts are kept in a table indexed by the code; every other line (a
// city and state, a ZIP text of another form, any line when match lines are asked for)
// by its exact text. Every answer kept was made by the engine for that very text, so a
// line answered from here gets the engine's bytes. What is kept stays where it is for
// the run's life: all entries lie in one store, reserved whole at the start and never
// grown past it, whose pages are only taken from the system as they are written. The
// entries take at most kByteLimit bytes; past that, lines are answered by the engine
// each time.
//
// A ZIP entry: the answer's size in two bytes (low first), a byte of flags (kDamaged,
// kPacked), the answer. A line entry: the same three bytes, the line's size in two
// bytes, the line, the answer.
//
// A JSON answer of at most kMaxPacked bytes is kept packed (kept_answers.cc): after the
// layout of its keys where it follows one, as its values alone; else as segments, where
// the keys and other texts that most answers hold stand as four bits each. A run's
// 41,636 ZIP answers with coordinates and area codes take 10.5 MB as made, more than
// the store holds, and 2.8 MB packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_streams.h"

namespace pelmora::lookup {

struct KeptAnswer {
  std::string_view text;  // the answer line, newline included; packed, when `packed`
  bool damaged = false;   // the answer says the data set is damaged
  bool packed = false;

  // Appends the answer line as made.
  void AppendTo(OutputBuffer& out) const {
    if (packed) {
      AppendUnpacked(text, out);
    } else {
      out.Append(text);
    }
  }
  // A packed text is followed by at least this many bytes that may be read.
  static constexpr std::size_t kReadPast = 16;
  static void AppendUnpacked(std::string_view text, OutputBuffer& out);
};

class KeptAnswers {
 public:
  static constexpr int kZipCodes = 100'000;
  // Answers with match lines fill it (100,000 city lines with --json --matches 100 at
  // 16 threads took 16.3 MiB at peak with 7 MiB, 14.9 MiB so).
  static constexpr std::size_t kByteLimit = std::size_t{6} << 20;
  // Longer answers, those with match lines, are kept as made: they hold few pieces for
  // their length (100,000 city lines with --json --matches 100 took 5.9 s with them
  // packed, 2.4 s so; medians of 3).
  static constexpr std::size_t kMaxPacked = 512;

  KeptAnswers();

  // The code a line asks for when it is exactly five digits, else -1.
  static int FiveDigits(std::string_view line) {
    if (line.size() != 5) return -1;
    int zip = 0;
    for (const char c : line) {
      const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
      if (digit > 9) return -1;
      zip = zip * 10 + static_cast<int>(digit);
    }
    return zip;
  }

  std::optional<KeptAnswer> Zip(int zip) const {
    const char* entry = EntryOf(zip);
    if (entry == nullptr) return std::nullopt;
    return ZipAt(entry);
  }
  // The answer of a ZIP entry that EntryOf gave.
  static KeptAnswer ZipAt(const char* entry) {
    return KeptAnswer{std::string_view(entry + kHeader, SizeAt(entry)),
                      (entry[2] & kDamaged) != 0, (entry[2] & kPacked) != 0};
  }
  // Where Zip(zip) looks, first and then, for a caller that asks for the memory ahead;
  // nullptr when nothing is kept.
  const void* SlotOf(int zip) const { return &zip_slots_[static_cast<std::size_t>(zip)]; }
  const char* EntryOf(int zip) const {
    const std::uint32_t slot = zip_slots_[static_cast<std::size_t>(zip)];
    return slot == 0 ? nullptr : store_.data() + (slot - 1);
  }
  // An answer as it is kept: packed where it packs, else as made. Threads that make
  // answers pack them before they take the lock that keeps them: the JSON answers of
  // the bench's 41,636 codes took 25 ms to make and keep on four threads with the
  // packing under the lock (31 ms on one), 15 ms so.
  struct Form {
    std::string_view text;
    bool packed = false;
  };
  // The form `answer` is kept in; a packed text is written into `scratch`.
  static Form FormOf(std::string_view answer, std::string& scratch);

  // Keeps `answer` for `zip` unless one is kept already or there is no room.
  void KeepZip(int zip, std::string_view answer, bool damaged);
  void KeepZip(int zip, Form answer, bool damaged);

  // Lines are found by their hash and text.
  static std::uint32_t HashOf(std::string_view line);
  std::optional<KeptAnswer> Line(std::string_view line, std::uint32_t hash) const;
  void KeepLine(std::string_view line, std::string_view answer, bool damaged);
  // Where Line() looks first, and then, for a caller that asks for the memory ahead.
  const void* LineSlotOf(std::uint32_t hash) const {
    return &line_slots_[hash & (line_slots_.size() - 1)];
  }
  const char* LineEntryOf(std::uint32_t hash) const {
    const std::uint32_t entry = line_slots_[hash & (line_slots_.size() - 1)].entry;
    return entry == 0 ? nullptr : store_.data() + (entry - 1);
  }

 private:
  static constexpr std::size_t kHeader = 3;
  static constexpr char kDamaged = 1;
  static constexpr char kPacked = 2;
  static constexpr std::size_t kMaxText = 0xFFFF;

  struct LineSlot {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0;  // 0: free; else where the entry starts in store_, plus 1
  };

  static std::size_t SizeAt(const char* bytes) {
    return static_cast<unsigned char>(bytes[0]) |
           std::size_t{static_cast<unsigned char>(bytes[1])} << 8;
  }
  // The slot that holds `line`, or the free one where it would go.
  std::size_t FindLineSlot(std::string_view line, std::uint32_t hash) const;
  // Appends an entry's header and texts; its start plus 1, or 0 when there is no room.
  std::uint32_t AddEntry(Form answer, bool damaged, std::string_view line, bool with_line);

  std::string store_;
  std::string packed_;  // an answer being packed
  // Per code: 0, or where its entry starts, plus 1. Four bytes each, so that the table
  // of all codes fits a processor's second-level cache.
  std::vector<std::uint32_t> zip_slots_;
  // Open addressing, at most half full, so that a search soon meets a free slot.
  std::vector<LineSlot> line_slots_;
  std::size_t lines_kept_ = 0;
};

}  // namespace pelmora::lookup
