// Form1, the one window of cable: three entry boxes, the button and three output boxes.
//
// Tests and tools find the controls by object name: "Form1", "Command1", "Label2" to
// "Label7"; the members of the control arrays Txt1 and Label1 all carry the object
// name of their array and tell themselves apart by the integer property "index"
// (0 to 2), as in FindMember below.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>

#include "lengths.h"

namespace cable {

// The property that holds the member index of Txt1 and Label1.
inline constexpr char kIndexProperty[] = "index";

// Pixels from twips. At 96 dots per inch 15 twips make a pixel, but then a result
// such as "33804.086" overflows its output box in the default font; 12 twips a
// pixel scales the whole layout by 1.25 and the client area becomes 331 x 166.
inline constexpr int kTwipsPerPixel = 12;

// A control's place in pixels; the edges are rounded, so that controls that meet
// or overlap in twips still do so in pixels.
QRect TwipsToPixels(int left, int top, int width, int height);

class Form1 : public QWidget {
  Q_OBJECT

 public:
  // `decimal_separator` is the one that the output boxes show; the system
  // locale's by default.
  explicit Form1(QWidget* parent = nullptr);
  Form1(const QString& decimal_separator, QWidget* parent);

  const InputState& state() const { return state_; }

  // The member `index` of the control array `name` among the children of `form`.
  template <typename Control>
  static Control* FindMember(const QWidget& form, const QString& name, int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One handler per event of a control array, given the member index.
  void Txt1_Change(int index);
  void Txt1_GotFocus(int index, Qt::FocusReason reason);
  void Command1_Click();

  void CaptureInput(int index);
  void ComputeLengths();
  void SelectAllText(int index);

  void ShowEntryState(int index);
  void ShowMessage(const QString& text);
  QString ResultText(float value) const;

  QString decimal_separator_;
  InputState state_;

  std::array<QLabel*, kBoxCount> Label1_{};
  std::array<QLineEdit*, kBoxCount> Txt1_{};
  QPushButton* Command1_ = nullptr;
  QLabel* Label2_ = nullptr;  // Lk
  QLabel* Label3_ = nullptr;  // Lk rounded to a multiple of 5
  QLabel* Label4_ = nullptr;
  QLabel* Label5_ = nullptr;
  QLabel* Label6_ = nullptr;  // DL
  QLabel* Label7_ = nullptr;
};

template <typename Control>
Control* Form1::FindMember(const QWidget& form, const QString& name, int index) {
  for (Control* control : form.findChildren<Control*>(name)) {
    const QVariant member = control->property(kIndexProperty);
    if (member.isValid() && member.toInt() == index) return control;
  }
  return nullptr;
}

}  // namespace cable
