// The generic MessagePack codec of the protocol (frame, typed field readers and writers) and its base for reader messages.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/message.h"
#include "server/message_pack.h"
#include "server/reader_messages.h"

namespace vyl::server {

class MessageDecoder {
 public:
  virtual ~MessageDecoder() = default;
  // The next message, or null when the input has ended at a frame boundary.
  virtual MessagePtr decode() = 0;
};

class MessageEncoder {
 public:
  virtual ~MessageEncoder() = default;
  // Writes one whole frame; safe to call from several threads.
  virtual void encode(const Message& message) = 0;
};

// Frames are [code, {key: value, ...}]. Only MessagePack type errors (integer overflow included)
// and URI syntax errors become "malformed" DecodeExceptions; the missing-key DecodeException and
// every other failure pass out of `decode` unchanged.
class AbstractMessagePackDecoder : public MessageDecoder {
 public:
  explicit AbstractMessagePackDecoder(std::shared_ptr<InputStream> input) : reader_(std::move(input)) {}
  MessagePtr decode() override;

 protected:
  // The record for the type, or null for a type this decoder does not handle.
  virtual MessagePtr decodeMessage(Message::Type type, const MpValue& map) = 0;

  static const MpValue& get(const MpValue& map, std::string_view key);
  static const MpValue* getNullable(const MpValue& map, std::string_view key);
  static bool unpackBoolean(const MpValue& map, std::string_view key);
  static int32_t unpackInt(const MpValue& map, std::string_view key);
  static int64_t unpackLong(const MpValue& map, std::string_view key);
  static std::string unpackString(const MpValue& map, std::string_view key);
  static std::optional<int64_t> unpackLongOrNull(const MpValue& map, std::string_view key);
  static std::optional<std::string> unpackStringOrNull(const MpValue& map, std::string_view key);
  static std::optional<std::string> unpackByteArray(const MpValue& map, std::string_view key);
  static std::optional<std::vector<std::string>> unpackStringListOrNull(const MpValue& map, std::string_view key);
  // A key held twice is a std::logic_error ("Duplicate key ..."), not a decode error.
  static std::optional<std::map<std::string, std::string>> unpackStringMapOrNull(const MpValue& map,
                                                                                 std::string_view key);
  // Throws util::UriSyntaxException, which `decode` reports as a malformed body.
  static core::util::Uri parseUri(const std::string& text);

 private:
  MessagePackReader reader_;
};

// Writes each frame into a buffer first and hands it to the stream in one write and flush, under
// the encoder's lock, so frames from several threads never interleave and a refused message
// writes nothing.
class AbstractMessagePackEncoder : public MessageEncoder {
 public:
  explicit AbstractMessagePackEncoder(std::shared_ptr<OutputStream> output) : output_(std::move(output)) {}
  void encode(const Message& message) override;

 protected:
  // Writes the body map of the message.
  virtual void encodeMessage(const Message& message, MessagePackWriter& out) = 0;

  static void packKeyValue(MessagePackWriter& out, std::string_view key, int64_t value);
  static void packKeyValue(MessagePackWriter& out, std::string_view key, const std::optional<int64_t>& value);
  static void packKeyValue(MessagePackWriter& out, std::string_view key, const std::optional<std::string>& value);
  static void packKeyValue(MessagePackWriter& out, std::string_view key, const std::string& value);
  static void packBinaryKeyValue(MessagePackWriter& out, std::string_view key, const std::optional<std::string>& value);
  // A map header of `size` plus one for each optional value that is present.
  static void packMapHeader(MessagePackWriter& out, uint32_t size, bool value1Present, bool value2Present);

 private:
  std::mutex lock_;
  std::shared_ptr<OutputStream> output_;
};

// Decodes the reader messages (0x26 to 0x2d).
class BaseMessagePackDecoder : public AbstractMessagePackDecoder {
 public:
  using AbstractMessagePackDecoder::AbstractMessagePackDecoder;

 protected:
  MessagePtr decodeMessage(Message::Type type, const MpValue& map) override;
  static std::optional<std::vector<Messages::PathElement>> unpackPathElements(const MpValue& map,
                                                                              std::string_view key);
  // Null gives nothing; any other value must be a spec map.
  static std::optional<Messages::ModuleReaderSpec> unpackModuleReaderSpec(const MpValue* value);
  static std::optional<Messages::ResourceReaderSpec> unpackResourceReaderSpec(const MpValue* value);
};

// Encodes the four reader requests and refuses every other type ("unhandledMessageType").
class BaseMessagePackEncoder : public AbstractMessagePackEncoder {
 public:
  using AbstractMessagePackEncoder::AbstractMessagePackEncoder;

 protected:
  void encodeMessage(const Message& message, MessagePackWriter& out) override;
};

}  // namespace vyl::server
