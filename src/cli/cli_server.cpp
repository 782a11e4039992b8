// The `server` command: a server over the process's standard streams, closed however its read loop ends.
#include "cli/cli_server.h"

#include <unistd.h>

#include "cli/commons/cli_exception.h"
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
  }
}

}  // namespace vyl::cli
