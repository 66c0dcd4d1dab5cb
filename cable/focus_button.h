// A push button whose focus can always be seen: where the style draws the focused
// button just as the unfocused one (Qt's default style does, for a default
// button), it adds a dotted focus frame inside the button.
#pragma once

#include <QPushButton>
#include <optional>

namespace cable {

class FocusButton : public QPushButton {
  Q_OBJECT

 public:
  FocusButton(const QString& text, QWidget* parent);

  // Whether the current style shows the focus of this button by itself.
  bool StyleShowsFocus() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  mutable std::optional<bool> style_shows_focus_;  // found by drawing, once per style
};

}  // namespace cable
