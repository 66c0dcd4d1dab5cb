// The window with real widgets, driven by key and mouse events through its window.
#include "form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>

namespace cable {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "form1_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals may be gone by the time statics end.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Waits, running the event loop, until `condition` holds; false after 5 s.
bool Eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

// A message box that an action opened, as it looked when it was closed.
struct SeenMessage {
  bool seen = false;
  QString title;
  QString text;
};

// Runs `action`, which may open a modal message box; the box is read and then
// closed with the Enter key, as a user would.
SeenMessage RunClosingMessage(const std::function<void()>& action) {
  SeenMessage seen;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    seen = {true, box->windowTitle(), box->text()};
    QTest::keyClick(box, Qt::Key_Return);
  });
  // Should the box ignore the key, a failing test must not hang.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  poll.start();
  guard.start(10000);
  action();
  poll.stop();
  guard.stop();
  return seen;
}

class Form1Test : public testing::Test {
 protected:
  static void SetUpTestSuite() { App(); }

  void SetUp() override {
    form_ = std::make_unique<Form1>(QStringLiteral("."), nullptr);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  QLineEdit* Txt1(int index) const { return Form1::FindMember<QLineEdit>(*form_, QStringLiteral("Txt1"), index); }
  QLabel* Label1(int index) const { return Form1::FindMember<QLabel>(*form_, QStringLiteral("Label1"), index); }
  QLabel* Label(const char* name) const { return form_->findChild<QLabel*>(QString::fromLatin1(name)); }
  QPushButton* Command1() const { return form_->findChild<QPushButton*>(QStringLiteral("Command1")); }
  QWidget* Focus() const { return QApplication::focusWidget(); }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(form_->windowHandle(), key, modifiers);
  }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(form_->windowHandle(), *c);
  }
  void Click(QWidget* control) {
    QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(form_.get(), control->rect().center()));
  }
  // Leaves `text` in Txt1(index), reached by the mouse and typed over.
  void Enter(int index, const char* text) {
    QLineEdit* box = Txt1(index);
    if (box->hasFocus()) {
      Key(Qt::Key_A, Qt::ControlModifier);  // a click would only place the caret
    } else {
      Click(box);
    }
    ASSERT_TRUE(Eventually([&] { return box->selectedText() == box->text(); })) << "all selected";
    if (*text) {
      Type(text);
    } else {
      Key(Qt::Key_Delete);
    }
    ASSERT_EQ(Txt1(index)->text(), QString::fromLatin1(text));
  }
  QStringList Outputs() const { return {Label("Label2")->text(), Label("Label3")->text(), Label("Label6")->text()}; }

  std::unique_ptr<Form1> form_;
};

struct ControlCase {
  const char* name;
  int index;  // -1 for controls outside the arrays
  const char* text;
  int left, top, width, height;  // twips
};

// The controls as the window defines them, in twips.
constexpr ControlCase kControls[] = {
    {"Label1", 0, "L1", 240, 360, 255, 255},  {"Txt1", 0, "", 480, 360, 855, 285},
    {"Label1", 1, "L2", 1440, 360, 255, 255}, {"Txt1", 1, "", 1680, 360, 855, 285},
    {"Label1", 2, "n", 2640, 360, 255, 255},  {"Txt1", 2, "", 2880, 360, 855, 285},
    {"Command1", -1, "Просчитать", 120, 840, 1215, 375},
    {"Label4", -1, "Lk", 1440, 960, 255, 255}, {"Label2", -1, "", 1680, 960, 855, 255},
    {"Label5", -1, "Lk", 2640, 960, 255, 255}, {"Label3", -1, "", 2880, 960, 855, 255},
    {"Label7", -1, "DL", 2640, 1560, 255, 255}, {"Label6", -1, "", 2880, 1560, 855, 255},
};

TEST_F(Form1Test, HasExactlyTheControlsAtTheirPlaces) {
  EXPECT_EQ(form_->objectName(), "Form1");
  EXPECT_EQ(form_->windowTitle(), "Cables");
  EXPECT_EQ(form_->size(), QSize(331, 166)) << "3975 x 1995 twips at 12 twips a pixel";
  int count = 0;
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(c.index) + ")");
    QWidget* control = nullptr;
    QString text;
    if (c.index >= 0) {
      control = Form1::FindMember<QWidget>(*form_, QString::fromLatin1(c.name), c.index);
    } else {
      control = form_->findChild<QWidget*>(QString::fromLatin1(c.name));
    }
    ASSERT_NE(control, nullptr);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      text = edit->text();
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      text = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      text = button->text();
    } else {
      ADD_FAILURE() << "unexpected kind " << control->metaObject()->className();
    }
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    EXPECT_EQ(control->geometry(), TwipsToPixels(c.left, c.top, c.width, c.height));
    ++count;
  }
  EXPECT_EQ(form_->findChildren<QWidget*>().size(), count) << "no other widgets";
  EXPECT_EQ(Txt1(0)->geometry(), QRect(40, 30, 71, 24));
  EXPECT_EQ(Label("Label6")->geometry(), QRect(240, 130, 71, 21));
}

TEST_F(Form1Test, IconHasBothSizesInSixteenColours) {
  const QIcon icon = form_->windowIcon();
  const QList<QSize> sizes = icon.availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  for (int side : {32, 16}) {
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    ASSERT_EQ(image.size(), QSize(side, side));
    QSet<QRgb> colours;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) colours.insert(image.pixel(x, y));
    }
    EXPECT_LE(colours.size(), 16);
    EXPECT_GE(colours.size(), 3) << "a picture, not a blank";
  }
}

TEST_F(Form1Test, FocusStartsOnTheButtonAndTabsInOrder) {
  EXPECT_EQ(Focus(), Command1());
  const QList<QWidget*> forward{Txt1(0), Txt1(1), Txt1(2), Command1(), Txt1(0)};
  for (QWidget* expected : forward) {
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focus(), expected) << expected->objectName().toStdString();
  }
  const QList<QWidget*> backward{Command1(), Txt1(2), Txt1(1), Txt1(0), Command1()};
  for (QWidget* expected : backward) {
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focus(), expected) << expected->objectName().toStdString();
  }
}

TEST_F(Form1Test, LabelsNeverTakeTheFocus) {
  for (QLabel* label : form_->findChildren<QLabel*>()) {
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << label->objectName().toStdString();
  }
}

TEST_F(Form1Test, TabAndShiftTabSelectTheWholeText) {
  Txt1(1)->setText(QStringLiteral("123"));
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  ASSERT_EQ(Focus(), Txt1(1));
  EXPECT_EQ(Txt1(1)->selectedText(), "123");
  Type("4");
  EXPECT_EQ(Txt1(1)->text(), "4");

  Txt1(0)->setText(QStringLiteral("5.25"));
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(Focus(), Txt1(0));
  EXPECT_EQ(Txt1(0)->selectedText(), "5.25");

  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);  // into the empty box of n
  ASSERT_EQ(Focus(), Txt1(2));
  EXPECT_FALSE(Txt1(2)->hasSelectedText());
  EXPECT_EQ(Txt1(2)->cursorPosition(), 0);
}

TEST_F(Form1Test, MouseClickSelectsTheWholeText) {
  Txt1(2)->setText(QStringLiteral("123"));
  Click(Txt1(2));
  EXPECT_EQ(Focus(), Txt1(2));
  EXPECT_TRUE(Eventually([&] { return Txt1(2)->selectedText() == QStringLiteral("123"); }));
  Type("7");
  EXPECT_EQ(Txt1(2)->text(), "7");

  // Once the box has the focus, a click places the caret as usual.
  Txt1(2)->setText(QStringLiteral("789"));
  Txt1(2)->deselect();
  Click(Txt1(2));
  QTest::qWait(50);
  EXPECT_FALSE(Txt1(2)->hasSelectedText());
}

// What the engineer does: Tab, 1200, Tab, 1500, Tab, 3, Enter.
TEST_F(Form1Test, TypingAndEnterComputes) {
  Key(Qt::Key_Tab);
  Type("1200");
  Key(Qt::Key_Tab);
  Type("1500");
  Key(Qt::Key_Tab);
  Type("3");
  Key(Qt::Key_Return);
  EXPECT_EQ(Outputs(), QStringList({"332.69", "335", "300"}));
  EXPECT_EQ(Focus(), Txt1(2));

  // An emptied box counts as 0: the sum form with L2 = 1500 and n = 3.
  Enter(0, "");
  Key(Qt::Key_Enter);  // the keypad's Enter does the same
  EXPECT_EQ(Outputs(), QStringList({"1618.645", "1620", "1500"}));
  EXPECT_EQ(form_->state().values().L1, 0.0f);
}

TEST_F(Form1Test, EnterInTheBoxOfNComputesWithTheValuesSoFar) {
  Enter(0, "100");
  Enter(2, "2");
  Key(Qt::Key_Return);
  EXPECT_EQ(Outputs(), QStringList({"170.465", "170", "100"}));
}

TEST_F(Form1Test, EnterAndSpaceOnTheButtonCompute) {
  ASSERT_EQ(Focus(), Command1());
  Key(Qt::Key_Return);
  EXPECT_EQ(Outputs(), QStringList({"55.105", "55", "0"}));

  for (const char* name : {"Label2", "Label3", "Label6"}) Label(name)->clear();
  Key(Qt::Key_Space);
  EXPECT_EQ(Outputs(), QStringList({"55.105", "55", "0"}));

  for (const char* name : {"Label2", "Label3", "Label6"}) Label(name)->clear();
  Click(Command1());
  EXPECT_EQ(Outputs(), QStringList({"55.105", "55", "0"}));
}

TEST_F(Form1Test, EscapeDoesNotCloseTheWindow) {
  Key(Qt::Key_Escape);
  Key(Qt::Key_Tab);
  Type("12");
  Key(Qt::Key_Escape);
  QTest::qWait(20);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(Txt1(0)->text(), "12");
}

TEST_F(Form1Test, OutputBoxesRefuseFocusAndEditing) {
  Key(Qt::Key_Return);
  Key(Qt::Key_Tab);
  ASSERT_EQ(Focus(), Txt1(0));
  const QImage shot = form_->grab().toImage();
  for (const char* name : {"Label2", "Label3", "Label6"}) {
    SCOPED_TRACE(name);
    QLabel* box = Label(name);
    const QString before = box->text();
    Click(box);
    QTest::keyClicks(box, QStringLiteral("99"));
    EXPECT_EQ(Focus(), Txt1(0));
    EXPECT_EQ(box->text(), before);
    EXPECT_FALSE(box->hasSelectedText());

    // Its look: the colour of highlighted text behind a one-pixel plain border.
    const QColor background = form_->palette().color(QPalette::HighlightedText);
    EXPECT_EQ(box->frameShape(), QFrame::Box);
    EXPECT_EQ(box->frameShadow(), QFrame::Plain);
    EXPECT_EQ(box->lineWidth(), 1);
    const QRect place = box->geometry();
    EXPECT_EQ(QColor(shot.pixel(place.right() - 2, place.top() + 2)), background);
    EXPECT_NE(QColor(shot.pixel(place.left(), place.center().y())), background) << "the border";
  }
  EXPECT_EQ(Txt1(0)->text(), "") << "the typing went nowhere else";
}

TEST_F(Form1Test, BoxesAcceptTheChosenSyntax) {
  Enter(0, " 12,5 ");
  Enter(1, "1.5e2");
  Enter(2, "-4");
  EXPECT_EQ(form_->state().values().L1, 12.5f);
  EXPECT_EQ(form_->state().values().L2, 150.0f);
  EXPECT_EQ(form_->state().values().n, -4);
  Key(Qt::Key_Return);
  EXPECT_EQ(Outputs(), QStringList({"122.055", "125", "137.5"}));
}

TEST_F(Form1Test, InvalidBoxIsMarkedAndStopsTheButton) {
  Enter(0, "5");
  const QColor normal = Txt1(0)->palette().color(QPalette::Text);
  Enter(0, "abc");
  EXPECT_EQ(form_->state().values().L1, 5.0f) << "the value stays while the text is wrong";
  EXPECT_EQ(Txt1(0)->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_FALSE(Txt1(0)->toolTip().isEmpty());

  Enter(1, "100");
  const SeenMessage seen = RunClosingMessage([&] { Key(Qt::Key_Return); });
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, "Cables");
  EXPECT_TRUE(seen.text.contains(QStringLiteral("поле L1"))) << seen.text.toStdString();
  EXPECT_EQ(Outputs(), QStringList({"", "", ""})) << "nothing computed";
  EXPECT_TRUE(Eventually([&] { return Focus() == static_cast<QWidget*>(Txt1(0)); })) << (Focus() ? Focus()->objectName().toStdString() : "none") << " active " << QApplication::activeWindow();
  EXPECT_TRUE(Eventually([&] { return Txt1(0)->selectedText() == QStringLiteral("abc"); }));

  // Typing over the selection mends the box.
  Type("7");
  EXPECT_EQ(Txt1(0)->palette().color(QPalette::Text), normal);
  EXPECT_TRUE(Txt1(0)->toolTip().isEmpty());
  Key(Qt::Key_Return);
  EXPECT_EQ(Outputs(), QStringList({"100.94", "105", "93"}));
}

TEST_F(Form1Test, OutOfRangeNIsNamedWhenItsBoxHasTheFocus) {
  Click(Txt1(2));
  Type("40000");
  EXPECT_EQ(form_->state().values().n, 4000);
  const SeenMessage seen = RunClosingMessage([&] { Key(Qt::Key_Return); });
  ASSERT_TRUE(seen.seen);
  EXPECT_TRUE(seen.text.contains(QStringLiteral("поле n"))) << seen.text.toStdString();
  EXPECT_TRUE(seen.text.contains(QStringLiteral("32767"))) << seen.text.toStdString();
  EXPECT_TRUE(Eventually([&] { return Txt1(2)->selectedText() == QStringLiteral("40000"); }));
  EXPECT_EQ(Outputs(), QStringList({"", "", ""}));
}

struct FaultMessageCase {
  const char* name;
  const char* L1;
  const char* n;
  const char* says;
};
void PrintTo(const FaultMessageCase& c, std::ostream* os) { *os << c.name; }

class Form1FaultTest : public Form1Test, public testing::WithParamInterface<FaultMessageCase> {};

// The outputs keep the texts of the last good computation, the inputs stay as
// typed, and the program goes on.
TEST_P(Form1FaultTest, ReportsAndChangesNothing) {
  Enter(0, "1200");
  Enter(1, "1500");
  Enter(2, "3");
  Key(Qt::Key_Return);
  const QStringList good = Outputs();
  ASSERT_EQ(good, QStringList({"332.69", "335", "300"}));

  Enter(0, GetParam().L1);
  Enter(2, GetParam().n);
  const SeenMessage seen = RunClosingMessage([&] { Key(Qt::Key_Return); });
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, "Cables");
  EXPECT_TRUE(seen.text.contains(QString::fromUtf8(GetParam().says))) << seen.text.toStdString();
  EXPECT_EQ(Outputs(), good);
  EXPECT_EQ(Txt1(0)->text(), GetParam().L1);
  EXPECT_EQ(Txt1(2)->text(), GetParam().n);
  EXPECT_TRUE(form_->isVisible());

  Enter(2, "0");
  Enter(0, "0");
  Key(Qt::Key_Return);
  EXPECT_EQ(Outputs(), QStringList({"1600.105", "1600", "1500"})) << "it goes on computing";
}

INSTANTIATE_TEST_SUITE_P(Faults, Form1FaultTest,
                         testing::Values(FaultMessageCase{"SixNAbove", "1200", "5462", "n слишком велико"},
                                         FaultMessageCase{"SixNBelow", "1200", "-5462", "n слишком велико"},
                                         FaultMessageCase{"Lk", "-3.4e38", "0", "Lk слишком велика"}));

// The default separator is the system locale's; the test is registered once per
// locale with the separator it expects.
TEST_F(Form1Test, SystemLocaleGivesTheSeparator) {
  const char* expected = std::getenv("CABLE_TEST_SEPARATOR");
  if (!expected) GTEST_SKIP() << "registered with a locale only";
  Form1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(form.windowHandle(), Qt::Key_Return);
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
            QStringLiteral("55") + QString::fromUtf8(expected) + QStringLiteral("105"));
  // Either separator is read whatever the locale.
  auto* box = Form1::FindMember<QLineEdit>(form, QStringLiteral("Txt1"), 0);
  box->setText(QStringLiteral("0,5"));
  EXPECT_EQ(form.state().values().L1, 0.5f);
  box->setText(QStringLiteral("0.25"));
  EXPECT_EQ(form.state().values().L1, 0.25f);
}

}  // namespace
}  // namespace cable
