// The layout of error reports: the normal report and the internal-error report.
#include "core/runtime/vm_exception_renderer.h"

#include <algorithm>

#include "core/release.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/stack_trace_generator.h"
#include "core/runtime/stack_trace_renderer.h"
#include "core/runtime/stack_trace_text.h"
#include "core/util/ansi_string_builder.h"
#include "core/util/exceptions.h"

namespace vyl::core::runtime {

using util::AnsiStringBuilder;
using Code = AnsiStringBuilder::AnsiCode;

namespace {

// The message of the error's cause as a report shows it.
std::optional<std::string> causeMessageOf(const VmException& e) {
  if (!e.cause()) return std::nullopt;
  if (e.causeMessage() && !e.causeMessage()->empty()) return e.causeMessage();
  return util::Exceptions::getMessage(e.cause());
}

// An error as the host writes one: its type name and, when it has one, its message.
std::string hostText(std::exception_ptr error) {
  std::string text = util::Exceptions::getSimpleTypeName(error);
  if (std::optional<std::string> message = util::Exceptions::getMessage(error)) text += ": " + *message;
  return text;
}

}  // namespace

std::string VmExceptionRenderer::render(const VmException& exception) const {
  AnsiStringBuilder out(color_);
  render(exception, out);
  return out.toString();
}

void VmExceptionRenderer::render(const VmException& exception, AnsiStringBuilder& out) const {
  if (exception.isBug()) {
    renderBugException(exception, out);
  } else {
    renderException(exception, out, true);
  }
}

void VmExceptionRenderer::renderException(const VmException& exception, AnsiStringBuilder& out,
                                          bool withHeader) const {
  if (withHeader) {
    out.append(Code::RED, kHeading);
    out.append('\n');
  }

  std::optional<std::string> firstParagraph;
  std::optional<std::string> remainingText;
  if (exception.messageBuilder()) {
    out.append({Code::BOLD, Code::RED}, [&] { exception.messageBuilder()(out, withPowerAssertions_); });
    out.append('\n');
  } else {
    std::string text;
    if (exception.isExternalMessage()) {
      text = ErrorMessages::create(exception.message(), exception.messageArguments());
      size_t split = text.find("\n\n");
      if (split != std::string::npos) {
        remainingText = text.substr(split + 2);
        text.resize(split);
      }
    } else {
      // A literal text is substituted by our own code, never handed to a printf-style function.
      text = ErrorMessages::formatLiteral(exception.message(), exception.messageArguments());
    }
    firstParagraph = std::move(text);
    out.append({Code::BOLD, Code::RED}, *firstParagraph);
    out.append('\n');
  }

  if (std::optional<std::string> causeMessage = causeMessageOf(exception)) {
    // A cause's message quotes data (a file name from a listing, a peer's answer), so its terminal
    // controls show as visible characters, as they do in the message it explains.
    std::string shown = ReportText::replaceControlsKeepingLineFeeds(*causeMessage);
    if (!firstParagraph || (*causeMessage != *firstParagraph && shown != *firstParagraph)) {
      out.append(util::Exceptions::getSimpleTypeName(exception.cause()));
      out.append(": ");
      out.append(shown);
      out.append('\n');
    }
  }

  const std::vector<ProgramValue>& values = exception.programValues();
  int32_t width = 0;
  for (const ProgramValue& v : values) width = std::max(width, ReportText::utf16Length(v.name));
  for (const ProgramValue& v : values) {
    out.append(v.name);
    out.append(std::string(static_cast<size_t>(width - ReportText::utf16Length(v.name)), ' '));
    out.append(": ");
    out.append(utf16ToUtf8(v.toString()));
    out.append('\n');
  }

  if (!stackTraceRenderer_) return;

  std::vector<StackFrame> frames = StackTraceGenerator::capture(exception);
  std::optional<std::string> hint;
  if (exception.isWrapped() && exception.wrappedException()) {
    AnsiStringBuilder wrapped(color_);
    renderException(*exception.wrappedException(), wrapped, false);
    std::string wrappedText = wrapped.toString();
    // With colour on, the closing reset (and any codes the last "at" line leaves open) stand
    // after the report's last line feed; quoted as a line of their own they would add a ">"
    // line that the plain report does not have, so they close the last line instead.
    size_t lastBreak = wrappedText.find_last_of('\n');
    if (lastBreak != std::string::npos && lastBreak + 1 < wrappedText.size() &&
        ReportText::withoutTrailingColourCodes(std::string_view(wrappedText).substr(lastBreak + 1)).empty()) {
      wrappedText.erase(lastBreak, 1);
    }
    std::string joined;
    for (std::string_view line : ReportText::splitLines(wrappedText)) {
      if (!joined.empty()) joined += '\n';
      joined += ">\t";
      joined += line;
    }
    hint = std::move(joined);
  } else if (!exception.isHintReplaced()) {
    // A hint that replaced the error's own (as a render of a converted value does) takes the
    // place of the message's second paragraph; otherwise that paragraph is the hint.
    hint = std::move(remainingText);
  }

  if (!frames.empty()) {
    out.append('\n');
    stackTraceRenderer_->render(frames, hint, exception.hintBuilder(), out, exception.forExpressionInput());
  } else if (hint) {
    out.append('\n');
    out.append(Code::YELLOW, *hint);
  } else if (exception.hintBuilder()) {
    out.append('\n');
    out.append(Code::YELLOW, [&] { exception.hintBuilder()(out, withPowerAssertions_); });
  }
}

void VmExceptionRenderer::renderBugException(const VmException& exception, AnsiStringBuilder& out) const {
  std::exception_ptr underlying = exception.cause() ? exception.cause() : std::make_exception_ptr(exception);
  out.append("An unexpected error has occurred. Would you mind filing a bug report?\n");
  out.append("Cmd+Double-click the link below to open an issue.\n");
  out.append("Please copy and paste the entire error output into the issue's description.\n\n");
  out.append(kIssueTrackerUrl);
  out.append("\n\n");
  out.append(ReportText::urlEncode(hostText(underlying)));
  out.append("\n\n");
  renderException(exception, out, true);
  out.append('\n');
  out.append(Release::current().versionInfo);
  out.append("\n\n");
  // What stands for the host's stack trace: the error and the chain of its causes.
  out.append(hostText(underlying));
  out.append('\n');
  std::exception_ptr cause = util::Exceptions::getCause(underlying);
  for (int depth = 0; cause && depth < 100; ++depth) {  // a chain that loops ends somewhere
    out.append("Caused by: ");
    out.append(hostText(cause));
    out.append('\n');
    cause = util::Exceptions::getCause(cause);
  }
}

}  // namespace vyl::core::runtime
