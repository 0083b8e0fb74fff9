// What a batch line asks, read here apart from the tool's own reading, which the tests
// check: a City box text and a State box text split by the first tab, else a ZIP box
// text.
#pragma once

#include <string>
#include <string_view>

#include "lookup_answer.h"

namespace pelmora::lookup {

inline Query QueryOfBatchLine(std::string_view line) {
  Query query;
  if (const auto tab = line.find('\t'); tab != std::string_view::npos) {
    query.kind = Query::Kind::kCity;
    query.city_text = std::string(line.substr(0, tab));
    query.state_text = std::string(line.substr(tab + 1));
  } else {
    query.zip_text = std::string(line);
  }
  return query;
}

}  // namespace pelmora::lookup
