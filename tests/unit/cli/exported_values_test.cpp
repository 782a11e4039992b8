// Exported values, the evaluator settings record and the user settings record.
#include <gtest/gtest.h>

#include <cmath>

#include "core/evaluatorSettings/vyl_evaluator_settings.h"
#include "core/exported_values.h"
#include "core/loggers.h"
#include "core/settings/vyl_settings.h"
#include "core/stack_frame_transformers.h"
#include "core/vyl_exception.h"

namespace vyl::cli::test {

using core::DataSize;
using core::Duration;
using core::ExportedValue;
using core::VObject;
using core::runtime::DataSizeUnit;
using core::runtime::DurationUnit;

namespace {

std::shared_ptr<const VObject> object(const std::string& module, const std::string& name, VObject::Properties p) {
  return std::make_shared<VObject>(core::VClassInfo::get(module, name, "file:///m.vyl"), std::move(p));
}

}  // namespace

TEST(ExportedValuesTest, DataSizesAndDurations) {
  EXPECT_EQ(DataSize(1024, DataSizeUnit::BYTES), DataSize(1, DataSizeUnit::KIBIBYTES));
  EXPECT_FALSE(DataSize(1, DataSizeUnit::KILOBYTES) == DataSize(1, DataSizeUnit::KIBIBYTES));
  EXPECT_EQ(Duration(60, DurationUnit::SECONDS), Duration(1, DurationUnit::MINUTES));
  EXPECT_FALSE(Duration(NAN, DurationUnit::SECONDS) == Duration(NAN, DurationUnit::SECONDS));
  EXPECT_EQ(DataSize(1.5, DataSizeUnit::GIGABYTES).toString(), "1.5.gb");
  EXPECT_EQ(DataSize(2.0, DataSizeUnit::GIGABYTES).toString(), "2.gb");
  EXPECT_EQ(Duration(0.5, DurationUnit::MILLIS).toString(), "0.5.ms");
  EXPECT_EQ(Duration(1e-4, DurationUnit::SECONDS).toString(), "1.0E-4.s");
  EXPECT_EQ(core::parseDataSizeUnit("kib"), DataSizeUnit::KIBIBYTES);
  EXPECT_EQ(core::parseDataSizeUnit("KB"), std::nullopt);
  EXPECT_EQ(core::parseDataSizeUnit(" kb"), std::nullopt);
  EXPECT_EQ(core::parseDurationUnit("min"), DurationUnit::MINUTES);
  EXPECT_EQ(core::parseDurationUnit("m"), std::nullopt);
}

TEST(ExportedValuesTest, ObjectsAndModules) {
  auto person = object("mod", "Person", {{"name", std::string("Pigeon")}, {"age", int64_t(42)}});
  EXPECT_EQ(person->toString(), "mod#Person { name = Pigeon; age = 42 }");
  EXPECT_EQ(object("mod", "Person", {})->toString(), "mod#Person {  }");
  auto reordered = object("mod", "Person", {{"age", int64_t(42)}, {"name", std::string("Pigeon")}});
  EXPECT_TRUE(person->equals(*reordered));
  core::VModule module(core::util::Uri::parse("file:///m.vyl"), "m", core::VClassInfo::get("m", "ModuleClass", "file:///m.vyl"),
                       {{"x", core::VNull{}}});
  core::VObject sameAsModule(core::VClassInfo::get("m", "ModuleClass", "file:///m.vyl"), {{"x", core::VNull{}}});
  EXPECT_FALSE(module.equals(sameAsModule));
  EXPECT_FALSE(sameAsModule.equals(module));
  EXPECT_TRUE(module.getProperty("x").isNull());
  try {
    person->getProperty("height");
    FAIL();
  } catch (const core::NoSuchPropertyException& e) {
    EXPECT_STREQ(e.what(),
                 "Object of type `mod#Person` does not have a property named `height`. Available properties: [name, age]");
  }
  try {
    module.getProperty("y");
    FAIL();
  } catch (const core::NoSuchPropertyException& e) {
    EXPECT_STREQ(e.what(), "Module `m` does not have a property named `y`. Available properties: [x]");
  }
  EXPECT_EQ(core::Pair(int64_t(1), core::VNull{}).toString(), "Pair(1, null)");
}

TEST(ExportedValuesTest, EvaluatorSettingsRecord) {
  namespace ES = core::evaluatorSettings;
  auto http = object("vyl.EvaluatorSettings", "Http",
                     {{"proxy", object("vyl.EvaluatorSettings", "Proxy",
                                       {{"address", std::string("http://proxy:1")},
                                        {"noProxy", ExportedValue::list({std::string("a"), std::string("b")})}})},
                      {"rewrites", ExportedValue::map({})},
                      {"headers", ExportedValue::map({{std::string("https://*"),
                                                       ExportedValue::map({{std::string("X"), std::string("1")},
                                                                           {std::string("Y"),
                                                                            ExportedValue::list({std::string("2"),
                                                                                                 std::string("3")})}})}})}});
  VObject::Properties all;
  for (const char* name : {"externalProperties", "env", "allowedModules", "allowedResources", "color", "noCache",
                           "modulePath", "timeout", "moduleCacheDir", "rootDir", "http", "externalModuleReaders",
                           "externalResourceReaders", "traceMode"})
    all.emplace_back(name, core::VNull{});
  ES::VylEvaluatorSettings empty = ES::VylEvaluatorSettings::parse(object("vyl.EvaluatorSettings", "ModuleClass", all));
  std::string text = empty.toString();
  size_t nulls = 0;
  for (size_t at = 0; (at = text.find("null", at)) != std::string::npos; ++at) ++nulls;
  EXPECT_EQ(nulls, 14u);
  for (auto& [name, value] : all) {
    if (name == "color") value = std::string("auto");
    if (name == "traceMode") value = std::string("pretty");
    if (name == "allowedModules") value = ExportedValue::list({std::string("https:"), std::string("file:")});
    if (name == "http") value = http;
  }
  ES::VylEvaluatorSettings s = ES::VylEvaluatorSettings::parse(object("vyl.EvaluatorSettings", "ModuleClass", all));
  EXPECT_EQ(s.color, core::evaluatorSettings::Color::AUTO);
  EXPECT_EQ(s.traceMode, core::runtime::TraceMode::PRETTY);
  ASSERT_EQ(s.allowedModules->size(), 2u);
  EXPECT_EQ(s.allowedModules->at(1).text(), "file:");
  EXPECT_TRUE(s.http->rewrites && s.http->rewrites->empty());
  EXPECT_EQ(s.http->proxy->address->toString(), "http://proxy:1");
  EXPECT_EQ(s.http->proxy->noProxy, (std::vector<std::string>{"a", "b"}));
  const auto& headers = s.http->headers->at(0).second;
  EXPECT_EQ(headers.at(0).second, (std::vector<std::string>{"1"}));
  EXPECT_EQ(headers.at(1).second, (std::vector<std::string>{"2", "3"}));
  ES::VylEvaluatorSettings other = s;
  other.modulePath = std::vector<std::filesystem::path>{"x"};
  EXPECT_EQ(s, other);  // the module path takes no part
  auto badProxy = object("vyl.EvaluatorSettings", "Proxy", {{"address", std::string("http://a b")}, {"noProxy", core::VNull{}}});
  try {
    ES::Proxy::parse(badProxy);
    FAIL();
  } catch (const core::VylException& e) {
    EXPECT_STREQ(e.what(), "URI `http://a b` has invalid syntax.");
  }
  EXPECT_THROW(ES::VylEvaluatorSettings::parse(std::string("x")), core::VylBugException);
  // A path setting holding a NUL byte would name the file before the NUL: it is refused.
  const std::string nul("c\0d", 3);
  for (const char* name : {"moduleCacheDir", "rootDir", "modulePath"}) {
    VObject::Properties withNul = all;
    for (auto& [key, value] : withNul) {
      if (key == name) value = key == "modulePath" ? ExportedValue::list({std::string("x"), nul}) : ExportedValue(nul);
    }
    try {
      ES::VylEvaluatorSettings::parse(object("vyl.EvaluatorSettings", "ModuleClass", withNul));
      ADD_FAILURE() << name;
    } catch (const core::VylException& e) {
      EXPECT_EQ(e.message(), "Nul character not allowed: c\\0d") << name;
    }
  }
}

TEST(ExportedValuesTest, UserSettingsRecord) {
  auto settings = core::settings::VylSettings::loadFromVylHomeDir("/nonexistent-home-dir");
  EXPECT_EQ(settings.editor.urlScheme, "%{url}, line %{line}");
  EXPECT_FALSE(settings.http);
  auto module = object("vyl.settings", "ModuleClass",
                       {{"editor", object("vyl.settings", "Editor", {{"urlScheme", std::string("vscode://file/%{path}")}})},
                        {"http", core::VNull{}}});
  auto parsed = core::settings::VylSettings::parseSettings(*module, core::ModuleSource::ofUri(core::util::Uri::parse("file:///s.vyl")));
  EXPECT_EQ(parsed.editor.urlScheme, "vscode://file/%{path}");
  auto broken = object("vyl.settings", "ModuleClass", {{"editor", int64_t(1)}, {"http", core::VNull{}}});
  try {
    core::settings::VylSettings::parseSettings(*broken, core::ModuleSource::ofUri(core::util::Uri::parse("file:///s.vyl")));
    FAIL();
  } catch (const core::VylException& e) {
    EXPECT_NE(std::string(e.what()).find("Settings file `file:///s.vyl` is invalid"), std::string::npos) << e.what();
  }
}

TEST(ExportedValuesTest, LoggersAndTransformers) {
  core::StackFrame frame{"file:///m.vyl", std::nullopt, {"x"}, 120, 3, 120, 5};
  EXPECT_EQ(core::Loggers::formatMessage("TRACE", "x = 1", frame), "vyl: TRACE: x = 1 (file:///m.vyl)");
  EXPECT_EQ(core::Loggers::formatMessage("WARN", "a\n", frame), "vyl: WARN: a\n(file:///m.vyl)");
  core::BufferedLogger buffered(core::Loggers::noop());
  buffered.trace("a", frame);
  buffered.warn("b", frame);
  EXPECT_EQ(buffered.getLogs(), "a\nb\n");
  buffered.clear();
  EXPECT_EQ(buffered.getLogs(), "");

  namespace T = core::StackFrameTransformers;
  auto file = T::convertFilePathToUriScheme("x:%{path}:%{line}:%{column}:%{line}");
  EXPECT_EQ(file(frame).moduleUri, "x:/m.vyl:120:3:120");
  core::StackFrame stdlib = frame;
  stdlib.moduleUri = "vyl:base";
  EXPECT_TRUE(T::standardLibraryToSourcePage()(stdlib).moduleUri.ends_with("blob/0.32.2/stdlib/base.vyl#L120"));
  EXPECT_EQ(file(stdlib), stdlib);
  EXPECT_EQ(T::standardLibraryToSourcePage()(frame), frame);
  core::StackFrame upper = frame;
  upper.moduleUri = "FILE:///m.vyl";
  EXPECT_EQ(file(upper), upper);
  EXPECT_EQ(T::convertFilePathToUriScheme("fixed")(frame).moduleUri, "fixed");
}

}  // namespace vyl::cli::test
