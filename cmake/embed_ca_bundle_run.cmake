# Writes OUTPUT, a C++ source holding the bytes of INPUT as the built-in CA certificate bundle.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}: the built-in CA certificate bundle.\n"
  "#include \"core/http/platform_http_client.h\"\n"
  "namespace vyl::core::http {\n"
  "namespace { const unsigned char kBundle[] = {${bytes}}; }\n"
  "std::shared_ptr<const std::vector<uint8_t>> builtInCaCertificates() {\n"
  "  static const auto bundle = std::make_shared<const std::vector<uint8_t>>(kBundle, kBundle + sizeof kBundle);\n"
  "  return bundle;\n"
  "}\n"
  "}  // namespace vyl::core::http\n")
