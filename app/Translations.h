#pragma once

// Qt's own texts (standard buttons, dialogs) in Spanish, like the rest of the window.

class QCoreApplication;

// Loads Qt's Spanish translations from the system's Qt translations folder into `app`.
// Returns false, leaving Qt's English texts, when they are not installed.
bool installSpanishQtTranslations(QCoreApplication& app);
