// Form1, the one window of cable: three entry boxes, the button and three output boxes.
//
// Tests and tools find the controls by object name: "Form1", "Command1", "Label2" to
// "Label7"; the members of the control arrays Txt1 and Label1 all carry the object
// name of their array and tell themselves apart by the integer property "index"
// (0 to 2), as in FindMember below.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "calculator.h"
#include "layout.h"

namespace cable {

class FocusButton;
class OutputBox;

// The property that holds the member index of Txt1 and Label1.
inline constexpr char kIndexProperty[] = "index";

class Form1 : public QWidget {
  Q_OBJECT

 public:
  // `decimal_separator` is the one that the output boxes, tool tips and messages
  // show; the system locale's by default.
  explicit Form1(QWidget* parent = nullptr);
  Form1(const QString& decimal_separator, QWidget* parent);

  const InputState& state() const { return calculator_.state(); }

  // The scale of the layout (layout.h): the smallest at which every caption and
  // the widest result fit in the current font.
  double scale() const { return scale_; }

  // The widest text an output box may have to show, in `decimal_separator`.
  static QString WidestResult(const QString& decimal_separator);

  // The member `index` of the control array `name` among the children of `form`.
  template <typename Control>
  static Control* FindMember(const QWidget& form, const QString& name, int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // One handler per event of a control array, given the member index.
  void Txt1_Change(int index);
  void Txt1_GotFocus(int index, Qt::FocusReason reason);
  void Command1_GotFocus();
  void Command1_Click();

  void CaptureInput(int index);
  void ComputeLengths();
  void SelectAllText(int index);
  // Copies the selection of the result last selected; false when none is shown.
  bool CopyResultSelection();

  // The look of an entry box for its state: the refused mark or none.
  void ShowEntryState(int index);
  void ShowMessage(const QString& text);

  // Every control at its place at the scale that the current font needs.
  void PlaceControls();
  // The output boxes' and the refused entries' colours for the current palette.
  void ColourControls();

  QString decimal_separator_;
  Calculator calculator_;
  double scale_ = kMinimumScale;
  bool place_pending_ = false;

  std::array<QLineEdit*, kBoxCount> Txt1_{};
  FocusButton* Command1_ = nullptr;
  OutputBox* Label2_ = nullptr;  // Lk
  OutputBox* Label3_ = nullptr;  // Lk rounded to a multiple of 5
  OutputBox* Label6_ = nullptr;  // DL
  // The output box in which the user selected text since the last edit.
  OutputBox* selected_result_ = nullptr;

  // Every control with its place in twips, for PlaceControls.
  struct Placed {
    QWidget* control;
    TwipsRect place;
  };
  std::vector<Placed> placed_;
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
