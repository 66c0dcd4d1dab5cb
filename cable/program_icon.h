// The window's icon: a cable drum over a length mark, 32 x 32 and 16 x 16 in 16 colours.
#pragma once

#include <QIcon>

namespace cable {

QIcon ProgramIcon();

}  // namespace cable
