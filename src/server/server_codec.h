// The codecs of the server connection (codes 0x20 to 0x25 with the create request's settings) and of external readers.
#pragma once

#include "server/external_reader_messages.h"
#include "server/message_codec.h"
#include "server/server_messages.h"

namespace vyl::server {

class ServerMessagePackDecoder final : public BaseMessagePackDecoder {
 public:
  using BaseMessagePackDecoder::BaseMessagePackDecoder;

 protected:
  MessagePtr decodeMessage(Message::Type type, const MpValue& map) override;

 private:
  std::shared_ptr<CreateEvaluatorRequest> decodeCreateRequest(const MpValue& map);
  static std::optional<Project> unpackProject(const MpValue& map);
  static Dependencies unpackDependencies(const MpValue& map);
  static std::optional<Http> unpackHttp(const MpValue& map);
  static std::optional<Proxy> unpackProxy(const MpValue& map);
  static ExternalReader unpackExternalReader(const MpValue& map);
  static std::optional<std::map<std::string, ExternalReader>> unpackExternalReaders(const MpValue& map,
                                                                                   std::string_view key);
};

// Writes the server's responses and log lines, and the reader requests of client schemes.
class ServerMessagePackEncoder final : public BaseMessagePackEncoder {
 public:
  using BaseMessagePackEncoder::BaseMessagePackEncoder;

 protected:
  void encodeMessage(const Message& message, MessagePackWriter& out) override;
};

class ExternalReaderMessagePackDecoder final : public BaseMessagePackDecoder {
 public:
  using BaseMessagePackDecoder::BaseMessagePackDecoder;

 protected:
  MessagePtr decodeMessage(Message::Type type, const MpValue& map) override;
};

class ExternalReaderMessagePackEncoder final : public BaseMessagePackEncoder {
 public:
  using BaseMessagePackEncoder::BaseMessagePackEncoder;

 protected:
  void encodeMessage(const Message& message, MessagePackWriter& out) override;
};

}  // namespace vyl::server
