// Decoding the server's and the external readers' messages, the create request's settings, and their encoders.
#include "server/server_codec.h"

#include <algorithm>
#include <map>

#include "core/runtime/error_messages.h"
#include "core/util/host_errors.h"
#include "core/util/string_utils.h"

namespace vyl::server {

using core::runtime::ErrorMessages;
using T = Message::Type;

namespace {

// A text the platform cannot take as a path (one holding a NUL byte) is an argument error. The
// message shows each NUL as `\0`: a message is read as a C string, which would end at the first.
std::filesystem::path toPath(const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    throw std::invalid_argument("Nul character not allowed in path: " + core::util::StringUtils::showNul(text));
  }
  return std::filesystem::path(text);
}

// Adds one wire entry to an insertion-ordered map: a repeated key keeps its first place and takes
// the later value. `index` maps each key to its place, so long maps cost no rescans.
template <class K, class V>
void putInOrder(std::vector<std::pair<K, V>>& entries, std::map<K, size_t>& index, K key, V value) {
  // The index takes a copy of the key, so the original can still be moved into `entries`. Feeding
  // a=1, b=2, a=3 gives [a=3, b=2]. The index holds positions, so entries must not be removed or
  // reordered between calls that share it.
  auto [it, added] = index.try_emplace(key, entries.size());
  if (added) {
    entries.emplace_back(std::move(key), std::move(value));
  } else {
    entries[it->second].second = std::move(value);
  }
}

// Matches without regard to ASCII case, independent of the locale: `Pretty` becomes `PRETTY`, and
// bytes outside a to z stay as they are. A failure shows the text in its raised form, so `fast` is
// reported as `TraceMode.FAST`.
core::runtime::TraceMode toTraceMode(const std::string& text) {
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
  });
  if (upper == "COMPACT") return core::runtime::TraceMode::COMPACT;
  if (upper == "PRETTY") return core::runtime::TraceMode::PRETTY;
  // An argument error that keeps the whole text: the client's may hold U+0000.
  throw core::util::IllegalArgumentError("No enum constant TraceMode." + upper);
}

}  // namespace

// Fields are unpacked in statements of their own, not inside the constructor call, because C++
// leaves the order of arguments open. This way the first bad field in the written order decides
// which error is raised.
MessagePtr ServerMessagePackDecoder::decodeMessage(Message::Type type, const MpValue& map) {
  switch (type) {
    case T::CREATE_EVALUATOR_REQUEST:
      return decodeCreateRequest(map);
    case T::CREATE_EVALUATOR_RESPONSE: {
      int64_t requestId = unpackLong(map, "requestId");
      auto evaluatorId = unpackLongOrNull(map, "evaluatorId");
      auto error = unpackStringOrNull(map, "error");
      return std::make_shared<CreateEvaluatorResponse>(requestId, evaluatorId, std::move(error));
    }
    case T::CLOSE_EVALUATOR:
      return std::make_shared<CloseEvaluator>(unpackLong(map, "evaluatorId"));
    case T::EVALUATE_REQUEST: {
      int64_t requestId = unpackLong(map, "requestId");
      int64_t evaluatorId = unpackLong(map, "evaluatorId");
      core::util::Uri moduleUri = parseUri(unpackString(map, "moduleUri"));
      auto moduleText = unpackStringOrNull(map, "moduleText");
      auto expr = unpackStringOrNull(map, "expr");
      return std::make_shared<EvaluateRequest>(requestId, evaluatorId, std::move(moduleUri), std::move(moduleText),
                                               std::move(expr));
    }
    case T::EVALUATE_RESPONSE: {
      int64_t requestId = unpackLong(map, "requestId");
      int64_t evaluatorId = unpackLong(map, "evaluatorId");
      auto result = unpackByteArray(map, "result");
      auto error = unpackStringOrNull(map, "error");
      return std::make_shared<EvaluateResponse>(requestId, evaluatorId, std::move(result), std::move(error));
    }
    case T::LOG_MESSAGE: {
      int64_t evaluatorId = unpackLong(map, "evaluatorId");
      int32_t level = unpackInt(map, "level");
      std::string message = unpackString(map, "message");
      std::string frameUri = unpackString(map, "frameUri");
      return std::make_shared<LogMessage>(evaluatorId, level, std::move(message), std::move(frameUri));
    }
    // Types not listed here belong to the base decoder, which handles them for the external
    // readers' decoder too.
    default:
      return BaseMessagePackDecoder::decodeMessage(type, map);
  }
}

// An absent setting stays an empty optional, apart from one that is present but empty, because
// `Server::createEvaluator` treats the two differently. Settings are read in a fixed order and the
// first one that fails ends the decoding, so moving a line changes which error a client sees.
std::shared_ptr<CreateEvaluatorRequest> ServerMessagePackDecoder::decodeCreateRequest(const MpValue& map) {
  auto r = std::make_shared<CreateEvaluatorRequest>();
  r->requestId_ = unpackLong(map, "requestId");
  r->allowedModules = unpackStringListOrNull(map, "allowedModules");
  r->allowedResources = unpackStringListOrNull(map, "allowedResources");
  if (const MpValue* v = getNullable(map, "clientModuleReaders")) {
    // Set before the loop, so that an empty array gives a list that is present and has no entries.
    r->clientModuleReaders.emplace();
    for (const MpValue& item : v->asArray()) {
      // Called for its type check alone. It has to come before the next line, which dereferences
      // the unpacked spec without testing it.
      item.asMap();
      r->clientModuleReaders->push_back(*unpackModuleReaderSpec(&item));
    }
  }
  if (const MpValue* v = getNullable(map, "clientResourceReaders")) {
    r->clientResourceReaders.emplace();
    for (const MpValue& item : v->asArray()) {
      // The same check as for module readers: an item must be a map before its spec is
      // dereferenced.
      item.asMap();
      r->clientResourceReaders->push_back(*unpackResourceReaderSpec(&item));
    }
  }
  if (auto paths = unpackStringListOrNull(map, "modulePaths")) {
    r->modulePaths.emplace();
    // One path that `toPath` refuses fails the whole request.
    for (const std::string& p : *paths) r->modulePaths->push_back(toPath(p));
  }
  r->env = unpackStringMapOrNull(map, "env");
  r->properties = unpackStringMapOrNull(map, "properties");
  // Taken over in seconds with no range check; `Server::createEvaluator` tests the range before it
  // converts to nanoseconds.
  if (auto seconds = unpackLongOrNull(map, "timeoutSeconds")) r->timeout = std::chrono::seconds(*seconds);
  if (auto dir = unpackStringOrNull(map, "rootDir")) r->rootDir = toPath(*dir);
  if (auto dir = unpackStringOrNull(map, "cacheDir")) r->cacheDir = toPath(*dir);
  r->outputFormat = unpackStringOrNull(map, "outputFormat");
  r->project = unpackProject(map);
  r->http = unpackHttp(map);
  r->externalModuleReaders = unpackExternalReaders(map, "externalModuleReaders");
  r->externalResourceReaders = unpackExternalReaders(map, "externalResourceReaders");
  if (auto mode = unpackStringOrNull(map, "traceMode")) r->traceMode = toTraceMode(*mode);
  return r;
}

// The project's own `packageUri` is left unset, since only a local dependency has one. The project
// file URI is read before the dependencies, the opposite of the order for nested projects.
std::optional<Project> ServerMessagePackDecoder::unpackProject(const MpValue& map) {
  const MpValue* v = getNullable(map, "project");
  if (!v) return std::nullopt;
  v->asMap();
  Project project;
  project.projectFileUri = parseUri(unpackString(*v, "projectFileUri"));
  project.dependencies = unpackDependencies(*v);
  return project;
}

// Calls itself for local dependencies, so the result is a tree as deep as the message nests. An
// empty map gives an empty list and ends the descent.
Dependencies ServerMessagePackDecoder::unpackDependencies(const MpValue& map) {
  const MpValue& deps = get(map, "dependencies");
  Dependencies result;
  std::map<std::string, size_t> index;
  for (const auto& [key, value] : deps.asMap()) {
    std::string name = key.asString();
    // The entry must be a map before its fields are looked up; the returned value is not needed.
    value.asMap();
    std::string type = unpackString(value, "type");
    Dependency dependency;
    dependency.packageUri = parseUri(unpackString(value, "packageUri"));
    if (type == "remote") {
      dependency.type = DependencyType::REMOTE;
      // Checksums may be left out, but if they are given they must hold `sha256`.
      if (const MpValue* checksums = getNullable(value, "checksums")) {
        checksums->asMap();
        dependency.checksums = core::packages::Checksums{unpackString(*checksums, "sha256")};
      }
    } else {
      // Nested dependencies are decoded before this entry's own project file URI is read.
      auto project = std::make_shared<Project>();
      project->dependencies = unpackDependencies(value);
      project->projectFileUri = parseUri(unpackString(value, "projectFileUri"));
      // The package URI is stored twice for a local entry: `buildDeclaredDependencies` takes a
      // remote one from the dependency, but a local one from its project.
      project->packageUri = dependency.packageUri;
      dependency.type = DependencyType::LOCAL;
      dependency.project = std::move(project);
    }
    // A repeated name does not fail: it keeps its first place and takes the later dependency.
    putInOrder(result, index, std::move(name), std::move(dependency));
  }
  return result;
}

std::optional<Http> ServerMessagePackDecoder::unpackHttp(const MpValue& map) {
  const MpValue* v = getNullable(map, "http");
  if (!v) return std::nullopt;
  v->asMap();
  Http http;
  http.proxy = unpackProxy(*v);
  http.caCertificates = unpackByteArray(*v, "caCertificates");
  if (const MpValue* rewrites = getNullable(*v, "rewrites")) {
    // All the keys are parsed before any target, so a bad key in the last entry is reported ahead
    // of a bad target in the first.
    std::vector<core::util::Uri> keys;
    for (const auto& [key, value] : rewrites->asMap()) keys.push_back(parseUri(key.asString()));
    http.rewrites.emplace();
    std::map<core::util::Uri, size_t> index;
    size_t i = 0;
    for (const auto& [key, value] : rewrites->asMap()) {
      core::util::Uri target = parseUri(value.asString());
      // Both loops walk the same map in the same order, so `i` pairs each target with its own key.
      // Each key is moved out once and not read again. Keys are compared as parsed URIs, not as
      // the texts that were sent.
      putInOrder(*http.rewrites, index, std::move(keys[i++]), std::move(target));
    }
  }
  if (const MpValue* headers = getNullable(*v, "headers")) {
    http.headers.emplace();
    std::map<std::string, size_t> patternIndex;
    // Three levels: a pattern, its header names, and the values of each name. Names are compared
    // byte for byte, so `Accept` and `accept` remain two entries.
    for (const auto& [pattern, names] : headers->asMap()) {
      std::string glob = pattern.asString();
      std::vector<std::pair<std::string, std::vector<std::string>>> byName;
      // A fresh index for each pattern, since its positions refer to this pattern's `byName`
      // alone.
      std::map<std::string, size_t> nameIndex;
      for (const auto& [name, values] : names.asMap()) {
        std::string headerName = name.asString();
        std::vector<std::string> list;
        for (const MpValue& item : values.asArray()) list.push_back(item.asString());
        putInOrder(byName, nameIndex, std::move(headerName), std::move(list));
      }
      // A repeated pattern replaces the earlier headers as a whole and does not merge them: `*`
      // with A followed by `*` with B leaves only B.
      putInOrder(*http.headers, patternIndex, std::move(glob), std::move(byName));
    }
  }
  return http;
}

// The address is required once a proxy is given. A missing `noProxy` stays absent here and becomes
// an empty list in `Server::createEvaluator`.
std::optional<Proxy> ServerMessagePackDecoder::unpackProxy(const MpValue& map) {
  const MpValue* v = getNullable(map, "proxy");
  if (!v) return std::nullopt;
  v->asMap();
  Proxy proxy;
  proxy.address = parseUri(unpackString(*v, "address"));
  proxy.noProxy = unpackStringListOrNull(*v, "noProxy");
  return proxy;
}

// The result also serves as the key under which `Server::getExternalProcess` shares processes, so
// a field added here should take part in the comparison of readers as well.
ExternalReader ServerMessagePackDecoder::unpackExternalReader(const MpValue& map) {
  map.asMap();
  ExternalReader reader;
  reader.executable = unpackString(map, "executable");
  reader.arguments = unpackStringListOrNull(map, "arguments");
  // Kept as text and not passed through `toPath`, unlike the directories of the create request.
  reader.workingDir = unpackStringOrNull(map, "workingDir");
  return reader;
}

std::optional<std::map<std::string, ExternalReader>> ServerMessagePackDecoder::unpackExternalReaders(
    const MpValue& map, std::string_view key) {
  const MpValue* v = getNullable(map, key);
  if (!v) return std::nullopt;
  std::map<std::string, ExternalReader> out;
  for (const auto& [scheme, entry] : v->asMap()) {
    // A repeated scheme is an error here, where `putInOrder` would let the later value win. The
    // entry is decoded before the insertion is tried, so a malformed duplicate fails on its own
    // fields first.
    if (!out.emplace(scheme.asString(), unpackExternalReader(entry)).second)
      throw core::util::IllegalArgumentError("Duplicate key " + scheme.asString());
  }
  return out;
}

// A map header states how many pairs follow, so the count must match what is written. Optional
// fields are counted only when set.
void ServerMessagePackEncoder::encodeMessage(const Message& message, MessagePackWriter& out) {
  switch (message.type()) {
    case T::CREATE_EVALUATOR_RESPONSE: {
      const auto& m = static_cast<const CreateEvaluatorResponse&>(message);
      // One fixed field plus those that are set: a successful creation has `requestId` and
      // `evaluatorId`, so the count is 2.
      packMapHeader(out, 1, m.evaluatorId.has_value(), m.error.has_value());
      packKeyValue(out, "requestId", m.requestId_);
      packKeyValue(out, "evaluatorId", m.evaluatorId);
      packKeyValue(out, "error", m.error);
      return;
    }
    case T::EVALUATE_RESPONSE: {
      const auto& m = static_cast<const EvaluateResponse&>(message);
      // Two fixed fields here: an answer with a result and no error has 3 entries.
      packMapHeader(out, 2, m.result.has_value(), m.error.has_value());
      packKeyValue(out, "requestId", m.requestId_);
      packKeyValue(out, "evaluatorId", m.evaluatorId);
      // The result is bytes, not text, so it goes through the binary form that `unpackByteArray`
      // reads on the other side.
      packBinaryKeyValue(out, "result", m.result);
      packKeyValue(out, "error", m.error);
      return;
    }
    case T::LOG_MESSAGE: {
      const auto& m = static_cast<const LogMessage&>(message);
      // All four fields are required, so the count is constant and must change along with the
      // lines below.
      out.mapHeader(4);
      packKeyValue(out, "evaluatorId", m.evaluatorId);
      packKeyValue(out, "level", static_cast<int64_t>(m.level));
      packKeyValue(out, "message", m.message);
      packKeyValue(out, "frameUri", m.frameUri);
      return;
    }
    // Listed by name so that sending one of these raises a programming error here and does not
    // reach the base encoder.
    case T::CREATE_EVALUATOR_REQUEST:
    case T::CLOSE_EVALUATOR:
    case T::EVALUATE_REQUEST:
      throw std::logic_error("The server never sends " + message.simpleName());
    default:
      BaseMessagePackEncoder::encodeMessage(message, out);
  }
}

MessagePtr ExternalReaderMessagePackDecoder::decodeMessage(Message::Type type, const MpValue& map) {
  using namespace ExternalReaderMessages;
  switch (type) {
    // Both requests have the same body and share one class; the type is passed on to tell them
    // apart.
    case T::INITIALIZE_MODULE_READER_REQUEST:
    case T::INITIALIZE_RESOURCE_READER_REQUEST: {
      int64_t requestId = unpackLong(map, "requestId");
      return std::make_shared<InitializeReaderRequest>(type, requestId, unpackString(map, "scheme"));
    }
    case T::INITIALIZE_MODULE_READER_RESPONSE: {
      int64_t requestId = unpackLong(map, "requestId");
      const MpValue* spec = getNullable(map, "spec");
      if (spec) spec->asMap();  // nil is a malformed body, not an absent spec
      // An absent spec is accepted and gives a response without one.
      return std::make_shared<InitializeModuleReaderResponse>(requestId, unpackModuleReaderSpec(spec));
    }
    case T::INITIALIZE_RESOURCE_READER_RESPONSE: {
      int64_t requestId = unpackLong(map, "requestId");
      const MpValue* spec = getNullable(map, "spec");
      // As for module readers, a spec that is present must be a map.
      if (spec) spec->asMap();
      return std::make_shared<InitializeResourceReaderResponse>(requestId, unpackResourceReaderSpec(spec));
    }
    // This message has no fields, so the body is not looked at.
    case T::CLOSE_EXTERNAL_PROCESS:
      return std::make_shared<CloseExternalProcess>();
    default:
      return BaseMessagePackDecoder::decodeMessage(type, map);
  }
}

// Writes the two initialize requests and the close message itself; the initialize responses have
// no case here and would go to the base encoder.
void ExternalReaderMessagePackEncoder::encodeMessage(const Message& message, MessagePackWriter& out) {
  switch (message.type()) {
    case T::INITIALIZE_MODULE_READER_REQUEST:
    case T::INITIALIZE_RESOURCE_READER_REQUEST: {
      const auto& m = static_cast<const ExternalReaderMessages::InitializeReaderRequest&>(message);
      out.mapHeader(2);
      packKeyValue(out, "requestId", m.requestId());
      packKeyValue(out, "scheme", m.scheme());
      return;
    }
    case T::CLOSE_EXTERNAL_PROCESS:
      // A message without fields still gets a body, an empty map.
      out.mapHeader(0);
      return;
    default:
      BaseMessagePackEncoder::encodeMessage(message, out);
  }
}

}  // namespace vyl::server
