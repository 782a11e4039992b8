// Runs a Python 3 script over files that a test wrote, for checks by Python's own readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vyl::testing_util {

// Writes each document to a file, runs `script` with the file names as arguments and returns
// the script's exit status; its output is reported through `output`.
inline int runPython(const std::string& script, const std::vector<std::string>& documents, std::string& output) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("vyl_py_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::create_directories(dir);
  auto write = [](const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
  };
  write(dir / "check.py", script);
  std::string command = "python3 " + (dir / "check.py").string();
  for (size_t i = 0; i < documents.size(); ++i) {
    fs::path p = dir / ("doc" + std::to_string(i));
    write(p, documents[i]);
    command += " " + p.string();
  }
  fs::path log = dir / "output.txt";
  command += " > " + log.string() + " 2>&1";
  int status = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  output = ss.str();
  return status;
}

}  // namespace vyl::testing_util
