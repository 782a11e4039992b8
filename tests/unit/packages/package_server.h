// A package server for tests: HTTPS on 127.0.0.1 with a throw-away certificate, serving published packages from a directory.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/packages/package_zip.h"
#include "core/util/byte_array_utils.h"

namespace vyl::core::packages::test {

// Publishes packages under a scratch directory and runs a child process that serves them over
// HTTPS. The constructor makes the directory and a self-signed certificate, starts the child and
// waits until a port number turns up in a file. Publishing writes an archive and its metadata into
// `www`, and the metadata embeds the port, so the server must be up before a package is published.
// Certificate, port file, request log and served files share the one directory, which goes away
// with the object.
class PackageServer {
 public:
  PackageServer() {
    // The random number keeps servers that run at the same time in separate directories.
    dir_ = std::filesystem::temp_directory_path() / ("vyl-packages-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir_ / "www");
    cert_ = (dir_ / "cert.pem").string();
    std::string key = (dir_ / "key.pem").string();
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                       "subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert_ + " >/dev/null 2>&1";
    // On failure `port` stays -1 and `pipe_` null, so the destructor has no process to wait for.
    if (std::system(make.c_str()) != 0) return;
    std::string portFile = (dir_ / "port").string();
    std::string command = "python3 " VYL_SOURCE_DIR "/tests/fixtures/packages/package_server.py " +
                          (dir_ / "www").string() + " " + portFile + " " + (dir_ / "requests").string() + " " + cert_ +
                          " " + key;
    pipe_ = popen(command.c_str(), "w");
    // Up to 200 tries of 50 ms each give the child about ten seconds to report its port.
    for (int i = 0; i < 200 && port <= 0; ++i) {
      std::ifstream in(portFile);
      // A failed extraction may set `port` to 0, so it is put back to -1 and the loop goes on.
      if (!(in >> port)) port = -1;
      if (port <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~PackageServer() {
    // `pclose` closes the child's standard input and waits for it to end, so the directory is
    // removed only afterwards.
    if (pipe_) pclose(pipe_);
    std::filesystem::remove_all(dir_);
  }

  std::string authority() const { return "127.0.0.1:" + std::to_string(port); }
  std::string base() const { return "https://" + authority(); }
  const std::string& certificate() const { return cert_; }
  const std::filesystem::path& dir() const { return dir_; }

  // Writes a file to be served under `path` (starting with "/").
  void serve(const std::string& path, const std::string& bytes) const {
    std::filesystem::path file = dir_ / "www" / path.substr(1);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // Reads a file straight from disk, without a request; a missing file gives an empty string.
  std::string served(const std::string& path) const {
    std::ifstream in(dir_ / "www" / path.substr(1), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  // Publishes `name`@`version` at /`name`@`version` (metadata) and /`name`@`version`.zip, with the
  // given files and dependencies (name, package URI, metadata checksum). Returns the metadata's
  // SHA-256.
  std::string publish(const std::string& name, const std::string& version, const std::map<std::string, std::string>& files,
                      const std::vector<std::tuple<std::string, std::string, std::string>>& dependencies = {},
                      const std::string& zipUrlScheme = "https") {
    // The map hands its entries over sorted by name, each name once.
    return publishEntries(name, version, std::vector<std::pair<std::string, std::string>>(files.begin(), files.end()),
                          dependencies, zipUrlScheme);
  }

  // As `publish`, with the archive's entries (name, content) in the order given, a name possibly twice.
  std::string publishEntries(const std::string& name, const std::string& version,
                             const std::vector<std::pair<std::string, std::string>>& files,
                             const std::vector<std::tuple<std::string, std::string, std::string>>& dependencies = {},
                             const std::string& zipUrlScheme = "https") {
    std::filesystem::path staging = dir_ / "staging";
    // Leftovers of an earlier call go first, since the index names start again at 0.
    std::filesystem::remove_all(staging);
    std::vector<std::pair<std::string, std::filesystem::path>> entries;
    for (const auto& [path, text] : files) {
      // staged under its index alone, so that a name ending in "/" (a directory entry) can be given
      std::filesystem::path file = staging / std::to_string(entries.size());
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << text;
      entries.emplace_back(path, file);
    }
    std::string id = name + "@" + version;
    std::filesystem::create_directories(dir_ / "www");
    // The archive comes before the metadata, which has to state its checksum.
    std::string zipChecksum = PackageZip::writeArchive(dir_ / "www" / (id + ".zip"), entries);
    std::string deps;
    // The texts are put into the JSON unescaped, so they must hold no quotes or backslashes.
    for (const auto& [depName, uri, checksum] : dependencies) {
      if (!deps.empty()) deps += ", ";
      deps += "\"" + depName + "\": {\"uri\": \"" + uri + "\", \"checksums\": {\"sha256\": \"" + checksum + "\"}}";
    }
    std::string metadata = "{\"name\": \"" + name + "\", \"packageUri\": \"package://" + authority() + "/" + id +
                           "\", \"version\": \"" + version + "\", \"packageZipUrl\": \"" + zipUrlScheme + "://" +
                           authority() + "/" + id + ".zip\", \"packageZipChecksums\": {\"sha256\": \"" + zipChecksum +
                           "\"}, \"dependencies\": {" + deps + "}}";
    serve("/" + id, metadata);
    // The hash covers exactly the bytes served, so a caller can use it as the checksum of a
    // dependency on this package.
    return util::ByteArrayUtils::sha256(util::ByteArrayUtils::of(metadata));
  }

  // The paths requested so far, in order.
  std::vector<std::string> requests() const {
    // One path per line of the log; with no log file the result is empty.
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "requests");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Stays -1 when the server did not start or did not report in time.
  int port = -1;

 private:
  std::filesystem::path dir_;
  std::string cert_;
  FILE* pipe_ = nullptr;
};

}  // namespace vyl::core::packages::test
