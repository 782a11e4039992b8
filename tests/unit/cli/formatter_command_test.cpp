// The format runner's handling of a formatter fault: the input is reported and the others go on.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "cli/cli_formatter_command.h"
#include "cli/commons/cli_exception.h"
#include "cli_process.h"

namespace vyl::cli::test {
namespace {

// Formats like the real runner, except that a text holding "boom" makes the formatter fail
// internally.
class FaultyFormatterCommand : public CliFormatterCommand {
 public:
  using CliFormatterCommand::CliFormatterCommand;

 protected:
  std::u16string format(const std::u16string& text) override {
    if (text.find(u"boom") != std::u16string::npos) throw std::logic_error("Unknown node type: BOOM");
    return CliFormatterCommand::format(text);
  }
};

TEST(FormatterCommandTest, AnInternalFaultOnOneInputIsReportedAndTheOthersGoOn) {
  TempDir dir;
  auto a = dir.write("a.vyl", "a   = 1\n");
  auto b = dir.write("b.vyl", "boom = 2\n");
  auto c = dir.write("c.vyl", "c =3\n");
  std::ostringstream out, err;
  FaultyFormatterCommand command({a, b, c}, 2, true, false, false, out, err);
  try {
    command.run();
    FAIL() << "no failure";
  } catch (const commons::CliTestException& e) {
    EXPECT_EQ(e.exitCode(), 1);
  }
  EXPECT_EQ(readFile(a), "a = 1\n");
  EXPECT_EQ(readFile(b), "boom = 2\n");
  EXPECT_EQ(readFile(c), "c = 3\n");
  EXPECT_EQ(out.str(), a.string() + "\n" + c.string() + "\n");
  EXPECT_TRUE(err.str().starts_with("Could not format `" + b.string() + "`: " +
                                    commons::CliBugException::kMessage + "\n\n"))
      << err.str();
  EXPECT_NE(err.str().find("Unknown node type: BOOM"), std::string::npos) << err.str();
  EXPECT_TRUE(err.str().ends_with("\nAn error occurred during formatting.\n")) << err.str();
}

}  // namespace
}  // namespace vyl::cli::test
