#include "kept_answers.h"

#include <array>
#include <functional>

namespace pelmora::lookup {
namespace {

// The texts that most JSON answers hold, each kept as the byte kFirstPiece + its index.
// Every one begins with a byte of kPieceStarts, so the other bytes are passed by at once.
constexpr std::array<std::string_view, 13> kPieces = {
    "{\"search\": \"zip\", \"city\": \"", "{\"search\": \"city\", \"city\": \"",
    "\", \"state\": \"",                    "\", \"zip\": \"",
    "\", \"area_code\": \"",                "\", \"county\": \"",
    "\", \"latitude\": ",                   ", \"longitude\": ",
    ", \"area_codes\": [{\"code\": \"",      "\", \"share\": ",
    "}, {\"code\": \"",                      "], \"positions\": [",
    "], \"matches\": []}"};
constexpr char kFirstPiece = 0x0E;  // past the tab and the newline
constexpr std::string_view kPieceStarts = "{\",}]";

// `answer` with its pieces packed into `out`; false, with `out` undefined, when it
// holds a byte that a piece could be taken for, or no piece.
bool Pack(std::string_view answer, std::string& out) {
  out.clear();
  bool packed = false;
  for (std::size_t i = 0; i < answer.size();) {
    const char c = answer[i];
    if (static_cast<unsigned char>(c) < 0x20 && !(c == '\n' && i + 1 == answer.size())) {
      return false;
    }
    std::size_t piece = kPieces.size();
    if (kPieceStarts.find(c) != std::string_view::npos) {
      piece = 0;
      while (piece < kPieces.size() && !answer.substr(i).starts_with(kPieces[piece])) ++piece;
    }
    if (piece == kPieces.size()) {
      out += c;
      ++i;
    } else {
      out += static_cast<char>(kFirstPiece + static_cast<int>(piece));
      i += kPieces[piece].size();
      packed = true;
    }
  }
  return packed;
}

}  // namespace

void KeptAnswer::AppendUnpacked(std::string_view text, std::string& out) {
  std::size_t plain = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto piece = static_cast<unsigned char>(text[i]) - static_cast<unsigned>(kFirstPiece);
    if (piece >= kPieces.size()) continue;
    out.append(text, plain, i - plain);
    out += kPieces[piece];
    plain = i + 1;
  }
  out.append(text, plain, text.size() - plain);
}

KeptAnswers::KeptAnswers() : zip_slots_(kZipCodes), line_slots_(1024) {
  store_.reserve(kByteLimit);
}

std::uint32_t KeptAnswers::HashOf(std::string_view line) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(line));
}

std::uint32_t KeptAnswers::AddEntry(std::string_view answer, bool damaged,
                                    std::string_view line, bool with_line) {
  const bool packed =
      store_.size() >= kPackFrom && answer.size() <= kMaxPacked && Pack(answer, packed_);
  if (packed) answer = packed_;
  const std::size_t size = kHeader + answer.size() + (with_line ? 2 + line.size() : 0);
  if (answer.size() > kMaxText || line.size() > kMaxText || size > kByteLimit - store_.size()) {
    return 0;
  }
  const auto start = static_cast<std::uint32_t>(store_.size());
  // Within the capacity reserved: nothing moves.
  store_ += static_cast<char>(answer.size() & 0xFF);
  store_ += static_cast<char>(answer.size() >> 8);
  store_ += static_cast<char>((damaged ? kDamaged : 0) | (packed ? kPacked : 0));
  if (with_line) {
    store_ += static_cast<char>(line.size() & 0xFF);
    store_ += static_cast<char>(line.size() >> 8);
    store_ += line;
  }
  store_ += answer;
  return start + 1;
}

void KeptAnswers::KeepZip(int zip, std::string_view answer, bool damaged) {
  std::uint32_t& slot = zip_slots_[static_cast<std::size_t>(zip)];
  if (slot == 0) slot = AddEntry(answer, damaged, {}, false);
}

std::size_t KeptAnswers::FindLineSlot(std::string_view line, std::uint32_t hash) const {
  const std::size_t mask = line_slots_.size() - 1;  // a power of two
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const LineSlot& slot = line_slots_[i];
    if (slot.entry == 0) return i;
    if (slot.hash != hash) continue;
    const char* entry = store_.data() + (slot.entry - 1);
    if (SizeAt(entry + kHeader) == line.size() &&
        std::string_view(entry + kHeader + 2, line.size()) == line) {
      return i;
    }
  }
}

std::optional<KeptAnswer> KeptAnswers::Line(std::string_view line, std::uint32_t hash) const {
  const LineSlot& slot = line_slots_[FindLineSlot(line, hash)];
  if (slot.entry == 0) return std::nullopt;
  const char* entry = store_.data() + (slot.entry - 1);
  const std::size_t answer_at = kHeader + 2 + SizeAt(entry + kHeader);
  return KeptAnswer{std::string_view(entry + answer_at, SizeAt(entry)), (entry[2] & kDamaged) != 0,
                    (entry[2] & kPacked) != 0};
}

void KeptAnswers::KeepLine(std::string_view line, std::string_view answer, bool damaged) {
  if (2 * (lines_kept_ + 1) > line_slots_.size()) {
    std::vector<LineSlot> old(2 * line_slots_.size());
    old.swap(line_slots_);
    const std::size_t mask = line_slots_.size() - 1;
    for (const LineSlot& slot : old) {
      if (slot.entry == 0) continue;
      std::size_t i = slot.hash & mask;
      while (line_slots_[i].entry != 0) i = (i + 1) & mask;
      line_slots_[i] = slot;
    }
  }
  const std::uint32_t hash = HashOf(line);
  LineSlot& slot = line_slots_[FindLineSlot(line, hash)];
  if (slot.entry != 0) return;
  const std::uint32_t entry = AddEntry(answer, damaged, line, true);
  if (entry == 0) return;
  slot = {hash, entry};
  ++lines_kept_;
}

}  // namespace pelmora::lookup
