#include "qt_texts.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>

namespace cable {

namespace {

// Qt's Russian catalogue leaves the standard button "OK" in Latin letters.
class QtTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;

  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    if (context && source && std::strcmp(context, "QPlatformTheme") == 0 &&
        (std::strcmp(source, "OK") == 0 || std::strcmp(source, "&OK") == 0)) {
      return QStringLiteral("ОК");
    }
    return QTranslator::translate(context, source, disambiguation, n);
  }

  bool isEmpty() const override { return false; }
};

}  // namespace

void InstallQtTexts(QCoreApplication& app) {
  auto* texts = new QtTexts(&app);
  // A missing catalogue is no reason not to start: the texts fall back to English.
  (void)texts->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  QCoreApplication::installTranslator(texts);
}

}  // namespace cable
