// The protocol's frames: decode errors from raw bytes, exact encodings, record texts, and transport pairing.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>

#include "core/evaluatorSettings/external_reader.h"
#include "server/external_reader_messages.h"
#include "server/message_transport.h"
#include "server/server_codec.h"

namespace vyl::server {
namespace {

using V = MpValue;

V str(const char* s) { return V::str(s); }
V map(std::vector<std::pair<MpValue, MpValue>> entries) { return V::map(std::move(entries)); }

std::string bytesOf(const V& value) {
  std::string out;
  MessagePackWriter(out).value(value);
  return out;
}

std::string frame(int64_t code, const V& body) { return bytesOf(V::array({V::integer(code), body})); }

template <class Decoder>
MessagePtr decodeBytes(const std::string& bytes) {
  auto pipe = std::make_shared<MemoryPipe>();
  pipe->write(bytes.data(), bytes.size());
  pipe->close();
  return Decoder(pipe).decode();
}

// The message of the exception that decoding `bytes` throws, or "" when it succeeds.
template <class Decoder = ServerMessagePackDecoder>
std::string decodeError(const std::string& bytes) {
  try {
    decodeBytes<Decoder>(bytes);
  } catch (const DecodeException& e) {
    return e.what();
  }
  return "";
}

TEST(MessageDecoding, FramesThatAreNotMessages) {
  const V readRequest = map({{str("requestId"), V::integer(1)}, {str("evaluatorId"), V::integer(2)},
                             {str("uri"), str("customfs:/a.txt")}});
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {frame(0x33, map({})), "Malformed message header (unrecognized code `33`)."},
      {frame(-1, map({})), "Malformed message header (unrecognized code `ffffffff`)."},
      {bytesOf(V::array({V::integer(0x26)})), "Malformed message header (expected size 2, but got 1)."},
      {bytesOf(V::array({V::integer(0x26), map({}), map({})})), "Malformed message header (expected size 2, but got 3)."},
      {bytesOf(V::array({str("x"), map({})})), "Malformed message header."},
      {bytesOf(map({})), "Malformed message header."},
      // A code that is no integer is refused at its first byte, whatever would follow it.
      {std::string("\x92\x91", 2), "Malformed message header."},
      {std::string("\x92\xdb\xff\xff\xff\xff", 6), "Malformed message header."},
      {frame(0x26, V::array({V::integer(1), V::integer(2)})), "Malformed message body for message with code `38`."},
      {frame(0x28, map({{str("requestId"), V::integer(1)}, {str("evaluatorId"), V::integer(2)},
                        {str("uri"), str("a b:c")}})),
       "Malformed message body for message with code `40`."},
      {frame(0x28, map({{str("requestId"), V::unsignedInteger(uint64_t{1} << 63)}, {str("evaluatorId"), V::integer(2)},
                        {str("uri"), str("a:b")}})),
       "Malformed message body for message with code `40`."},
      {frame(0x20, map({{str("outputFormat"), str("json")}, {str("env"), V::integer(3)}})),
       "Missing message parameter `requestId`"},
      {frame(0x20, map({{str("requestId"), V::integer(1)}, {str("outputFormat"), V::nil()}})),
       "Malformed message body for message with code `32`."},
      {frame(0x20, map({{str("requestId"), str("1")}})), "Malformed message body for message with code `32`."},
      {frame(0x24, map({{str("requestId"), V::integer(1)}, {str("evaluatorId"), V::integer(1)}, {str("result"), str("x")}})),
       "Malformed message body for message with code `36`."},
      {frame(0x27, map({{str("requestId"), V::integer(1)}, {str("evaluatorId"), V::integer(1)}, {str("contents"), str("x")}})),
       "Malformed message body for message with code `39`."},
      {frame(0x2d, map({{str("requestId"), V::integer(1)}, {str("evaluatorId"), V::integer(1)},
                        {str("pathElements"), V::array({map({{str("name"), str("a")}})})}})),
       "Missing message parameter `isDirectory`"},
      {frame(0x25, map({{str("evaluatorId"), V::integer(1)}, {str("level"), V::integer(int64_t{1} << 40)},
                        {str("message"), str("m")}, {str("frameUri"), str("u")}})),
       "Malformed message body for message with code `37`."},
      {frame(0x20, map({{str("requestId"), V::integer(1)}, {str("project"), map({{str("projectFileUri"), str("file:///p")}})}})),
       "Missing message parameter `dependencies`"},
      {frame(0x20, map({{str("requestId"), V::integer(1)},
                        {str("http"), map({{str("headers"), map({{str("*"), map({{str("X"), str("v")}})}})}})}})),
       "Malformed message body for message with code `32`."},
      {frame(0x20, map({{str("requestId"), V::integer(1)}, {str("http"), map({{str("proxy"), map({})}})}})),
       "Missing message parameter `address`"},
      {frame(0x20, map({{str("requestId"), V::integer(1)}, {str("clientModuleReaders"), V::array({V::nil()})}})),
       "Malformed message body for message with code `32`."},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeError(c.bytes), c.error) << c.error;
  EXPECT_EQ(decodeError<ExternalReaderMessagePackDecoder>(frame(0x22, map({{str("evaluatorId"), V::integer(1)}}))),
            "Unhandled decoding message code `22`.");
  EXPECT_EQ(decodeError<ExternalReaderMessagePackDecoder>(frame(0x2f, map({{str("requestId"), V::integer(1)},
                                                                           {str("spec"), V::nil()}}))),
            "Malformed message body for message with code `47`.");
  EXPECT_EQ(decodeError(frame(0x28, readRequest)), "");
  EXPECT_EQ(decodeBytes<ServerMessagePackDecoder>(""), nullptr);
}

TEST(MessageDecoding, FailuresThatAreNotDecodeErrorsPassThrough) {
  EXPECT_THROW(decodeBytes<ServerMessagePackDecoder>(frame(0x20, map({{str("requestId"), V::integer(1)},
                                                                      {str("traceMode"), str("verbose")}}))),
               std::invalid_argument);
  EXPECT_THROW(decodeBytes<ServerMessagePackDecoder>(frame(
                   0x20, map({{str("requestId"), V::integer(1)},
                              {str("env"), map({{str("A"), str("1")}, {str("A"), str("2")}})}}))),
               std::logic_error);
  // The whole path is named, past its NUL byte.
  try {
    decodeBytes<ServerMessagePackDecoder>(frame(0x20, map({{str("requestId"), V::integer(1)},
                                                           {str("rootDir"), V::str(std::string("/a\0b", 4))}})));
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Nul character not allowed in path: /a\\0b");
  }
  std::string truncated = frame(0x22, map({{str("evaluatorId"), V::integer(1)}}));
  truncated.pop_back();
  EXPECT_THROW(decodeBytes<ServerMessagePackDecoder>(truncated), MessagePackInsufficientInput);
  // The reserved byte is no value of a wrong type but no value at all, wherever it stands.
  for (const char* reserved : {"\xc1", "\x92\xc1", "\x92\x22\xc1"})
    EXPECT_THROW(decodeBytes<ServerMessagePackDecoder>(reserved), MessagePackFormatError) << reserved;
  // A header announcing four billion elements costs nothing until they arrive.
  EXPECT_THROW(decodeBytes<ServerMessagePackDecoder>(frame(0x22, V()).substr(0, 2) + std::string("\xdf\xff\xff\xff\xff", 5)),
               MessagePackInsufficientInput);
}

// Values whose tree would take more memory than the reader allows a value are refused as they
// arrive: an array of nils grows by a whole value per byte on the wire.
TEST(MessagePackReading, OneValueTakesBoundedMemory) {
  auto reader = [](const std::string& bytes, size_t maxValueMemory) {
    auto pipe = std::make_shared<MemoryPipe>();
    pipe->write(bytes.data(), bytes.size());
    pipe->close();
    return MessagePackReader(pipe, maxValueMemory);
  };
  auto nils = [](uint32_t count) {
    std::string bytes = "\xdd";
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((count >> shift) & 0xff);
    return bytes + std::string(count, '\xc0');
  };
  const size_t budget = 1000 * sizeof(MpValue);
  EXPECT_EQ(reader(nils(500), budget).readValue().asArray().size(), 500u);
  EXPECT_THROW(reader(nils(2000), budget).readValue(), MessagePackFormatError);
  EXPECT_THROW(reader("\x81\xa1k" + nils(2000), budget).readValue(), MessagePackFormatError);
  // A string longer than what is left is refused at its header, before its bytes arrive.
  EXPECT_THROW(reader(std::string("\xdb\x00\x10\x00\x00", 5), budget).readValue(), MessagePackFormatError);
  // The allowance is per value: two values that each fit, one after the other, both read.
  MessagePackReader twice = reader(nils(600) + nils(600), budget);
  EXPECT_EQ(twice.readValue().asArray().size(), 600u);
  EXPECT_EQ(twice.readValue().asArray().size(), 600u);
  // By default a value may hold the largest string, with room to spare.
  EXPECT_GT(MessagePackReader::kMaxValueMemory, MessagePackReader::kMaxBytesLength);
}

TEST(MessageDecoding, FieldsOfTheCreateRequest) {
  V dependencies = map({
      {str("a"), map({{str("type"), str("remote")}, {str("packageUri"), str("package://x/a@1.0.0")}})},
      {str("b"), map({{str("type"), str("LOCAL")},
                      {str("packageUri"), str("package://x/b@1.0.0")},
                      {str("projectFileUri"), str("file:///b/VylProject")},
                      {str("dependencies"),
                       map({{str("c"), map({{str("type"), str("remote")},
                                            {str("packageUri"), str("package://x/c@2.0.0")},
                                            {str("checksums"), map({{str("sha256"), str("abc")}})}})}})}})},
  });
  auto message = decodeBytes<ServerMessagePackDecoder>(frame(
      0x20, map({{str("requestId"), V::integer(-9)},
                 {str("requestId"), V::integer(99)},
                 {str("unknown"), V::nil()},
                 {str("timeoutSeconds"), V::integer(-3)},
                 {str("traceMode"), str("Pretty")},
                 {str("project"), map({{str("projectFileUri"), str("file:///p/VylProject")}, {str("dependencies"), dependencies}})},
                 {str("http"), map({{str("proxy"), map({{str("address"), str("http://proxy:8080")}})}})},
                 {str("externalModuleReaders"),
                  map({{str("s"), map({{str("executable"), str("r")}})},
                       {str("t"), map({{str("executable"), str("r")}, {str("arguments"), V::array({})}})}})}})));
  const auto& r = static_cast<const CreateEvaluatorRequest&>(*message);
  EXPECT_EQ(r.requestId(), -9);  // of two entries with one key, the first counts
  EXPECT_EQ(r.timeout, std::chrono::seconds(-3));
  EXPECT_EQ(r.traceMode, core::runtime::TraceMode::PRETTY);
  EXPECT_FALSE(r.allowedModules || r.env || r.cacheDir || r.outputFormat || r.clientModuleReaders);
  ASSERT_TRUE(r.project && r.http && r.externalModuleReaders);
  EXPECT_EQ(r.project->toString(),
            "Project(projectFileUri=file:///p/VylProject, packageUri=null, dependencies={"
            "a=RemoteDependency(packageUri=package://x/a@1.0.0, checksums=null), "
            "b=Project(projectFileUri=file:///b/VylProject, packageUri=package://x/b@1.0.0, dependencies={"
            "c=RemoteDependency(packageUri=package://x/c@2.0.0, checksums=vyl.Project#Checksums {sha256='abc'})})})");
  EXPECT_EQ(r.http->toString(), "Http(caCertificates=null, proxy=Proxy(address=http://proxy:8080, noProxy=null), "
                                "rewrites=null, headers=null)");
  // Arguments left out stay absent; an empty list is kept as given.
  EXPECT_EQ(externalReaderText(r.externalModuleReaders->at("s")), "ExternalReader(executable=r, arguments=null, workingDir=null)");
  EXPECT_EQ(externalReaderText(r.externalModuleReaders->at("t")), "ExternalReader(executable=r, arguments=[], workingDir=null)");
}

// Nested maps keep wire order; a key repeated in one keeps its first place and takes the later value.
TEST(MessageDecoding, RepeatedKeysOfTheCreateRequestsMaps) {
  auto remote = [](const char* uri) { return map({{str("type"), str("remote")}, {str("packageUri"), str(uri)}}); };
  V http = map({{str("rewrites"), map({{str("https://a.example/"), str("https://one.example/")},
                                       {str("https://b.example/"), str("https://two.example/")},
                                       {str("https://a.example/"), str("https://three.example/")}})},
                {str("headers"), map({{str("https://**"), map({{str("X-A"), V::array({str("1")})},
                                                               {str("X-B"), V::array({str("2")})},
                                                               {str("X-A"), V::array({str("3")})}})},
                                      {str("https://b.example/**"), map({{str("X-C"), V::array({str("4")})}})},
                                      {str("https://**"), map({{str("X-D"), V::array({str("5")})}})}})}});
  V dependencies = map({{str("a"), remote("package://x/a@1.0.0")},
                        {str("b"), remote("package://x/b@1.0.0")},
                        {str("a"), remote("package://x/a@2.0.0")}});
  auto message = decodeBytes<ServerMessagePackDecoder>(frame(
      0x20, map({{str("requestId"), V::integer(1)},
                 {str("project"), map({{str("projectFileUri"), str("file:///p/VylProject")}, {str("dependencies"), dependencies}})},
                 {str("http"), http}})));
  const auto& r = static_cast<const CreateEvaluatorRequest&>(*message);
  ASSERT_TRUE(r.project && r.http);
  EXPECT_EQ(r.http->toString(),
            "Http(caCertificates=null, proxy=null, "
            "rewrites={https://a.example/=https://three.example/, https://b.example/=https://two.example/}, "
            "headers={https://**={X-D=[5]}, https://b.example/**={X-C=[4]}})");
  EXPECT_EQ(r.project->toString(),
            "Project(projectFileUri=file:///p/VylProject, packageUri=null, dependencies={"
            "a=RemoteDependency(packageUri=package://x/a@2.0.0, checksums=null), "
            "b=RemoteDependency(packageUri=package://x/b@1.0.0, checksums=null)})");
  // Within one pattern's headers the same rule holds.
  V oneHeader = map({{str("headers"), map({{str("https://**"), map({{str("X-A"), V::array({str("1")})},
                                                                    {str("X-B"), V::array({str("2")})},
                                                                    {str("X-A"), V::array({str("3")})}})}})}});
  message = decodeBytes<ServerMessagePackDecoder>(frame(0x20, map({{str("requestId"), V::integer(1)}, {str("http"), oneHeader}})));
  EXPECT_EQ(static_cast<const CreateEvaluatorRequest&>(*message).http->toString(),
            "Http(caCertificates=null, proxy=null, rewrites=null, headers={https://**={X-A=[3], X-B=[2]}})");
}

TEST(MessageDecoding, ReaderAnswers) {
  using Decoder = ExternalReaderMessagePackDecoder;
  auto spec = decodeBytes<Decoder>(frame(
      0x31, map({{str("requestId"), V::integer(9)},
                 {str("spec"), map({{str("scheme"), str("foo")}, {str("hasHierarchicalUris"), V::boolean(true)},
                                    {str("isGlobbable"), V::boolean(false)}, {str("isLocal"), str("ignored")}})}})));
  EXPECT_EQ(spec->toString(), "InitializeResourceReaderResponse[requestId=9, spec=ResourceReaderSpec[scheme=foo, "
                              "hasHierarchicalUris=true, isGlobbable=false]]");
  EXPECT_EQ(decodeBytes<Decoder>(frame(0x2f, map({{str("requestId"), V::integer(7)}})))->toString(),
            "InitializeModuleReaderResponse[requestId=7, spec=null]");
  EXPECT_EQ(decodeBytes<Decoder>(frame(0x32, map({{str("x"), V::integer(1)}})))->toString(), "CloseExternalProcess[]");
  auto list = decodeBytes<Decoder>(frame(0x2b, map({{str("requestId"), V::integer(1)}, {str("evaluatorId"), V::integer(2)},
                                                     {str("pathElements"), V::array({})}})));
  EXPECT_EQ(static_cast<const Messages::ListResponse&>(*list).pathElements()->size(), 0u);
  auto read = decodeBytes<Decoder>(frame(0x29, map({{str("requestId"), V::integer(1)}, {str("evaluatorId"), V::integer(2)},
                                                     {str("error"), str("gone")}})));
  EXPECT_EQ(read->toString(), "ReadModuleResponse[requestId=1, evaluatorId=2, contents=null, error=gone]");
}

std::string encoded(BaseMessagePackEncoder& encoder, MemoryPipe& pipe, const Message& message) {
  encoder.encode(message);
  return pipe.takeAll();
}

TEST(MessageEncoding, ExactBytes) {
  auto pipe = std::make_shared<MemoryPipe>();
  ExternalReaderMessagePackEncoder reader(pipe);
  EXPECT_EQ(encoded(reader, *pipe, ExternalReaderMessages::CloseExternalProcess()), std::string("\x92\x32\x80", 3));
  EXPECT_EQ(encoded(reader, *pipe,
                    ExternalReaderMessages::InitializeReaderRequest(Message::Type::INITIALIZE_MODULE_READER_REQUEST, 1, "foo")),
            std::string("\x92\x2e\x82\xa9requestId\x01\xa6scheme\xa3" "foo", 25));
  Messages::ReaderRequest request(Message::Type::READ_MODULE_REQUEST, 1, 2, core::util::Uri::parse("customfs:/a.txt"));
  std::string bytes = encoded(reader, *pipe, request);
  EXPECT_EQ(bytes, frame(0x28, map({{str("requestId"), V::integer(1)}, {str("evaluatorId"), V::integer(2)},
                                    {str("uri"), str("customfs:/a.txt")}})));
  auto decoded = decodeBytes<ServerMessagePackDecoder>(bytes);
  EXPECT_TRUE(static_cast<const Messages::ReaderRequest&>(*decoded) == request);

  ServerMessagePackEncoder server(pipe);
  EXPECT_EQ(encoded(server, *pipe, CreateEvaluatorResponse(5, std::nullopt, "no")),
            frame(0x21, map({{str("requestId"), V::integer(5)}, {str("error"), str("no")}})));
  EXPECT_EQ(encoded(server, *pipe, EvaluateResponse(1, -2, std::string("\x01\xff", 2), std::nullopt)),
            frame(0x24, map({{str("requestId"), V::integer(1)}, {str("evaluatorId"), V::integer(-2)},
                             {str("result"), V::bin(std::string("\x01\xff", 2))}})));
  EXPECT_EQ(encoded(server, *pipe, LogMessage(3, 1, "m", "u")),
            frame(0x25, map({{str("evaluatorId"), V::integer(3)}, {str("level"), V::integer(1)},
                             {str("message"), str("m")}, {str("frameUri"), str("u")}})));
  EXPECT_EQ(EvaluateResponse(1, 2, std::string("\x01\xff", 2), std::nullopt).toString(),
            "EvaluateResponse(requestId=1, evaluatorId=2, result=[1, -1], error=null)");
  try {
    encoded(reader, *pipe, CreateEvaluatorResponse(5, 1, std::nullopt));
    FAIL();
  } catch (const ProtocolException& e) {
    EXPECT_STREQ(e.what(), "Unhandled encoding message type `CREATE_EVALUATOR_RESPONSE`.");
    EXPECT_EQ(pipe->takeAll(), "");  // a refused message writes nothing
  }
}

TEST(MessageEncoding, ConcurrentSendersWriteWholeFrames) {
  auto pipe = std::make_shared<MemoryPipe>();
  ServerMessagePackEncoder encoder(pipe);
  auto send = [&](int64_t id) {
    for (int i = 0; i < 200; ++i) encoder.encode(LogMessage(id, 0, std::string(300, 'x'), "u"));
  };
  std::thread a(send, 1), b(send, 2);
  a.join();
  b.join();
  pipe->close();
  ServerMessagePackDecoder decoder(pipe);
  int count = 0;
  while (auto m = decoder.decode()) ++count;
  EXPECT_EQ(count, 400);
}

// A transport whose peer is the test: `peer` carries what the test sends it.
struct Loop {
  std::shared_ptr<MemoryPipe> peer = std::make_shared<MemoryPipe>();
  std::shared_ptr<MemoryPipe> out = std::make_shared<MemoryPipe>();
  EncodingMessageTransport transport{std::make_unique<ExternalReaderMessagePackDecoder>(peer),
                                     std::make_unique<ExternalReaderMessagePackEncoder>(out), [](const std::string&) {}};
  std::string run() {
    try {
      transport.start([](const MessagePtr&) {}, [](const MessagePtr&) {});
    } catch (const ProtocolException& e) {
      return e.what();
    }
    return "";
  }
};

TEST(MessageTransport, ResponsesAreMatchedOnce) {
  Loop loop;
  int answered = 0;
  loop.transport.send(std::make_shared<ExternalReaderMessages::InitializeReaderRequest>(
                          Message::Type::INITIALIZE_MODULE_READER_REQUEST, 1234567, "s"),
                      {[&](const MessagePtr&) { ++answered; }, [](std::exception_ptr) {}});
  std::string answer = frame(0x2f, map({{str("requestId"), V::integer(1234567)}}));
  std::string bytes = answer + answer;
  loop.peer->write(bytes.data(), bytes.size());
  loop.peer->close();
  EXPECT_EQ(loop.run(), "Received response InitializeModuleReaderResponse for unknown request ID `1,234,567`.");
  EXPECT_EQ(answered, 1);
}

TEST(MessageTransport, WaitersAreReleasedWhenThePeerEnds) {
  Loop loop;
  auto promise = std::make_shared<std::promise<int>>();
  std::shared_future<int> future = promise->get_future().share();
  loop.transport.send(std::make_shared<Messages::ReaderRequest>(Message::Type::READ_MODULE_REQUEST, 1, 0,
                                                                core::util::Uri::parse("s:/a")),
                      {[&](const MessagePtr&) { promise->set_value(1); },
                       [&](std::exception_ptr e) { promise->set_exception(e); }});
  loop.peer->close();
  EXPECT_EQ(loop.run(), "");
  EXPECT_THROW(MessageTransports::resolveFuture(future), core::util::IoError);
  // A request sent after the end fails at once rather than waiting for ever.
  bool failed = false;
  loop.transport.send(std::make_shared<Messages::ReaderRequest>(Message::Type::READ_MODULE_REQUEST, 2, 0,
                                                                core::util::Uri::parse("s:/b")),
                      {[](const MessagePtr&) {}, [&](std::exception_ptr) { failed = true; }});
  EXPECT_TRUE(failed);
}

TEST(MessageTransport, FailuresOfOtherKindsBecomeReadFailures) {
  std::promise<int> promise;
  promise.set_exception(std::make_exception_ptr(ProtocolException("unexpected response")));
  try {
    MessageTransports::resolveFuture(promise.get_future().share());
    FAIL();
  } catch (const core::util::IoError& e) {
    EXPECT_STREQ(e.what(), "external read failure: unexpected response");
  }
}

// An evaluation cancelled while it waits (its evaluator closed, which also ends its readers'
// conversations) ends as cancelled, whichever of the two the waiting thread notices first.
TEST(MessageTransport, CancellationWinsOverTheDroppedAnswer) {
  std::atomic<bool> cancelled{true};
  core::runtime::Cancellation::Scope scope(&cancelled);
  std::promise<int> promise;
  promise.set_exception(MessageTransports::connectionClosedError());
  EXPECT_THROW(MessageTransports::resolveFuture(promise.get_future().share()), core::runtime::VmCancelledException);
  cancelled = false;
  std::promise<int> answered;
  answered.set_value(7);
  EXPECT_EQ(MessageTransports::resolveFuture(answered.get_future().share()), 7);
}

// The debug log shows each message's text; credentials in it are hidden there, while the
// decoded message keeps them for the evaluator.
TEST(ReaderSettings, TheTextFormShowsEveryArgument) {
  // The text that names a failed reader's conversation: an empty argument keeps its place.
  core::evaluatorSettings::ExternalReader reader{"r", std::vector<std::string>{"", "x", ""}, "/w"};
  EXPECT_EQ(reader.toString(), "ExternalReader[executable=r, arguments=[, x, ], workingDir=/w]");
  core::evaluatorSettings::ExternalReader empty{"r", std::vector<std::string>{}, std::nullopt};
  EXPECT_EQ(empty.toString(), "ExternalReader[executable=r, arguments=[], workingDir=null]");
  // No arguments given is another setting than an empty list of them.
  core::evaluatorSettings::ExternalReader absent{"r", std::nullopt, std::nullopt};
  EXPECT_EQ(absent.toString(), "ExternalReader[executable=r, arguments=null, workingDir=null]");
  EXPECT_NE(absent, empty);
}

TEST(MessageTransport, LoggedMessagesHideCredentials) {
  auto peer = std::make_shared<MemoryPipe>();
  std::vector<std::string> logged;
  EncodingMessageTransport transport{std::make_unique<ServerMessagePackDecoder>(peer),
                                     std::make_unique<ServerMessagePackEncoder>(std::make_shared<MemoryPipe>()),
                                     [&](const std::string& line) { logged.push_back(line); }};
  std::string request = frame(
      0x20,
      map({{str("requestId"), V::integer(1)},
           {str("env"), map({{str("HOME"), str("/home/bob")}, {str("GITHUB_TOKEN"), str("ghp_s3cr3t")}})},
           {str("properties"), map({{str("db.password"), str("pw-9")}, {str("name"), str("plain")}})},
           {str("http"),
            map({{str("proxy"), map({{str("address"), str("http://bob:hunter2@proxy:8080")}})},
                 {str("rewrites"), map({{str("https://a.example/"), str("https://u:rw-pass@mirror.example/")}})},
                 {str("headers"),
                  map({{str("https://api.example/"),
                        map({{str("Authorization"), V::array({str("Bearer abc123")})},
                             {str("X-Api-Key"), V::array({str("k-777")})},
                             {str("Accept"), V::array({str("text/plain")})}})}})}})},
           {str("externalModuleReaders"),
            map({{str("s3"), map({{str("executable"), str("reader")},
                                  {str("arguments"), V::array({str("--token"), str("t-1"), str("--api-key=k-2"),
                                                               str("--verbose"), str("plain=x")})}})}})}}));
  peer->write(request.data(), request.size());
  peer->close();
  MessagePtr received;
  transport.start([](const MessagePtr&) {}, [&](const MessagePtr& m) { received = m; });
  ASSERT_TRUE(received);
  std::string log;
  for (const std::string& line : logged) log += line + "\n";
  for (const char* secret :
       {"/home/bob", "ghp_s3cr3t", "pw-9", "hunter2", "rw-pass", "Bearer abc123", "k-777", "t-1", "k-2"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  for (const char* shown : {"Received message: CreateEvaluatorRequest(requestId=1", "env={GITHUB_TOKEN=***, HOME=***}",
                            "db.password=***, name=plain", "Proxy(address=http://bob:***@proxy:8080",
                            "https://u:***@mirror.example/", "Authorization=***, X-Api-Key=***, Accept=[text/plain]",
                            "arguments=[--token, ***, --api-key=***, --verbose, plain=x]"})
    EXPECT_NE(log.find(shown), std::string::npos) << shown << " not in\n" << log;

  const auto& r = static_cast<const CreateEvaluatorRequest&>(*received);
  EXPECT_EQ(r.env->at("GITHUB_TOKEN"), "ghp_s3cr3t");
  EXPECT_EQ(r.properties->at("db.password"), "pw-9");
  EXPECT_EQ(r.http->proxy->address.toString(), "http://bob:hunter2@proxy:8080");
  EXPECT_EQ(r.http->headers->at(0).second.at(0).second, std::vector<std::string>{"Bearer abc123"});
  EXPECT_EQ(r.externalModuleReaders->at("s3").arguments->at(1), "t-1");
}

}  // namespace
}  // namespace vyl::server
