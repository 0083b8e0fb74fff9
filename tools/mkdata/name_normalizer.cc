/*
 * Reduces UTF-8 names to upper-case A-Z and single blanks, and derives from such names a key for
 * comparing places. The work runs in two passes: the first decomposes the text and maps each code
 * point to letters, a blank or nothing, noting lost letters and digits; the second collapses and
 * trims the blanks. PlaceMatchKey expects the result of that, since it splits at single blanks and
 * compares upper-case words.
 */
#include "name_normalizer.h"

#include <QChar>
#include <QList>
#include <QString>


namespace pelmora::mkdata {
namespace {

bool IsApostrophe(char32_t c) {
  return c == U'\'' || c == U'`' || c == U'\u2018' || c == U'\u2019' || c == U'\u02BB' ||
         c == U'\u02BC' || c == U'\u00B4';
}

// Letters that compatibility decomposition leaves alone.
std::string_view FoldedLigature(char32_t c) {
  // Both cases map to upper case, because the result is appended as it stands. An empty view means
  // the letter has no entry here.
  switch (c) {
    case U'\u00C6': case U'\u00E6': return "AE";
    case U'\u0152': case U'\u0153': return "OE";
    case U'\u00DF': return "SS";
    case U'\u00D8': case U'\u00F8': return "O";
    case U'\u0141': case U'\u0142': return "L";
    case U'\u0110': case U'\u0111': case U'\u00D0': case U'\u00F0': return "D";
    case U'\u00DE': case U'\u00FE': return "TH";
    case U'\u0131': return "I";
    default: return {};
  }
}

}  // namespace

std::string NormalizeName(std::string_view utf8) { return NormalizeNameNoting(utf8).text; }

NormalizedName NormalizeNameNoting(std::string_view utf8) {
  NormalizedName normalized;
  // Compatibility decomposition splits an accented letter into its base letter and combining
  // marks, so that dropping the marks below leaves plain A-Z.
  const QString decomposed =
      QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
          .normalized(QString::NormalizationForm_KD);
  std::string folded;
  folded.reserve(decomposed.size());
  for (const char32_t c : decomposed.toUcs4()) {
    if (QChar::category(c) == QChar::Mark_NonSpacing || IsApostrophe(c)) {
      continue;
    }
    if (c >= U'A' && c <= U'Z') {
      folded += static_cast<char>(c);
    } else if (c >= U'a' && c <= U'z') {
      folded += static_cast<char>(c - U'a' + U'A');
    } else if (const std::string_view ligature = FoldedLigature(c); !ligature.empty()) {
      folded += ligature;
    } else {
      // A lost character still leaves a blank, so its neighbours do not run together: "A1B" gives
      // the text "A B" and the lost string "1".
      if (QChar::isLetterOrNumber(c)) {
        normalized.lost += QString::fromUcs4(&c, 1).toStdString();
      }
      folded += ' ';
    }
  }

  std::string& result = normalized.text;
  result.reserve(folded.size());
  for (const char c : folded) {
    if (c == ' ' && (result.empty() || result.back() == ' ')) {
      continue;
    }
    result += c;
  }
  // The loop above lets no two blanks follow each other, so removing one is enough.
  if (!result.empty() && result.back() == ' ') {
    result.pop_back();
  }
  return normalized;
}

std::string PlaceMatchKey(std::string_view normalized) {
  std::string key;
  std::size_t start = 0;
  // With <= an empty name still makes one pass, over an empty word, and gives an empty key. After
  // the last word start is size + 1, which ends the loop.
  while (start <= normalized.size()) {
    std::size_t end = normalized.find(' ', start);
    if (end == std::string_view::npos) {
      end = normalized.size();
    }
    const std::string_view word = normalized.substr(start, end - start);
    if (!key.empty()) {
      key += ' ';
    }
    // Only whole words are replaced: "EAST ST LOUIS" becomes "EAST SAINT LOUIS", while the ST
    // inside EAST stays.
    if (word == "ST") {
      key += "SAINT";
    } else if (word == "FT") {
      key += "FORT";
    } else if (word == "MT") {
      key += "MOUNT";
    } else {
      key += word;
    }
    start = end + 1;
  }
  return key;
}

}  // namespace pelmora::mkdata
