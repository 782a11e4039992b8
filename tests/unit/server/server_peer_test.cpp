// Real peers: a Python client drives `vyl server`, and a Python external reader serves `vyl eval` and `vyl analyze`.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The system interpreter; the peers bring their own MessagePack codec.
constexpr const char* kPython = "/usr/bin/python3";

std::string vylBinary() {
  const char* binary = std::getenv("VYL_BINARY");
  return binary ? binary : VYL_BINARY_DIR "/src/vyl";
}

class PeerScenario : public ::testing::TestWithParam<const char*> {};

TEST_P(PeerScenario, Passes) {
  fs::path work = fs::temp_directory_path() / ("vyl-peer-" + std::to_string(::getpid()) + "-" + GetParam());
  fs::remove_all(work);
  fs::create_directories(work);
  fs::path log = work.string() + ".log";
  std::string fixtures = VYL_SOURCE_DIR "/tests/fixtures/server/";
  std::string command = std::string(kPython) + " " + fixtures + "client.py " + vylBinary() + " " + fixtures +
                        "reader.py " + work.string() + " " + GetParam() + " > " + log.string() + " 2>&1";
  int status = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  fs::remove_all(work);
  fs::remove(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output.str();
}

INSTANTIATE_TEST_SUITE_P(
    Server, PeerScenario,
    ::testing::Values("empty_input", "evaluate_module_and_expression", "unknown_evaluator", "close_evaluator",
                      "close_unknown_evaluator_logs", "evaluation_error_keeps_evaluator", "answers_in_order",
                      "trace_goes_to_client", "client_module_reader", "client_errors_and_resources",
                      "client_error_texts_whole", "client_globs",
                      "rejected_settings_are_answered", "project_dependencies", "environment_only_from_request",
                      "unexpected_messages_end_the_server", "external_readers_share_a_process",
                      "unread_standard_error_ends_nothing", "nonblocking_output_loses_nothing"));

INSTANTIATE_TEST_SUITE_P(ExternalReaders, PeerScenario,
                         ::testing::Values("eval_with_external_readers", "eval_reader_failures",
                                           "eval_reader_hang_times_out", "eval_reader_ignoring_close_is_killed",
                                           "reader_taking_no_input"));

}  // namespace
