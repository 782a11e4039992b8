// The REPL's line readers: libedit on a terminal, plain lines from a pipe.
#include "cli/repl/line_reader.h"

#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <system_error>

#include "core/runtime/stack_trace_text.h"
#include "core/util/utf8_append.h"

#ifdef VYL_SANITIZED
// libedit copies the name and help text of an added editor function with wcsdup and never frees
// them; nothing of ours calls wcsdup.
extern "C" const char* __lsan_default_suppressions() { return "leak:wcsdup\n"; }
#endif

namespace vyl::cli::repl {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

// The terminal's size changed while a line was being edited.
volatile std::sig_atomic_t resized = 0;

void onResize(int) { resized = 1; }

// The program was continued after being stopped (^Z, then the shell's `fg`) while a line was
// being edited.
volatile std::sig_atomic_t continued = 0;

void onContinue(int) { continued = 1; }

// Installs `handler` for `signal` while a line is edited, without restarting the interrupted
// read, and keeps the handler it replaces in `previous` for after the line.
void handleWhileEditing(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, previous);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the history may be read from or written to `path`: only a regular file (links
// followed) or no file at all. Opening a FIFO there waits for a peer that never comes, and a
// device such as /dev/zero never ends.
bool isHistoryFile(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  return status.type() == std::filesystem::file_type::regular || status.type() == std::filesystem::file_type::not_found;
}

// The editor reads and writes characters in the encoding of LC_CTYPE. Everything else the REPL
// reads (a piped line, source text) and writes (results, reports) is UTF-8, so the editor is too:
// in a locale of another encoding, such as "C" when LANG is unset, it would drop every character
// outside ASCII from the line typed, and the input evaluated would not be the one shown.
void useUtf8Characters() {
  if (std::setlocale(LC_CTYPE, "") && std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"}) {
    if (std::setlocale(LC_CTYPE, name)) return;
  }
}

}  // namespace

ReadResult StreamLineReader::readLine(const std::string& prompt) {
  std::fputs(prompt.c_str(), out_);
  std::fflush(out_);
  std::string line;
  int c;
  bool any = false;
  while ((c = std::fgetc(in_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!any) {
    std::fputc('\n', out_);  // as a terminal echoes the end of input
    return ReadResult{ReadResult::Kind::EndOfInput, ""};
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Echo the input, so that results follow the line they answer as on a terminal; all of it,
  // a NUL byte included. It is flushed at once, so that what the evaluation writes to the error
  // stream (a trace, a warning) comes after it where the two streams meet.
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
  return ReadResult{ReadResult::Kind::Line, std::move(line)};
}

struct EditLineReader::State {
  EditLine* el = nullptr;
  History* history = nullptr;
  std::filesystem::path historyFile;
  std::vector<std::shared_ptr<const Completer>> completers;
  std::string prompt;
  size_t promptWidth = 0;  // columns the prompt takes
  std::string interruptedText;
  Highlighter highlighter = nullptr;
  std::string painted;  // the buffer as last repainted
  struct sigaction previous {};
  struct sigaction previousResize {};
  struct sigaction previousContinue {};
};

namespace {

EditLineReader::State* stateOf(EditLine* el) {
  void* data = nullptr;
  el_get(el, EL_CLIENTDATA, &data);
  return static_cast<EditLineReader::State*>(data);
}

char* promptOf(EditLine* el) { return const_cast<char*>(stateOf(el)->prompt.c_str()); }

// Columns of UTF-8 text, a column per character.
size_t columnsOf(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The column where the terminal leaves the cursor after drawing `text` from column `start`, as
// the editor draws the line: a tab reaches the next multiple of 8, a wide character takes two
// cells, a combining mark none.
size_t columnAfter(size_t start, std::string_view text) {
  size_t column = start;
  core::util::forEachCodePoint(text, [&](size_t, size_t, char32_t cp) {
    column = cp == '\t' ? (column / 8 + 1) * 8
                        : column + static_cast<size_t>(core::runtime::ReportText::terminalWidth(cp));
  });
  return column;
}

// Whether the editor draws every character of the text as itself. A control character (^A),
// or any other it cannot print, it draws as a visible escape of several cells, where the raw
// character would show nothing, or act on the terminal (ESC).
bool drawnAsItself(std::string_view text) {
  bool plain = true;
  core::util::forEachCodePoint(text, [&](size_t, size_t, char32_t cp) {
    if (cp != '\t' && !std::iswprint(static_cast<wint_t>(cp))) plain = false;
  });
  return plain;
}

// Paints the line again in the highlighter's styles. The characters are the editor's own, so
// its picture of the screen stays true; a line that wraps, or one that the editor draws with
// escapes, is left as the editor drew it.
void repaint(EditLine* el, EditLineReader::State& state) {
  const LineInfo* info = el_line(el);
  std::string buffer(info->buffer, info->lastchar);
  if (buffer == state.painted) return;
  state.painted = buffer;
  if (!drawnAsItself(buffer)) return;
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return;
  if (columnAfter(state.promptWidth, buffer) + 1 >= size.ws_col) return;
  std::string out = "\r";
  if (state.promptWidth > 0) out += "\x1b[" + std::to_string(state.promptWidth) + "C";
  out += state.highlighter(buffer).toAnsi() + "\x1b[K";
  size_t cursorColumn = columnAfter(state.promptWidth, std::string_view(info->buffer, info->cursor - info->buffer));
  out += "\r";
  if (cursorColumn > 0) out += "\x1b[" + std::to_string(cursorColumn) + "C";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// Whether a key is already waiting (the rest of an escape sequence, pasted text).
bool inputPending() {
  struct pollfd fd {STDIN_FILENO, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

// Reads one character; an interrupt ends the read, keeping the text being edited.
int readCharacter(EditLine* el, wchar_t* out) {
  std::mbstate_t shift{};
  EditLineReader::State* state = stateOf(el);
  if (state->highlighter && !inputPending()) repaint(el, *state);
  while (true) {
    // A ^C may come while the editor is busy between reads, so the flag is looked at before
    // every wait, and a wait never lasts long enough to miss it.
    if (interrupted) {
      const LineInfo* info = el_line(el);
      state->interruptedText.assign(info->buffer, info->lastchar);
      errno = EINTR;
      return -1;
    }
    // The editor wraps the line at the terminal's width, which it must learn again when the
    // window is resized; else a long line is drawn and edited at the old width.
    if (resized) {
      resized = 0;
      el_resize(el);
    }
    // While the program was stopped, the shell put the terminal back into its own modes, in
    // which keys are echoed and held until a line ends: the editor takes the terminal over
    // again and draws the prompt and the line anew, from the start of the cursor's row (a new
    // row after the shell's `fg`; the line's own when no shell stopped the program).
    if (continued) {
      continued = 0;
      el_set(el, EL_PREP_TERM, 0);
      el_set(el, EL_PREP_TERM, 1);
      std::fputs("\r\x1b[K", stdout);
      el_set(el, EL_REFRESH);
      state->painted.clear();
    }
    struct pollfd fd {STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&fd, 1, 100);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0) continue;
    char byte;
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? 0 : -1;
    wchar_t wide;
    size_t r = std::mbrtowc(&wide, &byte, 1, &shift);
    if (r == static_cast<size_t>(-2)) continue;  // more bytes of the character follow
    if (r == static_cast<size_t>(-1)) {
      shift = std::mbstate_t{};
      wide = static_cast<unsigned char>(byte);
    }
    *out = wide;
    return 1;
  }
}

unsigned char completeWord(EditLine* el, int) {
  EditLineReader::State* state = stateOf(el);
  const LineInfo* info = el_line(el);
  std::string buffer(info->buffer, info->lastchar);
  size_t cursor = static_cast<size_t>(info->cursor - info->buffer);
  ParsedLine line = EditLineReader::parseLine(buffer, cursor);
  std::vector<Candidate> candidates;
  CompletionSettings settings;
  for (const auto& completer : state->completers) completer->complete(settings, line, candidates);
  EditLineReader::Completion completion =
      EditLineReader::applyCandidates(line.word.substr(0, line.wordCursor), candidates);
  if (!completion.insert.empty()) el_insertstr(el, completion.insert.c_str());
  if (completion.listed.empty()) return completion.insert.empty() ? CC_ERROR : CC_REFRESH;
  std::fputc('\n', stdout);
  for (const Candidate* c : completion.listed) std::fprintf(stdout, "%s  ", c->display.c_str());
  std::fputc('\n', stdout);
  return CC_REDISPLAY;
}

}  // namespace

ParsedLine EditLineReader::parseLine(const std::string& buffer, size_t cursor) {
  ParsedLine line;
  line.line = buffer;
  cursor = std::min(cursor, buffer.size());
  size_t start = cursor;
  while (start > 0 && !isBlank(buffer[start - 1])) --start;
  size_t end = cursor;
  while (end < buffer.size() && !isBlank(buffer[end])) ++end;
  line.word = buffer.substr(start, end - start);
  line.wordCursor = cursor - start;
  int index = 0;
  bool inWord = false;
  for (size_t i = 0; i < start; ++i) {
    if (!isBlank(buffer[i]) && !inWord) {
      inWord = true;
    } else if (isBlank(buffer[i]) && inWord) {
      inWord = false;
      ++index;
    }
  }
  line.wordIndex = index;
  return line;
}

EditLineReader::Completion EditLineReader::applyCandidates(const std::string& word,
                                                           const std::vector<Candidate>& candidates) {
  Completion completion;
  std::vector<const Candidate*> matching;
  for (const Candidate& c : candidates) {
    if (c.value.starts_with(word)) matching.push_back(&c);
  }
  if (matching.empty()) return completion;
  std::string common = matching.front()->value;
  for (const Candidate* c : matching) {
    size_t n = 0;
    while (n < common.size() && n < c->value.size() && common[n] == c->value[n]) ++n;
    common.resize(n);
  }
  // The shared part ends on a whole character: names that differ only in the last byte of one
  // (é and è) share a lead byte, which the editor cannot insert on its own.
  auto cutsACharacter = [&](size_t n) {
    for (const Candidate* c : matching) {
      if (n < c->value.size() && (static_cast<unsigned char>(c->value[n]) & 0xC0) == 0x80) return true;
    }
    return false;
  };
  size_t shared = common.size();
  while (shared > word.size() && cutsACharacter(shared)) --shared;
  common.resize(shared);
  completion.insert = common.substr(word.size());
  if (matching.size() == 1) {
    if (matching.front()->complete) completion.insert += ' ';
  } else if (common.size() == word.size()) {
    completion.listed = std::move(matching);
  }
  return completion;
}

EditLineReader::EditLineReader(std::filesystem::path historyFile,
                               std::vector<std::shared_ptr<const Completer>> completers, Highlighter highlighter)
    : state_(std::make_unique<State>()) {
  state_->highlighter = highlighter;
  useUtf8Characters();
  state_->historyFile = std::move(historyFile);
  state_->completers = std::move(completers);
  HistEvent event;
  state_->history = history_init();
  history(state_->history, &event, H_SETSIZE, 1000);
  history(state_->history, &event, H_SETUNIQUE, 1);
  if (isHistoryFile(state_->historyFile)) history(state_->history, &event, H_LOAD, state_->historyFile.string().c_str());
  state_->el = el_init("vyl", stdin, stdout, stderr);
  el_set(state_->el, EL_CLIENTDATA, state_.get());
  el_set(state_->el, EL_EDITOR, "emacs");
  el_set(state_->el, EL_PROMPT_ESC, promptOf, '\1');
  el_set(state_->el, EL_HIST, history, state_->history);
  el_set(state_->el, EL_GETCFN, readCharacter);
  el_set(state_->el, EL_ADDFN, "vyl-complete", "Complete a command word or file name", completeWord);
  el_set(state_->el, EL_BIND, "^I", "vyl-complete", nullptr);
}

EditLineReader::~EditLineReader() { close(); }

ReadResult EditLineReader::readLine(const std::string& prompt) {
  // Escape sequences in the prompt take no columns: the editor is told where they are.
  std::string marked;
  for (size_t i = 0; i < prompt.size(); ++i) {
    if (prompt[i] == '\x1b') {
      size_t end = prompt.find('m', i);
      if (end == std::string::npos) end = prompt.size() - 1;
      marked += '\1';
      marked.append(prompt, i, end - i + 1);
      marked += '\1';
      i = end;
    } else {
      marked += prompt[i];
    }
  }
  // The editor drops a marked sequence at the very end of the prompt, so a closing one moves in
  // front of the last visible character.
  if (marked.size() >= 2 && marked.back() == '\1') {
    size_t open = marked.rfind('\1', marked.size() - 2);
    if (open != std::string::npos && open > 0 && marked[open - 1] != '\1') {
      std::string closing = marked.substr(open);
      char last = marked[open - 1];
      marked.resize(open - 1);
      marked += closing;
      marked += last;
    }
  }
  state_->prompt = std::move(marked);
  state_->promptWidth = columnsOf(StyledText::fromAnsi(prompt).plain());
  state_->painted.clear();
  interrupted = 0;
  state_->interruptedText.clear();
  int count = 0;
  // At the prompt ^C must interrupt the read (no restart), not end the process; during an
  // evaluation it keeps its usual effect, so a runaway input can still be stopped.
  handleWhileEditing(SIGINT, onInterrupt, &state_->previous);
  handleWhileEditing(SIGWINCH, onResize, &state_->previousResize);
  continued = 0;
  handleWhileEditing(SIGCONT, onContinue, &state_->previousContinue);
  // The window may also have been resized while an input was evaluated.
  resized = 0;
  el_resize(state_->el);
  const char* line = el_gets(state_->el, &count);
  sigaction(SIGCONT, &state_->previousContinue, nullptr);
  sigaction(SIGWINCH, &state_->previousResize, nullptr);
  sigaction(SIGINT, &state_->previous, nullptr);
  if (interrupted) {
    interrupted = 0;
    el_reset(state_->el);  // also empties the editing buffer
    std::fputc('\n', stdout);
    std::string text = std::move(state_->interruptedText);  // the reset dropped it from the editor
    return ReadResult{ReadResult::Kind::Interrupt, std::move(text)};
  }
  if (!line || count <= 0) {
    std::fputc('\n', stdout);
    return ReadResult{ReadResult::Kind::EndOfInput, ""};
  }
  std::string text(line, static_cast<size_t>(count));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  HistEvent event;
  bool blank = text.find_first_not_of(" \t") == std::string::npos;
  if (!blank) history(state_->history, &event, H_ENTER, text.c_str());
  return ReadResult{ReadResult::Kind::Line, std::move(text)};
}

void EditLineReader::clearScreen() {
  std::fputs("\x1b[H\x1b[2J", stdout);
  std::fflush(stdout);
}

void EditLineReader::saveHistory() {
  if (!state_->history) return;
  std::error_code ec;
  std::filesystem::create_directories(state_->historyFile.parent_path(), ec);
  if (!isHistoryFile(state_->historyFile)) return;
  HistEvent event;
  history(state_->history, &event, H_SAVE, state_->historyFile.string().c_str());
}

void EditLineReader::close() {
  if (state_->el) {
    el_end(state_->el);
    state_->el = nullptr;
  }
  if (state_->history) {
    history_end(state_->history);
    state_->history = nullptr;
  }
}

}  // namespace vyl::cli::repl
