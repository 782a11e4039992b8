// Runs the built `vyl` program as a user would and captures its output and exit code.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vyl::cli::test {

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string shellQuote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `vyl args...` run in `cwd`, standard input read from the file `inputFile` (which may be
// something that cannot be read, such as a directory).
inline ProcessResult runVylWithInputFrom(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                                         const std::filesystem::path& inputFile) {
  const char* binary = std::getenv("VYL_BINARY");
  std::string vyl = binary ? binary : VYL_BINARY_DIR "/src/vyl";
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vyl-cli-run-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string command = "cd " + shellQuote(cwd.string()) + " && " + shellQuote(vyl);
  for (const std::string& a : args) command += " " + shellQuote(a);
  command += " <" + shellQuote(inputFile.string()) + " >" + shellQuote((dir / "out").string()) + " 2>" +
             shellQuote((dir / "err").string());
  int status = std::system(command.c_str());
  ProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readFile(dir / "out");
  result.err = readFile(dir / "err");
  std::filesystem::remove_all(dir);
  return result;
}

// `vyl args...` run in `cwd`, standard input from `input`.
inline ProcessResult runVyl(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                            const std::string& input = "") {
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vyl-cli-input-" + std::to_string(::getpid()));
  std::ofstream(file) << input;
  ProcessResult result = runVylWithInputFrom(args, cwd, file);
  std::filesystem::remove(file);
  return result;
}

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vyl-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
    path_ = std::filesystem::canonical(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vyl::cli::test
