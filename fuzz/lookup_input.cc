/*
 * Cuts a byte string into sections at each separator to make a LookupInput, and joins a
 * LookupInput back into such bytes. Splitting accepts any bytes at all. Joining reverses it only
 * while no file or box text contains the separator itself. Both sides must keep the same section
 * order and flag bits.
 */
#include "lookup_input.h"

#include <algorithm>

namespace pelmora::fuzz {

LookupInput SplitInput(std::span<const std::uint8_t> data) {
  std::vector<Bytes> sections;
  auto rest = data;
  while (true) {
    const auto at = std::search(rest.begin(), rest.end(), kSeparator.begin(), kSeparator.end());
    sections.emplace_back(rest.begin(), at);
    if (at == rest.end()) break;
    rest = rest.subspan(static_cast<std::size_t>(at - rest.begin()) + kSeparator.size());
  }
  // Short input is padded with empty sections to 1 + 7 + 3 = 11, so the indexes below exist;
  // surplus sections are ignored.
  sections.resize(std::max<std::size_t>(sections.size(), 1 + kFuzzedFiles + 3));

  LookupInput input;
  const std::uint8_t flags = sections[0].empty() ? 0 : sections[0][0];
  for (std::size_t i = 0; i < kFuzzedFiles; ++i) {
    if ((flags & (1u << i)) == 0) input.files[i] = std::move(sections[1 + i]);
  }
  const auto text = [&](std::size_t i) {
    return std::string(sections[i].begin(), sections[i].end());
  };
  input.zip_box = text(1 + kFuzzedFiles);
  input.city_box = text(2 + kFuzzedFiles);
  input.state_box = text(3 + kFuzzedFiles);
  return input;
}

Bytes JoinInput(const LookupInput& input) {
  Bytes out;
  std::uint8_t flags = 0;
  for (std::size_t i = 0; i < kFuzzedFiles; ++i) {
    if (!input.files[i]) flags = static_cast<std::uint8_t>(flags | (1u << i));
  }
  out.push_back(flags);
  const auto add = [&](auto begin, auto end) {
    out.insert(out.end(), kSeparator.begin(), kSeparator.end());
    out.insert(out.end(), begin, end);
  };
  static const Bytes kNone;
  for (const auto& file : input.files) {
    // A missing file still gets an empty section, which keeps later sections in place.
    const Bytes& bytes = file ? *file : kNone;
    add(bytes.begin(), bytes.end());
  }
  add(input.zip_box.begin(), input.zip_box.end());
  add(input.city_box.begin(), input.city_box.end());
  add(input.state_box.begin(), input.state_box.end());
  return out;
}

}  // namespace pelmora::fuzz
