// The `server` command: a server over the process's standard streams, closed however its read loop ends.
#include "cli/cli_server.h"

#include <unistd.h>

#include "cli/commons/cli_exception.h"
#include "core/util/io_errors.h"
#include "core/whole_message.h"
#include "server/message_pack.h"
#include "server/server.h"

namespace vyl::cli {

void CliServer::doRun() {
  std::unique_ptr<server::Server> server;
  try {
    server = server::Server::stream(std::make_shared<server::FdInputStream>(STDIN_FILENO, false),
                                    std::make_shared<server::FdOutputStream>(STDOUT_FILENO, false));
    try {
      server->start();
    } catch (...) {
      server->close();
      throw;
    }
    server->close();
  } catch (const server::ProtocolException& e) {
    throw commons::CliException(e.message(), 1);
  } catch (const server::MessagePackError& e) {
    // The client wrote bytes that are no message, or its input ended inside one, or a stream
    // failed: the conversation is over, and the cause is the client's, not a fault to report.
    throw commons::CliException(e.what(), 1);
  } catch (const core::util::IoError& e) {
    throw commons::CliException(e.message(), 1);
  } catch (const std::invalid_argument& e) {
    // A message the decoder read whole whose setting cannot be taken: an unknown trace mode, a
    // text that is no path, a key given twice.
    throw commons::CliException(core::wholeMessage(e), 1);
  }
}

}  // namespace vyl::cli
