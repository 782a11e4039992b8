// The JSON documents of packages and projects: package metadata and the lock file, written and read back.
#include <gtest/gtest.h>

#include "core/packages/dependency_metadata.h"
#include "core/packages/project_deps.h"
#include "core/util/json/json.h"
#include "core/vclass_info.h"
#include "core/vyl_exception.h"
#include "package_test_support.h"

namespace vyl::core::packages {
namespace {

using util::Uri;

DependencyMetadata minimal() {
  return DependencyMetadata{"lib",
                            PackageUri::parse("package://example.com/lib@1.2.0"),
                            Version::parse("1.2.0"),
                            Uri::parse("https://example.com/lib@1.2.0.zip"),
                            Checksums{"aa"},
                            {},
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            {}};
}

using test::errorOf;

TEST(DependencyMetadataTest, MinimalDocumentLayout) {
  EXPECT_EQ(minimal().write(),
            "{\n"
            "  \"name\": \"lib\",\n"
            "  \"packageUri\": \"package://example.com/lib@1.2.0\",\n"
            "  \"version\": \"1.2.0\",\n"
            "  \"packageZipUrl\": \"https://example.com/lib@1.2.0.zip\",\n"
            "  \"packageZipChecksums\": {\n"
            "    \"sha256\": \"aa\"\n"
            "  },\n"
            "  \"dependencies\": {}\n"
            "}");
}

TEST(DependencyMetadataTest, RoundTripOfOptionalFieldsAndAnnotations) {
  DependencyMetadata m = minimal();
  m.dependencies.emplace_back("dep", RemoteDependency{PackageUri::parse("package://example.com/dep@2.0.0"), Checksums{"bb"}});
  m.authors = std::vector<std::string>{};
  m.description = "A \"lib\"";
  m.sourceCode = Uri::parse("https://example.com/src");
  VObject::Properties properties;
  properties.emplace_back("small", ExportedValue(int64_t{5}));
  properties.emplace_back("large", ExportedValue(int64_t{3000000000}));
  properties.emplace_back("size", ExportedValue(DataSize(5, runtime::DataSizeUnit::MEGABYTES)));
  properties.emplace_back("tags", ExportedValue::set({ExportedValue(std::string("a"))}));
  properties.emplace_back("nested", ExportedValue::list({ExportedValue::list({ExportedValue(true)})}));
  properties.emplace_back("map", ExportedValue::map({{ExportedValue(), ExportedValue(std::string("v"))}}));
  m.annotations.emplace_back(std::make_shared<const VObject>(
      VClassInfo::get("my.annotations", "Note", "file:///a.vyl"), std::move(properties)));
  std::string text = m.write();
  EXPECT_NE(text.find("\"authors\": []"), std::string::npos) << text;
  EXPECT_NE(text.find("\"large\": 3000000000"), std::string::npos) << text;
  EXPECT_NE(text.find("\"unit\": \"mb\",\n          \"value\": 5.0"), std::string::npos) << text;
  DependencyMetadata read = DependencyMetadata::parse(text);
  EXPECT_EQ(read.dependencies, m.dependencies);
  EXPECT_EQ(read.description, m.description);
  EXPECT_EQ(read.sourceCode, m.sourceCode);
  ASSERT_EQ(read.annotations.size(), 1u);
  const VObject& note = *read.annotations[0].asObject();
  EXPECT_EQ(note.classInfo().qualifiedName(), "my.annotations#Note");
  EXPECT_EQ(note.getProperty("small"), ExportedValue(int64_t{5}));
  EXPECT_EQ(note.getProperty("large"), ExportedValue(3.0e9));  // beyond 32 bits a number reads as a double
  EXPECT_EQ(note.getProperty("size"), ExportedValue(DataSize(5, runtime::DataSizeUnit::MEGABYTES)));
  EXPECT_EQ(note.getProperty("tags"), ExportedValue::set({ExportedValue(std::string("a"))}));
  EXPECT_EQ(note.getProperty("nested"), ExportedValue::list({ExportedValue::list({ExportedValue(true)})}));
  EXPECT_EQ(note.getProperty("map"), ExportedValue::map({{ExportedValue(), ExportedValue(std::string("v"))}}));
}

TEST(DependencyMetadataTest, ReadErrorsNameTheMembersOutermostFirst) {
  std::string head =
      R"({"name": "lib", "packageUri": "package://example.com/lib@1.2.0", "version": "1.2.0",
          "packageZipUrl": "https://example.com/z.zip", "packageZipChecksums": {"sha256": "aa"}, )";
  struct Case {
    std::string tail;
    std::string message;
  };
  const Case cases[] = {
      {R"("dependencies": {"d": {"uri": "package://example.com/d@1.0.0"}}})",
       "Failed to parse key `dependencies`: Failed to parse key `d`: Cannot find field \"checksums\""},
      {R"("dependencies": {"d": {"uri": "package://example.com/d@1.0.0::sha256:x", "checksums": {"sha256": "x"}}}})",
       "Failed to parse key `dependencies`: Failed to parse key `d`: Failed to parse key `uri`: "},
      {R"("dependencies": {}, "authors": [1]})", "Failed to parse key `authors`: Expected object of type `string`"},
      {R"("dependencies": {}, "annotations": ["x"]})",
       "Failed to parse key `annotations`: Could not read annotation. Invalid object: x"},
      {R"("dependencies": {}, "annotations": [{"type": "Nope"}]})",
       "Failed to parse key `annotations`: Could not read annotation. Invalid object type: "},
      {R"("dependencies": {}, "annotations": [{"type": "DataSize", "unit": "mb", "value": 5}]})",
       "Failed to parse key `annotations`: Expected object of type `double`"},
  };
  for (const Case& c : cases) {
    std::string message = errorOf([&] { DependencyMetadata::parse(head + c.tail); });
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.tail << "\n" << message;
  }
  EXPECT_EQ(errorOf([] { DependencyMetadata::parse("{}"); }).rfind("Cannot find field \"name\"", 0), 0u);
  DependencyMetadata absent = DependencyMetadata::parse(head + R"("dependencies": {}, "annotations": null, "extra": 1})");
  EXPECT_TRUE(absent.annotations.empty());
}

TEST(ProjectDepsTest, WritesAndReadsBack) {
  EXPECT_EQ(ProjectDeps().write(), "{\n  \"schemaVersion\": 1,\n  \"resolvedDependencies\": {}\n}\n");
  ProjectDeps deps({
      {CanonicalPackageUri::of("package://example.com/b@1"),
       Dependency{Uri::parse("projectpackage://example.com/b@1.5.0"), false, Checksums{"cc"}, {}}},
      {CanonicalPackageUri::of("package://example.com/l@2"),
       Dependency{Uri::parse("projectpackage://example.com/l@2.0.0"), true, std::nullopt, "..\\lib"}},
  });
  std::string text = deps.write();
  EXPECT_EQ(text,
            "{\n"
            "  \"schemaVersion\": 1,\n"
            "  \"resolvedDependencies\": {\n"
            "    \"package://example.com/b@1\": {\n"
            "      \"type\": \"remote\",\n"
            "      \"uri\": \"projectpackage://example.com/b@1.5.0\",\n"
            "      \"checksums\": {\n"
            "        \"sha256\": \"cc\"\n"
            "      }\n"
            "    },\n"
            "    \"package://example.com/l@2\": {\n"
            "      \"type\": \"local\",\n"
            "      \"uri\": \"projectpackage://example.com/l@2.0.0\",\n"
            "      \"path\": \"../lib\"\n"
            "    }\n"
            "  }\n"
            "}\n");
  ProjectDeps read = ProjectDeps::parse(text);
  EXPECT_EQ(read.get(CanonicalPackageUri::of("package://example.com/l@2"))->path, "../lib");
  EXPECT_EQ(read.get(CanonicalPackageUri::of("package://example.com/l@3")), nullptr);
  EXPECT_EQ(ProjectDeps::parse(read.write()), read);
}

TEST(ProjectDepsTest, ReadErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"schemaVersion": 2, "resolvedDependencies": 5})", "Unsupported schemaVersion for `VylProject.deps.json`: 2."},
      {R"({"schemaVersion": 1.0, "resolvedDependencies": {}})", "Expected object of type `integer` at field `schemaVersion`"},
      {R"({"schemaVersion": 1, "resolvedDependencies": {"package://e.com/a@1": {"type": "remote", "uri": "projectpackage://e.com/a@1.0.0"}}})",
       "Failed to parse key `resolvedDependencies`: Cannot find field \"checksums\""},
      {R"({"schemaVersion": 1, "resolvedDependencies": {"package://e.com/a@1": 3}})",
       "Failed to parse key `resolvedDependencies`: invalid object"},
      {R"({"schemaVersion": 1, "resolvedDependencies": {"package://e.com/a@1": {"type": "x", "uri": "projectpackage://e.com/a@1.0.0::sha256:a", "path": "p"}}})",
       "Failed to parse key `resolvedDependencies`: Failed to parse key `uri`: "},
      {R"({"schemaVersion": 1, "resolvedDependencies": {"package://e.com/a": {"type": "local", "uri": "projectpackage://e.com/a@1.0.0", "path": "p"}}})",
       "Failed to parse key `resolvedDependencies`: Invalid path `package://e.com/a`."},
      {"{", "Malformed JSON: "},
  };
  for (const Case& c : cases) {
    std::string message = errorOf([&] { ProjectDeps::parse(c.text); });
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.text << "\n" << message;
  }
  // any type other than "remote" with a path reads as local
  auto local = ProjectDeps::parse(
      R"({"schemaVersion": 1, "resolvedDependencies": {"package://e.com/a@1": {"type": "x", "uri": "projectpackage://e.com/a@1.0.0", "path": "p"}}})");
  EXPECT_TRUE(local.entries()[0].second.isLocal);
}

}  // namespace
}  // namespace vyl::core::packages
