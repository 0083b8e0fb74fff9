#include "name_encoder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "data/name_expansion.h"

namespace pelmora::mkdata {
namespace {

bool IsStorableText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || (c >= 'A' && c <= 'Z'); });
}

// For each first character, the codes whose text begins with it, longest text first,
// then lowest code: the order in which candidates are tried, so that ties are always
// settled the same way.
const std::array<std::vector<std::uint8_t>, 256>& CodesByFirstCharacter() {
  static const std::array<std::vector<std::uint8_t>, 256> by_first = [] {
    std::vector<std::uint8_t> codes(256);
    for (std::size_t code = 0; code < codes.size(); ++code) {
      codes[code] = static_cast<std::uint8_t>(code);
    }
    const auto& table = CodeTable();
    std::stable_sort(codes.begin(), codes.end(), [&](std::uint8_t a, std::uint8_t b) {
      return table[a].size() > table[b].size();
    });
    std::array<std::vector<std::uint8_t>, 256> lists;
    for (const std::uint8_t code : codes) {
      if (!table[code].empty()) {
        lists[static_cast<unsigned char>(table[code].front())].push_back(code);
      }
    }
    return lists;
  }();
  return by_first;
}

// The codes whose text starts at `text[at]`, in the order above.
std::vector<std::uint8_t> CodesMatchingAt(std::string_view text, std::size_t at) {
  std::vector<std::uint8_t> matches;
  const auto& table = CodeTable();
  for (const std::uint8_t code : CodesByFirstCharacter()[static_cast<unsigned char>(text[at])]) {
    if (text.substr(at, table[code].size()) == table[code]) matches.push_back(code);
  }
  return matches;
}

}  // namespace

std::optional<Codes> ShortestEncoding(std::string_view text) {
  if (!IsStorableText(text)) {
    return std::nullopt;
  }
  const auto& table = CodeTable();
  const std::size_t n = text.size();
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // cost[i]: fewest codes for text[i..]; choice[i]: the first code of such a string.
  std::vector<std::size_t> cost(n + 1, kNone);
  std::vector<std::uint8_t> choice(n + 1, 0);
  cost[n] = 0;
  for (std::size_t i = n; i-- > 0;) {
    for (const std::uint8_t code : CodesMatchingAt(text, i)) {
      const std::size_t rest = cost[i + table[code].size()];
      // Strictly better only: the first of equally short candidates (the longest piece)
      // wins, which keeps the output stable.
      if (rest != kNone && rest + 1 < cost[i]) {
        cost[i] = rest + 1;
        choice[i] = code;
      }
    }
  }
  Codes codes;
  codes.reserve(cost[0]);
  for (std::size_t i = 0; i < n; i += table[choice[i]].size()) {
    codes.push_back(choice[i]);
  }
  return codes;
}

std::optional<Codes> GreedyEncoding(std::string_view text) {
  if (!IsStorableText(text)) {
    return std::nullopt;
  }
  Codes codes;
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t code = CodesMatchingAt(text, i).front();
    codes.push_back(code);
    i += CodeTable()[code].size();
  }
  return codes;
}

namespace {

// fewest[j]: the fewest codes that expand to text[0..j), for every j at once (a forward
// pass), so that every head of a long name is priced in one go.
std::vector<std::size_t> FewestCodesOfEachHead(std::string_view text) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  const auto& table = CodeTable();
  std::vector<std::size_t> fewest(text.size() + 1, kNone);
  fewest[0] = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (fewest[i] == kNone) continue;
    for (const std::uint8_t code : CodesMatchingAt(text, i)) {
      std::size_t& after = fewest[i + table[code].size()];
      after = std::min(after, fewest[i] + 1);
    }
  }
  return fewest;
}

}  // namespace

FittedName FitName(std::string_view normalized) {
  FittedName fitted;
  fitted.field.fill(0x20);
  auto store = [&](std::string_view text) {
    const Codes codes = *ShortestEncoding(text);
    std::copy(codes.begin(), codes.end(), fitted.field.begin());
    fitted.text = std::string(text);
    return fitted;
  };
  if (!IsStorableText(normalized)) {
    return fitted;  // not normalised; the caller never passes such text
  }
  // One pass prices every head; the head kept is then encoded as a whole, as a name
  // that fits is.
  const std::vector<std::size_t> fewest = FewestCodesOfEachHead(normalized);
  auto fits = [&](std::size_t end) { return fewest[end] <= kNameFieldSize; };
  if (fits(normalized.size())) {
    return store(normalized);
  }
  fitted.cut = true;
  for (std::size_t end = normalized.rfind(' '); end != std::string_view::npos && end > 0;
       end = normalized.rfind(' ', end - 1)) {
    if (fits(end)) return store(normalized.substr(0, end));
  }
  // A single word too long for the field: keep as many letters as fit.
  for (std::size_t end = std::min(normalized.find(' '), normalized.size()); end > 0; --end) {
    if (fits(end)) return store(normalized.substr(0, end));
  }
  return fitted;
}

}  // namespace pelmora::mkdata
