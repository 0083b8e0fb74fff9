// Writes the window tests' data set into a directory, for the end-to-end run.
#include <cstdio>
#include <filesystem>

#include "support/data_fixture.h"
#include "window_data_set.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  pelmora::ui::testing::WriteStandardDataSet(argv[1]);
  return 0;
}
