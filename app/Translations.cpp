/*
 * Loads Qt's Spanish catalogue and registers it with the application.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installSpanishQtTranslations(QCoreApplication& app) {
  // Owned by `app`, since installTranslator does not take ownership.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
