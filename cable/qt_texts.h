// Qt's own texts (context menus, standard buttons) in Russian, whatever the locale.
#pragma once

#include <QCoreApplication>

namespace cable {

// Installs Qt's Russian translation for `app`. Where Qt's catalogue is missing, the
// texts stay Qt's English ones, except "OK", which is ours.
void InstallQtTexts(QCoreApplication& app);

}  // namespace cable
