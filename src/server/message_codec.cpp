// Decoding and encoding frames, the typed field readers and writers, and the reader messages.
#include "server/message_codec.h"

#include <cstdio>

#include "core/runtime/error_messages.h"
#include "core/util/host_errors.h"
#include "core/util/uri.h"

namespace vyl::server {

using core::runtime::ErrorMessages;

namespace {

// The unsigned cast makes a negative code print as its 32-bit pattern, so -1 gives "ffffffff".
// Eight digits and the terminator fit the buffer.
std::string hexCode(int64_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", static_cast<uint32_t>(code));
  return buffer;
}

}  // namespace

// Reads one frame in wire order: array header, type code, body. Each stage has its own error text,
// so a failure tells how far the frame was understood.
MessagePtr AbstractMessagePackDecoder::decode() {
  // The only place where the end of input is a normal result; once a frame has begun, this method
  // no longer returns null.
  if (!reader_.hasNext()) return nullptr;
  uint32_t size;
  try {
    size = reader_.readArrayHeader();
  } catch (const MessagePackTypeError&) {
    throw DecodeException(ErrorMessages::create("malformedMessageHeaderException"), std::current_exception());
  }
  if (size != 2)
    throw DecodeException(ErrorMessages::create("malformedMessageHeaderLength", {static_cast<int64_t>(size)}));
  int32_t code;
  try {
    // A code too large for 32 bits fails here as a malformed header, before the lookup of known
    // codes.
    code = reader_.readInteger().asInt();
  } catch (const MessagePackTypeError&) {
    throw DecodeException(ErrorMessages::create("malformedMessageHeaderException"), std::current_exception());
  }
  Message::Type type;
  try {
    type = messageTypeFromInt(code);
  } catch (const std::invalid_argument&) {
    throw DecodeException(ErrorMessages::create("malformedMessageHeaderUnrecognizedCode", {hexCode(code)}),
                          std::current_exception());
  }
  // Read outside the try blocks, so an error in reading the raw value passes out unchanged. Only
  // the interpretation of the body below is reported as malformed.
  MpValue body = reader_.readValue();
  MessagePtr message;
  try {
    // Called just for its type check. It comes before decodeMessage so that a body that is not a
    // map is malformed even when the type is one this decoder does not handle.
    body.asMap();
    message = decodeMessage(type, body);
  } catch (const MessagePackTypeError&) {
    throw DecodeException(ErrorMessages::create("malformedMessageBody", {code}), std::current_exception());
  } catch (const core::util::UriSyntaxException&) {
    throw DecodeException(ErrorMessages::create("malformedMessageBody", {code}), std::current_exception());
  }
  // The code is a known one, but the decoder in use has no record for it. BaseMessagePackDecoder,
  // for example, gives null for 0x20, which is reported as "20".
  if (!message) throw DecodeException(ErrorMessages::create("unhandledMessageCode", {hexCode(code)}));
  return message;
}

// The reference points into `map`, which must outlive it. A missing key throws DecodeException
// here, while a value of the wrong type fails later, in the typed accessor.
const MpValue& AbstractMessagePackDecoder::get(const MpValue& map, std::string_view key) {
  if (const MpValue* v = getNullable(map, key)) return *v;
  throw DecodeException(ErrorMessages::create("missingMessageParameter", {std::string(key)}));
}

const MpValue* AbstractMessagePackDecoder::getNullable(const MpValue& map, std::string_view key) {
  // Rejects a value that is not a map, so that it is not mistaken for a map lacking the key.
  map.asMap();
  return map.find(key);
}

bool AbstractMessagePackDecoder::unpackBoolean(const MpValue& map, std::string_view key) {
  return get(map, key).asBoolean();
}

int32_t AbstractMessagePackDecoder::unpackInt(const MpValue& map, std::string_view key) { return get(map, key).asInt(); }

int64_t AbstractMessagePackDecoder::unpackLong(const MpValue& map, std::string_view key) {
  return get(map, key).asLong();
}

std::string AbstractMessagePackDecoder::unpackString(const MpValue& map, std::string_view key) {
  return get(map, key).asString();
}

// Only an absent key gives nullopt; a value that is present must still be an integer that fits 64
// bits. The other optional readers follow the same pattern with their own types.
std::optional<int64_t> AbstractMessagePackDecoder::unpackLongOrNull(const MpValue& map, std::string_view key) {
  const MpValue* v = getNullable(map, key);
  if (!v) return std::nullopt;
  return v->asLong();
}

std::optional<std::string> AbstractMessagePackDecoder::unpackStringOrNull(const MpValue& map, std::string_view key) {
  const MpValue* v = getNullable(map, key);
  if (!v) return std::nullopt;
  return v->asString();
}

// Returns the raw bytes in a string, with no text decoding.
std::optional<std::string> AbstractMessagePackDecoder::unpackByteArray(const MpValue& map, std::string_view key) {
  const MpValue* v = getNullable(map, key);
  if (!v) return std::nullopt;
  return v->asBinary();
}

// An absent key gives nullopt and an empty array gives an empty list, so callers can tell them
// apart. One item that is not a string fails the whole field.
std::optional<std::vector<std::string>> AbstractMessagePackDecoder::unpackStringListOrNull(const MpValue& map,
                                                                                         std::string_view key) {
  const MpValue* v = getNullable(map, key);
  if (!v) return std::nullopt;
  std::vector<std::string> out;
  for (const MpValue& item : v->asArray()) out.push_back(item.asString());
  return out;
}

std::optional<std::map<std::string, std::string>> AbstractMessagePackDecoder::unpackStringMapOrNull(
    const MpValue& map, std::string_view key) {
  const MpValue* v = getNullable(map, key);
  if (!v) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto& [k, value] : v->asMap()) {
    // `emplace` leaves the first entry in place and reports failure, so a repeated key is caught
    // rather than dropped: two entries under "a" throw "Duplicate key a".
    if (!out.emplace(k.asString(), value.asString()).second)
      throw core::util::IllegalArgumentError("Duplicate key " + k.asString());
  }
  return out;
}

core::util::Uri AbstractMessagePackDecoder::parseUri(const std::string& text) { return core::util::Uri::parse(text); }

void AbstractMessagePackEncoder::encode(const Message& message) {
  std::string frame;
  MessagePackWriter out(frame);
  // The two elements are the code and the body map, matching the size that `decode` demands. A
  // READ_MODULE_REQUEST frame thus starts with a header of 2 and the integer 40 (0x28).
  out.arrayHeader(2);
  out.integer(messageTypeCode(message.type()));
  encodeMessage(message, out);
  // Taken only once the frame is complete, so threads can build frames at the same time and wait
  // for each other just to write.
  std::lock_guard lock(lock_);
  output_->write(frame.data(), frame.size());
  output_->flush();
}

void AbstractMessagePackEncoder::packKeyValue(MessagePackWriter& out, std::string_view key, int64_t value) {
  out.str(key);
  out.integer(value);
}

// An absent value writes neither key nor value, so the map header must have been counted without
// it; packMapHeader does that count.
void AbstractMessagePackEncoder::packKeyValue(MessagePackWriter& out, std::string_view key,
                                              const std::optional<int64_t>& value) {
  if (value) packKeyValue(out, key, *value);
}

void AbstractMessagePackEncoder::packKeyValue(MessagePackWriter& out, std::string_view key,
                                              const std::optional<std::string>& value) {
  if (value) packKeyValue(out, key, *value);
}

void AbstractMessagePackEncoder::packKeyValue(MessagePackWriter& out, std::string_view key, const std::string& value) {
  out.str(key);
  out.str(value);
}

// Uses the binary format rather than a string, which is the form unpackByteArray expects on
// reading.
void AbstractMessagePackEncoder::packBinaryKeyValue(MessagePackWriter& out, std::string_view key,
                                                    const std::optional<std::string>& value) {
  if (!value) return;
  out.str(key);
  out.bin(*value);
}

// The entry count precedes the entries, so the optional ones must be known beforehand. With `size`
// 2 and one of the two optional values present, the header says 3.
void AbstractMessagePackEncoder::packMapHeader(MessagePackWriter& out, uint32_t size, bool value1Present,
                                               bool value2Present) {
  out.mapHeader(size + (value1Present ? 1 : 0) + (value2Present ? 1 : 0));
}

// Picks the fields by type code. Required fields go through the throwing readers and optional ones
// through the nullable readers, so a response may lack both contents and error.
MessagePtr BaseMessagePackDecoder::decodeMessage(Message::Type type, const MpValue& map) {
  using T = Message::Type;
  switch (type) {
    case T::READ_RESOURCE_REQUEST:
    case T::READ_MODULE_REQUEST:
    case T::LIST_RESOURCES_REQUEST:
    // The four requests have the same fields and share one record class, so the type is passed on
    // to keep them apart.
    case T::LIST_MODULES_REQUEST: {
      int64_t requestId = unpackLong(map, "requestId");
      int64_t evaluatorId = unpackLong(map, "evaluatorId");
      core::util::Uri uri = parseUri(unpackString(map, "uri"));
      return std::make_shared<Messages::ReaderRequest>(type, requestId, evaluatorId, std::move(uri));
    }
    // Kept apart from the module case because resource contents are binary and module contents are
    // a string. Both end up in the same ReadResponse class.
    case T::READ_RESOURCE_RESPONSE: {
      int64_t requestId = unpackLong(map, "requestId");
      int64_t evaluatorId = unpackLong(map, "evaluatorId");
      auto contents = unpackByteArray(map, "contents");
      auto error = unpackStringOrNull(map, "error");
      return std::make_shared<Messages::ReadResponse>(type, requestId, evaluatorId, std::move(contents), std::move(error));
    }
    case T::READ_MODULE_RESPONSE: {
      int64_t requestId = unpackLong(map, "requestId");
      int64_t evaluatorId = unpackLong(map, "evaluatorId");
      auto contents = unpackStringOrNull(map, "contents");
      auto error = unpackStringOrNull(map, "error");
      return std::make_shared<Messages::ReadResponse>(type, requestId, evaluatorId, std::move(contents), std::move(error));
    }
    case T::LIST_RESOURCES_RESPONSE:
    case T::LIST_MODULES_RESPONSE: {
      int64_t requestId = unpackLong(map, "requestId");
      int64_t evaluatorId = unpackLong(map, "evaluatorId");
      auto elements = unpackPathElements(map, "pathElements");
      auto error = unpackStringOrNull(map, "error");
      return std::make_shared<Messages::ListResponse>(type, requestId, evaluatorId, std::move(elements), std::move(error));
    }
    default:
      // Null makes `decode` throw the unhandled-code error.
      return nullptr;
  }
}

// Nullopt means that the key is absent, while an empty array gives an empty vector. Each element
// must be a map with both a name and a directory flag.
std::optional<std::vector<Messages::PathElement>> BaseMessagePackDecoder::unpackPathElements(const MpValue& map,
                                                                                            std::string_view key) {
  const MpValue* v = getNullable(map, key);
  if (!v) return std::nullopt;
  std::vector<Messages::PathElement> out;  // grows with the elements, never from the header's count
  for (const MpValue& element : v->asArray()) {
    element.asMap();
    std::string name = unpackString(element, "name");
    bool isDirectory = unpackBoolean(element, "isDirectory");
    out.emplace_back(std::move(name), isDirectory);
  }
  return out;
}

// Takes a pointer such as getNullable returns, so an absent spec comes through as nullopt. Once a
// spec is present, all four fields are required.
std::optional<Messages::ModuleReaderSpec> BaseMessagePackDecoder::unpackModuleReaderSpec(const MpValue* value) {
  if (!value) return std::nullopt;
  value->asMap();
  Messages::ModuleReaderSpec spec;
  spec.scheme = unpackString(*value, "scheme");
  spec.hasHierarchicalUris = unpackBoolean(*value, "hasHierarchicalUris");
  spec.isLocal = unpackBoolean(*value, "isLocal");
  spec.isGlobbable = unpackBoolean(*value, "isGlobbable");
  return spec;
}

// Works like the module version, but reads no `isLocal` field.
std::optional<Messages::ResourceReaderSpec> BaseMessagePackDecoder::unpackResourceReaderSpec(const MpValue* value) {
  if (!value) return std::nullopt;
  value->asMap();
  Messages::ResourceReaderSpec spec;
  spec.scheme = unpackString(*value, "scheme");
  spec.hasHierarchicalUris = unpackBoolean(*value, "hasHierarchicalUris");
  spec.isGlobbable = unpackBoolean(*value, "isGlobbable");
  return spec;
}

void BaseMessagePackEncoder::encodeMessage(const Message& message, MessagePackWriter& out) {
  // One cast covers all four request types, since they share this class; the type code itself was
  // already written by `encode`.
  if (const auto* request = dynamic_cast<const Messages::ReaderRequest*>(&message)) {
    // Must equal the number of packKeyValue calls below, or a reader would lose its place in the
    // stream.
    out.mapHeader(3);
    packKeyValue(out, "requestId", request->requestId());
    packKeyValue(out, "evaluatorId", request->evaluatorId());
    packKeyValue(out, "uri", request->uri().toString());
    return;
  }
  // Thrown while the frame is still only in the buffer of `encode`, so nothing reaches the output.
  throw ProtocolException(ErrorMessages::create("unhandledMessageType", {std::string(messageTypeName(message.type()))}));
}

}  // namespace vyl::server
