// The window with real widgets, driven by key and mouse events through its window.
#include "form1.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "colours.h"
#include "layout.h"
#include "output_box.h"
#include "qt_texts.h"

namespace cable {
namespace {

// Drives Form1 with real Qt widgets and checks texts, values, focus, colours and drawn pixels. App
// creates the one QApplication, which must exist before a widget does and which keeps referring to
// argc and argv, hence their static storage. The fixtures open a new window for each test, send
// key and mouse events to it and wait with Eventually for what Qt delivers later. Font and palette
// belong to the application and outlive a test, so tests that change them set them back.
QApplication& App() {
  static int argc = 1;
  static char name[] = "form1_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals may be gone by the time statics end.
  static auto* app = [] {
    auto* created = new QApplication(argc, argv);
    InstallQtTexts(*created);  // as the program does
    return created;
  }();
  return *app;
}

// Waits, running the event loop, until `condition` holds; false after 5 s.
bool Eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

// A message box that an action opened, as it looked when it was closed.
struct SeenMessage {
  // Stays false when no box appeared, which callers assert first, since empty texts alone would
  // not show it.
  bool seen = false;
  QString title;
  QString text;
  QStringList buttons;
};

// Runs `action`, which may open a modal message box; the box is read and then
// closed with the Enter key, as a user would.
SeenMessage RunClosingMessage(const std::function<void()>& action) {
  SeenMessage seen;
  // A modal box runs its own event loop inside `action`, so the code after that call cannot reach
  // the box. The timer fires within the nested loop and does the reading and closing from there.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The box can be the active modal widget before it is on the screen; the next tick, 10 ms
    // later, tries again.
    if (!box || !box->isVisible()) return;
    // Read before the key closes the box. Assigning the whole struct also empties the list of
    // buttons, so a second tick on the same box does not list them twice.
    seen = {true, box->windowTitle(), box->text(), {}};
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  // Should the box ignore the key, a failing test must not hang.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    // Closing the box ends its event loop, which lets `action` return and the test report its
    // failures.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  // Both timers must run before `action`, which may not return until the box is closed.
  poll.start();
  guard.start(10000);
  action();
  poll.stop();
  guard.stop();
  return seen;
}

// Gives each test a new window with "." as the separator, so that expected results do not depend
// on the locale. The helpers look controls up by object name and send input to the window, not to
// a control, so Qt decides which control receives it.
class Form1Test : public testing::Test {
 protected:
  static void SetUpTestSuite() { App(); }

  void SetUp() override {
    form_ = std::make_unique<Form1>(QStringLiteral("."), nullptr);
    form_->show();
    // Without an active window there is no focus widget and keys would reach no control; a failure
    // here keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  // The entry boxes share the name Txt1 and differ by index: 0 is L1, 1 is L2 and 2 is n.
  QLineEdit* Txt1(int index) const {
    return Form1::FindMember<QLineEdit>(*form_, QStringLiteral("Txt1"), index);
  }
  QLabel* Label1(int index) const {
    return Form1::FindMember<QLabel>(*form_, QStringLiteral("Label1"), index);
  }
  QLabel* Label(const char* name) const { return form_->findChild<QLabel*>(QString::fromLatin1(name)); }
  QPushButton* Command1() const { return form_->findChild<QPushButton*>(QStringLiteral("Command1")); }
  QWidget* Focus() const { return QApplication::focusWidget(); }

  // Goes through the window handle, so shortcuts, the Tab order and the current focus take part as
  // they do for a real key press.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(form_->windowHandle(), key, modifiers);
  }
  // Sends one key click per char, so `text` has to be ASCII; each character is captured before the
  // next arrives.
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(form_->windowHandle(), *c);
  }
  void Click(QWidget* control) {
    // The event goes to the window, so the centre of the control is converted to the form's
    // coordinates.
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
    // The selection may be made only after the click has been handled, hence the wait. Typing
    // earlier would add to the old text instead of replacing it.
    ASSERT_TRUE(Eventually([&] { return box->selectedText() == box->text(); })) << "all selected";
    if (*text) {
      Type(text);
    } else {
      // Typing nothing would leave the old text in place, so the selection is deleted.
      Key(Qt::Key_Delete);
    }
    ASSERT_EQ(Txt1(index)->text(), QString::fromLatin1(text));
  }
  // The order that all expected lists follow: Lk, Lk taken to a multiple of 5, and DL.
  QStringList Outputs() const {
    return {Label("Label2")->text(), Label("Label3")->text(), Label("Label6")->text()};
  }

  std::unique_ptr<Form1> form_;
};

// One row of the expected window: the name and index that find a control, its text, and its place
// in twips, which the test turns into pixels at the form's scale.
struct ControlCase {
  const char* name;
  int index;  // -1 for controls outside the arrays
  const char* text;
  int left, top, width, height;  // twips
};

// The controls as the window defines them, in twips; "&" marks a caption's key.
constexpr ControlCase kControls[] = {
    {"Label1", 0, "L&1", 240, 360, 255, 255},
    {"Txt1", 0, "", 480, 360, 855, 285},
    {"Label1", 1, "L&2", 1440, 360, 255, 255},
    {"Txt1", 1, "", 1680, 360, 855, 285},
    {"Label1", 2, "&n", 2640, 360, 255, 255},
    {"Txt1", 2, "", 2880, 360, 855, 285},
    {"Command1", -1, "Просчитать", 120, 840, 1215, 375},
    {"Label4", -1, "&Lk", 1440, 960, 255, 255},
    {"Label2", -1, "", 1680, 960, 855, 255},
    {"Label5", -1, "L&k", 2640, 960, 255, 255},
    {"Label3", -1, "", 2880, 960, 855, 255},
    {"Label7", -1, "&DL", 2640, 1560, 255, 255},
    {"Label6", -1, "", 2880, 1560, 855, 255},
};

// Uses the layout code's own ToPixels, so the tests compare places at the current scale without a
// second copy of its rounding rule.
QRect Pixels(int left, int top, int width, int height, double scale) {
  const PixelRect p = ToPixels(TwipsRect{left, top, width, height}, scale);
  return {p.x, p.y, p.width, p.height};
}

TEST_F(Form1Test, HasExactlyTheControlsAtTheirPlaces) {
  EXPECT_EQ(form_->objectName(), "Form1");
  EXPECT_EQ(form_->windowTitle(), "Cables");
  const double scale = form_->scale();
  EXPECT_GE(scale, kMinimumScale);
  // Only the size is compared, because the position of the window on the screen is not fixed.
  EXPECT_EQ(form_->size(), Pixels(0, 0, 3975, 1995, scale).size());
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
      // Reached by a control that is none of the three expected kinds; `text` then stays empty.
      ADD_FAILURE() << "unexpected kind " << control->metaObject()->className();
    }
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    EXPECT_EQ(control->geometry(), Pixels(c.left, c.top, c.width, c.height, scale));
    ++count;
  }
  // findChildren searches all levels, so an added helper widget fails here even when nested in
  // another control.
  EXPECT_EQ(form_->findChildren<QWidget*>().size(), count) << "no other widgets";
}

TEST_F(Form1Test, IconHasBothSizesInSixteenColours) {
  const QIcon icon = form_->windowIcon();
  const QList<QSize> sizes = icon.availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  for (int side : {32, 16}) {
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    ASSERT_EQ(image.size(), QSize(side, side));
    // A set of whole ARGB values, so a transparent background counts as one of the colours.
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
  // The focus starts on the button, so the first Tab already wraps round to the first box; the
  // last entry closes the circle once more.
  const QList<QWidget*> forward{Txt1(0), Txt1(1), Txt1(2), Command1(), Txt1(0)};
  for (QWidget* expected : forward) {
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focus(), expected) << expected->objectName().toStdString();
  }
  const QList<QWidget*> backward{Command1(), Txt1(2), Txt1(1), Txt1(0), Command1()};
  for (QWidget* expected : backward) {
    // Qt delivers Shift+Tab as the separate key Backtab with the Shift modifier.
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
  // Set while the button has the focus, so the selection seen later comes from entering the box,
  // not from the change of text.
  Txt1(1)->setText(QStringLiteral("123"));
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  ASSERT_EQ(Focus(), Txt1(1));
  EXPECT_EQ(Txt1(1)->selectedText(), "123");
  // With the whole text selected, one typed character replaces it: "123" becomes "4", not "1234".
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
  // Drops a selection left from before, so one found after the click could only have been made by
  // the click.
  Txt1(2)->deselect();
  Click(Txt1(2));
  // An absence cannot be waited for with Eventually; the pause gives a delayed selection time to
  // happen before it is ruled out.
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
  // The values agree with 1.03 * (300 + 18 + 5) = 332.69, with 300 as the difference and 18 as 6 *
  // 3. The next line shows that Enter computes without moving the focus to the button.
  EXPECT_EQ(Outputs(), QStringList({"332.69", "335", "300"}));
  EXPECT_EQ(Focus(), Txt1(2));

  // An emptied box counts as 0: the sum form with L2 = 1500 and n = 3.
  Enter(0, "");
  Key(Qt::Key_Enter);  // the keypad's Enter does the same
  // With one length at 0 the figures agree with 1.03 * (1500 + 18 + 53.5) = 1618.645; the constant
  // is 53.5 here and 5 when both lengths are given.
  EXPECT_EQ(Outputs(), QStringList({"1618.645", "1620", "1500"}));
  EXPECT_EQ(form_->state().values().L1, 0.0f);
}

TEST_F(Form1Test, EnterInTheBoxOfNComputesWithTheValuesSoFar) {
  Enter(0, "100");
  Enter(2, "2");
  Key(Qt::Key_Return);
  // The box of L2 was never touched and counts as 0: 1.03 * (100 + 12 + 53.5) = 170.465, which
  // gives 170.
  EXPECT_EQ(Outputs(), QStringList({"170.465", "170", "100"}));
}

TEST_F(Form1Test, EnterAndSpaceOnTheButtonCompute) {
  ASSERT_EQ(Focus(), Command1());
  Key(Qt::Key_Return);
  // Even with three empty boxes there is a result: 1.03 * 53.5 = 55.105.
  EXPECT_EQ(Outputs(), QStringList({"55.105", "55", "0"}));

  // The next click produces the same three texts, so they are cleared first; otherwise a key that
  // did nothing would pass.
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
  // Lets the event loop run, so that a close put off until later would be noticed.
  QTest::qWait(20);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(Txt1(0)->text(), "12");
}

TEST_F(Form1Test, OutputBoxesRefuseFocusAndEditing) {
  Key(Qt::Key_Return);
  Key(Qt::Key_Tab);
  ASSERT_EQ(Focus(), Txt1(0));
  // Taken once, before the loop clicks and types; the colour checks below read their pixels from
  // this picture.
  const QImage shot = form_->grab().toImage();
  for (const char* name : {"Label2", "Label3", "Label6"}) {
    SCOPED_TRACE(name);
    QLabel* box = Label(name);
    const QString before = box->text();
    Click(box);
    // Sent straight to the label, past the focus, so the box itself has to refuse the keys.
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
    // Two pixels in from the top right corner lies inside the one-pixel border, so this reads the
    // background; the next check reads the border itself at the left edge.
    EXPECT_EQ(QColor(shot.pixel(place.right() - 2, place.top() + 2)), background);
    EXPECT_NE(QColor(shot.pixel(place.left(), place.center().y())), background) << "the border";
  }
  EXPECT_EQ(Txt1(0)->text(), "") << "the typing went nowhere else";
}

TEST_F(Form1Test, BoxesAcceptTheChosenSyntax) {
  Enter(0, " 12,5 ");
  Enter(1, "1.5e2");
  Enter(2, "-4");
  // Spaces around the number are ignored and the comma is read as a decimal separator, although
  // this window writes its results with a point.
  EXPECT_EQ(form_->state().values().L1, 12.5f);
  EXPECT_EQ(form_->state().values().L2, 150.0f);
  EXPECT_EQ(form_->state().values().n, -4);
  Key(Qt::Key_Return);
  // The difference is 150 - 12.5 = 137.5, and 1.03 * (137.5 - 24 + 5) = 122.055. That rounds to
  // 122 and goes up to 125, where the nearest multiple of 5 would be 120.
  EXPECT_EQ(Outputs(), QStringList({"122.055", "125", "137.5"}));
}

TEST_F(Form1Test, InvalidBoxIsMarkedAndStopsTheButton) {
  // Gives L1 a good value first, so the check after "abc" can tell a kept value from one reset to
  // 0.
  Enter(0, "5");
  const QColor normal = Txt1(0)->palette().color(QPalette::Text);
  Enter(0, "abc");
  EXPECT_EQ(form_->state().values().L1, 5.0f) << "the value stays while the text is wrong";
  const QColor mark = Txt1(0)->palette().color(QPalette::Text);
  EXPECT_NE(mark, normal);
  // The mark may be darkened or lightened to suit the background, so the test compares channels
  // instead of naming one exact red.
  EXPECT_GT(mark.red(), 2 * mark.green()) << "red";
  EXPECT_FALSE(Txt1(0)->toolTip().isEmpty());

  // Moves the focus to the box of L2, so its return to L1 after the message must come from the
  // refusal.
  Enter(1, "100");
  const SeenMessage seen = RunClosingMessage([&] { Key(Qt::Key_Return); });
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, "Cables");
  EXPECT_EQ(seen.buttons, QStringList({"ОК"}));
  EXPECT_TRUE(seen.text.contains(QStringLiteral("поле L1"))) << seen.text.toStdString();
  EXPECT_EQ(Outputs(), QStringList({"", "", ""})) << "nothing computed";
  EXPECT_TRUE(Eventually([&] { return Focus() == static_cast<QWidget*>(Txt1(0)); }))
      << (Focus() ? Focus()->objectName().toStdString() : "none") << " active "
      << QApplication::activeWindow();
  EXPECT_TRUE(Eventually([&] { return Txt1(0)->selectedText() == QStringLiteral("abc"); }));

  // Typing over the selection mends the box.
  Type("7");
  EXPECT_EQ(Txt1(0)->palette().color(QPalette::Text), normal);
  EXPECT_TRUE(Txt1(0)->toolTip().isEmpty());
  Key(Qt::Key_Return);
  // Computed from 7 and 100: 1.03 * (93 + 5) = 100.94, which rounds to 101 and goes up to 105.
  EXPECT_EQ(Outputs(), QStringList({"100.94", "105", "93"}));
}

TEST_F(Form1Test, OutOfRangeNIsNamedWhenItsBoxHasTheFocus) {
  Click(Txt1(2));
  Type("40000");
  // Each keystroke is captured: 4, 40, 400 and 4000 are accepted in turn, and the last zero takes
  // the number past 32767, so the value stays at 4000.
  EXPECT_EQ(form_->state().values().n, 4000);
  const SeenMessage seen = RunClosingMessage([&] { Key(Qt::Key_Return); });
  ASSERT_TRUE(seen.seen);
  EXPECT_TRUE(seen.text.contains(QStringLiteral("поле n"))) << seen.text.toStdString();
  EXPECT_TRUE(seen.text.contains(QStringLiteral("32767"))) << seen.text.toStdString();
  // The refused text ends up selected, ready to be typed over, although the focus never left this
  // box.
  EXPECT_TRUE(Eventually([&] { return Txt1(2)->selectedText() == QStringLiteral("40000"); }));
  EXPECT_EQ(Outputs(), QStringList({"", "", ""}));
}

// Entries that are valid on their own but make the computation fail, with a part of the message
// that must name the cause.
struct FaultMessageCase {
  const char* name;
  const char* L1;
  const char* n;
  const char* says;
};
void PrintTo(const FaultMessageCase& c, std::ostream* os) { *os << c.name; }

// Joins the window fixture to a parameter, so TEST_P has the same helpers and a new window for
// each case.
class Form1FaultTest : public Form1Test, public testing::WithParamInterface<FaultMessageCase> {};

// The outputs keep the texts of the last good computation, the inputs stay as
// typed, and the program goes on.
TEST_P(Form1FaultTest, ReportsAndChangesNothing) {
  Enter(0, "1200");
  Enter(1, "1500");
  Enter(2, "3");
  Key(Qt::Key_Return);
  const QStringList good = Outputs();
  // A good computation comes first; with empty output boxes, "unchanged" and "cleared" would look
  // alike.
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
  // L2 still holds 1500 from the start, so the result is 1.03 * (1500 + 53.5) = 1600.105.
  EXPECT_EQ(Outputs(), QStringList({"1600.105", "1600", "1500"})) << "it goes on computing";
}

// Six times 5462 is 32772, above 32767, and six times -5462 is -32772, below -32768. In the last
// case L1 itself fits a single, but 1.03 * 3.4e38 is about 3.5e38, past the largest single of
// about 3.4028e38.
INSTANTIATE_TEST_SUITE_P(Faults, Form1FaultTest,
                         testing::Values(FaultMessageCase{"SixNAbove", "1200", "5462", "n слишком велико"},
                                         FaultMessageCase{"SixNBelow", "1200", "-5462", "n слишком велико"},
                                         FaultMessageCase{"Lk", "-3.4e38", "0", "Lk слишком велика"}));

// The default separator is the system locale's; the test is registered once per
// locale with the separator it expects.
TEST_F(Form1Test, SystemLocaleGivesTheSeparator) {
  // Set by the registration that also chooses the locale; a plain run has nothing to compare with
  // and skips.
  const char* expected = std::getenv("CABLE_TEST_SEPARATOR");
  if (!expected) GTEST_SKIP() << "registered with a locale only";
  // Built without arguments, unlike the fixture's window, because the separator that it finds for
  // itself is what is tested.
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

// ---- Result texts ------------------------------------------------------------

struct ResultCase {
  const char* name;
  const char* L1;
  const char* L2;
  const char* n;
  QStringList outputs;  // Lk, Lk5, DL with "." as the separator
};
// Prints just the case name in a failure; GoogleTest picks the function up by its signature.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class Form1ResultTest : public Form1Test, public testing::WithParamInterface<ResultCase> {};

// Seven significant digits, whatever the shortest exact text of the single.
TEST_P(Form1ResultTest, ShowsSevenDigits) {
  Enter(0, GetParam().L1);
  Enter(1, GetParam().L2);
  Enter(2, GetParam().n);
  Key(Qt::Key_Return);
  EXPECT_EQ(Outputs(), GetParam().outputs);
}

// LargestN and SmallestN are the last values whose product still fits: 6 * 5461 = 32766.
// LeadingZero gives 1.03 * (-54 + 53.5) = -0.515, which rounds to -1 and goes up to 0. In
// LongDifference the singles nearest to 2161.8 and 2161.7 differ by 0.1000977, not by 0.1, and
// seven digits make that visible.
INSTANTIATE_TEST_SUITE_P(
    Cases, Form1ResultTest,
    testing::Values(ResultCase{"ExponentForm", "9999999", "1", "0", {"1.03E+07", "1.030001E+07", "9999998"}},
                    ResultCase{"EightDigitLength", "938.6", "79.6", "20", {"1013.52", "1015", "859"}},
                    ResultCase{"LongDifference", "2161.8", "2161.7", "17", {"110.3131", "110", "0.1000977"}},
                    ResultCase{"LargestN", "", "", "5461", {"33804.09", "33805", "0"}},
                    ResultCase{"SmallestN", "", "", "-5461", {"-33693.88", "-33690", "0"}},
                    ResultCase{"LeadingZero", "", "", "-9", {"-0.515", "0", "0"}}));

TEST(Form1SeparatorTest, ResultsAndTipsTakeTheGivenSeparator) {
  App();
  Form1 form(QStringLiteral(","), nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  auto* L1 = Form1::FindMember<QLineEdit>(form, QStringLiteral("Txt1"), 0);
  L1->setText(QStringLiteral("9999999"));
  Form1::FindMember<QLineEdit>(form, QStringLiteral("Txt1"), 1)->setText(QStringLiteral("1"));
  QTest::keyClick(form.windowHandle(), Qt::Key_Return);
  // The same numbers as the ExponentForm case, where the window with a point shows "1.03E+07".
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label2"))->text(), "1,03E+07");
  L1->setText(QStringLiteral("abc"));
  // The example in the tip has to use the window's separator, so the form with a point must not
  // appear as well.
  EXPECT_TRUE(L1->toolTip().contains(QStringLiteral("12,5"))) << L1->toolTip().toStdString();
  EXPECT_FALSE(L1->toolTip().contains(QStringLiteral("12.5")));
}

// ---- Layout under fonts and screens ---------------------------------------------
//
// Registered again with screens of 144 and 192 dots per inch, with Qt's scaling
// (device pixel ratios 1.5 and 2) and without it (larger fonts in pixels).

const char* const kOutputs[] = {"Label2", "Label3", "Label6"};
const char* const kCaptions[] = {"Label4", "Label5", "Label7"};

// The form in a font of `points`, shown; the application font is put back after.
class Form1FontTest : public testing::TestWithParam<double> {
 protected:
  static void SetUpTestSuite() { App(); }
  void SetUp() override {
    saved_ = QApplication::font();
    QFont font = saved_;
    font.setPointSizeF(GetParam());
    // Set before the window is built, so its first layout already uses this font.
    QApplication::setFont(font);
    form_ = std::make_unique<Form1>(QStringLiteral(","), nullptr);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    // The window goes first; if still open, it would follow the change of font and lay itself out
    // again.
    form_.reset();
    QApplication::setFont(saved_);
  }

  QFont saved_;
  std::unique_ptr<Form1> form_;
};

// Every column of `image` from device pixel `first` to before `last`, within the
// frame, is `background`.
bool ColumnsAre(const QImage& image, int first, int last, int frame, QColor background) {
  // Rows inside the frame at top and bottom are left out. An empty range of columns gives true, so
  // a caller also needs a check that something was drawn.
  for (int x = first; x < last; ++x) {
    for (int y = frame; y < image.height() - frame; ++y) {
      if (QColor(image.pixel(x, y)) != background) return false;
    }
  }
  return true;
}

TEST_P(Form1FontTest, EveryTextFitsItsControl) {
  SCOPED_TRACE(testing::Message() << GetParam() << " pt, device pixel ratio " << form_->devicePixelRatioF()
                                  << ", scale " << form_->scale());
  // The screen that the registration asked for.
  if (const char* tenths = std::getenv("CABLE_TEST_RATIO_TENTHS")) {
    // The ratio comes in tenths, so 15 stands for 1.5.
    EXPECT_DOUBLE_EQ(form_->devicePixelRatioF() * 10, std::atof(tenths));
  }
  for (const char* name : kOutputs) {
    SCOPED_TRACE(name);
    auto* box = form_->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(box, nullptr);
    const QFontMetricsF metrics(box->font());
    for (const QString& widest :
         {Form1::WidestResult(QStringLiteral(",")), Form1::WidestResult(QStringLiteral("."))}) {
      // The contents lie inside the frame, and the indent is the room kept beside the text; what
      // is left must hold the widest possible result. The advance can be a fraction of a pixel, so
      // it is rounded up.
      EXPECT_GE(box->contentsRect().width() - box->indent(), std::ceil(metrics.horizontalAdvance(widest)));
    }
    EXPECT_GE(box->contentsRect().height(), std::ceil(metrics.height()));

    // Drawn: the text ends before the room kept after it, and is there.
    box->setText(Form1::WidestResult(QStringLiteral(",")));
    EXPECT_LE(box->sizeHint().width(), box->width());
    EXPECT_LE(box->sizeHint().height(), box->height());
    const QImage image = box->grab().toImage();
    // The grabbed image is measured in device pixels while widget sizes are not: at a ratio of
    // 1.5, an indent of 4 covers 6 columns of the image.
    const double ratio = image.devicePixelRatio();
    const QColor background = box->palette().color(box->backgroundRole());
    // Rounded up so that a partly covered column counts as frame: one pixel at a ratio of 1.5
    // gives 2.
    const int frame = static_cast<int>(std::ceil(box->frameWidth() * ratio));
    const int right = image.width() - frame;
    EXPECT_TRUE(ColumnsAre(image, right - static_cast<int>(box->indent() * ratio), right, frame, background))
        << "the end of the text reaches into the room after it";
    // Guards the check above, which a box with no text drawn would pass as well.
    EXPECT_FALSE(ColumnsAre(image, frame, right, frame, background)) << "no text drawn";
  }
  for (QLabel* caption : form_->findChildren<QLabel*>()) {
    // Output boxes are labels too and were measured above with their widest text; this loop is for
    // the captions.
    if (qobject_cast<OutputBox*>(caption)) continue;
    SCOPED_TRACE(caption->objectName().toStdString() + " " + caption->text().toStdString());
    EXPECT_LE(caption->sizeHint().width(), caption->width());
    EXPECT_LE(caption->sizeHint().height(), caption->height());
  }
  QPushButton* button = form_->findChild<QPushButton*>(QStringLiteral("Command1"));
  EXPECT_LE(button->sizeHint().width(), button->width());
  EXPECT_LE(button->sizeHint().height(), button->height());
  for (QLineEdit* box : form_->findChildren<QLineEdit*>()) EXPECT_LE(box->sizeHint().height(), box->height());

  // The proportions of the form stay those of the twips.
  EXPECT_NEAR(static_cast<double>(form_->width()) / form_->height(), 3975.0 / 1995.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Points, Form1FontTest, testing::Values(9.0, 10.0, 12.0),
                         [](const testing::TestParamInfo<double>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so 9.0 becomes "9pt" without its decimal point.
                           return std::to_string(static_cast<int>(info.param)) + "pt";
                         });

// Nothing follows a change of size: the window cannot be shrunk over its results,
// nor grown, nor maximised.
TEST_F(Form1Test, SizeIsFixedWithoutMaximise) {
  const QSize size = form_->size();
  EXPECT_EQ(form_->minimumSize(), size);
  EXPECT_EQ(form_->maximumSize(), size);
  EXPECT_FALSE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowCloseButtonHint);
  for (const QSize asked : {size / 2, size * 2}) {
    // Qt clamps a resize to the minimum and maximum size, so equal limits hold the window in both
    // directions.
    form_->resize(asked);
    EXPECT_EQ(form_->size(), size);
  }
}

TEST(Form1LayoutTest, FollowsAChangeOfFont) {
  App();
  const QFont saved = QApplication::font();
  Form1 form(QStringLiteral("."), nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const double before = form.scale();
  QFont larger = saved;
  larger.setPointSizeF(saved.pointSizeF() * 1.5);
  QApplication::setFont(larger);
  // The scale follows the font through events that arrive later, so the layout may be checked only
  // after it has grown.
  ASSERT_TRUE(Eventually([&] { return form.scale() > before; }));
  auto* box = form.findChild<QLabel*>(QStringLiteral("Label2"));
  // The small allowance absorbs rounding noise in the text width: an advance of 80.0004 must not
  // ask for 81 pixels.
  EXPECT_GE(box->contentsRect().width() - box->indent(),
            std::ceil(QFontMetricsF(box->font()).horizontalAdvance(Form1::WidestResult(QStringLiteral("."))) -
                      0.001));
  EXPECT_EQ(form.size(), Pixels(0, 0, 3975, 1995, form.scale()).size());
  QApplication::setFont(saved);
  // Compared exactly: the same font has to lead back to the same scale, with no drift from the
  // change in between.
  EXPECT_TRUE(Eventually([&] { return form.scale() == before; }));
}

// ---- Colours in light and dark palettes ----------------------------------------

Rgb ToRgb(const QColor& colour) { return {colour.red(), colour.green(), colour.blue()}; }
double Contrast(const QColor& a, const QColor& b) { return ContrastRatio(ToRgb(a), ToRgb(b)); }

// The colours of one scheme. The output boxes use highlighted_text as their background, so that
// colour decides whether their results can be read.
struct PaletteCase {
  const char* name;
  QColor window, window_text, base, text, highlight, highlighted_text;
};
void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

// Starts from the style's standard palette, so roles not set here keep their usual colours;
// buttons take the colours of the window.
QPalette MakePalette(const PaletteCase& c) {
  QPalette palette = QApplication::style()->standardPalette();
  palette.setColor(QPalette::Window, c.window);
  palette.setColor(QPalette::WindowText, c.window_text);
  palette.setColor(QPalette::Base, c.base);
  palette.setColor(QPalette::Text, c.text);
  palette.setColor(QPalette::Button, c.window);
  palette.setColor(QPalette::ButtonText, c.window_text);
  palette.setColor(QPalette::Highlight, c.highlight);
  palette.setColor(QPalette::HighlightedText, c.highlighted_text);
  return palette;
}

class Form1PaletteTest : public Form1Test, public testing::WithParamInterface<PaletteCase> {
 protected:
  void TearDown() override {
    form_.reset();
    // The palette belongs to the application, so without this the next test would start in the
    // colours of this case.
    QApplication::setPalette(QApplication::style()->standardPalette());
  }

  // The results on their background, and an invalid entry on its box.
  void ExpectReadable(Form1& form) {
    const QPalette palette = MakePalette(GetParam());
    auto* L1 = Form1::FindMember<QLineEdit>(form, QStringLiteral("Txt1"), 0);
    // An empty box is a valid 0, so the Enter that follows computes and fills the output boxes.
    L1->clear();
    QTest::keyClick(form.windowHandle(), Qt::Key_Return);
    for (const char* name : kOutputs) {
      SCOPED_TRACE(name);
      auto* box = form.findChild<QLabel*>(QString::fromLatin1(name));
      const QColor background = box->palette().color(box->backgroundRole());
      const QColor text = box->palette().color(box->foregroundRole());
      // The palette's own background has to stay; readability must come from the choice of text
      // colour.
      EXPECT_EQ(background, palette.color(QPalette::HighlightedText)) << "the background stays";
      EXPECT_GE(Contrast(text, background), kReadableContrast);
      // Drawn: the strongest pixel of the text stands out as much.
      const QImage image = box->grab().toImage();
      double strongest = 1.0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 2; x < image.width() - 2; ++x)
          strongest = std::max(strongest, Contrast(image.pixel(x, y), background));
      }
      EXPECT_GE(strongest, kReadableContrast);
    }
    L1->setText(QStringLiteral("abc"));
    EXPECT_GE(Contrast(L1->palette().color(QPalette::Text), L1->palette().color(QPalette::Base)),
              kReadableContrast);
    // Removes the invalid entry, so the window is left without a mark.
    L1->clear();
  }
};

TEST_P(Form1PaletteTest, ResultsAndMarksStayReadable) {
  QApplication::setPalette(MakePalette(GetParam()));  // while the window is open
  ExpectReadable(*form_);
  // The first window is closed before the second opens, so the keys go to the one being tested.
  form_.reset();
  Form1 fresh(QStringLiteral("."), nullptr);  // and one opened in it
  fresh.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&fresh));
  ExpectReadable(fresh);
}

// A live change of the colour scheme repaints every output box, background, frame
// and result alike, as the window shows it.
TEST_P(Form1PaletteTest, LiveChangeRepaintsEveryOutputBoxAlike) {
  Key(Qt::Key_Return);
  const QPalette palette = MakePalette(GetParam());
  const QColor background = palette.color(QPalette::HighlightedText);
  QApplication::setPalette(palette);
  // Reads what the window shows on the screen. Grabbing a widget would draw it afresh and hide a
  // repaint that never took place.
  const auto shown = [&] { return form_->screen()->grabWindow(form_->winId()).toImage(); };
  const auto pixel = [&](const QImage& image, QWidget* box, QPoint at) {
    // Positions are mapped to the form and then scaled, because the picture counts in device
    // pixels.
    const QPointF device = QPointF(box->mapTo(form_.get(), at)) * image.devicePixelRatio();
    return image.pixelColor(device.toPoint());
  };
  ASSERT_TRUE(Eventually([&] {
    const QImage image = shown();
    return std::all_of(std::begin(kOutputs), std::end(kOutputs), [&](const char* name) {
      QLabel* box = Label(name);
      // Three pixels from the right edge at half height: inside the frame and in the room kept
      // after the text, so background is expected there.
      return pixel(image, box, QPoint(box->width() - 3, box->height() / 2)) == background;
    });
  })) << "a box kept its old background";
  const QImage image = shown();
  std::optional<QColor> frame;
  for (const char* name : kOutputs) {
    SCOPED_TRACE(name);
    QLabel* box = Label(name);
    const QColor text = box->palette().color(box->foregroundRole());
    EXPECT_GE(Contrast(text, background), kReadableContrast);
    const QColor edge = pixel(image, box, QPoint(box->width() / 2, 0));
    EXPECT_EQ(edge, text) << "the frame in the text's colour";
    // The first box sets the colour and each later one is compared with the box before it, which
    // makes the three frames equal.
    if (frame) {
      EXPECT_EQ(edge, *frame) << "as the other boxes";
    }
    frame = edge;
    // The result itself in that colour, somewhere.
    bool drawn = false;
    // The frame has the same colour as the text, so a margin of two pixels keeps it from passing
    // for the result. One pixel of the exact colour is enough, since smoothed edges are blends.
    for (int x = 2; x < box->width() - 2 && !drawn; ++x) {
      for (int y = 2; y < box->height() - 2 && !drawn; ++y) drawn = pixel(image, box, QPoint(x, y)) == text;
    }
    EXPECT_TRUE(drawn);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, Form1PaletteTest,
    testing::Values(
        PaletteCase{"Light", "#efefef", "#000000", "#ffffff", "#000000", "#308cc6", "#ffffff"},
        // A dark scheme: light texts, and white for highlighted text.
        PaletteCase{"Dark", "#2e2f30", "#d3dae3", "#1e1e1e", "#d3dae3", "#3daee9", "#fcfcfc"},
        // Highlighted text dark too: the results must turn light.
        PaletteCase{"DarkHighlightedText", "#353535", "#e0e0e0", "#252525", "#e0e0e0", "#f0c040", "#202020"},
        PaletteCase{"DarkTextsOnLight", "#f5f5f5", "#101010", "#ffffff", "#101010", "#0050a0", "#303030"}));

// ---- Qt's own texts ------------------------------------------------------------

bool HasCyrillic(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

// Registered once more in the C locale: Russian whatever the locale.
TEST(Form1QtTextsTest, StandardButtonsAndMenusAreRussian) {
  App();
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Cables"), QStringLiteral("?"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "ОК");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Отмена");

  QLineEdit edit(QStringLiteral("12"));
  edit.selectAll();
  // The caller owns a menu made this way, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  int actions = 0;
  for (QAction* action : menu->actions()) {
    // Separators have no text and would fail the check for Cyrillic letters.
    if (action->isSeparator()) continue;
    ++actions;
    EXPECT_TRUE(HasCyrillic(action->text())) << action->text().toStdString();
  }
  EXPECT_GE(actions, 6) << "undo, redo, cut, copy, paste, delete, select all";
}

// ---- Accessibility -------------------------------------------------------------

QAccessibleInterface* Accessible(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

TEST_F(Form1Test, AssistiveToolsHearNamesAndValues) {
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    QAccessibleInterface* box = Accessible(Txt1(index));
    ASSERT_NE(box, nullptr);
    // The box takes its accessible name from its caption, so a screen reader announces what the
    // user sees next to it.
    EXPECT_EQ(box->text(QAccessible::Name), Accessible(Label1(index))->text(QAccessible::Name));
    EXPECT_EQ(Label1(index)->buddy(), Txt1(index));
    bool labelled = false;
    // The list may hold several relations; it is enough that one of them leads to the caption.
    for (const auto& [other, relation] : box->relations(QAccessible::Label)) {
      labelled |= other->object() == Label1(index);
    }
    EXPECT_TRUE(labelled) << "the caption labels the box";
  }
  EXPECT_EQ(Accessible(Command1())->text(QAccessible::Name), "Просчитать");

  Key(Qt::Key_Return);
  QSet<QString> names;
  for (const char* name : kOutputs) {
    SCOPED_TRACE(name);
    QAccessibleInterface* box = Accessible(Label(name));
    ASSERT_NE(box, nullptr);
    // Collected in a set, so two boxes with the same name would leave fewer than three entries.
    names.insert(box->text(QAccessible::Name));
    // Two boxes both start with "Lk", so this alone does not tell them apart; the size of the set
    // does.
    EXPECT_TRUE(box->text(QAccessible::Name).startsWith(name == std::string("Label6") ? "DL" : "Lk"));
    EXPECT_EQ(box->text(QAccessible::Value), Label(name)->text());
    EXPECT_TRUE(box->state().readOnly);
    EXPECT_FALSE(box->state().focusable);
  }
  EXPECT_EQ(names.size(), 3) << "names that tell the boxes apart";
  EXPECT_EQ(Accessible(Label("Label2"))->text(QAccessible::Value), "55.105");
  for (const char* caption : kCaptions) EXPECT_NE(Label(caption)->buddy(), nullptr) << caption;
}

// ---- Focus ----------------------------------------------------------------------

TEST_F(Form1Test, FocusOnTheButtonIsVisible) {
  ASSERT_EQ(Focus(), Command1());
  const QImage focused = Command1()->grab().toImage();
  Key(Qt::Key_Tab);
  ASSERT_EQ(Focus(), Txt1(0));
  const QImage unfocused = Command1()->grab().toImage();
  EXPECT_NE(focused, unfocused) << "the button looks the same with and without the focus";
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(Focus(), Command1());
  EXPECT_EQ(Command1()->grab().toImage(), focused) << "back by Shift+Tab";
  // Four steps make a full round: the three boxes and then the button again.
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Tab);
  ASSERT_EQ(Focus(), Command1());
  EXPECT_EQ(Command1()->grab().toImage(), focused) << "round by Tab";
}

// Alt and a caption's marked character move the focus to the caption's box: an
// entry with its text selected, an output box where the keyboard then selects and
// copies; Tab goes on from there.
TEST_F(Form1Test, CaptionKeysMoveTheFocusToTheirBoxes) {
  Enter(0, "1200");
  Enter(1, "1500");
  Enter(2, "3");
  Key(Qt::Key_Return);
  ASSERT_EQ(Outputs(), QStringList({"332.69", "335", "300"}));
  struct KeyCase {
    Qt::Key key;
    QWidget* box;
  };
  const KeyCase cases[] = {{Qt::Key_1, Txt1(0)},         {Qt::Key_2, Txt1(1)},
                           {Qt::Key_N, Txt1(2)},         {Qt::Key_L, Label("Label2")},
                           {Qt::Key_K, Label("Label3")}, {Qt::Key_D, Label("Label6")}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.box->objectName().toStdString() + " " + QKeySequence(c.key).toString().toStdString());
    Key(Qt::Key_Tab);  // from wherever the last case left the focus
    Key(c.key, Qt::AltModifier);
    ASSERT_EQ(Focus(), c.box);
    // An entry only needs its whole text selected; the keyboard selection and copying below apply
    // to the output boxes.
    if (auto* entry = qobject_cast<QLineEdit*>(c.box)) {
      EXPECT_EQ(entry->selectedText(), entry->text());
      continue;
    }
    auto* box = qobject_cast<QLabel*>(c.box);
    Key(Qt::Key_Home);
    // Home followed by Shift+End selects the whole line from the keyboard, which shows that the
    // box has a text cursor once it has the focus.
    Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(box->selectedText(), box->text());
    // Emptied first, so the text found afterwards must come from this Ctrl+C and not from an
    // earlier case.
    QGuiApplication::clipboard()->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), box->text());
    Type("9");
    EXPECT_NE(box->text(), "9") << "still not editable";
    Key(Qt::Key_Tab);
    EXPECT_NE(Focus(), c.box) << "Tab leaves the box";
  }
}

// A result selected with the mouse is what Ctrl+C copies, although the focus stays
// in the entry, until the next edit; then the entry's own selection again.
TEST_F(Form1Test, CtrlCCopiesASelectedResultUntilTheNextEdit) {
  Enter(0, "1200");
  Enter(1, "1500");
  Key(Qt::Key_Return);
  Key(Qt::Key_A, Qt::ControlModifier);  // the entry has a selection of its own
  QLabel* box = Label("Label2");
  // The box of n is empty and counts as 0: 1.03 * (300 + 5) = 314.15.
  ASSERT_EQ(box->text(), "314.15");
  QWindow* window = form_->windowHandle();
  // The drag runs from just inside the left edge to just inside the right edge, so it passes over
  // the whole result.
  const QPoint from = box->mapTo(form_.get(), QPoint(1, box->height() / 2));
  const QPoint to = box->mapTo(form_.get(), QPoint(box->width() - 2, box->height() / 2));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(window, to);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
  ASSERT_EQ(box->selectedText(), "314.15");
  ASSERT_EQ(Focus(), Txt1(1));
  // Two selections now exist at once, which is the situation where Ctrl+C has to choose.
  ASSERT_EQ(Txt1(1)->selectedText(), "1500") << "the entry's own selection stays";

  QGuiApplication::clipboard()->clear();
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "314.15");
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(Focus(), Txt1(0));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "314.15") << "moving on is no edit";

  // Shift+Tab selected the whole "1200", so this replaces it with "7". That is an edit, and from
  // here on Ctrl+C serves the entry again, even though the result still looks selected.
  Type("7");
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "7") << "after an edit, the entry's selection";
  EXPECT_TRUE(box->hasSelectedText()) << "the result keeps its selection on the screen";
}

// Coming back to the window, or from a popup, keeps the caret of an edit.
TEST_F(Form1Test, ReturningToTheWindowKeepsTheEdit) {
  Key(Qt::Key_Tab);
  Type("12345");
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  // Five characters are typed and the caret goes back two, which puts it between 3 and 4.
  ASSERT_EQ(Txt1(0)->cursorPosition(), 3);

  QWidget other;
  other.setWindowTitle(QStringLiteral("other"));
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  ASSERT_EQ(Focus(), Txt1(0));
  // Entering a box by Tab or mouse selects its text, but regaining the focus with the window must
  // not, or the next key would wipe out the edit.
  EXPECT_FALSE(Txt1(0)->hasSelectedText());
  EXPECT_EQ(Txt1(0)->cursorPosition(), 3);

  // The box's own context menu, opened and closed with Esc; its texts are Russian.
  QContextMenuEvent menu_event(QContextMenuEvent::Keyboard, Txt1(0)->rect().center(),
                               Txt1(0)->mapToGlobal(Txt1(0)->rect().center()));
  QApplication::sendEvent(Txt1(0), &menu_event);
  ASSERT_TRUE(Eventually([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  int texts = 0;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    ++texts;
    EXPECT_TRUE(HasCyrillic(action->text())) << action->text().toStdString();
  }
  EXPECT_GT(texts, 0);
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(Eventually([] { return QApplication::activePopupWidget() == nullptr; }));
  // The focus comes back after the menu has gone, so it needs a wait of its own.
  ASSERT_TRUE(Eventually([&] { return Focus() == static_cast<QWidget*>(Txt1(0)); }));
  EXPECT_FALSE(Txt1(0)->hasSelectedText());
  EXPECT_EQ(Txt1(0)->cursorPosition(), 3);
  Type("x");
  // The typed character shows where the caret really is: with the text selected, the box would now
  // hold just "x".
  EXPECT_EQ(Txt1(0)->text(), "123x45");
}

// ---- Entry --------------------------------------------------------------------

TEST_F(Form1Test, PastedCellIsAccepted) {
  // A no-break space in front and a line end behind, as text copied from elsewhere can carry them;
  // neither may make the number invalid.
  QApplication::clipboard()->setText(QStringLiteral("\u00a0123\r\n"));
  Click(Txt1(0));
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(form_->state().values().L1, 123.0f);
  EXPECT_TRUE(Txt1(0)->toolTip().isEmpty());
  Key(Qt::Key_Return);
  // 1.03 * (123 + 53.5) = 181.795, which rounds to 182 and goes up to 185.
  EXPECT_EQ(Outputs(), QStringList({"181.795", "185", "123"}));
}

// The beginning of a number is not marked while it is typed; Enter refuses it.
TEST_F(Form1Test, NumberBeingTypedIsMarkedOnlyWhenRefused) {
  Click(Txt1(2));
  const QColor normal = Txt1(2)->palette().color(QPalette::Text);
  Type("-");
  EXPECT_EQ(Txt1(2)->palette().color(QPalette::Text), normal);
  EXPECT_TRUE(Txt1(2)->toolTip().isEmpty());
  Type("5");
  // The text "-5" is now a whole number and is captured; the last result of this test relies on
  // it.
  EXPECT_EQ(form_->state().values().n, -5);

  Click(Txt1(0));
  // After "1" the box holds a number and after "1e" only the beginning of one; neither state may
  // change the colour.
  for (const char* typed : {"1", "e"}) {
    Type(typed);
    EXPECT_EQ(Txt1(0)->palette().color(QPalette::Text), normal) << Txt1(0)->text().toStdString();
  }
  const SeenMessage seen = RunClosingMessage([&] { Key(Qt::Key_Return); });
  ASSERT_TRUE(seen.seen);
  EXPECT_TRUE(seen.text.contains(QStringLiteral("поле L1"))) << seen.text.toStdString();
  EXPECT_EQ(Outputs(), QStringList({"", "", ""}));
  EXPECT_NE(Txt1(0)->palette().color(QPalette::Text), normal) << "refused: now marked";
  EXPECT_FALSE(Txt1(0)->toolTip().isEmpty());

  ASSERT_TRUE(Eventually([&] { return Txt1(0)->selectedText() == QStringLiteral("1e"); }));
  // The refusal selected the whole text. End drops the selection and puts the caret behind it, so
  // the "3" makes "1e3" instead of replacing "1e".
  Key(Qt::Key_End);
  Type("3");
  EXPECT_EQ(Txt1(0)->palette().color(QPalette::Text), normal);
  Key(Qt::Key_Return);
  // 1.03 * (1000 - 30 + 53.5) = 1054.205, with -30 as 6 * -5.
  EXPECT_EQ(Outputs(), QStringList({"1054.205", "1055", "1000"})) << "n = -5 from before";
}

// ---- Output boxes -------------------------------------------------------------

TEST_F(Form1Test, OutputTextCanBeSelectedAndCopied) {
  // Moves the focus into an entry, so the test can show that dragging over a result leaves it
  // there.
  Key(Qt::Key_Tab);
  Key(Qt::Key_Return);
  ASSERT_EQ(Label("Label2")->text(), "55.105");
  QLabel* box = Label("Label2");
  const QPoint from = box->mapTo(form_.get(), QPoint(1, box->height() / 2));
  const QPoint to = box->mapTo(form_.get(), QPoint(box->width() - 2, box->height() / 2));
  QTest::mousePress(form_->windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(form_->windowHandle(), to);
  QTest::mouseRelease(form_->windowHandle(), Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_EQ(box->selectedText(), "55.105");
  EXPECT_EQ(Focus(), Txt1(0)) << "the box does not take the focus";

  // The context menu copies the whole result when nothing is selected.
  QLabel* other = Label("Label6");
  QStringList texts;
  QContextMenuEvent menu_event(QContextMenuEvent::Mouse, other->rect().center(),
                               other->mapToGlobal(other->rect().center()));
  // Cleared first, so the "0" expected below can only come from the menu's action.
  QApplication::clipboard()->clear();
  QApplication::sendEvent(other, &menu_event);
  ASSERT_TRUE(Eventually([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QAction* copy = nullptr;
  for (QAction* action : menu->actions()) {
    texts << action->text();
    // The marker for the menu key is removed before comparing, so the test does not depend on
    // which letter is marked.
    if (action->text().remove(QLatin1Char('&')) == QStringLiteral("Копировать")) copy = action;
  }
  ASSERT_NE(copy, nullptr) << texts.join(QStringLiteral(", ")).toStdString();
  copy->trigger();
  menu->close();
  EXPECT_EQ(QApplication::clipboard()->text(), "0");
  EXPECT_TRUE(Eventually([&] { return Focus() == static_cast<QWidget*>(Txt1(0)); }));
  // The focus returns to the entry when the menu closes, and that return must not select the text
  // as Tab or a click would.
  EXPECT_FALSE(Txt1(0)->hasSelectedText()) << "closing the menu selects nothing";
}

}  // namespace
}  // namespace cable
