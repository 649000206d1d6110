// Qt's standard buttons speak Spanish once the translations are in.

#include "app/Translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "tests/app/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Checks that installing the translations on the running application, which must already exist,
// changes the texts of a button box built afterwards.
TEST(TranslationsTest, StandardButtonsReadInSpanish) {
  ASSERT_TRUE(installSpanishQtTranslations(*qApp));
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  // The '&' marks the keyboard shortcut and its place may vary, so it is dropped before comparing.
  EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text().remove('&'), QStringLiteral("Aceptar"));
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), QStringLiteral("Cancelar"));
  EXPECT_EQ(box.button(QDialogButtonBox::Open)->text().remove('&'), QStringLiteral("Abrir"));
}

}  // namespace
