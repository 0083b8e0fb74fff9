#include "kept_answers.h"

#include <array>
#include <functional>

namespace pelmora::lookup {
namespace {

// The texts that most JSON answers hold. A packed answer is a run of segments, each a
// byte that gives the size of a literal (high four bits) and the piece that follows it
// (low four bits: an index here; kNoPiece where a literal is longer than 15 bytes goes
// on in the next segment, or at the end), then the literal.
constexpr std::array<std::string_view, 14> kPieces = {
    "{\"search\": \"zip\", \"city\": \"", "{\"search\": \"city\", \"city\": \"",
    "\", \"state\": \"",                    "\", \"zip\": \"",
    "\", \"area_code\": \"",                "\", \"county\": \"",
    "\", \"latitude\": ",                   ", \"longitude\": ",
    ", \"area_codes\": [{\"code\": \"",      "\", \"share\": ",
    "}, {\"code\": \"",                      "], \"positions\": [",
    "], \"matches\": []}",                    ""};
constexpr std::size_t kNoPiece = kPieces.size() - 1;
constexpr std::size_t kMaxLiteral = 15;
// Every piece begins with one of these, so the other bytes are passed by at once.
constexpr std::string_view kPieceStarts = "{\",}]";

// `answer` packed into `out`; false, with `out` undefined, when it holds no piece.
bool Pack(std::string_view answer, std::string& out) {
  out.clear();
  bool packed = false;
  std::size_t segment = 0;  // where the current segment's byte is
  out += '\0';
  for (std::size_t i = 0; i < answer.size();) {
    const char c = answer[i];
    std::size_t piece = kNoPiece;
    if (kPieceStarts.find(c) != std::string_view::npos) {
      piece = 0;
      while (piece < kNoPiece && !answer.substr(i).starts_with(kPieces[piece])) ++piece;
    }
    const std::size_t literal = out.size() - segment - 1;
    if (piece == kNoPiece && literal < kMaxLiteral) {
      out += c;
      ++i;
      continue;
    }
    // A segment ends before a piece, or full, before the next literal byte.
    out[segment] = static_cast<char>(literal << 4 | piece);
    segment = out.size();
    out += '\0';
    if (piece != kNoPiece) {
      i += kPieces[piece].size();
      packed = true;
    }
  }
  out[segment] = static_cast<char>((out.size() - segment - 1) << 4 | kNoPiece);
  return packed;
}

}  // namespace

// The literals' sizes are known, so each is appended whole: a million JSON lines took
// 475 M cycles so, against 582 M when each packed byte was looked at for a piece
// (medians of 9, alternated).
void KeptAnswer::AppendUnpacked(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    const auto segment = static_cast<unsigned char>(text[i]);
    const std::size_t literal = segment >> 4;
    out.append(text, i + 1, literal);
    out += kPieces[segment & 0x0F];
    i += 1 + literal;
  }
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
