/*
 * Builds data files for the tests. Small helpers make 20-byte name fields and encode single
 * records onto a byte buffer, and the write functions put such buffers on disk. WriteDataSet goes
 * further: from a plain list of places it derives seven files that agree with each other, working
 * out the record numbers that link them. Errors it detects are thrown, so a test stops before
 * using an incomplete fixture. The functions at the end read a directory back as text that can be
 * compared or printed.
 */
#include "support/data_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>

namespace pelmora::testing {

// create_directory returns false when the directory already exists, so another random name is
// tried, up to 100 times. Other errors throw from the call itself.
TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("pelmora-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

// Owner rights are added back first, since a directory without write permission cannot be emptied.
// The error_code overloads keep a failed clean-up from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

NameField LiteralName(std::string_view text) {
  // Has to come before the copy, which would run past the array on longer text. Exactly 20
  // characters fit and leave no blank.
  if (text.size() > kNameFieldSize) throw std::invalid_argument("name longer than 20");
  NameField field;
  field.fill(0x20);
  std::copy(text.begin(), text.end(), field.begin());
  return field;
}

// Same field, but from raw codes: {0x9A, 0x86} gives those two bytes and 18 blanks.
NameField CodedName(std::initializer_list<std::uint8_t> codes) {
  if (codes.size() > kNameFieldSize) throw std::invalid_argument("name longer than 20");
  NameField field;
  field.fill(0x20);
  std::copy(codes.begin(), codes.end(), field.begin());
  return field;
}

namespace {
template <std::size_t N>
void AppendArray(Bytes& out, const std::array<std::uint8_t, N>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
}  // namespace

// Records pass through the encoders, so callers need not know the file layout. The order of the
// calls is the record order and so fixes the record numbers.
void Append(Bytes& out, const ScfEntry& e) { AppendArray(out, EncodeScfEntry(e)); }
void Append(Bytes& out, const ZipEntry& e) { AppendArray(out, EncodeZipEntry(e)); }
void Append(Bytes& out, const CityRecord& r) { AppendArray(out, EncodeCityRecord(r)); }
void Append(Bytes& out, const CountyRecord& r) { AppendArray(out, EncodeCountyRecord(r)); }
void Append(Bytes& out, const AreaCodeEntry& e) { AppendArray(out, EncodeAreaCodeEntry(e)); }
void Append(Bytes& out, const StateRecord& r) { AppendArray(out, EncodeStateRecord(r)); }
void Append(Bytes& out, const AreaStateEntry& e) { AppendArray(out, EncodeAreaStateEntry(e)); }

// Replaces an existing file. A path that cannot be opened leaves the stream failed, so that case
// reaches the throw as well.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteDataFile(const DataFiles& files, DataFile file, const Bytes& bytes) {
  WriteFile(files.PathOf(file), bytes);
}

// City records are written in this sorted order. A state record describes its cities by a first
// number and a count, so the places of one state must end up adjacent.
void WriteDataSet(const std::filesystem::path& dir, std::vector<FixturePlace> places) {
  std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
    if (a.state != b.state) return a.state < b.state;
    if (a.name != b.name) return a.name < b.name;
    return a.zip < b.zip;
  });

  std::map<std::string, int> area_numbers;
  std::map<std::string, int> county_numbers;
  // Keys go in first and get their numbers afterwards, so numbers follow the sorted keys and not
  // the order of the places. emplace ignores a key that is already there.
  for (const auto& p : places) {
    area_numbers.emplace(p.area_code, 0);
    county_numbers.emplace(p.county, 0);
  }
  Bytes area, acst, county;
  int number = 0;
  for (auto& [code, n] : area_numbers) {
    n = ++number;
    // "617" becomes the character '6' and the number 17.
    Append(area, AreaCodeEntry{static_cast<std::uint8_t>(code.at(0)),
                               static_cast<std::uint8_t>(std::stoi(code.substr(1)))});
  }
  number = 0;
  for (auto& [name, n] : county_numbers) {
    n = ++number;
    Append(county, CountyRecord{LiteralName(name)});
  }

  Bytes city, state;
  std::vector<std::pair<int, int>> zip_to_record;  // (zip, city record number)
  int state_number = 0;
  for (std::size_t i = 0; i < places.size();) {
    // i up to but not including j is the run of one state. With NEWTON and BOSTON in MA, i = 0 and
    // j = 2 give first city 1 and count 2, and BOSTON is record 1.
    std::size_t j = i;
    while (j < places.size() && places[j].state == places[i].state) ++j;
    ++state_number;
    Append(state, StateRecord{{places[i].state.at(0), places[i].state.at(1)},
                              static_cast<std::int32_t>(i + 1),
                              static_cast<std::int16_t>(j - i)});
    for (const auto& p : std::vector<FixturePlace>(places.begin() + static_cast<long>(i),
                                                   places.begin() + static_cast<long>(j))) {
      const auto& [code, area_number] = *area_numbers.find(p.area_code);
      // Area and state numbers take one byte each here, so a data set can use up to 255 of either.
      Append(city, CityRecord{LiteralName(p.name), static_cast<std::uint8_t>(area_number), p.zip,
                              static_cast<std::uint8_t>(state_number),
                              static_cast<std::int16_t>(county_numbers.at(p.county))});
      // The size before this insertion, plus one, is the city's record number; it keeps counting
      // from one state to the next.
      zip_to_record.emplace_back(p.zip, static_cast<int>(zip_to_record.size()) + 1);
    }
    i = j;
  }
  for (const auto& entry : area_numbers) {
    const std::string& code = entry.first;
    // States of an area code: the first place that carries it.
    const auto it = std::find_if(places.begin(), places.end(),
                                 [&](const auto& p) { return p.area_code == code; });
    Append(acst, AreaStateEntry{{code[0], code[1], code[2]}, {it->state[0], it->state[1]}});
  }

  // Entries have to be in ZIP order for an SCF to be one unbroken run. The stable sort leaves
  // places sharing a ZIP in city record order.
  std::stable_sort(zip_to_record.begin(), zip_to_record.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Bytes zip, scf;
  for (std::size_t i = 0; i < zip_to_record.size();) {
    // 2458 / 100 = 24 is the SCF and 2458 % 100 = 58 the suffix. If 2108 is the only other place,
    // SCF 21 starts at entry 1 and SCF 24 at entry 2.
    const int scf_number = zip_to_record[i].first / 100;
    std::size_t j = i;
    while (j < zip_to_record.size() && zip_to_record[j].first / 100 == scf_number) ++j;
    const auto key = EncodeNumber2(scf_number);
    // The count is one byte, so an SCF can take up to 255 places.
    Append(scf, ScfEntry{{key[0], key[1]}, static_cast<std::int32_t>(i + 1),
                         static_cast<std::uint8_t>(j - i)});
    for (std::size_t k = i; k < j; ++k) {
      Append(zip, ZipEntry{static_cast<std::uint8_t>(zip_to_record[k].first % 100),
                           zip_to_record[k].second});
    }
    i = j;
  }

  const DataFiles files(dir);
  WriteDataFile(files, DataFile::kScf, scf);
  WriteDataFile(files, DataFile::kZip, zip);
  WriteDataFile(files, DataFile::kCity, city);
  WriteDataFile(files, DataFile::kCounty, county);
  WriteDataFile(files, DataFile::kArea, area);
  WriteDataFile(files, DataFile::kState, state);
  WriteDataFile(files, DataFile::kAreaState, acst);
}

// A file that cannot be opened reads as empty text.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> DirectoryContents(const std::filesystem::path& directory) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    // A link is recorded as -> and its target instead of being followed, so replacing a file by a
    // link to an identical one still shows.
    entries[name] = entry.is_symlink() ? "->" + std::filesystem::read_symlink(entry).string()
                                       : ReadText(entry.path());
  }
  return entries;
}

// For a link the size is that of the recorded text: a target of five characters counts as 7 bytes.
std::string EntryNames(const std::map<std::string, std::string>& entries) {
  std::string text;
  for (const auto& [name, content] : entries) {
    text += name + " (" + std::to_string(content.size()) + " bytes) ";
  }
  return text;
}

}  // namespace pelmora::testing
