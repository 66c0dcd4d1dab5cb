// The window as a screen reader meets it: the built program on an X server of its
// own, with a private session bus and the accessibility bus and registry that a
// desktop starts, a screen reader said to be running. The test is the screen
// reader: it finds the controls on the accessibility bus, types and presses there,
// hears the events and reads the results back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_processes.h"

namespace {

using namespace cable_test;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "accessibility_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);  // never destroyed, as Qt's globals
  return *app;
}

// Waits with Qt's event loop running, so that the bus's signals come in.
bool Eventually(const std::function<bool()>& condition) {
  return WaitUntil([&] {
    QCoreApplication::processEvents();
    return condition();
  });
}

// One accessible object: the bus name of its application and its path.
struct Node {
  QString service;
  QString path;
};

// An event as the accessibility bus carries it.
struct Heard {
  QString sender, path, member, detail;
  QString data;  // the text of a text change
};

}  // namespace

// Keeps every event of the objects of any application (moc needs it outside the
// unnamed namespace).
class Listener : public QObject {
  Q_OBJECT

 public:
  std::deque<Heard> heard;

 public slots:
  void Hear(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    Heard event{message.service(), message.path(), message.member(), {}, {}};
    if (!args.isEmpty()) event.detail = args.at(0).toString();
    if (args.size() > 3) event.data = args.at(3).value<QDBusVariant>().variant().toString();
    heard.push_back(event);
  }
};

namespace {

// A session bus, the accessibility bus launcher on it, and a connection to the
// accessibility bus as a screen reader has one. The registry starts on demand.
class AccessibilityBuses {
 public:
  explicit AccessibilityBuses(const std::string& display) {
    char dir[] = "/tmp/cable_a11y_XXXXXX";
    if (!mkdtemp(dir)) return;
    runtime_dir_ = dir;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    session_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                              "--print-address=" + std::to_string(fds[1])},
                     Environment(), std::vector<int>{fds[1]});
    close(fds[1]);
    session_address_ = ReadLine(fds[0]);
    close(fds[0]);
    if (session_address_.empty()) return;
    std::vector<std::string> env = Environment();
    env.push_back("DISPLAY=" + display);
    launcher_.emplace(std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately",
                                               "--a11y=1", "--screen-reader=1"},
                      env);
    QDBusConnection session =
        QDBusConnection::connectToBus(QString::fromStdString(session_address_), QStringLiteral("session"));
    QString address;
    WaitUntil([&] {
      const QDBusMessage reply = session.call(
          QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                         QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
      address = reply.arguments().at(0).toString();
      return !address.isEmpty();
    });
    if (address.isEmpty()) return;
    // What a screen reader says of itself as it starts, and what the toolkits watch.
    QDBusMessage enable = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    enable.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("ScreenReaderEnabled"),
                         QVariant::fromValue(QDBusVariant(true))});
    if (session.call(enable).type() != QDBusMessage::ReplyMessage) return;
    a11y_ = QDBusConnection::connectToBus(address, QStringLiteral("a11y"));
  }
  ~AccessibilityBuses() {
    QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
    QDBusConnection::disconnectFromBus(QStringLiteral("session"));
    launcher_.reset();
    session_.reset();
    if (!runtime_dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(runtime_dir_, ignored);
    }
  }
  AccessibilityBuses(const AccessibilityBuses&) = delete;
  AccessibilityBuses& operator=(const AccessibilityBuses&) = delete;

  bool ready() const { return a11y_ && a11y_->isConnected(); }
  QDBusConnection& bus() { return *a11y_; }

  // What a program started on these buses needs in its environment.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime_dir_, "AT_SPI_BUS",
                                 "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"};
    if (!session_address_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + session_address_);
    return env;
  }

  // A method call on the accessibility bus; nullopt when it fails.
  std::optional<QList<QVariant>> Call(const Node& node, const char* interface, const char* method,
                                      const QList<QVariant>& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path, QString::fromLatin1(interface), QString::fromLatin1(method));
    call.setArguments(args);
    const QDBusMessage reply = a11y_->call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply.arguments();
  }

  QString Name(const Node& node) {
    const auto reply = Call(node, "org.freedesktop.DBus.Properties", "Get",
                            {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
    return reply && !reply->isEmpty() ? reply->at(0).value<QDBusVariant>().variant().toString() : QString();
  }

  std::vector<Node> Children(const Node& node) {
    std::vector<Node> children;
    const auto reply = Call(node, "org.a11y.atspi.Accessible", "GetChildren");
    if (!reply || reply->isEmpty()) return children;
    const QDBusArgument list = reply->at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      QString service;
      QDBusObjectPath path;
      list.beginStructure();
      list >> service >> path;
      list.endStructure();
      children.push_back({service, path.path()});
    }
    list.endArray();
    return children;
  }

  QStringList Interfaces(const Node& node) {
    const auto reply = Call(node, "org.a11y.atspi.Accessible", "GetInterfaces");
    return reply && !reply->isEmpty() ? reply->at(0).toStringList() : QStringList();
  }

  // The object of that name below `node`, depth first, that offers `interface`
  // (a caption bears the name of its entry, but cannot be typed into).
  std::optional<Node> Find(const Node& node, const QString& name, const QString& interface) {
    for (const Node& child : Children(node)) {
      if (Name(child) == name && Interfaces(child).contains(interface)) return child;
      if (auto found = Find(child, name, interface)) return found;
    }
    return std::nullopt;
  }

  QString Text(const Node& node) {
    const auto reply = Call(node, "org.a11y.atspi.Text", "GetText", {0, -1});
    return reply && !reply->isEmpty() ? reply->at(0).toString() : QStringLiteral("(no text)");
  }

 private:
  std::string runtime_dir_;
  std::string session_address_;
  std::optional<Child> session_;
  std::optional<Child> launcher_;
  std::optional<QDBusConnection> a11y_;
};

const Node kDesktop{QStringLiteral("org.a11y.atspi.Registry"),
                    QStringLiteral("/org/a11y/atspi/accessible/root")};

TEST(AccessibilityTest, ResultsAreReadAndAnnouncedOnTheBus) {
  App();
  VirtualDisplay server;
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  AccessibilityBuses buses(server.name());
  ASSERT_TRUE(buses.ready()) << "no accessibility bus (are dbus-daemon and at-spi2-core installed?)";

  // As a screen reader does: the events it wants, then listening for them.
  for (const char* event : {"object:text-changed", "object:property-change"}) {
    ASSERT_TRUE(buses.Call(
        {QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry")},
        "org.a11y.atspi.Registry", "RegisterEvent", {QString::fromLatin1(event), QStringList(), QString()}))
        << event;
  }
  Listener listener;
  for (const char* member : {"TextChanged", "PropertyChange"}) {
    ASSERT_TRUE(buses.bus().connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                    QString::fromLatin1(member), &listener, SLOT(Hear(QDBusMessage))));
  }

  std::vector<std::string> env = buses.Environment();
  env.insert(env.end(), {"DISPLAY=" + server.name(), "QT_QPA_PLATFORM=xcb", "LC_ALL=C"});
  Child program({CABLE_PROGRAM}, env);
  ASSERT_TRUE(program.started());

  std::optional<Node> app;
  ASSERT_TRUE(Eventually([&] {
    for (const Node& candidate : buses.Children(kDesktop)) {
      if (buses.Name(candidate) == QLatin1String("cable")) app = candidate;
    }
    return app && buses.Find(*app, QStringLiteral("Просчитать"), QStringLiteral("org.a11y.atspi.Action"));
  })) << "the program's window never appeared on the accessibility bus";

  const auto find = [&](const char* name, const char* interface) {
    std::optional<Node> node = buses.Find(*app, QString::fromUtf8(name),
                                          QStringLiteral("org.a11y.atspi.") + QLatin1String(interface));
    EXPECT_TRUE(node) << name;
    return node.value_or(Node{});
  };
  const Node button = find("Просчитать", "Action");
  const Node entries[] = {find("L1", "EditableText"), find("L2", "EditableText"), find("n", "EditableText")};
  // The results' boxes offer their text to be read.
  const Node outputs[] = {find("Lk, длина с запасом", "Text"),
                          find("Lk, длина с запасом, округлённая до кратной 5", "Text"),
                          find("DL, разность длин", "Text")};
  for (const Node& box : outputs) EXPECT_EQ(buses.Text(box), "") << box.path.toStdString();

  // Two computations: each result is heard as it comes and read back.
  struct Round {
    const char* L1;
    const char* L2;
    const char* n;
    QStringList results;
  };
  const Round rounds[] = {{"1200", "1500", "3", {"332.69", "335", "300"}},
                          {"100", "", "2", {"170.465", "170", "100"}}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.results.join(' ').toStdString());
    listener.heard.clear();
    const char* texts[] = {round.L1, round.L2, round.n};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(buses.Call(entries[i], "org.a11y.atspi.EditableText", "SetTextContents",
                             {QString::fromLatin1(texts[i])}));
    }
    ASSERT_TRUE(buses.Call(button, "org.a11y.atspi.Action", "DoAction", {0}));
    for (int i = 0; i < 3; ++i) {
      const QString& expected = round.results[i];
      const auto announced = [&] {
        for (const Heard& event : listener.heard) {
          if (event.path == outputs[i].path && event.member == QLatin1String("TextChanged") &&
              event.detail == QLatin1String("insert") && event.data == expected) {
            return true;
          }
        }
        return false;
      };
      EXPECT_TRUE(Eventually(announced)) << "no insertion of " << expected.toStdString() << " heard";
      EXPECT_EQ(buses.Text(outputs[i]), expected);
    }
  }
}

}  // namespace

#include "accessibility_test.moc"
