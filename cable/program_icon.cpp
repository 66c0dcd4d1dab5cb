/*
 * Builds the icon from two XPM images compiled in; QPixmap needs a live QGuiApplication.
 */
#include "program_icon.h"

#include <QPixmap>

#include "icon/cable16.xpm"
#include "icon/cable32.xpm"

namespace cable {

QIcon ProgramIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(cable_32_xpm));
  icon.addPixmap(QPixmap(cable_16_xpm));
  return icon;
}

}  // namespace cable
