// Writes small data sets into a temporary directory for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_files.h"
#include "data/record_format.h"

namespace pelmora::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh, empty temporary directory, removed again by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A name field holding `text` as literal codes (A-Z and blanks, at most 20), blank-padded.
NameField LiteralName(std::string_view text);
// A name field holding exactly `codes`, blank-padded.
NameField CodedName(std::initializer_list<std::uint8_t> codes);

// Appends the encoded records to `out`.
void Append(Bytes& out, const ScfEntry& e);
void Append(Bytes& out, const ZipEntry& e);
void Append(Bytes& out, const CityRecord& r);
void Append(Bytes& out, const CountyRecord& r);
void Append(Bytes& out, const AreaCodeEntry& e);
void Append(Bytes& out, const StateRecord& r);
void Append(Bytes& out, const AreaStateEntry& e);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

// A whole file as text; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);
// Every entry of a directory: name -> content ("->target" for a symlink).
std::map<std::string, std::string> DirectoryContents(const std::filesystem::path& directory);
// "name (size bytes)" of each entry, for a failure message.
std::string EntryNames(const std::map<std::string, std::string>& entries);

// One place of a consistent fixture data set.
struct FixturePlace {
  std::string name;    // A-Z and blanks, at most 20 characters
  std::string state;   // two letters
  int zip = 0;
  std::string area_code = "212";
  std::string county;  // A-Z and blanks, at most 20 characters; may be empty
};

// Writes the seven data files for `places` into `dir`, laid out as the data builder
// lays out real data: states ascending, city records grouped by state and ascending by
// name then ZIP, ZIP entries ascending by ZIP, one county record per distinct county,
// one area-code entry per distinct area code, "plmacst.dat" with every area code.
void WriteDataSet(const std::filesystem::path& dir, std::vector<FixturePlace> places);

// Writes one data file of `files`' directory.
void WriteDataFile(const DataFiles& files, DataFile file, const Bytes& bytes);

}  // namespace pelmora::testing
