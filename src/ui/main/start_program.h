// From the program's first step to its main window: settings, the data-file check, the
// state abbreviations and the window itself.
#pragma once

#include <filesystem>
#include <memory>

#include "data/data_files.h"
#include "ui/main/main_window.h"

namespace pelmora::ui {

// True when every data file the lookups cannot do without exists and opens for reading.
bool CheckDataFiles(const DataFiles& files);

// Runs the start-up sequence in `program_directory` and returns the main window, shown.
// When a required data file is missing it shows the message saying so and returns
// nullptr; no window has been shown and the settings file is left alone.
std::unique_ptr<MainWindow> StartProgram(const std::filesystem::path& program_directory,
                                         SecondaryWindows windows = {});

// The whole program in the directory of its executable; the process exit status.
int RunProgram(int argc, char** argv);

}  // namespace pelmora::ui
