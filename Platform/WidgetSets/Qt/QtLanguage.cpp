#include "QtLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtLanguage {

bool Install(QCoreApplication& app) {
  const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
  QLocale::setDefault(bulgarian);
  // Owned by the application, which uses it for as long as it lives.
  auto* translator = new QTranslator(&app);
  if (!translator->load(bulgarian, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    qWarning("Qt's Bulgarian translations (qtbase_bg.qm, package qt6-translations-l10n) are not installed");
    return false;
  }
  app.installTranslator(translator);
  return true;
}

}  // namespace QtLanguage
