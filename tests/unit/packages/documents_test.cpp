// The JSON documents of packages and projects: package metadata and the lock file, written and read back.
#include <gtest/gtest.h>

#include <unicode/regex.h>

#include <cmath>
#include <functional>

#include "core/packages/dependency_metadata.h"
#include "core/packages/project.h"
#include "core/packages/project_deps.h"
#include "core/packages/project_packager.h"
#include "core/runtime/vm_regex.h"
#include "core/util/json/json.h"
#include "core/vclass_info.h"
#include "core/vyl_exception.h"
#include "package_test_support.h"

namespace vyl::core::packages {
namespace {

using util::Uri;

// Gives the smallest package metadata that the tests then vary: they set a field or two on the
// returned copy and write it, print it or read it back. The initialisers are positional, so each
// nullopt stands for the field at that place, and a field added to or moved within
// DependencyMetadata must be matched here. The tests of malformed input start from raw JSON text
// instead, because a built object could not express a missing or mistyped member.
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

// Pins the exact layout: two-space indents and no newline after the last brace. Unset optional
// fields leave no member at all rather than a null, while an empty dependency list is still
// written as `{}`.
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

// The annotation carries one property per kind of value, so both writer and reader go through
// their branches for numbers, sizes, sets, lists, maps and patterns in a single document.
TEST(DependencyMetadataTest, RoundTripOfOptionalFieldsAndAnnotations) {
  DependencyMetadata m = minimal();
  m.dependencies.emplace_back("dep", RemoteDependency{PackageUri::parse("package://example.com/dep@2.0.0"), Checksums{"bb"}});
  // An empty list is not the same as an unset one: the optional holds a value here, so the
  // document must contain `"authors": []`.
  m.authors = std::vector<std::string>{};
  // The quotes inside the text have to be escaped in JSON and unescaped again for the comparison
  // after reading to hold.
  m.description = "A \"lib\"";
  m.sourceCode = Uri::parse("https://example.com/src");
  VObject::Properties properties;
  properties.emplace_back("small", ExportedValue(int64_t{5}));
  // Lies above 2147483647, the largest signed 32-bit number. It is written with plain integer
  // digits but comes back as a double, so it is the one property whose value changes kind on the
  // way.
  properties.emplace_back("large", ExportedValue(int64_t{3000000000}));
  properties.emplace_back("size", ExportedValue(DataSize(5, runtime::DataSizeUnit::MEGABYTES)));
  properties.emplace_back("tags", ExportedValue::set({ExportedValue(std::string("a"))}));
  properties.emplace_back("nested", ExportedValue::list({ExportedValue::list({ExportedValue(true)})}));
  // The key is null, which a JSON member name cannot express, so this entry fails if maps are ever
  // written as plain JSON objects.
  properties.emplace_back("map", ExportedValue::map({{ExportedValue(), ExportedValue(std::string("v"))}}));
  // The regex value holds the pattern text and its compiled form. Only the text fits in the
  // document, so reading has to compile it anew.
  properties.emplace_back("pattern", ExportedValue(std::make_shared<const VRegex>(
                                         "a+b", runtime::VmRegex::compile(u"a+b", nullptr))));
  m.annotations.emplace_back(std::make_shared<const VObject>(
      VClassInfo::get("my.annotations", "Note", "file:///a.vyl"), std::move(properties)));
  std::string text = m.write();
  // The checks on the text look for fragments instead of the whole document, and print all of it
  // when one is missing.
  EXPECT_NE(text.find("\"authors\": []"), std::string::npos) << text;
  EXPECT_NE(text.find("\"large\": 3000000000"), std::string::npos) << text;
  // The line break and indent are part of the searched text, so a change in nesting depth breaks
  // this check. The decimal point matters too: the reader rejects a DataSize whose value is
  // written as 5, as the table of read errors shows.
  EXPECT_NE(text.find("\"unit\": \"mb\",\n          \"value\": 5.0"), std::string::npos) << text;
  EXPECT_NE(text.find("\"pattern\": {\n          \"type\": \"Pattern\",\n          \"value\": \"a+b\"\n        }"),
            std::string::npos)
      << text;
  DependencyMetadata read = DependencyMetadata::parse(text);
  EXPECT_EQ(read.dependencies, m.dependencies);
  EXPECT_EQ(read.description, m.description);
  EXPECT_EQ(read.sourceCode, m.sourceCode);
  // Must stop the test on a wrong count, since the next line takes the first annotation.
  ASSERT_EQ(read.annotations.size(), 1u);
  const VObject& note = *read.annotations[0].asObject();
  EXPECT_EQ(note.classInfo().qualifiedName(), "my.annotations#Note");
  EXPECT_EQ(note.getProperty("small"), ExportedValue(int64_t{5}));
  EXPECT_EQ(note.getProperty("large"), ExportedValue(3.0e9));  // beyond 32 bits a number reads as a double
  EXPECT_EQ(note.getProperty("size"), ExportedValue(DataSize(5, runtime::DataSizeUnit::MEGABYTES)));
  EXPECT_EQ(note.getProperty("tags"), ExportedValue::set({ExportedValue(std::string("a"))}));
  EXPECT_EQ(note.getProperty("nested"), ExportedValue::list({ExportedValue::list({ExportedValue(true)})}));
  EXPECT_EQ(note.getProperty("map"), ExportedValue::map({{ExportedValue(), ExportedValue(std::string("v"))}}));
  const VRegex* pattern = note.getProperty("pattern").asRegex();
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->pattern(), "a+b");
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->compiled().matcher(icu::UnicodeString("aab"), status));
  EXPECT_TRUE(matcher->matches(status));

  // Values that have no form in the document.
  DependencyMetadata bytes = minimal();
  VObject::Properties unwritable;
  unwritable.emplace_back("b", ExportedValue(std::make_shared<const ExportedValue::BytesValue>()));
  bytes.annotations.emplace_back(std::make_shared<const VObject>(
      VClassInfo::get("my.annotations", "Note", "file:///a.vyl"), std::move(unwritable)));
  // Building an annotation with bytes succeeds; the refusal comes from write(), and the message
  // names the kind that could not be written.
  EXPECT_EQ(errorOf([&] { bytes.write(); }),
            "Error serializing annotation for VylProject:\n:  cannot render value with unexpected type: Bytes");
  // A number that JSON cannot hold is the project's error, not the program's.
  DependencyMetadata notFinite = minimal();
  // Inside this scope the bare name nan means this property list, so the function call below has
  // to stay qualified with std.
  VObject::Properties nan;
  nan.emplace_back("x", ExportedValue(std::nan("")));
  notFinite.annotations.emplace_back(std::make_shared<const VObject>(
      VClassInfo::get("my.annotations", "Note", "file:///a.vyl"), std::move(nan)));
  // The first call pins the exception type and the second its message, so write() is expected to
  // fail the same way when repeated.
  EXPECT_THROW(notFinite.write(), VylException);
  EXPECT_EQ(errorOf([&] { notFinite.write(); }), "Numeric values must be finite, but was NaN");
}

// Unlike the JSON, the debug text shows unset fields as null and prints strings and lists without
// quotes, for example `authors=[A, B]`.
TEST(DependencyMetadataTest, DebugTextNamesEveryField) {
  DependencyMetadata m = minimal();
  m.dependencies.emplace_back("dep", RemoteDependency{PackageUri::parse("package://example.com/dep@2.0.0"), Checksums{"bb"}});
  m.authors = std::vector<std::string>{"A", "B"};
  // The part for the dependency is taken from its own toString, so this test fixes only where that
  // text appears, not its format.
  EXPECT_EQ(m.toString(),
            "DependencyMetadata{name=lib, packageUri=package://example.com/lib@1.2.0, version=1.2.0, "
            "packageZipUrl=https://example.com/lib@1.2.0.zip, packageZipChecksums=vyl.Project#Checksums {sha256='aa'}, "
            "dependencies={dep=" + m.dependencies[0].second.toDependency().toString() + "}, "
            "sourceCodeUrlScheme=null, sourceCode=null, documentation=null, license=null, licenseText=null, "
            "authors=[A, B], issueTracker=null, description=null, annotations=[]}");
}

TEST(DependencyMetadataTest, ReadErrorsNameTheMembersOutermostFirst) {
  // Ends inside the open object after a comma, so each tail has to supply the remaining members
  // and the closing brace.
  std::string head =
      R"({"name": "lib", "packageUri": "package://example.com/lib@1.2.0", "version": "1.2.0",
          "packageZipUrl": "https://example.com/z.zip", "packageZipChecksums": {"sha256": "aa"}, )";
  struct Case {
    std::string tail;
    std::string message;
  };
  // Each level that fails adds its own prefix in front of the inner message. A dependency d
  // without checksums therefore reads as key `dependencies`, then key `d`, then the missing field.
  // Some messages stop after a colon or at the regex because what follows is not pinned.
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
      // the amount must be there before the unit is looked up, and is of its kind only after that
      {R"("dependencies": {}, "annotations": [{"type": "DataSize", "unit": "zb", "value": 5}]})",
       "Failed to parse key `annotations`: Invalid DataSize unit symbol: zb"},
      {R"("dependencies": {}, "annotations": [{"type": "Duration", "unit": "week", "value": "7"}]})",
       "Failed to parse key `annotations`: Invalid Duration unit symbol: week"},
      {R"("dependencies": {}, "annotations": [{"type": "Duration", "unit": "week"}]})",
       "Failed to parse key `annotations`: Cannot find field \"value\""},
      {R"("dependencies": {}, "annotations": [{"type": "Pattern"}]})",
       "Failed to parse key `annotations`: Cannot find field \"value\""},
      {R"("dependencies": {}, "annotations": [{"type": "Pattern", "value": "("}]})",
       "Failed to parse key `annotations`: Syntax error in regex `(`"},
  };
  for (const Case& c : cases) {
    std::string message = errorOf([&] { DependencyMetadata::parse(head + c.tail); });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the message may vary.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.tail << "\n" << message;
  }
  // With an empty object every required member is missing, and the error names `name`, so that
  // field is asked for first.
  EXPECT_EQ(errorOf([] { DependencyMetadata::parse("{}"); }).rfind("Cannot find field \"name\"", 0), 0u);
  // An annotations member of null reads as an empty list, and the unknown member `extra` is
  // ignored rather than rejected.
  DependencyMetadata absent = DependencyMetadata::parse(head + R"("dependencies": {}, "annotations": null, "extra": 1})");
  EXPECT_TRUE(absent.annotations.empty());
}

TEST(DependencyMetadataTest, AnnotationSetsAndMapsHoldEachValueOnce) {
  // Read as a hash set and a hash map fill: a value written twice is one element, a key written
  // twice keeps its first place and takes the later value.
  DependencyMetadata m = DependencyMetadata::parse(
      R"({"name": "lib", "packageUri": "package://example.com/lib@1.2.0", "version": "1.2.0",
          "packageZipUrl": "https://example.com/z.zip", "packageZipChecksums": {"sha256": "aa"}, "dependencies": {},
          "annotations": [{"type": "VObject", "classInfo": {"moduleName": "a", "class": "B", "moduleUri": "file:///a"},
            "properties": {
              "set": {"type": "Set", "value": [1, [2, "x"], 1, "1", [2, "x"], null, null]},
              "map": {"type": "Map", "value": [{"key": [1], "value": "a"}, {"key": "k", "value": 1},
                                               {"key": [1], "value": "b"}, {"value": "no key"}, {"key": null, "value": 2}]}}}]})");
  const VObject& note = *m.annotations.at(0).asObject();
  ExportedValue two = ExportedValue::list({ExportedValue(int64_t{2}), ExportedValue(std::string("x"))});
  // Seven written elements shrink to four: 1, the list [2, "x"], the string "1" and null. Equality
  // is by value and kind, so the number 1 and the string "1" both stay, while the two equal lists
  // become one.
  EXPECT_EQ(note.getProperty("set"),
            ExportedValue::set({ExportedValue(int64_t{1}), two, ExportedValue(std::string("1")), ExportedValue()}));
  // States the count directly, so that the check does not rest on how set equality treats repeated
  // elements.
  EXPECT_EQ(note.getProperty("set").asList()->size(), 4u);
  const ExportedMap& map = *note.getProperty("map").asMap();
  // Five written entries give three keys: [1], "k" and null.
  ASSERT_EQ(map.size(), 3u);
  // The key [1] keeps its first position but holds b from its second entry. The extra parentheses
  // stop the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(map[0], (std::pair{ExportedValue::list({ExportedValue(int64_t{1})}), ExportedValue(std::string("b"))}));
  EXPECT_EQ(map[1], (std::pair{ExportedValue(std::string("k")), ExportedValue(int64_t{1})}));
  // An entry without a key counts as one with a null key, so `no key` is stored first and then
  // replaced by 2 from the entry with an explicit null.
  EXPECT_EQ(map[2], (std::pair{ExportedValue(), ExportedValue(int64_t{2})}));
}

TEST(PackageTextTest, PackageAndPackageResultNameEveryField) {
  // Filled by position, with unset fields between set ones, so that the text below also shows
  // whether a value has slipped into a neighbouring field.
  Package p{"lib",
            PackageUri::parse("package://example.com/lib@1.2.0"),
            Version::parse("1.2.0"),
            Uri::parse("https://example.com/lib@1.2.0.zip"),
            "A lib",
            {"A"},
            std::nullopt,
            Uri::parse("https://example.com/doc"),
            std::nullopt,
            std::nullopt,
            "MIT",
            std::nullopt,
            std::nullopt,
            {"tests/a.vyl", "b.vyl"},
            {".**"}};
  EXPECT_EQ(p.toString(),
            "Package[name=lib, uri=package://example.com/lib@1.2.0, version=1.2.0, "
            "packageZipUrl=https://example.com/lib@1.2.0.zip, description=A lib, authors=[A], website=null, "
            "documentation=https://example.com/doc, sourceCode=null, sourceCodeUrlScheme=null, license=MIT, "
            "licenseText=null, issueTracker=null, apiTests=[tests/a.vyl, b.vyl], exclude=[.**]]");
  // Equality and hash take every field: a copy is equal, a change to any one field is not.
  Package same = p;
  EXPECT_EQ(same, p);
  EXPECT_EQ(PackageHash()(same), PackageHash()(p));
  // Each function alters one field and leaves the others alone, so a failure points to a field
  // left out of the comparison or the hash. A field added to Package needs an entry of its own to
  // be covered.
  std::vector<std::function<void(Package&)>> changes = {
      [](Package& q) { q.name = "other"; },
      [](Package& q) { q.version = Version::parse("1.2.1"); },
      [](Package& q) { q.description = std::nullopt; },
      [](Package& q) { q.authors.push_back("B"); },
      [](Package& q) { q.website = Uri::parse("https://example.com/"); },
      [](Package& q) { q.licenseText = "text"; },
      [](Package& q) { q.apiTests.pop_back(); },
      [](Package& q) { q.exclude.clear(); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    // Starts again from p each time; otherwise the changes would pile up and one detected
    // difference would hide a later one that is missed.
    Package q = p;
    changes[i](q);
    EXPECT_NE(q, p) << "change " << i;
    // Unequal values may share a hash in general, so this holds for these particular inputs and is
    // not a promise of PackageHash.
    EXPECT_NE(PackageHash()(q), PackageHash()(p)) << "change " << i;
  }
  // All five initialisers are string literals, so the compiler would accept them in the wrong
  // order; the labelled text below is what shows the mix-up.
  PackageResult r{"out/lib@1.2.0.zip", "out/lib@1.2.0.zip.sha256", "out/lib@1.2.0", "out/lib@1.2.0.sha256", "ab"};
  EXPECT_EQ(r.toString(),
            "PackageResult[zipFile=out/lib@1.2.0.zip, zipChecksumFile=out/lib@1.2.0.zip.sha256, "
            "metadataFile=out/lib@1.2.0, metadataChecksumFile=out/lib@1.2.0.sha256, metadataChecksum=ab]");
}

TEST(ProjectDepsTest, WritesAndReadsBack) {
  // Even without entries both members are written. Unlike the package metadata, this document ends
  // with a newline.
  EXPECT_EQ(ProjectDeps().write(), "{\n  \"schemaVersion\": 1,\n  \"resolvedDependencies\": {}\n}\n");
  ProjectDeps deps({
      {CanonicalPackageUri::of("package://example.com/b@1"),
       Dependency{Uri::parse("projectpackage://example.com/b@1.5.0"), false, Checksums{"cc"}, {}}},
      {CanonicalPackageUri::of("package://example.com/l@2"),
       Dependency{Uri::parse("projectpackage://example.com/l@2.0.0"), true, std::nullopt, "..\\lib"}},
  });
  std::string text = deps.write();
  // The flag isLocal picks the type and the members: checksums for remote, path for local. The
  // backslash in the path comes out as a forward slash.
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
  // A lookup that finds nothing returns a null pointer, so callers have to test the result before
  // using it.
  EXPECT_EQ(read.get(CanonicalPackageUri::of("package://example.com/l@3")), nullptr);
  // The second round starts from the read object and not from deps, whose path still has the
  // backslash and so differs from what was read.
  EXPECT_EQ(ProjectDeps::parse(read.write()), read);
}

TEST(ProjectDepsTest, ReadErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The first row is wrong twice, and the version error wins, so schemaVersion is checked before
  // the dependencies are read. A version written as 1.0 is not accepted as an integer. In the row
  // with type x the bad uri is reported, although the type is unknown too. Here the prefixes name
  // `resolvedDependencies` but not the entry that failed, unlike in the package metadata.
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
    // Compares just the start of the message, so rows such as `Malformed JSON: ` leave the
    // parser's own wording open.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.text << "\n" << message;
  }
  // any type other than "remote" with a path reads as local
  auto local = ProjectDeps::parse(
      R"({"schemaVersion": 1, "resolvedDependencies": {"package://e.com/a@1": {"type": "x", "uri": "projectpackage://e.com/a@1.0.0", "path": "p"}}})");
  EXPECT_TRUE(local.entries()[0].second.isLocal);
}

}  // namespace
}  // namespace vyl::core::packages
