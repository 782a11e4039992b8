// The error-message bundle: its keys in order, its shape, and every text formatting cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/runtime/error_messages.h"
#include "core/runtime/message_bundle.h"

using namespace vyl::core::runtime;

namespace {

// The message keys in the bundle's order; the keys added for faults of the listed behaviour (a
// `for` or `when` body with parameters, a function type of too many parameters) come last.
const char* const kExpectedKeys[] = {
    "invalidModuleModifier", "invalidAmendingModuleModifier", "invalidClassModifier",
    "invalidTypeAliasModifier", "invalidMethodModifier", "invalidPropertyModifier",
    "invalidObjectMemberModifier", "invalidConstObjectMemberModifier", "objectMethodMustBeLocal",
    "nonLocalObjectPropertyCannotHaveTypeAnnotation", "forGeneratorCannotGenerateProperties",
    "forGeneratorCannotGenerateMethods", "cannotIterateOverThisValue", "cyclicTypeAlias",
    "cannotInvokeAbstractMethod", "cannotInvokeAbstractProperty", "cannotInvokeSupermethodFromHere",
    "notAModuleType", "invalidSupertype", "cannotExtendFinalModule", "cannotExtendFinalClass",
    "cannotExtendExternalClass", "cannotInstantiateExternalClass", "cannotInstantiateAbstractClass",
    "cannotInstantiateType", "cannotAmendPropertyDefinition", "cannotAmendLocalPropertyDefinition",
    "moduleCannotExtendSelf", "classCannotExtendSelf", "moduleCannotAmendSelf",
    "missingLocalPropertyValue", "cannotAssignFixedProperty", "cannotAmendFixedProperty",
    "cannotAssignConstProperty", "cannotAmendConstProperty", "cannotInferParent",
    "listingAmendmentCannotHaveParameters", "mappingAmendmentCannotHaveParameters",
    "objectAmendmentCannotHaveParameters", "wrongFunctionAmendmentParameterCount",
    "wrongListingKeyType", "cannotAddElementWithEntrySyntax", "objectCannotHaveElement",
    "objectCannotHaveEntry", "objectCannotHaveProperty", "objectCannotHavePredicateMember",
    "objectCannotHaveSpreadEntry", "objectCannotHaveSpreadElement",
    "objectCannotHaveSpreadProperty", "objectSpreadDuplicateEntry", "objectSpreadDuplicateProperty",
    "cannotSpreadObject", "cannotDeclareTypeParameter", "duplicateTypeParameter",
    "notAParameterizableClass", "notASubclassOfTyped", "expectedModuleAsReceiver",
    "expectedModuleAsArgument", "wrongTypeArgumentCount", "duplicateDefinition", "floatTooLarge",
    "intTooLarge", "invalidCodePoint", "tooManyFunctionParameters", "missingMethodBody",
    "redundantHiddenModifier", "redundantFixedModifier", "redundantOpenModifier",
    "methodMustBeConst", "propertyMustBeConst", "moduleIsNotConst", "moduleIsNotConstClass",
    "moduleIsNotConstAnnotation", "outerIsNotConst", "thisIsNotConst", "moduleMethodMustBeLocal",
    "classMustBeLocal", "typeAliasMustBeLocal", "externalMemberCannotHaveBody",
    "abstractMemberCannotHaveBody", "methodNotDefined1", "methodNotDefined2", "methodNotDefined3",
    "methodNotDefined4", "methodNotDefined5", "cannotDefineExternalMember",
    "wrongFunctionArgumentCount", "noOuterScope", "operatorNotDefined1", "operatorNotDefined2",
    "operatorNotDefined3", "operatorNotDefinedLeft", "charIndexOutOfRange",
    "elementIndexOutOfRange", "typeMismatch", "typeMismatch2", "typeMismatchVersionConflict1",
    "typeMismatchVersionConflict2", "typeMismatchValue", "typeMismatchValue2",
    "typeMismatchDifferent", "typeMismatchBecause", "typeConstraintViolated",
    "cannotFindPropertyInScope", "cannotFindPropertyInScopeListCandidates",
    "cannotFindPropertyInModule", "cannotFindPropertyInModuleListCandidates",
    "cannotFindPropertyInObject", "cannotFindPropertyInObjectListCandidates",
    "cannotFindPropertyInObjectNoHint", "cannotFindPropertyInType", "cannotFindPropertyInType2",
    "cannotReferenceExternalProperty", "cannotReferenceDefaultProperty",
    "cannotReferencePropertyInExternalClass", "cannotFindMethodInScope",
    "cannotFindMethodInScopeListCandidates", "cannotFindMethodInModule",
    "cannotFindMethodInModuleListCandidates", "cannotFindMethodInClass",
    "cannotFindMethodInClassListCandidates", "cannotFindKey", "cannotFindKeyListCandidates",
    "missingMapValue", "undefinedValue", "undefinedPropertyValue", "cannotFindModule",
    "ioErrorLoadingModule", "ioErrorReadingResource", "ioErrorResolvingGlob",
    "ioErrorReadingTestOutputFile", "ioErrorWritingTestOutputFile", "invalidOutputFileStructure",
    "cannotEvaluateNonFileBasedTestModule", "noDescendentPathBetweenModules",
    "noModuleLoaderRegistered", "noResourceReaderRegistered", "cannotFindCollectionElement",
    "cannotFindMatchingCollectionElement", "expectedNonEmptyCollection",
    "expectedSingleElementCollection", "cannotFlattenCollectionWithNonCollectionElement",
    "expectedNonEmptyListing", "expectedSingleElementListing", "integerOverflow", "divisionByZero",
    "cannotConvertLargeFloat", "cannotConvertNonFiniteFloat", "intValueTooLarge",
    "expectedPositiveNumber", "cannotFindResource", "cannotGlobTripleDots", "cannotGlobUri",
    "cannotResolveInLocalDependencyNotGlobbable",
    "cannotResolveInLocalDependencyNotGlobbableNorLocal", "expectedAnnotationClass",
    "expectedNonNullValue", "notAModuleImport", "notAType", "cannotFindModuleImport",
    "cannotFindQualifiedType", "cannotFindSimpleType", "cannotRenderType", "cannotRenderValue",
    "cannotRenderTypeAddConverter", "cannotConvertToIsoDuration", "invalidTypeName",
    "cannotRenderNonStringMap", "cannotRenderObjectWithNonStringKey", "cannotRenderNonScalarMap",
    "cannotRenderObjectWithNonScalarKey", "cannotRenderProtobufMapKey",
    "cannotRenderProtobufMapKeyType", "cannotRenderObjectWithElementsAndOtherMembers",
    "inlineNotSupportedHere", "elementNotSupportedHere", "invalidXmlName",
    "doesNotContainLiteralMatch", "doesNotContainRegexMatch", "cannotParseStringAs",
    "expectedAnException", "cannotEvaluateRelativeModuleUri", "cannotAnalyzeRelativeModuleUri",
    "invalidModuleUri", "invalidUri", "invalidModuleUriMissingSlash", "invalidUriMissingFragment",
    "invalidResourceUri", "invalidGlobPattern", "invalidGlobUnsupportedFeature",
    "invalidGlobUnclosedSubpattern", "invalidGlobMissingCharacterClassTerminator",
    "invalidGlobInvalidCharacterInCharacterClass", "invalidGlobExtGlob",
    "invalidGlobNestedSubpattern", "invalidGlobInvalidTerminatingCharacter",
    "invalidGlobInvalidEscapeCharacter", "invalidGlobTooComplex", "invalidGlobNonHierarchicalUri",
    "invalidTripleDotSyntax", "cannotResolveTripleDotImports", "cannotHaveRelativeImport",
    "cannotHaveRelativeResource", "cannotHaveRelativeFragment", "resourceNotInAllowList",
    "moduleNotInAllowList", "resourcePastRootDir", "modulePastRootDir",
    "insufficientModuleTrustLevel", "invalidRegexSyntax", "errorInRegexReplacement",
    "invalidTcnTopLevelValue", "invalidYamlStreamTopLevelValue", "invalidPListTopLevelValue",
    "invalidPropertiesTopLevelValue", "invalidProtobufTopLevelValue",
    "cannotResolveTypeForProtobuf", "cannotRenderSubtypeForProtobuf", "cannotExportValue",
    "incompatibleVylVersion", "missingFixedModifier", "cannotApplyFixedModifier",
    "missingConstModifier", "cannotApplyConstModifier", "unseparatedObjectMembers",
    "unsupportedResourceType", "invalidConverterPath", "jsonParseError", "yamlParseError",
    "yamlParseErrorTooManyAliases", "evaluationTimedOut", "cannotFindStdLibModule",
    "internalStdLibClass", "cannotAssignToNothing", "constantMicrobenchmark", "stackOverflow",
    "cannotHaveCircularProjectDependenciesSingle", "cannotHaveCircularProjectDependenciesMultiple",
    "invalidModuleOutput", "cannotResolveDependencyWithoutHierarchicalUris",
    "cannotResolveDependencyNoProject", "cannotFindDependencyInProject",
    "cannotFindDependencyInPackage", "missingVersionInPackageUri", "missingPathInPackageUri",
    "invalidSchemeInPackageUri", "missingAuthorityInPackageUri", "invalidRelativePathInPackageUri",
    "unexpectedChecksumInPackageUri", "cannotLoadProjectDepsJson", "invalidProjectDepsJson",
    "unresolvedProjectDependency", "projectDependenciesOutOfDateInPackage",
    "projectDependenciesOutOfDateInProject", "projectDependenciesLocalDependencyOutOfSync",
    "invalidPackageZipChecksum", "invalidPackageMetadataChecksum", "badHttpStatusCode",
    "ioErrorMakingHttpGet", "errorConnectingToHost", "errorSslHandshake", "cannotInitHttpClient",
    "cannotFindCertFile", "cannotReadCertFile", "cannotParseCertFile", "emptyCertFile",
    "invalidPackageZipUrl", "invalidDependencyMetadata", "malformedJson", "badJsonFormat1",
    "badJsonFormat2", "badJsonInvalidMapping", "badJsonMissingField",
    "unsupportedProjectDepsVersion", "invalidDeclaredChecksum", "invalidRelativeProjectImport",
    "noPackageDefinedByProject", "relativePathPropertyDefinedByProjectFromNonFileUri",
    "invalidUsageOfProjectFromNonFileUri", "packageTestsFailed",
    "packageAlreadyPublishedWithDifferentContents", "unableToAccessPublishedPackage",
    "unexpectedPackageLoadError", "missingProjectInPackageCommand", "invalidPackageUriChecksum",
    "unknownChecksumAlgorithm", "testsFailed", "malformedProxyAddress",
    "cannotAnalyzeBecauseSyntaxError", "malformedMessageHeaderLength",
    "malformedMessageHeaderException", "malformedMessageHeaderUnrecognizedCode",
    "unhandledMessageCode", "unhandledMessageType", "malformedMessageBody",
    "missingMessageParameter", "unknownRequestId", "externalReaderFailure",
    "externalReaderDoesNotSupportScheme", "externalReaderAlreadyTerminated", "invalidOpaqueFileUri",
    "invalidStringBase64", "characterCodingException", "commandSubcommandConflict",
    "commandMustNotAssignOrAmendProperty", "commandOptionNoTypeAnnotation",
    "commandOptionsTypeNotClass", "commandOptionsTypeAbstractClass",
    "commandOptionBothFlagAndArgument", "commandOptionUnsupportedType",
    "commandOptionUnexpectedDefaultValue", "commandArgumentUnexpectedNonRepeatedNullableType",
    "commandArgumentsMultipleRepeated", "commandFlagNameCollision", "commandFlagInvalidType",
    "invalidHttpHeaderReserved", "invalidHttpHeaderReservedPrefix", "invalidHttpHeaderName",
    "invalidHttpHeaderValue", "invalidHttpHeaderValueTooLong", "httpTooManyRedirects",
    "httpRedirectNoLocation", "httpRedirectInvalidUri", "httpRedirectCannotDowngrade",
    "invalidReferenceTypeAnnotationWithConstraint",
    "forWhenBodyCannotHaveParameters", "functionTypeTooManyParameters", "invalidProjectFile",
    "invalidSettingsFile",
};
// Bounds the texts that the counts in the shape test cover. A key added at the end of the list
// leaves it alone; a key inserted among the listed ones moves the boundary, and then this number
// and those counts have to change with it.
constexpr size_t kListedKeyCount = 325;  // all but the last entries above

// The next placeholder ({n} or {n,...}) at or after `from`: its position, length and index.
struct Placeholder {
  // An index of -1 means that nothing was found, and the loops over placeholders stop on it. The
  // length includes both braces, so position plus length is where the next search may start.
  size_t pos = std::string::npos, length = 0;
  int index = -1;
};

// Tries each opening brace in turn and accepts it only if digits follow at once and are themselves
// followed by `}` or `,`. In `a {x} {12,number}` the brace at 2 is passed over and the one at 6
// accepted: the digits end at 9, the closing brace is at 16, so the result is position 6, length
// 11, index 12.
Placeholder findPlaceholder(const std::string& text, size_t from) {
  for (size_t open = text.find('{', from); open != std::string::npos; open = text.find('{', open + 1)) {
    size_t i = open + 1;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // No digit after the brace, as in `{x}` or in a brace quoted between apostrophes: not a
    // placeholder, so the search goes on from the next brace.
    if (i == open + 1) continue;
    // Searching from the end of the digits finds the same character for `{0}` and skips over the
    // format part in `{0,number}`.
    size_t close = text.find('}', i);
    // The test for a missing closing brace comes first, so text that ends right after the digits
    // is turned down before the character at `i` is looked at.
    if (close == std::string::npos || (text[i] != '}' && text[i] != ',')) continue;
    return {open, close - open + 1, std::stoi(text.substr(open + 1, i - open - 1))};
  }
  return {};
}

// Gives the indexes in text order and keeps repeats, since the shape test counts how often each is
// used: `{0} and {1}, {0}` gives 0, 1, 0. Each search resumes behind the placeholder just found,
// so none is counted twice.
std::vector<int> placeholderIndexes(const std::string& text) {
  std::vector<int> indexes;
  for (Placeholder p = findPlaceholder(text, 0); p.index >= 0; p = findPlaceholder(text, p.pos + p.length)) {
    indexes.push_back(p.index);
  }
  return indexes;
}

// What a text must read as once filled: each placeholder replaced by its argument, a doubled
// apostrophe shown once, and a brace quoted between apostrophes shown bare. A stray single
// apostrophe anywhere else would be swallowed by the formatter, so it makes the texts differ.
std::string expectedFilled(const std::string& stored, const std::vector<std::string>& args) {
  std::string s = stored;
  // Resumes behind the inserted text, so a replacement is never searched again and the loop ends
  // whatever `to` contains.
  auto replaceAll = [&](const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  };
  // Quoted braces become control characters first, not bare braces: `'{'0'}'` would otherwise turn
  // into `{0}` and be filled as a placeholder. They also have to go before the doubled
  // apostrophes: in `'{'''` the pair right after the brace would be taken for a doubled
  // apostrophe, and the quoted brace would no longer be recognised.
  replaceAll("'{'", "\x01");
  replaceAll("'}'", "\x02");
  // What is left over now are true doubles, as in `can''t`. A single apostrophe is not touched and
  // stays in the expected text, where it shows up as a difference from the formatter's output.
  replaceAll("''", "\x03");
  std::string out;
  // `at` marks the start of the text not yet copied. Each round copies the stretch before a
  // placeholder, then its argument, and moves `at` behind the closing brace; the `append` after
  // the loop adds the tail, or the whole text if there was no placeholder.
  size_t at = 0;
  for (Placeholder p = findPlaceholder(s, 0); p.index >= 0; p = findPlaceholder(s, at)) {
    out.append(s, at, p.pos - at);
    // There must be an argument for every index up to the highest one used; the caller sizes the
    // list that way.
    out += args[p.index];
    at = p.pos + p.length;
  }
  out.append(s, at);
  std::string result;
  // The markers turn into characters only now, when no search for placeholders follows that could
  // mistake a restored brace for the start of one.
  for (char c : out) {
    if (c == '\x01') result += '{';
    else if (c == '\x02') result += '}';
    else if (c == '\x03') result += '\'';
    else result += c;
  }
  return result;
}

}  // namespace

// The order is part of what is checked, so a key added to the bundle has to be entered in the list
// at the same position.
TEST(MessageBundle, HoldsEveryKeyInOrder) {
  const auto& entries = MessageBundle::instance().entries();
  // Stops the test on a different size, since the loop below indexes the expected list by
  // positions in the bundle.
  ASSERT_EQ(entries.size(), std::size(kExpectedKeys));
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].first, kExpectedKeys[i]) << "at position " << i;
  // Comparing with the list alone would not notice a key that is repeated in both places.
  std::set<std::string> unique;
  for (const auto& e : entries) unique.insert(e.first);
  EXPECT_EQ(unique.size(), entries.size());
}

TEST(MessageBundle, ListedTextsHaveTheBundlesShape) {
  const auto& entries = MessageBundle::instance().entries();
  // Makes the indexing in the loop valid; later keys may exist and are not looked at here.
  ASSERT_GE(entries.size(), kListedKeyCount);
  // The first two count texts, not placeholders. `highest` starts below every valid index, so it
  // would stay at -1 if no text had a placeholder.
  int withoutPlaceholder = 0, repeatingPlaceholder = 0, highest = -1;
  std::set<std::string> nonAscii;
  for (size_t i = 0; i < kListedKeyCount; ++i) {
    const std::string& text = entries[i].second;
    EXPECT_FALSE(text.empty()) << entries[i].first;
    std::vector<int> indexes = placeholderIndexes(text);
    if (indexes.empty()) ++withoutPlaceholder;
    std::map<int, int> uses;
    for (int n : indexes) {
      ++uses[n];
      highest = std::max(highest, n);
    }
    for (auto [n, count] : uses) {
      // A text counts once however many of its indexes repeat: `{0} {0} {1} {1}` adds one, because
      // the loop ends at the first index used more than once.
      if (count > 1) {
        ++repeatingPlaceholder;
        break;
      }
    }
    for (size_t p = 0; p < text.size(); ++p) {
      // A byte of 0x80 or above begins a character outside ASCII in UTF-8. The bytes that continue
      // it have the form 10xxxxxx, which is what the mask 0xC0 tests. For `└`, three bytes long,
      // `len` grows to 3 and the whole character goes into the set.
      if (static_cast<unsigned char>(text[p]) >= 0x80) {
        size_t len = 1;
        while (p + len < text.size() && (static_cast<unsigned char>(text[p + len]) & 0xC0) == 0x80) ++len;
        nonAscii.insert(text.substr(p, len));
        // One less than the length, because the loop's own increment adds the last step.
        p += len - 1;
      }
    }
  }
  // These figures describe the present texts. Rewording a listed text so that it gains, loses or
  // repeats a placeholder means adjusting them.
  EXPECT_EQ(withoutPlaceholder, 80);
  EXPECT_EQ(repeatingPlaceholder, 14);
  // Indexes count from 0, so the text with the most placeholders takes six arguments.
  EXPECT_EQ(highest, 5);
  // The two box-drawing characters are the only ones allowed outside ASCII; a typographic quote or
  // dash that slips into a listed text fails here.
  EXPECT_EQ(nonAscii, (std::set<std::string>{"└", "─"}));
}

TEST(MessageBundle, EveryTextFormatsWithItsPlaceholdersFilled) {
  for (const auto& [key, stored] : MessageBundle::instance().entries()) {
    // Without arguments a text is shown exactly as stored.
    EXPECT_EQ(ErrorMessages::create(key), stored) << key;

    // Texts without placeholders are raised without arguments.
    std::vector<int> indexes = placeholderIndexes(stored);
    if (indexes.empty()) continue;
    // Arguments are found by index, so the list has to reach the highest one even if a text skips
    // some: a text using only `{1}` still gets two.
    int count = *std::max_element(indexes.begin(), indexes.end()) + 1;
    std::vector<MessageArg> args;
    std::vector<std::string> shown;
    for (int n = 0; n < count; ++n) {
      // A placeholder with a number format is given a number and the others a string. The string
      // carries its index, so arguments put in the wrong place show up in the comparison.
      bool isNumber = stored.find("{" + std::to_string(n) + ",number") != std::string::npos;
      args.push_back(isNumber ? MessageArg(2.5) : MessageArg("<arg" + std::to_string(n) + ">"));
      shown.push_back(isNumber ? "2.5" : "<arg" + std::to_string(n) + ">");
    }
    std::string filled = ErrorMessages::create(key, std::span<const MessageArg>(args));
    // Catches a placeholder that the formatter left standing, for instance `{0}` written between
    // single apostrophes, which quote it and keep it from being filled.
    EXPECT_EQ(findPlaceholder(filled, 0).index, -1) << key << ": " << filled;
    EXPECT_EQ(filled.find("''"), std::string::npos) << key;
    // The strictest of the three checks: the formatter's result against one worked out without it,
    // so text that was swallowed or doubled anywhere is found.
    EXPECT_EQ(filled, expectedFilled(stored, shown)) << key;
  }
}

TEST(MessageBundle, ParsesThePropertiesForm) {
  // Covers the line forms in turn: two kinds of comment, a value starting on the line after its
  // key, an escaped line break and tab, blanks around the separator, a Unicode escape, and a colon
  // as separator. A backslash at the end of a line joins the next one to it without that line's
  // indentation.
  MessageBundle b = MessageBundle::parse(
      "# a comment\n"
      "! another\n"
      "\n"
      "first=\\\n"
      "One line\\n\\\n"
      "    \\tindented after a tab\n"
      "\n"
      "second = it\\'s a \\\\ and \\u2514 \\\n"
      "   continued\n"
      "third:\\\n"
      "\\ leading blank kept\n");
  // Comments and blank lines make no entries, which leaves the three keys.
  ASSERT_EQ(b.entries().size(), 3u);
  EXPECT_EQ(b.text("first"), "One line\n\tindented after a tab");
  // The blank before the joining backslash is kept and the indentation after it dropped, so
  // exactly one blank stands before `continued`.
  EXPECT_EQ(b.text("second"), "it's a \\ and └ continued");
  // An escaped blank is content, not indentation, and therefore survives the joining.
  EXPECT_EQ(b.text("third"), " leading blank kept");
  // The two lookups differ on an unknown key: `find` gives null, while `text` throws.
  EXPECT_EQ(b.find("fourth"), nullptr);
  EXPECT_THROW(b.text("fourth"), MissingMessageError);
  // A repeated key is an error rather than the later value winning.
  EXPECT_THROW(MessageBundle::parse("a=1\na=2\n"), std::invalid_argument);
  // A Unicode escape needs four hexadecimal digits, and `G` is none.
  EXPECT_THROW(MessageBundle::parse("a=\\u12G4\n"), std::invalid_argument);
}
