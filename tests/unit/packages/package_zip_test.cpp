// The packager's archive writer: what it writes reads back, and an archive whose 32-bit sizes
// or offsets would overflow is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "core/packages/package_zip.h"
#include "core/util/io_errors.h"

namespace vyl::core::packages {
namespace {

namespace fs = std::filesystem;

class PackageZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vyl-zip-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* name : {"a.vyl", "b.vyl"}) std::ofstream(dir_ / name) << "x = \"" << name << "\"\n";
    files_ = {{"p/a.vyl", dir_ / "a.vyl"}, {"p/b.vyl", dir_ / "b.vyl"}};
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<uint8_t> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
  std::vector<std::pair<std::string, fs::path>> files_;
};

TEST_F(PackageZipTest, AnArchiveThatFitsReadsBackAndOneThatDoesNotIsRefused) {
  fs::path whole = dir_ / "whole.zip";
  PackageZip::writeArchive(whole, files_);
  std::vector<uint8_t> bytes = read(whole);
  std::vector<PackageZip::Entry> entries = PackageZip::readEntries(bytes);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, "p/b.vyl");
  EXPECT_EQ(std::string(entries[1].bytes.begin(), entries[1].bytes.end()), "x = \"b.vyl\"\n");

  // Exactly the archive's length still fits; one byte less, and the entries fit but the end of
  // the central directory would not: nothing is written.
  EXPECT_NO_THROW(PackageZip::writeArchive(dir_ / "exact.zip", files_, bytes.size()));
  fs::path over = dir_ / "over.zip";
  try {
    PackageZip::writeArchive(over, files_, bytes.size() - 1);
    ADD_FAILURE() << "no error";
  } catch (const util::IoError& e) {
    EXPECT_STREQ(e.what(), "Package archive is too large");
  }
  EXPECT_FALSE(fs::exists(over));
}

}  // namespace
}  // namespace vyl::core::packages
