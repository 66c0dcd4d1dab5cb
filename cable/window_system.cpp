/*
 * Holds back Qt's messages while the application object is built, so that a fatal one can be
 * replaced by a single line on standard error. The constructor installs Hold as the handler, and
 * Done puts the former handler back and replays what was kept, in order of arrival. The state is
 * file-wide because a Qt handler is a plain function, so only one check may be active at a time.
 */
#include "window_system.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace cable {

namespace {

struct HeldMessage {
  QtMsgType type;
  // Owned copies: the context passed to a handler carries bare pointers that need not outlive the
  // call.
  std::string file, function, category;
  int line;
  QString text;
};

std::mutex held_mutex;
std::vector<HeldMessage> held;
QtMessageHandler previous = nullptr;
bool checking = false;

// The value of an environment variable as the message shows it.
std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to an empty string is reported as not set.
  if (!value || !*value) return "переменная " + std::string(name) + " не задана";
  return std::string(name) + "=\"" + value + "\"";
}

[[noreturn]] void EndWithoutWindowSystem() {
  const std::string line = "cable: окно не открыть: оконная система недоступна (" + Setting("DISPLAY") +
                           ", " + Setting("QT_QPA_PLATFORM") + ")\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  // Qt is half set up: no destructors and no exit handlers.
  std::_Exit(1);
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Qt aborts once the handler returns from a fatal message, so the program must end in here.
  // Messages held so far are dropped.
  if (type == QtFatalMsg) EndWithoutWindowSystem();
  const std::lock_guard lock(held_mutex);
  held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                  context.category ? context.category : "", context.line, text});
}

}  // namespace

WindowSystemCheck::WindowSystemCheck() {
  checking = true;
  previous = qInstallMessageHandler(Hold);
}

WindowSystemCheck::~WindowSystemCheck() { Done(); }

void WindowSystemCheck::Done() {
  // Makes a second call harmless: the destructor calls Done again after an explicit call.
  if (!checking) return;
  checking = false;
  // Goes before the replay, so that new messages no longer land in the held list.
  qInstallMessageHandler(previous);
  std::vector<HeldMessage> messages;
  {
    const std::lock_guard lock(held_mutex);
    messages.swap(held);
  }
  for (const HeldMessage& m : messages) {
    const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                     m.function.empty() ? nullptr : m.function.c_str(),
                                     m.category.empty() ? nullptr : m.category.c_str());
    if (previous) {
      previous(m.type, context, m.text);
    } else {
      std::fputs(qPrintable(qFormatLogMessage(m.type, context, m.text) + QLatin1Char('\n')), stderr);
    }
  }
}

}  // namespace cable
