#include "kept_answers.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <functional>
#include <utility>

namespace pelmora::lookup {
namespace {

// A packed answer starts with the byte of its form: kSegments, or 1 + the index of the
// layout it follows.
constexpr char kSegments = 0;

// The texts that most JSON answers hold. An answer packed as segments is a run of them,
// each a byte that gives the size of a literal (high four bits) and the piece that
// follows it (low four bits: an index here; kNoPiece where a literal is longer than 15
// bytes goes on in the next segment, or at the end), then the literal.
constexpr std::array<std::string_view, 14> kPieces = {
    "{\"search\": \"zip\", \"city\": \"", "{\"search\": \"city\", \"city\": \"",
    "\", \"state\": \"",                    "\", \"zip\": \"",
    "\", \"area_code\": \"",                "\", \"county\": \"",
    "\", \"latitude\": ",                   ", \"longitude\": ",
    ", \"area_codes\": [{\"code\": \"",      "\", \"share\": ",
    "}, {\"code\": \"",                      "], \"positions\": [",
    "], \"matches\": []}",                    ""};
constexpr std::size_t kNoPiece = kPieces.size() - 1;
constexpr std::size_t kMaxSegmentLiteral = 15;
// Every piece begins with one of these, so the other bytes are passed by at once.
constexpr std::string_view kPieceStarts = "{\",}]";

// `answer` packed as segments into `out`, after its form's byte; false, with `out`
// undefined, when it holds no piece.
bool PackSegments(std::string_view answer, std::string& out) {
  out.assign(1, kSegments);
  bool packed = false;
  std::size_t segment = out.size();  // where the current segment's byte is
  out += '\0';
  for (std::size_t i = 0; i < answer.size();) {
    const char c = answer[i];
    std::size_t piece = kNoPiece;
    if (kPieceStarts.find(c) != std::string_view::npos) {
      piece = 0;
      while (piece < kNoPiece && !answer.substr(i).starts_with(kPieces[piece])) ++piece;
    }
    const std::size_t literal = out.size() - segment - 1;
    if (piece == kNoPiece && literal < kMaxSegmentLiteral) {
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

// The literals' sizes are known, so each is appended whole: a million JSON lines took
// 475 M cycles so, against 582 M when each packed byte was looked at for a piece
// (medians of 9, alternated).
void AppendSegments(std::string_view text, OutputBuffer& out) {
  for (std::size_t i = 0; i < text.size();) {
    const auto segment = static_cast<unsigned char>(text[i]);
    const std::size_t literal = segment >> 4;
    out.Append(text.substr(i + 1, literal));
    out.Append(kPieces[segment & 0x0F]);
    i += 1 + literal;
  }
}

// A layout: the fixed texts of an answer in the usual order of its keys (literals),
// with a value between each two. An answer that follows one is packed as its form's
// byte, each value's size in a byte, the number of blanks after the county in a byte,
// and the values, the county without those blanks: the real data set's 41,636 ZIP
// answers take 63 bytes each so, 255 as made.
constexpr std::size_t kMaxValues = 14;
constexpr std::size_t kMaxLiteral = 32;
// A value is copied as one or two pieces of kValueCopy bytes and the blanks as one of
// kMaxPadding; the next copy writes over what went past. The literals after each value
// are long enough that no copy reaches past the answer's end (FixedCopiesStayInside).
constexpr std::size_t kValueCopy = 16;
constexpr std::size_t kMaxValue = 2 * kValueCopy;
constexpr std::size_t kPaddedValue = 4;  // the county, in every layout
constexpr std::size_t kMaxPadding = 32;
static_assert(kValueCopy <= KeptAnswer::kReadPast);
constexpr std::array<char, kMaxPadding> kBlanks = [] {
  std::array<char, kMaxPadding> blanks{};
  blanks.fill(' ');
  return blanks;
}();

struct Layout {
  std::size_t values = 0;
  std::array<std::size_t, kMaxValues + 1> sizes{};  // of literal k, before value k
  std::array<std::array<char, kMaxLiteral>, kMaxValues + 1> literals{};

  constexpr std::string_view Literal(std::size_t k) const {
    return {literals[k].data(), sizes[k]};
  }
  // Adds `text` to the last literal, or starts the next one after a value.
  constexpr void Add(std::string_view text, bool after_value) {
    if (after_value) ++values;
    for (const char c : text) literals[values][sizes[values]++] = c;
  }
};

// The layout of a JSON answer (lookup_answer.cc's AppendJson) for a ZIP or a city
// search, without coordinates (`codes` < 0) or with them and that many area codes, no
// match lines; the record positions are a value.
constexpr Layout MakeLayout(bool zip, int codes) {
  Layout layout;
  layout.Add(zip ? "{\"search\": \"zip\", \"city\": \"" : "{\"search\": \"city\", \"city\": \"",
             false);
  for (const std::string_view key : {"state", "zip", "area_code", "county"}) {
    layout.Add("\", \"", true);
    layout.Add(key, false);
    layout.Add("\": \"", false);
  }
  if (codes < 0) {
    layout.Add("\", \"positions\": [", true);
  } else {
    layout.Add("\", \"latitude\": ", true);
    layout.Add(", \"longitude\": ", true);
    layout.Add(", \"area_codes\": [", true);
    for (int i = 0; i < codes; ++i) {
      layout.Add(i == 0 ? "{\"code\": \"" : "}, {\"code\": \"", false);
      layout.Add("\", \"share\": ", true);
      layout.Add("", true);
    }
    // Without area codes, an empty value between the brackets keeps literals short.
    layout.Add(codes > 0 ? "}], \"positions\": [" : "], \"positions\": [", codes == 0);
  }
  layout.Add("], \"matches\": []}\n", true);
  return layout;
}

// Most answers first: ZIP answers with coordinates and one area code.
constexpr std::array<Layout, 10> kLayouts = {
    MakeLayout(true, 1),  MakeLayout(true, 0),  MakeLayout(true, 2),  MakeLayout(true, 3),
    MakeLayout(true, -1), MakeLayout(false, 1), MakeLayout(false, 0), MakeLayout(false, 2),
    MakeLayout(false, 3), MakeLayout(false, -1)};

// The bytes of the literals from literal `first` to the end.
constexpr std::size_t LiteralBytesFrom(const Layout& layout, std::size_t first) {
  std::size_t bytes = 0;
  for (std::size_t k = first; k <= layout.values; ++k) bytes += layout.sizes[k];
  return bytes;
}

// A copy of kValueCopy bytes at a value, and of 2 kValueCopy at one longer than
// kValueCopy, ends within the literals after it when they hold kValueCopy bytes; the
// blanks' copy after the county when they hold kMaxPadding.
constexpr bool FixedCopiesStayInside(const Layout& layout) {
  for (std::size_t k = 0; k < layout.values; ++k) {
    if (LiteralBytesFrom(layout, k + 1) < kValueCopy) return false;
  }
  return layout.values > kPaddedValue &&
         LiteralBytesFrom(layout, kPaddedValue + 1) >= kMaxPadding;
}
static_assert(std::all_of(kLayouts.begin(), kLayouts.end(), FixedCopiesStayInside));

// `answer` packed after layout `index` into `out`; false, with `out` undefined, when it
// does not follow it. Every literal is found where the answer has it next, so the
// values and literals in turn are the answer whatever a value holds.
bool PackLaid(std::string_view answer, std::size_t index, std::string& out) {
  const Layout& layout = kLayouts[index];
  if (!answer.starts_with(layout.Literal(0))) return false;
  out.assign(1 + layout.values + 1, '\0');
  out[0] = static_cast<char>(1 + index);
  std::size_t at = layout.sizes[0];
  for (std::size_t k = 1; k <= layout.values; ++k) {
    const std::string_view literal = layout.Literal(k);
    std::size_t next = std::string_view::npos;
    if (k < layout.values) {
      next = answer.find(literal, at);
    } else if (answer.size() >= at + literal.size() && answer.ends_with(literal)) {
      next = answer.size() - literal.size();
    }
    if (next == std::string_view::npos) return false;
    std::string_view value = answer.substr(at, next - at);
    if (k - 1 == kPaddedValue) {
      const std::size_t kept = value.find_last_not_of(' ') + 1;  // 0 when all blank
      if (value.size() - kept > kMaxPadding) return false;
      out[1 + layout.values] = static_cast<char>(value.size() - kept);
      value = value.substr(0, kept);
    }
    if (value.size() > kMaxValue) return false;
    out[k] = static_cast<char>(value.size());
    out += value;
    at = next + literal.size();
  }
  return true;
}

// `answer` packed into `out`, after a layout if it follows one, else as segments; false,
// with `out` undefined, when it holds nothing that packs. Only JSON answers hold these
// texts.
bool Pack(std::string_view answer, std::string& out) {
  if (answer.size() > KeptAnswers::kMaxPacked || !answer.starts_with('{')) return false;
  for (std::size_t i = 0; i < kLayouts.size(); ++i) {
    if (PackLaid(answer, i, out)) return true;
  }
  return PackSegments(answer, out);
}

// Appends the answer packed after layout kIndex (`text`: from its values' sizes on),
// with its exact size. Unrolled for each layout, so that every literal is a copy of a
// size known here, which the compiler makes a few stores of the literal's bytes: a
// million JSON lines took 283 M user cycles so, 312 M with one loop over the layout
// (medians of 15 alternated runs, output to /dev/null; 343 M against 386 M, and 210 ms
// against 228 ms, written to a file).
template <std::size_t kIndex>
void AppendLaid(const char* text, OutputBuffer& out) {
  static constexpr const Layout& layout = kLayouts[kIndex];
  static constexpr std::size_t kLiteralBytes = LiteralBytesFrom(layout, 0);
  const char* const sizes = text;
  // The values' sizes and the county's blanks.
  const std::size_t size = [&]<std::size_t... k>(std::index_sequence<k...>) {
    return (kLiteralBytes + ... + static_cast<unsigned char>(sizes[k]));
  }(std::make_index_sequence<layout.values + 1>{});
  out.AppendWritten(size, [&](char* const to) {
    const char* value = sizes + layout.values + 1;
    char* at = to;
    const auto literal_and_value = [&](auto index) {
      constexpr std::size_t k = decltype(index)::value;
      std::memcpy(at, layout.literals[k].data(), layout.sizes[k]);
      at += layout.sizes[k];
      const auto value_size = static_cast<unsigned char>(sizes[k]);
      std::memcpy(at, value, kValueCopy);
      if (value_size > kValueCopy) std::memcpy(at + kValueCopy, value + kValueCopy, kValueCopy);
      at += value_size;
      value += value_size;
      if constexpr (k == kPaddedValue) {
        std::memcpy(at, kBlanks.data(), kMaxPadding);
        at += static_cast<unsigned char>(sizes[layout.values]);
      }
    };
    [&]<std::size_t... k>(std::index_sequence<k...>) {
      (literal_and_value(std::integral_constant<std::size_t, k>{}), ...);
    }(std::make_index_sequence<layout.values>{});
    std::memcpy(at, layout.literals[layout.values].data(), layout.sizes[layout.values]);
    assert(at + layout.sizes[layout.values] == to + size);
  });
}

constexpr auto kAppenders = []<std::size_t... i>(std::index_sequence<i...>) {
  return std::array<void (*)(const char*, OutputBuffer&), sizeof...(i)>{AppendLaid<i>...};
}(std::make_index_sequence<kLayouts.size()>{});

}  // namespace

// Straight into the output buffer.
void KeptAnswer::AppendUnpacked(std::string_view text, OutputBuffer& out) {
  if (text[0] == kSegments) {
    AppendSegments(text.substr(1), out);
    return;
  }
  kAppenders[static_cast<unsigned char>(text[0]) - 1u](text.data() + 1, out);
}

KeptAnswers::KeptAnswers() : zip_slots_(kZipCodes), line_slots_(1024) {
  store_.reserve(kByteLimit);
  store_.assign(KeptAnswer::kReadPast, '\0');
}

std::uint32_t KeptAnswers::HashOf(std::string_view line) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(line));
}

KeptAnswers::Form KeptAnswers::FormOf(std::string_view answer, std::string& scratch) {
  if (Pack(answer, scratch)) return {scratch, true};
  return {answer, false};
}

std::uint32_t KeptAnswers::AddEntry(Form form, bool damaged, std::string_view line,
                                    bool with_line) {
  const std::string_view answer = form.text;
  const bool packed = form.packed;
  const std::size_t size = kHeader + answer.size() + (with_line ? 2 + line.size() : 0);
  if (answer.size() > kMaxText || line.size() > kMaxText || size > kByteLimit - store_.size()) {
    return 0;
  }
  // The entry goes where the bytes read past the last one were, and they follow it.
  store_.resize(store_.size() - KeptAnswer::kReadPast);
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
  store_.append(KeptAnswer::kReadPast, '\0');
  return start + 1;
}

void KeptAnswers::KeepZip(int zip, std::string_view answer, bool damaged) {
  if (zip_slots_[static_cast<std::size_t>(zip)] != 0) return;
  KeepZip(zip, FormOf(answer, packed_), damaged);
}

void KeptAnswers::KeepZip(int zip, Form answer, bool damaged) {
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
  const std::uint32_t entry = AddEntry(FormOf(answer, packed_), damaged, line, true);
  if (entry == 0) return;
  slot = {hash, entry};
  ++lines_kept_;
}

}  // namespace pelmora::lookup
